// The projects tab's card: the balance panel, the info, interest-payment,
// interest-rate, note and receipt pages of the clicked project, and the
// tab's currency.
#include "ProjectsTab.h"

#include "AppPaths.h"
#include "BalanceRule.h"
#include "BandHeader.h"
#include "DataModule.h"
#include "DataSource.h"
#include "DatasetModel.h"
#include "DatasetTreeModel.h"
#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "FieldBinder.h"
#include "FormatFloat.h"
#include "GridFooter.h"
#include "GridLayoutFile.h"
#include "GroupingProxyModel.h"
#include "IconRegistry.h"
#include "JournalColumnProvider.h"
#include "Languageconst.h"
#include "MainFilterRules.h"
#include "Messages.h"
#include "PanelActions.h"
#include "Refusal.h"
#include "Servis.h"
#include "TreeDragView.h"
#include "TreeMoveRules.h"
#include "ViewContext.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

using namespace projectstab;

namespace {

// The receipts grid: the receipt fields under their captions, the debt as
// money.
class ReceiptCaptions : public QIdentityProxyModel {
public:
    // The proxy holds a plain pointer to the receipts model. buildReceiptsPage gives both the
    // proxy and that model the grid as parent, so they are destroyed together with it.
    ReceiptCaptions(QAbstractItemModel *receipts, QObject *parent) : QIdentityProxyModel(parent)
    {
        setSourceModel(receipts);
    }
    // Only the five horizontal captions in the display role are replaced. Row headers, other roles
    // and sections past the fifth get the answer of the base class.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The captions go by column number, so they must stay in the order of the setColumns call
        // in buildReceiptsPage: caption 0 stands over Date_receipt and caption 4 over Date_back.
        static const char *const captions[] = {"Дата подписи", "Наименование", "Сумма долга", "Валюта",
                                               "Дата расчета"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5)
            return QString::fromUtf8(captions[section]);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
    // Formatting touches the display role alone; a caller asking for the edit role still gets the
    // raw number.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.column() == SumColumn && role == Qt::DisplayRole) {
            const QVariant sum = QIdentityProxyModel::data(index, Qt::EditRole);
            return sum.isNull() ? QVariant() : QVariant(formatFloat(sum.toDouble(), QStringLiteral(",0.00")));
        }
        return QIdentityProxyModel::data(index, role);
    }
    // Counted from zero, so 2 is the third column, Summ. It has to move with that field if the
    // column list changes.
    static constexpr int SumColumn = 2;
};

// Makes a date editor that can look blank. Qt shows the special value text when the value equals
// the minimum, so 01.01.1900 serves as the empty date and can't be entered as a real one.
QDateTimeEdit *dateEdit(QWidget *parent)
{
    auto *edit = new ui::DateBox(parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // One space and not an empty string: with an empty text Qt turns the special value off and
    // would show 01.01.1900.
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setMinimumDate(QDate(1900, 1, 1));
    return edit;
}

// Makes an amount editor with two decimals, negative amounts included. A caller that needs a
// narrower range sets it afterwards, as buildRatesPage does for the rate.
QDoubleSpinBox *moneyEdit(QWidget *parent)
{
    auto *edit = new ui::DecimalSpinBox(parent);
    edit->setRange(-1e12, 1e12);
    edit->setDecimals(2);
    edit->setDisplayMask(QStringLiteral(",0.00"));
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return edit;
}

} // namespace

// Moves the one balance panel onto the page in front. The page number doubles as an index into
// m_panelSlots, which holds the first three tabs; for the note and receipts tabs (3 and 4) the
// method returns and the panel stays on the page it was on. The check for a negative number covers
// the -1 that Qt sends when there is no current tab.
void ProjectsTab::cxPageControl2Change(int page)
{
    if (page < 0 || page >= m_panelSlots.size())
        return;
    // Inserting at 0 puts the panel to the left of the content. Qt takes a widget out of its
    // former layout when another layout receives it, so no removal is needed.
    m_panelSlots.at(page)->insertWidget(0, PanelX1);
    // Qt hides a widget when its parent changes, so the panel has to be shown again after the
    // move.
    PanelX1->show();
}

