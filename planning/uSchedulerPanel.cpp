/*
 * Shows one planner event in editors and writes it back when asked. setEvent loads the row, builds
 * the editors at the first event and hands the row to showRow, which fills them with m_loading set
 * so that the change signals are ignored. After that a user's change goes through edited, which
 * sets m_modified, and post gathers the editors into a copy of m_row, stores it and shows it
 * again. An m_row.id of 0 means no event, and edited, post and reminderClicked then do nothing.
 * The carry-out buttons save first and leave the rest to whoever receives provideRequested.
 */
#include "uSchedulerPanel.h"

#include "DataModule.h"
#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "FocusChain.h"
#include "InputRefusal.h"
#include "Languageconst.h"
#include "Messages.h"
#include "TreeComboBox.h"
#include "TreeLookup.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace planner {

namespace {

// A list of a few fixed choices in a narrow panel: its list opens as wide
// as its longest item ("Платеж по статье" read "Платеж … статье" in a list
// as narrow as the box), and the box names the chosen item whole in its tip.
class WholeItemsComboBox : public QComboBox {
public:
    explicit WholeItemsComboBox(QWidget *parent) : QComboBox(parent)
    {
        setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // The tip follows the selection, since a narrow box may cut the chosen text short.
        connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
    }
    void showPopup() override
    {
        QAbstractItemView *list = view();
        // The frame takes its width on both sides of the list, hence twice. It is measured at each
        // opening, so items added later count too.
        list->setMinimumWidth(itemsWidth() + 2 * list->frameWidth());
        QComboBox::showPopup();
    }

    // The width the list's items take whole, as the list's own delegate
    // measures an item around its text (a menu-like list adds its check and
    // icon columns and margins; the view's size hint leaves the text out).
    int itemsWidth() const
    {
        QStyleOptionViewItem option;
        option.initFrom(view());
        option.decorationSize = iconSize();
        // Qt keeps a separate font for combo box menu items, which may differ from the box's own
        // font.
        const QFontMetrics metrics(QApplication::font("QComboMenuItem"));
        int widest = 0;
        for (int row = 0; row < count(); ++row) {
            // The rectangle offers the delegate the text's own size, so a style that looks at it
            // does not measure against an empty one.
            option.rect = QRect(QPoint(), QSize(metrics.horizontalAdvance(itemText(row)), metrics.height()));
            widest =
                std::max(widest, view()->itemDelegate()->sizeHint(option, model()->index(row, 0)).width());
        }
        return widest;
    }
};

QDoubleSpinBox *amountEdit(QWidget *parent, const QString &hint)
{
    auto *edit = new ui::DecimalSpinBox(parent);
    edit->setDecimals(3);
    // Amounts have no sign here: the direction comes from the field, income or expense, source or
    // target.
    edit->setRange(0, 999999999.999);
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Grouped as every money box, so what shows after editing is the
    // program's form ("85 000,50"), not the typing.
    edit->setDisplayMask(QStringLiteral(",0.00"));
    edit->setToolTip(hint);
    return edit;
}

void fillCurrencies(TDM &dm, QComboBox *box)
{
    box->clear();
    // Without a connection the list stays empty; findData then answers -1 and the box shows
    // nothing.
    if (!dm.isConnected())
        return;
    // The currency's ID goes into the item data, which showRow searches and post reads back; the
    // code is for display alone.
    db::Statement s(dm.database(), QStringLiteral("SELECT \"ID\", \"CODE\" FROM \"Money\" ORDER BY \"ID\""));
    while (s.step())
        box->addItem(s.text(1), s.int64(0));
}

} // namespace

