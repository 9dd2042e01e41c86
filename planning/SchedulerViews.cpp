/*
 * Draws a calendar of planned events as day cells or a flat list, with a navigation bar and two
 * month pages. A change of date, mode, rows or selection from code ends in rebuild(), which works
 * out the range, asks the recurrence engine for the occurrences in it and refills reused cells or
 * the list from scratch. Picks by the user go the other way: they set m_selected and emit a signal
 * without a rebuild. m_filling is raised during a refill so that handlers of the item views don't
 * take it for a pick. Captions choose among text forms by width, and grouped captions agree on one
 * level.
 */
#include "SchedulerViews.h"

#include "CalendarTyping.h"
#include "FocusChain.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMap>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace planner {

// Captions side by side (the days of a week, the weekday headers of a
// month) show their forms at one level: the longest form that every one of
// them shows whole. Fitted each on its own, a row read "Пн" beside "Среда".
class FittingGroup : public QObject {
public:
    using QObject::QObject;
    void add(FittingLabel *label) { m_labels.append(label); }
    void clear() { m_labels.clear(); }
    void fit();

private:
    // Guarded pointers, because labels are deleted by their parent widgets without leaving the
    // group; fit() skips the ones that have become null.
    QList<QPointer<FittingLabel>> m_labels;
};

// A caption that shows the longest of its forms that fits its width (a
// narrow day column reads "Пн, 14 дек." rather than a cut-off
// "Понедельник, 1…"); the full text stays in the tooltip.
class FittingLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Forms run from the longest to the shortest. The tooltip takes the first one, or an empty
    // string when the list is empty.
    void setForms(const QStringList &forms)
    {
        m_forms = forms;
        setToolTip(forms.value(0));
        // The size hints are computed from the forms in this case, so the layout has to ask again;
        // otherwise the hints don't depend on the forms.
        if (m_sizedByForms)
            updateGeometry();
        fit();
    }
    // Joins the group whose captions show their forms at one level.
    void setGroup(FittingGroup *group)
    {
        // The forms are not fitted here. Joining before setForms lets the first fit already go
        // through the group.
        m_group = group;
        group->add(this);
    }
    // A caption that owns its room (the range shown, beside buttons) asks
    // for its longest form and gives way down to its shortest; a caption in
    // a grid cell takes what the cell gives.
    void setSizedByForms(bool sized)
    {
        m_sizedByForms = sized;
        updateGeometry();
    }
    // The width is 0 unless the label is sized by its forms, so a long caption can't widen its
    // grid column. The height still comes from QLabel.
    QSize minimumSizeHint() const override { return {formsWidth(false), QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {formsWidth(true), QLabel::sizeHint().height()}; }

    // The first of the forms that the label shows whole (the last when none does).
    int levelThatFits() const
    {
        // QLabel's indent is -1 by default, meaning unset, so it is raised to 0 before it is
        // subtracted; a negative value would add room that isn't there.
        const int room = contentsRect().width() - 2 * margin() - 2 * std::max(0, indent());
        // With forms 140, 70 and 20 pixels wide and 80 pixels of room, level 0 is too wide and
        // level 1 is returned.
        for (int level = 0; level < m_forms.size(); ++level) {
            if (fontMetrics().horizontalAdvance(m_forms[level]) <= room)
                return level;
        }
        // With no forms the size minus one is -1, which is raised to 0 so that the result is
        // usable as a level.
        return std::max(0, int(m_forms.size()) - 1);
    }
    void showLevel(int level)
    {
        if (m_forms.isEmpty())
            return;
        // The group's level may lie beyond this label's own list: at level 2 a label with two
        // forms shows index 1, its shortest.
        const QString shown = m_forms[std::min(level, int(m_forms.size()) - 1)];
        // Setting a text makes the label ask for a new layout, which may resize it and lead back
        // here; an unchanged text is therefore left alone.
        if (text() != shown)
            setText(shown);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // For a grouped label, one resize refits the whole group, since its new width may raise or
        // lower the level for the others too.
        QLabel::resizeEvent(event);
        fit();
    }

private:
    int formsWidth(bool longest) const
    {
        if (!m_sizedByForms || m_forms.isEmpty())
            return 0;
        // Relies on the order of the forms: the first is taken as the widest and the last as the
        // narrowest, without measuring the ones between.
        int width = fontMetrics().horizontalAdvance(longest ? m_forms.first() : m_forms.last());
        const QMargins frame = contentsMargins();
        return width + frame.left() + frame.right() + 2 * margin() + 2 * std::max(0, indent());
    }

    void fit()
    {
        // A grouped label must not pick its own level, or it would break the common one. The
        // guarded pointer makes it fit alone again once the group is gone.
        if (m_group)
            m_group->fit();
        else
            showLevel(levelThatFits());
    }

    QStringList m_forms;
    QPointer<FittingGroup> m_group;
    bool m_sizedByForms = false;
};