// Builds the card in a fixed order: the balance panel first, then the binder, then the pages. The
// page builders bind their editors as they create them, so m_binder must exist before the first of
// them runs, and the loops at the end need the boxes that the pages have made.
QWidget *ProjectsTab::buildCard()
{
    auto *card = new QWidget(this);
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    buildBalancePanel(card);
    cxPageControl2 = new QTabWidget(card);
    cxPageControl2->setObjectName(QStringLiteral("cxPageControl2"));
    cardLayout->addWidget(cxPageControl2, 1);
    m_binder = new ui::FieldBinder(m_dm.ds_tblDolg, this);
    m_binder->setLockedReason(ui::lockedUntilAllowed(tx::lg_CanEdit()));
    // The three pages that carry the panel must be added first and in this order. panelPage
    // appends a slot at each call, so slot 0, 1 and 2 match tab 0, 1 and 2; a page put between
    // them without a slot would send the panel to the wrong tab.
    cxPageControl2->addTab(panelPage(buildInfoPage()), tx::lg_InfoProject());
    cxPageControl2->addTab(panelPage(buildPaymentsPage()), QStringLiteral("Процентные выплаты"));
    cxPageControl2->addTab(panelPage(buildRatesPage()), QStringLiteral("Процентные ставки"));
    // Adding the first tab made it current before the signal was connected, so
    // cxPageControl2Change has not run for it and the panel is placed by hand.
    m_panelSlots.first()->insertWidget(0, PanelX1);
    connect(cxPageControl2, &QTabWidget::currentChanged, this,
            [this](int page) { cxPageControl2Change(page); });
    // These two pages skip panelPage and so have no slot. They must come after the pages that have
    // one.
    cxPageControl2->addTab(buildNotePage(), QStringLiteral("Примечание"));
    cxPageControl2->addTab(buildReceiptsPage(), QStringLiteral("Расписки"));

    // The currency and account lists are read when a node is first clicked.
    connect(this, &ProjectsTab::clicked, this, [this] {
        // An empty first box means that the lists have not been read yet. If the read found no
        // currency, for instance because the connection was down, the next click tries again.
        if (m_cardCurrencies.first()->count() == 0)
            fillCardLists();
        // The refresh follows the filling because a bound box can show the row's value only when
        // an item with that value exists, and the filling itself runs with signals blocked.
        m_binder->refresh();
    });
    // The currency boxes of the three pages edit one field. ItemData binds them by the currency's
    // ID, so the order of the list may change without changing what is stored.
    for (QComboBox *box : std::as_const(m_cardCurrencies))
        m_binder->bind(box, QStringLiteral("Dolg_id_Currency"), ui::ComboValue::ItemData);
    m_binder->bind(accountBox, QStringLiteral("fSys2"), ui::ComboValue::ItemData);
    // Here the position in the list is the stored value, so the pictures must keep their order in
    // the Marks list.
    m_binder->bind(cxImageMark, QStringLiteral("ImageIndex"), ui::ComboValue::Index);
    // The mark box sits on the balance panel and belongs to no page builder, so it is registered
    // here.
    allowEditingFrom({cxImageMark});
    return card;
}

