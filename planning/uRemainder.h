#pragma once
// The reminder window "Окно напоминаний": the planner events whose reminder
// is due (the events found by the main window's last check), with the
// commands to open one in the planner, carry it out, stop its reminder,
// stop all reminders, or close the window quietly. It stays beside the main
// window without blocking it; closing only hides it.
//
// The reminder-date dialog "Уточнение напоминания" and the repeating-payment
// dialog "Новый периодический платеж" live here too.
#include "uSchedulerRules.h"

#include <QDialog>
#include <QWidget>
#include <functional>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;
class TDM;
class TfmScheduler;

class TfmReminderDate : public QDialog {
    Q_OBJECT
public:
    TfmReminderDate(TDM &dm, qint64 eventId, QWidget *parent = nullptr);
    QLabel *lbCaption = nullptr;
    QDateTimeEdit *deNext = nullptr; // "Дата сл. напоминания"
    QPushButton *btRemind = nullptr; // "Напомнить"
    QPushButton *btStop = nullptr;   // "Прекратить"
    void btRemindClick();
    void btStopClick();

private:
    TDM &m_dm;
    qint64 m_id;
};

class TfmRepitPay : public QDialog {
    Q_OBJECT
public:
    TfmRepitPay(TDM &dm, TfmScheduler &planner, qint64 eventId, QWidget *parent = nullptr);
    ~TfmRepitPay() override;
    QLabel *lbStart = nullptr;
    QWidget *Panel1 = nullptr;           // receives the planner's event panel
    QPushButton *btRecurrence = nullptr; // "Настроить периодичность события"
    QPushButton *btClose = nullptr;
    void btRecurrenceClick();

private:
    void showStart();
    TDM &m_dm;
    TfmScheduler &m_planner;
    qint64 m_id;
};

class TfmRemainder : public QWidget {
    Q_OBJECT
public:
    TfmRemainder(TDM &dm, QWidget *parent = nullptr);

    // What the main window gives.
    std::function<QList<qint64>()> dueIds;       // the last check's events
    std::function<void()> stopReminders;         // "Остановить напоминание"
    std::function<void()> runCheck;              // the reminder check
    std::function<void()> setQuiet;              // later checks neither open this window nor switch tabs
    std::function<TfmScheduler *()> openPlanner; // restore the window, show the planning tab
    // Shows the reminder-date dialog; tests replace it.
    std::function<int(TfmReminderDate &dialog)> runReminderDate;
    // "Ledgora.ini" (section "DM", key "WinRemider").
    QString iniPath;

    QTreeWidget *cxGrid1 = nullptr;
    QPushButton *cxButton1 = nullptr;   // "Открыть"
    QPushButton *cxButton2 = nullptr;   // "Остановить"
    QPushButton *cxButton3 = nullptr;   // "Закрыть"
    QPushButton *cxButtonRun = nullptr; // "Провести"
    QCheckBox *cxCheckBox1 = nullptr;   // "Показать только сделки (переводы)"
    QCheckBox *cxCheckBox2 = nullptr;   // "Не показывать"

    // Reads the due events again (FormShow).
    void FormShow();
    qint64 focusedId() const;
    int focusedKind() const;
    int rowCount() const;

    void cxButton1Click();
    void cxButtonRunClick();
    void cxButton2Click();
    void N2Click();
    void cxButton3Click();
    void cxCheckBox2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void focusChanged();
    TDM &m_dm;
    std::vector<planner::PlannerRow> m_rows;
};

// The reminder window of the run (null until first shown).
extern TfmRemainder *fmRemainder;
