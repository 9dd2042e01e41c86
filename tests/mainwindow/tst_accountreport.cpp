// The account report: the period menu, the balances of a folder with a
// rouble, a dollar and a hidden account at the start and at the end of a
// period (rates on both dates, operations at 23:59 on the last day and at
// 00:00 the next day) against figures computed by hand, the ticks, the
// window's "Подготовить" with and without ticked rows, and the account
// directory, which stays open around the report.
#include "DataModule.h"
#include "Main.h"
#include "MainPrintCommands.h"
#include "ScriptedPrompt.h"
#include "ShetaUnit.h"
#include "Table.h"
#include "TestRegistry.h"
#include "XlsxReader.h"
#include "helper_reportsession.h"
#include "uRepAcc.h"
#include "uRepAccRules.h"

#include <QAction>
#include <QDateEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

using repacc::PeriodItem;
using ui::PromptButton;

namespace {

const QDate D1(2026, 1, 1);
const QDate D2(2026, 1, 31);

} // namespace

class TestAccountReport : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ReportSession> session;
    MainFixture *f = nullptr;

    void addRate(int currency, const QDate &date, double rate)
    {
        f->exec(QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Date\", \"Curs\") VALUES (?, ?, ?)"),
                {currency, date, rate});
    }
    // Folder 20 "Наличные" (sort 1) holds 21 "Рубли" (100 RUR opening), 22
    // "Доллары" (10 USD opening, sort 2) and the hidden 23 "Заначка" (50 RUR).
    // USD is 30 on D1 and 32 on D2 (and 40 later, which no figure uses).
    void addFixture()
    {
        f->addAccount(20, QStringLiteral("Наличные"), true, 0, 1, 0);
        f->addAccount(21, QStringLiteral("Рубли"), false, 20, 1, 100);
        f->addAccount(22, QStringLiteral("Доллары"), false, 20, 2, 10);
        f->addAccount(23, QStringLiteral("Заначка"), false, 20, 1, 50);
        f->exec(QStringLiteral("UPDATE \"Schet\" SET \"Visible_IND\" = 1 WHERE \"ID\" = 23"));
        f->exec(QStringLiteral("UPDATE \"Schet\" SET \"SysTag1\" = 1 WHERE \"ID\" = 20"));
        f->exec(QStringLiteral("UPDATE \"Schet\" SET \"SysTag1\" = 2 WHERE \"ID\" = 22"));
        addRate(2, QDate(2025, 12, 1), 30);
        addRate(2, D2, 32);
        addRate(2, QDate(2026, 2, 1), 40);
        f->addOperation(21, 0, 100, 1, QDateTime(D1.addDays(-1), QTime(23, 59))); // before the start
        f->addOperation(21, 1000, 0, 1, QDateTime(QDate(2026, 1, 10), QTime(12, 0)));
        f->addOperation(21, 500, 0, 1, QDateTime(QDate(2026, 1, 11), QTime(12, 0)), 1); // planned
        f->addOperation(22, 5, 0, 2, QDateTime(D2, QTime(23, 59)));                     // counts at the end
        f->addOperation(22, 7, 0, 2, QDateTime(D2.addDays(1), QTime(0, 0)));            // the next day
        f->addOperation(23, 0, 20, 1, QDateTime(QDate(2026, 1, 15), QTime(8, 0)));
        f->reloadAll();
    }

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<ReportSession>();
        f = &session->fixture();
    }
    void cleanup() { session.reset(); }

    void periodMenu_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("number");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("startBox");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        const QDate sunday(2026, 12, 13);
        QTest::newRow("week from a Sunday")
            << int(PeriodItem::ThisWeek) << 0 << sunday << sunday << QDate(2026, 12, 7) << sunday;
        QTest::newRow("week from a Monday") << int(PeriodItem::ThisWeek) << 0 << QDate(2026, 12, 7) << sunday
                                            << QDate(2026, 12, 7) << QDate(2026, 12, 7);
        QTest::newRow("year to date")
            << int(PeriodItem::YearToDate) << 0 << sunday << sunday << QDate(2026, 1, 1) << sunday;
        QTest::newRow("this month") << int(PeriodItem::ThisMonth) << 0 << sunday << sunday
                                    << QDate(2026, 12, 1) << sunday;
        QTest::newRow("this quarter") << int(PeriodItem::ThisQuarter) << 0 << QDate(2026, 5, 20) << sunday
                                      << QDate(2026, 4, 1) << QDate(2026, 5, 20);
        QTest::newRow("February of a leap start box")
            << int(PeriodItem::Month) << 2 << sunday << QDate(2024, 7, 1) << QDate(2024, 2, 1)
            << QDate(2024, 2, 29);
        QTest::newRow("December") << int(PeriodItem::Month) << 12 << sunday << QDate(2025, 3, 3)
                                  << QDate(2025, 12, 1) << QDate(2025, 12, 31);
        QTest::newRow("IV quarter") << int(PeriodItem::Quarter) << 4 << sunday << QDate(2025, 3, 3)
                                    << QDate(2025, 10, 1) << QDate(2025, 12, 31);
        QTest::newRow("last year") << int(PeriodItem::LastYear) << 0 << sunday << sunday << QDate(2025, 1, 1)
                                   << QDate(2025, 12, 31);
    }
    void periodMenu()
    {
        QFETCH(int, item);
        QFETCH(int, number);
        QFETCH(QDate, today);
        QFETCH(QDate, startBox);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        const repacc::Period period = repacc::PeriodOf(PeriodItem(item), number, today, startBox);
        QCOMPARE(period.start, start);
        QCOMPARE(period.end, end);
    }

    void balancesAtBothDatesInBothCurrencies()
    {
        addFixture();
        f->exec(QStringLiteral("UPDATE \"Schet\" SET \"fSys1\" = 1 WHERE \"ID\" IN (20, 22, 23)"));
        // Start: Рубли 100 - 100 = 0; Доллары 10 USD x 30 = 300; Заначка 50;
        // the folder 350. End: Рубли 1000; Доллары 15 USD x 32 = 480;
        // Заначка 30; the folder 1510. The planned row and the row of the
        // next day never count.
        const QList<repacc::AccountRow> rows = repacc::AccountReportRows(f->database(), D1, D2, 1);
        // In the account tree's order: the folder, then inside it "SysTag1"
        // 0 (Заначка) before 2 (Доллары), though the folder's own "SysTag1"
        // 1 lies between theirs.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).id, qint64(20));
        QCOMPARE(rows.at(0).type, QStringLiteral("Группа"));
        QCOMPARE(rows.at(0).startWork, 350.0);
        QCOMPARE(rows.at(0).endWork, 1510.0);
        QCOMPARE(rows.at(1).name, QStringLiteral("Заначка"));
        QCOMPARE(rows.at(1).startWork, 50.0);
        QCOMPARE(rows.at(1).endWork, 30.0);
        const repacc::AccountRow &dollars = rows.at(2);
        QCOMPARE(dollars.type, QStringLiteral("Счет"));
        QCOMPARE(dollars.currency, QStringLiteral("USD"));
        QCOMPARE(dollars.startWork, 300.0);
        QCOMPARE(dollars.startOwn, 10.0);
        QCOMPARE(dollars.endWork, 480.0);
        QCOMPARE(dollars.endOwn, 15.0);

        // In dollars as the working currency: the folder at 30 and at 32.
        const QList<repacc::AccountRow> inDollars = repacc::AccountReportRows(f->database(), D1, D2, 2);
        QCOMPARE(inDollars.at(0).startWork, 350.0 / 30);
        QCOMPARE(inDollars.at(0).endWork, 1510.0 / 32);
        QCOMPARE(inDollars.at(0).endOwn, 1510.0); // the folder's own currency is the rouble
        QCOMPARE(inDollars.at(2).endWork, 15.0);

        // The row before the start on day "00" of the start's month: it
        // sorts before the start, but the kept monthly sums cannot place it
        // (the operations are read one by one then).
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"DATE_M\" = ? WHERE \"DATE_M\" < ?"),
                {D1.toString(QStringLiteral("yyyy-MM-00 12:00:00")),
                 D1.toString(QStringLiteral("yyyy-MM-dd 00:00:00"))});
        const QList<repacc::AccountRow> odd = repacc::AccountReportRows(f->database(), D1, D2, 1);
        QCOMPARE(odd.at(0).startWork, 350.0);
        QCOMPARE(odd.at(0).endWork, 1510.0);

        // Nothing shared moved.
        QCOMPARE(f->dm().BalanceDate, QDate::currentDate());
    }

    void ticksCoverHiddenAccountsAndNoTickBuildsNothing()
    {
        addFixture();
        auto w = session->window();
        TfmRepAcc window(f->dm(), w.get());
        window.DateEdit1->setDate(D1);
        window.DateEdit2->setDate(D2);
        window.SelectAll(false);
        ui::ScriptedPrompt prompt;
        prompt.answer(PromptButton::Yes);
        window.btOkClick();
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QVERIFY(session->opened.isEmpty());

        window.SelectAll(true);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"Schet\" WHERE \"fSys1\" = 1")),
                 f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"Schet\"")));
        window.SelectAll(false);
        // A tick in the tree goes straight into the table.
        const QModelIndex dollars = window.treeModel()->indexOfKey(22);
        QVERIFY(dollars.isValid());
        QVERIFY(window.treeModel()->setData(dollars, Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(f->scalar(QStringLiteral("SELECT \"fSys1\" FROM \"Schet\" WHERE \"ID\" = 22")).toInt(), 1);

        prompt.answer(PromptButton::Yes);
        window.btOkClick();
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE(session->opened.size(), 1);
        const report::XlsxBook book = report::XlsxBook::read(session->opened.first());
        const QString s = QStringLiteral("Остатки");
        QVERIFY(book.cell(s, QStringLiteral("A1")).text.startsWith(QStringLiteral("Остатки на счетах: ")));
        QCOMPARE(book.cell(s, QStringLiteral("A2")).text,
                 QStringLiteral("Отчетный период: с 01.01.2026 по 31.01.2026"));
        QCOMPARE(book.cell(s, QStringLiteral("B5")).text, QStringLiteral("Доллары"));
        QCOMPARE(book.cell(s, QStringLiteral("D5")).number, 10.0);
        QCOMPARE(book.cell(s, QStringLiteral("E5")).number, 15.0);
        QCOMPARE(book.cell(s, QStringLiteral("F5")).number, 300.0);
        QCOMPARE(book.cell(s, QStringLiteral("G5")).number, 480.0);
    }

    void directoryStaysOpenAroundTheReport()
    {
        addFixture();
        auto w = session->window();
        auto *commands = w->findChild<MainPrintCommands *>();
        QVERIFY(commands);
        w->view().DateEdit1 = D1;
        w->view().DateEdit2 = D2;
        bool reportShown = false;
        commands->accountReportRunner = [&](TfmRepAcc &report) {
            reportShown = report.DateEdit1->date() == D1 && report.DateEdit2->date() == D2;
            return int(QDialog::Rejected);
        };
        TfmSchet directory(f->dm(), w.get());
        bool stillOpen = false;
        QTimer::singleShot(0, &directory, [&] {
            directory.aCopyToClipboard->trigger();
            QTimer::singleShot(0, &directory, [&] {
                stillOpen = directory.isVisible();
                directory.reject();
            });
        });
        directory.exec();
        QVERIFY(reportShown);
        QVERIFY(stillOpen);
    }
};

LEDGORA_TEST(TestAccountReport)
#include "tst_accountreport.moc"