// The balance panel at the left of the info, interest-payment and
// interest-rate pages: it moves onto whichever of them is in front.
void ProjectsTab::buildBalancePanel(QWidget *card)
{
    // The card is the first parent; the panel gets its real place from a page's layout later.
    PanelX1 = new QGroupBox(card);
    PanelX1->setObjectName(QStringLiteral("PanelX1"));
    LabelTypeOst = new QLabel(QStringLiteral("......"), PanelX1);
    LabelTypeOst->setObjectName(QStringLiteral("LabelTypeOst"));
    LabelTypeOst->setAlignment(Qt::AlignCenter);
    cxTextEdit1 = new QLineEdit(PanelX1);
    cxTextEdit1->setObjectName(QStringLiteral("cxTextEdit1"));
    // Both amount boxes are results that the click rule writes, not editors of the row, so they
    // are read-only and have no binding.
    cxTextEdit1->setReadOnly(true);
    cxTextEdit1->setAlignment(Qt::AlignCenter);
    ComboBoxValuta3 = new QComboBox(PanelX1);
    ComboBoxValuta3->setObjectName(QStringLiteral("ComboBoxValuta3"));
    // Qt emits activated for a choice by the user and not for a change made in code, so setting
    // the tab's currency from code doesn't start a recalculation through this connection.
    connect(ComboBoxValuta3, &QComboBox::activated, this, [this] { SetCurrencyDolg(); });
    cxTextEdit2 = new QLineEdit(PanelX1);
    cxTextEdit2->setObjectName(QStringLiteral("cxTextEdit2"));
    cxTextEdit2->setReadOnly(true);
    cxTextEdit2->setAlignment(Qt::AlignCenter);
    cxTextEdit2->setToolTip(QStringLiteral("Абсолютное значение выплат по процентам (баллансовое)"));
    // The mark the tree shows beside the project, one of the operation marks.
    cxImageMark = new QComboBox(PanelX1);
    cxImageMark->setObjectName(QStringLiteral("cxImageMark"));
    ui::fillPictureCombo(cxImageMark, ui::PictureList::Marks);
    eventsBar = new QToolBar(QStringLiteral("События проектов"), PanelX1);
    eventsBar->setIconSize(QSize(16, 16));
    auto *x1 = new QGridLayout(PanelX1);
    x1->addWidget(LabelTypeOst, 0, 0, 1, 2);
    x1->addWidget(cxTextEdit1, 1, 0);
    x1->addWidget(ComboBoxValuta3, 1, 1);
    x1->addWidget(new QLabel(QStringLiteral("выплачено (по %)"), PanelX1), 2, 0);
    x1->addWidget(cxTextEdit2, 2, 1);
    x1->addWidget(new QLabel(QStringLiteral("Метка"), PanelX1), 3, 0);
    x1->addWidget(cxImageMark, 3, 1);
    x1->addWidget(eventsBar, 4, 0, 1, 2);
    PanelX1->setMaximumWidth(340);
}

// A page that can carry the balance panel at its left.
QWidget *ProjectsTab::panelPage(QWidget *content)
{
    // The content is given the stretch, so it takes the width that the panel leaves free.
    auto *page = new QWidget(cxPageControl2);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(content, 1);
    // The slot is remembered by position, which makes the order of the panelPage calls part of the
    // contract with cxPageControl2Change.
    m_panelSlots << row;
    return page;
}

// The boxes every project page repeats: the project currency, the state
// and the buttons that save, cancel and print a receipt.
QComboBox *ProjectsTab::cardCurrencyBox(QWidget *parent)
{
    // The box comes back empty and unbound. Entering it in m_cardCurrencies is what gets it bound
    // at the end of buildCard and filled by fillCardLists, so it must be made before that binding
    // loop.
    auto *box = new QComboBox(parent);
    box->setToolTip(QStringLiteral("Валюта расчета остатков"));
    m_cardCurrencies << box;
    return box;
}

// The info and payments pages each get a box of their own on the same field, Dolg_State.
QComboBox *ProjectsTab::cardStateBox(QWidget *parent)
{
    auto *state = new QComboBox(parent);
    // The position of a text is the number stored in the project: 0 for "Пустой", 4 for
    // "Проблемы", 8 for "Закрыто...". A new state belongs at the end; inserted in the middle it
    // would change the meaning of rows already saved.
    state->addItems({QStringLiteral("Пустой"), QStringLiteral("Работаем"), QStringLiteral("Отвечаем"),
                     QStringLiteral("Ждем ответа"), QStringLiteral("Проблемы"), QStringLiteral("Все ОК!"),
                     QStringLiteral("Непонятно..."), QStringLiteral("Внимание"),
                     QStringLiteral("Закрыто...")});
    // Text i takes picture i, so the ProjectState pictures must follow the same order as the
    // texts.
    for (int i = 0; i < state->count(); ++i)
        state->setItemIcon(i, ui::icons().picture(ui::PictureList::ProjectState, i));
    m_binder->bind(state, QStringLiteral("Dolg_State"), ui::ComboValue::Index);
    return state;
}

