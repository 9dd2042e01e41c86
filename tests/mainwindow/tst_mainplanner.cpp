/*
 * Drives a real main window and checks the planning tab, the reminder window with its timer, and
 * the menus that lead to them. Each case builds its own MainFixture, inserts events where it needs
 * them, and only then creates Window, which replaces the sound, the busy test and the tray test
 * with hooks. Showing the window runs the first reminder check, so rows, ini settings and hooks
 * must be in place before that. Dialogs are answered by callbacks, so no case waits for a user.
 * The ini file at AppPaths is shared between cases, which is why init removes it each time.
 */
#include "AppPaths.h"
#include "IniFile.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainFilterStrip.h"
#include "MainPlanner.h"
#include "MainTray.h"
#include "SchedulerViews.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "Typing.h"
#include "helper_mainfixture.h"
#include "uEventDialog.h"
#include "uRemainder.h"
#include "uScheduler.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

// The planning tab and the reminder machinery of the main window over a
// real data folder.
class TestMainPlanner : public QObject {
    Q_OBJECT
private:
    // Inserts an event with its reminder switched on and returns its ID. An empty rule gives Type
    // 0 and a null RecurrenceInfo; otherwise Type is 1 and the rule is stored as UTF-8 bytes
    // behind "RRULE:". kind goes to "MyType", where the cases use 1 for a payment and 0 for an
    // ordinary event.
    qint64 addEvent(MainFixture &f, const QString &caption, const QDateTime &start, const QString &rule,
                    int kind, const QDateTime &remindAt)
    {
        // The values are bound by position, so remindAt comes before kind, the reverse of the
        // parameter order. start is bound twice, which gives the event no length.
        f.exec(
            QStringLiteral("INSERT INTO \"tblScheduler\" (\"Type\", \"Start\", \"Finish\", \"Options\", "
                           "\"Caption\", \"RecurrenceInfo\", \"MyReminder\", \"MyReminderTime\", \"MyType\", "
                           "\"MyShcet\", \"MyNOP\", \"MyCurrency\", \"Tag1\", \"Tag2\") "
                           "VALUES (?, ?, ?, 0, ?, ?, 1, ?, ?, 1, 2, 1, 1, 1)"),
            {rule.isEmpty() ? 0 : 1, start, start, caption,
             rule.isEmpty() ? QVariant() : QVariant((QStringLiteral("RRULE:") + rule).toUtf8()), remindAt,
             kind});
        // This is the ID of the latest insert, so it has to be read before another row is added.
        return f.database().lastInsertId();
    }

    // A main window with its hooks and counters. dir is declared before main, so it is destroyed
    // after it and the ini folder outlives the window. The hooks hold a pointer to this object, so
    // it must stay where it was built.
    struct Window {
        QTemporaryDir dir;
        std::unique_ptr<TfmMain> main;
        int sounds = 0;
        bool busy = false;
        Window(MainFixture &f)
        {
            main = std::make_unique<TfmMain>(
                f.dm(), MainOptions{false, false, dir.filePath(QStringLiteral("Ledgora.ini"))});
            // The hooks are set before a case shows the window, because the first check already
            // plays a sound and asks whether the interface is busy.
            MainPlanner &p = main->planner();
            p.playSound = [this] { ++sounds; };
            p.interfaceBusy = [this] { return busy; };
            main->tray().trayAvailable = [] { return true; };
        }
    };

private Q_SLOTS:
    void init()
    {
        // "WinRemider" lives in the home's ini; every case starts with "open".
        QFile::remove(AppPaths::iniPath());
    }

