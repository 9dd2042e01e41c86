/*
 * Shows the due events in a window that stays on top, and holds two dialogs for a single event:
 * one sets or stops its next reminder, the other edits a repeating payment. The reminder window
 * does not decide itself what is due. It takes ids from the dueIds hook, and FormShow() reloads
 * those rows from the database into m_rows and the grid. Commands act on the focused row and then
 * call FormShow() again; where the due ids may have changed, runCheck goes first. Opening and
 * executing an event is left to the planner window, and the hooks may be unset, so each is tested
 * before use.
 */
#include "uRemainder.h"

#include "AppPaths.h"
#include "DataModule.h"
#include "DateBox.h"
#include "IniFile.h"
#include "Messages.h"
#include "Servis.h"
#include "WindowPlacement.h"
#include "uScheduler.h"
#include "uSchedulerCommands.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Starts as null, and the constructor does not set it, so users of the pointer must be ready for
// null.
TfmRemainder *fmRemainder = nullptr;

using planner::PlannerRow;

// ------------------------------------------------------------------ reminder date

TfmReminderDate::TfmReminderDate(TDM &dm, qint64 eventId, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_dm(dm), m_id(eventId)
{
    setObjectName(QStringLiteral("TfmReminderDate"));
    setWindowTitle(QStringLiteral("Уточнение напоминания"));
    // The event may be gone by now. The dialog then opens with an empty caption and today at
    // 00:00, the same date that an event without a valid reminder time gets.
    const std::optional<PlannerRow> row = planner::loadRow(dm.database(), eventId);
    auto *layout = new QVBoxLayout(this);
    lbCaption = new QLabel(row ? row->caption : QString(), this);
    QFont bold = lbCaption->font();
    bold.setBold(true);
    lbCaption->setFont(bold);
    lbCaption->setWordWrap(true);
    layout->addWidget(lbCaption);
    layout->addWidget(new QLabel(QStringLiteral("Дата сл. напоминания"), this));
    deNext = new ui::DateBox(
        row && row->reminderTime.isValid() ? row->reminderTime : QDateTime(QDate::currentDate(), QTime(0, 0)),
        this);
    deNext->setCalendarPopup(true);
    deNext->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    layout->addWidget(deNext);
    auto *buttons = new QHBoxLayout;
    btRemind = new QPushButton(QStringLiteral("Напомнить"), this);
    btRemind->setDefault(true);
    btStop = new QPushButton(QStringLiteral("Прекратить"), this);
    buttons->addStretch();
    buttons->addWidget(btRemind);
    buttons->addWidget(btStop);
    layout->addLayout(buttons);
    // Must follow the filling of the layout, because sizeHint() depends on it. The width is at
    // least 320 and the height is as hinted: a hint of 280 by 150 gives 320 by 150, while one of
    // 400 by 150 stays as it is.
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
    connect(btRemind, &QPushButton::clicked, this, [this] { btRemindClick(); });
    connect(btStop, &QPushButton::clicked, this, [this] { btStopClick(); });
}

// Both buttons store the date shown and differ only in the flag, so a stopped reminder still keeps
// a date. Leaving the dialog with Escape writes nothing.
void TfmReminderDate::btRemindClick()
{
    planner::writeReminder(m_dm.database(), m_id, {true, deNext->dateTime()});
    accept();
}

void TfmReminderDate::btStopClick()
{
    planner::writeReminder(m_dm.database(), m_id, {false, deNext->dateTime()});
    accept();
}

// ------------------------------------------------------------------ repeating payment

TfmRepitPay::TfmRepitPay(TDM &dm, TfmScheduler &plannerWindow, qint64 eventId, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_planner(plannerWindow), m_id(eventId)
{
    // The planner window is kept by reference and lends its panel, so it must outlive this dialog.
    setObjectName(QStringLiteral("TfmRepitPay"));
    setWindowTitle(QStringLiteral("Новый периодический платеж"));
    auto *layout = new QVBoxLayout(this);
    lbStart = new QLabel(this);
    layout->addWidget(lbStart);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1, 1);
    btRecurrence = new QPushButton(QIcon::fromTheme(QStringLiteral("view-refresh")),
                                   QStringLiteral("Настроить периодичность события"), this);
    layout->addWidget(btRecurrence);
    auto *bottom = new QHBoxLayout;
    btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btClose->setDefault(true);
    bottom->addStretch();
    bottom->addWidget(btClose);
    layout->addLayout(bottom);
    // The planner's panel is borrowed for the dialog's life.
    panelLayout->addWidget(m_planner.ScrollBox1);
    // A widget that was hidden explicitly does not appear along with its new parent, so the panel
    // is shown here whatever its state in the planner was.
    m_planner.ScrollBox1->show();
    showStart();
    connect(btRecurrence, &QPushButton::clicked, this, [this] { btRecurrenceClick(); });
    // The panel's pending input is posted before the dialog closes, while the panel still belongs
    // to it.
    connect(btClose, &QPushButton::clicked, this, [this] {
        m_planner.ScrollBox1->post();
        accept();
    });
    resize(420, 560);
}

// Adding the panel to the layout made it a child of Panel1, and Qt deletes children with their
// parent. It has to go back here, before the base destructor runs, or the planner would lose its
// panel.
TfmRepitPay::~TfmRepitPay()
{
    m_planner.takePanelBack();
}

// Rereads the event, so the label follows the stored data and not the panel's unsaved input. A
// missing event leaves only the prefix, and a recurring one gets a comma and its rule in words
// after the start.
void TfmRepitPay::showStart()
{
    const std::optional<PlannerRow> row = planner::loadRow(m_dm.database(), m_id);
    QString text = QStringLiteral("Начало: ");
    if (row) {
        text += row->start.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        if (row->isRecurring())
            text += QStringLiteral(", ") +
                    sched::RecurrencePattern::describe(sched::Recurrence::parse(row->recurrenceInfo).rule);
    }
    lbStart->setText(text);
}

void TfmRepitPay::btRecurrenceClick()
{
    // Pending input is stored first, so that the recurrence editor works on the current event. The
    // panel and the label are reloaded afterwards, because the editor may have changed the row
    // beneath them.
    m_planner.ScrollBox1->post();
    m_planner.editRecurrence(m_id);
    m_planner.ScrollBox1->reload();
    showStart();
}

// ------------------------------------------------------------------ reminder window

TfmRemainder::TfmRemainder(TDM &dm, QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_dm(dm)
{
    setObjectName(QStringLiteral("fmRemainder"));
    setWindowTitle(QStringLiteral("Окно напоминаний"));
    iniPath = AppPaths::iniPath();
    // The default runs the dialog modally. Since it is a replaceable function, the stop command
    // can also be driven without a modal loop.
    runReminderDate = [](TfmReminderDate &dialog) { return dialog.exec(); };
    auto *layout = new QVBoxLayout(this);
    cxGrid1 = new QTreeWidget(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setHeaderLabels({QStringLiteral("Начало"), QStringLiteral("Событие"), QStringLiteral("Текст")});
    cxGrid1->setRootIsDecorated(false);
    cxGrid1->setAlternatingRowColors(true);
    cxGrid1->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(cxGrid1, 1);

    auto *checks = new QHBoxLayout;
    cxCheckBox1 = new QCheckBox(QStringLiteral("Показать только сделки (переводы)"), this);
    cxCheckBox2 = new QCheckBox(QStringLiteral("Не показывать"), this);
    cxCheckBox2->setToolTip(QStringLiteral("Не показывать это окно"));
    checks->addWidget(cxCheckBox1);
    checks->addStretch();
    checks->addWidget(cxCheckBox2);
    layout->addLayout(checks);

    auto *buttons = new QHBoxLayout;
    cxButton1 =
        new QPushButton(QIcon::fromTheme(QStringLiteral("document-open")), QStringLiteral("Открыть"), this);
    cxButton1->setDefault(true);
    cxButtonRun = new QPushButton(QIcon::fromTheme(QStringLiteral("dialog-ok-apply")),
                                  QStringLiteral("Провести"), this);
    cxButtonRun->setToolTip(QStringLiteral("Провести сделку (перевод)"));
    cxButton2 = new QPushButton(QIcon::fromTheme(QStringLiteral("media-playback-stop")),
                                QStringLiteral("Остановить"), this);
    auto *stopMenu = new QMenu(cxButton2);
    QAction *stopOne = stopMenu->addAction(QStringLiteral("Прекратить напомитание у события"));
    QAction *stopAll = stopMenu->addAction(QStringLiteral("Остановить напоминание"));
    // With a menu set, a click on the button opens the menu, so the two actions are connected
    // below and the button's own click is not.
    cxButton2->setMenu(stopMenu);
    cxButton3 =
        new QPushButton(QIcon::fromTheme(QStringLiteral("window-close")), QStringLiteral("Закрыть"), this);
    buttons->addWidget(cxButton1);
    buttons->addWidget(cxButtonRun);
    buttons->addWidget(cxButton2);
    buttons->addStretch();
    buttons->addWidget(cxButton3);
    layout->addLayout(buttons);

    const ini::IniFile ini(iniPath);
    // A missing key reads as "open" and leaves the box clear. Any other value ticks it, including
    // the "hide" that cxCheckBox2Click() writes.
    cxCheckBox2->setChecked(ini.readString(QStringLiteral("DM"), QStringLiteral("WinRemider"),
                                           QStringLiteral("open")) != QLatin1String("open"));

    connect(cxButton1, &QPushButton::clicked, this, [this] { cxButton1Click(); });
    connect(cxGrid1, &QTreeWidget::itemDoubleClicked, this, [this] { cxButton1Click(); });
    connect(cxButtonRun, &QPushButton::clicked, this, [this] { cxButtonRunClick(); });
    connect(stopOne, &QAction::triggered, this, [this] { cxButton2Click(); });
    connect(stopAll, &QAction::triggered, this, [this] { N2Click(); });
    connect(cxButton3, &QPushButton::clicked, this, [this] { cxButton3Click(); });
    connect(cxCheckBox1, &QCheckBox::toggled, this, [this] { FormShow(); });
    // clicked fires for the user's action only, whereas toggled would also fire for setChecked()
    // and write the setting back.
    connect(cxCheckBox2, &QCheckBox::clicked, this, [this] { cxCheckBox2Click(); });
    connect(cxGrid1, &QTreeWidget::currentItemChanged, this, [this] { focusChanged(); });
    // The list stays open beside the other windows: an event changed or
    // gone anywhere, or another book opened, shows in it at once (the due
    // events of another book are those its own check finds).
    connect(&m_dm, &TDM::booksChanged, this, [this](const db::ChangeSet &changes) {
        // A hidden window can skip the change, because showEvent() refills the list when the
        // window is next shown.
        if (!isVisible() || !changes.touches(QStringLiteral("tblScheduler")))
            return;
        // When everything changed, the ids of the last check may belong to another book, so a new
        // check must run before FormShow() asks for them.
        if (changes.everything() && runCheck)
            runCheck();
        FormShow();
    });
    resize(560, 300);
    // Centred on the desktop until it keeps a placement of its own.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    RestoreWindowPlacement(*this, "TfmRemainder");
}

// Each showing reloads the list, so rows left over from an earlier showing are not offered again.
void TfmRemainder::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TfmRemainder::closeEvent(QCloseEvent *event)
{
    // cxButton3Click() also ends up here through close(), so the placement is kept whichever way
    // the window is closed.
    SaveWindowPlacement(*this, "TfmRemainder");
    QWidget::closeEvent(event);
}

// Rebuilds m_rows and the grid from the database and keeps the focused event where it can. Without
// a connection, or after a failed load, the list ends up empty and the buttons are disabled.
void TfmRemainder::FormShow()
{
    // The id lives in the grid's current item, so it has to be read before the grid is cleared.
    const qint64 keep = focusedId();
    m_rows.clear();
    if (m_dm.isConnected()) {
        // The ids only narrow the query. The flag and the time are tested again in the database,
        // so an event stopped or postponed since the last check drops out without a new one.
        const QList<qint64> ids = dueIds ? dueIds() : QList<qint64>{};
        // The due events of the last check that still wait for their reminder.
        QString condition =
            QStringLiteral("\"MyReminder\" = 1 AND \"MyReminderTime\" < ? AND ") + planner::idCondition(ids);
        if (cxCheckBox1->isChecked())
            condition += QStringLiteral(" AND \"MyType\" > 0");
        try {
            m_rows = planner::loadRows(m_dm.database(), condition, {QDateTime::currentDateTime()});
        } catch (const std::exception &) {
            msg::warning(QStringLiteral("Ошибка открытия файла данных!.. [qReminder]"));
        }
    }
    // Clearing and refilling would emit currentItemChanged for half-built states. The block lasts
    // to the end of the method, which is why focusChanged() is called directly there.
    const QSignalBlocker block(cxGrid1);
    cxGrid1->clear();
    QTreeWidgetItem *focus = nullptr;
    for (const PlannerRow &row : m_rows) {
        auto *item = new QTreeWidgetItem(cxGrid1);
        // focusedId() reads the id back from this role of column 0, so the two places must agree.
        item->setData(0, Qt::UserRole, row.id);
        item->setText(0, row.start.toString(row.allDay() ? QStringLiteral("dd.MM.yyyy")
                                                         : QStringLiteral("dd.MM.yyyy HH:mm")));
        item->setText(1, row.caption);
        item->setBackground(1, QColor(0xe8, 0xf0, 0xfa));
        item->setText(2, row.message);
        if (row.kind == planner::PaymentEvent)
            item->setIcon(1, QIcon::fromTheme(QStringLiteral("wallet-open")));
        else if (row.kind == planner::TransferEvent)
            item->setIcon(1, QIcon::fromTheme(QStringLiteral("exchange-positions")));
        else
            item->setIcon(1, QIcon::fromTheme(QStringLiteral("appointment-soon")));
        // The first row is the fallback, and a later row with the kept id replaces it. With rows
        // 4, 7, 9 and keep 7 the focus goes to 4, then 7, and 9 fails both tests. With keep 5 it
        // stays on 4.
        if (row.id == keep || !focus)
            focus = item;
    }
    cxGrid1->resizeColumnToContents(0);
    if (focus)
        cxGrid1->setCurrentItem(focus);
    focusChanged();
}

// Answers 0 when no row is focused, and callers take 0 or less as "nothing to do".
qint64 TfmRemainder::focusedId() const
{
    const QTreeWidgetItem *item = cxGrid1->currentItem();
    return item ? item->data(0, Qt::UserRole).toLongLong() : 0;
}

// The kind is looked up by id in m_rows and not stored in the grid. The answer 0 covers both a
// missing row and an event that cannot be executed.
int TfmRemainder::focusedKind() const
{
    const qint64 id = focusedId();
    for (const PlannerRow &row : m_rows) {
        if (row.id == id)
            return row.kind;
    }
    return 0;
}

int TfmRemainder::rowCount() const
{
    return int(m_rows.size());
}

void TfmRemainder::focusChanged()
{
    cxButtonRun->setEnabled(focusedKind() > 0);
    cxButton1->setEnabled(focusedId() > 0);
}

// Also runs on a double click and as the first step of cxButtonRunClick(). The openPlanner hook
// takes precedence over the global planner, and if neither gives a window nothing happens.
void TfmRemainder::cxButton1Click()
{
    const qint64 id = focusedId();
    if (id <= 0)
        return;
    TfmScheduler *plannerWindow = openPlanner ? openPlanner() : fmScheduler;
    if (!plannerWindow)
        return;
    plannerWindow->setCurrentEvent(id);
    // The planner moves to the day of the reminder, not to the event's start. Dates up to
    // 31.12.1899 count as unset: 30.12.1899 leaves the planner where it is, while 05.03.2024 moves
    // it.
    for (const PlannerRow &row : m_rows) {
        if (row.id == id && row.reminderTime.isValid() && row.reminderTime.date() > QDate(1899, 12, 31))
            plannerWindow->goToDate(row.reminderTime.date());
    }
}

void TfmRemainder::cxButtonRunClick()
{
    // The id is taken before the planner opens, because that may refill this list and shift the
    // focus.
    const qint64 id = focusedId();
    if (id <= 0 || focusedKind() == 0)
        return;
    cxButton1Click();
    // The planner executes its own current event. The comparison makes sure that this is the one
    // chosen here, in case it could not be selected or no planner is open.
    if (fmScheduler && fmScheduler->currentEvent() == id)
        fmScheduler->provide_EventExecute();
    FormShow();
}

void TfmRemainder::cxButton2Click()
{
    const qint64 id = focusedId();
    if (id <= 0)
        return;
    // Declared outside the block, so the result outlives the wait cursor and the command object,
    // which are both gone before the dialog below waits for the user.
    std::optional<planner::ReminderUpdate> update;
    {
        TSaveCursor wait;
        planner::SchedulerCommands commands(m_dm);
        update = commands.stopEventReminder(id);
    }
    // A repeating event asks whether the moved reminder suits.
    if (update && update->reminder) {
        // The exec() result is not needed, since the dialog writes the user's choice to the
        // database itself.
        TfmReminderDate dialog(m_dm, id, this);
        runReminderDate(dialog);
    }
    // From here the order matters: the planner rereads the changed event, the check renews the due
    // ids, and only then does FormShow() build the list from them.
    if (fmScheduler)
        fmScheduler->aRefreshExecute();
    if (runCheck)
        runCheck();
    FormShow();
}

// Hands the whole command to the hook. The list is not reloaded here and the window stays open.
void TfmRemainder::N2Click()
{
    if (stopReminders)
        stopReminders();
}

void TfmRemainder::cxButton3Click()
{
    // The hook is told before the window closes, so whatever it sets already holds when
    // closeEvent() runs.
    if (setQuiet)
        setQuiet();
    close();
}

// The choice takes effect on the checkbox of later windows through the constructor. If saving
// fails, the user gets the error text and the box keeps its new state, although the stored setting
// may differ.
void TfmRemainder::cxCheckBox2Click()
{
    try {
        ini::IniFile ini(iniPath);
        ini.writeString(QStringLiteral("DM"), QStringLiteral("WinRemider"),
                        cxCheckBox2->isChecked() ? QStringLiteral("hide") : QStringLiteral("open"));
        ini.save();
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
    }
}
