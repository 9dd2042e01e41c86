#pragma once
// The new-database wizard "Новая база данных": builds a new data folder from
// the open one (settings, currencies and rates; fresh or copied lists; no
// operations), optionally with each account's balance carried over, and
// switches the program to it. The main window's new-database command shows
// it modally and, after OK, records TargetFolder among the recent folders.
// The rules are NewDataBaseRules.
#include "NewDataBaseRules.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QDateTimeEdit;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class TDM;

class TfmNewDataBase : public QDialog {
    Q_OBJECT
public:
    // Needs the data module connected. Fills the open folder's rates of
    // today (each currency's "CC"), which the balance carry uses.
    explicit TfmNewDataBase(TDM &dm, QWidget *parent = nullptr);

    // The open data folder when Create was pressed, and the new folder
    // (with a trailing separator), as in the folder field.
    QString SourceFolder;
    QString TargetFolder;

    QTabWidget *pages = nullptr;
    QCheckBox *cxCheckBox1 = nullptr; // "Сохранить список счетов"
    QCheckBox *cxCheckBox2 = nullptr; // "Сохранить список статей"
    QCheckBox *cxCheckBox3 = nullptr; // "Сохранить список клиентов"
    QCheckBox *cxCheckBox4 = nullptr; // "Перенести остатки"
    QCheckBox *cxCheckBox5 = nullptr; // "Сохранить список бизн.проектов"
    QCheckBox *cxCheckBox6 = nullptr; // "Сохранить события ежедневника"
    QCheckBox *cxCheckBox7 = nullptr; // "Сохранить сценарии проводок"
    QCheckBox *cxCheckBox8 = nullptr; // "Сохранить бюджеты"
    QRadioButton *cxRadioButton1 = nullptr;
    QLineEdit *DirectoryEdit1 = nullptr; // the target folder
    QToolButton *DirectoryButton = nullptr;
    QGroupBox *GroupBox1 = nullptr;       // the balance carry
    QDateTimeEdit *cxDateEdit1 = nullptr; // the balance date
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *btOk = nullptr;     // "Создать"
    QPushButton *btCancel = nullptr; // "Отмена"

    NewDataBaseOptions options() const;

public Q_SLOTS:
    void btOkClick();
    void cxCheckBox4Click();

private:
    // The wizard page: what to keep, the balance carry, the target folder.
    QWidget *buildWizardPage();
    QGroupBox *buildCarryBox(QWidget *page);
    QHBoxLayout *buildFolderRow(QWidget *page);

    TDM &m_dm;
};
