// A large book: the main window on a data folder of 200,000 operations over
// twenty years holds the rows of the shown period and no more, and the
// operation editor's table still reaches any operation by its key; "Все по
// счету" over the account's hundred thousand operations reads only the rows
// the grid shows, also after a save or a delete, and its footer sums every
// row.
#include "DataFolderFixture.h"
#include "DataModule.h"
#include "Database.h"
#include "DatasetModel.h"
#include "GroupingProxyModel.h"
#include "JournalCommands.h"
#include "JournalGrid.h"
#include "Main.h"
#include "MainPeriodFilters.h"
#include "SQLModule.h"
#include "ScriptedPrompt.h"
#include "Table.h"
#include "TestRegistry.h"
#include "uProvideRules.h"

#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <numeric>

namespace {

constexpr int BookSize = 200'000;
constexpr int ThisMonthOnAccount1 = 37; // the rows the window shows at start
constexpr int ThisMonthOnAccount3 = 13; // this month, another account
// Account 1 has every second older operation (10 + i % 500 each, at rate
// 1) and this month's 5.00 ones: 99,975 + 37 rows, whose expenses add up to
// 10 * 99,975 + (399 * 62,250 + 50,400) + 37 * 5.
constexpr int AllOnAccount1 = 100'012;
constexpr double AllOutOnAccount1 = 25'888'085.0;

// The data module on the folder and the main window shown over it.
struct ShownBook {
    QTemporaryDir iniDir;
    TSQLM sqlm;
    TDM dm;
    std::unique_ptr<TfmMain> window;

    bool open(const QString &folder)
    {
        provide::installPostingRules(dm);
        dm.connect(folder);
        dm.DataPath = folder;
        if (!dm.OpenAllDataSets())
            return false;
        window = std::make_unique<TfmMain>(
            dm, MainOptions{false, false, iniDir.filePath(QStringLiteral("Ledgora.ini"))});
        window->show();
        const bool shown = QTest::qWaitForWindowExposed(window.get());
        QCoreApplication::processEvents();
        return shown;
    }
    ~ShownBook()
    {
        window.reset();
        dm.disconnect();
    }
};

} // namespace

