/*
 * Edits one budget row through bound fields, radio buttons and a menu of ready periods, all
 * working on the data module's tblBudget. The constructor puts the row into editing, builds the
 * widgets and then binds them. The type and the ready periods are not bound: setTypeItem and
 * SetPeriod write them into the row themselves, and showPages picks the tab that fits the type.
 * okClick brings in typed values, checks the period and posts. Accepting and rejecting both end in
 * done, which cancels an edit that is still open.
 */
#include "uBudgetProp.h"

#include "CommandBoundary.h"
#include "DataModule.h"
#include "DateBox.h"
#include "FieldBinder.h"
#include "IconRegistry.h"
#include "IntegerSpinBox.h"
#include "Messages.h"
#include "Refusal.h"
#include "Table.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using budgetrules::PeriodPreset;

namespace {

// The data module must have created tblBudget before the dialog is made, as the pointer is
// followed without a test.
db::Table &budgetTable(TDM &dm)
{
    return *dm.tblBudget;
}

} // namespace

TfmBudgetPropertis::TfmBudgetPropertis(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmBudgetPropertis"));
    setWindowTitle(QStringLiteral("Настройка бюджета"));
    db::Table &budget = budgetTable(m_dm);
    // The row may already be in editing when the dialog opens, and is then left in that state.
    if (!budget.isEditing())
        budget.edit();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buildNameFields());
    layout->addWidget(buildTypeGroup());
    layout->addWidget(buildPeriodPages());

    auto *buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // The widgets are null until the build calls above have run, so binding has to come after
    // them.
    m_binder = new ui::FieldBinder(m_dm.ds_tblBudget, this);
    m_binder->bind(nameEdit, QStringLiteral("Budget_NAME"));
    m_binder->bind(labelEdit, QStringLiteral("Budget_Label"), ui::ComboValue::Index);
    // The currency is bound by item data, which buildNameFields fills with the money ID, while the
    // label is bound by its place in the list. With IDs 1, 3 and 7 the third entry stands for 7,
    // not 2.
    m_binder->bind(currencyBox, QStringLiteral("Budget_Tag04"), ui::ComboValue::ItemData);
    m_binder->bind(startEdit, QStringLiteral("Budget_Start"));
    m_binder->bind(finishEdit, QStringLiteral("Budget_Finish"));
    m_binder->bind(daysEdit, QStringLiteral("Budget_Tag02"));

    const int item = budgetrules::ItemOfType(budget.fieldByName(QStringLiteral("Budget_Type")).asInt());
    // A stored type without a radio item gives a number below zero, and the button for this month
    // is checked instead. This touches the button alone, not the row.
    if (QAbstractButton *button =
            typeGroup->button(item >= 0 ? item : budgetrules::ItemOfType(budgetrules::ThisMonth)))
        button->setChecked(true);
    // idClicked comes from clicks, not from setChecked, so restoring the button above writes
    // nothing into the row.
    connect(typeGroup, &QButtonGroup::idClicked, this, [this](int id) { setTypeItem(id); });
    connect(btnOK, &QPushButton::clicked, this, [this] { okClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // A new budget starts with this month.
    if (budget.fieldByName(QStringLiteral("Budget_Start")).isNull())
        SetPeriod(PeriodPreset::Month);
    // The tab follows the checked button, so this waits until the type has been restored.
    showPages();
}

QFormLayout *TfmBudgetPropertis::buildNameFields()
{
    auto *form = new QFormLayout;
    nameEdit = new QLineEdit(this);
    labelEdit = new QComboBox(this);
    ui::fillPictureCombo(labelEdit, ui::PictureList::Marks);
    currencyBox = new QComboBox(this);
    db::Statement currencies(m_dm.database(),
                             QStringLiteral("SELECT \"ID\", \"CODE\" FROM \"Money\" ORDER BY \"ID\""));
    while (currencies.step())
        currencyBox->addItem(currencies.text(1), int(currencies.int64(0)));
    form->addRow(QStringLiteral("Наименование"), nameEdit);
    form->addRow(QStringLiteral("Метка"), labelEdit);
    form->addRow(QStringLiteral("Валюта"), currencyBox);
    return form;
}

QGroupBox *TfmBudgetPropertis::buildTypeGroup()
{
    auto *types = new QGroupBox(QStringLiteral(" Тип бюджета "), this);
    auto *typesLayout = new QGridLayout(types);
    typeGroup = new QButtonGroup(this);
    // The place in this list becomes the button id, and showPages relies on it: item 6 opens the
    // number of days, item 7 the own period. Reordering the texts would also upset the translation
    // to the stored type.
    const QStringList items = {QStringLiteral("Этот год"),
                               QStringLiteral("Этот квартал"),
                               QStringLiteral("Этот месяц"),
                               QStringLiteral("Эта неделя"),
                               QStringLiteral("Последняя Декада (10 дней)"),
                               QStringLiteral("Последние 2 недели"),
                               QStringLiteral("За последние ... дней"),
                               QStringLiteral("За  период c ..... по .....")};
    for (int item = 0; item < items.size(); ++item) {
        auto *button = new QRadioButton(items[item], types);
        typeGroup->addButton(button, item);
        // Four rows are filled downwards, then the next column: item 5 lands in row 1, column 1.
        typesLayout->addWidget(button, item % 4, item / 4);
    }
    return types;
}

QTabWidget *TfmBudgetPropertis::buildPeriodPages()
{
    pages = new QTabWidget(this);
    // Both pages are children of the tab widget but not tabs yet; showPages adds the one that fits
    // the type.
    periodPage = new QWidget(pages);
    auto *periodLayout = new QGridLayout(periodPage);
    startEdit = new ui::DateBox(periodPage);
    finishEdit = new ui::DateBox(periodPage);
    for (QDateTimeEdit *edit : {startEdit, finishEdit}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    periodButton = new QToolButton(periodPage);
    periodButton->setText(QStringLiteral(" период"));
    periodButton->setPopupMode(QToolButton::InstantPopup);
    // The menu takes periodButton as its parent, so the button must exist first, and setMenu needs
    // the finished menu.
    buildPeriodMenu();
    periodButton->setMenu(periodMenu);
    periodLayout->addWidget(new QLabel(QStringLiteral("Начало:"), periodPage), 0, 0);
    periodLayout->addWidget(startEdit, 0, 1);
    periodLayout->addWidget(new QLabel(QStringLiteral("Конец:"), periodPage), 1, 0);
    periodLayout->addWidget(finishEdit, 1, 1);
    periodLayout->addWidget(periodButton, 0, 2, 2, 1);
    daysPage = new QWidget(pages);
    auto *daysLayout = new QHBoxLayout(daysPage);
    daysEdit = new ui::IntegerSpinBox(daysPage);
    daysEdit->setRange(1, 999);
    daysLayout->addWidget(new QLabel(QStringLiteral("Дней в бюджете"), daysPage));
    daysLayout->addWidget(daysEdit);
    daysLayout->addStretch();
    return pages;
}

void TfmBudgetPropertis::buildPeriodMenu()
{
    periodMenu = new QMenu(periodButton);
    // The inner lambda copies preset and number, because both are gone by the time a menu item is
    // triggered. Items without a month or quarter pass 0.
    auto addItem = [this](QMenu *menu, const QString &text, PeriodPreset preset, int number = 0) {
        connect(menu->addAction(text), &QAction::triggered, this,
                [this, preset, number] { SetPeriod(preset, number); });
    };
    addItem(periodMenu, QStringLiteral("С начала года"), PeriodPreset::YearToDate);
    addItem(periodMenu, QStringLiteral("Эта неделя"), PeriodPreset::Week);
    addItem(periodMenu, QStringLiteral("Этот месяц"), PeriodPreset::Month);
    addItem(periodMenu, QStringLiteral("Этот квартал"), PeriodPreset::Quarter);
    addItem(periodMenu, QStringLiteral("Прошлый год"), PeriodPreset::LastYear);
    periodMenu->addSeparator();
    const QStringList months = {
        QStringLiteral("Январь"),  QStringLiteral("Февраль"), QStringLiteral("Март"),
        QStringLiteral("Апрель"),  QStringLiteral("Май"),     QStringLiteral("Июнь"),
        QStringLiteral("Июль"),    QStringLiteral("Август"),  QStringLiteral("Сентябрь"),
        QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),  QStringLiteral("Декабрь")};
    QMenu *monthMenu = periodMenu->addMenu(QStringLiteral("Месяц"));
    // SetPeriod counts months from 1 and the list from 0, so month 3 takes the text at index 2,
    // "Март".
    for (int month = 1; month <= 12; ++month)
        addItem(monthMenu, months[month - 1], PeriodPreset::MonthOfYear, month);
    QMenu *quarterMenu = periodMenu->addMenu(QStringLiteral("Квартал"));
    const QStringList quarters = {QStringLiteral("I   квартал"), QStringLiteral("II  квартал"),
                                  QStringLiteral("III квартал"), QStringLiteral("IV квартал")};
    for (int quarter = 1; quarter <= 4; ++quarter)
        addItem(quarterMenu, quarters[quarter - 1], PeriodPreset::QuarterOfYear, quarter);
}

TfmBudgetPropertis::~TfmBudgetPropertis() = default;

void TfmBudgetPropertis::showPages()
{
    // A page taken out of the tabs keeps its place in the dialog unless it
    // is hidden as well.
    while (pages->count() > 0)
        pages->removeTab(0);
    periodPage->hide();
    daysPage->hide();
    const int item = typeItem();
    if (item == 7)
        pages->addTab(periodPage, QStringLiteral("Период"));
    else if (item == 6)
        pages->addTab(daysPage, QStringLiteral("Дней в бюджете"));
    // Items 0 to 5 have no page, nor has the -1 of an unchecked group, so the empty tab widget
    // disappears altogether.
    pages->setVisible(pages->count() > 0);
}

int TfmBudgetPropertis::typeItem() const
{
    return typeGroup->checkedId();
}

void TfmBudgetPropertis::setTypeItem(int item)
{
    // After a user's click the button is checked already; this serves callers that choose an item
    // from code. It cannot lead back here, since setChecked sends no idClicked.
    if (QAbstractButton *button = typeGroup->button(item))
        button->setChecked(true);
    db::Table &budget = budgetTable(m_dm);
    if (!budget.isEditing())
        budget.edit();
    // The row holds the type's own value, not the radio position; the constructor translates back
    // with ItemOfType.
    budget.setValue(QStringLiteral("Budget_Type"), budgetrules::TypeOfItem(item));
    showPages();
}

void TfmBudgetPropertis::SetPeriod(PeriodPreset preset, int number)
{
    db::Table &budget = budgetTable(m_dm);
    if (!budget.isEditing())
        budget.edit();
    // The row's present start date is an input to the calculation, so it is read before the new
    // dates replace it. In a new budget it is empty and arrives as an invalid QDate.
    const budgetrules::Period period =
        budgetrules::PresetPeriod(preset, number, QDate::currentDate(),
                                  budget.fieldByName(QStringLiteral("Budget_Start")).value().toDate());
    budget.setValue(QStringLiteral("Budget_Start"), period.first);
    budget.setValue(QStringLiteral("Budget_Finish"), period.last);
    // The dates were written past the widgets, so the binder has to bring them into the date
    // boxes. For this reason SetPeriod cannot run before m_binder exists.
    m_binder->refresh();
}

void TfmBudgetPropertis::okClick()
{
    // Enter can press OK while an editor still has the focus; moving the focus away ends the
    // typing there.
    btnOK->setFocus();
    db::Table &budget = budgetTable(m_dm);
    try {
        budget.updateRecord(); // the dates as typed, also with the focus still in their box
    } catch (const db::SilentAbort &abort) {
        // The dialog stays open and the row stays in editing, so the input can be corrected.
        ui::showIfRefusal(abort);
        return;
    }
    // A period that ends before it starts is refused before anything is saved.
    const QDate start = budget.fieldByName(QStringLiteral("Budget_Start")).value().toDate();
    const QDate finish = budget.fieldByName(QStringLiteral("Budget_Finish")).value().toDate();
    // The order matters for an own period only, and only when both dates are filled in. Equal
    // dates pass as a period of one day; 2 May to 1 May is refused.
    if (budget.fieldByName(QStringLiteral("Budget_Type")).asInt() == budgetrules::OwnPeriod &&
        start.isValid() && finish.isValid() && start > finish) {
        msg::okCancel(QStringLiteral("Не верный диапазон дат!"));
        return;
    }
    // When the command reports failure the dialog stays open with the values still in it.
    if (!RunCommand(
            [&] {
                if (budget.isEditing())
                    budget.post();
            },
            EngineText))
        return;
    accept();
}

// Cancel, Esc and closing the window all pass through here, so a pending change is dropped in one
// place. After a successful OK the row has been posted and there is nothing to cancel.
void TfmBudgetPropertis::done(int result)
{
    if (m_dm.tblBudget && m_dm.tblBudget->isEditing())
        m_dm.tblBudget->cancel();
    QDialog::done(result);
}