// Two passes: the first finds the highest level needed, the second applies it. If three labels
// need levels 0, 1 and 1, all show level 1.
void FittingGroup::fit()
{
    // Hidden captions (the cells a week does not use) have no say.
    int level = 0;
    for (const FittingLabel *label : std::as_const(m_labels)) {
        // Visibility is asked relative to the window, not the screen, so the captions can be
        // fitted before the window itself is shown.
        if (label && label->isVisibleTo(label->window()))
            level = std::max(level, label->levelThatFits());
    }
    // Hidden labels don't vote but still receive the level, so they already match when they are
    // shown.
    for (FittingLabel *label : std::as_const(m_labels)) {
        if (label)
            label->showLevel(level);
    }
}

namespace {

// The event's id on an item of a day cell, or in column 0 of the event list; the handlers turn an
// item back into an event through it.
constexpr int IdRole = Qt::UserRole;
constexpr int DayRole = Qt::UserRole + 1;

// A style sheet is parsed and the widget polished again at every
// setStyleSheet, the same text or not: a day keeps its look over most
// refreshes and moves, so only a changed look is set.
void setLook(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

// Starts at Monday, so QDate::dayOfWeek(), which runs from 1 to 7, needs 1 subtracted. The texts
// are UTF-8 bytes and have to go through QString::fromUtf8.
const char *const WeekdayNames[] = {"Понедельник", "Вторник", "Среда",      "Четверг",
                                    "Пятница",     "Суббота", "Воскресенье"};
const char *const WeekdayShort[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
// Indexed by the month number less 1.
const char *const MonthNames[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                  "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

QIcon kindIcon(int kind)
{
    // The second argument of fromTheme is used when the theme lacks the first icon. If both are
    // missing, the icon is null and the item shows its text alone.
    switch (kind) {
    case PaymentEvent:
        return QIcon::fromTheme(QStringLiteral("wallet-open"), QIcon::fromTheme(QStringLiteral("view-bank")));
    case TransferEvent:
        return QIcon::fromTheme(QStringLiteral("exchange-positions"),
                                QIcon::fromTheme(QStringLiteral("go-next")));
    default:
        return QIcon::fromTheme(QStringLiteral("view-calendar-day"),
                                QIcon::fromTheme(QStringLiteral("appointment-new")));
    }
}

// A day's list: a double click on an empty place asks for a new event.
class DayList : public QListWidget {
public:
    using QListWidget::QListWidget;
    // May be left unset; a double click on an empty place then goes to the base class like one on
    // an item.
    std::function<void()> emptyDoubleClicked;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // On an empty place the base class is not called. Over an item it is, and it emits
        // itemDoubleClicked, so one double click never asks for both a new event and opening one.
        if (!itemAt(event->position().toPoint()) && emptyDoubleClicked) {
            emptyDoubleClicked();
            return;
        }
        QListWidget::mouseDoubleClickEvent(event);
    }
};

} // namespace

// Both groups are made in the initialiser list because the cells and headers join them during the
// first rebuild(). They are children of the view and live as long as it does.
SchedulerView::SchedulerView(QWidget *parent)
    : QWidget(parent), m_dayTitles(new FittingGroup(this)), m_weekdayHeaders(new FittingGroup(this))
{
    setObjectName(QStringLiteral("cxScheduler"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *main = new QWidget(this);
    auto *mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    // The build steps come before wireViews(), which connects the widgets they store in members,
    // and rebuild() is last because it uses the bar, the stack and both month pages.
    mainLayout->addLayout(buildNavigationBar(main));
    mainLayout->addWidget(buildViews(main), 1);
    layout->addWidget(main, 1);
    layout->addLayout(buildNavigators());
    wireViews();
    rebuild();
}

// Back, today, forward, the range shown and the view modes.
QHBoxLayout *SchedulerView::buildNavigationBar(QWidget *main)
{
    auto *bar = new QHBoxLayout;
    auto *prev = new QToolButton(main);
    prev->setIcon(QIcon::fromTheme(QStringLiteral("go-previous")));
    // A tool button shows only its icon by default; the arrow text appears when the theme has no
    // such icon.
    prev->setText(QStringLiteral("◀"));
    prev->setToolTip(QStringLiteral("Назад"));
    auto *next = new QToolButton(main);
    next->setIcon(QIcon::fromTheme(QStringLiteral("go-next")));
    next->setText(QStringLiteral("▶"));
    next->setToolTip(QStringLiteral("Вперед"));
    auto *today = new QPushButton(QStringLiteral("Сегодня"), main);
    today->setObjectName(QStringLiteral("btToday"));
    m_rangeLabel = new FittingLabel(main);
    m_rangeLabel->setObjectName(QStringLiteral("RangeCaption"));
    // Turned on for this label alone, so that it asks for its full text but can shrink before it
    // squeezes the buttons beside it.
    m_rangeLabel->setSizedByForms(true);
    QFont bold = m_rangeLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_rangeLabel->setFont(bold);
    bar->addWidget(prev);
    bar->addWidget(today);
    bar->addWidget(next);
    bar->addSpacing(12);
    bar->addWidget(m_rangeLabel, 1);
    m_modes = new QButtonGroup(this);
    const char *const modeNames[] = {"День", "Неделя", "Месяц", "Список событий"};
    // The button's id is its index, which must equal the value of Mode: wireViews() casts the id
    // straight to Mode, so the names and the enum have to keep the same order.
    for (int i = 0; i < 4; ++i) {
        auto *b = new QToolButton(main);
        b->setText(QString::fromUtf8(modeNames[i]));
        b->setCheckable(true);
        b->setAutoRaise(true);
        m_modes->addButton(b, i);
        bar->addWidget(b);
    }
    m_modes->button(int(m_mode))->setChecked(true);

    connect(prev, &QToolButton::clicked, this, [this] {
        switch (m_mode) {
        case Mode::Day:
            goToDate(m_date.addDays(-1));
            break;
        case Mode::Week:
            goToDate(m_date.addDays(-7));
            break;
        default:
            // The month and the list both step by a month. addMonths cuts the day to the month's
            // length: from 31 March back gives the last day of February, and forward again gives
            // that day in March, not the 31st.
            goToDate(m_date.addMonths(-1));
        }
    });
    connect(next, &QToolButton::clicked, this, [this] {
        switch (m_mode) {
        case Mode::Day:
            goToDate(m_date.addDays(1));
            break;
        case Mode::Week:
            goToDate(m_date.addDays(7));
            break;
        default:
            goToDate(m_date.addMonths(1));
        }
    });
    connect(today, &QPushButton::clicked, this, [this] { goToDate(QDate::currentDate()); });
    return bar;
}

// The day cells of the day, week and month and the list of events.
QStackedWidget *SchedulerView::buildViews(QWidget *main)
{
    m_stack = new QStackedWidget(main);
    m_grid = new QWidget(m_stack);
    // Made with m_grid as its parent, the layout installs itself there; rebuild() later fetches it
    // back with layout() and a static cast to QGridLayout.
    new QGridLayout(m_grid);
    m_grid->layout()->setSpacing(1);
    m_grid->layout()->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_grid);
    return m_stack;
}

// The list of events, made when it is first shown, in its place after the
// day cells.
QTreeWidget *SchedulerView::eventList()
{
    // Only the first call builds the list. Other code must come through here rather than use
    // m_list, which stays null until then.
    if (m_list)
        return m_list;
    m_list = new QTreeWidget(m_stack);
    m_list->setObjectName(QStringLiteral("EventList"));
    m_list->setHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Время"), QStringLiteral("Событие"),
                             QStringLiteral("Назначение"), QStringLiteral("Текст")});
    m_list->setRootIsDecorated(false);
    m_list->setAlternatingRowColors(true);
    // The event column takes the spare width.
    m_list->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_stack->addWidget(m_list);
    ui::takeFocusChainPlace(m_grid, m_list);
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // Ignores the changes made by fillList(), and the null item that comes when the list is
        // emptied.
        if (m_filling || !item)
            return;
        m_selected = item->data(0, IdRole).toLongLong();
        emit selectionChanged(m_selected);
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { emit eventActivated(item->data(0, IdRole).toLongLong()); });
    return m_list;
}