SchedulerEventPanel::SchedulerEventPanel(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("ScrollBox1"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    // The hint is all the constructor makes; it shares the panel with the contents, and setEvent
    // shows one or the other.
    m_empty = new QLabel(QStringLiteral("Выберите событие в календаре или в журнале событий"), this);
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: gray; padding: 12px;"));
    outer->addWidget(m_empty);
    outer->addStretch();
}

void SchedulerEventPanel::build()
{
    m_contents = new QWidget(this);
    // Index 0 puts the contents above the hint and the stretch that the constructor already placed
    // in the layout.
    static_cast<QVBoxLayout *>(this->layout())->insertWidget(0, m_contents);
    auto *layout = new QVBoxLayout(m_contents);
    layout->setContentsMargins(0, 0, 0, 0);

    layout->addLayout(buildHead());
    cxPCProp = new QTabWidget(m_contents);
    cxPCProp->setObjectName(QStringLiteral("cxPCProp"));
    cxPCProp->setTabPosition(QTabWidget::East);
    cxPCProp->addTab(buildPaymentPage(), QStringLiteral("Платеж по статье"));
    cxPCProp->addTab(buildTransferPage(), QStringLiteral("Перевод"));
    layout->addWidget(cxPCProp);
    layout->addLayout(buildReminderRow());
    // Comes after the head, both pages and the reminder row, because it connects editors from all
    // of them and they are null before.
    wireEditors();
    // Qt appends widgets to the tab order as they are created, and these are made long after the
    // panel itself, so their place has to be set here.
    ui::takeFocusChainPlace(this, m_contents);
}

// The caption, the type with save and cancel, and when the event is.
QFormLayout *SchedulerEventPanel::buildHead()
{
    auto *head = new QFormLayout;
    edCaption = new QLineEdit(m_contents);
    edCaption->setMaxLength(255);
    head->addRow(QStringLiteral("Событие: "), edCaption);
    auto *typeRow = new QHBoxLayout;
    cbType = new WholeItemsComboBox(m_contents);
    // The item data is the event kind as stored in "MyType"; showRow finds the item by it and post
    // writes it, so the numbers must stay equal to the kind constants, whatever the order or
    // wording of the items.
    cbType->addItem(QIcon::fromTheme(QStringLiteral("view-calendar-day")), QStringLiteral("Обычное событие"),
                    0);
    cbType->addItem(QIcon::fromTheme(QStringLiteral("wallet-open")), QStringLiteral("Платеж по статье"), 1);
    cbType->addItem(QIcon::fromTheme(QStringLiteral("exchange-positions")), QStringLiteral("Перевод средств"),
                    2);
    typeRow->addWidget(cbType, 1);
    btSave = new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")), QStringLiteral("Сохранить"),
                             m_contents);
    btSave->setToolTip(QStringLiteral("Сохранить изменения"));
    btCancel = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-undo")), QStringLiteral("Отменить"),
                               m_contents);
    btCancel->setToolTip(QStringLiteral("Отменить изменения"));
    typeRow->addWidget(btSave);
    typeRow->addWidget(btCancel);
    head->addRow(QStringLiteral("Тип:"), typeRow);
    lbWhen = new QLabel(m_contents);
    lbWhen->setWordWrap(true);
    head->addRow(QString(), lbWhen);
    return head;
}

QWidget *SchedulerEventPanel::buildPaymentPage()
{
    // Made without a parent: the tab widget takes the page over when build adds it as a tab.
    pgPayment = new QWidget;
    auto *pay = new QFormLayout(pgPayment);
    lcClient = ui::makeTreeLookup(pgPayment, m_dm.DS_NOP_Client, QStringLiteral("ID_CLIENT_NOP"),
                                  QStringLiteral("Name"));
    pay->addRow(QStringLiteral("Клиент"), lcClient);
    auto *projectRow = new QHBoxLayout;
    lcProject = ui::makeTreeLookup(pgPayment, m_dm.ds_tblDolg, QStringLiteral("Id_Dolg"),
                                   QStringLiteral("Dolg_Text_Thema"));
    // Project uses -1 for "none", the value rowOf and readRow give for a null "MyProject" and the
    // one the clear button sets.
    lcProject->setNoKey(-1);
    auto *prClear = new QToolButton(pgPayment);
    prClear->setObjectName(QStringLiteral("prClear"));
    prClear->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear")));
    prClear->setText(QStringLiteral("×"));
    prClear->setToolTip(QStringLiteral("очистить"));
    projectRow->addWidget(lcProject, 1);
    projectRow->addWidget(prClear);
    pay->addRow(QStringLiteral("Проект"), projectRow);
    lcArticle = ui::makeTreeLookup(pgPayment, m_dm.DS_NOP, QStringLiteral("ID_NOP"), QStringLiteral("DESCR"));
    pay->addRow(QStringLiteral("Статья"), lcArticle);
    seIn = amountEdit(pgPayment, QStringLiteral("Быстрый выбор Alt+1"));
    pay->addRow(QStringLiteral("Доход"), seIn);
    seOut = amountEdit(pgPayment, QStringLiteral("Быстрый выбор Alt+2"));
    pay->addRow(QStringLiteral("Расход"), seOut);
    lcAccount =
        ui::makeTreeLookup(pgPayment, m_dm.DS_Schet, QStringLiteral("ID"), QStringLiteral("SchetName"));
    pay->addRow(QStringLiteral("Счет"), lcAccount);
    cbCurrency = new QComboBox(pgPayment);
    pay->addRow(QStringLiteral("Валюта"), cbCurrency);
    btProvide = new QPushButton(QIcon::fromTheme(QStringLiteral("dialog-ok-apply")),
                                QStringLiteral("Провести сделку"), pgPayment);
    btProvide->setObjectName(QStringLiteral("provide_Event"));
    pay->addRow(btProvide);
    connect(prClear, &QToolButton::clicked, this, [this] { lcProject->setCurrentKey(-1); });
    return pgPayment;
}

