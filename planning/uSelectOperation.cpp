/*
 * Offers debt and business deals on two tabs of radio buttons and turns the choice into an
 * operation code, with an optional helper that works out an interest amount. The caller's figures
 * are picked up on showing; SelectItems then derives the code, shows or hides the helper, loads
 * the figures into it and goes through CalcValuePercent to EditSummDolg, which copies the edits
 * back to the public fields and computes the result. m_quiet marks values written by the dialog
 * itself, m_resultByHand a result typed by the user. btOkClick settles code and result before
 * closing.
 */
#include "uSelectOperation.h"

#include "DecimalSpinBox.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

using selectop::Page;

namespace {

// 8454143: the light yellow of a computed result.
const QColor ResultShade(0xFF, 0xFF, 0x80);

QDoubleSpinBox *moneyEdit(QWidget *parent, const char *name)
{
    auto *edit = new ui::DecimalSpinBox(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // QDoubleSpinBox stops at 99.99 by default, so without a range larger debts would be cut down
    // by setValue. The value keeps three decimals although the display mask has two.
    edit->setRange(-1e12, 1e12);
    edit->setDecimals(3);
    edit->setDisplayMask(QStringLiteral(",0.00"));
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return edit;
}

// Button ids are positions in PageItems, and CodeOf is given such a position with its page, so
// reordering the list changes what an id stands for. The list must not be empty, because item 0 is
// checked at once.
QButtonGroup *itemsPage(QTabWidget *pages, const QString &caption, Page page, const char *name)
{
    auto *sheet = new QWidget(pages);
    auto *box = new QGroupBox(QStringLiteral(" Операции "), sheet);
    auto *boxLayout = new QVBoxLayout(box);
    auto *group = new QButtonGroup(sheet);
    group->setObjectName(QString::fromLatin1(name));
    const QStringList items = selectop::PageItems(page);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), box);
        group->addButton(button, i);
        boxLayout->addWidget(button);
    }
    // A checked item from the start keeps checkedId() from being -1 and gives showEvent a button
    // to focus.
    group->button(0)->setChecked(true);
    auto *layout = new QVBoxLayout(sheet);
    layout->addWidget(box);
    pages->addTab(sheet, caption);
    return group;
}

} // namespace

