#include "AppPaths.h"
#include "ColorNumbers.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "FormatFloat.h"
#include "GridFooter.h"
#include "GridLayoutFile.h"
#include "GridNavigator.h"
#include "GroupingProxyModel.h"
#include "IniFile.h"
#include "JournalColumnProvider.h"
#include "JournalGrid.h"
#include "JournalRules.h"
#include "JournalViewFilter.h"
#include "Languageconst.h"
#include "MainContext.h"
#include "MainRefresh.h"
#include "OperationSums.h"
#include "ScriptedPrompt.h"
#include "Servis.h"
#include "TestRegistry.h"
#include "helper_mainfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QListWidget>
#include <QMimeData>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <limits>
#include <sqlite3.h>

// The journal grid over a real data folder: three rouble operations in
// March 2024 (income 1234.5 and 10, expense 2000.25).
class TestJournalGrid : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<MainFixture> f;
    std::unique_ptr<MainContext> context;
    std::unique_ptr<MainRefresh> refresh;
    std::unique_ptr<JournalGrid> grid;

    QString money(double value) { return programLocale().toString(value, 'f', 2); }

    // `count` operations i = 1, 2, ... spread over March 2024 out of the
    // order of their ids, each in the account `account` (SQL over i) gives.
    void addScatteredOperations(int count, const char *account)
    {
        f->exec(QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO \"NOpM\" (\"ID_NOP\", \"IN\", \"OUT\", \"Valuta\", \"Curs\", "
                    "\"PLAN_IND\", \"DATE_M\", \"Schet\", \"CLIENT\") SELECT 4, i % 7, 1 + i % 50, 1, "
                    "1, 0, datetime('2024-03-01 08:00:00', '+' || (i * 7919 % %2 * 400) || ' seconds'), "
                    "%3, i % 3 FROM n")
                    .arg(count)
                    .arg(count + 1)
                    .arg(QString::fromLatin1(account)));
    }

    // A card account (3) beside the main one holding every fifth of 6,000
    // scattered operations, the journal read 40 rows at a time.
    void addCardBookReadOnDemand()
    {
        f->addAccount(3, QStringLiteral("карта"), false, 2, 1, 0);
        addScatteredOperations(6000, "CASE i % 5 WHEN 0 THEN 3 ELSE 1 END");
        f->dm().Query1->setFetchOnDemand(40);
    }

    // The account box set to `account`, the journal read again and left
    // with rows to read.
    void chooseAccountReadOnDemand(int account)
    {
        context->view.accountFilterId = account;
        QVERIFY(refresh->run());
        QVERIFY(f->dm().Query1->canFetchMore());
    }

    // Each group's caption, then the footer's income, expense and balance.
    QStringList groupsAndFooters()
    {
        const ui::GroupingProxyModel &proxy = *grid->proxy();
        QStringList texts;
        for (int at = 0; at < proxy.rowCount(); ++at)
            texts << proxy.index(at, 0).data().toString();
        for (const char *field : {"IN", "OUT", "ClientName_copy"})
            texts << grid->footerText(QString::fromLatin1(field));
        return texts;
    }

    // The display currency `currency` at `rate`, as the currency box sets it.
    void showIn(int currency, double rate)
    {
        f->dm().WorkCurrencyID = currency;
        f->dm().WorkCurrencyRate = rate;
        f->dm().Query1->recalculate();
    }

    // More rows written than a save writes: the journal's columns are read
    // afresh.
    static constexpr const char *EveryRowRead =
        "UPDATE \"NOpM\" SET \"OUT\" = \"OUT\" WHERE \"ID_NOP_M\" <= 100";

    // `sql` written, and the journal read again after it.
    void writeAndReadAgain(const char *sql)
    {
        f->exec(sql);
        f->reloadAll();
        QTRY_VERIFY(!f->dm().Query1->isStale());
        QVERIFY(refresh->run());
    }

    // The ids of the journal's rows as the grid shows them.
    QStringList shownIds()
    {
        const ui::GroupingProxyModel &proxy = *grid->proxy();
        const int id = f->dm().Query1->fieldByName(QStringLiteral("ID_NOP_M")).index();
        QStringList ids;
        for (int row = 0; row < proxy.rowCount(); ++row)
            ids << f->dm().Query1->valueAt(proxy.sourceRowOf(proxy.index(row, 0)), id).toString();
        return ids;
    }

    // The ids of the operations `where` keeps by their expense, `order` (no
    // expense first up, last down), ties in the journal's order.
    QStringList idsByExpense(const char *where, const char *order)
    {
        return f
            ->scalar(QStringLiteral("SELECT group_concat(id, ' ') FROM (SELECT \"ID_NOP_M\" AS id "
                                    "FROM \"NOpM\" WHERE %1 ORDER BY \"OUT\" %2, \"DATE_M\", "
                                    "\"CLIENT\", rowid)")
                         .arg(QString::fromLatin1(where), QString::fromLatin1(order)))
            .toString()
            .split(QLatin1Char(' '));
    }

    // Each row the engine reads in a pass (a few columns, not a row a grid
    // shows whole) with the column `name` (or any of "a|b") counted in
    // `reads` while the guard returned lives.
    static auto countColumnReads(TDM &dm, int &reads, const char *name)
    {
        struct Counter {
            int *reads;
            QList<QByteArray> names;
        };
        auto counter = std::make_shared<Counter>(Counter{&reads, QByteArray(name).split('|')});
        sqlite3 *handle = dm.database().handle();
        sqlite3_trace_v2(
            handle, SQLITE_TRACE_ROW,
            [](unsigned, void *context, void *row, void *) {
                auto *counting = static_cast<Counter *>(context);
                auto *statement = static_cast<sqlite3_stmt *>(row);
                const int columns = sqlite3_column_count(statement);
                for (int i = 0; i < columns && columns < 10; ++i)
                    *counting->reads +=
                        counting->names.contains(QByteArray(sqlite3_column_name(statement, i)));
                return 0;
            },
            counter.get());
        return qScopeGuard([handle, counter] { sqlite3_trace_v2(handle, 0, nullptr, nullptr); });
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<MainFixture>();
        f->addOperation(1, 1234.5, 0, 1, QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
        f->addOperation(1, 0, 2000.25, 1, QDateTime(QDate(2024, 3, 6), QTime(10, 0)));
        f->addOperation(1, 10, 0, 1, QDateTime(QDate(2024, 3, 7), QTime(10, 0)));
        context = std::make_unique<MainContext>();
        context->view.DateEdit1 = QDate(2024, 3, 1);
        context->view.DateEdit2 = QDate(2024, 3, 31);
        refresh = std::make_unique<MainRefresh>(*context, f->dm());
        QVERIFY(refresh->run());
        grid = std::make_unique<JournalGrid>(f->dm());
    }
    void cleanup()
    {
        grid.reset();
        refresh.reset();
        context.reset();
        f.reset();
    }

    void columnsInOrder()
    {
        const QStringList fields = JournalGrid::columnFields();
        QCOMPARE(fields.first(), QStringLiteral("PLAN_IND"));
        QCOMPARE(fields.indexOf(QStringLiteral("IN")) + 1, fields.indexOf(QStringLiteral("OUT")));
        for (const QString &field : fields) {
            const int column = grid->columnOf(field);
            QVERIFY2(column >= 0, qPrintable(field));
            QCOMPARE(grid->view()->isColumnHidden(column), JournalGrid::hiddenFields().contains(field));
        }
        QCOMPARE(grid->model()->rowCount(), 3);
    }

    // Hand sums: income 1244.50, expense 2000.25, balance -755.75 (red).
    // The footer writes with the language file's masks: ",0.00" for income and
    // expense, "'ост.= ',0.00 '<display currency>'" for the balance; grouped
    // by client, a group row shows the client's profit.
    void footerSums()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale::c());
        f->dm().SetJournalTexts();
        f->dm().WorkCurrencyText = QStringLiteral("ед.");
        QCOMPARE(grid->model()->index(0, grid->columnOf("Curs")).data().toString(), QStringLiteral("1"));
        QCOMPARE(grid->footerText(QStringLiteral("IN")), QStringLiteral("1\u00A0244,50"));
        QCOMPARE(grid->footerText(QStringLiteral("OUT")), QStringLiteral("2\u00A0000,25"));
        QCOMPARE(grid->footerText(QStringLiteral("DateOnly")), QStringLiteral("3"));
        QCOMPARE(grid->footerText(QStringLiteral("ClientName_copy")), QStringLiteral("-ост.= 755,75 ед."));

        grid->setGroupFields({QStringLiteral("ClientName_copy")});
        const QString caption = grid->proxy()->index(0, 0).data().toString();
        QVERIFY2(caption.contains(QStringLiteral("приб. = -755,75")), qPrintable(caption));
        QVERIFY2(!caption.contains(QStringLiteral("(+) = ")), qPrintable(caption));
        grid->setGroupFields({QStringLiteral("SchetText")});
        const QString byAccount = grid->proxy()->index(0, 0).data().toString();
        QVERIFY2(byAccount.contains(QStringLiteral("(+) = 1244,50")) &&
                     !byAccount.contains(QStringLiteral("приб.")),
                 qPrintable(byAccount));
        QLocale::setDefault(previous);
    }

    // A total wider than its column widens the column once the footer is
    // painted, whatever room the cells beside it leave: the expense total of
    // a big book read "18 176 145…". A total that fits keeps its column.
    void footerTotalIsNeverCut()
    {
        grid.reset();
        f->addOperation(1, 0, 18176145678.91, 1, QDateTime(QDate(2024, 3, 8), QTime(10, 0)));
        QVERIFY(refresh->run());
        grid = std::make_unique<JournalGrid>(f->dm());
        grid->resize(1200, 400);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        const int out = grid->columnOf(QStringLiteral("OUT"));
        const int in = grid->columnOf(QStringLiteral("IN"));
        const int inWidth = grid->view()->header()->sectionSize(in);
        ui::GridFooter *footer = grid->footer();
        const QString total = grid->footerText(QStringLiteral("OUT"));
        QCOMPARE(total, QStringLiteral("18\u00A0176\u00A0147\u00A0679,16"));
        const auto drawn = [&] {
            return footer->fontMetrics().elidedText(total, Qt::ElideRight, footer->textArea(out).width());
        };
        QTRY_COMPARE(drawn(), total);
        QCOMPARE(grid->view()->header()->sectionSize(in), inWidth);
    }

    // A journal longer than the rows it reads at once takes its footer from
    // the engine, with the rounding of each row's own amounts. Account 1 in
    // March, besides the three rouble rows above: 300 expenses of 1.20 and
    // ten incomes of 2.50 in currency 2 at a stored rate of 90.3333, each
    // 225.83325 -> 225.83. Outside the filter: 50 expenses of 7 on account 3
    // and one of 9 on account 1 in February.
    //   income  1234.50 + 10 + 10 * 225.83 = 3502.80 (unrounded rows: 3502.83)
    //   expense 2000.25 + 300 * 1.20       = 2360.25
    // Shown in a currency of rate 5, each row is divided and rounded:
    //   income  246.90 + 2.00 + 10 * 45.17 (45.166) = 700.60
    //   expense 400.05 + 300 * 0.24                  = 472.05
    void footerOverRowsNotReadYet()
    {
        TDM &dm = f->dm();
        f->addAccount(3, QStringLiteral("Карта"), false, 2, 1, 0);
        const QString insert =
            QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\", \"IN\", \"OUT\", \"Valuta\", "
                           "\"Curs\", \"PLAN_IND\", \"DATE_M\", \"Schet\", \"CLIENT\") "
                           "VALUES (4, ?, ?, ?, ?, 0, ?, ?, 1)");
        const QDateTime march(QDate(2024, 3, 10), QTime(9, 0));
        for (int i = 0; i < 300; ++i)
            f->exec(insert, {QVariant(), 1.2, 1, 1, march.addSecs(i), 1});
        for (int i = 0; i < 10; ++i)
            f->exec(insert, {2.5, QVariant(), 2, 90.3333, march.addSecs(1000 + i), 1});
        for (int i = 0; i < 50; ++i)
            f->exec(insert, {QVariant(), 7.0, 1, 1, march.addSecs(2000 + i), 3});
        f->exec(insert, {QVariant(), 9.0, 1, 1, QDateTime(QDate(2024, 2, 10), QTime(9, 0)), 1});
        context->view.accountFilterId = 1;
        QVERIFY(refresh->run());
        const db::Table &journal = *dm.Query1;
        QCOMPARE(journal.recordCount(), 313);
        QVERIFY(journal.heldRowCount() < journal.recordCount());

        ui::GroupingProxyModel &proxy = *grid->proxy();
        const auto footer = [&](const char *field) {
            return RoundDigits(
                proxy.footerValue(grid->model()->columnOf(QLatin1String(field)), ui::SummaryKind::Sum), 2);
        };
        QCOMPARE(footer("IN_Currency"), 3502.80);
        QCOMPARE(footer("OUT_Currency"), 2360.25);
        QCOMPARE(footer("Ballance_Currency"), 1142.55);
        QCOMPARE(grid->footerText(QStringLiteral("DateOnly")), QStringLiteral("313"));

        dm.WorkCurrencyID = 2;
        dm.WorkCurrencyRate = 5.0;
        dm.Query1->recalculate();
        QCOMPARE(footer("IN_Currency"), 700.60);
        QCOMPARE(footer("OUT_Currency"), 472.05);
        dm.WorkCurrencyID = 1;
        dm.WorkCurrencyRate = 1.0;
        dm.Query1->recalculate();
        QCOMPARE(footer("OUT_Currency"), 2360.25);

        // A new row in the filter: the sums follow it, also when the same
        // journal is shown again.
        f->exec(insert, {QVariant(), 100.0, 1, 1, march.addSecs(3000), 1});
        QVERIFY(refresh->run());
        QCOMPARE(footer("OUT_Currency"), 2460.25);
        QCOMPARE(grid->footerText(QStringLiteral("DateOnly")), QStringLiteral("314"));
        QVERIFY(refresh->run());
        QCOMPARE(footer("OUT_Currency"), 2460.25);
        // Every account: account 3's 50 * 7 join in.
        context->view.accountFilterId = 0;
        QVERIFY(refresh->run());
        QCOMPARE(footer("OUT_Currency"), 2810.25);
        QCOMPARE(grid->footerText(QStringLiteral("DateOnly")), QStringLiteral("364"));
    }

    // The footer over a whole account or the whole book comes from the sums
    // kept in the file; it must show what the rows show. Account 1 besides
    // the three rouble rows of March (+1234.50, -2000.25, +10.00):
    //   Feb 10  -9.00                         before the period
    //   Feb 20  +1.005 -> 1.00                first days of the period
    //   Mar 10  10 * +2.5 in currency 2 at a stored 90.3333 -> 10 * 225.83
    //   Mar 12  -0.125 -> 0.13
    //   Mar 15  +40.00 planned
    //   Apr 5   -2.675 -> 2.68                last days of the period
    //   Apr 20  +500.00                       after the period
    //   no date +77.00                        in no period
    // and account 3: 5 * -7.00 in March. Period Feb 15 to Apr 10, account 1:
    //   income  1.00 + 1234.50 + 10.00 + 2258.30 + 40.00 = 3543.80
    //   expense 2000.25 + 0.13 + 2.68                     = 2003.06, 17 rows
    void footerFromKeptSums()
    {
        TDM &dm = f->dm();
        // Pages of a few rows: the journal counts its rows at each reading,
        // from the sums also after a write.
        dm.Query1->setFetchOnDemand(4);
        dm.EngineCountRows = 0;
        f->addAccount(3, QStringLiteral("Карта"), false, 2, 1, 0);
        const QString insert = QStringLiteral(
            "INSERT INTO \"NOpM\" (\"ID_NOP\", \"IN\", \"OUT\", \"Valuta\", \"Curs\", "
            "\"PLAN_IND\", \"DATE_M\", \"Schet\", \"CLIENT\") VALUES (4, ?, ?, ?, ?, ?, ?, ?, 1)");
        const auto at = [](int month, int day) { return QDateTime(QDate(2024, month, day), QTime(9, 0)); };
        const QVariant none;
        f->exec(insert, {none, 9.0, 1, 1, 0, at(2, 10), 1});
        f->exec(insert, {1.005, none, 1, 1, 0, at(2, 20), 1});
        for (int i = 0; i < 10; ++i)
            f->exec(insert, {2.5, none, 2, 90.3333, 0, at(3, 10).addSecs(i), 1});
        f->exec(insert, {none, 0.125, 1, 1, 0, at(3, 12), 1});
        f->exec(insert, {40.0, none, 1, 1, 1, at(3, 15), 1});
        f->exec(insert, {none, 2.675, 1, 1, 0, at(4, 5), 1});
        f->exec(insert, {500.0, none, 1, 1, 0, at(4, 20), 1});
        f->exec(insert, {77.0, none, 1, 1, 0, none, 1});
        for (int i = 0; i < 5; ++i)
            f->exec(insert, {none, 7.0, 1, 1, 0, at(3, 8).addSecs(i), 3});
        context->view.DateEdit1 = QDate(2024, 2, 15);
        context->view.DateEdit2 = QDate(2024, 4, 10);
        context->view.accountFilterId = 1;
        const QStringList names{QStringLiteral("IN_Currency"), QStringLiteral("OUT_Currency"),
                                QStringLiteral("Ballance_Currency")};
        // The sums as the footer shows them, and the same read row by row.
        const auto sums = [&](bool kept) {
            std::vector<double> values;
            if (kept)
                return dm.JournalTotalsFromSums(names, values) ? values : std::vector<double>{};
            datastore::OperationSums::drop(dm.database());
            const bool read = dm.JournalTotals(names, values);
            datastore::OperationSums::ensure(dm.database());
            return read ? values : std::vector<double>{};
        };
        const auto check = [&](double in, double out, int rows) {
            QVERIFY(refresh->run());
            QCOMPARE(dm.Query1->recordCount(), rows);
            // The count comes from the kept sums, and the engine agrees.
            QCOMPARE(dm.JournalCountFromSums(), std::optional<qint64>(rows));
            {
                db::Statement count(dm.database(),
                                    QStringLiteral("SELECT COUNT(*) ") + dm.Query1->fromWhereSql());
                count.bindAll(dm.Query1->selectParams());
                QVERIFY(count.step());
                QCOMPARE(count.int64(0), qint64(rows));
            }
            const std::vector<double> kept = sums(true);
            QCOMPARE(kept.size(), size_t(3));
            QCOMPARE(RoundDigits(kept[0], 2), in);
            QCOMPARE(RoundDigits(kept[1], 2), out);
            QCOMPARE(RoundDigits(kept[2], 2), RoundDigits(in - out, 2));
            const std::vector<double> read = sums(false);
            QCOMPARE(read.size(), size_t(3));
            for (size_t i = 0; i < 3; ++i)
                QCOMPARE(RoundDigits(read[i], 2), RoundDigits(kept[i], 2));
            QCOMPARE(grid->footerText(QStringLiteral("DateOnly")), QString::number(rows));
        };
        check(3543.80, 2003.06, 17);
        // Every account: account 3's 35.00 joins in.
        context->view.accountFilterId = 0;
        check(3543.80, 2038.06, 22);
        // Every date ("Все по счету"): February's 9.00 and April's 500.00.
        context->view.accountFilterId = 1;
        context->view.startBoundOn = false;
        context->view.endBoundOn = false;
        check(4043.80, 2012.06, 19);
        // A write just made shows at once: an expense of 100.00 in March.
        f->exec(insert, {none, 100.0, 1, 1, 0, at(3, 20), 1});
        check(4043.80, 2112.06, 20);
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"OUT\" = 50 WHERE \"OUT\" = 100"));
        check(4043.80, 2062.06, 20);
        // A row kept in view outside the filter counts: account 3's first.
        dm.Query1->setSeekOutsideFilter(true);
        const qint64 other =
            f->scalar(QStringLiteral("SELECT MIN(\"ID_NOP_M\") FROM \"NOpM\" WHERE \"Schet\" = 3"))
                .toLongLong();
        QVERIFY(dm.Query1->locate(QStringLiteral("ID_NOP_M"), other));
        std::vector<double> pinned;
        QVERIFY(dm.JournalTotalsFromSums(names, pinned));
        QCOMPARE(RoundDigits(pinned[1], 2), 2069.06);
        QCOMPARE(dm.JournalCountFromSums(), std::optional<qint64>(21));
        dm.Query1->setSeekOutsideFilter(false);
        context->view.startBoundOn = true;
        context->view.endBoundOn = true;

        // Totals at today's rates: currency 2 is at 91 today, so its rows
        // are rounded at 91 (2.5 * 91 = 227.50) and read one by one; the
        // rouble rows still come from the sums (March's expense is 50.00
        // now).
        f->setRate(2, 91);
        f->exec(QStringLiteral("UPDATE \"Family\" SET \"TagSys2\" = 1"));
        f->reloadAll();
        check(3560.50, 2053.06, 18);
        // The same in a display currency of rate 5: the dollar rows at 227.50
        // / 5 = 45.50 each (0.20 + 246.90 + 2.00 + 455.00 + 8.00).
        dm.WorkCurrencyID = 2;
        dm.WorkCurrencyRate = 5.0;
        {
            const std::vector<double> kept = sums(true), read = sums(false);
            QCOMPARE(kept.size(), size_t(3));
            QCOMPARE(RoundDigits(kept[0], 2), 712.10);
            for (size_t i = 0; i < 3; ++i)
                QCOMPARE(RoundDigits(read[i], 2), RoundDigits(kept[i], 2));
        }
        dm.WorkCurrencyID = 1;
        dm.WorkCurrencyRate = 1.0;
        f->exec(QStringLiteral("UPDATE \"Family\" SET \"TagSys2\" = 0"));
        f->reloadAll();

        // In a display currency of rate 5 every row is divided and rounded
        // again (0.20 + 246.90 + 2.00 + 10 * 45.17 + 8.00; 400.05 + 0.03 +
        // 10.00 + 0.54), not the sums (2258.30 / 5 = 451.66 for the ten
        // dollar rows, 0.13 / 5 = 0.026): groups of each row's own figure
        // answer, as the rows do. The base columns are not shown there.
        dm.WorkCurrencyID = 2;
        dm.WorkCurrencyRate = 5.0;
        std::vector<double> shown;
        QVERIFY(dm.JournalTotalsFromSums(names, shown));
        QCOMPARE(RoundDigits(shown[0], 2), 708.80);
        QCOMPARE(RoundDigits(shown[1], 2), 410.62);
        QCOMPARE(RoundDigits(shown[2], 2), 298.18);
        const std::vector<double> read = sums(false);
        for (size_t i = 0; i < 3; ++i)
            QCOMPARE(RoundDigits(read[i], 2), RoundDigits(shown[i], 2));
        QVERIFY(!dm.JournalTotalsFromSums({QStringLiteral("InRUS")}, shown));
        dm.WorkCurrencyID = 1;
        dm.WorkCurrencyRate = 1.0;
    }

    // Kept sums another program left behind the operations (two rows
    // counted twice) are found when the folder is connected, before any
    // view reads them, and made anew: the journal counts what the book holds.
    void staleKeptSumsAreMadeAnew()
    {
        TDM &dm = f->dm();
        dm.Query1->setFetchOnDemand(1);
        f->exec(QStringLiteral("UPDATE \"%1\" SET \"Rows\" = \"Rows\" + 2")
                    .arg(datastore::OperationSums::tableName()));
        QVERIFY(!datastore::OperationSums::agrees(dm.database()));
        dm.UpgradeSchema(); // as every connection runs it
        QVERIFY(datastore::OperationSums::agrees(dm.database()));
        QVERIFY(dm.OperationSumsAgree());
        QVERIFY(refresh->run());
        QCOMPARE(dm.Query1->recordCount(), 3);
        QCOMPARE(dm.JournalCountFromSums(), std::optional<qint64>(3));
        QCOMPARE(grid->footerText(QStringLiteral("IN")), QStringLiteral("1\u00A0244,50"));
    }

    // The kept groups are read again after every write, also after a write
    // that was rolled back after they were read inside its transaction.
    void countFollowsWritesAndRollbacks()
    {
        TDM &dm = f->dm();
        dm.Query1->setFetchOnDemand(1);
        dm.EngineCountRows = 0;
        QCOMPARE(dm.JournalCountFromSums(), std::optional<qint64>(3));
        {
            db::Transaction undone(dm.database());
            f->addOperation(1, 5, 0, 1, QDateTime(QDate(2024, 3, 9), QTime(10, 0)));
            QCOMPARE(dm.JournalCountFromSums(), std::optional<qint64>(4));
        }
        QCOMPARE(dm.JournalCountFromSums(), std::optional<qint64>(3));
        f->addOperation(1, 5, 0, 1, QDateTime(QDate(2024, 3, 9), QTime(10, 0)));
        f->addOperation(1, 5, 0, 1, QDateTime(QDate(2024, 4, 9), QTime(10, 0)));
        QCOMPARE(dm.JournalCountFromSums(), std::optional<qint64>(4));
        // A short journal after a write: the groups it wrote are read back
        // at once, so the sums still count it, rightly.
        dm.EngineCountRows = 100;
        f->addOperation(1, 5, 0, 1, QDateTime(QDate(2024, 3, 10), QTime(10, 0)));
        QCOMPARE(dm.JournalCountFromSums(), std::optional<qint64>(5));
        QVERIFY(refresh->run());
        QCOMPARE(dm.Query1->recordCount(), 5);
    }

    // The kept groups of some accounts are read once, and again only after a
    // write (or a rollback): each reading of such a journal (a tab switch
    // back, its count, its footer) asked the file for all their groups.
    void keptGroupsOfSomeAccountsAreReadAgainOnlyAfterAWrite()
    {
        TDM &dm = f->dm();
        dm.EngineCountRows = 0;
        context->view.accountFilterId = 1;
        QVERIFY(refresh->run());
        QCOMPARE(dm.JournalCountFromSums(), std::optional<qint64>(3));
        struct Reads {
            QByteArray table;
            int count = 0;
        } reads{datastore::OperationSums::tableName().toUtf8()};
        sqlite3_trace_v2(
            dm.database().handle(), SQLITE_TRACE_STMT,
            [](unsigned, void *context, void *statement, void *) {
                auto *r = static_cast<Reads *>(context);
                if (QByteArray(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))).contains(r->table))
                    ++r->count;
                return 0;
            },
            &reads);
        const auto untraced =
            qScopeGuard([&dm] { sqlite3_trace_v2(dm.database().handle(), 0, nullptr, nullptr); });
        QCOMPARE(dm.JournalCountFromSums(), std::optional<qint64>(3));
        QCOMPARE(reads.count, 0);
        f->addOperation(1, 5, 0, 1, QDateTime(QDate(2024, 3, 9), QTime(10, 0)));
        QCOMPARE(dm.JournalCountFromSums(), std::optional<qint64>(4));
        {
            db::Transaction undone(dm.database());
            f->addOperation(1, 5, 0, 1, QDateTime(QDate(2024, 3, 10), QTime(10, 0)));
            QCOMPARE(dm.JournalCountFromSums(), std::optional<qint64>(5));
        }
        QCOMPARE(dm.JournalCountFromSums(), std::optional<qint64>(4));
        QVERIFY(refresh->run());
        QCOMPARE(dm.Query1->recordCount(), 4);
    }

    // A write reads back from the kept sums only the groups it changed, not
    // every group of the book, and the count and footer still add up to
    // what the rows give: an insert, an edit of the amount, a move to
    // another month and a delete, over a book of 40 months.
    void writeReadsBackOnlyItsGroups()
    {
        TDM &dm = f->dm();
        dm.EngineCountRows = 0;
        context->view.DateEdit1 = QDate(2021, 1, 1);
        context->view.DateEdit2 = QDate(2024, 12, 31);
        for (int month = 0; month < 40; ++month)
            f->addOperation(1, 1, 0, 1, QDateTime(QDate(2021, 1, 5).addMonths(month), QTime(9, 0)));
        QVERIFY(refresh->run());
        QVERIFY(dm.JournalCountFromSums());
        struct Reads {
            QByteArray table;
            int rows = 0;
        } reads{datastore::OperationSums::tableName().toUtf8()};
        sqlite3_trace_v2(
            dm.database().handle(), SQLITE_TRACE_ROW,
            [](unsigned, void *context, void *statement, void *) {
                auto *r = static_cast<Reads *>(context);
                if (QByteArray(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))).contains(r->table))
                    ++r->rows;
                return 0;
            },
            &reads);
        const auto untraced =
            qScopeGuard([&dm] { sqlite3_trace_v2(dm.database().handle(), 0, nullptr, nullptr); });
        const qint64 added = f->addOperation(1, 7, 0, 1, QDateTime(QDate(2022, 6, 9), QTime(10, 0)));
        const QString into = QStringLiteral("UPDATE \"NOpM\" SET %1 WHERE \"ID_NOP\" = %2");
        const struct {
            QString sql;
            int groups;
        } writes[] = {
            {QString(), 1},
            {into.arg(QStringLiteral("\"IN\" = 12.5")).arg(added), 1},
            {into.arg(QStringLiteral("\"DATE_M\" = '2023-02-01 10:00:00'")).arg(added), 2},
            {QStringLiteral("DELETE FROM \"NOpM\" WHERE \"ID_NOP\" = %1").arg(added), 1},
        };
        for (const auto &write : writes) {
            if (!write.sql.isEmpty())
                f->exec(write.sql);
            reads.rows = 0;
            QVERIFY(refresh->run());
            const std::optional<qint64> count = dm.JournalCountFromSums();
            std::vector<double> sums;
            QVERIFY(dm.JournalTotalsFromSums({QStringLiteral("InRUS")}, sums));
            QVERIFY2(reads.rows <= write.groups, qPrintable(write.sql));
            const qint64 rows = f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"DATE_M\" >= "
                                                         "'2021-01-01' AND \"DATE_M\" < '2025-01-01'"))
                                    .toLongLong();
            QCOMPARE(count, std::optional<qint64>(rows));
            QCOMPARE(dm.Query1->recordCount(), rows);
            QCOMPARE(sums[0], f->scalar(QStringLiteral("SELECT TOTAL(\"IN\") FROM \"NOpM\" WHERE \"DATE_M\" "
                                                       ">= '2021-01-01' AND \"DATE_M\" < '2025-01-01'"))
                                  .toDouble());
        }
    }

    // A date stored without its time lies inside March for the filter, but
    // its month alone cannot tell on which side of a bound such a form falls:
    // the footer reads the rows of that account (2000.25 + 5.00).
    void footerOverAnOddDateReadsTheRows()
    {
        TDM &dm = f->dm();
        f->exec(QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\", \"OUT\", \"Valuta\", \"Curs\", \"DATE_M\", "
                               "\"Schet\", \"CLIENT\") VALUES (4, 5, 1, 1, '2024-03-15', 1, 1)"));
        context->view.accountFilterId = 1;
        QVERIFY(refresh->run());
        QCOMPARE(dm.Query1->recordCount(), 4);
        QVERIFY(!dm.JournalCountFromSums()); // nor is the count taken from the sums
        const QStringList names{QStringLiteral("OUT_Currency")};
        std::vector<double> sums;
        QVERIFY(!dm.JournalTotalsFromSums(names, sums));
        QVERIFY(dm.JournalTotals(names, sums));
        QCOMPARE(RoundDigits(sums[0], 2), 2005.25);
    }

    void selectionSums()
    {
        grid->setMultiSelect(true);
        grid->view()->clearSelection();
        grid->selectRows({0, 1});
        QCOMPARE(grid->selectionSum(QStringLiteral("IN")), 1234.5);
        QCOMPARE(grid->selectionSum(QStringLiteral("OUT")), 2000.25);
        QCOMPARE(grid->footerText(QStringLiteral("DateOnly")), QStringLiteral("2"));
        QCOMPARE(grid->footerText(QStringLiteral("IN")), formatFloat(1234.5, QStringLiteral(",0.00")));
        grid->invertSelection();
        QCOMPARE(grid->selectedRows(), (QList<int>{2}));
        QCOMPARE(grid->footerText(QStringLiteral("IN")), QStringLiteral("10,00"));
    }

    // The read-only journal's navigator goes to the last operation and keeps
    // a bookmark that finds its operation again after the journal is read
    // anew and regrouped; the indicator marks the current row.
    void navigatorAndRowIndicator()
    {
        ui::GridNavigator *bar = grid->navigator();
        QVERIFY(bar);
        QCOMPARE(bar->button(ui::NavigatorButton::First), nullptr);
        QCOMPARE(bar->button(ui::NavigatorButton::Insert), nullptr);
        QCOMPARE(bar->button(ui::NavigatorButton::Last)->toolTip(), QStringLiteral("Последняя запись"));
        bar->trigger(ui::NavigatorButton::Last);
        QCOMPARE(grid->currentRow(), 2);
        QVERIFY(!bar->button(ui::NavigatorButton::Last)->isEnabled());
        QCOMPARE(grid->rowIndicator()->markOf(grid->view()->currentIndex()), ui::RowIndicator::Mark::Current);
        QCOMPARE(grid->rowIndicator()->markOf(grid->proxy()->indexOfSourceRow(0, 0)),
                 ui::RowIndicator::Mark::None);

        grid->view()->setCurrentIndex(grid->proxy()->indexOfSourceRow(1, 0));
        const QVariant expense = grid->model()->dataset()->fieldByName(QStringLiteral("ID_NOP_M")).value();
        QVERIFY(!bar->button(ui::NavigatorButton::GotoBookmark)->isEnabled());
        bar->trigger(ui::NavigatorButton::SaveBookmark);
        QVERIFY(refresh->run());
        grid->setGroupFields({QStringLiteral("SchetText")});
        bar->trigger(ui::NavigatorButton::GotoBookmark);
        const int row = grid->currentRow();
        QVERIFY(row >= 0);
        QCOMPARE(
            grid->model()->dataset()->valueAt(row, grid->model()->dataset()->fieldByName("ID_NOP_M").index()),
            expense);
        QCOMPARE(grid->model()
                     ->dataset()
                     ->valueAt(row, grid->model()->dataset()->fieldByName("OUT").index())
                     .toDouble(),
                 2000.25);
    }

    // Numbers leave in the program's form without thousands separators.
    void copyText()
    {
        grid->setMultiSelect(true);
        grid->selectAll();
        const QStringList lines = grid->copyText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4); // header + 3 rows
        const QStringList header = lines.first().split(QLatin1Char('\t'));
        const int in = header.indexOf(
            grid->model()->headerData(grid->columnOf(QStringLiteral("IN")), Qt::Horizontal).toString());
        const int out = header.indexOf(
            grid->model()->headerData(grid->columnOf(QStringLiteral("OUT")), Qt::Horizontal).toString());
        QVERIFY(in >= 0 && out >= 0);
        QCOMPARE(lines[1].split(QLatin1Char('\t'))[in], QStringLiteral("1234,50"));
        QCOMPARE(lines[2].split(QLatin1Char('\t'))[out], QStringLiteral("2000,25"));
        QCOMPARE(lines[2].split(QLatin1Char('\t'))[in], QString());
        grid->copyToClipboard();
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        if (mime && mime->hasText()) // the offscreen clipboard may be absent
            QVERIFY(mime->text().contains(QStringLiteral("1234,50")));
    }

    void copyNumber_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("thousands") << QVariant(1234567.891) << 2 << QStringLiteral("1234567,89");
        QTest::newRow("negative") << QVariant(-1500.0) << 2 << QStringLiteral("-1500,00");
        QTest::newRow("empty") << QVariant() << 2 << QString();
        QTest::newRow("rate") << QVariant(73.25) << -4 << QStringLiteral("73,25");
        QTest::newRow("whole rate") << QVariant(1.0) << -4 << QStringLiteral("1");
    }
    void copyNumber()
    {
        QFETCH(QVariant, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(journalrules::CopyNumber(value, decimals), text);
    }

    void copyHtmlEscapes()
    {
        QCOMPARE(journalrules::CopyHtml({QStringLiteral("a")}, {{QStringLiteral("<b>&")}}),
                 QStringLiteral("<table><tr><th>a</th></tr><tr><td>&lt;b&gt;&amp;</td></tr></table>"));
        QCOMPARE(journalrules::CopyText({}, {{QStringLiteral("x\ty"), QStringLiteral("z")}}),
                 QStringLiteral("x y\tz\n"));
    }

    void rowColours_data()
    {
        QTest::addColumn<bool>("planned");
        QTest::addColumn<int>("image");
        QTest::addColumn<qint64>("background");
        QTest::addColumn<qint64>("font");
        QTest::addColumn<QColor>("wantBackground");
        const qint64 window = tcolor::clWindow;
        const qint64 text = tcolor::clWindowText;
        QTest::newRow("income, plain article") << false << 1 << window << text << toQColor(tcolor::clInfoBk);
        QTest::newRow("transfer") << false << 3 << window << text << QColor(237, 241, 250);
        QTest::newRow("expense") << false << 2 << window << text << QColor(Qt::white);
        QTest::newRow("article colour wins")
            << false << 1 << qint64(tcolor::clRed) << text << QColor(Qt::red);
        QTest::newRow("equal colours")
            << false << 2 << qint64(tcolor::clBlue) << qint64(tcolor::clBlue) << toQColor(tcolor::clBtnFace);
    }
    void rowColours()
    {
        QFETCH(bool, planned);
        QFETCH(int, image);
        QFETCH(qint64, background);
        QFETCH(qint64, font);
        QFETCH(QColor, wantBackground);
        QCOMPARE(journalrules::RowCellColours(planned, image, background, font).background, wantBackground);
    }

    void dateColours_data()
    {
        QTest::addColumn<bool>("planned");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("font");
        const QDate today(2024, 3, 13); // a Wednesday
        QTest::newRow("planned yesterday")
            << true << today.addDays(-1) << QColor(Qt::red) << QColor(Qt::yellow);
        QTest::newRow("planned today") << true << today << QColor(Qt::yellow) << QColor(Qt::gray);
        QTest::newRow("past Saturday")
            << false << QDate(2024, 3, 9) << QColor(143, 137, 197) << QColor(Qt::white);
        QTest::newRow("future Saturday")
            << false << QDate(2024, 3, 16) << QColor(133, 77, 166) << QColor(Qt::white);
        QTest::newRow("past weekday") << false << QDate(2024, 3, 11) << QColor(Qt::gray) << QColor(Qt::white);
        QTest::newRow("today weekday") << false << today << QColor(96, 96, 96) << QColor(Qt::white);
    }
    void dateColours()
    {
        QFETCH(bool, planned);
        QFETCH(QDate, date);
        QFETCH(QColor, background);
        QFETCH(QColor, font);
        const journalrules::CellColours c = journalrules::DateCellColours(planned, date, QDate(2024, 3, 13));
        QCOMPARE(c.background, background);
        QCOMPARE(c.font, font);
    }

    // Groups with their captions and footers; the footer bar follows the
    // selection; the view's filter narrows rows and sums alike.
    // Sorting and grouping a journal that reads on demand reads its columns
    // through the engine, without the rows: every column, both ways, sorted
    // and grouped, must give the rows, groups and figures that the rows read
    // into memory give. The book mixes texts that differ in case and in
    // "ё", empty and missing values, ties, a second currency, a planned row,
    // a transfer, a posting's row and an article named with a placeholder.
    void sortAndGroupWithoutReadingRows()
    {
        TDM &dm = f->dm();
        f->addAccount(3, QStringLiteral("карта"), false, 2, 1, 0);
        f->addAccount(4, QStringLiteral("Ёлка"), false, 2, 1, 0);
        f->addAccount(5, QStringLiteral("елка"), false, 2, 2, 0);
        f->exec("UPDATE \"NOp\" SET \"DESCR\" = ? WHERE \"ID_NOP\" = 4", {QStringLiteral("Аренда {год}")});
        const QStringList memos{QStringLiteral("Кофе"),
                                QStringLiteral("кофе"),
                                QStringLiteral("ёж"),
                                QStringLiteral("Еж"),
                                QString(),
                                QStringLiteral("")};
        const QVariantList amounts{QVariant(), 10.0, 0.125, 10.0, 2000.25, 3.5};
        for (int i = 0; i < 40; ++i) {
            const qint64 id =
                f->addOperation(QList<int>{1, 3, 4, 5}[i % 4], i % 3 == 0 ? amounts[i % 6].toDouble() : 0.0,
                                i % 3 == 0 ? 0.0 : amounts[(i * 7) % 6].toDouble(), i % 5 == 0 ? 2 : 1,
                                QDateTime(QDate(2024, 3, 1 + (i * 5) % 28), QTime(9 + i % 3, 0)),
                                i % 7 == 0 ? 1 : 0, 4, i % 4 == 3 ? 0 : 1 + i % 2, i % 6 == 1 ? 1 : 0);
            f->exec("UPDATE \"NOpM\" SET \"MEMO\" = ?, \"Curs\" = ?, \"IsMove\" = ?, \"id_PrvList\" = ?, "
                    "\"IN\" = CASE WHEN ? THEN NULL ELSE \"IN\" END WHERE \"ID_NOP_M\" = ?",
                    {memos[i % 6].isNull() ? QVariant() : QVariant(memos[i % 6]), i % 5 == 0 ? 90.25 : 1.0,
                     i % 11 == 0 ? 1 : 0, i % 13 == 0 ? 1 : 0, i % 9 == 4, id});
        }
        // Rows of other years make the book large beside the journal's
        // pages, which the engine then reads by the rows' places.
        f->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                "INSERT INTO \"NOpM\" (\"ID_NOP\", \"OUT\", \"Valuta\", \"Curs\", \"DATE_M\", "
                "\"Schet\", \"CLIENT\") SELECT 4, i, 1, 1, '2023-05-01 10:00:00', 1, 1 FROM n");
        f->reloadAll();
        context->view.DateEdit1 = QDate(2024, 3, 2);
        const QStringList engineFields{QStringLiteral("PLAN_IND"),
                                       QStringLiteral("Image_Type"),
                                       QStringLiteral("DateOnly"),
                                       QStringLiteral("ImageType"),
                                       QStringLiteral("NOPDESCR_Template"),
                                       QStringLiteral("IN"),
                                       QStringLiteral("OUT"),
                                       QStringLiteral("ValutaText"),
                                       QStringLiteral("Curs"),
                                       QStringLiteral("ClientName_copy"),
                                       QStringLiteral("SchetText"),
                                       QStringLiteral("MEMO"),
                                       QStringLiteral("txtDolg"),
                                       QStringLiteral("DATE_M"),
                                       QStringLiteral("fYear"),
                                       QStringLiteral("fMonth"),
                                       QStringLiteral("txtDayWeek"),
                                       QStringLiteral("txt_GroupPay_copy"),
                                       QStringLiteral("txtGroup_SH"),
                                       QStringLiteral("txtGroup_CL"),
                                       QStringLiteral("txtGroup_PR"),
                                       QStringLiteral("txtPrv")};
        ui::GroupingProxyModel &proxy = *grid->proxy();
        const int idColumn = dm.Query1->fieldByName(QStringLiteral("ID_NOP_M")).index();
        // The rows in the grid's order with every group caption and footer.
        std::function<void(const QModelIndex &, QStringList &)> walk = [&](const QModelIndex &parent,
                                                                           QStringList &out) {
            for (int row = 0; row < proxy.rowCount(parent); ++row) {
                const QModelIndex index = proxy.index(row, 0, parent);
                switch (proxy.rowKind(index)) {
                case ui::GroupingProxyModel::GroupRow:
                    out << index.data().toString() + QLatin1Char('|') +
                               index.data(ui::GroupingProxyModel::GroupValueRole).toString();
                    walk(index, out);
                    break;
                case ui::GroupingProxyModel::GroupFooterRow:
                    for (const char *field : {"IN", "OUT", "ClientName_copy", "DateOnly"})
                        out << proxy.index(row, grid->columnOf(field), parent).data().toString();
                    break;
                default:
                    out << dm.Query1->valueAt(proxy.sourceRowOf(index), idColumn).toString();
                    break;
                }
            }
        };
        QStringList readRows;
        const auto runAll = [&](bool onDemand) {
            QMap<QString, QStringList> shown;
            // Sorted by the column, grouped by it, and sorted by it inside
            // the accounts' groups.
            const QStringList ways{QStringLiteral(" sorted"), QStringLiteral(" grouped"),
                                   QStringLiteral(" by account")};
            for (const QString &field : JournalGrid::columnFields()) {
                const int column = grid->columnOf(field);
                for (const QString &way : ways) {
                    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                        grid->setGroupFields({});
                        proxy.setSortKeys({});
                        dm.Query1->refresh();
                        if (way != ways.first())
                            grid->setGroupFields({way == ways.last() ? QStringLiteral("SchetText") : field});
                        proxy.setSortKeys({{column, order}});
                        const QString name =
                            field + way +
                            (order == Qt::AscendingOrder ? QLatin1String(" up") : QLatin1String(" down"));
                        if (onDemand && engineFields.contains(field) &&
                            dm.Query1->heldRowCount() >= dm.Query1->recordCount())
                            readRows << name;
                        QStringList &out = shown[name];
                        walk({}, out);
                        for (const char *footer : {"IN", "OUT", "ClientName_copy", "DateOnly"})
                            out << grid->footerText(QString::fromLatin1(footer));
                    }
                }
            }
            grid->setGroupFields({});
            proxy.setSortKeys({});
            return shown;
        };
        // The same figures from the engine and from the rows read into memory.
        const auto engineMatchesRows = [&] {
            readRows.clear();
            dm.Query1->setFetchOnDemand(4);
            dm.Query1->refresh();
            QVERIFY(refresh->run());
            QVERIFY(dm.Query1->canFetchMore());
            const QMap<QString, QStringList> fromEngine = runAll(true);
            QVERIFY2(readRows.isEmpty(), qPrintable(readRows.join(QLatin1String(", "))));
            dm.Query1->setFetchOnDemand(0);
            QVERIFY(refresh->run());
            QVERIFY(!dm.Query1->canFetchMore());
            const QMap<QString, QStringList> fromRows = runAll(false);
            QCOMPARE(fromEngine.keys(), fromRows.keys());
            for (auto it = fromRows.cbegin(); it != fromRows.cend(); ++it) {
                const QStringList engine = fromEngine.value(it.key());
                for (qsizetype line = 0; line < std::max(engine.size(), it->size()); ++line)
                    QVERIFY2(engine.value(line) == it->value(line),
                             qPrintable(it.key() + QStringLiteral(", line %1: ").arg(line) +
                                        engine.value(line) + QStringLiteral(" instead of ") +
                                        it->value(line)));
            }
        };
        dm.Query1->setFetchOnDemand(4);
        QVERIFY(refresh->run());
        QCOMPARE(dm.Query1->recordCount(), 41);
        runAll(true);
        // What the engine read before an account renamed alone (the journal's
        // rows stay; the accounts table is read again), before two rows
        // deleted (the rest stay where they were), then before a row of the
        // journal written, must not be shown after them.
        f->exec("UPDATE \"Schet\" SET \"SchetName\" = ? WHERE \"ID\" = 5", {QStringLiteral("Арбуз")});
        f->reloadAll();
        engineMatchesRows();
        if (QTest::currentTestFailed())
            return;
        f->exec("DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" IN (SELECT \"ID_NOP_M\" FROM \"NOpM\" "
                "WHERE \"Schet\" = 4 ORDER BY \"ID_NOP_M\" DESC LIMIT 2)");
        f->reloadAll();
        engineMatchesRows();
        if (QTest::currentTestFailed())
            return;
        f->exec("UPDATE \"NOpM\" SET \"OUT\" = 4321.5, \"Schet\" = 3 WHERE \"ID_NOP_M\" = "
                "(SELECT MIN(\"ID_NOP_M\") FROM \"NOpM\" WHERE \"Schet\" = 4)");
        f->exec("UPDATE \"Schet\" SET \"SchetName\" = ? WHERE \"ID\" = 3", {QStringLiteral("Яблоко")});
        f->reloadAll();
        engineMatchesRows();
    }

    // Grouping by "Счет" a journal that reads on demand reads each row's
    // account once, with the amounts, from pages in the order they lie in
    // rather than looking every row up in the book in the journal's order;
    // sorting the groups by "Расход" then reads nothing: the amounts came
    // along. Counted in rows the engine gives and pages it reads from the file.
    void groupingByAccountReadsEachRowOnce()
    {
        TDM &dm = f->dm();
        f->addAccount(3, QStringLiteral("карта"), false, 2, 1, 0);
        // 3000 rows over March: every third on "карта", expenses of 1..50.
        f->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                "INSERT INTO \"NOpM\" (\"ID_NOP\", \"OUT\", \"Valuta\", \"Curs\", \"PLAN_IND\", "
                "\"DATE_M\", \"Schet\", \"CLIENT\") SELECT 4, 1 + i % 50, 1, 1, 0, "
                "datetime('2024-03-01 08:00:00', '+' || (i * 7919 % 3001 * 800) || ' seconds'), "
                "CASE i % 3 WHEN 0 THEN 3 ELSE 1 END, 1 FROM n");
        // A cache of a few pages: a row looked up away from the last one
        // reads its page from the file again.
        f->exec("PRAGMA cache_size = 8");
        context->view.accountFilterId = 2; // "Мои счета": both accounts
        dm.Query1->setFetchOnDemand(40);
        f->reloadAll();
        QVERIFY(refresh->run());
        QCOMPARE(dm.Query1->recordCount(), 3003);
        QVERIFY(dm.Query1->canFetchMore());
        struct Reads {
            int accounts = 0, expenses = 0;
        } reads;
        sqlite3 *handle = dm.database().handle();
        sqlite3_trace_v2(
            handle, SQLITE_TRACE_ROW,
            [](unsigned, void *context, void *row, void *) {
                auto *r = static_cast<Reads *>(context);
                auto *statement = static_cast<sqlite3_stmt *>(row);
                // The rows a grid shows are read whole; a pass reads a few columns.
                const int columns = sqlite3_column_count(statement);
                for (int i = 0; i < columns && columns < 10; ++i) {
                    const QByteArray name = sqlite3_column_name(statement, i);
                    r->accounts += name == "Schet" ? 1 : 0;
                    r->expenses += name == "OUT" ? 1 : 0;
                }
                return 0;
            },
            &reads);
        const auto untraced = qScopeGuard([handle] { sqlite3_trace_v2(handle, 0, nullptr, nullptr); });
        const auto pagesRead = [handle] {
            int misses = 0, highest = 0;
            sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 1);
            return misses;
        };
        pagesRead();
        grid->setGroupFields({QStringLiteral("SchetText")});
        QCOMPARE(reads.accounts, 3003);
        QVERIFY2(pagesRead() < 300, "rows looked up one by one");
        ui::GroupingProxyModel &proxy = *grid->proxy();
        QCOMPARE(proxy.rowCount(), 2);
        reads = {};
        QHeaderView &header = *grid->view()->header();
        header.setSortIndicator(grid->columnOf("OUT"), Qt::DescendingOrder);
        QCOMPARE(reads.expenses, 0);
        QVERIFY(dm.Query1->canFetchMore());
        // The largest expense of each group first: 50 on "карта", the
        // 2000.25 of the first days on the main account.
        for (const auto &[group, largest] : {std::pair(0, "50"), std::pair(1, "2000,25")})
            QCOMPARE(proxy.index(0, grid->columnOf("OUT"), proxy.index(group, 0)).data().toString(),
                     QString::fromLatin1(largest));
    }

    // A click on "Расход" over a book the engine gives by its accounts,
    // not in the journal's order, reads the stored income and expense alone
    // (not the rate the worked-out amounts need: the footer comes from the
    // kept sums) and puts in order only those, with their presence (the
    // rows' ids in order the table keeps), each column through the buffer
    // the one before it left (one per kind of value). 300 rows alternate
    // between accounts 1 and 3, ten of each expense, their days not in the
    // order of their ids; init's three rows (incomes of 0 expense, one of
    // 2000.25).
    void sortByAnAmountPutsInOrderOnlyWhatItRead()
    {
        TDM &dm = f->dm();
        f->addAccount(3, QStringLiteral("Карта"), false, 2, 1, 0);
        f->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                "INSERT INTO \"NOpM\" (\"ID_NOP\", \"OUT\", \"Valuta\", \"Curs\", \"DATE_M\", "
                "\"Schet\", \"CLIENT\") SELECT 4, (i * 7) % 30 + 1, 1, 1, "
                "datetime('2023-01-01 09:00:00', '+' || ((i * 13) % 300) || ' hours'), 1 + 2 * (i % 2), 1 "
                "FROM n");
        // The whole book, whose footer comes from the kept sums: the click
        // is the first pass to read the amounts.
        dm.Query1->setFetchOnDemand(4);
        f->reloadAll();
        context->view.accountFilterId = 0;
        context->view.startBoundOn = false;
        context->view.endBoundOn = false;
        QVERIFY(refresh->run());
        QVERIFY(dm.Query1->canFetchMore());
        const int rows = dm.Query1->recordCount();
        QCOMPARE(rows, 303);
        grid->resize(1200, 600);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));

        const JournalReordering before = journalReordering();
        QHeaderView *header = grid->view()->header();
        const int expense = grid->columnOf(QStringLiteral("OUT"));
        int rates = 0;
        {
            const auto untraced = countColumnReads(dm, rates, "Curs");
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(expense) + header->sectionSize(expense) / 2,
                       header->height() / 2));
        }
        QCOMPARE(rates, 0);
        const JournalReordering after = journalReordering();
        QCOMPARE(after.values - before.values, quint64(rows) * 4);
        QCOMPARE(after.buffers - before.buffers, quint64(2));

        // The rows by their expense, ties in the journal's order; the footer
        // as before the sort.
        ui::GroupingProxyModel &proxy = *grid->proxy();
        const int idColumn = dm.Query1->fieldByName(QStringLiteral("ID_NOP_M")).index();
        QStringList shown, expected;
        for (int row = 0; row < proxy.rowCount(); ++row)
            shown << dm.Query1->valueAt(proxy.sourceRowOf(proxy.index(row, 0)), idColumn).toString();
        f->exec("CREATE TEMP TABLE sorted AS SELECT \"ID_NOP_M\" AS id FROM \"NOpM\" "
                "ORDER BY COALESCE(\"OUT\", 0), \"DATE_M\"");
        for (int row = 0; row < rows; ++row)
            expected << f->scalar("SELECT id FROM sorted WHERE rowid = ?", {row + 1}).toString();
        QCOMPARE(shown, expected);
        QCOMPARE(grid->footerText(QStringLiteral("OUT")), QStringLiteral("6\u00A0650,25"));
        QCOMPARE(grid->footerText(QStringLiteral("IN")), QStringLiteral("1\u00A0244,50"));

        // The income came along: "Приход" next reads no pass.
        int incomes = 0;
        {
            const auto untraced = countColumnReads(dm, incomes, "IN");
            const int income = grid->columnOf(QStringLiteral("IN"));
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(income) + header->sectionSize(income) / 2,
                       header->height() / 2));
        }
        QCOMPARE(incomes, 0);
        const int inColumn = dm.Query1->fieldByName(QStringLiteral("IN")).index();
        QCOMPARE(dm.Query1->valueAt(proxy.sourceRowOf(proxy.index(rows - 1, 0)), inColumn).toDouble(),
                 f->scalar("SELECT MAX(\"IN\") FROM \"NOpM\"").toDouble());
    }

    void groupingAfterASortByAnAmountReadsTheRateAlone_data()
    {
        QTest::addColumn<bool>("textAmount"); // an income kept as text
        QTest::newRow("plain numbers") << false;
        QTest::newRow("an income as text") << true;
    }

    // "Расход" clicked (a pass of the stored income and expense alone), then
    // the journal grouped by "Счет": the grouping's pass reads the rate alone
    // for the group sums and works them out from the income and expense kept,
    // and each group shows the sums of its rows. An amount kept otherwise
    // than as a number is read again with the rate.
    void groupingAfterASortByAnAmountReadsTheRateAlone()
    {
        QFETCH(bool, textAmount);
        TDM &dm = f->dm();
        f->addAccount(3, QStringLiteral("карта"), false, 2, 1, 0);
        addScatteredOperations(3000, "CASE i % 3 WHEN 0 THEN 3 ELSE 1 END");
        if (textAmount)
            f->exec("UPDATE \"NOpM\" SET \"IN\" = 'семь' WHERE \"ID_NOP_M\" = 10");
        dm.Query1->setFetchOnDemand(40);
        chooseAccountReadOnDemand(2); // "Мои счета": both accounts
        grid->view()->header()->setSortIndicator(grid->columnOf("OUT"), Qt::DescendingOrder);
        int expenses = 0;
        {
            const auto untraced = countColumnReads(dm, expenses, "OUT");
            grid->setGroupFields({QStringLiteral("SchetText")});
        }
        QCOMPARE(expenses, textAmount ? dm.Query1->recordCount() : 0);
        ui::GroupingProxyModel &proxy = *grid->proxy();
        QCOMPARE(proxy.rowCount(), 2);
        if (textAmount)
            return;
        const auto sumAfter = [](const QString &caption, const QString &sign) {
            const qsizetype at = caption.indexOf(sign + QStringLiteral(" = "));
            QString text = caption.mid(at + sign.size() + 3).section(QLatin1Char(' '), 0, 0);
            text.remove(QChar(0x00A0)).replace(QLatin1Char(','), QLatin1Char('.'));
            return at < 0 ? -1.0 : text.toDouble();
        };
        for (int group = 0; group < proxy.rowCount(); ++group) {
            const QString caption = proxy.index(group, 0).data().toString();
            const int account = caption.contains(QStringLiteral("карта")) ? 3 : 1;
            const QVariantList sums = {
                f->scalar("SELECT TOTAL(\"IN\") FROM \"NOpM\" WHERE \"Schet\" = ?", {account}),
                f->scalar("SELECT TOTAL(\"OUT\") FROM \"NOpM\" WHERE \"Schet\" = ?", {account})};
            QCOMPARE(sumAfter(caption, QStringLiteral("(+)")), sums[0].toDouble());
            QCOMPARE(sumAfter(caption, QStringLiteral("(-)")), sums[1].toDouble());
        }
    }

    // A journal read again grouped by its day (whose pass reads no amount)
    // and sorted by "Расход" (as a kept layout opens): the pass for the sort
    // reads the rate with the amounts, for the group sums that follow,
    // rather than leaving them to a second pass over every row.
    void groupedSortByAnAmountReadsTheGroupSumsAlong()
    {
        TDM &dm = f->dm();
        addScatteredOperations(3000, "1");
        dm.Query1->setFetchOnDemand(40);
        grid->setGroupFields({QStringLiteral("DateOnly")});
        grid->view()->header()->setSortIndicator(grid->columnOf("OUT"), Qt::DescendingOrder);
        int expenses = 0;
        {
            const auto untraced = countColumnReads(dm, expenses, "OUT");
            f->reloadAll();
            QVERIFY(refresh->run());
        }
        QVERIFY(dm.Query1->canFetchMore());
        QVERIFY(dm.Query1->orderIndexHolds({QStringLiteral("\"DATE_M\"")}));
        QCOMPARE(expenses, dm.Query1->recordCount());
        // The first day's group: its largest expense first.
        ui::GroupingProxyModel &proxy = *grid->proxy();
        const QModelIndex day = proxy.index(0, 0);
        QVERIFY(proxy.rowCount(day) > 1);
        QVERIFY(proxy.index(0, grid->columnOf("OUT"), day).data(Qt::EditRole).toDouble() >=
                proxy.index(1, grid->columnOf("OUT"), day).data(Qt::EditRole).toDouble());
    }

    // At today's rates the amounts a pass reads take each row's currency,
    // which picks the rate; at the rows' own rates the pass reads no
    // currency. Three dollar incomes of 10 at 80 beside init's roubles (an
    // income of 1244.50); dollars at 91 today.
    void amountsReadTheCurrencyOnlyAtTodaysRates_data()
    {
        QTest::addColumn<bool>("todaysRates");
        QTest::addColumn<int>("currencies"); // rows the engine gave with their currency
        QTest::addColumn<QString>("income");
        QTest::newRow("the rows' rates") << false << 0 << QStringLiteral("(+) = 3644,50");
        QTest::newRow("today's rates") << true << 6 << QStringLiteral("(+) = 3974,50");
    }
    void amountsReadTheCurrencyOnlyAtTodaysRates()
    {
        QFETCH(bool, todaysRates);
        QFETCH(int, currencies);
        QFETCH(QString, income);
        TDM &dm = f->dm();
        for (int day = 10; day < 13; ++day) {
            const qint64 id = f->addOperation(1, 10, 0, 2, QDateTime(QDate(2024, 3, day), QTime(10, 0)));
            f->exec("UPDATE \"NOpM\" SET \"Curs\" = 80 WHERE \"ID_NOP_M\" = ?", {id});
        }
        f->setRate(2, 91);
        f->exec("UPDATE \"Family\" SET \"TagSys2\" = ?", {todaysRates ? 1 : 0});
        dm.Query1->setFetchOnDemand(4);
        f->reloadAll();
        QVERIFY(refresh->run());
        QVERIFY(dm.Query1->canFetchMore());
        QCOMPARE(dm.JournalAtTodaysRates(), todaysRates);
        int read = 0;
        const auto untraced = countColumnReads(dm, read, "Valuta");
        grid->setGroupFields({QStringLiteral("SchetText")});
        QCOMPARE(read, currencies);
        const QString caption = grid->proxy()->index(0, 0).data().toString();
        QVERIFY2(caption.contains(income), qPrintable(caption));
    }

    // A journal grouped by "Счет" whose filter changes (the account box)
    // takes each row's account and amounts from what earlier filters read
    // while the book stays as it was: no row's account is read again, and
    // the groups, their rows in order, their footers and the journal's
    // footer are those read afresh. A filter keeping rows none read before,
    // and one after a write, read the rows again.
    void groupedFilterChangeReadsNoAccountAgain()
    {
        TDM &dm = f->dm();
        addCardBookReadOnDemand();
        int accounts = 0;
        const auto untraced = countColumnReads(dm, accounts, "Schet");
        ui::GroupingProxyModel &proxy = *grid->proxy();
        const int out = grid->columnOf("OUT");
        const int date = grid->columnOf("DateOnly");
        const int outShown = grid->columnOf("OUT_Currency");
        // What the grid shows: each group's caption, its rows' days and
        // expenses in order, its footer; the journal's footer.
        const auto shown = [&] {
            grid->view()->expandAll();
            QStringList texts;
            for (int at = 0; at < proxy.rowCount(); ++at) {
                const QModelIndex group = proxy.index(at, 0);
                texts << group.data().toString();
                for (int row = 0; row < proxy.rowCount(group); ++row)
                    texts << proxy.index(row, date, group).data().toString() + QLatin1Char(' ') +
                                 proxy.index(row, out, group).data().toString();
            }
            texts << QString::number(proxy.footerValue(outShown, ui::SummaryKind::Sum), 'f', 2);
            return texts;
        };
        const auto choose = [&](int account) {
            accounts = 0;
            chooseAccountReadOnDemand(account);
        };
        choose(1);
        grid->setGroupFields({QStringLiteral("SchetText")});
        QCOMPARE(accounts, 4803);
        choose(2); // "Мои счета": the rows of "карта" read for the first time
        QCOMPARE(accounts, 6003);
        QCOMPARE(proxy.rowCount(), 2);
        const QStringList both = shown();
        quint64 gathered = journalReordering().gathered;
        choose(1);
        QCOMPARE(accounts, 0);
        // The three amounts the group sums add up, of each row of the
        // choice, copied out of the book.
        QCOMPARE(journalReordering().gathered - gathered, 3u * 4803);
        const QStringList main = shown();
        gathered = journalReordering().gathered;
        choose(2);
        QCOMPARE(accounts, 0);
        // The whole book's amounts are given as the book holds them.
        QCOMPARE(journalReordering().gathered, gathered);
        QCOMPARE(shown(), both);
        // The book written: every row read again, as the grid showed them.
        f->exec("UPDATE \"NOpM\" SET \"OUT\" = \"OUT\" WHERE \"ID_NOP_M\" = 1");
        f->reloadAll();
        QTRY_VERIFY(!dm.Query1->isStale());
        choose(1);
        QCOMPARE(accounts, 4803);
        QCOMPARE(shown(), main);
        choose(2);
        QCOMPARE(accounts, 6003);
        QCOMPARE(shown(), both);
        // A write that changes a row: the groups show it after the filter changes.
        f->exec("UPDATE \"NOpM\" SET \"OUT\" = 7777, \"Schet\" = 3 WHERE \"ID_NOP_M\" = 10");
        f->reloadAll();
        QTRY_VERIFY(!dm.Query1->isStale());
        choose(1);
        choose(2);
        QCOMPARE(accounts, 6003);
        QVERIFY(shown()
                    .join(QLatin1Char('|'))
                    .remove(QChar(0xa0))
                    .remove(QLatin1Char(' '))
                    .contains(QStringLiteral("7777")));
    }

    // Another display currency over a journal grouped by "Счет" reads no
    // row again, also after the filter changed: the accounts, the stored
    // amounts and the rates the groups' pass read stay, and the amounts are
    // worked out anew from them. The
    // groups and the footer then show what a journal read afresh at that
    // currency shows, the footer to the kopeck of the rows' own amounts. At
    // today's rates each row's currency picks its rate, and a new rate of
    // today is followed too. Every seventh row is in dollars, at 90.3333
    // (91 today); the dollar is worth 5.
    void anotherCurrencyReadsNoRowAgain_data()
    {
        QTest::addColumn<bool>("todaysRates");
        QTest::newRow("the rows' rates") << false;
        QTest::newRow("today's rates") << true;
    }
    void anotherCurrencyReadsNoRowAgain()
    {
        QFETCH(bool, todaysRates);
        TDM &dm = f->dm();
        addCardBookReadOnDemand();
        f->exec("UPDATE \"NOpM\" SET \"Valuta\" = 2, \"Curs\" = 90.3333 WHERE \"ID_NOP_M\" % 7 = 0");
        f->setRate(2, 91);
        f->exec("UPDATE \"Family\" SET \"TagSys2\" = ?", {todaysRates ? 1 : 0});
        f->reloadAll();
        chooseAccountReadOnDemand(2); // "Мои счета"
        grid->setGroupFields({QStringLiteral("SchetText")});
        QCOMPARE(grid->proxy()->rowCount(), 2);
        int reads = 0;
        const auto untraced = countColumnReads(dm, reads, "Schet|IN|OUT|Curs|Valuta");
        const QStringList roubles = groupsAndFooters();
        // The rows of one account, then of both again, from what the groups'
        // pass read: the rates come along with the rest.
        chooseAccountReadOnDemand(1);
        chooseAccountReadOnDemand(2);
        QCOMPARE(groupsAndFooters(), roubles);
        QCOMPARE(reads, 0);
        showIn(2, 5.0);
        QCOMPARE(reads, 0);
        const QStringList dollars = groupsAndFooters();
        QVERIFY(dollars != roubles);
        const QString rate = todaysRates ? QStringLiteral("CASE \"Valuta\" WHEN 2 THEN 91 ELSE 1 END")
                                         : QStringLiteral("\"Curs\"");
        const double expense =
            f->scalar(QStringLiteral("SELECT TOTAL(ROUND(ROUND(\"OUT\" * %1, 2) / 5, 2)) FROM \"NOpM\" "
                                     "WHERE \"Schet\" IN (1, 3)")
                          .arg(rate))
                .toDouble();
        QCOMPARE(grid->footerText(QStringLiteral("OUT")), formatFloat(expense, tx::lg_mask_currency()));
        writeAndReadAgain(EveryRowRead);
        QVERIFY(reads > 0);
        QCOMPARE(groupsAndFooters(), dollars);
        // Back to roubles from what that read kept.
        reads = 0;
        showIn(1, 1.0);
        QCOMPARE(reads, 0);
        QCOMPARE(groupsAndFooters(), roubles);
        // Two rows saved, a dollar one now at another rate of its own: the
        // next currency reads no row again, and shows each at its rate.
        writeAndReadAgain("UPDATE \"NOpM\" SET \"OUT\" = 77, \"Curs\" = 2 WHERE \"ID_NOP_M\" IN (7, 8)");
        QVERIFY(groupsAndFooters() != roubles);
        reads = 0;
        showIn(2, 5.0);
        QCOMPARE(reads, 0);
        const QStringList saved = groupsAndFooters();
        writeAndReadAgain(EveryRowRead);
        QCOMPARE(groupsAndFooters(), saved);
        showIn(1, 1.0);
        if (!todaysRates)
            return;
        // The dollar at 95 today: its rows follow the new rate.
        f->setRate(2, 95);
        f->reloadAll();
        QTRY_VERIFY(!dm.Query1->isStale());
        showIn(2, 5.0);
        const QStringList newRate = groupsAndFooters();
        QCOMPARE(newRate.size(), dollars.size());
        QVERIFY(newRate != dollars);
        writeAndReadAgain(EveryRowRead);
        QCOMPARE(groupsAndFooters(), newRate);
    }

    // A grouped journal's choice takes the stored income and expense of its
    // rows out of what earlier choices read only when a sort by one of them
    // asks for it, and reads no row's amounts again for it.
    void groupedSortByIncomeTakesItFromTheBook()
    {
        TDM &dm = f->dm();
        addCardBookReadOnDemand();
        ui::GroupingProxyModel &proxy = *grid->proxy();
        const int in = grid->columnOf("IN");
        const int date = grid->columnOf("DateOnly");
        chooseAccountReadOnDemand(1);
        grid->setGroupFields({QStringLiteral("SchetText")});
        chooseAccountReadOnDemand(2);
        chooseAccountReadOnDemand(1);
        int rates = 0;
        const auto untraced = countColumnReads(dm, rates, "Curs");
        const quint64 gathered = journalReordering().gathered;
        grid->view()->header()->setSortIndicator(in, Qt::DescendingOrder);
        QCOMPARE(rates, 0);
        QCOMPARE(journalReordering().gathered - gathered, 4803u);
        // The rows by their income, most first, ties in the journal's order.
        const QModelIndex group = proxy.index(0, 0);
        QCOMPARE(proxy.rowCount(group), 4803 + 1); // and the group's footer
        std::pair<double, QDate> last{std::numeric_limits<double>::infinity(), QDate()};
        for (int row = 0; row < 4803; ++row) {
            const QVariant income = proxy.index(row, in, group).data(Qt::EditRole);
            const std::pair<double, QDate> here{
                income.isNull() ? -std::numeric_limits<double>::infinity() : income.toDouble(),
                QDate::fromString(proxy.index(row, date, group).data().toString(),
                                  QStringLiteral("dd.MM.yyyy"))};
            QVERIFY2(here.first < last.first || (here.first == last.first && here.second >= last.second),
                     qPrintable(QString::number(row)));
            last = here;
        }
    }

    // A flat journal sorted by the expense over the whole book takes, for
    // another choice, the expense and the rows' order from what that sort
    // read, reading no row's expense again, and shows the rows as a sort of
    // them afresh puts them, up and down, ties in the journal's order.
    void sortedFilterChangeReadsNoExpenseAgain()
    {
        TDM &dm = f->dm();
        addCardBookReadOnDemand();
        int expenses = 0;
        const auto untraced = countColumnReads(dm, expenses, "OUT");
        QHeaderView &header = *grid->view()->header();
        const int out = grid->columnOf("OUT");
        chooseAccountReadOnDemand(2);
        header.setSortIndicator(out, Qt::DescendingOrder);
        QCOMPARE(expenses, 6003);
        QCOMPARE(shownIds(), idsByExpense("1", "DESC"));
        expenses = 0;
        chooseAccountReadOnDemand(1);
        QCOMPARE(shownIds(), idsByExpense("\"Schet\" = 1", "DESC"));
        header.setSortIndicator(out, Qt::AscendingOrder);
        chooseAccountReadOnDemand(3);
        QCOMPARE(shownIds(), idsByExpense("\"Schet\" = 3", "ASC"));
        chooseAccountReadOnDemand(2);
        QCOMPARE(shownIds(), idsByExpense("1", "ASC"));
        QCOMPARE(expenses, 0);
    }

    void sortedFilterChangeAfterAWrite_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("an expense changed") << "UPDATE \"NOpM\" SET \"OUT\" = 7777 WHERE \"ID_NOP_M\" = 20";
        QTest::newRow("a row added")
            << "INSERT INTO \"NOpM\" (\"ID_NOP\", \"OUT\", \"Valuta\", \"Curs\", \"PLAN_IND\", "
               "\"DATE_M\", \"Schet\", \"CLIENT\") VALUES (4, 0.5, 1, 1, 0, '2024-03-09 10:00:00', 1, 1)";
        QTest::newRow("a row deleted") << "DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" = 30";
        QTest::newRow("rows imported")
            << "INSERT INTO \"NOpM\" (\"ID_NOP\", \"OUT\", \"Valuta\", \"Curs\", \"PLAN_IND\", "
               "\"DATE_M\", \"Schet\", \"CLIENT\") SELECT 4, \"OUT\" + 0.25, 1, 1, 0, \"DATE_M\", 3, 2 "
               "FROM \"NOpM\" WHERE \"ID_NOP_M\" BETWEEN 100 AND 140";
    }

    // Any write to the book drops what the sort read: the next choices show
    // the rows as the book now holds them.
    void sortedFilterChangeAfterAWrite()
    {
        QFETCH(QString, write);
        TDM &dm = f->dm();
        f->addAccount(3, QStringLiteral("карта"), false, 2, 1, 0);
        addScatteredOperations(3000, "CASE i % 5 WHEN 0 THEN 3 ELSE 1 END");
        dm.Query1->setFetchOnDemand(40);
        chooseAccountReadOnDemand(2);
        grid->view()->header()->setSortIndicator(grid->columnOf("OUT"), Qt::DescendingOrder);
        chooseAccountReadOnDemand(1);
        f->exec(write);
        f->reloadAll();
        QTRY_VERIFY(!dm.Query1->isStale());
        chooseAccountReadOnDemand(3);
        QCOMPARE(shownIds(), idsByExpense("\"Schet\" = 3", "DESC"));
        chooseAccountReadOnDemand(2);
        QCOMPARE(shownIds(), idsByExpense("1", "DESC"));
        chooseAccountReadOnDemand(1);
        QCOMPARE(shownIds(), idsByExpense("\"Schet\" = 1", "DESC"));
    }

    // A journal sorted by "Дата", newest first, and then grouped by the
    // account takes its rows' days from the runs of days the sort read, and
    // for another choice from what the grouping took, as it takes their
    // accounts: a filter changed reads no day again, and each group shows
    // its rows newest first, as read afresh after a write.
    void groupedAndSortedByDayReadsNoDayAgain()
    {
        TDM &dm = f->dm();
        addCardBookReadOnDemand();
        int days = 0;
        const auto untraced = countColumnReads(dm, days, "DATE_M");
        ui::GroupingProxyModel &proxy = *grid->proxy();
        const int date = grid->columnOf("DateOnly");
        const int out = grid->columnOf("OUT");
        // Each group's caption and its rows' days and expenses in order;
        // the days of a group never rise.
        const auto shown = [&] {
            grid->view()->expandAll();
            QStringList texts;
            for (int at = 0; at < proxy.rowCount(); ++at) {
                const QModelIndex group = proxy.index(at, 0);
                texts << group.data().toString();
                QDate last;
                for (int row = 0; row < proxy.rowCount(group); ++row) {
                    const QString day = proxy.index(row, date, group).data().toString();
                    const QDate shownDay = QDate::fromString(day, QStringLiteral("dd.MM.yyyy"));
                    if (last.isValid() && shownDay > last)
                        texts << QStringLiteral("rises at ") + day;
                    last = shownDay;
                    texts << day + QLatin1Char(' ') + proxy.index(row, out, group).data().toString();
                }
            }
            return texts;
        };
        const auto choose = [&](int account) {
            days = 0;
            chooseAccountReadOnDemand(account);
        };
        choose(2); // "Мои счета"
        grid->view()->header()->setSortIndicator(date, Qt::DescendingOrder);
        days = 0;
        grid->setGroupFields({QStringLiteral("SchetText")});
        QCOMPARE(days, 0); // the days' runs the sort read give each row's day
        const QStringList both = shown();
        QCOMPARE(proxy.rowCount(), 2);
        const quint64 cleared = journalReordering().cleared;
        choose(1);
        QCOMPARE(days, 0);
        const QStringList main = shown();
        choose(2);
        QCOMPARE(days, 0);
        QCOMPARE(shown(), both);
        // The amounts taken from what the grouping read fill their columns
        // whole: none is cleared first.
        QCOMPARE(journalReordering().cleared, cleared);
        // The book written: the days read again, the groups as they were.
        f->exec("UPDATE \"NOpM\" SET \"OUT\" = \"OUT\" WHERE \"ID_NOP_M\" = 1");
        f->reloadAll();
        QTRY_VERIFY(!dm.Query1->isStale());
        choose(1);
        QCOMPARE(days, 6003); // the day's index walked over every row
        QCOMPARE(shown(), main);
        choose(2);
        QCOMPARE(days, 6003);
        QCOMPARE(shown(), both);
        // A day written: its row newest of its group, in either choice.
        f->exec("UPDATE \"NOpM\" SET \"DATE_M\" = '2024-03-30 10:00:00' WHERE \"ID_NOP_M\" = 10");
        f->reloadAll();
        QTRY_VERIFY(!dm.Query1->isStale());
        choose(1);
        const QStringList moved = shown();
        QCOMPARE(moved.size(), main.size());
        QVERIFY2(moved.at(1).startsWith(QStringLiteral("30.03.2024")), qPrintable(moved.at(1)));
        choose(2);
        QVERIFY(shown().contains(moved.at(1)));
        QVERIFY(!shown().join(QLatin1Char('|')).contains(QStringLiteral("rises")));
    }

    // A grouped journal's choice of a few rows, which it reads otherwise
    // than along its order (one small account), leaves what the wider
    // choices read before: going back to one of them reads no account
    // again, and shows the groups as before.
    void groupedChoiceOfFewRowsKeepsWhatWasRead()
    {
        TDM &dm = f->dm();
        f->addAccount(3, QStringLiteral("карта"), false, 2, 1, 0);
        f->addAccount(4, QStringLiteral("касса"), false, 2, 1, 0);
        addScatteredOperations(6060, "CASE WHEN i % 101 = 0 THEN 4 WHEN i % 5 = 0 THEN 3 ELSE 1 END");
        dm.Query1->setFetchOnDemand(40);
        int accounts = 0;
        const auto untraced = countColumnReads(dm, accounts, "Schet");
        ui::GroupingProxyModel &proxy = *grid->proxy();
        const int outShown = grid->columnOf("OUT_Currency");
        const auto shown = [&] {
            QStringList texts;
            for (int at = 0; at < proxy.rowCount(); ++at)
                texts << proxy.index(at, 0).data().toString();
            texts << QString::number(proxy.footerValue(outShown, ui::SummaryKind::Sum), 'f', 2);
            return texts;
        };
        const auto choose = [&](int account) {
            accounts = 0;
            chooseAccountReadOnDemand(account);
        };
        choose(1);
        grid->setGroupFields({QStringLiteral("SchetText")});
        const QStringList main = shown();
        choose(2);
        const QStringList all = shown();
        QCOMPARE(all.size(), 4); // three accounts and the footer
        choose(4);
        QCOMPARE(accounts, 60);
        choose(1);
        QCOMPARE(accounts, 0);
        QCOMPARE(shown(), main);
        choose(2);
        QCOMPARE(accounts, 0);
        QCOMPARE(shown(), all);
    }

    // A journal grouped by the account over rows not read yet keeps what the
    // engine read through a recalculation of its fields and through a
    // reading of the accounts, but for the name of an account renamed.
    void keptColumnsFollowTheAccounts()
    {
        TDM &dm = f->dm();
        f->addAccount(3, QStringLiteral("карта"), false, 2, 1, 0);
        for (int i = 0; i < 40; ++i)
            f->addOperation(i % 2 == 0 ? 1 : 3, 0, 10.0 + i, 1, QDateTime(QDate(2024, 3, 10), QTime(9, i)));
        dm.Query1->setFetchOnDemand(4);
        f->reloadAll();
        QVERIFY(refresh->run());
        QVERIFY(dm.Query1->canFetchMore());
        ui::GroupingProxyModel &proxy = *grid->proxy();
        grid->setGroupFields({QStringLiteral("SchetText")});
        proxy.sort(grid->columnOf("OUT"), Qt::DescendingOrder);
        const auto groups = [&] {
            QStringList captions;
            for (int row = 0; row < proxy.rowCount(); ++row)
                captions << proxy.index(row, 0).data(ui::GroupingProxyModel::GroupValueRole).toString() +
                                QLatin1Char('|') +
                                proxy.index(0, grid->columnOf("OUT"), proxy.index(row, 0)).data().toString();
            return captions;
        };
        // The largest expense of each account first: 49 on "карта", 2000.25 on account 1.
        const QStringList before = groups();
        QCOMPARE(before, (QStringList{QStringLiteral("карта|49"), QStringLiteral("Основной счет|2000,25")}));
        QVERIFY(dm.Query1->canFetchMore());
        dm.Query1->recalculate();
        QCOMPARE(groups(), before);
        // The write leaves the journal to be read again from the event loop.
        f->exec("UPDATE \"Schet\" SET \"SchetName\" = ? WHERE \"ID\" = 3", {QStringLiteral("Арбуз")});
        dm.Table_Schet->refresh();
        dm.Query1->recalculate();
        QTRY_VERIFY(!dm.Query1->isStale());
        QCOMPARE(groups(), (QStringList{QStringLiteral("Арбуз|49"), before.last()}));
    }

    void groupsFootersAndViewFilter()
    {
        f->exec("UPDATE \"NOpM\" SET \"MEMO\" = ? WHERE \"IN\" = 10", {QStringLiteral("Кофе")});
        f->reloadAll();
        grid->setGroupFields({QStringLiteral("Image_Type")});
        ui::GroupingProxyModel *proxy = grid->proxy();
        QCOMPARE(proxy->rowCount(), 2); // income and expense
        const QModelIndex firstGroup = proxy->index(0, 0);
        QCOMPARE(proxy->rowKind(firstGroup), ui::GroupingProxyModel::GroupRow);
        // Each group ends with its footer: the two incomes sum to 1244.50.
        const QModelIndex footer =
            proxy->index(proxy->rowCount(firstGroup) - 1, grid->columnOf("IN"), firstGroup);
        QCOMPARE(proxy->rowKind(footer), ui::GroupingProxyModel::GroupFooterRow);
        const QString incomeGroup = proxy->index(1, 0).data().toString() + firstGroup.data().toString();
        QVERIFY2(incomeGroup.contains(QStringLiteral("(+) = ") +
                                      money(1244.5).remove(programLocale().groupSeparator())),
                 qPrintable(incomeGroup));
        QCOMPARE(grid->footerText(QStringLiteral("DateOnly")), QStringLiteral("3"));

        // "ЕДА"-style case-free text criteria, and numbers as numbers.
        grid->setViewFilter({{QStringLiteral("MEMO"), QStringLiteral("like"), QStringLiteral("%КОФ%")}});
        QCOMPARE(grid->footerText(QStringLiteral("DateOnly")), QStringLiteral("1"));
        QCOMPARE(grid->footerText(QStringLiteral("IN")), QStringLiteral("10,00"));
        grid->setViewFilter({{QStringLiteral("IN"), QStringLiteral(">"), QStringLiteral("100")}});
        QCOMPARE(grid->footerText(QStringLiteral("IN")), formatFloat(1234.5, QStringLiteral(",0.00")));
        // A criterion on a column the grid does not have is dropped.
        grid->setViewFilter({{QStringLiteral("Password"), QStringLiteral("="), QStringLiteral("x")}});
        QVERIFY(grid->viewFilter().isEmpty());
        QCOMPARE(grid->footerText(QStringLiteral("DateOnly")), QStringLiteral("3"));

        // Asked through the column's dialog, then kept in "def.flt" and back.
        grid->askColumnCriterion = [](QWidget *, const QString &field, const QString &,
                                      const QStringList &values) {
            return std::optional<JournalViewCriterion>(
                JournalViewCriterion{field, QStringLiteral("="), values.value(0)});
        };
        grid->addColumnFilter(QStringLiteral("MEMO"));
        QCOMPARE(grid->viewFilter().size(), 1);
        QCOMPARE(grid->viewFilter().first().value, QStringLiteral("Кофе"));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("def.flt"));
        JournalFilterFile::save(file, grid->viewFilter());
        JournalGrid other(f->dm());
        other.setViewFilter(JournalFilterFile::load(file, JournalGrid::columnFields()));
        QCOMPARE(other.viewFilter(), grid->viewFilter());
        QCOMPARE(other.footerText(QStringLiteral("DateOnly")), QStringLiteral("1"));
    }

    void viewFilterCriteria_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("criterion");
        QTest::addColumn<bool>("matches");
        QTest::newRow("Cyrillic case-free") << QVariant(QStringLiteral("еда")) << "="
                                            << "ЕДА" << true;
        QTest::newRow("ё as е") << QVariant(QStringLiteral("Ёлка")) << "="
                                << "елка" << true;
        QTest::newRow("like with wildcards") << QVariant(QStringLiteral("Обед в кафе")) << "like"
                                             << "%КАФ_" << true;
        QTest::newRow("numbers, not texts") << QVariant(900.0) << "<"
                                            << "1000" << true;
        QTest::newRow("decimal comma") << QVariant(12.5) << "="
                                       << "12,5" << true;
        QTest::newRow("dates") << QVariant(QDate(2024, 3, 5)) << ">="
                               << "2024-03-01" << true;
        QTest::newRow("dates as the grid writes them") << QVariant(QDate(2024, 3, 5)) << "="
                                                       << "05.03.2024" << true;
        QTest::newRow("empty equals empty") << QVariant() << "="
                                            << "" << true;
        QTest::newRow("empty is not ordered") << QVariant() << "<"
                                              << "5" << false;
        QTest::newRow("not equal") << QVariant(QStringLiteral("a")) << "<>"
                                   << "A" << false;
    }
    void viewFilterCriteria()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, op);
        QFETCH(QString, criterion);
        QFETCH(bool, matches);
        QCOMPARE(journalrules::CriterionMatches(value, {QStringLiteral("F"), op, criterion}), matches);
    }

    // Receipt lines under their operation, and the comment preview.
    void receiptLinesAndPreview()
    {
        const qint64 id = f->scalar("SELECT \"ID_NOP_M\" FROM \"NOpM\" WHERE \"OUT\" > 0").toLongLong();
        f->addArticle(50, true, 0);
        f->addArticle(51, false, 50);
        f->exec("UPDATE \"NOp\" SET \"DESCR\" = ? WHERE \"ID_NOP\" = 50", {QStringLiteral("Продукты")});
        f->exec("UPDATE \"NOp\" SET \"DESCR\" = ? WHERE \"ID_NOP\" = 51", {QStringLiteral("Хлеб")});
        f->exec("INSERT INTO \"Split\" (\"Id_NOP_M\", \"Id_NOP\", \"Pay\", \"CountPay\", \"Descript\") "
                "VALUES (?, 51, 45, 2, ?), (?, 51, 10.25, 1, NULL)",
                {id, QStringLiteral("свежий"), id});
        // A line of an operation the journal does not show.
        f->exec("INSERT INTO \"Split\" (\"Id_NOP_M\", \"Id_NOP\", \"Pay\", \"CountPay\") "
                "VALUES (987654, 51, 1, 1)");
        f->exec("UPDATE \"NOpM\" SET \"MEMO\" = ? WHERE \"ID_NOP_M\" = ?", {QStringLiteral("к ужину"), id});
        f->reloadAll();
        ui::GroupingProxyModel *proxy = grid->proxy();
        const int row = f->dm().Query1->fieldByName("ID_NOP_M").index();
        int source = -1;
        for (int r = 0; r < f->dm().Query1->recordCount(); ++r)
            if (f->dm().Query1->valueAt(r, row).toLongLong() == id)
                source = r;
        QVERIFY(source >= 0);
        QModelIndex operation = proxy->indexOfSourceRow(source, 0);
        QCOMPARE(proxy->rowCount(operation), 0);
        grid->NSpilitInGrid->setChecked(true);
        QVERIFY(grid->aExpandSplit->isVisible());
        operation = proxy->indexOfSourceRow(source, 0);
        QCOMPARE(proxy->rowCount(operation), 2);
        QCOMPARE(grid->splitLines().operationCount(), 1); // only the shown operations' lines
        const auto cell = [&](int line, const char *field) {
            return proxy->index(line, grid->columnOf(field), operation).data().toString();
        };
        QCOMPARE(cell(0, "NOPDESCR_Template"), QStringLiteral("Продукты >> Хлеб"));
        QCOMPARE(cell(0, "OUT"), money(90));
        QVERIFY(cell(0, "MEMO").contains(QStringLiteral("свежий")));
        QCOMPARE(cell(1, "OUT"), money(10.25));
        grid->expandSplitLines();
        QVERIFY(grid->view()->isExpanded(operation));
        grid->collapseSplitLines();
        QVERIFY(!grid->view()->isExpanded(operation));
        // Lines stay out of the footer: the sums are the operations'.
        QCOMPARE(grid->footerText(QStringLiteral("OUT")), formatFloat(2000.25, QStringLiteral(",0.00")));
        // A line saved elsewhere (the operation editor) shows at once; so
        // does one deleted.
        f->exec(
            "INSERT INTO \"Split\" (\"Id_NOP_M\", \"Id_NOP\", \"Pay\", \"CountPay\") VALUES (?, 51, 5, 3)",
            {id});
        f->dm().followWrites();
        operation = proxy->indexOfSourceRow(source, 0);
        QCOMPARE(proxy->rowCount(operation), 3);
        QCOMPARE(cell(2, "OUT"), money(15));
        f->exec("DELETE FROM \"Split\" WHERE \"Id_NOP_M\" = ? AND \"Pay\" = 45", {id});
        f->dm().followWrites();
        operation = proxy->indexOfSourceRow(source, 0);
        QCOMPARE(proxy->rowCount(operation), 2);
        grid->NSpilitInGrid->setChecked(false);
        QCOMPARE(proxy->rowCount(proxy->indexOfSourceRow(source, 0)), 0);

        // The preview writes the comment under the row: the row grows.
        grid->view()->resize(800, 400);
        const QModelIndex index = proxy->indexOfSourceRow(source, grid->columnOf("MEMO"));
        const int plain = grid->view()->itemDelegate()->sizeHint(QStyleOptionViewItem(), index).height();
        QSignalSpy toggled(grid.get(), &JournalGrid::previewToggled);
        grid->NMemoClick();
        QVERIFY(grid->previewShown());
        QCOMPARE(toggled.size(), 1);
        QVERIFY(grid->view()->itemDelegate()->sizeHint(QStyleOptionViewItem(), index).height() > plain);
        // The band under the row's cells carries the comment's text.
        const QRect rowArea = grid->view()->visualRect(index);
        QVERIFY(rowArea.height() > plain);
        const QImage picture = grid->view()->viewport()->grab().toImage();
        const QRect band =
            QRect(0, rowArea.top() + plain, grid->view()->viewport()->width(), rowArea.height() - plain) &
            picture.rect();
        bool ink = false;
        for (int y = band.top(); y <= band.bottom() && !ink; ++y)
            for (int x = band.left(); x <= band.right() && !ink; ++x)
                ink = picture.pixel(x, y) != picture.pixel(band.left(), band.top());
        QVERIFY(ink);
        grid->NMemoClick();
        QVERIFY(!grid->previewShown());
    }

    // The shipped factory layout is the grid as built, without widths (they
    // follow the machine's fonts; a reset takes them from the built grid).
    // Set LEDGORA_WRITE_DEFAULT_LAYOUT=<path of resources/Default.dat> to
    // write it anew.
    void shippedFactoryLayout()
    {
        QList<ui::GridColumnLayout> built = grid->layoutFile().capture();
        for (ui::GridColumnLayout &column : built)
            column.width = 0;
        const QString target = qEnvironmentVariable("LEDGORA_WRITE_DEFAULT_LAYOUT");
        if (!target.isEmpty()) {
            ini::IniFile file;
            file.setPath(target);
            ui::GridLayoutFile::write(file, JournalGrid::layoutSection(), built);
            file.save();
        }
        const QString shipped = AppPaths::findShipped(QStringLiteral("Default.dat"));
        QVERIFY2(!shipped.isEmpty(), "Default.dat is not shipped");
        const auto read = ui::GridLayoutFile::read(ini::IniFile(shipped), JournalGrid::layoutSection());
        QVERIFY(read.has_value());
        QCOMPARE(*read, built);
        // The factory columns as a user first sees them, written out: in this
        // order, these hidden, sorted by the date alone, nothing grouped.
        const QStringList order{
            "PLAN_IND",    "Image_Type",  "DateOnly",   "ImageType", "txt_GroupPay_copy", "NOPDESCR_Template",
            "IN",          "OUT",         "ValutaText", "Curs",      "ClientName_copy",   "SchetText",
            "MEMO",        "fYear",       "fMonth",     "txtDolg",   "txtDayWeek",        "txtGroup_PR",
            "txtGroup_CL", "txtGroup_SH", "DATE_M",     "tColor",    "tColorFont",        "txtPrv"};
        const QStringList hidden{"txt_GroupPay_copy", "fYear",       "fMonth", "txtDayWeek", "txtGroup_PR",
                                 "txtGroup_CL",       "txtGroup_SH", "tColor", "tColorFont", "txtPrv"};
        QCOMPARE(read->size(), order.size());
        for (const ui::GridColumnLayout &column : *read) {
            QCOMPARE(column.position, order.indexOf(column.name));
            QVERIFY2(column.visible != hidden.contains(column.name), qPrintable(column.name));
            QCOMPARE(column.sortIndex, column.name == QLatin1String("DateOnly") ? 0 : -1);
            QCOMPARE(column.sortOrder, Qt::AscendingOrder);
            QCOMPARE(column.groupIndex, -1);
        }
        // Grouped and customised, then back to the factory layout.
        ui::ScriptedPrompt prompt;
        grid->setGroupFields({QStringLiteral("SchetText")});
        grid->view()->setColumnHidden(grid->columnOf("MEMO"), true);
        QVERIFY(grid->aGridToolsClearExecute());
        QVERIFY(grid->groupFields().isEmpty());
        QVERIFY(!grid->view()->isColumnHidden(grid->columnOf("MEMO")));
    }

    void columnCustomisation()
    {
        QWidget *form = grid->aGridToolsExecute();
        auto *list = form->findChild<QListWidget *>(QStringLiteral("columns"));
        QVERIFY(list);
        QCOMPARE(list->count(), JournalGrid::columnFields().size());
        const int memo = JournalGrid::columnFields().indexOf(QStringLiteral("MEMO"));
        list->item(memo)->setCheckState(Qt::Unchecked);
        QVERIFY(grid->view()->isColumnHidden(grid->columnOf("MEMO")));
        QCOMPARE(form->windowOpacity(), 200.0 / 255.0);
    }

    void layoutSaveAndLoad()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Настройки.grid"));
        QHeaderView *header = grid->view()->header();
        const int memo = grid->columnOf(QStringLiteral("MEMO"));
        const int year = grid->columnOf(QStringLiteral("fYear"));
        header->resizeSection(memo, 77);
        grid->view()->setColumnHidden(year, false);
        header->moveSection(header->visualIndex(memo), 0);
        grid->saveLayout(path);

        JournalGrid other(f->dm());
        QVERIFY(other.view()->isColumnHidden(year));
        QVERIFY(other.loadLayout(path));
        QCOMPARE(other.view()->header()->sectionSize(memo), 77);
        QVERIFY(!other.view()->isColumnHidden(year));
        QCOMPARE(other.view()->header()->logicalIndex(0), memo);

        // Back to the factory layout; without "Default.dat" nothing changes.
        QVERIFY(!other.resetToFactory(dir.filePath(QStringLiteral("Default.dat"))));
        QVERIFY(!other.view()->isColumnHidden(year));
        JournalGrid fresh(f->dm());
        fresh.saveLayout(dir.filePath(QStringLiteral("Default.dat")));
        QVERIFY(other.resetToFactory(dir.filePath(QStringLiteral("Default.dat"))));
        QVERIFY(other.view()->isColumnHidden(year));
        QVERIFY(!other.loadLayout(dir.filePath(QStringLiteral("missing.grid"))));
    }
};

LEDGORA_TEST(TestJournalGrid)
#include "tst_journalgrid.moc"