QHBoxLayout *ProjectsTab::cardButtons(QWidget *parent)
{
    // The layout is made without a parent and is taken over by the form that gets it through
    // addRow.
    auto *row = new QHBoxLayout;
    for (QAction *action : {DataSetPost1, DataSetCancel1}) {
        auto *button = new QToolButton(parent);
        // The buttons on the different pages share the same actions, so enabling or disabling an
        // action changes its button on each page at once. The actions must exist before the card
        // is built.
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        row->addWidget(button);
    }
    row->addStretch(1);
    // The row is kept so that further widgets can be put into it after the page is built.
    cardButtonRows << row;
    return row;
}

// The editors of the card allow editing when the user goes into them.
void ProjectsTab::allowEditingFrom(std::initializer_list<QWidget *> editors)
{
    // The tab object itself is the filter for these editors. An editor left out of the list
    // doesn't report to it when the user enters it.
    for (QWidget *editor : editors)
        editor->installEventFilter(this);
}

// The project's type, state, dates, currency and default account.
QWidget *ProjectsTab::buildInfoPage()
{
    // The tab page and the form are separate widgets: showFolder hides PanelEditPr while the page
    // around it, with the balance panel, stays visible.
    cxTabSheetInfo = new QWidget(cxPageControl2);
    PanelEditPr = new QWidget(cxTabSheetInfo);
    PanelEditPr->setObjectName(QStringLiteral("PanelEditPr"));
    auto *info = new QFormLayout(PanelEditPr);
    auto *type = new QComboBox(PanelEditPr);
    // As with the state, the position is the stored value: 0 for "Долги", 1 for "Бизнес проект".
    // BalanceTypeText receives the same number from the click rule.
    type->addItems({QStringLiteral("Долги"), QStringLiteral("Бизнес проект")});
    m_binder->bind(type, QStringLiteral("Dolg_Type"), ui::ComboValue::Index);
    auto *state = cardStateBox(PanelEditPr);
    for (int i = 0; i < type->count(); ++i)
        type->setItemIcon(i, ui::icons().picture(ui::PictureList::ProjectType, i));
    auto *opened = dateEdit(PanelEditPr);
    m_binder->bind(opened, QStringLiteral("Dolg_Date_Start"), ui::DateBlank::Allowed);
    auto *closed = dateEdit(PanelEditPr);
    m_binder->bind(closed, QStringLiteral("Dolg_Date_Finish"), ui::DateBlank::Allowed);
    auto *currency = cardCurrencyBox(PanelEditPr);
    currency->setObjectName(QStringLiteral("txtCurrency"));
    cxDBDateEdit3 = dateEdit(PanelEditPr);
    // ExpirationDate has three editors, on this page, the payments page and the rates page. This
    // one and the payments editor are members because the click rule colours them.
    m_binder->bind(cxDBDateEdit3, QStringLiteral("ExpirationDate"), ui::DateBlank::Allowed);
    accountBox = new QComboBox(PanelEditPr);
    accountBox->setToolTip(QStringLiteral("Выборки по проектам"));
    auto *clearAccount = new QToolButton(PanelEditPr);
    clearAccount->setObjectName(QStringLiteral("btnClearSH_Dolg"));
    clearAccount->setText(QStringLiteral("×"));
    clearAccount->setToolTip(QStringLiteral("очистить счет по умолчанию"));
    // Clearing writes 0 into fSys2, the value of the blank entry that fillCardLists puts first, so
    // the box then shows that blank line. The change stays in the edited row; nothing is posted
    // here.
    connect(clearAccount, &QToolButton::clicked, this, [this] {
        allowEditing(true);
        db::Table &projects = *m_dm.tblDolg;
        if (projects.isActive() && !projects.isEmpty()) {
            // A row already being edited is continued, so changes the user has not saved yet stay
            // in the same edit.
            if (!projects.isEditing())
                projects.edit();
            projects.setValue(QStringLiteral("fSys2"), 0);
            // The value was set behind the editor's back, so the box has to be told to read the
            // row again.
            m_binder->refresh();
        }
    });
    auto *accountRow = new QHBoxLayout;
    accountRow->addWidget(accountBox, 1);
    accountRow->addWidget(clearAccount);
    info->addRow(QStringLiteral("Тип"), type);
    info->addRow(QStringLiteral("Состояние"), state);
    info->addRow(QStringLiteral("Открыт"), opened);
    info->addRow(QStringLiteral("Закрыт"), closed);
    info->addRow(QStringLiteral("Валюта"), currency);
    info->addRow(QStringLiteral("Дата погашения"), cxDBDateEdit3);
    info->addRow(QStringLiteral("Счет по умолчанию:"), accountRow);
    info->addRow(cardButtons(PanelEditPr));
    auto *infoLayout = new QVBoxLayout(cxTabSheetInfo);
    infoLayout->addWidget(PanelEditPr);
    infoLayout->addStretch(1);
    allowEditingFrom({type, state, opened, closed, cxDBDateEdit3, accountBox});
    return cxTabSheetInfo;
}

