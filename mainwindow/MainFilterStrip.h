#pragma once
// The filter strip of the main window ("PanelFILTER"): the period edits and
// their switches, the quick days box, the period menu button, the account,
// article, project and client lookups with their selector and clear
// buttons, the reminder switch, the balance box and the panel's currency
// box. It holds only widgets; the window wires them to its context.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QToolButton;

namespace ui {
class TreeComboBox;
}

class MainFilterStrip : public QWidget {
    Q_OBJECT
public:
    explicit MainFilterStrip(QWidget *parent = nullptr);

    // The quick-days box in the info colour while a day count is chosen.
    void markQuickDays(bool chosen);

    QDateTimeEdit *DateEdit1;
    QDateTimeEdit *DateEdit2;
    QCheckBox *cbDate1;
    QCheckBox *cbDate2;
    QComboBox *cbDays;
    QToolButton *btnPeriod;
    ui::TreeComboBox *shList;
    ui::TreeComboBox *nopList;
    ui::TreeComboBox *prList;
    ui::TreeComboBox *clList;
    // "..." beside each lookup: the selector dialogs.
    QToolButton *shSelect;
    QToolButton *nopSelect;
    QToolButton *prSelect;
    QToolButton *clSelect;
    QToolButton *shClear;
    QToolButton *nopClear;
    QToolButton *prClear;
    QToolButton *clClear;
    QCheckBox *CheckBox1;
    QCheckBox *cxCheckBoxGroup;
    QToolButton *nopCheck; // "Статьи": shows or hides the articles panel
    QLineEdit *CurrencyEdit1;
    QLabel *lbNoRate;   // the balance's currencies that have no rate on record
    QLabel *lbRateRule; // the rate rule the balance follows ("по текущему курсу")
    QComboBox *ComboBoxValuta2;
    QToolButton *btnAcInfo;

private:
    void buildPeriodBoxes(QGridLayout *grid);
    int buildFilterBoxes(QGridLayout *grid);
    void buildSwitches(QGridLayout *grid);
    void buildBalanceBoxes(QGridLayout *grid, int column);
};