QWidget *SchedulerEventPanel::buildTransferPage()
{
    pgTransfer = new QWidget;
    auto *move = new QFormLayout(pgTransfer);
    lcSource =
        ui::makeTreeLookup(pgTransfer, m_dm.DS_Schet, QStringLiteral("ID"), QStringLiteral("SchetName"));
    move->addRow(QStringLiteral("Откуда"), lcSource);
    // Source and target pick from the same list of accounts; nothing here keeps the two from being
    // equal.
    lcTarget =
        ui::makeTreeLookup(pgTransfer, m_dm.DS_Schet, QStringLiteral("ID"), QStringLiteral("SchetName"));
    move->addRow(QStringLiteral("Куда"), lcTarget);
    // The transfer amount has no column of its own: showRow fills this box from the row's income
    // amount and post writes it back there.
    seAmount = amountEdit(pgTransfer, QString());
    move->addRow(QStringLiteral("Сколько"), seAmount);
    cbTransferCurrency = new QComboBox(pgTransfer);
    move->addRow(QStringLiteral("Валюта"), cbTransferCurrency);
    lcTransferClient = ui::makeTreeLookup(pgTransfer, m_dm.DS_NOP_Client, QStringLiteral("ID_CLIENT_NOP"),
                                          QStringLiteral("Name"));
    move->addRow(QStringLiteral("Клиент"), lcTransferClient);
    btProvideTransfer = new QPushButton(QIcon::fromTheme(QStringLiteral("dialog-ok-apply")),
                                        QStringLiteral("Провести сделку"), pgTransfer);
    move->addRow(btProvideTransfer);
    return pgTransfer;
}

QHBoxLayout *SchedulerEventPanel::buildReminderRow()
{
    auto *remind = new QHBoxLayout;
    cxDBCheckBox1 = new QCheckBox(QStringLiteral("Напомнить"), m_contents);
    deReminder = new ui::DateBox(m_contents);
    deReminder->setCalendarPopup(true);
    deReminder->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    deReminder->setToolTip(QStringLiteral("Когда напомнить"));
    remind->addWidget(cxDBCheckBox1);
    remind->addWidget(deReminder, 1);
    return remind;
}

