#include "MainFilterStrip.h"

#include "DateBox.h"
#include "MainPeriodRules.h"
#include "TreeComboBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QToolButton *clearButton(QWidget *parent, const char *name)
{
    auto *button = named(new QToolButton(parent), name);
    button->setText(QStringLiteral("x"));
    button->setToolTip(QStringLiteral("очистить фильтр"));
    return button;
}

QToolButton *selectButton(QWidget *parent, const char *name)
{
    auto *button = named(new QToolButton(parent), name);
    button->setText(QStringLiteral("..."));
    button->setToolTip(QStringLiteral("Выбрать"));
    return button;
}

} // namespace

MainFilterStrip::MainFilterStrip(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PanelFILTER"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    buildPeriodBoxes(grid);
    const int column = buildFilterBoxes(grid);
    buildSwitches(grid);
    buildBalanceBoxes(grid, column);
}

// The period: both bounds, the quick choice of days and the period menu.
void MainFilterStrip::buildPeriodBoxes(QGridLayout *grid)
{
    cbDate1 = named(new QCheckBox(QStringLiteral("Начало"), this), "cbDate1");
    cbDate2 = named(new QCheckBox(QStringLiteral("Конец"), this), "cbDate2");
    cbDate1->setChecked(true);
    cbDate2->setChecked(true);
    DateEdit1 = named(new ui::DateBox(this), "DateEdit1");
    DateEdit2 = named(new ui::DateBox(this), "DateEdit2");
    for (QDateTimeEdit *edit : {DateEdit1, DateEdit2}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    cbDays = named(new QComboBox(this), "cbDays");
    cbDays->addItems(mainrules::quickDaysItems());
    cbDays->setMaxVisibleItems(12);
    cbDays->setToolTip(QStringLiteral("Быстрая выборка за последние .... дней"));
    markQuickDays(false);
    btnPeriod = named(new QToolButton(this), "btnPeriod");
    btnPeriod->setText(QStringLiteral("Период"));
    btnPeriod->setPopupMode(QToolButton::InstantPopup);
    grid->addWidget(cbDate1, 0, 0);
    grid->addWidget(DateEdit1, 0, 1);
    grid->addWidget(cbDate2, 1, 0);
    grid->addWidget(DateEdit2, 1, 1);
    grid->addWidget(cbDays, 0, 2);
    grid->addWidget(btnPeriod, 1, 2);
}

void MainFilterStrip::markQuickDays(bool chosen)
{
    // The list drops as a scrolled list of 12 rows: the style's own popup
    // would lay all 102 items over the screen.
    cbDays->setStyleSheet(chosen ? QStringLiteral("QComboBox { combobox-popup: 0; background: #FFFFE1; }")
                                 : QStringLiteral("QComboBox { combobox-popup: 0; }"));
}

// The four subtree filters (accounts, articles, projects, clients), each
// with its choose and clear buttons, from column 3 on. Answers the next free
// column.
int MainFilterStrip::buildFilterBoxes(QGridLayout *grid)
{
    shList = named(new ui::TreeComboBox(this), "shList");
    nopList = named(new ui::TreeComboBox(this), "nopList");
    prList = named(new ui::TreeComboBox(this), "prList");
    clList = named(new ui::TreeComboBox(this), "clList");
    shSelect = selectButton(this, "shSelect");
    nopSelect = selectButton(this, "nopSelect");
    prSelect = selectButton(this, "prSelect");
    clSelect = selectButton(this, "clSelect");
    shClear = clearButton(this, "shClear");
    nopClear = clearButton(this, "nopClear");
    prClear = clearButton(this, "prClear");
    clClear = clearButton(this, "clClear");
    int column = 3;
    struct FilterBox {
        ui::TreeComboBox *lookup;
        QToolButton *select;
        QToolButton *clear;
    };
    for (const FilterBox &box :
         {FilterBox{shList, shSelect, shClear}, FilterBox{nopList, nopSelect, nopClear},
          FilterBox{prList, prSelect, prClear}, FilterBox{clList, clSelect, clClear}}) {
        box.lookup->setNoKey(0);
        box.lookup->setFoldersSelectable(true);
        box.lookup->setMinimumWidth(140);
        grid->addWidget(box.lookup, 0, column);
        // The room left on the strip goes to the four boxes, so longer names
        // show whole as far as the screen allows.
        grid->setColumnStretch(column, 1);
        grid->addWidget(box.select, 0, column + 1);
        grid->addWidget(box.clear, 0, column + 2);
        column += 3;
    }
    return column;
}

void MainFilterStrip::buildSwitches(QGridLayout *grid)
{
    CheckBox1 = named(new QCheckBox(QStringLiteral("с \"Напоминанием\""), this), "CheckBox1");
    cxCheckBoxGroup = named(new QCheckBox(QStringLiteral("Групповые обработки"), this), "cxCheckBoxGroup");
    grid->addWidget(CheckBox1, 1, 3, 1, 3);
    grid->addWidget(cxCheckBoxGroup, 1, 6, 1, 3);
    nopCheck = named(new QToolButton(this), "nopCheck");
    nopCheck->setText(QStringLiteral("Статьи"));
    nopCheck->setToolTip(QStringLiteral("управляет панелью статей"));
    nopCheck->setCheckable(true);
    nopCheck->setChecked(true);
    grid->addWidget(nopCheck, 1, 9, 1, 3, Qt::AlignLeft);
}

// The filtered account's balance and its currency, from `column` on.
void MainFilterStrip::buildBalanceBoxes(QGridLayout *grid, int column)
{
    auto *balanceLabel = new QLabel(QStringLiteral("Остаток на счете"), this);
    CurrencyEdit1 = named(new QLineEdit(this), "CurrencyEdit1");
    CurrencyEdit1->setReadOnly(true);
    CurrencyEdit1->setAlignment(Qt::AlignRight);
    // Wide enough for a balance of tens of millions with its sign: a
    // narrower box scrolled to the end of "-10 003 599,50" and showed
    // "0 003 599,50".
    CurrencyEdit1->setMinimumWidth(
        CurrencyEdit1->fontMetrics().horizontalAdvance(QStringLiteral("-99 999 999,99")) +
        CurrencyEdit1->fontMetrics().averageCharWidth() * 2 + 8);
    ComboBoxValuta2 = named(new QComboBox(this), "ComboBoxValuta2");
    btnAcInfo = named(new QToolButton(this), "btnAcInfo");
    btnAcInfo->setText(QStringLiteral("подробнее"));
    btnAcInfo->setToolTip(QStringLiteral("управляет инф.панелью счетов"));
    btnAcInfo->setCheckable(true);
    lbNoRate = named(new QLabel(this), "lbNoRate");
    lbNoRate->setStyleSheet(QStringLiteral("color: red;"));
    lbNoRate->setVisible(false);
    grid->addWidget(balanceLabel, 0, column);
    grid->addWidget(CurrencyEdit1, 0, column + 1);
    // The balance counts every currency at today's rate, the journal's
    // sums may count each operation at its own: the two figures differ, and
    // each says which rule it follows.
    lbRateRule = named(new QLabel(QStringLiteral("по текущему курсу"), this), "lbRateRule");
    lbRateRule->setToolTip(QStringLiteral("Остаток на счете пересчитан по текущему курсу валют"));
    grid->addWidget(lbNoRate, 0, column + 2);
    // Under the client filter, next to the currency of the figure: the
    // strip has no room to its right at 1280 pixels.
    grid->addWidget(lbRateRule, 1, column - 3, 1, 3, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(ComboBoxValuta2, 1, column);
    grid->addWidget(btnAcInfo, 1, column + 1);
}