    void dueReminderBringsTheWindow()
    {
        MainFixture f;
        const QDateTime now = QDateTime::currentDateTime();
        const qint64 due =
            addEvent(f, QStringLiteral("Квартплата"), now.addDays(-2), QString(), 1, now.addDays(-1));
        addEvent(f, QStringLiteral("Потом"), now.addDays(3), QString(), 0, now.addDays(-1));
        f.reloadAll();
        Window w(f);
        w.main->show();
        MainPlanner &p = w.main->planner();
        // Both events have a reminder time of yesterday, but only the one that began two days ago
        // is listed. The one starting in three days stays out, so a passed reminder time alone is
        // not enough.
        QCOMPARE(p.ReminderFilter, QList<qint64>{due});
        QCOMPARE(w.sounds, 1);
        QVERIFY(p.reminderAnimating());
        QCOMPARE(w.main->activeTab(), mainrules::MainTab::Planning);
        QVERIFY(p.remainder() && p.remainder()->isVisible());
        // Centred on the desktop, not over the window's corner.
        const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
        // A few pixels are allowed, since centring an odd size on an even one has to round.
        QVERIFY((p.remainder()->frameGeometry().center() - middle).manhattanLength() <= 4);
        QCOMPARE(p.remainder()->rowCount(), 1);
        // The planner reads its own rows: the data module's table holds none.
        QCOMPARE(f.dm().tblScheduler->heldRowCount(), 0);
        // A payment can be carried out; an ordinary event cannot.
        QVERIFY(p.remainder()->cxButtonRun->isEnabled());

        // "Закрыть": later checks sound but bring nothing up.
        p.remainder()->cxButton3Click();
        QVERIFY(!p.remainder()->isVisible());
        // Leaves the planning tab first, so that a check which still switched tabs would be
        // noticed.
        w.main->setActiveTab(mainrules::MainTab::Summary);
        p.eTimerTimer();
        QCOMPARE(w.sounds, 2);
        QVERIFY(!p.remainder()->isVisible());
        QCOMPARE(w.main->activeTab(), mainrules::MainTab::Summary);
        // The command opens it again and ends the quiet.
        w.main->actions()[QStringLiteral("aRemaiderWindow")]->trigger();
        QVERIFY(p.remainder()->isVisible());
        QVERIFY(!p.quiet);
    }

    void quietWhenHiddenAndUnderModalDialogs()
    {
        MainFixture f;
        const QDateTime now = QDateTime::currentDateTime();
        addEvent(f, QStringLiteral("Встреча"), now.addSecs(-3600), QString(), 0, now.addSecs(-60));
        {
            // The setting is saved before the window exists, so that the first check finds it.
            ini::IniFile ini(AppPaths::iniPath());
            ini.writeString(QStringLiteral("DM"), QStringLiteral("WinRemider"), QStringLiteral("hide"));
            ini.save();
        }
        Window w(f);
        w.main->show();
        MainPlanner &p = w.main->planner();
        // "hide" holds back only the window and the switch to the planning tab. The sound and the
        // animation still happen.
        QCOMPARE(w.sounds, 1);
        QVERIFY(p.reminderAnimating());
        QVERIFY(!p.remainder());
        QCOMPARE(w.main->activeTab(), mainrules::MainTab::Summary);

        // With the window allowed again, a modal dialog holds it back until
        // the dialog is gone.
        QFile::remove(AppPaths::iniPath());
        // With the ini gone and quiet cleared, neither can keep the window away, so busy is the
        // one reason left.
        p.quiet = false;
        w.busy = true;
        p.eTimerTimer();
        QVERIFY(!p.remainder());
        QCOMPARE(w.main->activeTab(), mainrules::MainTab::Summary);
        w.busy = false;
        // Nothing calls the timer slot again here. QTRY_VERIFY runs the event loop while it waits,
        // and the planner has to notice by itself that busy has ended.
        QTRY_VERIFY(p.remainder() && p.remainder()->isVisible());
        QCOMPARE(w.main->activeTab(), mainrules::MainTab::Planning);
    }

    void stopAndStart()
    {
        MainFixture f;
        const QDateTime now = QDateTime::currentDateTime();
        addEvent(f, QStringLiteral("Встреча"), now.addSecs(-3600), QString(), 0, now.addSecs(-60));
        Window w(f);
        MainPlanner &p = w.main->planner();
        p.quiet = true;
        // The window is never shown in this case, so the first check is started by hand. quiet
        // keeps the reminder window from coming up.
        p.firstShow();
        QVERIFY(p.eTimer->isActive());
        p.aStopReminderExecute();
        QVERIFY(!p.eTimer->isActive());
        QVERIFY(!p.reminderAnimating());
        const int before = w.sounds;
        p.aStartReminderExecute();
        QVERIFY(p.eTimer->isActive());
        // Starting again checks at once instead of waiting for the next tick, hence exactly one
        // more sound.
        QCOMPARE(w.sounds, before + 1);
    }

