// The reports by day and by client: mornings equal the evenings before, a
// single day and a period that runs backwards, an operation at 23:59, an
// account folder filter; the client list leaves out a client with only
// planned operations while the details of listed clients show planned rows;
// and both workbooks as master–detail bands.
#include "DataModule.h"
#include "Main.h"
#include "MainAccountInfo.h"
#include "MainActions.h"
#include "MainFilterStrip.h"
#include "MainPeriodFilters.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "XlsxReader.h"
#include "helper_reportsession.h"
#include "uRepDays.h"

#include <QAction>
#include <QtTest>

using ui::PromptButton;

namespace {

QDateTime dayAt(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 2, day), QTime(hour, minute));
}

} // namespace

class TestDayReports : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ReportSession> session;
    MainFixture *f = nullptr;

    void setClientName(int id, const QString &name)
    {
        f->exec(
            QStringLiteral("INSERT OR REPLACE INTO \"NOpClient\" (\"ID_CLIENT_NOP\", \"Name\", \"ISFOLDER\", "
                           "\"ID_PARENT\") VALUES (?, ?, 'S', 0)"),
            {id, name});
    }
    // Folder 30 holds accounts 31 (opening 100) and 32 (opening 0); account 1
    // is outside it. USD is at 2 today.
    //   1 Feb 10:00  31  +50        client 40 "Борис"
    //   2 Feb 23:59  32  -20        client 41 "Анна"
    //   2 Feb 12:00  31  -30 planned client 42 "Вера" (only planned rows)
    //   3 Feb 00:00  31  +10 USD    client 40
    //   2 Feb 09:00   1  +1000      client 41 (outside the folder)
    //   2 Feb 15:00  31  -5 planned client 41
    void addFixture()
    {
        f->addAccount(30, QStringLiteral("Карман"), true, 0, 1, 0);
        f->addAccount(31, QStringLiteral("Кошелек"), false, 30, 1, 100);
        f->addAccount(32, QStringLiteral("Карта"), false, 30, 1, 0);
        setClientName(40, QStringLiteral("Борис"));
        setClientName(41, QStringLiteral("Анна"));
        setClientName(42, QStringLiteral("Вера"));
        f->setRate(2, 2);
        f->addOperation(31, 50, 0, 1, dayAt(1, 10), 0, 4, 40);
        f->addOperation(32, 0, 20, 1, dayAt(2, 23, 59), 0, 4, 41);
        f->addOperation(31, 0, 30, 1, dayAt(2, 12), 1, 4, 42);
        f->addOperation(31, 10, 0, 2, dayAt(3, 0), 0, 4, 40);
        f->addOperation(1, 1000, 0, 1, dayAt(2, 9), 0, 4, 41);
        f->addOperation(31, 0, 5, 1, dayAt(2, 15), 1, 4, 41);
        f->reloadAll();
    }
    repdays::Scope folderScope(const QDate &start, const QDate &end)
    {
        repdays::Scope scope;
        scope.start = start;
        scope.end = end;
        scope.accounts = {30, 31, 32};
        return scope;
    }

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<ReportSession>();
        f = &session->fixture();
    }
    void cleanup() { session.reset(); }

    void daysMorningsAndEvenings()
    {
        addFixture();
        // 31 Jan .. 4 Feb over the folder: 100 until 1 Feb, +50, -20 late on
        // 2 Feb (the planned rows never count), +10 USD at 2 on 3 Feb.
        const QList<repdays::DayRow> days =
            repdays::DayRows(f->database(), folderScope(QDate(2026, 1, 31), QDate(2026, 2, 4)));
        const QList<double> evenings{100, 150, 130, 150, 150};
        QCOMPARE(days.size(), 5);
        for (int i = 0; i < days.size(); ++i) {
            QCOMPARE(days.at(i).number, i + 1);
            QCOMPARE(days.at(i).evening, evenings.at(i));
            QCOMPARE(days.at(i).morning, i == 0 ? 100.0 : days.at(i - 1).evening);
        }
        // In dollars (rate 2), every account.
        repdays::Scope all = folderScope(QDate(2026, 2, 2), QDate(2026, 2, 2));
        all.accounts.clear();
        all.workRate = 2;
        const QList<repdays::DayRow> one = repdays::DayRows(f->database(), all);
        QCOMPARE(one.size(), 1);
        QCOMPARE(one.first().morning, 75.0);  // (100 + 50) / 2
        QCOMPARE(one.first().evening, 565.0); // (150 + 1000 - 20) / 2

        // Backwards: the start day alone.
        const QList<repdays::DayRow> backwards =
            repdays::DayRows(f->database(), folderScope(QDate(2026, 2, 2), QDate(2026, 2, 1)));
        QCOMPARE(backwards.size(), 1);
        QCOMPARE(backwards.first().day, QDate(2026, 2, 2));
        QCOMPARE(backwards.first().morning, 150.0);
        QCOMPARE(backwards.first().evening, 130.0);

        // A month before the period counts whole (+7 in December); so does a
        // day "00" of the period's month, which sorts before the month's
        // first day but which the kept monthly sums cannot place.
        const qint64 december =
            f->addOperation(31, 7, 0, 1, QDateTime(QDate(2025, 12, 20), QTime(10, 0)), 0, 4, 40);
        for (const char *stored : {"2025-12-20 10:00:00", "2026-01-00 10:00:00"}) {
            f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"DATE_M\" = ? WHERE \"ID_NOP_M\" = ?"),
                    {QString::fromLatin1(stored), december});
            const QList<repdays::DayRow> later =
                repdays::DayRows(f->database(), folderScope(QDate(2026, 1, 31), QDate(2026, 2, 1)));
            QCOMPARE(later.first().morning, 107.0);
            QCOMPARE(later.last().evening, 157.0);
        }
    }

    void dayDetailsIncludePlannedRowsOfTheirDay()
    {
        addFixture();
        const repdays::Scope scope = folderScope(QDate(2026, 2, 1), QDate(2026, 2, 3));
        report::ReportData data;
        const QList<repdays::DayRow> days = repdays::DayRows(f->database(), scope);
        const report::ReportTable &details =
            repdays::DayDetailTable(data, QStringLiteral("D"), f->database(), scope, days);
        QList<int> perDay(4, 0);
        for (int row = 0; row < details.rowCount(); ++row)
            ++perDay[details.value(row, QStringLiteral("id_day")).toInt()];
        QCOMPARE(perDay, (QList<int>{0, 1, 3, 1})); // day 2: -20 at 23:59 and two planned rows
        QCOMPARE(details.value(1, QStringLiteral("state")).toString(), QStringLiteral("Планируемая"));
        QCOMPARE(details.value(1, QStringLiteral("Contragent")).toString(), QStringLiteral("Вера"));
        QCOMPARE(details.value(0, QStringLiteral("DatePay")).toDateTime(),
                 QDateTime(QDate(2026, 2, 1), QTime(10, 0)));
        // A moment stored in another form than the program writes counts
        // on its day, at midnight.
        const qint64 odd = f->addOperation(31, 3, 0, 1, QDateTime(QDate(2026, 2, 3), QTime(8, 0)), 0, 4, 40);
        f->exec(
            QStringLiteral("UPDATE \"NOpM\" SET \"DATE_M\" = '2026-02-03T08:00:00' WHERE \"ID_NOP_M\" = ?"),
            {odd});
        const report::ReportTable &again =
            repdays::DayDetailTable(data, QStringLiteral("E"), f->database(), scope, days);
        QCOMPARE(again.rowCount(), details.rowCount() + 1);
        const int last = again.rowCount() - 1;
        QCOMPARE(again.value(last, QStringLiteral("id_day")).toInt(), 3);
        QCOMPARE(again.value(last, QStringLiteral("DatePay")).toDateTime(),
                 QDateTime(QDate(2026, 2, 3), QTime(0, 0)));
    }

    void clientsWithActualOperationsOnly()
    {
        addFixture();
        repdays::Scope scope = folderScope(QDate(2026, 2, 1), QDate(2026, 2, 2));
        const QList<repdays::ClientRow> clients = repdays::ClientRows(f->database(), scope);
        // Вера has only a planned row; Анна's 23:59 row on the last day counts.
        QCOMPARE(clients.size(), 2);
        QCOMPARE(clients.at(0).name, QStringLiteral("Анна"));
        QCOMPARE(clients.at(1).name, QStringLiteral("Борис"));
        report::ReportData data;
        const report::ReportTable &details =
            repdays::ClientDetailTable(data, QStringLiteral("D"), f->database(), scope, clients);
        QStringList anna;
        for (int row = 0; row < details.rowCount(); ++row) {
            if (details.value(row, QStringLiteral("id_Contragent")).toInt() == 41)
                anna << details.value(row, QStringLiteral("state")).toString();
        }
        QCOMPARE(anna, (QStringList{QStringLiteral("Планируемая"), QStringLiteral("Проведено")}));

        // A client filter narrows the list; no client in the period gives none.
        scope.clients = {40};
        QCOMPARE(repdays::ClientRows(f->database(), scope).size(), 1);
        scope.start = scope.end = QDate(2026, 3, 1);
        QVERIFY(repdays::ClientRows(f->database(), scope).isEmpty());
    }

    void workbooksFromTheMainWindow()
    {
        addFixture();
        auto w = session->window();
        w->view().DateEdit1 = QDate(2026, 2, 1);
        w->view().DateEdit2 = QDate(2026, 2, 2);
        w->filters().setAccountFilter(30);
        w->FilterChange(nullptr);
        ui::ScriptedPrompt prompt;
        prompt.answer(PromptButton::Yes);
        w->actions().action(QStringLiteral("aRepDays"))->trigger();
        QCOMPARE(session->opened.size(), 1);
        const report::XlsxBook days = report::XlsxBook::read(session->opened.first());
        const QString d = QStringLiteral("По дням");
        QCOMPARE(days.cell(d, QStringLiteral("C6")).number, 100.0); // day 1 morning
        QCOMPARE(days.cell(d, QStringLiteral("D6")).number, 150.0);
        QCOMPARE(days.cell(d, QStringLiteral("C7")).text, // its operation's article
                 f->scalar(QStringLiteral("SELECT \"DESCR\" FROM \"NOp\" WHERE \"ID_NOP\" = 4")).toString());
        QCOMPARE(days.cell(d, QStringLiteral("J7")).number, 50.0);
        QCOMPARE(days.cell(d, QStringLiteral("A8")).number, 2.0); // day 2
        QCOMPARE(days.cell(d, QStringLiteral("C8")).number, 150.0);
        QCOMPARE(days.cell(d, QStringLiteral("D8")).number, 130.0);
        QCOMPARE(days.lastRow(d), 11); // three operations on day 2

        prompt.answer(PromptButton::Yes);
        w->actions().action(QStringLiteral("aRepClient"))->trigger();
        QCOMPARE(session->opened.size(), 2);
        const report::XlsxBook clients = report::XlsxBook::read(session->opened.last());
        const QString c = QStringLiteral("По клиентам");
        QCOMPARE(clients.cell(c, QStringLiteral("A6")).text, QStringLiteral("Анна"));
        QCOMPARE(clients.cell(c, QStringLiteral("L7")).text, QStringLiteral("Планируемая"));
        QCOMPARE(clients.cell(c, QStringLiteral("A9")).text, QStringLiteral("Борис"));
        QCOMPARE(clients.cell(c, QStringLiteral("J10")).number, 50.0);
        QCOMPARE(clients.cell(c, QStringLiteral("M11")).formula, QStringLiteral("SUM(M7:M10)"));
    }

    // "Итого" of the client report counts in the report's currency at each
    // row's own rate, and leaves the planned rows out. Анна, February:
    // +1000 RUR, +10 USD at 95 (950), -200 RUR, -500 planned.
    void clientTotalsInTheReportCurrency_data()
    {
        QTest::addColumn<int>("currency");
        QTest::addColumn<double>("income");
        QTest::addColumn<double>("expense");
        QTest::newRow("roubles") << 1 << 1950.0 << 200.0;
        QTest::newRow("dollars at 2") << 2 << 975.0 << 100.0;
    }
    void clientTotalsInTheReportCurrency()
    {
        QFETCH(int, currency);
        QFETCH(double, income);
        QFETCH(double, expense);
        f->addAccount(31, QStringLiteral("Кошелек"), false, 2, 1, 0);
        setClientName(41, QStringLiteral("Анна"));
        f->setRate(2, 2);
        f->exec(QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (2, 2, ?)"),
                {QDate::currentDate().addDays(-1)});
        f->addOperation(31, 1000, 0, 1, dayAt(1, 10), 0, 4, 41);
        const qint64 dollars = f->addOperation(31, 10, 0, 2, dayAt(2, 10), 0, 4, 41);
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"Curs\" = 95 WHERE \"ID_NOP_M\" = ?"), {dollars});
        f->addOperation(31, 0, 200, 1, dayAt(3, 10), 0, 4, 41);
        f->addOperation(31, 0, 500, 1, dayAt(4, 10), 1, 4, 41);
        f->reloadAll();
        auto w = session->window();
        w->view().DateEdit1 = QDate(2026, 2, 1);
        w->view().DateEdit2 = QDate(2026, 2, 28);
        w->filters().setAccountFilter(31);
        w->accountInfo().SelectPanelCurrency(currency);
        w->FilterChange(nullptr);
        ui::ScriptedPrompt prompt;
        prompt.answer(PromptButton::Yes);
        w->actions().action(QStringLiteral("aRepClient"))->trigger();
        QCOMPARE(session->opened.size(), 1);
        const report::XlsxBook book = report::XlsxBook::read(session->opened.first());
        const QString c = QStringLiteral("По клиентам");
        QCOMPARE(book.cell(c, QStringLiteral("A6")).text, QStringLiteral("Анна"));
        QCOMPARE(book.cell(c, QStringLiteral("A11")).text, QStringLiteral("Итого"));
        // The totals stand under the report currency's columns and sum
        // exactly the four detail rows.
        QCOMPARE(book.cell(c, QStringLiteral("M11")).formula, QStringLiteral("SUM(M7:M10)"));
        QCOMPARE(book.cell(c, QStringLiteral("N11")).formula, QStringLiteral("SUM(N7:N10)"));
        double in = 0, out = 0;
        for (int row = 7; row <= 10; ++row) {
            in += book.cell(c, QStringLiteral("M%1").arg(row)).number;
            out += book.cell(c, QStringLiteral("N%1").arg(row)).number;
        }
        QCOMPARE(in, income);
        QCOMPARE(out, expense);
        // The planned row is listed, with nothing in the report's currency.
        QCOMPARE(book.cell(c, QStringLiteral("L10")).text, QStringLiteral("Планируемая"));
        QVERIFY(book.cell(c, QStringLiteral("N10")).text.isEmpty());
        QCOMPARE(book.cell(c, QStringLiteral("N10")).number, 0.0);
    }
};

LEDGORA_TEST(TestDayReports)
#include "tst_dayreports.moc"