// Two month pages in a row to pick a day.
QVBoxLayout *SchedulerView::buildNavigators()
{
    auto *side = new QVBoxLayout;
    // Loops over the addresses of the two members, so both pages get the same settings and each
    // calendar is stored in its own member.
    for (QCalendarWidget **navigator : {&m_navigator, &m_navigatorNext}) {
        auto *calendar = new QCalendarWidget(this);
        calendar->setLocale(QLocale(QLocale::Russian));
        calendar->setFirstDayOfWeek(Qt::Monday);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
        calendar->setGridVisible(false);
        calendar->setMaximumWidth(260);
        ui::takeTypedDates(calendar);
        side->addWidget(calendar);
        *navigator = calendar;
    }
    m_navigator->setObjectName(QStringLiteral("DateNavigator"));
    m_navigatorNext->setObjectName(QStringLiteral("DateNavigatorNext"));
    side->addStretch();
    return side;
}

void SchedulerView::wireViews()
{
    // idClicked comes only from a user's click, so the setChecked() in setMode() doesn't lead back
    // here.
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) { setMode(Mode(id)); });
    connect(m_navigator, &QCalendarWidget::clicked, this, [this](const QDate &d) { goToDate(d); });
    connect(m_navigatorNext, &QCalendarWidget::clicked, this, [this](const QDate &d) { goToDate(d); });
    // A date typed on a month page and taken with Enter.
    connect(m_navigator, &QCalendarWidget::activated, this, [this](const QDate &d) { goToDate(d); });
    connect(m_navigatorNext, &QCalendarWidget::activated, this, [this](const QDate &d) { goToDate(d); });
    // Paging either month pages both: they stay two months in a row.
    connect(m_navigator, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        // Computed from the first of the month, so it carries over the year: December 2025 on the
        // first page puts January 2026 on the second.
        const QDate next = QDate(year, month, 1).addMonths(1);
        // The page set here would otherwise emit its own currentPageChanged, whose handler would
        // page the first calendar in turn.
        const QSignalBlocker block(m_navigatorNext);
        m_navigatorNext->setCurrentPage(next.year(), next.month());
    });
    connect(m_navigatorNext, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        const QDate previous = QDate(year, month, 1).addMonths(-1);
        const QSignalBlocker block(m_navigator);
        m_navigator->setCurrentPage(previous.year(), previous.month());
    });
}

