#pragma once
// The clearing wizard: removes the operations and postings dated before a
// day (or all of them) after carrying the account balances into the opening
// balances. The main window's clearing command shows it modally and reloads
// its tables afterwards. The rules are ClearDataBaseRules.
#include <QDialog>

class QCheckBox;
class QDateTimeEdit;
class QGroupBox;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TDM;

class TfmClearDataBase : public QDialog {
    Q_OBJECT
public:
    explicit TfmClearDataBase(TDM &dm, QWidget *parent = nullptr);

    // " Очистить проведенные записи: " with the items "Все" and "До даты".
    QGroupBox *cxRadioGroup1 = nullptr;
    QRadioButton *rbAll = nullptr;
    QRadioButton *rbBeforeDate = nullptr;
    QDateTimeEdit *cxDateEdit1 = nullptr; // the clearing date; empty at first
    QCheckBox *cxCheckBox2 = nullptr;     // "Сохранить остатки на счетах"
    QCheckBox *cxCheckBox3 = nullptr; // "Удалить планируемые записи до даты очистки"
    QPushButton *SpeedButton1 = nullptr; // "Создать резервную копию данных"
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *btOk = nullptr;     // "Очистить"
    QPushButton *btCancel = nullptr; // "Отмена"

    // The date field's value; invalid while it is empty.
    QDate clearingDate() const;
    void setClearingDate(const QDate &date);

public Q_SLOTS:
    void btOkClick();
    void cxRadioGroup1Click();
    void SpeedButton1Click();

private:
    TDM &m_dm;
};
