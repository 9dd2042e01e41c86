#pragma once
// The planner's event dialog (title, place, text, start, end, all day and
// the repetition) and its recurrence dialog. Both edit values only; the
// caller saves the event.
#include "RecurrenceEngine.h"
#include "uSchedulerRules.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace planner {

class TfmRecurrenceDialog : public QDialog {
    Q_OBJECT
public:
    // `rule` is the current RRULE value (empty: none yet); `start` gives
    // the defaults.
    TfmRecurrenceDialog(const QString &rule, const QDateTime &start, QWidget *parent = nullptr);

    // The rule chosen (empty after "Удалить повторение").
    QString rule() const { return m_rule; }
    // Whether the rule is one the dialog can edit (else shown read-only).
    bool editable() const { return m_editable; }

    QRadioButton *rbDaily = nullptr, *rbWeekly = nullptr, *rbMonthly = nullptr, *rbYearly = nullptr;
    QSpinBox *seInterval = nullptr;
    QCheckBox *cbEveryWeekday = nullptr;
    QCheckBox *cbDays[7] = {};
    QSpinBox *seMonthDay = nullptr;
    QComboBox *cbMonth = nullptr;
    QRadioButton *rbNoEnd = nullptr, *rbCount = nullptr, *rbUntil = nullptr;
    QSpinBox *seCount = nullptr;
    QDateTimeEdit *deUntil = nullptr;
    QPushButton *btOk = nullptr;
    QPushButton *btRemove = nullptr;

    sched::RecurrencePattern pattern() const;
    void accept() override;

private:
    QGroupBox *buildKindGroup(const sched::RecurrencePattern &p);
    QStackedWidget *buildDetailPages(const sched::RecurrencePattern &p);
    QGroupBox *buildRangeGroup(const sched::RecurrencePattern &p, const QDateTime &start);
    QDialogButtonBox *buildButtons(const QString &rule);
    // The frequency buttons show their details and the interval's unit.
    void wireFrequency(const sched::RecurrencePattern &p);
    void showFrequency();

    QString m_rule;
    bool m_editable = true;
    QLabel *m_unit = nullptr;
    QStackedWidget *m_details = nullptr;
    QLabel *m_ruleText = nullptr;
};

class TfmEventDialog : public QDialog {
    Q_OBJECT
public:
    TfmEventDialog(const PlannerRow &row, QWidget *parent = nullptr);

    PlannerRow row() const;
    // The recurrence dialog; tests replace it. Answers the new rule or
    // nothing when cancelled.
    std::function<std::optional<QString>(const QString &rule, const QDateTime &start)> editRecurrence;
    void openRecurrence();

    QLineEdit *edCaption = nullptr;
    QLineEdit *edLocation = nullptr;
    QPlainTextEdit *edMessage = nullptr;
    QDateTimeEdit *deStart = nullptr;
    QDateTimeEdit *deFinish = nullptr;
    QCheckBox *cbAllDay = nullptr;
    QLabel *lbRecurrence = nullptr;
    QPushButton *btRecurrence = nullptr;
    QPushButton *btOk = nullptr;

    void accept() override;

private:
    void showRecurrence();
    void startMoved(const QDateTime &start);

    PlannerRow m_row;
    sched::Recurrence m_recurrence;
    QDateTime m_shownStart;
};

} // namespace planner
