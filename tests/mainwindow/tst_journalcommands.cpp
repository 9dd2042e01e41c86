/*
 * Runs the journal's commands against a real database and checks both the stored rows and where
 * the journal stands afterwards. MainRefresh fills Query1 from the period in MainContext,
 * JournalGrid shows it, and JournalCommands acts on its current or selected rows. Dialogs are
 * replaced through the run... hooks or answered by ScriptedPrompt, whose answers are queued before
 * the command runs. Lower-level cases call journalrules directly, while the last group goes
 * through a whole TfmMain with keys, menus and buttons. Rows changed by plain SQL need reloadAll()
 * or showJournal() before a command is expected to see them.
 */
#include "Commands.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "EditGroupRules.h"
#include "EditNOpUnit.h"
#include "FindPanel.h"
#include "JournalCommands.h"
#include "JournalGrid.h"
#include "JournalRules.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainContext.h"
#include "MainLook.h"
#include "MainRefresh.h"
#include "MainServices.h"
#include "MoveToUnit.h"
#include "SQLModule.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "Typing.h"
#include "helper_mainfixture.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>
#include <sqlite3.h>

namespace {

// The main window as the commands see it: counts the account panel's
// recomputations and runs the journal refresh the test gives.
class FakeMain : public MainServices {
public:
    // Compared with 1 after a group edit that wrote rows and with 0 after a cancelled one.
    int recalcs = 0;
    // Left empty, a refresh request does nothing. A test that needs the journal read again assigns
    // refresh->run() here.
    std::function<void()> filterChange;
    void RecalcAccountInfo() override { ++recalcs; }
    void LocateJournalRecord(int) override {}
    void FilterChange() override
    {
        if (filterChange)
            filterChange();
    }
    bool BackupToArchive(bool) override { return false; }
    void SaveData(bool) override {}
};

} // namespace