TfmSelectOperation::TfmSelectOperation(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSelectOperation"));
    setWindowTitle(QStringLiteral("Выберите операцию"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    rgSelectDolg = itemsPage(cxPageControl1, QStringLiteral("Долги"), Page::Debt, "rgSelectDolg");
    rgSelectBuisnes = itemsPage(cxPageControl1, QStringLiteral("Бизнес"), Page::Business, "rgSelectBuisnes");
    // idClicked comes from the user's clicks and not from setChecked, which is why selectItem
    // calls SelectItems itself.
    for (QButtonGroup *group : {rgSelectDolg, rgSelectBuisnes})
        connect(group, &QButtonGroup::idClicked, this, [this] { SelectItems(); });

    buildInterestHelper();
    QWidget *bottom = buildBottom();

    auto *layout = new QVBoxLayout(this);
    // SetFixedSize holds the dialog at its size hint, so it grows and shrinks with the helper.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(cxPageControl1);
    layout->addWidget(cxTabControl1);
    layout->addWidget(bottom);
    cxTabControl1->setVisible(false);
}

// "помощник Процентных выплат": the interest on the debt's sum or balance.
void TfmSelectOperation::buildInterestHelper()
{
    cxTabControl1 = new QGroupBox(QStringLiteral("помощник Процентных выплат"), this);
    cxTabControl1->setObjectName(QStringLiteral("cxTabControl1"));
    auto *helper = new QFormLayout(cxTabControl1);
    cxRadioButton1 = new QRadioButton(QStringLiteral("по Сумме долга"), cxTabControl1);
    cxRadioButton2 = new QRadioButton(QStringLiteral("по Остатку долга"), cxTabControl1);
    cxRadioButton1->setChecked(true);
    cxCalcEdit1 = moneyEdit(cxTabControl1, "cxCalcEdit1");
    cxCalcEdit2 = moneyEdit(cxTabControl1, "cxCalcEdit2");
    cxSpinEdit1 = moneyEdit(cxTabControl1, "cxSpinEdit1");
    cxSpinEdit1->setRange(0, 1000);
    cxSpinEdit1->setDecimals(2);
    cxSpinEdit1->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    cxCalcEdit3 = moneyEdit(cxTabControl1, "cxCalcEdit3");
    m_currency = new QLabel(cxTabControl1);
    helper->addRow(cxRadioButton1, cxCalcEdit1);
    helper->addRow(cxRadioButton2, cxCalcEdit2);
    helper->addRow(QStringLiteral("Процентная ставка"), cxSpinEdit1);
    auto *result = new QHBoxLayout;
    result->addWidget(cxCalcEdit3, 1);
    result->addWidget(m_currency);
    helper->addRow(QStringLiteral("Итого"), result);
    // A change of base makes both radio buttons emit toggled; skipping the one that goes off
    // computes the result once.
    for (QRadioButton *base : {cxRadioButton1, cxRadioButton2})
        connect(base, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                CalcValuePercent();
        });
    // setValue emits valueChanged just as typing does; m_quiet tells the two apart.
    for (QDoubleSpinBox *input : {cxCalcEdit1, cxCalcEdit2, cxSpinEdit1})
        connect(input, &QDoubleSpinBox::valueChanged, this, [this] {
            if (!m_quiet)
                EditSummDolg();
        });
    connect(cxCalcEdit3, &QDoubleSpinBox::valueChanged, this, [this] {
        if (m_quiet)
            return;
        // A typed amount stands: the bases stop recomputing.
        m_resultByHand = true;
        setShade(cxCalcEdit3, palette().color(QPalette::Base));
        setShade(cxRadioButton1->isChecked() ? cxCalcEdit1 : cxCalcEdit2, palette().color(QPalette::Button));
    });
}

// The helper's switch and the buttons.
QWidget *TfmSelectOperation::buildBottom()
{
    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("PanelBottom"));
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    cxCheckBox1 = new QCheckBox(QStringLiteral("Помощник (%)"), bottom);
    cxCheckBox1->setObjectName(QStringLiteral("cxCheckBox1"));
    // clicked is not emitted by setChecked, so m_boxByHand records a real click and not the tick
    // SelectItems sets.
    connect(cxCheckBox1, &QCheckBox::clicked, this, [this] {
        m_boxByHand = true;
        SelectItems();
    });
    btOk = new QPushButton(QStringLiteral("Далее"), bottom);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), bottom);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    bottomLayout->addWidget(cxCheckBox1);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(btOk);
    bottomLayout->addWidget(btCancel);
    return bottom;
}

// After OK this is 0 if the helper was hidden, because btOkClick clears the edit first.
double TfmSelectOperation::interestResult() const
{
    return cxCalcEdit3->value();
}

// Relies on the constructor adding the debt tab first and the business tab second.
Page TfmSelectOperation::visiblePage() const
{
    return cxPageControl1->currentIndex() == 1 ? Page::Business : Page::Debt;
}

void TfmSelectOperation::setShade(QWidget *edit, const QColor &colour)
{
    QPalette shade = edit->palette();
    shade.setColor(QPalette::Base, colour);
    edit->setPalette(shade);
}

void TfmSelectOperation::showEvent(QShowEvent *event)
{
    const selectop::Pages pages = selectop::PagesFor(DealKind);
    cxPageControl1->setTabVisible(0, pages.debtVisible);
    cxPageControl1->setTabVisible(1, pages.businessVisible);
    cxPageControl1->setCurrentIndex(pages.active == Page::Debt ? 0 : 1);
    (pages.active == Page::Debt ? rgSelectDolg : rgSelectBuisnes)->checkedButton()->setFocus();
    m_currency->setText(CurrencyCode);
    // With no debt sum the balance becomes the base. The signal is blocked because
    // CalcValuePercent would run before SelectItems has filled the edits, and EditSummDolg would
    // overwrite the caller's figures with the edits' old contents.
    if (DebtSum <= 0) {
        const QSignalBlocker quiet(cxRadioButton2);
        cxRadioButton2->setChecked(true);
    }
    SelectItems();
    QDialog::showEvent(event);
}