// Replaces all rows and keeps the selection if its id is still among them. Nothing outside a
// rebuild keeps pointers into m_rows, so the old rows can go at once.
void SchedulerView::setRows(std::vector<PlannerRow> rows)
{
    m_rows = std::move(rows);
    bool stillThere = false;
    for (const PlannerRow &r : m_rows)
        stillThere = stillThere || r.id == m_selected;
    // A lost selection is reported once, after the rebuild, so that listeners already find the new
    // rows and id 0. With nothing selected before, no signal is sent.
    if (!stillThere && m_selected != 0) {
        m_selected = 0;
        rebuild();
        emit selectionChanged(0);
        return;
    }
    rebuild();
}

void SchedulerView::setMode(Mode mode)
{
    m_mode = mode;
    // Keeps the buttons right when the mode is set from code; after a click the button is already
    // checked.
    if (QAbstractButton *b = m_modes->button(int(mode)))
        b->setChecked(true);
    rebuild();
}

void SchedulerView::goToDate(const QDate &date)
{
    // An invalid date is dropped and the view stays where it is; the range and the captions are
    // computed from m_date and need a valid one.
    if (!date.isValid())
        return;
    m_date = date;
    rebuild();
}

QDate SchedulerView::rangeStart() const
{
    switch (m_mode) {
    case Mode::Day:
        return m_date;
    case Mode::Week:
        // Qt numbers Monday as 1, so a Wednesday (3) goes back two days and a Monday stays.
        return m_date.addDays(1 - m_date.dayOfWeek());
    case Mode::Month: {
        const QDate first(m_date.year(), m_date.month(), 1);
        // Goes back to the Monday on or before the 1st. For April 2025, whose 1st is a Tuesday,
        // the grid starts on 31 March.
        return first.addDays(1 - first.dayOfWeek());
    }
    case Mode::List:
        return QDate(m_date.year(), m_date.month(), 1);
    }
    return m_date;
}

QDate SchedulerView::rangeEnd() const
{
    switch (m_mode) {
    case Mode::Day:
        return m_date.addDays(1);
    case Mode::Week:
        return rangeStart().addDays(7);
    case Mode::Month:
        // Six full weeks whatever the month: at most 6 leading days and 31 of the month make 37,
        // which fit in 42. April 2025 runs from 31 March up to, but not including, 12 May.
        return rangeStart().addDays(42);
    case Mode::List:
        return rangeStart().addMonths(1);
    }
    return m_date.addDays(1);
}

// The time is put only on the day on which the occurrence starts. One from 22:00 to 02:00 reads
// "22:00" and its caption on the first day, and the caption alone on the next.
QString SchedulerView::itemText(const PlannerRow &row, const QDate &day, const QDateTime &occurrence) const
{
    QString text = row.caption.isEmpty() ? QStringLiteral("(без названия)") : row.caption;
    if (!row.allDay() && occurrence.date() == day)
        text = occurrence.time().toString(QStringLiteral("HH:mm")) + QLatin1Char(' ') + text;
    return text;
}

