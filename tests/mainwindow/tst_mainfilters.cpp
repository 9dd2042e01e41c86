/*
 * Checks which rows the journal lists for a given set of filters. A MainContext holds the filter
 * state, MainRefresh turns it into the journal query when run() is called, and journalIds() reads
 * the resulting rows back. Changes made to the context after the refresh object was built take
 * effect at the next run(), so tests alternate between changing a filter and running again. The
 * subtree rules and the reset of the filters are also checked directly, without a refresh.
 */
#include "MainContext.h"
#include "MainFilterRules.h"
#include "MainRefresh.h"
#include "TestRegistry.h"
#include "helper_mainfixture.h"

#include <QtTest>

class TestMainFilters : public QObject {
    Q_OBJECT
private:
    // Holds a new fixture for each test, so operations and articles added by one test are not seen
    // by the next.
    std::unique_ptr<MainFixture> f;

    // Walks the journal by moving its current row, which is left on the last one. The ids are
    // sorted so that the journal's own order does not matter; expected lists are therefore written
    // in ascending order, which is the order the operations were added in.
    QList<qint64> journalIds()
    {
        QList<qint64> ids;
        db::Table &journal = *f->dm().Query1;
        for (int row = 0; row < journal.recordCount(); ++row) {
            journal.setCurrentRow(row);
            ids << journal.fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

private Q_SLOTS:
    // Qt Test calls init() before each test function and cleanup() after it, even when the test
    // failed.
    void init() { f = std::make_unique<MainFixture>(); }
    void cleanup() { f.reset(); }

    void periodBoundIsHalfOpenInTheJournal()
    {
        // Four rows sit on both sides of the two bounds of March 2024: a second before it, its
        // first moment, its last second and the first moment of April. An end bound compared with
        // 31 March 00:00 would lose the row at 23:59:59.
        const qint64 dayBefore =
            f->addOperation(1, 1, 0, 1, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
        const qint64 firstMoment = f->addOperation(1, 2, 0, 1, QDateTime(QDate(2024, 3, 1), QTime(0, 0, 0)));
        const qint64 lastSecond =
            f->addOperation(1, 3, 0, 1, QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59)));
        const qint64 nextDay = f->addOperation(1, 4, 0, 1, QDateTime(QDate(2024, 4, 1), QTime(0, 0, 0)));
        MainContext context;
        context.view.DateEdit1 = QDate(2024, 3, 1);
        context.view.DateEdit2 = QDate(2024, 3, 31);
        MainRefresh refresh(context, f->dm());
        QVERIFY(refresh.run());
        QCOMPARE(journalIds(), (QList<qint64>{firstMoment, lastSecond}));

        // Only the end bound: everything before the day after the end.
        context.view.startBoundOn = false;
        QVERIFY(refresh.run());
        QCOMPARE(journalIds(), (QList<qint64>{dayBefore, firstMoment, lastSecond}));
        // Neither bound: every dated row.
        context.view.endBoundOn = false;
        QVERIFY(refresh.run());
        QCOMPARE(journalIds(), (QList<qint64>{dayBefore, firstMoment, lastSecond, nextDay}));
    }

    void tabsSelectTheirRows()
    {
        const QDateTime when(QDate(2024, 3, 5), QTime(10, 0));
        const qint64 income = f->addOperation(1, 10, 0, 1, when);
        const qint64 expense = f->addOperation(1, 0, 5, 1, when);
        // The last argument marks the row as planned. It is also an expense of 7, so it is
        // expected on both the Expense and the Planning tab.
        const qint64 planned = f->addOperation(1, 0, 7, 1, when, 1);
        MainContext context;
        context.view.DateEdit1 = QDate(2024, 3, 1);
        context.view.DateEdit2 = QDate(2024, 3, 31);
        MainRefresh refresh(context, f->dm());
        // The tab is read when run() is called, so one refresh object serves all three tabs.
        refresh.tab = mainrules::JournalTab::Income;
        refresh.run();
        QCOMPARE(journalIds(), (QList<qint64>{income}));
        refresh.tab = mainrules::JournalTab::Expense;
        refresh.run();
        QCOMPARE(journalIds(), (QList<qint64>{expense, planned}));
        refresh.tab = mainrules::JournalTab::Planning;
        refresh.run();
        QCOMPARE(journalIds(), (QList<qint64>{planned}));
    }

    void refreshRunsOnceWhenReentered()
    {
        MainContext context;
        MainRefresh refresh(context, f->dm());
        int nestedAnswers = 0;
        int recalcs = 0;
        int finals = 0;
        refresh.beforeJournal = [&] {
            // A widget set from inside the refresh fires FilterChange again.
            if (!refresh.run())
                ++nestedAnswers;
        };
        // The nested run() must return without calling this hook again; otherwise the two would
        // recurse without end. Its answer is not counted, so nestedAnswers stays at 1.
        refresh.recalcAccountInfo = [&] {
            ++recalcs;
            refresh.run();
        };
        // Runs once per outer run, including one that ends in an exception: finals goes from 1 to
        // 2 after the throw below.
        refresh.finallyStep = [&] { ++finals; };
        QVERIFY(refresh.run());
        QCOMPARE(refresh.refreshCount(), 1);
        QCOMPARE(nestedAnswers, 1);
        QCOMPARE(recalcs, 1);
        QCOMPARE(finals, 1);
        QVERIFY(!refresh.isRunning());
        // The guard is released after a failure too.
        refresh.beforeJournal = [] { throw std::runtime_error("boom"); };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, refresh.run());
        QCOMPARE(finals, 2);
        refresh.beforeJournal = nullptr;
        QVERIFY(refresh.run());
        // The first run, the one that threw and this one make three; the nested calls that were
        // turned away are not counted.
        QCOMPARE(refresh.refreshCount(), 3);
    }

