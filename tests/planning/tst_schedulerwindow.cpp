#include "CalendarTyping.h"
#include "DataFolderFixture.h"
#include "DataModule.h"
#include "DataModuleFixture.h"
#include "DecimalSpinBox.h"
#include "DocumentPrinter.h"
#include "FormatFloat.h"
#include "PreviewDialog.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "TreeComboBox.h"
#include "Typing.h"
#include "uScheduler.h"
#include "ufmCreditCalc.h"
#include "ufmGenerateRecord.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>
#include <cmath>
#include <ctime>

class TestSchedulerWindow : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TDM> dm;

    // The day's lines of the planner's print, "time|caption|place|note".
    static QStringList printedOn(const QStandardItemModel &model, const QString &dayCaption)
    {
        QStringList lines;
        for (int day = 0; day < model.rowCount(); ++day) {
            const QModelIndex parent = model.index(day, 0);
            if (parent.data().toString() != dayCaption)
                continue;
            for (int row = 0; row < model.rowCount(parent); ++row) {
                QStringList cells;
                for (int c = 0; c < model.columnCount(); ++c)
                    cells << model.index(row, c, parent).data().toString();
                lines << cells.join(QLatin1Char('|'));
            }
        }
        return lines;
    }

    // A payment event at the given time, written to the book.
    qint64 addPayment(const QString &caption, const QDateTime &start)
    {
        planner::PlannerRow pay;
        pay.caption = caption;
        pay.start = start;
        pay.finish = start;
        pay.kind = planner::PaymentEvent;
        return planner::writeEvent(*dm, pay);
    }

    // Clicks the calendar's view button ("День", "Неделя", "Месяц").
    static bool pressMode(TfmScheduler &window, const QString &caption)
    {
        for (QToolButton *button : window.cxScheduler->findChildren<QToolButton *>()) {
            if (button->text() == caption) {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
        }
        return false;
    }

private Q_SLOTS:
    // The planner's parts made when first shown (the panel's editors with
    // the first event, the events journal with its page, the list of events
    // with its mode) stand where they would had they come with the window:
    // Tab reaches them in the window's order, before what the window's
    // owner made later, the window keeps its size, and they show the events.
    void partsMadeWhenFirstShown()
    {
        const qint64 payId =
            addPayment(QStringLiteral("Кредит"), QDateTime(QDate(2025, 1, 31), QTime(10, 0)));
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *window = new TfmScheduler(*dm, &host);
        layout->addWidget(window);
        auto *later = new QLineEdit(&host);
        layout->addWidget(later);
        host.resize(1280, 760);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(!window->ScrollBox1->edCaption);
        QVERIFY(!window->cxGrid1DBTableView1);
        QVERIFY(!window->findChild<QTreeWidget *>(QStringLiteral("EventList")));

        window->setCurrentEvent(payId);
        QVERIFY(window->ScrollBox1->edCaption->isVisible());
        QCOMPARE(window->ScrollBox1->edCaption->text(), QStringLiteral("Кредит"));
        QVERIFY(window->ScrollBox1->cxPCProp->isVisible());
        QVERIFY(!window->ScrollBox1->btSave->isEnabled());
        QCoreApplication::processEvents();
        const QRect calendar = window->cxScheduler->geometry();
        const QSize pagesHint = window->cxPageControl2->sizeHint();
        const QSize pagesLeast = window->cxPageControl2->minimumSizeHint();

        QTabBar *tabs = window->cxPageControl2->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        QTreeWidget *journal = window->cxGrid1DBTableView1;
        QVERIFY(journal && journal->isVisible());
        QStringList headers;
        for (int c = 0; c < journal->columnCount(); ++c)
            headers << journal->headerItem()->text(c);
        QCOMPARE(headers, (QStringList{QStringLiteral("Начало"), QStringLiteral("Событие"),
                                       QStringLiteral("Напомнить"), QStringLiteral("Когда напомнить"),
                                       QStringLiteral("Источник события"), QStringLiteral("Экспорт"),
                                       QStringLiteral("Назначение"), QStringLiteral("Текст")}));
        QCOMPARE(journal->topLevelItemCount(), 1);
        QCOMPARE(journal->currentItem()->text(0), QStringLiteral("31.01.2025 10:00"));
        QCOMPARE(journal->currentItem()->text(1), QStringLiteral("Кредит"));
        QCOMPARE(window->JournalFooter->text(), QStringLiteral("Событий: 1"));
        QVERIFY(window->findChild<QWidget *>(QStringLiteral("JournalNavigator"))->isVisible());
        QCOMPARE(journal->mapTo(window->cxPageControl2, QPoint(0, 0)).x(),
                 window->cxPageControl2->currentWidget()->mapTo(window->cxPageControl2, QPoint(2, 0)).x());
        QCOMPARE(window->selectedJournalIds(), QList<qint64>{payId});
        QCOMPARE(window->cxPageControl2->sizeHint(), pagesHint);
        QCOMPARE(window->cxPageControl2->minimumSizeHint(), pagesLeast);

        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        window->goToDate(QDate(2025, 1, 10));
        window->cxScheduler->setMode(planner::SchedulerView::Mode::List);
        auto *list = window->findChild<QTreeWidget *>(QStringLiteral("EventList"));
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("10:00"));
        QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("Кредит"));
        QCOMPARE(list->currentItem(), list->topLevelItem(0)); // the event in work
        window->cxScheduler->setMode(planner::SchedulerView::Mode::Week);
        QCoreApplication::processEvents();
        QCOMPARE(window->cxScheduler->geometry(), calendar);
        QCOMPARE(window->cxPageControl2->sizeHint(), pagesHint);
        QCOMPARE(window->cxPageControl2->minimumSizeHint(), pagesLeast);

        QList<QWidget *> chain;
        for (QWidget *w = host.nextInFocusChain(); w != &host; w = w->nextInFocusChain())
            chain << w;
        const auto at = [&chain](const QString &name) {
            for (qsizetype i = 0; i < chain.size(); ++i) {
                if (chain[i]->objectName() == name)
                    return i;
            }
            return qsizetype(-1);
        };
        const qsizetype caption = chain.indexOf(window->ScrollBox1->edCaption);
        QVERIFY(at(QStringLiteral("btToday")) < chain.indexOf(list));
        QVERIFY(chain.indexOf(list) < at(QStringLiteral("DateNavigator")));
        QVERIFY(chain.indexOf(window->cxScheduler) < caption);
        QVERIFY(caption < chain.indexOf(window->ScrollBox1->deReminder));
        QVERIFY(chain.indexOf(window->ScrollBox1->deReminder) < chain.indexOf(journal));
        QVERIFY(chain.indexOf(journal) < at(QStringLiteral("JournalNavigator")));
        QVERIFY(at(QStringLiteral("JournalNavigator")) < chain.indexOf(later));
        for (QWidget *part : window->findChildren<QWidget *>())
            QVERIFY2(chain.indexOf(part) < chain.indexOf(later), qPrintable(part->objectName()));
    }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        fixtures::makeDataFolder(dir->path());
        dm = fixtures::connectDataModule(dir->path());
    }

    void cleanup()
    {
        dm->disconnect();
        dm.reset();
        dir.reset();
    }

    // A month of the planner: a monthly payment on the 31st shows on the
    // last day of a short month; a new weekly event made through the dialog
    // shows on its weekdays; the panel saves a payment's fields.
    void monthViewAndNewEvents()
    {
        planner::PlannerRow pay;
        pay.caption = QStringLiteral("Кредит");
        pay.start = QDateTime(QDate(2025, 1, 31), QTime(10, 0));
        pay.finish = pay.start;
        pay.recurrenceInfo = QStringLiteral("RRULE:FREQ=MONTHLY;BYMONTHDAY=31");
        pay.kind = planner::PaymentEvent;
        const qint64 payId = planner::writeEvent(*dm, pay);

        TfmScheduler window(*dm);
        window.cxScheduler->setMode(planner::SchedulerView::Mode::Month);
        window.goToDate(QDate(2025, 4, 10));
        QCOMPARE(window.cxScheduler->rangeStart(), QDate(2025, 3, 31));
        QCOMPARE(window.cxScheduler->captionsOn(QDate(2025, 4, 30)),
                 QStringList{QStringLiteral("10:00 Кредит")});
        QCOMPARE(window.cxScheduler->captionsOn(QDate(2025, 3, 31)),
                 QStringList{QStringLiteral("10:00 Кредит")});
        QVERIFY(window.cxScheduler->captionsOn(QDate(2025, 4, 29)).isEmpty());

        window.runEventDialog = [](planner::TfmEventDialog &dialog) {
            testsupport::typeOver(dialog.edCaption, QStringLiteral("Тренировка"));
            dialog.editRecurrence = [](const QString &, const QDateTime &) {
                return std::optional<QString>(QStringLiteral("FREQ=WEEKLY;BYDAY=TU,TH"));
            };
            dialog.openRecurrence();
            return int(QDialog::Accepted);
        };
        const qint64 id = window.newEventOn(QDate(2025, 4, 1), false, true);
        QVERIFY(id > 0);
        QCOMPARE(window.currentEvent(), id);
        QCOMPARE(window.cxScheduler->captionsOn(QDate(2025, 4, 3)).size(), 1);
        QVERIFY(window.cxScheduler->captionsOn(QDate(2025, 4, 2)).isEmpty());

        // An all-day event keeps its one day through the dialog.
        planner::PlannerRow holiday;
        holiday.caption = QStringLiteral("Праздник");
        holiday.start = QDateTime(QDate(2025, 4, 8), QTime(0, 0));
        holiday.finish = holiday.start.addDays(1);
        holiday.options = planner::AllDayOption;
        const qint64 holidayId = planner::writeEvent(*dm, holiday);
        window.runEventDialog = [](planner::TfmEventDialog &) { return int(QDialog::Accepted); };
        QVERIFY(window.editEvent(holidayId));
        QCOMPARE(planner::loadRow(dm->database(), holidayId)->finish, holiday.finish);

        // The panel: a payment's amount, typed and saved.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setCurrentEvent(payId);
        QVERIFY(window.ScrollBox1->cxPCProp->isVisibleTo(&window));
        // A minus typed after the income's "0,00" is refused for what it is,
        // not as no number at all.
        auto *income = qobject_cast<ui::DecimalSpinBox *>(window.ScrollBox1->seIn);
        QVERIFY(income);
        income->setFocus();
        income->findChild<QLineEdit *>()->end(false);
        testsupport::typeText(income, QStringLiteral("-5"));
        QVERIFY(income->isRefused());
        QCOMPARE(income->toolTip(), QStringLiteral("Отрицательное число здесь не принимается."));
        QCOMPARE(income->text(), QStringLiteral("0,00"));
        testsupport::typeAndLeave(window.ScrollBox1->seOut, QStringLiteral("85000,5"));
        QCOMPARE(window.ScrollBox1->seOut->text(), formatFloat(85000.5, QStringLiteral(",0.00")));
        testsupport::typeAndLeave(window.ScrollBox1->seOut, QStringLiteral("2500"));
        QCOMPARE(window.ScrollBox1->seOut->value(), 2500.0);
        QVERIFY(window.ScrollBox1->isModified());
        QVERIFY(window.ScrollBox1->post());
        QCOMPARE(planner::loadRow(dm->database(), payId)->out, 2500.0);
        // Ticking "Напомнить" fills the start of the next occurrence's day:
        // the payment due on the 31st is reminded of on 30 April, the last
        // day of the month, not on 1 May after it.
        window.ScrollBox1->today = [] { return QDate(2025, 4, 10); };
        window.ScrollBox1->cxDBCheckBox1->click();
        QVERIFY(window.ScrollBox1->post());
        const planner::PlannerRow saved = *planner::loadRow(dm->database(), payId);
        QVERIFY(saved.reminder);
        QCOMPARE(saved.reminderTime, QDateTime(QDate(2025, 4, 30), QTime(0, 0)));

        // Choosing another event in the calendar saves the pending change
        // and shows the chosen one.
        testsupport::typeOver(window.ScrollBox1->edCaption, QStringLiteral("Кредит банку"));
        window.cxScheduler->selectEvent(id);
        QCOMPARE(planner::loadRow(dm->database(), payId)->caption, QStringLiteral("Кредит банку"));
        QCOMPARE(window.currentEvent(), id);
        QCOMPARE(window.cxScheduler->selectedId(), id);
        window.setCurrentEvent(payId);

        // Delete asks first; Cancel keeps the event.
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Cancel).answer(ui::PromptButton::Ok);
        window.DataSetDelete1Execute();
        QVERIFY(planner::loadRow(dm->database(), payId));
        window.DataSetDelete1Execute();
        QVERIFY(!planner::loadRow(dm->database(), payId));
        QCOMPARE(prompt.requests().first().text, QStringLiteral("ВНИМАНИЕ! Удалить событие: Кредит банку?"));
    }

    // "Печать" lists the days of the shown week that have events, each
    // day's events in time order (all-day first), on Letter paper.
    void printListsTheShownDays()
    {
        planner::PlannerRow meeting;
        meeting.caption = QStringLiteral("Встреча");
        meeting.location = QStringLiteral("Офис");
        meeting.message = QStringLiteral("<принести отчет>");
        meeting.start = QDateTime(QDate(2025, 4, 8), QTime(14, 0));
        meeting.finish = meeting.start.addSecs(3600);
        planner::writeEvent(*dm, meeting);
        planner::PlannerRow leave;
        leave.caption = QStringLiteral("Отпуск");
        leave.options = planner::AllDayOption;
        leave.start = QDateTime(QDate(2025, 4, 8), QTime(0, 0));
        leave.finish = leave.start.addDays(1);
        planner::writeEvent(*dm, leave);
        planner::PlannerRow training;
        training.caption = QStringLiteral("Тренировка");
        training.start = QDateTime(QDate(2025, 4, 3), QTime(9, 0));
        training.finish = training.start;
        training.recurrenceInfo = QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=TH");
        planner::writeEvent(*dm, training);

        TfmScheduler window(*dm);
        window.cxScheduler->setMode(planner::SchedulerView::Mode::Week);
        window.goToDate(QDate(2025, 4, 9));
        const auto model = window.cxScheduler->printModel();
        auto line = [&model](const QModelIndex &parent, int row) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells << model->index(row, c, parent).data().toString();
            return cells.join(QLatin1Char('|'));
        };
        QCOMPARE(model->rowCount(), 2);
        const QModelIndex tuesday = model->index(0, 0);
        QCOMPARE(tuesday.data().toString(), QStringLiteral("Вторник, 8 апреля 2025"));
        QCOMPARE(model->rowCount(tuesday), 2);
        QCOMPARE(line(tuesday, 0), QStringLiteral("весь день|Отпуск||"));
        QCOMPARE(line(tuesday, 1), QStringLiteral("14:00|Встреча|Офис|<принести отчет>"));
        const QModelIndex thursday = model->index(1, 0);
        QCOMPARE(thursday.data().toString(), QStringLiteral("Четверг, 10 апреля 2025"));
        QCOMPARE(line(thursday, 0), QStringLiteral("09:00|Тренировка||"));

        QVERIFY(window.aPrint->isEnabled());
        QString title;
        QPageSize::PageSizeId paper = QPageSize::A4;
        window.previewRunner = [&](report::PreviewDialog &dialog) {
            title = dialog.windowTitle();
            paper = dialog.printer()->pageLayout().pageSize().id();
        };
        QString job;
        window.previewRunner = [&](report::PreviewDialog &dialog) {
            title = dialog.windowTitle();
            job = dialog.printer()->docName();
            paper = dialog.printer()->pageLayout().pageSize().id();
        };
        window.aPrint->trigger();
        QCOMPARE(title, QStringLiteral("Предпросмотр"));
        QCOMPARE(job, QStringLiteral("Ежедневник"));
        QCOMPARE(paper, QPageSize::Letter);
    }

    // The diary as the user sees it at 1280 x 800: two months in the
    // navigator, the hidden deferred-payments page, day captions that fit
    // their columns, weekday captions side by side.
    void diaryAtItsSize()
    {
        TfmScheduler window(*dm);
        window.resize(1280, 760);
        window.show();
        QTabWidget *pages = window.cxPageControl2;
        QStringList captions;
        for (int i = 0; i < pages->count(); ++i)
            captions << pages->tabText(i) +
                            (pages->isTabVisible(i) ? QString() : QStringLiteral(" (скрыта)"));
        QCOMPARE(captions,
                 (QStringList{QStringLiteral("Ежедневник"), QStringLiteral("Отложенные платежи (скрыта)"),
                              QStringLiteral("Журнал событий")}));

        window.goToDate(QDate(2025, 4, 10));
        using Months = std::pair<QDate, QDate>;
        QCOMPARE(window.cxScheduler->navigatorMonths(), Months(QDate(2025, 4, 1), QDate(2025, 5, 1)));
        window.goToDate(QDate(2025, 5, 20)); // on the second month: nothing pages
        QCOMPARE(window.cxScheduler->navigatorMonths(), Months(QDate(2025, 4, 1), QDate(2025, 5, 1)));
        window.goToDate(QDate(2025, 7, 1));
        QCOMPARE(window.cxScheduler->navigatorMonths(), Months(QDate(2025, 7, 1), QDate(2025, 8, 1)));

        auto shownWhole = [](const QLabel *label) {
            return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
        };
        window.cxScheduler->setMode(planner::SchedulerView::Mode::Week);
        QCoreApplication::processEvents();
        int titles = 0;
        for (const QLabel *title : window.cxScheduler->findChildren<QLabel *>(QStringLiteral("DayTitle"))) {
            if (!title->isVisible())
                continue;
            ++titles;
            QVERIFY2(shownWhole(title), qPrintable(title->text()));
        }
        QCOMPARE(titles, 7);

        window.cxScheduler->setMode(planner::SchedulerView::Mode::Month);
        QCoreApplication::processEvents();
        QList<QRect> headers;
        for (const QLabel *header :
             window.cxScheduler->findChildren<QLabel *>(QStringLiteral("WeekdayHeader"))) {
            if (!header->isVisible())
                continue;
            QVERIFY2(shownWhole(header), qPrintable(header->text()));
            headers << header->geometry();
        }
        QCOMPARE(headers.size(), 7);
        std::sort(headers.begin(), headers.end(),
                  [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
        for (int i = 1; i < headers.size(); ++i) {
            QCOMPARE(headers[i].y(), headers[0].y());
            QVERIFY(headers[i].left() > headers[i - 1].right());
        }
    }

    // With an event chosen the panel narrows the calendar: at every width
    // the weekday headers of a month, and the day captions of a week, show
    // one form each ("Пн" never beside "Среда"); the panel's "Тип" list
    // shows its items whole and the box names the chosen one in its tip.
    void captionsOfOneFormBesideTheEventPanel()
    {
        const qint64 payId = addPayment(QStringLiteral("Аренда"), QDateTime(QDate(2025, 4, 9), QTime(10, 0)));
        TfmScheduler window(*dm);
        window.resize(1280, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.goToDate(QDate(2025, 4, 9));
        window.setCurrentEvent(payId);
        QVERIFY(window.ScrollBox1->cbType->isVisible());

        QStringList full, shortNames;
        for (const char *day :
             {"Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "Воскресенье"})
            full << QString::fromUtf8(day);
        for (const char *day : {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"})
            shortNames << QString::fromUtf8(day);
        // Which form the weekday of each shown caption is in: "full",
        // "short" or "none" (the day's number alone).
        const auto forms = [&](const QString &objectName) {
            QSet<QString> seen;
            for (const QLabel *label : window.cxScheduler->findChildren<QLabel *>(objectName)) {
                if (!label->isVisible())
                    continue;
                const QString weekday = label->text().section(QLatin1Char(','), 0, 0);
                seen << (full.contains(weekday)         ? QStringLiteral("full")
                         : shortNames.contains(weekday) ? QStringLiteral("short")
                                                        : QStringLiteral("none"));
            }
            return QStringList(seen.begin(), seen.end()).join(QLatin1Char(' '));
        };
        for (const QString &mode : {QStringLiteral("Месяц"), QStringLiteral("Неделя")}) {
            QVERIFY(pressMode(window, mode));
            const QString captions =
                mode == QLatin1String("Месяц") ? QStringLiteral("WeekdayHeader") : QStringLiteral("DayTitle");
            for (int width = 1280; width >= 880; width -= 50) {
                window.resize(width, 760);
                QCoreApplication::processEvents();
                const QString seen = forms(captions);
                QVERIFY2(!seen.contains(QLatin1Char(' ')),
                         qPrintable(mode + QLatin1Char(' ') + QString::number(width) + QStringLiteral(": ") +
                                    seen));
            }
        }

        window.resize(1280, 760);
        QCoreApplication::processEvents();
        QComboBox *type = window.ScrollBox1->cbType;
        QTest::mouseClick(type, Qt::LeftButton);
        QTRY_VERIFY(type->view()->isVisible());
        QAbstractItemView *list = type->view();
        // Each item as wide as the style makes an item around its text and
        // icon, as a menu of the same items would be.
        const QFontMetrics metrics(QApplication::font("QComboMenuItem"));
        for (int row = 0; row < type->count(); ++row) {
            QStyleOptionViewItem option;
            option.initFrom(list);
            option.decorationSize = type->iconSize();
            option.rect = QRect(0, 0, metrics.horizontalAdvance(type->itemText(row)), metrics.height());
            const int needed = list->itemDelegate()->sizeHint(option, list->model()->index(row, 0)).width();
            QVERIFY2(needed <= list->viewport()->width(),
                     qPrintable(type->itemText(row) + QStringLiteral(": ") + QString::number(needed)));
        }
        QTest::keyClick(list, Qt::Key_Escape);
        QCOMPARE(type->currentText(), QStringLiteral("Платеж по статье"));
        QCOMPARE(type->toolTip(), QStringLiteral("Платеж по статье"));
    }

    // The range caption above the calendar: whole at full width, and once
    // an event chosen with a click brings the panel in, whole at every
    // width in a shorter form of the same range, the full one in its tip
    // ("07.04.2025 - 13.0" was cut).
    void rangeCaptionWholeBesideTheEventPanel()
    {
        addPayment(QStringLiteral("Аренда"), QDateTime(QDate(2025, 4, 9), QTime(10, 0)));
        TfmScheduler window(*dm);
        window.resize(1280, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.goToDate(QDate(2025, 4, 9));
        QCoreApplication::processEvents();
        auto *range = window.cxScheduler->findChild<QLabel *>(QStringLiteral("RangeCaption"));
        QVERIFY(range);
        QCOMPARE(range->text(), QStringLiteral("07.04.2025 - 13.04.2025"));

        QListWidget *day = nullptr;
        for (QListWidget *list : window.cxScheduler->findChildren<QListWidget *>()) {
            if (list->isVisible() && list->count() == 1)
                day = list;
        }
        QVERIFY(day);
        QTest::mouseClick(day->viewport(), Qt::LeftButton, {}, day->visualItemRect(day->item(0)).center());
        QTRY_VERIFY(window.ScrollBox1->cbType->isVisible());
        QCOMPARE(window.ScrollBox1->edCaption->text(), QStringLiteral("Аренда"));

        const QStringList modes{QStringLiteral("День"), QStringLiteral("Неделя"), QStringLiteral("Месяц")};
        const QStringList full{QStringLiteral("среда, 9 апреля 2025"),
                               QStringLiteral("07.04.2025 - 13.04.2025"), QStringLiteral("Апрель 2025")};
        for (int mode = 0; mode < modes.size(); ++mode) {
            QVERIFY(pressMode(window, modes[mode]));
            for (int width = 1280; width >= 880; width -= 50) {
                window.resize(width, 760);
                QCoreApplication::processEvents();
                const QString where = modes[mode] + QLatin1Char(' ') + QString::number(width) +
                                      QStringLiteral(": ") + range->text();
                QVERIFY2(range->fontMetrics().horizontalAdvance(range->text()) <=
                             range->contentsRect().width(),
                         qPrintable(where));
                QVERIFY2(range->text().size() >= 5, qPrintable(where));
                QCOMPARE(range->toolTip(), full[mode]);
            }
        }
    }

    // "Импорт событий из Outlook" of a calendar whose series repeats within
    // a day: the series stays out and the closing message names it, the
    // rest of the file comes in; a day-based series next to it is kept.
    void subDailySeriesStayOutOfTheImport_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("kept");
        QTest::newRow("every second") << "FREQ=SECONDLY" << false;
        QTest::newRow("every 5 minutes") << "FREQ=MINUTELY;INTERVAL=5" << false;
        QTest::newRow("hourly") << "FREQ=HOURLY;COUNT=100000" << false;
        QTest::newRow("daily at two hours") << "FREQ=DAILY;BYHOUR=9,18" << false;
        QTest::newRow("daily") << "FREQ=DAILY" << true;
        QTest::newRow("daily at one hour") << "FREQ=DAILY;BYHOUR=9" << true;
    }
    void subDailySeriesStayOutOfTheImport()
    {
        QFETCH(QString, rule);
        QFETCH(bool, kept);
        const QString path = dir->filePath(QStringLiteral("in.ics"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                   "BEGIN:VEVENT\r\nUID:tick@x\r\nDTSTART:20261216T100000\r\nRRULE:" +
                   rule.toUtf8() +
                   "\r\nSUMMARY:Тикер\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nUID:tick@x\r\nRECURRENCE-ID:20261216T110000\r\n"
                   "DTSTART:20261216T113000\r\nSUMMARY:Тикер позже\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nUID:rent@x\r\nDTSTART:20261220T090000\r\n"
                   "RRULE:FREQ=MONTHLY\r\nSUMMARY:Аренда\r\nEND:VEVENT\r\n"
                   "END:VCALENDAR\r\n");
        file.close();

        TfmScheduler window(*dm);
        window.chooseIcsFile = [&path](QWidget *, bool) { return path; };
        window.cxScheduler->setMode(planner::SchedulerView::Mode::Month);
        window.goToDate(QDate(2026, 12, 16));
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes).answer(ui::PromptButton::Ok);
        window.outlook_Import->trigger();
        QCOMPARE(prompt.count(), 2);
        QCOMPARE(prompt.unscripted(), 0);
        const QString done = prompt.last().text;
        QVERIFY(done.startsWith(QStringLiteral("Импорт данных из Outlook в ежедневник успешно завершен!")));
        QCOMPARE(done.contains(QStringLiteral("«Тикер»")), !kept);

        const QString captions =
            dm->database()
                .scalar(QStringLiteral(
                    "SELECT group_concat(\"Caption\", ',') FROM (SELECT \"Caption\" FROM \"tblScheduler\" "
                    "WHERE \"Tag1\" = 0 ORDER BY \"Caption\")"))
                .toString();
        QCOMPARE(captions, kept ? QStringLiteral("Аренда,Тикер,Тикер позже") : QStringLiteral("Аренда"));
        QVERIFY(window.cxScheduler->captionsOn(QDate(2026, 12, 20)).contains(QStringLiteral("09:00 Аренда")));
    }

    // A series repeating every second that an earlier import stored shows
    // once, at its start: no view expands it into thousands of rows.
    void storedSubDailySeriesShowsOnce()
    {
        planner::PlannerRow tick;
        tick.caption = QStringLiteral("Тикер");
        tick.start = QDateTime(QDate(2026, 12, 16), QTime(10, 0));
        tick.finish = tick.start;
        tick.type = 1;
        tick.recurrenceInfo = QStringLiteral("RRULE:FREQ=SECONDLY");
        planner::writeEvent(*dm, tick);

        TfmScheduler window(*dm);
        window.cxScheduler->setMode(planner::SchedulerView::Mode::List);
        window.goToDate(QDate(2026, 12, 16));
        auto *list = window.cxScheduler->findChild<QTreeWidget *>(QStringLiteral("EventList"));
        QVERIFY(list);
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(window.cxScheduler->captionsOn(QDate(2026, 12, 16)),
                 QStringList{QStringLiteral("10:00 Тикер")});
        QVERIFY(window.cxScheduler->captionsOn(QDate(2026, 12, 17)).isEmpty());
    }

    // A new repeating event whose start is moved: its repetition follows
    // the new day and its end keeps its distance to the start.
    void movedStartCarriesTheRepetition()
    {
        planner::PlannerRow row;
        row.start = QDateTime(QDate(2025, 4, 15), QTime(10, 0));
        row.finish = row.start.addSecs(1800);
        sched::Recurrence r;
        r.rule = sched::RecurrencePattern::defaultsFor(row.start.date()).toRule();
        row.recurrenceInfo = r.toText(false);
        row.type = 1;
        planner::TfmEventDialog dialog(row);
        QCOMPARE(dialog.lbRecurrence->text(), QStringLiteral("Ежемесячно, 15 числа"));
        // Typed over the whole date as a user does; the time stays.
        dialog.deStart->setFocus();
        dialog.deStart->selectAll();
        QTest::keyClicks(dialog.deStart, QStringLiteral("20.04.2025"));
        QTest::keyClick(dialog.deStart, Qt::Key_Return);
        QCOMPARE(dialog.deStart->date(), QDate(2025, 4, 20));
        QCOMPARE(dialog.lbRecurrence->text(), QStringLiteral("Ежемесячно, 20 числа"));
        QCOMPARE(dialog.deFinish->dateTime(), QDateTime(QDate(2025, 4, 20), QTime(10, 30)));
        QVERIFY(dialog.row().recurrenceInfo.contains(QStringLiteral("BYMONTHDAY=20")));
        // A repetition chosen by hand stays as chosen.
        dialog.editRecurrence = [](const QString &, const QDateTime &) {
            return std::optional<QString>(QStringLiteral("FREQ=WEEKLY;BYDAY=TU"));
        };
        dialog.openRecurrence();
        dialog.deStart->setDate(QDate(2025, 4, 22));
        QVERIFY(dialog.row().recurrenceInfo.contains(QStringLiteral("FREQ=WEEKLY;BYDAY=TU")));
    }

    // A day clicked in the month navigator, then digits typed on it: what is
    // no date ("85000") is refused there in red and the planner stays on
    // the day; a date typed whole and taken with Enter is gone to, and a
    // new event starts on it.
    void navigatorTakesOnlyTypedDates()
    {
        TfmScheduler window(*dm);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.goToDate(QDate(2020, 3, 2));
        auto *navigator = window.findChild<QCalendarWidget *>(QStringLiteral("DateNavigator"));
        QVERIFY(navigator && navigator->isVisible());
        auto *days = navigator->findChild<QAbstractItemView *>();
        QVERIFY(days);
        // Day 15 shows once on any month page.
        QModelIndex fifteenth;
        for (int r = 0; r < days->model()->rowCount() && !fifteenth.isValid(); ++r)
            for (int c = 0; c < days->model()->columnCount(); ++c)
                if (days->model()->index(r, c).data().toString() == QLatin1String("15"))
                    fifteenth = days->model()->index(r, c);
        QVERIFY(fifteenth.isValid());
        QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(fifteenth).center());
        QCOMPARE(window.cxScheduler->date(), QDate(2020, 3, 15));
        QTest::keyClicks(days, QStringLiteral("85000"));
        QTest::keyClick(days, Qt::Key_Return);
        QCOMPARE(window.cxScheduler->date(), QDate(2020, 3, 15));
        QCOMPARE(navigator->selectedDate(), QDate(2020, 3, 15));
        QCOMPARE(navigator->yearShown(), 2020);
        QLabel *typed = ui::typedDateField(navigator);
        QVERIFY(typed);
        QVERIFY(typed->text().endsWith(QStringLiteral("Введите дату: ДД.ММ.ГГГГ.")));
        QTest::keyClick(days, Qt::Key_Escape);
        QVERIFY(!ui::typedDateField(navigator));
        // A day clicked while typing ends the typing too.
        QTest::keyClicks(days, QStringLiteral("1"));
        QVERIFY(ui::typedDateField(navigator));
        QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(fifteenth).center());
        QVERIFY(!ui::typedDateField(navigator));
        QTest::keyClicks(days, QStringLiteral("01042020"));
        QTest::keyClick(days, Qt::Key_Return);
        QCOMPARE(window.cxScheduler->date(), QDate(2020, 4, 1));

        window.runEventDialog = [](planner::TfmEventDialog &dialog) {
            testsupport::typeOver(dialog.edCaption, QStringLiteral("Встреча"));
            return int(QDialog::Accepted);
        };
        window.aNewEvent->trigger();
        QCOMPARE(dm->database()
                     .scalar(QStringLiteral("SELECT substr(\"Start\", 1, 10) FROM \"tblScheduler\""))
                     .toString(),
                 QStringLiteral("2020-04-01"));
    }

    void creditCalculatorWindow()
    {
        TfmCreditCalc calc(*dm);
        QVERIFY(!calc.btGenerate->isVisible() || calc.schedule().rows.empty());
        calc.show();
        testsupport::typeAndLeave(calc.calcSum, QStringLiteral("100000"));
        testsupport::typeAndLeave(calc.calcPercent, QStringLiteral("12"));
        testsupport::typeAndLeave(calc.calcComisBank, QStringLiteral("0"));
        calc.boxMonth->setCurrentIndex(11);
        testsupport::typeAndLeave(calc.perv_vznos_Percent, QStringLiteral("0"));
        calc.rbAnnuity->setChecked(true);
        calc.aCalcCreditExecute();
        QCOMPARE(calc.cxGrid1->rowCount(), 12);
        // The first month's interest: 100 000 x 12 % / 12 = 1 000. The
        // annuity at r = 1 % a month over 12 months: P r / (1 - (1 + r)^-12).
        const double annuity = 100000 * 0.01 / (1 - std::pow(1.01, -12)); // 8 884.88
        QCOMPARE(calc.cxGrid1->item(0, 3)->text(), formatFloat(1000.0, QStringLiteral(",0.00")));
        QCOMPARE(calc.cxTextPriceMonth->text(), formatFloat(annuity, QStringLiteral(",0.00")));
        QVERIFY(!calc.btGenerate->isHidden());

        // The down payment follows the field edited last.
        // 20 % of 100 000 = 20 000; of 200 000 = 40 000.
        testsupport::typeAndLeave(calc.perv_vznos_Percent, QStringLiteral("20"));
        QCOMPARE(calc.perv_vznos_Sum->value(), 20000.0);
        testsupport::typeAndLeave(calc.calcSum, QStringLiteral("200000"));
        QCOMPARE(calc.perv_vznos_Sum->value(), 40000.0);
        // A down payment as large as the loan is refused.
        testsupport::typeAndLeave(calc.perv_vznos_Sum, QStringLiteral("200000"));
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok);
        calc.aCalcCreditExecute();
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().text,
                 QStringLiteral("Первоначальный взнос должен быть меньше суммы кредита!"));
        QCOMPARE(calc.cxGrid1->rowCount(), 12);

        // Saving goes through the dialog; without an article it refuses.
        testsupport::typeAndLeave(calc.perv_vznos_Sum, QStringLiteral("0"));
        calc.aCalcCreditExecute();
        calc.runSaveDialog = [&](TfmGenerateRecord &dialog) {
            prompt.answer(ui::PromptButton::Ok);
            dialog.btOkClick();
            dialog.lcArticle->setCurrentKey(2);
            prompt.answer(ui::PromptButton::Yes);
            dialog.btOkClick();
            prompt.answer(ui::PromptButton::Ok); // "Кредит успешно сохранен в базу данных!"
            return dialog.result();
        };
        calc.aGenerateRecordExecute();
        QCOMPARE(dm->database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 12);
        QCOMPARE(dm->database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblScheduler\"")).toInt(), 12);
        QCOMPARE(prompt.last().text, QStringLiteral("Кредит успешно сохранен в базу данных!"));
        // The saved payments add up to "Выплаченно по кредиту" to the
        // kopeck: the loan is 200 000 by now; 11 payments of 17 769,76 and
        // the last, 17 769,72, pay it off with the months' interest rounded,
        // 13 237,08 in all.
        const double saved =
            dm->database().scalar(QStringLiteral("SELECT TOTAL(\"OUT\") FROM \"NOpM\"")).toDouble();
        QCOMPARE(qRound64(saved * 100), qint64(21323708));
        QCOMPARE(calc.cxTextSum->text(), formatFloat(213237.08, QStringLiteral(",0.00")));
    }

    // The planner on the nights the clocks change, in a zone that has
    // them: an occurrence on the hour the clocks skip shows once, at the
    // first minute after the gap; one on the hour they pass twice, once.
    void weeklyEventOnTheNightsTheClocksChange()
    {
        const QByteArray zoneBefore = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        const auto restoreZone = qScopeGuard([&zoneBefore] {
            if (zoneBefore.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", zoneBefore);
            tzset();
        });
        // The zone has the gap this test is about.
        QVERIFY(!QDateTime(QDate(2027, 3, 28), QTime(2, 30)).isValid());
        planner::PlannerRow swim;
        swim.caption = QStringLiteral("Бассейн");
        swim.start = QDateTime(QDate(2027, 3, 7), QTime(2, 30)); // a Sunday
        swim.finish = swim.start.addSecs(3600);
        swim.recurrenceInfo = QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=SU");
        planner::writeEvent(*dm, swim);
        // A single event stored at a time the clocks skip.
        planner::PlannerRow round;
        round.caption = QStringLiteral("Обход");
        round.start = QDateTime(QDate(2027, 3, 27), QTime(2, 15));
        round.finish = round.start.addSecs(1800);
        const qint64 roundId = planner::writeEvent(*dm, round);
        dm->database().exec(QStringLiteral("UPDATE \"tblScheduler\" SET \"Start\" = '2027-03-28 02:15:00', "
                                           "\"Finish\" = '2027-03-28 02:45:00' WHERE \"ID\" = ?1"),
                            {roundId});

        TfmScheduler window(*dm);
        window.cxScheduler->setMode(planner::SchedulerView::Mode::Week);
        window.goToDate(QDate(2027, 3, 28));
        // Clocks go forward at 02:00: both show at 03:00, once each.
        QCOMPARE(window.cxScheduler->captionsOn(QDate(2027, 3, 28)),
                 (QStringList{QStringLiteral("03:00 Бассейн"), QStringLiteral("03:00 Обход")}));
        QCOMPARE(window.cxScheduler->captionsOn(QDate(2027, 3, 21)),
                 QStringList{QStringLiteral("02:30 Бассейн")});
        const auto print = window.cxScheduler->printModel();
        QCOMPARE(printedOn(*print, QStringLiteral("Воскресенье, 28 марта 2027")),
                 (QStringList{QStringLiteral("03:00|Бассейн||"), QStringLiteral("03:00|Обход||")}));

        // Clocks go back at 03:00: 02:30 comes twice, the event once.
        window.goToDate(QDate(2027, 10, 31));
        QCOMPARE(window.cxScheduler->captionsOn(QDate(2027, 10, 31)),
                 QStringList{QStringLiteral("02:30 Бассейн")});
        const auto autumn = window.cxScheduler->printModel();
        QCOMPARE(printedOn(*autumn, QStringLiteral("Воскресенье, 31 октября 2027")),
                 QStringList{QStringLiteral("02:30|Бассейн||")});
    }
};

LEDGORA_TEST(TestSchedulerWindow)
#include "tst_schedulerwindow.moc"