// Gives a reused cell its day, caption forms and colours and empties its list; rebuild() adds the
// items afterwards. The stored day is what a double click on an empty place reports.
void SchedulerView::fillCell(Cell &cell, const QDate &day)
{
    cell.day = day;
    const QLocale ru(QLocale::Russian);
    QString title = QString::number(day.day());
    // In the month grid a plain number is enough, except on the 1st, where the month's name marks
    // the change of month.
    if (m_mode != Mode::Month || day.day() == 1)
        title = day.toString(QStringLiteral("d ")) + ru.monthName(day.month(), QLocale::ShortFormat);
    QStringList forms{title};
    if (m_mode != Mode::Month) {
        // From long to short, as the label expects: full weekday name, short weekday name, then
        // the day number alone.
        forms =
            QStringList{QString::fromUtf8(WeekdayNames[day.dayOfWeek() - 1]) + QStringLiteral(", ") + title,
                        QString::fromUtf8(WeekdayShort[day.dayOfWeek() - 1]) + QStringLiteral(", ") + title,
                        QString::number(day.day())};
    }
    cell.title->setForms(forms);
    const bool otherMonth = m_mode == Mode::Month && day.month() != m_date.month();
    const bool today = day == QDate::currentDate();
    const bool weekend = day.dayOfWeek() >= 6;
    setLook(cell.frame, QStringLiteral("QFrame#DayCell { background: %1; border: 1px solid %2; }")
                            .arg(otherMonth ? QStringLiteral("#f0f0f0")
                                            : (weekend ? QStringLiteral("#fbf6ec") : QStringLiteral("white")),
                                 today ? QStringLiteral("#d08000") : QStringLiteral("#c8c8c8")));
    setLook(cell.title, today ? QStringLiteral("font-weight: bold; color: #a05000;")
                              : (otherMonth ? QStringLiteral("color: gray;") : QString()));
    cell.list->clear();
}

// Refills the view from m_rows, m_mode, m_date and m_selected. It emits no selectionChanged
// itself; callers that change the selection do so afterwards.
void SchedulerView::rebuild()
{
    m_filling = true;
    const QDate first = rangeStart();
    const QDate end = rangeEnd();
    showRangeCaption(first, end);
    showNavigatorMonths();
    // The result points into m_rows, so it must not outlive this call or a change of the rows.
    const OccurrencesByDay byDay = occurrencesByDay(first, end);
    if (m_mode == Mode::List) {
        fillList(byDay);
        m_filling = false;
        return;
    }

    m_stack->setCurrentWidget(m_grid);
    auto *grid = static_cast<QGridLayout *>(m_grid->layout());
    const int columns = m_mode == Mode::Day ? 1 : 7;
    const int rowsCount = m_mode == Mode::Month ? 6 : 1;
    const int needed = columns * rowsCount;
    // Has to come before the loop, which takes references into m_cells; growing the vector later
    // could leave them dangling.
    makeCells(needed);
    // Lay the cells out afresh for the mode.
    const int headerRow = clearGrid(grid);
    for (int i = 0; i < needed; ++i) {
        Cell &cell = m_cells[size_t(i)];
        const QDate day = first.addDays(i);
        fillCell(cell, day);
        // A day without occurrences has no key, and value() then gives an empty list.
        for (const Occurrence &e : byDay.value(day)) {
            auto *item =
                new QListWidgetItem(kindIcon(e.row->kind), itemText(*e.row, day, e.start), cell.list);
            item->setData(IdRole, e.row->id);
            item->setData(DayRole, day);
            QString tip = e.row->caption;
            if (!e.row->location.isEmpty())
                tip += QStringLiteral("\n") + e.row->location;
            if (!e.row->message.isEmpty())
                tip += QStringLiteral("\n") + e.row->message;
            item->setToolTip(tip);
            if (e.row->reminder)
                item->setForeground(QColor(0xa0, 0x30, 0x00));
            // A repeating event is marked in all the cells where it occurs. The item is selected
            // without being made the current one.
            if (e.row->id == m_selected)
                item->setSelected(true);
        }
        // In the month, i = 9 gives row 1 + 9 / 7 = 2 and column 9 % 7 = 2.
        grid->addWidget(cell.frame, headerRow + i / columns, i % columns);
        // Needed because clearGrid() hid all the cells; those beyond the range stay hidden.
        cell.frame->show();
    }
    // All seven columns are set, not just those in use: a stretch left from the week would keep
    // empty space beside the single day. The rows below are seven for the same reason, a header
    // and six weeks.
    for (int c = 0; c < 7; ++c)
        grid->setColumnStretch(c, c < columns ? 1 : 0);
    for (int r = 0; r < 7; ++r)
        grid->setRowStretch(r, r >= headerRow && r < headerRow + rowsCount ? 1 : 0);
    // Every cell of the range is shown now: each has its say in the level.
    m_dayTitles->fit();
    m_filling = false;
}

