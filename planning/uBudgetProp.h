#pragma once
// "Настройка бюджета": the properties of the current budget row of the data
// module's budget table (name, label, currency, period type, own period or
// number of days), with a menu of ready periods. The row is put into editing
// when the dialog is made; OK saves it (refused, and the dialog stays open,
// while an own period ends before it starts), any other close drops the
// pending change.
#include "uBudjetRules.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QDateTimeEdit;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TDM;

namespace ui {
class FieldBinder;
}

class TfmBudgetPropertis : public QDialog {
    Q_OBJECT
public:
    explicit TfmBudgetPropertis(TDM &dm, QWidget *parent = nullptr);
    ~TfmBudgetPropertis() override;

    // Sets the row's dates by a period menu item (`number` is the month
    // 1..12 or the quarter 1..4 of the month and quarter items).
    void SetPeriod(budgetrules::PeriodPreset preset, int number = 0);
    // The type radio group's item (0..7); the row gets its type value.
    void setTypeItem(int item);
    int typeItem() const;
    // The OK button's rule.
    void okClick();

    QLineEdit *nameEdit = nullptr;
    QComboBox *labelEdit = nullptr;
    QComboBox *currencyBox = nullptr;
    QButtonGroup *typeGroup = nullptr;
    QTabWidget *pages = nullptr; // "Период", "Дней в бюджете"
    QWidget *periodPage = nullptr;
    QWidget *daysPage = nullptr;
    QDateTimeEdit *startEdit = nullptr;
    QDateTimeEdit *finishEdit = nullptr;
    QSpinBox *daysEdit = nullptr;
    QToolButton *periodButton = nullptr; // " период"
    QMenu *periodMenu = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void done(int result) override;

private:
    TDM &m_dm;
    void showPages();
    QFormLayout *buildNameFields();
    QGroupBox *buildTypeGroup();
    // "Период" with its dates and period menu, "Дней в бюджете".
    QTabWidget *buildPeriodPages();
    void buildPeriodMenu();

    ui::FieldBinder *m_binder = nullptr;
};