// The journal's commands over a real data folder: deleting, relocating, the
// find panel's search, new, edit, duplicate and group edit. Period: March
// 2024.
class TestJournalCommands : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<MainFixture> f;
    std::unique_ptr<MainContext> context;
    // Built from the context and the data module, so it is declared after both and released first.
    std::unique_ptr<MainRefresh> refresh;

    // Adds a top-level project with a given stored balance. Starting from 0 makes a balance read
    // later the result of a recomputation.
    void addProject(int id, const QString &name, double balance)
    {
        f->exec(QStringLiteral("INSERT INTO \"Dolg\" (\"Id_Dolg\", \"ID_PARENT\", \"ISFOLDER\", "
                               "\"Dolg_Text_Thema\", \"SUM_Value\") VALUES (?, 0, 'S', ?, ?)"),
                {id, name, balance});
    }
    double projectBalance(int id)
    {
        return f->scalar(QStringLiteral("SELECT \"SUM_Value\" FROM \"Dolg\" WHERE \"Id_Dolg\" = ?"), {id})
            .toDouble();
    }
    // The table name goes into the text because SQL cannot bind an identifier; values are bound as
    // parameters in the other helpers.
    int count(const QString &table)
    {
        return f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).toInt();
    }
    bool exists(qint64 id)
    {
        return f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {id})
                   .toInt() == 1;
    }
    void addSplit(qint64 op)
    {
        f->exec(
            QStringLiteral("INSERT INTO \"Split\" (\"Id_NOP_M\", \"Pay\", \"CountPay\") VALUES (?, 1, 1)"),
            {op});
    }
    // Switches the edit lock on up to a moment: operations dated before it may no longer be
    // changed. The reload makes the data module see the new setting, so this also rereads rows
    // written before the call.
    void lockBefore(const QDateTime &moment)
    {
        f->exec(QStringLiteral("UPDATE \"Family\" SET \"P7\" = 1, \"LastModif\" = ?"), {moment});
        f->reloadAll();
    }
    void showJournal() { QVERIFY(refresh->run()); }
    // Reads cells by row and column and sets no current row, so a test can compare the contents
    // and then still check where the command left the journal. The ids are sorted, so date order
    // is not tested through it.
    QList<qint64> journalIds()
    {
        QList<qint64> ids;
        db::Table &journal = *f->dm().Query1;
        const int column = journal.fieldByName(QStringLiteral("ID_NOP_M")).index();
        for (int row = 0; row < journal.recordCount(); ++row)
            ids << journal.valueAt(row, column).toLongLong();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Ten in the morning leaves a margin on both sides of midnight, so a locked day and a free day
    // are told apart without edge cases.
    QDateTime march(int day) const { return QDateTime(QDate(2024, 3, day), QTime(10, 0)); }
    // Reads one column of an operation from the database and not from the journal, so it shows
    // what was really written. An unknown id gives a null value, which converts to 0 or an empty
    // text.
    QVariant field(const char *name, qint64 id)
    {
        return f->scalar(
            QStringLiteral("SELECT \"%1\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?").arg(QLatin1String(name)),
            {id});
    }
    qint64 journalId() { return f->dm().Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(); }
    // Puts the journal on a row by key. The commands act on the current row, so a missing row has
    // to fail here.
    void focus(qint64 id)
    {
        QVERIFY(f->dm().SafeLocate(f->dm().Query1.get(), QStringLiteral("ID_NOP_M"), id));
    }
    // Posting 7 ("Зарплата", project 901, 4 March) and the rows it made: an
    // income and an expense in the project, and a transfer pair between
    // accounts 1 and 2. Answers the rows.
    QList<qint64> addPosting()
    {
        addProject(901, QStringLiteral("Ремонт"), 0);
        f->exec(
            QStringLiteral("INSERT INTO \"tPrvList\" (\"Id_PrvList\", \"Id_Prv\", \"Id_Prj\", \"Id_Client\", "
                           "\"PrvCurr\", \"PrvValue\", \"PrvDate\", \"PrvMemo\", \"GUID\", \"PrvPlan\") "
                           "VALUES (7, 3, 901, 1, 1, 250, ?, 'Зарплата', '{OLD}', 0)"),
            {march(4)});
        QList<qint64> rows;
        // The two project rows leave 250 - 50 = 200 in project 901. The transfer pair that follows
        // carries no project and must not enter the balance.
        rows << f->addOperation(1, 250, 0, 1, march(4), 0, 4, 1, 901);
        rows << f->addOperation(1, 0, 50, 1, march(4), 0, 4, 1, 901);
        rows << f->addOperation(1, 0, 20, 1, march(4));
        rows << f->addOperation(2, 20, 0, 1, march(4));
        // A transfer is two operations whose IsMove fields name each other, so the link is written
        // in both directions.
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ? WHERE \"ID_NOP_M\" = ?"),
                {rows[3], rows[2]});
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ? WHERE \"ID_NOP_M\" = ?"),
                {rows[2], rows[3]});
        // Gives each row its own detail number, comment, GUID and UIN. The copy test can then tell
        // a copied value from a new one, and a trigger can pick out a single row by its comment.
        for (int i = 0; i < rows.size(); ++i)
            f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"id_PrvList\" = 7, \"Art_PrvDetail\" = ?, "
                                   "\"MEMO\" = ?, \"GUID\" = ?, \"UIN\" = ? WHERE \"ID_NOP_M\" = ?"),
                    {11 + i, QStringLiteral("строка %1").arg(i), QStringLiteral("{G%1}").arg(i),
                     QStringLiteral("U%1").arg(i), rows[i]});
        f->reloadAll();
        return rows;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<MainFixture>();
        context = std::make_unique<MainContext>();
        // Set before the refresh object is used, as the journal shows the operations of this
        // period only. The tests rely on April and May dates lying outside it.
        context->view.DateEdit1 = QDate(2024, 3, 1);
        context->view.DateEdit2 = QDate(2024, 3, 31);
        refresh = std::make_unique<MainRefresh>(*context, f->dm());
    }
    void cleanup()
    {
        // The refresh object works on the context and the fixture, so it goes first and the
        // fixture last.
        refresh.reset();
        context.reset();
        f.reset();
    }

    // Several rows go in one transaction: a transfer with its partner, the
    // receipt lines, locked and posting rows stay; the touched projects'
    // balances are recomputed (project 901: +100 -30 -> only +100 remains).
    void deleteSeveralRecomputesProjects()
    {
        addProject(901, QStringLiteral("Ремонт"), 0);
        addProject(902, QStringLiteral("Отпуск"), 0);
        const qint64 keep = f->addOperation(1, 100, 0, 1, march(5), 0, 4, 1, 901);
        const qint64 gone = f->addOperation(1, 0, 30, 1, march(6), 0, 4, 1, 901);
        const qint64 out = f->addOperation(1, 0, 50, 1, march(7), 0, 4, 1, 902);
        const qint64 in = f->addOperation(2, 50, 0, 1, march(7), 0, 4, 1, 0);
        // Only out will be passed to the delete call. Its partner in has to be found through this
        // link, or half a transfer would remain.
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ? WHERE \"ID_NOP_M\" = ?"), {in, out});
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ? WHERE \"ID_NOP_M\" = ?"), {out, in});
        const qint64 posting = f->addOperation(1, 0, 9, 1, march(8));
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"Id_PrvList\" = 3 WHERE \"ID_NOP_M\" = ?"), {posting});
        // Dated 1 March, before the lock at 2 March, while the other operations start on 5 March
        // and stay free.
        const qint64 locked = f->addOperation(1, 0, 4, 1, march(1));
        // One split line for a row that goes and one for a row that stays, so the final count of 1
        // shows that the lines of the deleted operation went and the others did not.
        addSplit(gone);
        addSplit(keep);
        lockBefore(march(2));

        const journalrules::DeleteOutcome outcome =
            journalrules::DeleteOperations(f->dm(), {gone, out, posting, locked});
        // Two of the four requested rows are refused, yet three are reported: the partner of the
        // transfer is counted although it was not asked for.
        QCOMPARE(outcome.deleted.size(), 3); // gone, out and its partner in
        QCOMPARE(outcome.skipped, (QList<qint64>{posting, locked}));
        // Project 902 was touched by the expense side of the transfer alone; its balance returns
        // from -50 to 0 below.
        QCOMPARE(outcome.projects, (QList<int>{901, 902}));
        QVERIFY(exists(keep) && exists(posting) && exists(locked));
        QVERIFY(!exists(gone) && !exists(out) && !exists(in));
        QCOMPARE(count(QStringLiteral("Split")), 1);
        QCOMPARE(projectBalance(901), 100.0);
        QCOMPARE(projectBalance(902), 0.0);
    }

    // The command asks once and removes the selected rows.
    void deleteSelectedFromTheGrid()
    {
        const qint64 a = f->addOperation(1, 10, 0, 1, march(5));
        const qint64 b = f->addOperation(1, 20, 0, 1, march(6));
        const qint64 c = f->addOperation(1, 30, 0, 1, march(7));
        showJournal();
        JournalGrid grid(f->dm());
        JournalCommands commands(f->dm(), &grid, nullptr);
        grid.setMultiSelect(true);
        // Rows 0 and 2 are a and c, as the journal runs by date. Leaving a gap shows that the
        // selection is used and not the range between its ends.
        grid.selectRows({0, 2});
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes);
        QCOMPARE(commands.DeleteExecute(), 2);
        // The number in brackets is how many rows are selected, so the user confirms the same
        // count that the command returns.
        QVERIFY(prompt.requests().first().text.contains(QStringLiteral("выделено [2]")));
        QCOMPARE(journalIds(), (QList<qint64>{b}));
        Q_UNUSED(a);
        Q_UNUSED(c);
    }

    // The editor's captions, the questions and the notice of the delete
    // commands are the language file's, not fixed Russian texts.
    void textsFollowTheLanguageFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Test.lng"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Only the texts used below are defined. The selected-rows question comes in two halves
        // because the count is put between them.
        out.write("[LANGUAGE]\nlg_DelGr1=Delete the selected rows [\nlg_DelGr2=]?\n"
                  "lg_ClearBase=Nothing to delete\nlg_RecAdd=A new record\nlg_Edit=The record changes\n");
        // Closed before loading, so that the buffered text is in the file when the loader opens
        // it.
        out.close();
        LoadLanguageStrings(file);
        // The strings are shared by the whole process. The guard puts them back also when a failed
        // check returns early, or later tests would meet English texts.
        const auto restore = qScopeGuard([] { LoadLanguageStrings(QString()); });
        {
            // Run while the book has no operations, which is what makes the command show the
            // notice. A null grid is enough, as this command does not work on the selection.
            JournalCommands commands(f->dm(), nullptr, nullptr);
            ui::ScriptedPrompt prompt;
            prompt.answer(ui::PromptButton::Ok);
            QCOMPARE(commands.aDeleteEndRecExecute(), 0);
            QCOMPARE(prompt.last().text, QStringLiteral("Nothing to delete"));
        }
        f->addOperation(1, 10, 0, 1, march(5));
        f->addOperation(1, 20, 0, 1, march(6));
        showJournal();
        JournalGrid grid(f->dm());
        JournalCommands commands(f->dm(), &grid, nullptr);
        QStringList captions;
        // Rejecting leaves nothing behind: the caption is all that is wanted, and the two rows
        // must still be there for the question below.
        commands.runEditor = [&](QWidget *, const QString &caption, bool, bool) {
            captions << caption;
            return int(QDialog::Rejected);
        };
        commands.InsertExecute(nullptr, 0, false);
        commands.EditExecute();
        QCOMPARE(captions,
                 (QStringList{QStringLiteral("A new record"), QStringLiteral("The record changes")}));
        grid.setMultiSelect(true);
        grid.selectRows({0, 1});
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::No);
        QCOMPARE(commands.DeleteExecute(), 0);
        // Composed as the first half, the count 2 and the second half.
        QCOMPARE(prompt.requests().first().text, QStringLiteral("Delete the selected rows [2]?"));
    }

    // For the locked and posting rows the prompt is a notice with nothing to decide, so the
    // scripted answer is Ok; the other two answer a real question.
    void deleteOne_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("posting");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QString>("message");
        QTest::newRow("yes") << false << false << int(ui::PromptButton::Yes) << 1
                             << QStringLiteral("Удалить платеж");
        QTest::newRow("no") << false << false << int(ui::PromptButton::No) << 0
                            << QStringLiteral("Удалить платеж");
        QTest::newRow("locked") << true << false << int(ui::PromptButton::Ok) << 0
                                << QStringLiteral("Удаление запрещено");
        QTest::newRow("posting") << false << true << int(ui::PromptButton::Ok) << 0
                                 << QStringLiteral("проводкой");
    }
    void deleteOne()
    {
        QFETCH(bool, locked);
        QFETCH(bool, posting);
        QFETCH(int, answer);
        QFETCH(int, deleted);
        QFETCH(QString, message);
        const qint64 id = f->addOperation(1, 10, 0, 1, march(5));
        if (posting) {
            f->exec(QStringLiteral("INSERT INTO \"tPrvList\" (\"Id_PrvList\", \"PrvMemo\") VALUES (4, 'x')"));
            f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"Id_PrvList\" = 4 WHERE \"ID_NOP_M\" = ?"), {id});
        }
        // 20 March lies after the operation's 5 March, which puts the row under the lock.
        if (locked)
            lockBefore(march(20));
        showJournal();
        JournalGrid grid(f->dm());
        JournalCommands commands(f->dm(), &grid, nullptr);
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton(answer));
        QCOMPARE(commands.DeleteExecute(), deleted);
        // One prompt in every case: a forbidden delete must not ask its question first and refuse
        // afterwards.
        QCOMPARE(prompt.count(), 1);
        QVERIFY2(prompt.last().text.contains(message), qPrintable(prompt.last().text));
        QCOMPARE(exists(id), deleted == 0);
    }

    void deleteLast_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("posting");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("message");
        QTest::newRow("free") << false << false << true << QStringLiteral("Удалить платеж:");
        QTest::newRow("under the edit lock")
            << true << false << false << QStringLiteral("Удаление запрещено");
        QTest::newRow("a posting's row") << false << true << false << QStringLiteral("проводкой");
    }
    void deleteLast()
    {
        QFETCH(bool, locked);
        QFETCH(bool, posting);
        QFETCH(bool, removed);
        QFETCH(QString, message);
        // The first row carries the later date, 20 March, and the second the earlier, 3 March. The
        // command has to remove the row entered last, not the one with the latest date.
        const qint64 first = f->addOperation(1, 10, 0, 1, march(20));
        const qint64 last = f->addOperation(1, 0, 5, 1, march(3));
        if (posting)
            f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"Id_PrvList\" = 2 WHERE \"ID_NOP_M\" = ?"), {last});
        // The lock at 10 March covers the last row, dated the 3rd, but not the first, dated the
        // 20th. Checking the wrong row's date would let the delete through.
        if (locked)
            lockBefore(march(10));
        addSplit(last);
        JournalCommands commands(f->dm(), nullptr, nullptr);
        ui::ScriptedPrompt prompt;
        prompt.answer(removed ? ui::PromptButton::Yes : ui::PromptButton::Ok);
        QCOMPARE(commands.aDeleteEndRecExecute(), removed ? 1 : 0);
        QVERIFY2(prompt.requests().first().text.contains(message),
                 qPrintable(prompt.requests().first().text));
        QCOMPARE(exists(last), !removed);
        // The split line goes with its operation and stays when the delete is refused.
        QCOMPARE(count(QStringLiteral("Split")), removed ? 0 : 1);
        QVERIFY(exists(first));
    }

    void deleteLastOnAnEmptyBase()
    {
        JournalCommands commands(f->dm(), nullptr, nullptr);
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok);
        QCOMPARE(commands.aDeleteEndRecExecute(), 0);
        QCOMPARE(prompt.last().text, QStringLiteral("Нет записей для удаления! База пуста..."));
    }

    void locateJournalRecord()
    {
        f->addOperation(1, 10, 0, 1, march(5));
        showJournal();
        JournalGrid grid(f->dm());
        JournalCommands commands(f->dm(), &grid, nullptr);
        // A row written after the journal opened is found after the refresh.
        const qint64 late = f->addOperation(1, 20, 0, 1, march(9));
        // The new row is in the database but not in the open journal, so the command has to read
        // the journal again before it can find it.
        QVERIFY(commands.LocateJournalRecord(int(late)));
        QCOMPARE(f->dm().Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), late);
        // The grid and the dataset keep a current row each. If they drifted apart, the next
        // command would act on another row than the one shown.
        QCOMPARE(grid.currentRow(), f->dm().Query1->currentRow());
        // An id that does not exist answers false even after a refresh.
        QVERIFY(!commands.LocateJournalRecord(999999));
    }

    // kind selects what is searched: 0 the comment, 1 the article, 2 the project, 3 the client, 4
    // the posting's note. hit is the position in ops, not a database key.
    void findKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hit"); // index of the expected operation, -1 none
        QTest::newRow("comment, other case") << 0 << QStringLiteral("кварТИРА") << 0;
        QTest::newRow("article") << 1 << QStringLiteral("продукты") << 1;
        QTest::newRow("project") << 2 << QStringLiteral("ремонт") << 2;
        QTest::newRow("client") << 3 << QStringLiteral("магазин") << 1;
        QTest::newRow("posting note") << 4 << QStringLiteral("зарплата") << 3;
        QTest::newRow("no match") << 0 << QStringLiteral("ёлка") << -1;
    }
    void findKinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(int, hit);
        // Holds the search state that RunFind() writes and the journal reads back, so it has to
        // live as long as the searches in this test.
        TSQLM sqlm(&f->database());
        f->addArticle(50, false, 0);
        // Stored in capitals and searched in small letters. SQLite's own case folding covers only
        // ASCII by default, so Cyrillic texts need the program's comparison.
        f->exec(QStringLiteral("UPDATE \"NOp\" SET \"DESCR\" = 'ПРОДУКТЫ' WHERE \"ID_NOP\" = 50"));
        f->exec(QStringLiteral("INSERT INTO \"NOpClient\" (\"ID_CLIENT_NOP\", \"Name\", \"ISFOLDER\") "
                               "VALUES (60, 'Магазин', 'S')"));
        addProject(901, QStringLiteral("РЕМОНТ кухни"), 0);
        f->exec(
            QStringLiteral("INSERT INTO \"tPrvList\" (\"Id_PrvList\", \"PrvMemo\") VALUES (5, 'Зарплата')"));
        QList<qint64> ops;
        ops << f->addOperation(1, 0, 10, 1, march(5));
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"MEMO\" = 'Оплата Квартира' WHERE \"ID_NOP_M\" = ?"),
                {ops.last()});
        ops << f->addOperation(1, 0, 20, 1, march(6), 0, 50, 60);
        ops << f->addOperation(1, 0, 30, 1, march(7), 0, 4, 1, 901);
        ops << f->addOperation(1, 40, 0, 1, march(8));
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"Id_PrvList\" = 5 WHERE \"ID_NOP_M\" = ?"),
                {ops.last()});
        // Outside the period: never found.
        f->addOperation(1, 0, 10, 1, QDateTime(QDate(2024, 4, 2), QTime(9, 0)));
        // The operation dated 2 April was not put in ops, so its key is taken from the connection.
        // Its comment matches the first search, which leaves the period as the one reason to
        // exclude it.
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"MEMO\" = 'квартира' WHERE \"ID_NOP_M\" = ?"),
                {f->database().lastInsertId()});

        // Here the scope is the period, so the search itself leaves out the April row before the
        // journal's own period filter is applied.
        const journalrules::FindScope scope =
            journalrules::BuildFindScope(QString(), true, true, QDate(2024, 3, 1), QDate(2024, 3, 31));
        const QString condition = journalrules::RunFind(scope, kind, text);
        QCOMPARE(condition, sqlm.SearchCondition());
        // The condition must not be empty even when nothing matches. An empty one means no search,
        // and the journal would show every row instead of none.
        QVERIFY(!condition.isEmpty());
        // Fetched at each refresh and not stored, so a search that is ended later takes effect
        // without connecting the hook again.
        refresh->searchCondition = [] { return SQLM ? SQLM->SearchCondition() : QString(); };
        showJournal();
        QCOMPARE(journalIds(), hit < 0 ? QList<qint64>{} : QList<qint64>{ops[hit]});

        // An empty text or one blank ends the search; two blanks search.
        QVERIFY(journalrules::RunFind(scope, kind, QStringLiteral(" ")).isEmpty());
        // Ending the search also clears the stored condition, not just the returned one; otherwise
        // the next refresh would still filter.
        QVERIFY(sqlm.SearchCondition().isEmpty());
        QVERIFY(journalrules::IsSearchText(QStringLiteral("  ")));
    }

    // stored is the IN value expected in the database afterwards: 77 is what the editor hook
    // types, 10 the original. A transfer keeps 10 because the ordinary editor must not open for
    // it.
    void editExecute_data()
    {
        QTest::addColumn<bool>("transfer");
        QTest::addColumn<int>("result");
        QTest::addColumn<double>("stored");
        QTest::newRow("ok saves") << false << int(QDialog::Accepted) << 77.0;
        QTest::newRow("cancel keeps") << false << int(QDialog::Rejected) << 10.0;
        QTest::newRow("transfer goes to the transfer dialog") << true << int(QDialog::Accepted) << 10.0;
    }
    void editExecute()
    {
        QFETCH(bool, transfer);
        QFETCH(int, result);
        QFETCH(double, stored);
        const qint64 id = f->addOperation(1, 10, 0, 1, march(5));
        if (transfer) {
            const qint64 partner = f->addOperation(2, 0, 10, 1, march(5));
            f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ? WHERE \"ID_NOP_M\" = ?"),
                    {partner, id});
            f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ? WHERE \"ID_NOP_M\" = ?"),
                    {id, partner});
        }
        f->reloadAll();
        showJournal();
        focus(id);
        JournalGrid grid(f->dm());
        JournalCommands commands(f->dm(), &grid, nullptr);
        int opened = 0;
        // An unexpected mode or caption answers Rejected. The mistake then shows as an unchanged
        // amount in the "ok saves" case.
        commands.runEditor = [&](QWidget *, const QString &caption, bool, bool duplicate) {
            ++opened;
            if (duplicate)
                return int(QDialog::Rejected);
            if (caption != QStringLiteral("Запись будет изменена"))
                return int(QDialog::Rejected);
            // Works because the command has put Table1 into editing before it opens the editor.
            // Posting or cancelling the change is the command's job, decided by the result
            // returned here.
            f->dm().Table1->setValue(QStringLiteral("IN"), 77.0);
            return result;
        };
        qint64 transferOpened = 0;
        // Notes the row the transfer dialog was opened for, with -1 marking a copy, so one
        // comparison checks both the id and the mode. Returning 0 says that nothing was saved.
        commands.runTransferEditor = [&](QWidget *, qint64 rowId, bool duplicate) {
            transferOpened = duplicate ? -1 : rowId;
            return qint64(0);
        };
        QCOMPARE(commands.EditExecute(), !transfer && result == QDialog::Accepted);
        QCOMPARE(opened, transfer ? 0 : 1);
        QCOMPARE(transferOpened, transfer ? id : 0);
        // Holds for OK, Cancel and a transfer alike. A table left editing would carry the change
        // into the next post.
        QVERIFY(!f->dm().Table1->isEditing());
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT \"IN\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {id}).toDouble(),
            stored);
        // The journal is a separate query, so it shows 77 only if the command refreshed it after
        // saving.
        QCOMPARE(f->dm().Query1->fieldByName(QStringLiteral("IN")).asDouble(), stored);
    }

    void insertExecute_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("planned");
        QTest::addColumn<int>("result");
        QTest::newRow("ok, default account") << 0 << false << int(QDialog::Accepted);
        QTest::newRow("ok, planning tab") << 0 << true << int(QDialog::Accepted);
        QTest::newRow("cancel") << 0 << false << int(QDialog::Rejected);
    }
    void insertExecute()
    {
        QFETCH(int, filter);
        QFETCH(bool, planned);
        QFETCH(int, result);
        showJournal();
        JournalGrid grid(f->dm());
        JournalCommands commands(f->dm(), &grid, nullptr);
        const int before = count(QStringLiteral("NOpM"));
        // Read from the settings row and not assumed, since the expectation is the default
        // account, whichever one the fixture stores.
        const int defaultAccount =
            f->scalar(QStringLiteral("SELECT \"Shet\" FROM \"Family\" LIMIT 1")).toInt();
        commands.runEditor = [&](QWidget *, const QString &caption, bool isNew, bool duplicate) {
            if (caption != QStringLiteral("Запись будет добавлена") || !isNew || duplicate)
                return int(QDialog::Rejected);
            f->dm().Table1->setValue(QStringLiteral("IN"), 15.0);
            f->dm().Table1->setValue(QStringLiteral("DATE_M"), march(10));
            return result;
        };
        const JournalCommands::Inserted inserted = commands.InsertExecute(nullptr, filter, planned);
        QVERIFY(!f->dm().Table1->isEditing());
        // The date typed in the editor is handed back even after Cancel, so the caller knows it
        // whether or not a row was written.
        QCOMPARE(inserted.date, march(10));
        if (result != QDialog::Accepted) {
            // An id of 0 means that nothing was inserted, and the row count confirms that the
            // appended row was dropped.
            QCOMPARE(inserted.id, 0);
            QCOMPARE(count(QStringLiteral("NOpM")), before);
            return;
        }
        QVERIFY(inserted.id > 0);
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT \"Schet\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {inserted.id})
                .toInt(),
            defaultAccount);
        // A null mark counts as not planned, so the test accepts either way of storing an ordinary
        // operation.
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT IFNULL(\"PLAN_IND\", 0) FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"),
                      {inserted.id})
                .toInt(),
            planned ? 1 : 0);
        // The journal must end on the new row, which needs a refresh and a search by key, because
        // the row was written through Table1.
        QCOMPARE(f->dm().Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), inserted.id);
    }

    // What a new row inherits: the articles panel's article, the projects
    // tab's project and account, the filtered account or the default one.
    void insertDefaults_data()
    {
        // project is compared with SysTag1 and preset with PresetProjectForEditor. A 0 in project
        // skips its comparison, while -1 is a real expected value.
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("account");
        QTest::addColumn<int>("article");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::addColumn<int>("project");
        QTest::addColumn<int>("preset");
        QTest::newRow("folder in the filter: the default account")
            << "folder" << 1 << 0 << 0.0 << 0.0 << 0 << 0;
        QTest::newRow("single account in the filter") << "account" << 7 << 0 << 0.0 << 0.0 << 0 << 0;
        // Article 60 has a default sum of 150 and SysTag3 = 77, which puts the sum in OUT; its
        // Tag1 gives project 33.
        QTest::newRow("panel article, expense side") << "article77" << 1 << 60 << 0.0 << 150.0 << 33 << 0;
        // Article 61 has the same sum with SysTag3 = 1, so 150 lands in IN. It names no project,
        // and the row receives -1.
        QTest::newRow("panel article, income side") << "article1" << 1 << 61 << 150.0 << 0.0 << -1 << 0;
        QTest::newRow("panel folder: nothing preset") << "articleFolder" << 1 << 0 << 0.0 << 0.0 << 0 << 0;
        QTest::newRow("projects tab deal: its account") << "deal" << 7 << 0 << 0.0 << 0.0 << 33 << 33;
        QTest::newRow("the Insert command on the projects tab")
            << "command" << 1 << 0 << 0.0 << 0.0 << 0 << 0;
    }
    void insertDefaults()
    {
        QFETCH(QString, source);
        QFETCH(int, account);
        QFETCH(int, article);
        QFETCH(double, in);
        QFETCH(double, out);
        QFETCH(int, project);
        QFETCH(int, preset);
        // Account 7 differs from the default account 1, so the result shows whether the filter,
        // the deal or the default supplied the account.
        f->addAccount(6, QStringLiteral("Вклады"), true, 0, 1, 0);
        f->addAccount(7, QStringLiteral("Вклад"), false, 6, 1, 0);
        f->addArticle(59, true, 3);
        f->addArticle(60, false, 59);
        f->addArticle(61, false, 59);
        f->exec(QStringLiteral("UPDATE \"NOp\" SET \"DefSumm\" = 150, \"SysTag3\" = 77, \"Tag1\" = 33, "
                               "\"TYPE_NOP\" = 2 WHERE \"ID_NOP\" = 60"));
        f->exec(
            QStringLiteral("UPDATE \"NOp\" SET \"DefSumm\" = 150, \"SysTag3\" = 1 WHERE \"ID_NOP\" = 61"));
        f->exec(QStringLiteral("UPDATE \"Family\" SET \"Shet\" = 1"));
        f->reloadAll();
        journalrules::InsertRequest request;
        if (source == QLatin1String("folder"))
            request.accountFilter = -1;
        else if (source == QLatin1String("account"))
            request.accountFilter = 7;
        else if (source.startsWith(QLatin1String("article"))) {
            request.fromArticlesPanel = true;
            request.fromInsertCommand = false;
            // A folder is passed for the remaining source name. Article 59 holds both articles,
            // but as a folder it must not become the article of an operation.
            request.panelArticle = source == QLatin1String("article77")  ? 60
                                   : source == QLatin1String("article1") ? 61
                                                                         : 59;
        } else {
            // The deal and the Insert command are given the same project and account and differ in
            // the two flags alone. Only the deal may take them over; the command falls back to
            // account 1 with no preset.
            request.project = 33;
            request.projectAccount = 7;
            request.projectDeal = source == QLatin1String("deal");
            request.fromInsertCommand = source == QLatin1String("command");
        }
        db::Table &row = *f->dm().Table1;
        // The defaults are written into a row that is still being appended and is cancelled at the
        // end, so no operation is stored.
        row.append();
        journalrules::ApplyInsertDefaults(f->dm(), row, request);
        QCOMPARE(row.fieldByName(QStringLiteral("Schet")).asInt(), account);
        QCOMPARE(row.fieldByName(QStringLiteral("ID_NOP")).asInt(), article);
        QCOMPARE(row.fieldByName(QStringLiteral("IN")).asDouble(), in);
        QCOMPARE(row.fieldByName(QStringLiteral("OUT")).asDouble(), out);
        if (project != 0)
            QCOMPARE(row.fieldByName(QStringLiteral("SysTag1")).asInt(), project);
        QCOMPARE(f->dm().PresetProjectForEditor, preset);
        QCOMPARE(row.fieldByName(QStringLiteral("Valuta")).asInt(), 1);
        row.cancel();
        // This value lives on the data module and not in the row, so cancelling the row does not
        // clear it.
        f->dm().PresetProjectForEditor = 0;
    }

    void periodEndAfterInsert_data()
    {
        QTest::addColumn<QDateTime>("row");
        QTest::addColumn<QDate>("moved");
        const QDate end(2024, 3, 31);
        // From midnight on 31 March to midnight on 2 April is exactly two days, the longest
        // distance at which the end still moves. The next row, one minute later, leaves the period
        // alone.
        QTest::newRow("exactly two days") << QDateTime(QDate(2024, 4, 2), QTime(0, 0)) << QDate(2024, 4, 2);
        QTest::newRow("two days and a minute") << QDateTime(QDate(2024, 4, 2), QTime(0, 1)) << QDate();
        QTest::newRow("inside the period") << QDateTime(QDate(2024, 3, 20), QTime(10, 0)) << QDate();
        // The end counts as midnight at the start of 31 March, so nine in the morning of that day
        // lies after it and gives a date, though the same one.
        QTest::newRow("the next morning") << QDateTime(QDate(2024, 3, 31), QTime(9, 0)) << QDate(2024, 3, 31);
    }
    void periodEndAfterInsert()
    {
        QFETCH(QDateTime, row);
        QFETCH(QDate, moved);
        const std::optional<QDate> end = journalrules::PeriodEndAfterInsert(row, QDate(2024, 3, 31));
        // No answer and an invalid date are treated as equal here, which lets the data rows write
        // QDate() for "do not move".
        QCOMPARE(end.value_or(QDate()), moved);
    }

    // Duplicate of an ordinary row: the editor opens in duplicate mode and
    // copies the row as it shows; OK keeps the copy and puts the journal on
    // it, Cancel drops it. The mode is put back also when the editor fails.
    void duplicateOrdinaryRow_data()
    {
        QTest::addColumn<int>("ending"); // 0 OK, 1 Cancel, 2 the editor fails
        QTest::addColumn<int>("copies");
        QTest::newRow("ok") << 0 << 1;
        QTest::newRow("cancel") << 1 << 0;
        QTest::newRow("editor fails") << 2 << 0;
    }
    void duplicateOrdinaryRow()
    {
        QFETCH(int, ending);
        QFETCH(int, copies);
        // An unrelated row, so the expected count is 2 plus the copies and the focused row is not
        // the only candidate for copying.
        f->addOperation(1, 10, 0, 1, march(2));
        const qint64 id = f->addOperation(1, 0, 42.5, 1, march(5), 0, 4, 1, 0);
        f->exec(
            QStringLiteral("UPDATE \"NOpM\" SET \"ImageType\" = 2, \"UIN\" = 'U-1' WHERE \"ID_NOP_M\" = ?"),
            {id});
        f->reloadAll();
        showJournal();
        JournalGrid grid(f->dm());
        JournalCommands commands(f->dm(), &grid, nullptr);
        focus(id);
        ui::ScriptedPrompt prompt;
        // The failing editor is reported in one prompt. The other endings have no answer queued
        // because they are expected to ask nothing.
        if (ending == 2)
            prompt.answer(ui::PromptButton::Ok);
        QList<bool> modes;
        commands.runEditor = [&](QWidget *, const QString &caption, bool isNew, bool duplicate) {
            // Records the mode twice, as the hook's argument and as the state of the commands
            // object, since the two must agree while the editor is open.
            modes << duplicate << commands.duplicating();
            // Leaves the hook by an exception, the path on which a mode put back only after a
            // normal return would stay switched on.
            if (ending == 2)
                throw db::DbError(QStringLiteral("диск полон"));
            TfmEditNOp editor(f->dm());
            JournalCommands::prepareEditor(editor, caption, isNew, duplicate);
            editor.show(); // the editor repeats the row as it opens
            if (ending == 0)
                editor.btOkClick();
            else
                editor.btCancelClick();
            return editor.result();
        };
        commands.DoubleRecExecute(nullptr);
        QCOMPARE(modes, (QList<bool>{true, true}));
        QVERIFY(!commands.duplicating());
        QVERIFY(!f->dm().Table1->isEditing());
        QCOMPARE(count(QStringLiteral("NOpM")), 2 + copies);
        if (ending == 2)
            QVERIFY(prompt.last().text.contains(QStringLiteral("диск полон")));
        if (copies) {
            // Keys grow, so the highest one belongs to the copy when a copy was kept.
            const qint64 copy =
                f->scalar(QStringLiteral("SELECT MAX(\"ID_NOP_M\") FROM \"NOpM\"")).toLongLong();
            QVERIFY(copy > id);
            // The columns a copy must share with its original. UIN is left out on purpose and must
            // differ below, as it identifies one operation.
            for (const char *name : {"ID_NOP", "Schet", "CLIENT", "IN", "OUT", "Valuta", "Curs", "ImageType",
                                     "PLAN_IND", "SysTag1"})
                QVERIFY2(field(name, copy) == field(name, id), name);
            QCOMPARE(field("OUT", copy).toDouble(), 42.5);
            QCOMPARE(field("DATE_M", copy).toDateTime().date(), QDate(2024, 3, 5));
            QVERIFY(!field("UIN", copy).toString().isEmpty());
            QVERIFY(field("UIN", copy) != field("UIN", id));
            QCOMPARE(journalId(), copy);
        }
        // A plain edit afterwards is no duplicate.
        modes.clear();
        // The hook captured ending by reference, so this turns the same hook into a cancelling
        // editor, also after the run in which it threw.
        ending = 1;
        commands.EditExecute();
        QCOMPARE(modes, (QList<bool>{false, false}));
        QCOMPARE(count(QStringLiteral("NOpM")), 2 + copies);
    }

    // "Дублировать" whose copy cannot be written (a trigger stands for a full
    // disk): the user is told no copy was made and no editor stays open on
    // the original, so the 777 meant for the copy overwrites nothing.
    void failedDuplicateLeavesNothingOpen()
    {
        const qint64 id = f->addOperation(1, 0, 42.5, 1, march(5), 0, 4, 1, 0);
        f->reloadAll();
        showJournal();
        JournalGrid grid(f->dm());
        JournalCommands commands(f->dm(), &grid, nullptr);
        focus(id);
        // Refuses updates but not inserts, so the failure comes when the copied values are written
        // and not when the row is first created.
        f->exec(QStringLiteral("CREATE TRIGGER full_disk BEFORE UPDATE ON \"NOpM\" "
                               "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
        ui::ScriptedPrompt prompt;
        // Two answers are queued because more than one message may come up. The last check makes
        // sure that no prompt went beyond them.
        prompt.answer(ui::PromptButton::Ok);
        prompt.answer(ui::PromptButton::Ok);
        bool leftOpen = false;
        commands.runEditor = [&](QWidget *, const QString &caption, bool isNew, bool duplicate) {
            TfmEditNOp editor(f->dm());
            JournalCommands::prepareEditor(editor, caption, isNew, duplicate);
            editor.show(); // the editor repeats the row as it opens
            // Removed before anything is typed. If the editor did stay open, the 777 could then
            // really be stored, and the final check of OUT would reveal it.
            f->exec(QStringLiteral("DROP TRIGGER full_disk"));
            // Gives a close that was only posted to the event queue the chance to happen before
            // visibility is tested.
            QCoreApplication::processEvents();
            leftOpen = editor.isVisible();
            // Acts as a user who did not notice the failure: replaces the amount and presses OK.
            // With a closed editor the block is skipped.
            if (leftOpen) {
                editor.activateWindow();
                editor.RxDBCalcEdit2->setFocus();
                editor.RxDBCalcEdit2->selectAll();
                QTest::keyClicks(editor.RxDBCalcEdit2, QStringLiteral("777"));
                QTest::mouseClick(editor.btOk, Qt::LeftButton);
            }
            return editor.result();
        };
        commands.DoubleRecExecute(nullptr);
        QVERIFY(!leftOpen);
        QVERIFY(prompt.last().text.contains(QStringLiteral("Копия записи не создана")));
        QCOMPARE(count(QStringLiteral("NOpM")), 1);
        QCOMPARE(field("OUT", id).toDouble(), 42.5);
        QVERIFY(!f->dm().Table1->isEditing());
        QCOMPARE(prompt.unscripted(), 0);
    }

    // Duplicate of a transfer from its income side: the dialog opens on a
    // copy of the pair, and saving it writes a second linked pair with the
    // same accounts, amount, date and comment; the original stays.
    void duplicateTransfer()
    {
        f->addAccount(7, QStringLiteral("Карта"), false, 0, 1, 0);
        f->reloadAll();
        moveto::TransferDraft draft;
        draft.sourceAccount = 1;
        draft.targetAccount = 7;
        draft.amount = 120;
        draft.comment = QStringLiteral("Кофе");
        draft.date = march(5);
        // Returns the key of the expense side; the income side is read from its IsMove link.
        const qint64 expense = moveto::writeTransfer(f->dm(), draft);
        const qint64 income = field("IsMove", expense).toLongLong();
        showJournal();
        JournalGrid grid(f->dm());
        JournalCommands commands(f->dm(), &grid, nullptr);
        // Starting from the income side shows that the command finds the pair from either end: the
        // copy still has to lead from account 1 to account 7.
        focus(income);
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes);
        QString caption;
        commands.runTransferEditor = [&](QWidget *owner, qint64 rowId, bool duplicate) {
            TfmMoveTo dialog(f->dm(), owner);
            dialog.EditTransfer(rowId, duplicate);
            caption = dialog.windowTitle();
            dialog.show();
            // Saves without changing a field, so whatever the new pair holds was filled in by
            // EditTransfer().
            dialog.btOkClick();
            return dialog.savedExpenseId();
        };
        commands.DoubleRecExecute(nullptr);
        QCOMPARE(caption, QStringLiteral("Новый перевод (копия)"));
        QCOMPARE(prompt.unscripted(), 0);
        // Two original operations and two copies; a copy of one side alone would give 3.
        QCOMPARE(count(QStringLiteral("NOpM")), 4);
        // The expense side is the operation on account 1, and leaving out the original's key makes
        // the answer unique.
        const qint64 newExpense =
            f->scalar(QStringLiteral(
                          "SELECT \"ID_NOP_M\" FROM \"NOpM\" WHERE \"Schet\" = 1 AND \"ID_NOP_M\" <> ?"),
                      {expense})
                .toLongLong();
        const qint64 newIncome = field("IsMove", newExpense).toLongLong();
        QVERIFY(newExpense > income && newIncome > income);
        // The new income must name the new expense. A link copied as it stood would point at the
        // original pair.
        QCOMPARE(field("IsMove", newIncome).toLongLong(), newExpense);
        QCOMPARE(field("Schet", newIncome).toInt(), 7);
        QCOMPARE(field("OUT", newExpense).toDouble(), 120.0);
        QCOMPARE(field("IN", newIncome).toDouble(), 120.0);
        QCOMPARE(field("DATE_M", newExpense).toDateTime(), march(5));
        QCOMPARE(field("MEMO", newExpense), field("MEMO", expense));
        QVERIFY(field("UIN", newExpense) != field("UIN", expense));
        QCOMPARE(field("IsMove", expense).toLongLong(), income); // the original pair is kept
        QCOMPARE(field("IsMove", income).toLongLong(), expense);
        QVERIFY(!commands.duplicating());
    }

    // The copy of a posting: its row with new key and stamp, its operations
    // with new keys, stamps and exchange identifiers pointing at it, the
    // transfer inside it linked between the copies, the project's balance
    // recomputed. Under the edit lock the copy is dated now.
    void duplicatePostingCopiesItsOperations_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("open period") << false;
        QTest::newRow("under the edit lock") << true;
    }
    void duplicatePostingCopiesItsOperations()
    {
        QFETCH(bool, locked);
        const QList<qint64> rows = addPosting();
        // Same account and day as the posting's rows but not linked to it, so a copy chosen by
        // date would be one operation too long.
        f->addOperation(1, 5, 0, 1, march(4)); // not the posting's
        if (locked)
            lockBefore(march(10));
        // A fixed time is passed in, so the date of the copy under the lock can be compared
        // exactly.
        const QDateTime now(QDate(2024, 5, 20), QTime(12, 0));
        const std::optional<journalrules::PostingCopy> copy = journalrules::DuplicatePosting(f->dm(), 7, now);
        QVERIFY(copy);
        QVERIFY(copy->postingId != 7);
        auto posting = [&](const char *name, qint64 id) {
            return f->scalar(QStringLiteral("SELECT \"%1\" FROM \"tPrvList\" WHERE \"Id_PrvList\" = ?")
                                 .arg(QLatin1String(name)),
                             {id});
        };
        for (const char *name : {"Id_Prv", "Id_Prj", "Id_Client", "PrvCurr", "PrvValue", "PrvMemo"})
            QVERIFY2(posting(name, copy->postingId) == posting(name, 7), name);
        // The posting is dated 4 March. The lock at 10 March forbids new rows there, so the whole
        // copy moves to the given time; otherwise it keeps its date.
        const QDateTime dated = locked ? now : march(4);
        QCOMPARE(posting("PrvDate", copy->postingId).toDateTime(), dated);
        QVERIFY(!posting("GUID", copy->postingId).toString().isEmpty());
        QVERIFY(posting("GUID", copy->postingId) != posting("GUID", 7));

        // The copies are expected in the order of the originals, which is what lets the loop
        // compare them by index.
        QCOMPARE(copy->operations.size(), rows.size());
        QSet<QString> guids, uins;
        for (int i = 0; i < rows.size(); ++i) {
            const qint64 original = rows[i], made = copy->operations[i];
            // A made key that is among the originals would mean a row was rewritten and not
            // copied.
            QVERIFY(!rows.contains(made));
            for (const char *name : {"ID_NOP", "Schet", "CLIENT", "IN", "OUT", "Valuta", "Curs", "SysTag1",
                                     "MEMO", "Art_PrvDetail"})
                QVERIFY2(field(name, made) == field(name, original), name);
            // The copy belongs to the new posting while the original stays with posting 7; moving
            // the rows would satisfy the first check and fail the second.
            QCOMPARE(field("id_PrvList", made).toLongLong(), copy->postingId);
            QCOMPARE(field("id_PrvList", original).toLongLong(), 7);
            QCOMPARE(field("DATE_M", made).toDateTime(), dated);
            guids << field("GUID", made).toString() << field("GUID", original).toString();
            uins << field("UIN", made).toString() << field("UIN", original).toString();
        }
        // A set drops repeats, so four originals and four copies reach 8 only if all the
        // identifiers differ.
        QCOMPARE(guids.size(), 2 * rows.size());
        QCOMPARE(uins.size(), 2 * rows.size());
        QVERIFY(!guids.contains(QString()) && !uins.contains(QString()));
        // The copied transfer pair is linked to itself, not to the original.
        QCOMPARE(field("IsMove", copy->operations[2]).toLongLong(), copy->operations[3]);
        QCOMPARE(field("IsMove", copy->operations[3]).toLongLong(), copy->operations[2]);
        QCOMPARE(field("IsMove", rows[2]).toLongLong(), rows[3]);
        // The original rows leave 200 in the project and their copies another 200, so the
        // recomputed balance is 400. The stored balance was 0 before.
        QCOMPARE(projectBalance(901), 2 * (250.0 - 50.0));
        // A posting that does not exist gives no result instead of an empty copy.
        QVERIFY(!journalrules::DuplicatePosting(f->dm(), 99, now));
    }

    // Only a sound pair of the posting is linked between the copies: a row
    // naming a partner that names another row back, or naming itself, is
    // copied without a link. Before, the copy of the first row and the copy
    // of the sound pair's income both named one expense copy.
    void duplicatePostingLinksOnlySoundPairs()
    {
        const QList<qint64> rows = addPosting();
        // rows[2] and rows[3] are a sound pair; rows[0] names rows[2], which
        // does not name it back; rows[1] names itself.
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ? WHERE \"ID_NOP_M\" = ?"),
                {rows[2], rows[0]});
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ? WHERE \"ID_NOP_M\" = ?"),
                {rows[1], rows[1]});
        f->reloadAll();
        const std::optional<journalrules::PostingCopy> copy = journalrules::DuplicatePosting(f->dm(), 7);
        QVERIFY(copy);
        QCOMPARE(copy->operations.size(), rows.size());
        const QList<qint64> &made = copy->operations;
        // A missing link reads as 0 here, whether the column holds a null or a zero.
        QCOMPARE(field("IsMove", made[0]).toLongLong(), 0);
        QCOMPARE(field("IsMove", made[1]).toLongLong(), 0);
        QCOMPARE(field("IsMove", made[2]).toLongLong(), made[3]);
        QCOMPARE(field("IsMove", made[3]).toLongLong(), made[2]);
        // Counts who points at the copied expense. The answer must be 1, its income partner; a
        // second one would be the copy of rows[0].
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"IsMove\" = ?"), {made[2]})
                     .toInt(),
                 1);
        // The originals keep their links as they were.
        QCOMPARE(field("IsMove", rows[0]).toLongLong(), rows[2]);
        QCOMPARE(field("IsMove", rows[1]).toLongLong(), rows[1]);
    }

    // A failure while the operations are copied leaves neither the posting
    // copy nor any of its operations behind, and is reported.
    void duplicatePostingWritesAllOrNothing()
    {
        const QList<qint64> rows = addPosting();
        // Rows are numbered from 0, so the trigger stops the fourth one. By then the posting's
        // copy and three operations have been written inside the transaction and have to be
        // undone.
        f->exec(QStringLiteral("CREATE TRIGGER \"refuse_copy\" BEFORE INSERT ON \"NOpM\" "
                               "WHEN NEW.\"MEMO\" = 'строка 3' BEGIN SELECT RAISE(ABORT, 'нет места'); END"));
        showJournal();
        JournalGrid grid(f->dm());
        JournalCommands commands(f->dm(), &grid, nullptr);
        focus(rows[0]);
        int opened = 0;
        commands.runPostingEditor = [&](QWidget *, qint64, bool) { ++opened; };
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok);
        commands.DoubleRecExecute(nullptr);
        QCOMPARE(prompt.count(), 1);
        QVERIFY2(prompt.last().text.contains(QStringLiteral("нет места")), qPrintable(prompt.last().text));
        // One posting and the original number of operations show that the work before the failure
        // was rolled back.
        QCOMPARE(count(QStringLiteral("tPrvList")), 1);
        QCOMPARE(count(QStringLiteral("NOpM")), rows.size());
        QCOMPARE(opened, 0);
    }

    // The command around the copy: the view is refreshed, the journal put on
    // the copy and the postings editor opened on it as a fresh copy; a copy
    // the journal does not show (dated now under the lock, outside the
    // period) or a posting that is gone is reported instead.
    void duplicatePostingCommand_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<QString>("message");
        QTest::newRow("shown") << false << false << QString();
        QTest::newRow("outside the journal")
            << true << false << QStringLiteral("Созданный дубликат проводки не доступен!");
        QTest::newRow("posting gone")
            << false << true << QStringLiteral("Дублируемая проводка не найдена... очень странно!");
    }
    void duplicatePostingCommand()
    {
        QFETCH(bool, locked);
        QFETCH(bool, gone);
        QFETCH(QString, message);
        const QList<qint64> rows = addPosting();
        // Removes the posting but leaves its operations, whose id_PrvList still says 7; the
        // command starts from such a row.
        if (gone)
            f->exec(QStringLiteral("DELETE FROM \"tPrvList\""));
        // Under the lock the copy is dated now, which is outside March 2024, so the journal cannot
        // show it.
        if (locked)
            lockBefore(march(10));
        showJournal();
        JournalGrid grid(f->dm());
        FakeMain main;
        // The command asks for its refresh through MainServices. Without this connection the
        // journal would not contain the copy, and even the "shown" case would report it as
        // unavailable.
        main.filterChange = [&] { refresh->run(); };
        JournalCommands commands(f->dm(), &grid, &main);
        focus(rows[1]);
        QList<qint64> opened;
        commands.runPostingEditor = [&](QWidget *, qint64 posting, bool freshCopy) {
            QVERIFY(freshCopy);
            opened << posting;
        };
        ui::ScriptedPrompt prompt;
        // An empty message stands for a run without prompts, and no answer is queued for it.
        if (!message.isEmpty())
            prompt.answer(ui::PromptButton::Ok);
        commands.DoubleRecExecute(nullptr);
        // Gives 0 when no posting other than 7 exists, which is the case when the original was
        // gone.
        const qint64 made =
            f
                ->scalar(QStringLiteral(
                    "SELECT IFNULL(MAX(\"Id_PrvList\"), 0) FROM \"tPrvList\" WHERE \"Id_PrvList\" <> 7"))
                .toLongLong();
        QCOMPARE(made > 0, !gone);
        // The copy is written even when the journal cannot show it: eight operations in the locked
        // case, and four only when there was no posting to copy.
        QCOMPARE(count(QStringLiteral("NOpM")), rows.size() * (gone ? 1 : 2));
        if (message.isEmpty()) {
            QCOMPARE(prompt.count(), 0);
            QCOMPARE(opened, (QList<qint64>{made}));
            QCOMPARE(f->dm().Query1->fieldByName(QStringLiteral("id_PrvList")).asInt64(), made);
            return;
        }
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().text, message);
        QCOMPARE(prompt.last().caption, tx::wrn_txt());
        QCOMPARE(prompt.last().icon, ui::PromptIcon::Error);
        QVERIFY(opened.isEmpty());
    }

    // Edit with several rows selected asks first: Yes edits the group, No
    // the focused row, Cancel nothing; one selected row asks nothing, and
    // neither does a duplicate.
    void editSeveralSelected_data()
    {
        // NoButton in the answer column means that no question may appear. It decides below both
        // whether an answer is queued and whether the test stops before looking at the prompt.
        QTest::addColumn<bool>("several");
        QTest::addColumn<bool>("duplicate");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("groupRuns");
        QTest::addColumn<int>("editorRuns");
        QTest::newRow("yes: the group") << true << false << int(ui::PromptButton::Yes) << 1 << 0;
        QTest::newRow("no: the focused row") << true << false << int(ui::PromptButton::No) << 0 << 1;
        QTest::newRow("cancel: nothing") << true << false << int(ui::PromptButton::Cancel) << 0 << 0;
        QTest::newRow("one row: no question") << false << false << int(ui::PromptButton::NoButton) << 0 << 1;
        QTest::newRow("duplicate: no question") << true << true << int(ui::PromptButton::NoButton) << 0 << 1;
    }
    void editSeveralSelected()
    {
        QFETCH(bool, several);
        QFETCH(bool, duplicate);
        QFETCH(int, answer);
        QFETCH(int, groupRuns);
        QFETCH(int, editorRuns);
        f->addArticle(50, false, 0);
        const qint64 a = f->addOperation(1, 0, 10, 1, march(5), 0, 50);
        const qint64 b = f->addOperation(1, 0, 20, 1, march(6), 0, 50);
        f->reloadAll();
        showJournal();
        JournalGrid grid(f->dm());
        JournalCommands commands(f->dm(), &grid, nullptr);
        grid.setMultiSelect(true);
        // The focus is set before the selection, on the second row. The focused row can then be
        // told from the first selected one.
        focus(b);
        if (several)
            grid.selectAll();
        QList<QList<qint64>> groups;
        commands.runGroupEdit = [&](QWidget *, const QList<qint64> &selected, qint64 focused) {
            // Appends the focused id to the selected ones, so a single comparison with a, b, b
            // checks both arguments.
            groups << (selected + QList<qint64>{focused});
            return 0;
        };
        QList<qint64> edited;
        commands.runEditor = [&](QWidget *, const QString &, bool, bool) {
            // Reads the key from Table1, the table the editor works on, which proves that it was
            // opened on the focused row.
            edited << f->dm().Table1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
            return int(QDialog::Rejected);
        };
        ui::ScriptedPrompt prompt;
        if (answer != int(ui::PromptButton::NoButton))
            prompt.answer(ui::PromptButton(answer));
        if (duplicate)
            commands.DoubleRecExecute(nullptr);
        else
            commands.EditExecute();
        QCOMPARE(groups.size(), groupRuns);
        if (groupRuns)
            QCOMPARE(groups.first(), (QList<qint64>{a, b, b}));
        QCOMPARE(edited.size(), editorRuns);
        if (editorRuns)
            QCOMPARE(edited.first(), b);
        QCOMPARE(prompt.unscripted(), 0);
        if (answer == int(ui::PromptButton::NoButton)) {
            QCOMPARE(prompt.count(), 0);
            return;
        }
        QCOMPARE(prompt.count(), 1);
        // The question is put together from three language strings, with the number of rows and
        // the name of the article between them.
        QCOMPARE(prompt.last().text, tx::lg_EditGr1() + QStringLiteral("2") + tx::lg_EditGr2() +
                                         QStringLiteral("статья 50") + tx::lg_EditGr3());
        QCOMPARE(prompt.last().caption, tx::wrn_txt());
        QCOMPARE(prompt.last().buttons,
                 ui::PromptButton::Yes | ui::PromptButton::No | ui::PromptButton::Cancel);
    }

    // After a group edit the journal shows the written rows and stands on
    // the focused row when the edit changed it, else on the last changed
    // one; the account panel is recomputed. A cancelled dialog moves nothing.
    void groupEditRelocates_data()
    {
        // Both row columns are positions in rows; position 1 is the row marked as a transfer,
        // which a group edit leaves out.
        QTest::addColumn<int>("focusedRow"); // 0 a, 1 the transfer
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("landsOn"); // 0 a, 2 b
        QTest::newRow("focused row changed") << 0 << true << 0;
        QTest::newRow("focused transfer left out") << 1 << true << 2;
        QTest::newRow("cancelled") << 1 << false << 1;
    }
    void groupEditRelocates()
    {
        QFETCH(int, focusedRow);
        QFETCH(bool, accepted);
        QFETCH(int, landsOn);
        QList<qint64> rows;
        rows << f->addOperation(1, 0, 30, 1, march(5));
        rows << f->addOperation(1, 0, 15, 1, march(6));
        rows << f->addOperation(1, 0, 30, 1, march(7));
        // Any non-zero link makes the row a transfer for the group edit. No operation 99 is
        // needed, because the row is passed over.
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = 99 WHERE \"ID_NOP_M\" = ?"), {rows[1]});
        f->reloadAll();
        showJournal();
        JournalGrid grid(f->dm());
        FakeMain main;
        JournalCommands commands(f->dm(), &grid, &main);
        grid.setMultiSelect(true);
        focus(rows[focusedRow]);
        grid.selectAll();
        // Does what the dialog does on OK, without showing it: collects the rows, changes IN to
        // 100 and writes. The count it returns tells the command whether anything changed.
        commands.runGroupEdit = [&](QWidget *, const QList<qint64> &selected, qint64 focused) {
            if (!accepted)
                return 0;
            editgroup::GroupSelection selection = editgroup::collectRows(f->dm(), selected, focused);
            selection.state.values.in = 100;
            selection.state.change(editgroup::GroupField::IN);
            return editgroup::applyGroupEdit(f->dm(), selection.ids, selection.state).written;
        };
        // Three rows are selected but two are written, since the transfer is left out.
        QCOMPARE(commands.NEditGroupClick(nullptr), accepted ? 2 : 0);
        QCOMPARE(journalId(), rows[landsOn]);
        QCOMPARE(main.recalcs, accepted ? 1 : 0);
        // The journal's IN shows the net amount: 100 in less 30 out is 70 on either changed row.
        // After a cancel the focus stays on the transfer, which has an expense only and shows 0.
        QCOMPARE(f->dm().Query1->fieldByName(QStringLiteral("IN")).asDouble(), accepted ? 70.0 : 0.0);
    }

    // The journal's commands reached the ways the user reaches them: the
    // keys on the journal, the items of "Файл" > "Операции" and the buttons
    // of the large tool bar. Each must start its own command on the focused
    // row: the editor on a new row, on the row or on its copy, the transfer
    // dialog, or the question before a delete (answered "no").
    void commandsReachedAsTheUserReachesThem_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("where"); // a key, an item of "Операции" or a button's caption
        QTest::addColumn<QString>("starts");
        // Builds the data tag from the way and the target, so the same caption can be used for
        // both the menu and the button. The captions are Cyrillic and are decoded as UTF-8.
        const auto row = [](const char *how, const char *where, const char *starts) {
            QTest::addRow("%s %s", how, where)
                << QString::fromLatin1(how) << QString::fromUtf8(where) << QString::fromLatin1(starts);
        };
        row("key", "Ins", "new");
        row("menu", "Добавить", "new");
        row("button", "Добавить", "new");
        row("key", "F4", "edit");
        row("key", "Return", "edit");
        row("double click", "", "edit");
        row("menu", "Изменить", "edit");
        row("button", "Изменить", "edit");
        row("key", "Ctrl+D", "copy");
        row("menu", "Дублировать", "copy");
        row("key", "F6", "transfer");
        row("menu", "Перевести", "transfer");
        row("button", "Перевести", "transfer");
        row("key", "Ctrl+Del", "delete");
        row("menu", "Удалить", "delete");
        row("button", "Удалить", "delete");
    }

    void commandsReachedAsTheUserReachesThem()
    {
        QFETCH(QString, how);
        QFETCH(QString, where);
        QFETCH(QString, starts);
        // Dated today because the real window opens with its own period, not with the March one
        // set in init().
        const qint64 row = f->addOperation(1, 25, 0, 1, QDateTime(QDate::currentDate(), QTime(0, 0, 1)));
        QTemporaryDir iniDir;
        TfmMain window(f->dm(), {false, false, iniDir.filePath(QStringLiteral("Ledgora.ini"))});
        window.resize(1200, 800);
        window.show();
        // Shortcuts and focus need an active window, so being visible would not be enough.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QStringList started;
        // Set on the commands object that the window owns, so the test covers the wiring between
        // the action, the key or button, and the command.
        window.journalCommands()->runEditor = [&](QWidget *, const QString &, bool isNew, bool duplicate) {
            // isNew is looked at first; the duplicate flag only separates a copy from an edit.
            started << (isNew       ? QStringLiteral("new")
                        : duplicate ? QStringLiteral("copy")
                                    : QStringLiteral("edit"));
            return int(QDialog::Rejected);
        };
        // The transfer dialog is modal: it is noted and closed once it shows.
        QTimer::singleShot(0, &window, [&started] {
            if (auto *transfer = qobject_cast<TfmMoveTo *>(QApplication::activeModalWidget())) {
                started << QStringLiteral("transfer");
                transfer->reject();
            }
        });
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::No);
        QTreeView *grid = window.cxGrid1;
        grid->setFocus();
        // Row 0 is the one operation of the book; the index serves as the target of the double
        // click.
        const QModelIndex focused = grid->model()->index(0, 2);
        if (how == QLatin1String("key")) {
            QTest::keySequence(grid, QKeySequence(where));
        } else if (how == QLatin1String("double click")) {
            // As the mouse does it: a click, then the second press that
            // makes it a double click.
            const QPoint at = grid->visualRect(focused).center();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        } else if (how == QLatin1String("menu")) {
            QVERIFY(testsupport::pick(&window, {QStringLiteral("Файл"), QStringLiteral("Операции"), where}));
        } else {
            QVERIFY(testsupport::click(window.look().PanelTop, where));
        }
        if (starts == QLatin1String("delete")) {
            QCOMPARE(prompt.count(), 1);
            // Answered with No, the question must leave the row. That the question came up is the
            // sign that the right command started.
            QVERIFY(exists(row));
        } else {
            QCOMPARE(started, QStringList{starts});
            QCOMPARE(prompt.count(), 0);
        }
    }

    // The window carries the grid, the commands and the find panel. The
    // search is reached as the user reaches it: Ctrl+F, the words typed,
    // then Enter or "Найти"; it ends by "Очистить запрос", by "Закрыть
    // панель поиска" or by the menu's "Панель поиска".
    void windowWiring_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("end");
        // Two ways to start and three ways to end the search give six combinations, each with a
        // window of its own.
        for (const char *run : {"Enter", "Найти"})
            for (const char *end : {"Очистить запрос", "Закрыть панель поиска", "Панель поиска"})
                QTest::addRow("%s, then %s", run, end) << QString::fromUtf8(run) << QString::fromUtf8(end);
    }

    void windowWiring()
    {
        QFETCH(QString, run);
        QFETCH(QString, end);
        // Created before the window, so it is still there when the window is destroyed.
        TSQLM sqlm(&f->database());
        const QDateTime today(QDate::currentDate(), QTime(0, 0, 1));
        const qint64 first = f->addOperation(1, 25, 0, 1, today);
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"MEMO\" = 'Хлеб' WHERE \"ID_NOP_M\" = ?"), {first});
        const qint64 second = f->addOperation(1, 0, 5, 1, today);
        QTemporaryDir iniDir;
        TfmMain window(f->dm(), {false, false, iniDir.filePath(QStringLiteral("Ledgora.ini"))});
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(window.cxGrid1, window.journalGrid()->view());
        for (const char *name :
             {"Insert", "Edit", "Delete", "aDeleteEndRec", "aCopyToCB", "aFindPanel", "aToFindPanel"})
            QVERIFY2(window.actions().action(QString::fromLatin1(name))->isEnabled(), name);
        QCOMPARE(journalIds(), (QList<qint64>{first, second}));

        // Moves off the first row through the window's own method, which has to reach the same
        // journal that the test reads.
        window.LocateJournalRecord(int(second));
        QCOMPARE(f->dm().Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), second);

        FindPanel *panel = window.findPanel();
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(panel->isVisible());
        // The words can be typed at once only if the shortcut also moves the focus into the search
        // box.
        QCOMPARE(QApplication::focusWidget(), panel->dxFindText);
        testsupport::typeText(panel->dxFindText, QStringLiteral("хЛЕБ"));
        // Typing alone searches nothing yet.
        QCOMPARE(journalIds(), (QList<qint64>{first, second}));
        if (run == QStringLiteral("Enter"))
            QTest::keyClick(panel->dxFindText, Qt::Key_Return);
        else
            QVERIFY(testsupport::click(panel, run));
        QCOMPARE(journalIds(), (QList<qint64>{first}));

        if (end == QStringLiteral("Панель поиска")) {
            QAction *menuItem = window.actions().action(QStringLiteral("aFindPanel"));
            // Makes sure the action triggered next carries the caption that the data row names.
            QCOMPARE(menuItem->text(), end);
            menuItem->trigger();
        } else {
            QVERIFY(testsupport::click(panel, end));
        }
        // Clearing the query leaves the panel open for the next search, while the other two
        // endings close it. All three must remove the condition and bring both rows back.
        QCOMPARE(panel->isVisible(), end == QStringLiteral("Очистить запрос"));
        QVERIFY(sqlm.SearchCondition().isEmpty());
        QCOMPARE(journalIds(), (QList<qint64>{first, second}));
    }

    // The steps the engine takes in the statements that read the search's
    // hits (those that name its list) while `click` runs and the window
    // shows the result.
    int hitReadingSteps(TfmMain &window, const std::function<void()> &click)
    {
        int steps = 0;
        // The profile event comes when a statement finishes, by which time its step counter is
        // complete. The callback is a plain C function, so the total is passed through the context
        // pointer.
        sqlite3_trace_v2(
            f->database().handle(), SQLITE_TRACE_PROFILE,
            [](unsigned, void *steps, void *statement, void *) {
                auto *handle = static_cast<sqlite3_stmt *>(statement);
                // A list of hits starts with "IN (0,", which is how the statements are recognised.
                // If the search writes its list in another form, nothing is counted and a test
                // comparing steps loses its meaning.
                if (QByteArray(sqlite3_sql(handle)).contains("\"ID_NOP_M\" IN (0,"))
                    *static_cast<int *>(steps) += sqlite3_stmt_status(handle, SQLITE_STMTSTATUS_VM_STEP, 0);
                return 0;
            },
            &steps);
        click();
        // Painting at once makes the view fetch the rows it shows, so reading the page falls
        // inside the measurement and not after it.
        window.cxGrid1->viewport()->repaint();
        window.repaint();
        QCoreApplication::processEvents();
        // Switched off before returning, since the callback writes to a local variable of this
        // method.
        sqlite3_trace_v2(f->database().handle(), 0, nullptr, nullptr);
        return steps;
    }

    // The window shown over the whole book, its find panel opened with
    // Ctrl+F and "магазин" typed in as a client to find.
    static bool openClientSearch(TfmMain &window, FindPanel *&panel)
    {
        window.show();
        // Answers false instead of using a check macro, which would leave this helper and let the
        // test go on; the callers verify the result.
        if (!QTest::qWaitForWindowActive(&window) || !showMyAccountsWholeBook(window))
            return false;
        panel = window.findPanel();
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        // The kind is set before the text is typed, so that the search button looks the words up
        // among clients.
        panel->setKind(TSQLM::FindClient);
        testsupport::typeText(panel->dxFindText, QStringLiteral("магазин"));
        return true;
    }

    // A search that finds a few of many operations of the accounts chosen
    // shows its hits by reading them, not every operation of the accounts:
    // more operations of other clients cost the journal nothing more. The
    // rows, their count and their sums stay those of the hits.
    void findFewReadsOnlyHits()
    {
        TSQLM sqlm(&f->database());
        f->exec(QStringLiteral("INSERT INTO \"NOpClient\" (\"ID_CLIENT_NOP\", \"Name\", \"ISFOLDER\") "
                               "VALUES (60, 'Магазин', 'S')"));
        QList<qint64> hits;
        // Adds operations of another client in one transaction, which saves a commit for each row.
        // Without commit() they would be dropped when the transaction object ends.
        const auto addOthers = [this](int count) {
            db::Transaction transaction(f->database());
            for (int i = 0; i < count; ++i)
                f->addOperation(1, 0, 1, 1, march(1 + i % 28));
            transaction.commit();
        };
        // Forty operations of 2.5 give the 100 expected as the sum below. Their keys rise in this
        // order, so the list can be compared with the sorted journal as it is.
        for (int i = 0; i < 40; ++i)
            hits << f->addOperation(1, 0, 2.5, 1, march(1 + i % 28), 0, 4, 60);
        addOthers(400);
        f->reloadAll();
        QTemporaryDir iniDir;
        TfmMain window(f->dm(), {false, false, iniDir.filePath(QStringLiteral("Ledgora.ini"))});
        FindPanel *panel = nullptr;
        QVERIFY(openClientSearch(window, panel));
        const auto search = [&] { QVERIFY(testsupport::click(panel, QStringLiteral("Найти"))); };
        const int steps = hitReadingSteps(window, search);
        // The measurement means something only if the hits, and not the accounts, drive the query;
        // this makes sure that path was taken.
        QVERIFY(sqlm.SearchLeads());
        QCOMPARE(journalIds(), hits);
        std::vector<double> sums;
        QVERIFY(f->dm().JournalTotals({QStringLiteral("OutRus")}, sums));
        QCOMPARE(sums, std::vector<double>{100.0});

        // Doubles the operations of the other client from 400 to 800 while the hits stay the same
        // 40.
        addOthers(400);
        f->reloadAll();
        // Ends the first search, so the second click has to run its statements again. The words
        // are typed anew because the box is cleared with the query.
        QVERIFY(testsupport::click(panel, QStringLiteral("Очистить запрос")));
        testsupport::typeText(panel->dxFindText, QStringLiteral("магазин"));
        const int more = hitReadingSteps(window, search);
        QCOMPARE(journalIds(), hits);
        // The second run may not take more steps than the first. Reading through the account would
        // add work for the 400 new rows and exceed it.
        QVERIFY2(more <= steps, qPrintable(QStringLiteral("%1 steps, then %2").arg(steps).arg(more)));
    }

    // A search whose hits lead the journal (few of the accounts' many
    // operations, more than a page) reads its hits' amounts once for both
    // the count and the footer, however often the footer is painted, in a
    // statement whose long list of hits is parsed once; the pages are read
    // by the ids that pass found, in the journal's order, from the first to
    // the last; a write to the operations reads them afresh.
    void findLeadingCountsAndSumsInOnePass()
    {
        TSQLM sqlm(&f->database());
        // Both names contain the word searched for, so the hits come from two clients, and the
        // order within one day can depend on the client.
        f->exec(QStringLiteral("INSERT INTO \"NOpClient\" (\"ID_CLIENT_NOP\", \"Name\", \"ISFOLDER\") "
                               "VALUES (60, 'Магазин', 'S'), (61, 'Магазин у дома', 'S')"));
        QList<qint64> hits;
        {
            db::Transaction transaction(f->database());
            // Days shared by both shops: within a day the journal puts the
            // first shop's rows before the second's, whatever their ids.
            for (int i = 0; i < 600; ++i)
                hits << f->addOperation(1, 0, 2.5, 1, march(1 + i % 28), 0, 4, i % 3 == 0 ? 61 : 60);
            // A book large enough that the journal counts its rows before
            // it reads the first page.
            for (int i = 0; i < 17000; ++i)
                f->addOperation(1, 0, 1, 1, march(1 + i % 28));
            transaction.commit();
        }
        f->reloadAll();
        QTemporaryDir iniDir;
        TfmMain window(f->dm(), {false, false, iniDir.filePath(QStringLiteral("Ledgora.ini"))});
        FindPanel *panel = nullptr;
        QVERIFY(openClientSearch(window, panel));
        // The statements that count or sum the hits, and all that name
        // them (each parses their list), as each starts.
        std::pair<int, int> passes{0, 0};
        // Traced when a statement starts and not when it ends, so each execution is counted once,
        // whatever becomes of it.
        sqlite3_trace_v2(
            f->database().handle(), SQLITE_TRACE_STMT,
            [](unsigned, void *passes, void *statement, void *) {
                const QByteArray sql(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
                auto &[counts, named] = *static_cast<std::pair<int, int> *>(passes);
                if (sql.contains("\"ID_NOP_M\" IN (0,")) {
                    ++named;
                    // The comparison yields 0 or 1 and is added as such. A counting or summing
                    // statement is known by how its text begins.
                    counts += sql.startsWith("SELECT COUNT(*)") || sql.startsWith("SELECT \"IN\"");
                }
                return 0;
            },
            &passes);
        QVERIFY(testsupport::click(panel, QStringLiteral("Найти")));
        // Painted twice on purpose: a footer that computed its sums while painting would raise the
        // counts on the second pass.
        for (int paint = 0; paint < 2; ++paint) {
            window.cxGrid1->viewport()->repaint();
            window.repaint();
            QCoreApplication::processEvents();
        }
        std::vector<double> sums;
        // Asked for while the trace is still on, so sums that were not kept from the first pass
        // would show up as another statement.
        QVERIFY(f->dm().JournalTotals({QStringLiteral("OutRus")}, sums));
        sqlite3_trace_v2(f->database().handle(), 0, nullptr, nullptr);
        QVERIFY(sqlm.SearchLeads());
        QCOMPARE(passes.first, 1);
        QCOMPARE(passes.second, 1); // no page names the hits: each is read by its ids
        QCOMPARE(journalIds(), hits);
        // 600 hits of 2.5 each make 1500; the 17000 other operations of 1 must not enter the sum.
        QCOMPARE(sums, std::vector<double>{1500.0});
        // Row by row as the journal places them: as the engine orders them.
        QList<qint64> inOrder;
        // An independent reference for the order: date, then client, then rowid. It selects by the
        // client ids and owes nothing to the search.
        db::Statement ordered(f->database(),
                              QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" WHERE \"CLIENT\" "
                                             "IN (60, 61) ORDER BY \"DATE_M\", \"CLIENT\", rowid"));
        while (ordered.step())
            inOrder << ordered.int64(0);
        QCOMPARE(inOrder.size(), hits.size());
        db::Table &journal = *f->dm().Query1;
        const int id = journal.fieldByName(QStringLiteral("ID_NOP_M")).index();
        const int moment = journal.fieldByName(QStringLiteral("DATE_M")).index();
        // The rows are visited out of sequence, starting with the last, so they cannot be served
        // by reading forward once. Neighbours such as 299 and 300 or 255 and 256 are asked for in
        // both directions.
        for (const int row : {int(hits.size()) - 1, 0, 300, 299, 599, 1, 255, 256}) {
            QCOMPARE(journal.valueAt(row, id).toLongLong(), inOrder[row]);
            // The position of the key in hits is the loop index it was made with, and from that
            // the date follows: hit 30, for example, gives 1 + 30 % 28 = 3 March.
            QCOMPARE(journal.valueAt(row, moment).toDateTime(),
                     march(1 + int(hits.indexOf(inOrder[row])) % 28));
        }

        // Raises one hit from 2.5 to 12.5, so the sum has to grow by 10 to 1510. Totals still kept
        // from the search would answer 1500.
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"OUT\" = 12.5 WHERE \"ID_NOP_M\" = %1").arg(hits[7]));
        f->reloadAll();
        QVERIFY(f->dm().JournalTotals({QStringLiteral("OutRus")}, sums));
        QCOMPARE(sums, std::vector<double>{1510.0});
    }
};

// Registers the class with the common test runner. The generated moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
LEDGORA_TEST(TestJournalCommands)
#include "tst_journalcommands.moc"