void SchedulerView::showRangeCaption(const QDate &first, const QDate &end)
{
    const QLocale ru(QLocale::Russian);
    // The end is exclusive, so the last day shown is the one before it.
    const QDate last = end.addDays(-1);
    const QString dm = QStringLiteral("dd.MM");
    if (m_mode == Mode::Day) {
        m_rangeLabel->setForms({ru.toString(m_date, QStringLiteral("dddd, d MMMM yyyy")),
                                ru.toString(m_date, QStringLiteral("d MMMM yyyy")),
                                m_date.toString(QStringLiteral("dd.MM.yyyy"))});
    } else if (m_mode == Mode::Week) {
        // Beside the event panel the week gives up its years first: once
        // when both days share it, then altogether (the tip keeps them).
        const QString oneYear =
            first.year() == last.year()
                ? first.toString(dm) + QStringLiteral(" - ") + last.toString(QStringLiteral("dd.MM.yyyy"))
                : first.toString(QStringLiteral("dd.MM.yy")) + QStringLiteral(" - ") +
                      last.toString(QStringLiteral("dd.MM.yy"));
        m_rangeLabel->setForms({first.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" - ") +
                                    last.toString(QStringLiteral("dd.MM.yyyy")),
                                oneYear, first.toString(dm) + QStringLiteral(" - ") + last.toString(dm)});
    } else {
        // Taken from m_date and not from the range, whose first day in the month grid may belong
        // to the month before.
        m_rangeLabel->setForms({QString::fromUtf8(MonthNames[m_date.month() - 1]) + QLatin1Char(' ') +
                                    QString::number(m_date.year()),
                                m_date.toString(QStringLiteral("MM.yyyy"))});
    }
}

// Occurrences of the range by day, the all-day ones first, then by time.
SchedulerView::OccurrencesByDay SchedulerView::occurrencesByDay(const QDate &first, const QDate &end) const
{
    OccurrencesByDay byDay;
    const QDateTime from(first, QTime(0, 0));
    const QDateTime to(end, QTime(0, 0));
    for (const PlannerRow &row : m_rows) {
        const sched::EventTiming timing = row.timing();
        const qint64 duration = timing.durationSecs();
        for (const QDateTime &s : sched::RecurrenceEngine::occurrences(timing, from, to)) {
            // The last second decides the last day: from 22:00 for 7200 seconds ends at 23:59:59
            // by this count, so midnight adds no further day. A duration of zero or less stays on
            // its start day.
            const QDate last = duration > 0 ? s.addSecs(duration - 1).date() : s.date();
            // An occurrence begun before the range is listed from the range's first day, and one
            // that runs on stops before the end. It appears once for each day it covers.
            for (QDate d = qMax(s.date(), first); d <= last && d < end; d = d.addDays(1))
                byDay[d].append({s, &row});
        }
    }
    for (auto &list : byDay) {
        // The sort is stable, so all-day events, and timed ones that start at the same time, keep
        // the order of the rows.
        std::stable_sort(list.begin(), list.end(), [](const Occurrence &a, const Occurrence &b) {
            if (a.row->allDay() != b.row->allDay())
                return a.row->allDay();
            return a.start.time() < b.start.time();
        });
    }
    return byDay;
}

void SchedulerView::fillList(const OccurrencesByDay &byDay)
{
    // eventList() makes the list and puts it in the stack on first use, so this must come before
    // m_list is touched.
    m_stack->setCurrentWidget(eventList());
    m_list->clear();
    QTreeWidgetItem *current = nullptr;
    // The map is ordered by its keys, so the days come out in date order without sorting.
    for (auto it = byDay.constBegin(); it != byDay.constEnd(); ++it) {
        for (const Occurrence &e : it.value()) {
            auto *item = new QTreeWidgetItem(m_list);
            item->setText(0, QLocale(QLocale::Russian).toString(it.key(), QStringLiteral("dd.MM.yyyy, ddd")));
            item->setText(1, e.row->allDay() ? QStringLiteral("весь день")
                                             : e.start.time().toString(QStringLiteral("HH:mm")));
            item->setText(2, e.row->caption);
            item->setText(3, e.row->location);
            item->setText(4, e.row->message);
            item->setIcon(2, kindIcon(e.row->kind));
            item->setData(0, IdRole, e.row->id);
            item->setData(0, DayRole, it.key());
            // The first match wins, so a repeating event makes its earliest row in the month the
            // current one.
            if (e.row->id == m_selected && !current)
                current = item;
        }
    }
    for (int c = 0; c < 4; ++c)
        m_list->resizeColumnToContents(c);
    // Without a match there is no current row. m_filling is still raised here, so the handler
    // doesn't report this as a user's choice.
    if (current)
        m_list->setCurrentItem(current);
}

