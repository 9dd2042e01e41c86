#pragma once
// The planner's calendar: a day, week or month of day cells, or a list of
// the occurrences of a month, with a navigator. Each cell lists the events
// occurring that day (repeating events expanded by the recurrence engine);
// choosing one selects the event, a double click opens it, a double click
// on an empty place of a day asks for a new event on that day.
#include "uSchedulerRules.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QWidget>
#include <memory>
#include <vector>

class QButtonGroup;
class QCalendarWidget;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QStandardItemModel;
class QStackedWidget;
class QTreeWidget;
class QVBoxLayout;

namespace planner {

class FittingLabel;
class FittingGroup;

class SchedulerView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Day = 0, Week = 1, Month = 2, List = 3 };

    explicit SchedulerView(QWidget *parent = nullptr);

    void setRows(std::vector<PlannerRow> rows);
    const std::vector<PlannerRow> &rows() const { return m_rows; }
    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    // Goes to a date (the view's range then holds it).
    void goToDate(const QDate &date);
    QDate date() const { return m_date; }
    // The shown range [first, end).
    QDate rangeStart() const;
    QDate rangeEnd() const;
    // The selected event (0: none) and selecting one from code.
    qint64 selectedId() const { return m_selected; }
    void selectEvent(qint64 id);
    // The captions shown on a day (tests and the print).
    QStringList captionsOn(const QDate &day) const;
    // The first days of the two months the date navigator shows.
    std::pair<QDate, QDate> navigatorMonths() const;
    // The shown range as the print lists it: a row per day that has events
    // ("Вторник, 1 апреля 2025"), under it one row per occurrence in time
    // order with its time, caption, place and message.
    std::unique_ptr<QStandardItemModel> printModel() const;

Q_SIGNALS:
    void selectionChanged(qint64 id);
    void eventActivated(qint64 id);
    void newEventRequested(const QDate &day);

private:
    struct Cell {
        QWidget *frame = nullptr;
        FittingLabel *title = nullptr;
        QListWidget *list = nullptr;
        QDate day;
    };
    QHBoxLayout *buildNavigationBar(QWidget *main);
    QStackedWidget *buildViews(QWidget *main);
    QTreeWidget *eventList();
    QVBoxLayout *buildNavigators();
    void wireViews();
    struct Occurrence {
        QDateTime start;
        const PlannerRow *row;
    };
    using OccurrencesByDay = QMap<QDate, QList<Occurrence>>;
    void rebuild();
    void showRangeCaption(const QDate &first, const QDate &end);
    OccurrencesByDay occurrencesByDay(const QDate &first, const QDate &end) const;
    void fillList(const OccurrencesByDay &byDay);
    void makeCells(int needed);
    int clearGrid(QGridLayout *grid);
    void fillCell(Cell &cell, const QDate &day);
    void fillList();
    void itemChosen(QListWidgetItem *item);
    QString itemText(const PlannerRow &row, const QDate &day, const QDateTime &occurrence) const;
    void showNavigatorMonths();

    std::vector<PlannerRow> m_rows;
    Mode m_mode = Mode::Week;
    QDate m_date = QDate::currentDate();
    qint64 m_selected = 0;
    FittingLabel *m_rangeLabel = nullptr;
    QButtonGroup *m_modes = nullptr;
    // The date navigator: two months, the second following the first.
    QCalendarWidget *m_navigator = nullptr;
    QCalendarWidget *m_navigatorNext = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_grid = nullptr;
    QTreeWidget *m_list = nullptr; // made when the list is first shown
    std::vector<Cell> m_cells;
    // The day captions, and the month's weekday headers: each set shows its
    // forms at one level.
    FittingGroup *m_dayTitles;
    FittingGroup *m_weekdayHeaders;
    bool m_filling = false;
};

} // namespace planner
