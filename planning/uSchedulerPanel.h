#pragma once
// The planner's event panel ("Свойства события"): the chosen event's title
// and kind, the payment or transfer it plans, and its reminder. It edits a
// copy of the event's row; "Сохранить изменения" writes it, "Отменить
// изменения" reads it again. The planner window, the reminder window and the
// repeating-payment dialog show the same panel.
#include "uSchedulerRules.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TDM;

namespace ui {
class TreeComboBox;
}

namespace planner {

class SchedulerEventPanel : public QWidget {
    Q_OBJECT
public:
    SchedulerEventPanel(TDM &dm, QWidget *parent = nullptr);

    // Shows an event (0: none, the panel hides its contents). A pending
    // change of the event shown before is saved first.
    void setEvent(qint64 id);
    qint64 eventId() const { return m_row.id; }
    const PlannerRow &row() const { return m_row; }
    bool isModified() const { return m_modified; }
    // Saves a pending change; answers false when saving failed (shown).
    bool post();
    void cancel();
    // Reads the shown event again (after others changed it).
    void reload();
    // The type rule: the payment page for "MyType" 1, the transfer page
    // for 2, no pages for 0.
    void tCurEventMyTypeChange();
    // Today (tests fix it).
    std::function<QDate()> today = [] { return QDate::currentDate(); };

    // The editors are made when the panel first shows an event (a planner
    // opened without one costs the hint alone): null until then.
    QLineEdit *edCaption = nullptr;
    QComboBox *cbType = nullptr;
    QPushButton *btSave = nullptr;
    QPushButton *btCancel = nullptr;
    QTabWidget *cxPCProp = nullptr;
    QWidget *pgPayment = nullptr;
    QWidget *pgTransfer = nullptr;
    ui::TreeComboBox *lcClient = nullptr;
    ui::TreeComboBox *lcProject = nullptr;
    ui::TreeComboBox *lcArticle = nullptr;
    ui::TreeComboBox *lcAccount = nullptr;
    QDoubleSpinBox *seIn = nullptr;
    QDoubleSpinBox *seOut = nullptr;
    QComboBox *cbCurrency = nullptr;
    ui::TreeComboBox *lcSource = nullptr;
    ui::TreeComboBox *lcTarget = nullptr;
    QDoubleSpinBox *seAmount = nullptr;
    QComboBox *cbTransferCurrency = nullptr;
    ui::TreeComboBox *lcTransferClient = nullptr;
    QPushButton *btProvide = nullptr;
    QPushButton *btProvideTransfer = nullptr;
    QCheckBox *cxDBCheckBox1 = nullptr; // "Напомнить"
    QDateTimeEdit *deReminder = nullptr;
    QLabel *lbWhen = nullptr;

Q_SIGNALS:
    void saved(qint64 id);
    void provideRequested(qint64 id);

private:
    void build();
    QFormLayout *buildHead();
    QWidget *buildPaymentPage();
    QWidget *buildTransferPage();
    QHBoxLayout *buildReminderRow();
    // Every editor marks the event as changed; the buttons save, cancel and
    // carry the event out.
    void wireEditors();
    void showRow(const PlannerRow &row);
    void edited();
    void reminderClicked();
    QWidget *m_contents = nullptr;
    QLabel *m_empty = nullptr;

    TDM &m_dm;
    PlannerRow m_row;
    bool m_modified = false;
    bool m_loading = false;
};

} // namespace planner