// The repayment date and the interest paid and still due.
QWidget *ProjectsTab::buildPaymentsPage()
{
    auto *percent = new QWidget(cxPageControl2);
    // Like PanelEditPr, this inner form can be hidden for a folder without taking the page away.
    Panel9 = new QWidget(percent);
    Panel9->setObjectName(QStringLiteral("Panel9"));
    auto *payments = new QFormLayout(Panel9);
    cxDBDateEdit2 = dateEdit(Panel9);
    m_binder->bind(cxDBDateEdit2, QStringLiteral("ExpirationDate"), ui::DateBlank::Allowed);
    auto *planned = moneyEdit(Panel9);
    // The planned interest. showProject reads the same field to work out what is still due.
    m_binder->bind(planned, QStringLiteral("fPercent"));
    // Has no binding: showProject writes the text from the interest rule and showFolder clears it.
    StaticTextRazPercent = new QLabel(Panel9);
    StaticTextRazPercent->setObjectName(QStringLiteral("StaticTextRazPercent"));
    StaticTextRazPercent->setToolTip(QStringLiteral("Нестыковка выплат по процентам"));
    auto *paymentsCurrency = cardCurrencyBox(Panel9);
    auto *paymentsState = cardStateBox(Panel9);
    payments->addRow(QStringLiteral("Дата погашения"), cxDBDateEdit2);
    payments->addRow(QStringLiteral("Сумма выплат по процентам"), planned);
    payments->addRow(QStringLiteral("Валюта"), paymentsCurrency);
    payments->addRow(QStringLiteral("Состояние"), paymentsState);
    payments->addRow(QStringLiteral("Осталось выплатить"), StaticTextRazPercent);
    payments->addRow(cardButtons(Panel9));
    auto *percentLayout = new QVBoxLayout(percent);
    percentLayout->addWidget(Panel9);
    percentLayout->addStretch(1);
    allowEditingFrom({cxDBDateEdit2, planned, paymentsCurrency, paymentsState});
    return percent;
}