void TfmSelectOperation::selectItem(Page page, int item)
{
    cxPageControl1->setCurrentIndex(page == Page::Debt ? 0 : 1);
    QButtonGroup *group = page == Page::Debt ? rgSelectDolg : rgSelectBuisnes;
    // An id the page does not have leaves the previous item checked.
    if (QAbstractButton *button = group->button(item))
        button->setChecked(true);
    SelectItems();
}

void TfmSelectOperation::SelectItems()
{
    const Page page = visiblePage();
    QButtonGroup *group = page == Page::Debt ? rgSelectDolg : rgSelectBuisnes;
    OperationCode = selectop::CodeOf(page, group->checkedId());
    const bool shown = selectop::InterestPanelShown(OperationCode, m_boxByHand, cxCheckBox1->isChecked());
    // Until the user clicks the box it follows the rule for the chosen deal; afterwards his own
    // setting is kept.
    if (!m_boxByHand) {
        const QSignalBlocker quiet(cxCheckBox1);
        cxCheckBox1->setChecked(shown);
    }
    cxTabControl1->setVisible(shown);
    {
        // Without the flag the first setValue would start EditSummDolg, which reads all three
        // edits: with DebtSum 1000 and DebtRest 400, writing 1000 would put the old content of
        // cxCalcEdit2 into DebtRest before 400 was shown.
        m_quiet = true;
        cxCalcEdit1->setValue(DebtSum);
        cxCalcEdit2->setValue(DebtRest);
        cxSpinEdit1->setValue(InterestRate);
        m_quiet = false;
    }
    CalcValuePercent();
}

// Leaves just the chosen base editable and drops a typed result. The flag must be cleared before
// EditSummDolg, which returns at once while it is set.
void TfmSelectOperation::CalcValuePercent()
{
    const bool bySum = cxRadioButton1->isChecked();
    cxCalcEdit1->setEnabled(bySum);
    cxCalcEdit2->setEnabled(!bySum);
    m_resultByHand = false;
    EditSummDolg();
}

// Storing the edits in the public fields lets the next SelectItems show the same figures again.
// For a sum of 1000 and a balance of 400, InterestAmount gets 1000 when cxRadioButton1 is checked
// and 400 otherwise.
void TfmSelectOperation::EditSummDolg()
{
    if (m_resultByHand)
        return;
    DebtRest = cxCalcEdit2->value();
    DebtSum = cxCalcEdit1->value();
    InterestRate = cxSpinEdit1->value();
    const bool bySum = cxRadioButton1->isChecked();
    m_quiet = true;
    cxCalcEdit3->setValue(selectop::InterestAmount(InterestRate, bySum ? DebtSum : DebtRest));
    m_quiet = false;
    setShade(bySum ? cxCalcEdit1 : cxCalcEdit2, palette().color(QPalette::Base));
    setShade(cxCalcEdit3, ResultShade);
}

void TfmSelectOperation::btOkClick()
{
    // Moving the focus makes a spin box still being edited take over its text before the values
    // are read.
    btOk->setFocus();
    // isVisibleTo asks about the helper relative to the dialog, so the answer does not depend on
    // the dialog itself being on screen.
    if (!cxTabControl1->isVisibleTo(this)) {
        m_quiet = true;
        cxCalcEdit3->setValue(0);
        m_quiet = false;
    }
    // The code is derived again because changing the tab does not call SelectItems.
    const Page page = visiblePage();
    OperationCode =
        selectop::CodeOf(page, (page == Page::Debt ? rgSelectDolg : rgSelectBuisnes)->checkedId());
    // "Ничего не делать" gives 0, and the dialog stays open.
    if (OperationCode > 0)
        accept();
}
