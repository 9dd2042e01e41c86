#pragma once
// The settings dialog "Информация о семье (настройки)": the settings row of
// the open database, edited in place in the data module's Table_FirmInfo,
// and four options of the installation in Ledgora.ini. The main window's
// settings command shows it modally and refreshes its view afterwards. The
// rules (encodings, backup folder, what closing saves) are FirmInfoRules.
//
// The access password is not part of this dialog: it is changed through the
// change-password dialog only, and its stored form is never shown.
#include "FirmInfoRules.h"

#include <QDialog>
#include <QMap>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QFormLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TDM;
class QToolButton;

namespace ui {
class DatasetTreeModel;
class FieldBinder;
class TreeComboBox;
} // namespace ui

class TfmFirmInfo : public QDialog {
    Q_OBJECT
public:
    // Needs the data module connected with its datasets open.
    explicit TfmFirmInfo(TDM &dm, QWidget *parent = nullptr);
    ~TfmFirmInfo() override;

    FirmInfoRules &rules() { return m_rules; }

    QTabWidget *pages = nullptr;
    QLineEdit *FamilyName = nullptr;
    // Page "При старте программы".
    ui::TreeComboBox *AccountTree = nullptr; // "Основной Счет" ("Shet")
    ui::TreeComboBox *ClientTree = nullptr;  // "Клиент по умолчанию" ("Client")
    QSpinBox *ShiftDays = nullptr;           // "P1"
    QComboBox *StartPeriod = nullptr;        // "Отчетный период:" ("P3")
    QCheckBox *cbManager = nullptr;          // "Менеджер управления базами"
    QCheckBox *cbRusCheck = nullptr; // "Дополнительная поддержка русского языка"
    QCheckBox *cbCurrentDisk = nullptr; // "Подключение базы с текущего логического диска"
    QCheckBox *cbQueryExit = nullptr; // "Спрашивать разрешения на выход из программы"
    // Page "Резервное копирование".
    QCheckBox *cxDBCheckBox2 = nullptr; // "Резервное копирование, каждые " ("DefSys1")
    QSpinBox *BackupInterval = nullptr; // "DefSys2"
    QSpinBox *BackupCount = nullptr;    // "P6"
    QLineEdit *BackupPrefix = nullptr;  // "A1"
    QLineEdit *BackupFolder = nullptr;  // "PATH_Autosave"
    QToolButton *BackupFolderButton = nullptr;
    // Page "Обновление курсов валют".
    QRadioButton *rbCentralBank = nullptr;  // "BankCheck" 0
    QRadioButton *rbNationalBank = nullptr; // "BankCheck" 1
    QLineEdit *BankScript = nullptr;        // read-only
    QLineEdit *LabelCurr = nullptr;         // read-only, disabled
    // Bottom.
    QCheckBox *cxDBCheckBoxRed = nullptr; // "Дата запрета редактирования" ("P7")
    QDateTimeEdit *LockDate = nullptr;    // "LastModif"
    QToolButton *LockDateClear = nullptr;
    QToolButton *LockDateToday = nullptr;
    QPushButton *btSave = nullptr;   // "Сохранить"
    QPushButton *btCancel = nullptr; // "Отменить изменения"
    QPushButton *btClose = nullptr;  // "Закрыть"

    // The check box of an option stored in the settings row.
    QCheckBox *flagBox(FirmInfoRules::Flag flag) const { return m_flagBoxes.value(flag); }

    // The backup controls are shown while automatic backups are on.
    bool backupControlsShown() const;

public Q_SLOTS:
    void cxDBCheckBox2Click();
    void cxDBCheckBoxRedClick();
    // The folder picked in the folder dialog.
    void deAfterDialog(const QString &folder);
    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;

public:
    // Every way of closing runs the close sequence (FormClose) once.
    void done(int result) override;

private:
    QWidget *buildStartPage();
    QFormLayout *buildStartFields(QWidget *page);
    QGroupBox *buildInstallBox(QWidget *page);
    QWidget *buildBackupPage();
    QWidget *buildRatesPage();
    QHBoxLayout *buildLockRow();
    QHBoxLayout *buildButtons();
    // Plain fields go through the binder; the coded boxes, the trees and the
    // source choice through the rules.
    void bindFields();
    QCheckBox *addFlagBox(FirmInfoRules::Flag flag, const QString &caption, QWidget *parent);
    void showRow();
    void applyLockDateFormat();
    void paintLockCaption();
    void FormClose();
    void run(const std::function<void()> &change);

    TDM &m_dm;
    FirmInfoRules m_rules;
    std::unique_ptr<ui::FieldBinder> m_binder;
    ui::DatasetTreeModel *m_accounts = nullptr;
    ui::DatasetTreeModel *m_clients = nullptr;
    QMap<FirmInfoRules::Flag, QCheckBox *> m_flagBoxes;
    QList<QWidget *> m_backupControls;
    bool m_closed = false;
};