// Cells are only ever added: switching from month to day keeps all 42 for later use. Their
// connections are therefore made once.
void SchedulerView::makeCells(int needed)
{
    while (int(m_cells.size()) < needed) {
        Cell cell;
        auto *frame = new QFrame(m_grid);
        frame->setObjectName(QStringLiteral("DayCell"));
        auto *v = new QVBoxLayout(frame);
        v->setContentsMargins(2, 1, 2, 2);
        v->setSpacing(1);
        cell.frame = frame;
        cell.title = new FittingLabel(frame);
        cell.title->setObjectName(QStringLiteral("DayTitle"));
        cell.title->setGroup(m_dayTitles);
        v->addWidget(cell.title);
        auto *list = new DayList(frame);
        list->setFrameShape(QFrame::NoFrame);
        list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setTextElideMode(Qt::ElideRight);
        cell.list = list;
        v->addWidget(list, 1);
        const int index = int(m_cells.size());
        // Captures the index, not the cell or its day: the vector may move its cells as it grows,
        // and the day changes with each refill. Both are looked up at the double click.
        list->emptyDoubleClicked = [this, index] { emit newEventRequested(m_cells[size_t(index)].day); };
        connect(list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
            if (!m_filling && item)
                itemChosen(item);
        });
        // Needed besides currentItemChanged, because clicking an item that is already current in
        // its cell changes nothing there, though another cell may hold the selection. When both
        // fire, itemChosen() ignores the repeated id.
        connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { itemChosen(item); });
        connect(list, &QListWidget::itemDoubleClicked, this,
                [this](QListWidgetItem *item) { emit eventActivated(item->data(IdRole).toLongLong()); });
        m_cells.push_back(cell);
    }
}