    void subtreesAreInLists()
    {
        // 20 (folder) -> 21, 22 (folder) -> 23; a loop 30 <-> 31 with 32 under 31.
        f->addArticle(20, true, 1);
        f->addArticle(21, false, 20);
        f->addArticle(22, true, 20);
        f->addArticle(23, false, 22);
        f->addArticle(24, true, 22);
        f->addArticle(30, true, 31);
        f->addArticle(31, true, 30);
        f->addArticle(32, false, 31);
        using mainrules::TreeKind;
        db::Database &d = f->database();
        // The starting id comes first, followed by the descendants that are not folders. Folder 22
        // is left out while its child 23 is kept, and the empty folder 24 adds nothing.
        QCOMPARE(mainrules::SubtreeIds(d, TreeKind::Article, 20), (QList<qint64>{20, 21, 23}));
        QCOMPARE(mainrules::SubtreeIds(d, TreeKind::Article, 21), (QList<qint64>{21}));
        QCOMPARE(mainrules::SubtreeIds(d, TreeKind::Article, 24), (QList<qint64>{24}));
        // The walk goes from 30 to 31 and back to 30, so it has to stop at ids already visited.
        // Folder 31 is dropped, but 32 below it is still found.
        QCOMPARE(mainrules::SubtreeIds(d, TreeKind::Article, 30), (QList<qint64>{30, 32}));
        QCOMPARE(mainrules::SubtreeCondition(d, TreeKind::Article, QStringLiteral("ID_NOP"), 20),
                 QStringLiteral("\"ID_NOP\" IN (20,21,23)"));
        // A dotted field name is quoted part by part, and folder 2 brings in account 1.
        QCOMPARE(mainrules::SubtreeCondition(d, TreeKind::Account, QStringLiteral("Nopm.Schet"), 2),
                 QStringLiteral("\"Nopm\".\"Schet\" IN (2,1)"));

        // The journal keeps the article subtree, the account and the client.
        const QDateTime when(QDate(2024, 3, 5), QTime(10, 0));
        const qint64 inSubtree = f->addOperation(1, 1, 0, 1, when, 0, 23);
        f->addOperation(1, 1, 0, 1, when, 0, 32);
        // Article 21 is inside the subtree but the client is 2, so this row passes the article
        // filter and drops out once client 1 is set.
        const qint64 otherClient = f->addOperation(1, 1, 0, 1, when, 0, 21, 2);
        MainContext context;
        context.view.DateEdit1 = QDate(2024, 3, 1);
        context.view.DateEdit2 = QDate(2024, 3, 31);
        // The subtree is resolved during this call, so the articles must already be in the
        // database.
        context.setArticle(f->dm(), 20);
        QCOMPARE(context.ArticleCondition, QStringLiteral("(\"ID_NOP\" IN (20,21,23))"));
        MainRefresh refresh(context, f->dm());
        refresh.run();
        QCOMPARE(journalIds(), (QList<qint64>{inSubtree, otherClient}));
        QVERIFY(refresh.lastFilter().text.contains(QStringLiteral("\"ID_NOP\" IN (20,21,23)")));
        context.setClient(1);
        refresh.run();
        QCOMPARE(journalIds(), (QList<qint64>{inSubtree}));
        context.setAccount(2, true, 0); // the folder of account 1
        // A folder is not stored as a single account: the id becomes -1, and the row of account 1
        // inside the folder stays listed.
        QCOMPARE(context.view.filterAccountId, -1);
        QCOMPARE(context.view.filterCurrencyId, 1);
        refresh.run();
        QCOMPARE(journalIds(), (QList<qint64>{inSubtree}));
        context.clearArticle();
        // The cleared condition is true for every row instead of being empty, so it remains valid
        // SQL inside a larger filter.
        QCOMPARE(context.ArticleCondition, QStringLiteral("0=0"));
    }

    void resetFiltersTakesTheDefaultAccount()
    {
        MainContext context;
        // Non-zero filters are set first, so the zeros checked below can only come from the reset.
        context.setProject(5);
        context.setClient(2);
        context.setArticle(f->dm(), 3);
        const QStringList codes = context.resetFilters(f->dm());
        QCOMPARE(codes.size(), 3);
        QCOMPARE(context.view.CurrencyIds.size(), 3);
        // selectedCurrencyIndex is a position in CurrencyIds, not a currency id, so it is looked
        // up in the list.
        QCOMPARE(context.view.CurrencyIds.at(context.view.selectedCurrencyIndex), 1);
        QCOMPARE(context.view.projectFilterId, 0);
        QCOMPARE(context.view.filterClientId, 0);
        QCOMPARE(context.view.articleFilterId, 0);
        // Unlike the other filters, the account does not go back to 0: both account fields take
        // account 1.
        QCOMPARE(context.view.accountFilterId, 1);
        QCOMPARE(context.view.filterAccountId, 1);
    }
};

LEDGORA_TEST(TestMainFilters)
#include "tst_mainfilters.moc"