// The helper for interest: the debt, the rate, the currency and the date.
QWidget *ProjectsTab::buildRatesPage()
{
    auto *rates = new QWidget(cxPageControl2);
    auto *ratesForm = new QFormLayout(rates);
    ratesForm->addRow(new QLabel(QStringLiteral("Помощник при выплате процентов:"), rates));
    auto *debt = moneyEdit(rates);
    m_binder->bind(debt, QStringLiteral("fSys1"));
    auto *rate = moneyEdit(rates);
    // Replaces the wide money range, so a rate can't be negative or above 1000. The two decimals
    // and the mask of moneyEdit remain.
    rate->setRange(0, 1000);
    m_binder->bind(rate, QStringLiteral("Tag1"));
    auto *ratesCurrency = cardCurrencyBox(rates);
    auto *ratesDate = dateEdit(rates);
    m_binder->bind(ratesDate, QStringLiteral("ExpirationDate"), ui::DateBlank::Allowed);
    ratesForm->addRow(QStringLiteral("Сумма долга"), debt);
    ratesForm->addRow(QStringLiteral("Ставка %"), rate);
    ratesForm->addRow(QStringLiteral("Валюта"), ratesCurrency);
    ratesForm->addRow(QStringLiteral("Дата погашения"), ratesDate);
    ratesForm->addRow(cardButtons(rates));
    allowEditingFrom({debt, rate, ratesCurrency, ratesDate});
    return rates;
}

// The counterparty and the project's note.
QWidget *ProjectsTab::buildNotePage()
{
    auto *note = new QWidget(cxPageControl2);
    auto *noteLayout = new QFormLayout(note);
    contragentEdit = new QLineEdit(note);
    m_binder->bind(contragentEdit, QStringLiteral("Dolg_Contragent"));
    // The memo is not bound through m_binder. The handler below carries its text to the row and
    // showMemo carries the row's text back.
    cxDBMemo1 = new QPlainTextEdit(note);
    cxDBMemo1->setObjectName(QStringLiteral("cxDBMemo1"));
    noteLayout->addRow(QStringLiteral("Контрагент"), contragentEdit);
    noteLayout->addRow(cxDBMemo1);
    connect(cxDBMemo1, &QPlainTextEdit::textChanged, this, [this] {
        db::Table &projects = *m_dm.tblDolg;
        // m_showingMemo is set while showMemo fills the box, which also emits textChanged. Without
        // that test, clicking from project to project would put rows into edit mode. The other
        // tests keep text typed without a row, or before editing is allowed, out of the table.
        if (m_showingMemo || !projects.isActive() || projects.isEmpty() || !editingAllowed())
            return;
        if (!projects.isEditing())
            projects.edit();
        // The row gets the full text at each change but is not posted here, so cancelling the edit
        // still drops it.
        projects.setValue(QStringLiteral("Dolg_Memo"), cxDBMemo1->toPlainText());
    });
    allowEditingFrom({contragentEdit, cxDBMemo1});
    return note;
}

// The counterparty and the project's receipts.
QWidget *ProjectsTab::buildReceiptsPage()
{
    auto *receipts = new QWidget(cxPageControl2);
    receiptsBar = new QToolBar(QStringLiteral("Расписки"), receipts);
    receiptsBar->setIconSize(QSize(16, 16));
    auto *receiptsContragent = new QLineEdit(receipts);
    // A second editor on Dolg_Contragent, the field that the note page edits too.
    m_binder->bind(receiptsContragent, QStringLiteral("Dolg_Contragent"));
    auto *contragentRow = new QFormLayout;
    contragentRow->addRow(QStringLiteral("Контрагент"), receiptsContragent);
    receiptsGrid = new QTableView(receipts);
    receiptsGrid->setObjectName(QStringLiteral("receiptsGrid"));
    auto *receiptModel = new ui::DatasetModel(m_dm.ds_tblReceipt, receiptsGrid);
    // The order here decides which caption ReceiptCaptions shows and which column it formats as
    // money; Summ has to stay at position 2.
    receiptModel->setColumns({QStringLiteral("Date_receipt"), QStringLiteral("Name_receipt"),
                              QStringLiteral("Summ"), QStringLiteral("txt_Currency"),
                              QStringLiteral("Date_back")});
    receiptsGrid->setModel(new ReceiptCaptions(receiptModel, receiptsGrid));
    // A view gets a new selection model from setModel, so the link between the grid's row and the
    // dataset is made after it.
    receiptModel->followCurrentRow(receiptsGrid);
    receiptsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    receiptsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    receiptsGrid->verticalHeader()->setVisible(false);
    receiptsGrid->horizontalHeader()->setStretchLastSection(true);
    auto *receiptsLayout = new QVBoxLayout(receipts);
    receiptsLayout->addLayout(contragentRow);
    receiptsLayout->addWidget(receiptsBar);
    receiptsLayout->addWidget(receiptsGrid, 1);
    allowEditingFrom({receiptsContragent});
    return receipts;
}