class TestBookScale : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    qint64 m_oldOperation = 0;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        fixtures::makeDataFolder(m_dir.path());
        auto database = fixtures::openDataFolder(m_dir.path());
        db::Transaction transaction(*database);
        database->exec(
            QStringLiteral("INSERT INTO \"Schet\" (\"ID\", \"SchetName\", \"ISFOLDER\", \"ID_PARENT\", "
                           "\"Remainder_Curr\", \"ID_Currency\", \"Remainder\", \"SysTag1\", "
                           "\"Visible_IND\") VALUES (3, 'Карта', 'S', 2, 1, 1, 0, 0, 0)"));
        database->exec(
            QStringLiteral("INSERT INTO \"NOp\" (\"ID_NOP\", \"DESCR\", \"ISFOLDER\", \"ID_PARENT\", "
                           "\"VisibleIND\", \"TYPE_NOP\") VALUES (1000, 'Продукты', 'T', 3, 0, 0)"));
        db::Statement insert(
            *database,
            QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\", \"Schet\", \"CLIENT\", \"OUT\", "
                           "\"Valuta\", \"Curs\", \"PLAN_IND\", \"SysTag1\", \"DATE_M\", \"MEMO\") "
                           "VALUES (1000, ?, 1, ?, 1, 1, 0, -1, ?, ?)"));
        // Everything before this month, spread evenly from twenty years back.
        const QDate thisMonth(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        const QDateTime from(thisMonth.addYears(-20), QTime(0, 0));
        const qint64 span = from.secsTo(QDateTime(thisMonth, QTime(0, 0))) - 1;
        const int before = BookSize - ThisMonthOnAccount1 - ThisMonthOnAccount3;
        for (int i = 0; i < before; ++i) {
            insert.reset();
            insert.bind(1, i % 2 == 0 ? 1 : 3);
            insert.bind(2, 10.0 + i % 500);
            insert.bind(3, from.addSecs(span * i / before));
            insert.bind(4, QStringLiteral("операция %1").arg(i));
            insert.step();
        }
        m_oldOperation = 1234;
        for (int i = 0; i < ThisMonthOnAccount1 + ThisMonthOnAccount3; ++i) {
            insert.reset();
            insert.bind(1, i < ThisMonthOnAccount1 ? 1 : 3);
            insert.bind(2, 5.0);
            insert.bind(3, QDateTime(thisMonth, QTime(9, 0)).addSecs(i));
            insert.bind(4, QStringLiteral("этот месяц %1").arg(i));
            insert.step();
        }
        transaction.commit();
        QCOMPARE(database->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), BookSize);
    }

    void theWindowHoldsOnlyTheShownPeriod()
    {
        ShownBook book;
        QVERIFY(book.open(m_dir.path()));
        TDM &dm = book.dm;
        TfmMain &window = *book.window;
        // This month of the default account.
        QCOMPARE(window.view().accountFilterId, 1);
        QCOMPARE(dm.Query1->recordCount(), ThisMonthOnAccount1);
        QCOMPARE(dm.Query1->heldRowCount(), ThisMonthOnAccount1);
        // The operation editor's table holds nothing until positioned.
        QCOMPARE(dm.Table1->heldRowCount(), 0);

        // No dataset of the data module keeps more operations than the
        // journal shows, and all of them together hold a few hundred rows.
        int held = 0;
        std::vector<db::Dataset *> sets = dm.datasets();
        sets.push_back(&book.sqlm.tbl_FolderOST());
        for (db::Dataset *set : sets) {
            held += set->heldRowCount();
            if (auto *table = dynamic_cast<db::Table *>(set); table && table->tableName() == "NOpM")
                QVERIFY2(set->heldRowCount() <= ThisMonthOnAccount1, qPrintable(set->name()));
        }
        QVERIFY2(held < 1000, qPrintable(QString::number(held)));

        // Another account this month, then the editor's table on an
        // operation of twenty years ago: one row each time.
        window.filters().setAccountFilter(3);
        QCOMPARE(dm.Query1->heldRowCount(), ThisMonthOnAccount3);
        QVERIFY(dm.SafeLocate(dm.Table1.get(), QStringLiteral("ID_NOP_M"), m_oldOperation));
        QCOMPARE(dm.Table1->heldRowCount(), 1);
        QCOMPARE(dm.Table1->fieldByName(QStringLiteral("MEMO")).asString(),
                 QStringLiteral("операция %1").arg(m_oldOperation - 1));
        QCOMPARE(dm.Table1->fieldByName(QStringLiteral("NOpText")).asString(), QStringLiteral("Продукты"));
        dm.Table1->refresh();
        QCOMPARE(dm.Table1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), m_oldOperation);
        QCOMPARE(dm.Table1->heldRowCount(), 1);
    }

    void allOfAnAccountReadsWhatTheGridShows()
    {
        ShownBook book;
        QVERIFY(book.open(m_dir.path()));
        TDM &dm = book.dm;
        TfmMain &window = *book.window;
        QCOMPARE(window.view().accountFilterId, 1);

        window.filters().NAllClick();
        QCoreApplication::processEvents();
        db::Table &journal = *dm.Query1;
        JournalGrid &grid = *window.journalGrid();
        ui::GroupingProxyModel &proxy = *grid.proxy();
        const int out = grid.model()->columnOf(QStringLiteral("OUT_Currency"));
        QCOMPARE(journal.recordCount(), AllOnAccount1);
        QCOMPARE(grid.model()->rowCount(), AllOnAccount1);
        // The newest operation in front, the first page and the last read.
        QCOMPARE(journal.currentRow(), AllOnAccount1 - 1);
        QCOMPARE(journal.fieldByName(QStringLiteral("MEMO")).asString(),
                 QStringLiteral("этот месяц %1").arg(ThisMonthOnAccount1 - 1));
        QVERIFY2(journal.heldRowCount() <= 2 * TDM::JournalPageRows,
                 qPrintable(QString::number(journal.heldRowCount())));
        QCOMPARE(proxy.footerValue(out, ui::SummaryKind::Sum), AllOutOnAccount1);
        QCOMPARE(grid.footerText(QStringLiteral("DateOnly")), QString::number(AllOnAccount1));
        // Shown in another currency, the sums are worked out again.
        dm.WorkCurrencyID = 2;
        dm.WorkCurrencyRate = 2.0;
        journal.recalculate();
        QCOMPARE(proxy.footerValue(out, ui::SummaryKind::Sum), AllOutOnAccount1 / 2.0);
        dm.WorkCurrencyID = 1;
        dm.WorkCurrencyRate = 1.0;
        journal.recalculate();
        QCOMPARE(proxy.footerValue(out, ui::SummaryKind::Sum), AllOutOnAccount1);

        // The top of the grid reads its page; every row read through the
        // grid's model comes in the order of the engine.
        grid.view()->scrollToTop();
        QCoreApplication::processEvents();
        QVERIFY(journal.heldRowCount() <= 3 * TDM::JournalPageRows);
        QCOMPARE(journal.valueAt(0, journal.fieldByName(QStringLiteral("MEMO")).index()).toString(),
                 QStringLiteral("операция 0"));
        const int key = journal.fieldByName(QStringLiteral("ID_NOP_M")).index();
        db::Statement ordered(dm.database(), QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" WHERE "
                                                            "\"Schet\" = 1 ORDER BY \"DATE_M\", "
                                                            "\"CLIENT\", rowid"));
        for (int row = 0; row < AllOnAccount1; ++row) {
            QVERIFY(ordered.step());
            grid.model()->index(row, 0).data();
            if (journal.valueAt(row, key).toLongLong() != ordered.int64(0))
                QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(row)));
        }
        QVERIFY(!ordered.step());
        // Read through, it keeps a bounded number of rows; a sum over every
        // row has the engine read the amounts, not the rows.
        QVERIFY(journal.heldRowCount() <= (db::Dataset::HeldPages + 1) * TDM::JournalPageRows);
        QList<int> every(AllOnAccount1);
        std::iota(every.begin(), every.end(), 0);
        QCOMPARE(proxy.summarize(every, out, ui::SummaryKind::Sum), AllOutOnAccount1);
        QVERIFY(journal.heldRowCount() <= (db::Dataset::HeldPages + 1) * TDM::JournalPageRows);

        // Grouped and sorted after a reload, it still reads only what it
        // shows: the engine reads the columns the groups and the order need.
        journal.refresh();
        QVERIFY(journal.heldRowCount() < AllOnAccount1);
        grid.setGroupFields({QStringLiteral("SchetText")});
        grid.proxy()->sort(grid.columnOf("OUT"), Qt::DescendingOrder);
        QVERIFY(journal.heldRowCount() <= 3 * TDM::JournalPageRows);
        QCOMPARE(proxy.footerValue(out, ui::SummaryKind::Sum), AllOutOnAccount1);
        const QModelIndex group = grid.proxy()->index(0, 0);
        QCOMPARE(group.data(ui::GroupingProxyModel::GroupCountRole).toInt(), AllOnAccount1);
        QVERIFY(journal.heldRowCount() <= 3 * TDM::JournalPageRows);
    }

    // A delete and a save in front of that journal read the rows around
    // those they touch, not the rest of the account's operations.
    void aWriteInFrontOfAllOfAnAccountReadsAroundItsRows()
    {
        ShownBook book;
        QVERIFY(book.open(m_dir.path()));
        TDM &dm = book.dm;
        TfmMain &window = *book.window;
        window.filters().NAllClick();
        QCoreApplication::processEvents();
        db::Table &journal = *dm.Query1;
        JournalCommands &commands = *window.journalCommands();
        ui::GroupingProxyModel &proxy = *window.journalGrid()->proxy();
        const int out = window.journalGrid()->model()->columnOf(QStringLiteral("OUT_Currency"));
        QCOMPARE(journal.currentRow(), AllOnAccount1 - 1);

        // The newest operation deleted: its neighbour takes its place.
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes);
        QCOMPARE(commands.DeleteExecute(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(journal.recordCount(), AllOnAccount1 - 1);
        QCOMPARE(journal.currentRow(), AllOnAccount1 - 2);
        QCOMPARE(journal.fieldByName(QStringLiteral("MEMO")).asString(),
                 QStringLiteral("этот месяц %1").arg(ThisMonthOnAccount1 - 2));
        QVERIFY2(journal.heldRowCount() <= 3 * TDM::JournalPageRows,
                 qPrintable(QString::number(journal.heldRowCount())));
        QCOMPARE(proxy.footerValue(out, ui::SummaryKind::Sum), AllOutOnAccount1 - 5);

        // That one saved a second after the account's oldest operation: the
        // journal follows it to the second row.
        const qint64 moved = journal.fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
        const QDate thisMonth(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        QVERIFY(dm.SafeLocate(dm.Table1.get(), QStringLiteral("ID_NOP_M"), moved));
        dm.Table1->edit();
        dm.Table1->setValue(QStringLiteral("DATE_M"), QDateTime(thisMonth.addYears(-20), QTime(0, 0, 1)));
        dm.Table1->post();
        QVERIFY(commands.LocateJournalRecord(int(moved)));
        QCoreApplication::processEvents();
        QCOMPARE(journal.recordCount(), AllOnAccount1 - 1);
        QCOMPARE(journal.currentRow(), 1);
        QCOMPARE(journal.fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), moved);
        QVERIFY2(journal.heldRowCount() <= 4 * TDM::JournalPageRows,
                 qPrintable(QString::number(journal.heldRowCount())));
    }
};

LEDGORA_TEST(TestBookScale)
#include "tst_bookscale.moc"