void SchedulerEventPanel::wireEditors()
{
    // Every editor marks the event as changed.
    connect(edCaption, &QLineEdit::textEdited, this, [this] { edited(); });
    connect(cbType, &QComboBox::currentIndexChanged, this, [this] {
        // While a row is being shown edited returns at once, but the page switch still runs, so
        // the pages follow the kind in both cases.
        edited();
        tCurEventMyTypeChange();
    });
    for (ui::TreeComboBox *box :
         {lcClient, lcProject, lcArticle, lcAccount, lcSource, lcTarget, lcTransferClient})
        connect(box, &ui::TreeComboBox::currentKeyChanged, this, [this] { edited(); });
    for (QDoubleSpinBox *edit : {seIn, seOut, seAmount})
        connect(edit, &QDoubleSpinBox::valueChanged, this, [this] { edited(); });
    for (QComboBox *box : {cbCurrency, cbTransferCurrency})
        connect(box, &QComboBox::currentIndexChanged, this, [this, box] {
            // The two pages show one currency.
            if (m_loading)
                return;
            // Both boxes are blocked while they are set, otherwise the second one would run this
            // same handler in turn. Choosing the currency with ID 3 on the payment page thus
            // selects 3 on the transfer page as well and marks the event once.
            const QSignalBlocker b1(cbCurrency), b2(cbTransferCurrency);
            const QVariant id = box->currentData();
            cbCurrency->setCurrentIndex(cbCurrency->findData(id));
            cbTransferCurrency->setCurrentIndex(cbTransferCurrency->findData(id));
            edited();
        });
    connect(deReminder, &QDateTimeEdit::dateTimeChanged, this, [this] { edited(); });
    // clicked comes from the user alone; the setChecked in showRow must not start the reminder
    // rule.
    connect(cxDBCheckBox1, &QCheckBox::clicked, this, [this] { reminderClicked(); });
    connect(btSave, &QPushButton::clicked, this, [this] { post(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { cancel(); });
    for (QPushButton *b : {btProvide, btProvideTransfer})
        connect(b, &QPushButton::clicked, this, [this] {
            // post also answers true when nothing was changed, so an untouched event goes straight
            // on. After a failed save the request is not sent, because the receiver reads the
            // event from the database and would carry out the old values.
            if (m_row.id > 0 && post())
                emit provideRequested(m_row.id);
        });
}

void SchedulerEventPanel::edited()
{
    // Signals raised while showRow fills the editors are not changes; letting them through would
    // have the next setEvent write back an event nobody touched.
    if (m_loading || m_row.id <= 0)
        return;
    m_modified = true;
    btSave->setEnabled(true);
    btCancel->setEnabled(true);
}

void SchedulerEventPanel::reminderClicked()
{
    if (m_row.id <= 0)
        return;
    // An event without a reminder time gets the midnight after its next
    // occurrence, whichever way the box was clicked.
    if (!deReminder->dateTime().isValid() || deReminder->dateTime().date() <= QDate(1900, 1, 2) ||
        !m_row.reminderTime.isValid()) {
        PlannerRow draft = m_row;
        const QDateTime when = reminderTimeOnTick(draft, today());
        // Remembered in the row, so that a second click finds a valid time and leaves a date the
        // user has picked since then alone.
        m_row.reminderTime = when;
        // Setting the box is part of the click; the single edited call at the end marks the
        // change.
        const QSignalBlocker block(deReminder);
        deReminder->setDateTime(when);
    }
    // The date is hidden while the box is unticked, but it keeps its value and comes back with the
    // next tick.
    deReminder->setVisible(cxDBCheckBox1->isChecked());
    edited();
}

void SchedulerEventPanel::tCurEventMyTypeChange()
{
    if (!m_contents)
        return; // no event shown yet: nothing to show the pages of
    const int kind = cbType->currentData().toInt();
    if (kind == PaymentEvent || kind == TransferEvent) {
        // Just the tab of the chosen kind stays visible, so the user cannot fill in a page that
        // post will not read. The page is then made current explicitly instead of relying on what
        // the tab widget picks when a tab disappears.
        cxPCProp->setTabVisible(0, kind == PaymentEvent);
        cxPCProp->setTabVisible(1, kind == TransferEvent);
        cxPCProp->setCurrentIndex(kind == PaymentEvent ? 0 : 1);
        cxPCProp->setVisible(true);
    } else if (kind == OrdinaryEvent) {
        cxPCProp->setVisible(false);
    }
}

void SchedulerEventPanel::showRow(const PlannerRow &row)
{
    // Stays set until the last line: the currency lists, the type box and the amounts all send
    // change signals while they are filled.
    m_loading = true;
    m_row = row;
    // The lists are filled before the currency is looked up below, and again for each row, so
    // currencies added in the meantime appear.
    fillCurrencies(m_dm, cbCurrency);
    fillCurrencies(m_dm, cbTransferCurrency);
    edCaption->setText(row.caption);
    // findData gives -1 for an unknown kind; qMax turns that into the first item, the ordinary
    // event.
    cbType->setCurrentIndex(qMax(0, cbType->findData(row.kind)));
    lcClient->setCurrentKey(row.client);
    lcProject->setCurrentKey(row.project);
    lcArticle->setCurrentKey(row.article);
    lcAccount->setCurrentKey(row.account);
    seIn->setValue(row.in);
    seOut->setValue(row.out);
    cbCurrency->setCurrentIndex(cbCurrency->findData(row.currency));
    cbTransferCurrency->setCurrentIndex(cbTransferCurrency->findData(row.currency));
    lcSource->setCurrentKey(row.source);
    lcTarget->setCurrentKey(row.target);
    // The amount and the client are shown on both pages from the same columns, so switching the
    // kind of an event keeps them in view.
    seAmount->setValue(row.in);
    lcTransferClient->setCurrentKey(row.client);
    cxDBCheckBox1->setChecked(row.reminder);
    deReminder->setDateTime(row.reminderTime.isValid() ? row.reminderTime : QDateTime(today(), QTime(0, 0)));
    deReminder->setVisible(row.reminder);
    QString when = row.allDay() ? row.start.toString(QStringLiteral("dd.MM.yyyy"))
                                : row.start.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    // The rule's description follows the first occurrence's date, as this label is the one place
    // where the panel tells of the repetition.
    if (row.isRecurring())
        when += QStringLiteral(", ") +
                sched::RecurrencePattern::describe(sched::Recurrence::parse(row.recurrenceInfo).rule);
    lbWhen->setText(when);
    tCurEventMyTypeChange();
    // The event is shown as stored: a box's red for keys refused before the
    // save (or the cancel) is over, also where the value is the same.
    for (QWidget *box : {static_cast<QWidget *>(seIn), static_cast<QWidget *>(seOut),
                         static_cast<QWidget *>(seAmount), static_cast<QWidget *>(deReminder)})
        ui::clearRefusal(box);
    m_modified = false;
    btSave->setEnabled(false);
    btCancel->setEnabled(false);
    m_loading = false;
}

void SchedulerEventPanel::setEvent(qint64 id)
{
    // Choosing the shown event again keeps its unsaved changes. An id of 0 passes on, so clearing
    // the panel works at any time.
    if (id == m_row.id && id > 0)
        return;
    if (m_modified)
        post();
    std::optional<PlannerRow> row;
    if (id > 0 && m_dm.isConnected())
        row = loadRow(m_dm.database(), id);
    if (!m_contents) {
        // Nothing to show and no editors yet: the hint stays and the editors are still not built.
        if (!row) {
            m_row = PlannerRow{};
            m_empty->setVisible(true);
            return;
        }
        build();
    }
    m_contents->setVisible(row.has_value());
    m_empty->setVisible(!row.has_value());
    // An empty row blanks the editors, so nothing of the former event remains in the hidden
    // contents.
    showRow(row.value_or(PlannerRow{}));
    // Set explicitly, so that edited and post see no event whatever the empty row holds.
    if (!row)
        m_row.id = 0;
}

void SchedulerEventPanel::reload()
{
    // The id is kept first because the next lines clear it: without m_modified cleared setEvent
    // would save the very changes to be dropped, and with the id left in place it would return as
    // for the same event. An event deleted meanwhile ends in the hint.
    const qint64 id = m_row.id;
    m_modified = false;
    m_row.id = 0;
    setEvent(id);
}

bool SchedulerEventPanel::post()
{
    // No pending change counts as success, which lets callers ask for a save without checking
    // first.
    if (!m_modified || m_row.id <= 0)
        return true;
    // Starting from the stored row keeps what the panel does not edit, such as the start, the
    // repetition and the tags. The page of the chosen kind alone is read: a payment turned into a
    // transfer keeps its article and expense amount in the row, and turning it back shows them
    // again.
    PlannerRow r = m_row;
    r.caption = edCaption->text();
    r.kind = cbType->currentData().toInt();
    if (r.kind == TransferEvent) {
        r.source = lcSource->currentKey();
        r.target = lcTarget->currentKey();
        r.in = seAmount->value();
        r.client = lcTransferClient->currentKey();
        // An empty currency box gives 0 here, which writeEvent stores as currency 1.
        r.currency = cbTransferCurrency->currentData().toInt();
    } else {
        r.client = lcClient->currentKey();
        r.project = lcProject->currentKey();
        r.article = lcArticle->currentKey();
        r.account = lcAccount->currentKey();
        r.in = seIn->value();
        r.out = seOut->value();
        r.currency = cbCurrency->currentData().toInt();
    }
    // Unticking does not erase a reminder time the row already has; an event that has none and is
    // not ticked is stored without one.
    r.reminder = cxDBCheckBox1->isChecked();
    // The date alone is kept.
    r.reminderTime =
        r.reminder || m_row.reminderTime.isValid() ? QDateTime(deReminder->date(), QTime(0, 0)) : QDateTime();
    try {
        writeEvent(m_dm, r);
    } catch (const std::exception &) {
        // m_modified and the editors stay as they are, so the user can correct the values and save
        // again.
        msg::error(tx::lg_ErrorPost());
        return false;
    }
    m_modified = false;
    const qint64 id = r.id;
    // Shows what was written and makes it the new m_row, so a later change starts from the saved
    // values; the buttons are switched off again on the way.
    showRow(r);
    // Sent last, when the panel holds no pending change: a receiver that calls reload or setEvent
    // does not start another save.
    emit saved(id);
    return true;
}

void SchedulerEventPanel::cancel()
{
    reload();
}

} // namespace planner