// The currency and account lists of the card.
void ProjectsTab::fillCardLists()
{
    // The blockers are kept in a vector so that they live until the method returns. Clearing a box
    // and adding its first item both change the current index, and with signals on that could look
    // like a new choice of currency for the project.
    std::vector<std::unique_ptr<QSignalBlocker>> quiet;
    for (QComboBox *box : std::as_const(m_cardCurrencies)) {
        quiet.push_back(std::make_unique<QSignalBlocker>(box));
        box->clear();
    }
    const QSignalBlocker quietAccount(accountBox);
    accountBox->clear();
    // Without a connection the boxes are left empty, which makes the next click call this method
    // again.
    if (!m_dm.isConnected())
        return;
    db::Database &base = m_dm.database();
    db::Statement money(base, QStringLiteral("SELECT \"ID\", \"CODE\" FROM \"Money\" ORDER BY \"ID\""));
    // The query runs once and each row goes into all the currency boxes, so they hold the same
    // items in the same order. The text is CODE and the item's data is ID.
    while (money.step())
        for (QComboBox *box : std::as_const(m_cardCurrencies))
            box->addItem(money.text(1), money.int64(0));
    // The blank line stands for no default account. Its value 0 is what the clear button writes.
    accountBox->addItem(QString(), 0);
    // IFNULL keeps the accounts whose ISFOLDER is null: in SQL, NULL <> 'F' is not true, so
    // without it those rows would drop out along with the folders. ru_nocase is not a standard
    // collation and must be registered on the connection.
    db::Statement accounts(base, QStringLiteral("SELECT \"ID\", \"SchetName\" FROM \"Schet\" WHERE "
                                                "IFNULL(\"ISFOLDER\", '') <> 'F' ORDER BY \"SchetName\" "
                                                "COLLATE ru_nocase"));
    while (accounts.step())
        accountBox->addItem(accounts.text(1), double(accounts.int64(0)));
}

// Shows the current project's note, or an empty box when the table is closed or has no row. The
// flag is up just around setPlainText, so that the textChanged handler can tell this filling from
// typing.
void ProjectsTab::showMemo()
{
    db::Table &projects = *m_dm.tblDolg;
    m_showingMemo = true;
    cxDBMemo1->setPlainText(projects.isActive() && !projects.isEmpty()
                                ? projects.fieldByName(QStringLiteral("Dolg_Memo")).asString()
                                : QString());
    m_showingMemo = false;
}

// Runs when the user picks another currency for the tab. A tab without an isActiveTab callback
// counts as active; an inactive one leaves the shared rate and its card as they are.
void ProjectsTab::SetCurrencyDolg()
{
    if (!isActiveTab || isActiveTab()) {
        // The rate goes in before the click rule runs, so what is computed from there on uses the
        // new currency.
        m_dm.ProjectCurrencyRate = tabRate();
        TreeClick();
    }
    // The journal's filter may be unchanged after a currency switch, and then applyDealsFilter
    // doesn't reload it. The calculated fields are therefore renewed here.
    if (m_dm.isConnected() && m_dm.Query1->isActive())
        m_dm.Query1->recalculate();
}