    // The reminder window's stop: a single event of today loses its
    // reminder without a question; a monthly one moves and asks.
    void stoppingOneEvent()
    {
        MainFixture f;
        const QDateTime now = QDateTime::currentDateTime();
        const QDate today = now.date();
        // Midnight today makes the event one that has already begun, whatever the hour of the run.
        const qint64 single = addEvent(f, QStringLiteral("Сегодня"), QDateTime(today, QTime(0, 0)), QString(),
                                       0, now.addSecs(-60));
        // addMonths shortens the day when the month is too short: from 31 March 2025 it gives 28
        // February. The rule therefore takes its day from start and not from today, so that start
        // is itself an occurrence.
        const QDate start = today.addMonths(-1);
        const qint64 monthly =
            addEvent(f, QStringLiteral("Ежемесячно"), QDateTime(start, QTime(0, 0)),
                     QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=%1").arg(start.day()), 1, now.addSecs(-60));
        Window w(f);
        w.main->show();
        TfmRemainder *r = w.main->planner().remainder();
        QVERIFY(r);
        QCOMPARE(r->rowCount(), 2);
        int asked = 0;
        // Counts the questions and accepts each one without touching the date that the dialog
        // proposes.
        r->runReminderDate = [&](TfmReminderDate &) {
            ++asked;
            return int(QDialog::Accepted);
        };
        // Finds the row by the event ID kept in the first column's user data, so the test does not
        // rely on the order of the list.
        for (int i = 0; i < r->cxGrid1->topLevelItemCount(); ++i) {
            if (r->cxGrid1->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == single)
                r->cxGrid1->setCurrentItem(r->cxGrid1->topLevelItem(i));
        }
        QVERIFY(!r->cxButtonRun->isEnabled()); // an ordinary event
        r->cxButton2Click();
        QCOMPARE(asked, 0);
        // Read from the database and not from the list, to show that the stop was saved.
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT \"MyReminder\" FROM \"tblScheduler\" WHERE \"ID\" = ?"), {single})
                .toInt(),
            0);
        QCOMPARE(r->rowCount(), 1);
        // No row is picked this time: the click acts on the one that is left, the monthly event.
        r->cxButton2Click();
        QCOMPARE(asked, 1);
        // The repeating event keeps its reminder flag. Only its time moves past now, which is
        // enough to take it off the list until then.
        QCOMPARE(f.scalar(QStringLiteral("SELECT \"MyReminder\" FROM \"tblScheduler\" WHERE \"ID\" = ?"),
                          {monthly})
                     .toInt(),
                 1);
        // Both sides are compared as text. Year first with fixed widths makes text order the same
        // as date order.
        QVERIFY(f.scalar(QStringLiteral("SELECT \"MyReminderTime\" FROM \"tblScheduler\" WHERE \"ID\" = ?"),
                         {monthly})
                    .toString() > now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QCOMPARE(r->rowCount(), 0);

        // "Не показывать" keeps the window from coming up by itself.
        r->cxCheckBox2->setChecked(true);
        // setChecked does not emit clicked, so the handler is called directly.
        r->cxCheckBox2Click();
        // A fresh IniFile reads from disk, so this proves that the choice was written and not
        // merely remembered.
        QCOMPARE(
            ini::IniFile(AppPaths::iniPath()).readString(QStringLiteral("DM"), QStringLiteral("WinRemider")),
            QStringLiteral("hide"));
    }

    void planningTabPages()
    {
        MainFixture f;
        Window w(f);
        MainPlanner &p = w.main->planner();
        p.quiet = true;
        w.main->show();
        p.ShowPlannerTab();
        QVERIFY(p.scheduler());
        QCOMPARE(p.cxPageControlPlan->currentWidget(), p.cxTabSheetSheduler);
        // The two pages swap their surroundings: the scheduler page shows Panel_Outlook and hides
        // the filter strip, and the classic page does the reverse.
        QVERIFY(w.main->Panel_Outlook->isVisible());
        QVERIFY(!w.main->filterStrip()->isVisible());
        // The diary is not filtered by the period: the caption names none;
        // the classic page's journal is, and the caption says which.
        const QString period = tx::lg_Period3(); // the opening period: this month
        QVERIFY2(!w.main->windowTitle().contains(period), qPrintable(w.main->windowTitle()));
        QVERIFY(w.main->windowTitle().startsWith(QStringLiteral("Ledgora >> ")));
        // A real click in the middle of the tab changes the page the way a user would, so the
        // window has to follow the tab bar by itself.
        QTest::mouseClick(p.cxPageControlPlan->tabBar(), Qt::LeftButton, {},
                          p.cxPageControlPlan->tabBar()
                              ->tabRect(p.cxPageControlPlan->indexOf(p.cxTabSheetClassicPlan))
                              .center());
        QCOMPARE(p.cxPageControlPlan->currentWidget(), p.cxTabSheetClassicPlan);
        QVERIFY(!w.main->Panel_Outlook->isVisible());
        QVERIFY(w.main->filterStrip()->isVisible());
        QVERIFY2(w.main->windowTitle().contains(period), qPrintable(w.main->windowTitle()));
        // The main window's grid panel now has the classic page as its parent, and the filter last
        // used names PLAN_IND.
        QCOMPARE(w.main->Panel_GRID->parentWidget(), p.cxTabSheetClassicPlan);
        QCOMPARE(w.main->refresher().lastFilter().text.contains(QStringLiteral("PLAN_IND")), true);

        // Cancelling a new repeating payment writes nothing and opens no dialog.
        p.scheduler()->runEventDialog = [](planner::TfmEventDialog &) { return int(QDialog::Rejected); };
        // A cancelled payment returns 0. The case adds no events of its own, so the table must
        // still be empty.
        QCOMPARE(p.NewRepeatPayExecute(), 0);
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblScheduler\"")).toInt(), 0);
    }

    // A new repeating event on 29 February 2028 made yearly in the
    // repetition dialog repeats in February: the dialog's month is the
    // start's, and the event shows on 28.02.2029, not on 29.01.2029.
    void yearlyEventKeepsTheStartsMonth()
    {
        MainFixture f;
        Window w(f);
        MainPlanner &p = w.main->planner();
        p.quiet = true;
        w.main->show();
        p.ShowPlannerTab();
        TfmScheduler *scheduler = p.scheduler();
        // The new event takes its start from the date shown, so the scheduler has to be moved
        // before the menu command runs.
        scheduler->goToDate(QDate(2028, 2, 29));
        QString shownMonth;
        // Two dialogs are scripted, one inside the other: this callback fills in the event dialog,
        // and its editRecurrence callback plays the repetition dialog when btRecurrence is
        // clicked.
        scheduler->runEventDialog = [&shownMonth](planner::TfmEventDialog &dialog) {
            testsupport::typeOver(dialog.edCaption, QStringLiteral("Годовщина"));
            dialog.editRecurrence = [&shownMonth, &dialog](const QString &rule, const QDateTime &start) {
                planner::TfmRecurrenceDialog repetition(rule, start, &dialog);
                repetition.show();
                // A radio button reacts only on its indicator and label, so the click goes near
                // the left edge; the centre of a wide widget could miss both.
                QTest::mouseClick(repetition.rbYearly, Qt::LeftButton, {},
                                  QPoint(6, repetition.rbYearly->height() / 2));
                // Read after the yearly choice and before OK, so it is the month that the dialog
                // itself offered.
                shownMonth = repetition.cbMonth->currentText();
                QTest::mouseClick(repetition.btOk, Qt::LeftButton);
                // An empty optional stands for a cancelled dialog, as distinct from a rule that
                // was accepted.
                return repetition.result() == QDialog::Accepted ? std::optional<QString>(repetition.rule())
                                                                : std::nullopt;
            };
            QTest::mouseClick(dialog.btRecurrence, Qt::LeftButton);
            return int(QDialog::Accepted);
        };
        QMenu *operations = w.main->FileMenu->findChild<QMenu *>(QStringLiteral("NOperation"));
        QVERIFY(operations && operations->actions().value(0) && operations->actions().value(0)->menu());
        QAction *repeating = nullptr;
        // The command is found by its text, so a new item in the submenu does not break the test.
        for (QAction *a : operations->actions().value(0)->menu()->actions())
            if (a->text() == QStringLiteral("Новое повторяющееся событие"))
                repeating = a;
        QVERIFY(repeating);
        // trigger runs the handler and both scripted dialogs before it returns, so shownMonth and
        // the stored row can be checked straight away.
        repeating->trigger();
        QCOMPARE(shownMonth, QStringLiteral("февраля"));
        // RecurrenceInfo is stored as bytes, so it is cast to text before the search.
        QVERIFY2(f.scalar(QStringLiteral("SELECT CAST(\"RecurrenceInfo\" AS TEXT) FROM \"tblScheduler\""))
                     .toString()
                     .contains(QStringLiteral("FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29")),
                 "the rule is stored with February");
        scheduler->cxScheduler->setMode(planner::SchedulerView::Mode::Month);
        scheduler->goToDate(QDate(2029, 2, 10));
        QCOMPARE(scheduler->cxScheduler->captionsOn(QDate(2029, 2, 28)).size(), 1);
        scheduler->goToDate(QDate(2029, 1, 10));
        QVERIFY(scheduler->cxScheduler->captionsOn(QDate(2029, 1, 29)).isEmpty());
    }

    // "Ежедневник" heads "Операции" in the file menu and in the classic
    // menu, and its items reach the planner from any tab.
    void diaryMenuUnderOperations()
    {
        MainFixture f;
        Window w(f);
        MainPlanner &p = w.main->planner();
        p.quiet = true;
        w.main->show();
        const QStringList items{
            QStringLiteral("Окно напоминаний"),           QStringLiteral("Новое событие"),
            QStringLiteral("Новое событие на весь день"), QStringLiteral("Новое повторяющееся событие"),
            QStringLiteral("Новый повторяющийся платеж"), QStringLiteral("Экспорт событий в Outlook"),
            QStringLiteral("Импорт событий из Outlook")};
        QList<QMenu *> diaries;
        // One list of expected items serves both menus, so a command added to one diary must be
        // added to the other in the same place.
        for (QMenu *operations : {w.main->FileMenu->findChild<QMenu *>(QStringLiteral("NOperation")),
                                  w.main->menuBar()->findChild<QMenu *>(QStringLiteral("tmOperation"))}) {
            QVERIFY(operations);
            QAction *first = operations->actions().value(0);
            QVERIFY(first && first->menu());
            QCOMPARE(first->text(), QStringLiteral("Ежедневник"));
            QStringList shown;
            // Separators are left out: the order of the commands is checked, their grouping is
            // not.
            for (QAction *item : first->menu()->actions())
                if (!item->isSeparator())
                    shown << item->text();
            QCOMPARE(shown, items);
            diaries << first->menu();
        }

        // The hook belongs to the scheduler, so the planner tab is opened first and left again
        // below.
        p.ShowPlannerTab();
        int dialogs = 0;
        p.scheduler()->runEventDialog = [&dialogs](planner::TfmEventDialog &) {
            ++dialogs;
            return int(QDialog::Rejected);
        };
        w.main->PageControl1->setCurrentWidget(
            w.main->PageControl1->findChild<QWidget *>(QStringLiteral("TabSheet3")));
        QCOMPARE(w.main->activeTab(), mainrules::MainTab::Summary);
        // actions() counts separators too. "Новое событие" is second in the list above but sits at
        // index 2, after a separator.
        diaries.first()->actions().at(2)->trigger(); // "Новое событие"
        QCOMPARE(dialogs, 1);
        // The command was given from the Summary tab, so it must bring up the planning tab itself,
        // even though the dialog was cancelled.
        QCOMPARE(w.main->activeTab(), mainrules::MainTab::Planning);
    }
};

LEDGORA_TEST(TestMainPlanner)
#include "tst_mainplanner.moc"