// Empties the grid; the month has a row of weekday headers above its cells
// (answers the first row of cells).
int SchedulerView::clearGrid(QGridLayout *grid)
{
    // Taking and deleting a layout item leaves its widget alive, which is how the day cells
    // survive to be laid out again. Headers are told apart by their object name and made anew.
    while (QLayoutItem *item = grid->takeAt(0)) {
        if (item->widget() && item->widget()->objectName() == QLatin1String("WeekdayHeader")) {
            // Out of sight at once: it is deleted only when the events run.
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    for (Cell &cell : m_cells)
        cell.frame->hide();
    int headerRow = 0;
    // The old headers still exist until their deferred deletion, so they are taken out of the
    // group before the new ones join.
    m_weekdayHeaders->clear();
    if (m_mode == Mode::Month) {
        for (int c = 0; c < 7; ++c) {
            auto *h = new FittingLabel(m_grid);
            h->setGroup(m_weekdayHeaders);
            h->setForms({QString::fromUtf8(WeekdayNames[c]), QString::fromUtf8(WeekdayShort[c])});
            h->setObjectName(QStringLiteral("WeekdayHeader"));
            h->setAlignment(Qt::AlignCenter);
            h->setStyleSheet(QStringLiteral("background: #e4e8f0; padding: 2px;"));
            grid->addWidget(h, 0, c);
        }
        headerRow = 1;
    }
    return headerRow;
}

void SchedulerView::showNavigatorMonths()
{
    // The months stay where they are while the date is on either of them
    // (a click on the second month does not page); else the date's month
    // comes first.
    QDate first(m_navigator->yearShown(), m_navigator->monthShown(), 1);
    const QDate month(m_date.year(), m_date.month(), 1);
    // With April and May shown, 10 May leaves the pages alone, while 3 June makes them June and
    // July.
    if (month != first && month != first.addMonths(1))
        first = month;
    const QDate next = first.addMonths(1);
    // Blocks both calendars, so that setting one doesn't run the paging handlers and move the
    // other halfway through.
    const QSignalBlocker block(m_navigator);
    const QSignalBlocker blockNext(m_navigatorNext);
    m_navigator->setSelectedDate(m_date);
    // The page is set after the selected date, so the months worked out above are what is shown in
    // the end.
    m_navigator->setCurrentPage(first.year(), first.month());
    m_navigatorNext->setSelectedDate(m_date);
    m_navigatorNext->setCurrentPage(next.year(), next.month());
}

std::pair<QDate, QDate> SchedulerView::navigatorMonths() const
{
    return {QDate(m_navigator->yearShown(), m_navigator->monthShown(), 1),
            QDate(m_navigatorNext->yearShown(), m_navigatorNext->monthShown(), 1)};
}

// Takes a user's pick in a cell. It doesn't rebuild, so the item that sent the signal stays alive
// while its handler runs.
void SchedulerView::itemChosen(QListWidgetItem *item)
{
    const qint64 id = item->data(IdRole).toLongLong();
    // One selection across the cells.
    for (Cell &cell : m_cells) {
        // Done before the id is compared, since another cell may show a mark even for the same
        // event, such as one that repeats in the week.
        if (cell.list != item->listWidget()) {
            const QSignalBlocker block(cell.list);
            cell.list->clearSelection();
        }
    }
    if (id == m_selected)
        return;
    m_selected = id;
    emit selectionChanged(id);
}

// Unlike a pick by the user, this emits the signal even when the id is unchanged. The id isn't
// looked up in the rows: one that matches none marks nothing, and the next setRows() resets it to
// 0.
void SchedulerView::selectEvent(qint64 id)
{
    m_selected = id;
    rebuild();
    emit selectionChanged(id);
}

// Asks the engine for a window of this one day, so the answer doesn't depend on the range or mode
// shown. The captions come in the order of the rows, not by time.
QStringList SchedulerView::captionsOn(const QDate &day) const
{
    QStringList out;
    const QDateTime from(day, QTime(0, 0));
    const QDateTime to(day.addDays(1), QTime(0, 0));
    for (const PlannerRow &row : m_rows) {
        for (const QDateTime &s : sched::RecurrenceEngine::occurrences(row.timing(), from, to))
            out << itemText(row, day, s);
    }
    return out;
}

// Builds a two-level model that the caller owns, with texts copied out of the rows. The range
// follows the mode, so a month also includes the neighbouring days that its six weeks show.
std::unique_ptr<QStandardItemModel> SchedulerView::printModel() const
{
    auto model = std::make_unique<QStandardItemModel>(0, 4);
    model->setHorizontalHeaderLabels({QStringLiteral("Время"), QStringLiteral("Событие"),
                                      QStringLiteral("Место"), QStringLiteral("Описание")});
    const QLocale ru(QLocale::Russian);
    // Each day is queried separately, so an occurrence the engine returns for several days gets a
    // row under each of them.
    for (QDate day = rangeStart(); day < rangeEnd(); day = day.addDays(1)) {
        const QDateTime from(day, QTime(0, 0));
        const QDateTime to(day.addDays(1), QTime(0, 0));
        std::vector<std::pair<QDateTime, const PlannerRow *>> events;
        for (const PlannerRow &row : m_rows) {
            for (const QDateTime &s : sched::RecurrenceEngine::occurrences(row.timing(), from, to))
                events.emplace_back(s, &row);
        }
        // Checked before the day's row is made, so days without events leave no heading.
        if (events.empty())
            continue;
        // All-day events and those begun on an earlier day come first.
        const auto key = [&day](const std::pair<QDateTime, const PlannerRow *> &e) {
            // Such events get midnight as their key. They tie with one that really starts at
            // 00:00, and the stable sort then leaves them in row order.
            return e.second->allDay() || e.first.date() != day ? QTime(0, 0) : e.first.time();
        };
        std::stable_sort(events.begin(), events.end(),
                         [&key](const auto &a, const auto &b) { return key(a) < key(b); });
        auto *dayItem =
            new QStandardItem(QString::fromUtf8(WeekdayNames[day.dayOfWeek() - 1]) + QStringLiteral(", ") +
                              ru.toString(day, QStringLiteral("d MMMM yyyy")));
        // Three blank items fill the other columns of the day's row. The model takes ownership of
        // the items, and dayItem can still be given children below.
        model->appendRow({dayItem, new QStandardItem, new QStandardItem, new QStandardItem});
        for (const auto &[start, row] : events) {
            // Stays empty for a timed event begun on an earlier day, since its start time would be
            // misleading under this one.
            QString time;
            if (row->allDay())
                time = QStringLiteral("весь день");
            else if (start.date() == day)
                time = start.time().toString(QStringLiteral("HH:mm"));
            dayItem->appendRow(
                {new QStandardItem(time),
                 new QStandardItem(row->caption.isEmpty() ? QStringLiteral("(без названия)") : row->caption),
                 new QStandardItem(row->location), new QStandardItem(row->message)});
        }
    }
    return model;
}

} // namespace planner
