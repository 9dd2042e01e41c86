/*
 * Runs the postings tab against a database made anew for each test and checks both what the tab
 * shows and what is left in the tables. Apart from the colour and panel tests, a test inserts its
 * rows by SQL, calls reloadAll so the data module sees them, and then builds a TfmMain on that
 * module and works its tab. Modal dialogs are replaced through the runDialog hook, whose lambda
 * plays the user: it inspects or edits while the dialog would be open and returns Accepted or
 * Rejected. Results are read either from the in-memory tables or straight from the database with
 * scalar queries, which tells a change that was stored from one that is only displayed.
 */
#include "Database.h"
#include "GridFooter.h"
#include "JournalRules.h"
#include "Main.h"
#include "MainActions.h"
#include "MemTable.h"
#include "PostingsTab.h"
#include "Table.h"
#include "TestRegistry.h"
#include "helper_mainfixture.h"
#include "uMovePrv.h"
#include "uMovePrvRules.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

// The postings tab of the main window over a real data folder: the journal
// and its scenario filter, starting and abandoning a posting, duplicates and
// the date colours.
class TestPostingsTab : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<MainFixture> f;
    // The settings path handed to the windows and the grid layout file lie in this temporary
    // folder, so a test neither reads nor changes the user's own files.
    std::unique_ptr<QTemporaryDir> iniDir;
    QString iniPath() const { return iniDir->filePath(QStringLiteral("Ledgora.ini")); }

    // Writes a tPrv row under the given parent, 0 meaning the top level, and returns its new id.
    // The kind goes into ISFOLDER: "F" makes a group, the default "P" an ordinary scenario. The
    // bound values run parent, kind, name, which is not the order of the arguments. Data already
    // loaded does not change until reloadAll.
    int addScenario(const QString &name, int parent, const QString &kind = QStringLiteral("P"))
    {
        f->exec(QStringLiteral(
                    "INSERT INTO \"tPrv\" (\"Id_Parent\", \"ISFOLDER\", \"Prv_Name\", \"Prv_def_Curr\", "
                    "\"Prv_def_VarName\", \"Prv_def_Value\", \"Prv_Var1_Name\", \"Prv_Var1_Val\", "
                    "\"Prv_Var2_Name\", \"Prv_Var2_Val\", \"Prv_Var3_Name\", \"Prv_Var3_Val\", "
                    "\"Id_DefClient\") VALUES (?1, ?2, ?3, 1, 'Value', 100, 'Var1', '0', 'Var2', '0', "
                    "'Var3', '0', 1)"),
                {parent, kind, name});
        return int(f->database().lastInsertId());
    }

    // Writes only the tPrvList row, with a fixed value of 100. A test that needs operations under
    // the posting inserts them into NOpM itself, using the id returned here.
    qint64 addPosting(int scenario, const QDateTime &date)
    {
        f->exec(
            QStringLiteral("INSERT INTO \"tPrvList\" (\"Id_Prv\", \"PrvDate\", \"PrvValue\", \"PrvCurr\", "
                           "\"Id_Client\", \"PrvPlan\") VALUES (?1, ?2, 100, 1, 1, 0)"),
            {scenario, date});
        return f->database().lastInsertId();
    }

private Q_SLOTS:
    // QtTest calls this before each test function and each data row, so no test sees rows or files
    // left by another.
    void init()
    {
        f = std::make_unique<MainFixture>();
        iniDir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        f.reset();
        iniDir.reset();
    }

    void dateColours_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QColor>("colour");
        // Today is Monday 2026-12-14.
        QTest::newRow("future Sunday") << QDate(2026, 12, 20) << QColor(133, 77, 166);
        // Weekday and weekend dates are both covered, on either side of today, because a past
        // Saturday has a different colour from a past weekday.
        QTest::newRow("today, a weekday") << QDate(2026, 12, 14) << QColor(96, 96, 96);
        QTest::newRow("past weekday") << QDate(2026, 12, 11) << QColor(128, 128, 128);
        QTest::newRow("past Saturday") << QDate(2026, 12, 12) << QColor(143, 137, 197);
    }
    void dateColours()
    {
        QFETCH(QDate, date);
        QFETCH(QColor, colour);
        // Today is passed in as a fixed date, so the expected colours do not depend on the day the
        // test runs.
        QCOMPARE(PostingsTab::dateColour(date, QDate(2026, 12, 14)), colour);
    }

    void filterFollowsTheScenarioTree()
    {
        // One scenario sits in the group and one outside it, each with a single posting. The group
        // has no posting of its own, so a filter that compared ids without going down the tree
        // would show none.
        const int group = addScenario(QStringLiteral("группа"), 0, QStringLiteral("F"));
        const int inside = addScenario(QStringLiteral("внутри"), group);
        const int outside = addScenario(QStringLiteral("снаружи"), 0);
        const QDateTime today(QDate::currentDate(), QTime(10, 0));
        addPosting(inside, today);
        addPosting(outside, today);
        f->reloadAll();

        TfmMain window(f->dm(), {false, false, iniPath()});
        window.setActiveTab(mainrules::MainTab::Postings);
        window.FilterChange(nullptr);
        PostingsTab *tab = window.postingsTab();
        QVERIFY(tab);
        QCOMPARE(f->dm().qPrvList->recordCount(), 2);

        // The filter takes its scenario from the current row of tPrv, so the cursor has to be on
        // the group before the button is checked and FilterChange runs.
        QVERIFY(f->dm().SafeLocate(f->dm().tPrv.get(), QStringLiteral("Prv_id"), group));
        tab->btnFilterPrv->setChecked(true);
        window.FilterChange(nullptr);
        QCOMPARE(f->dm().qPrvList->recordCount(), 1);
        QCOMPARE(f->dm().qPrvList->fieldByName(QStringLiteral("Id_Prv")).asInt(), inside);
        QCOMPARE(f->dm().qPrvList->fieldByName(QStringLiteral("txt_copy_Prv")).asString(),
                 QStringLiteral("внутри"));

        // The scenario editor lifts the filter while it is open and leaves
        // the button down.
        int shownWhileOpen = -1;
        // The count is taken inside the hook, the only moment when the editor counts as open. If
        // the hook were never called, the starting value of -1 would fail the comparison with 2.
        tab->runDialog = [&](QDialog &) {
            shownWhileOpen = f->dm().qPrvList->recordCount();
            return int(QDialog::Rejected);
        };
        tab->aProvideExecute();
        QCOMPARE(shownWhileOpen, 2);
        QVERIFY(tab->btnFilterPrv->isChecked());
    }

    void abandonedNewPostingLeavesNothing()
    {
        const int scenario = addScenario(QStringLiteral("сценарий"), 0);
        f->reloadAll();
        TfmMain window(f->dm(), {false, false, iniPath()});
        bool editorShown = false;
        // The cast gives null for any other dialog, so the flag proves that the posting editor
        // itself was reached before the cancel.
        window.postingsTab()->runDialog = [&](QDialog &dialog) {
            editorShown = qobject_cast<TfmMovePrv *>(&dialog) != nullptr;
            return int(QDialog::Rejected);
        };
        // An abandoned posting is reported as id 0. The counts after it go to the database, so a
        // header or operation row stored before the cancel and not removed would be found.
        QCOMPARE(window.postingsTab()->NewPostingOn(scenario), qint64(0));
        QVERIFY(editorShown);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"tPrvList\"")).toInt(), 0);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 0);
    }

    void abandonedDuplicateIsRemoved()
    {
        const int scenario = addScenario(QStringLiteral("сценарий"), 0);
        const qint64 posting = addPosting(scenario, QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
        // Two operations under one posting, told apart by Art_PrvDetail 1 and 2, so that a copy
        // that took only the first would be noticed.
        for (int i = 0; i < 2; ++i)
            f->exec(
                QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\", \"Schet\", \"CLIENT\", \"IN\", \"Valuta\", "
                               "\"Curs\", \"DATE_M\", \"id_PrvList\", \"Art_PrvDetail\") VALUES "
                               "(1, 1, 1, 10, 1, 1, '2026-03-10 12:00:00', ?1, ?2)"),
                {posting, i + 1});
        f->reloadAll();
        TfmMain window(f->dm(), {false, false, iniPath()});

        const std::optional<journalrules::PostingCopy> copy =
            journalrules::DuplicatePosting(f->dm(), posting);
        // The optional is tested first, since reading postingId from an empty one is undefined.
        // The copy must also have an id of its own.
        QVERIFY(copy && copy->postingId != posting);
        // The self-join looks for an ID_NOP_M that stands under both postings. Zero means that the
        // copy shares no operation with the original.
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" A JOIN \"NOpM\" B ON A.\"ID_NOP_M\" = "
                                     "B.\"ID_NOP_M\" WHERE A.\"id_PrvList\" = ?1 AND B.\"id_PrvList\" = ?2"),
                      {posting, copy->postingId})
                .toInt(),
            0);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"id_PrvList\" = ?1"),
                           {copy->postingId})
                     .toInt(),
                 2);

        // The copy was made after the first load, so the data is loaded again before the editor is
        // opened on it.
        f->reloadAll();
        window.postingsTab()->runDialog = [](QDialog &) { return int(QDialog::Rejected); };
        // With true as the second argument a cancel deletes the posting, here the fresh copy. Two
        // postings with four operations go down to one with two.
        QVERIFY(!window.postingsTab()->EditPosting(copy->postingId, true));
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"tPrvList\"")).toInt(), 1);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 2);
        // The original, cancelled, stays as it was.
        QVERIFY(!window.postingsTab()->EditPosting(posting, false));
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 2);
    }

    void startHoldsNoPostingYetTheJournalNamesThemAndTheEditorReachesAny()
    {
        // Ten years of postings, one operation each; the last three this month.
        const QStringList names{QStringLiteral("аренда"), QStringLiteral("зарплата"),
                                QStringLiteral("кредит")};
        QList<int> scenarios;
        for (const QString &scenarioName : names)
            scenarios << addScenario(scenarioName, 0);
        // Enough old rows that loading them all at start would be plain to see; the three postings
        // of this month follow at indexes 5000 to 5002.
        constexpr int Old = 5000;
        const QDate thisMonth(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        const QDateTime tenYearsAgo(thisMonth.addYears(-10), QTime(12, 0));
        QList<qint64> postings;
        {
            // One transaction covers all 10006 inserts, which would be far slower if each were
            // committed alone. The block ends the statements and the transaction before the data
            // is reloaded.
            db::Transaction transaction(f->database());
            db::Statement posting(f->database(),
                                  QStringLiteral("INSERT INTO \"tPrvList\" (\"Id_Prv\", \"PrvDate\", "
                                                 "\"PrvValue\", \"PrvCurr\", \"Id_Client\", \"PrvPlan\") "
                                                 "VALUES (?1, ?2, 100, 1, 1, 0)"));
            db::Statement operation(
                f->database(), QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\", \"Schet\", \"CLIENT\", "
                                              "\"IN\", \"Valuta\", \"Curs\", \"PLAN_IND\", \"DATE_M\", "
                                              "\"id_PrvList\", \"Art_PrvDetail\") VALUES (1, 1, 1, 10, 1, 1, "
                                              "0, ?1, ?2, 1)"));
            for (int i = 0; i < Old + 3; ++i) {
                // Old postings are 17 hours apart. The last, i = 4999, falls 84983 hours or about
                // 3541 days after the start, so it is still some months short of this month. The
                // other three get 09:00, 09:01 and 09:02 on the first of the month, which fixes
                // their order in the journal.
                const QDateTime date = i < Old ? tenYearsAgo.addSecs(qint64(i) * 17 * 3600)
                                               : QDateTime(thisMonth, QTime(9, i - Old));
                posting.reset();
                // Scenarios take turns by index: 5000 % 3 = 2, 5001 % 3 = 0 and 5002 % 3 = 1, so
                // the month's postings have the third, first and second names, in that order.
                posting.bind(1, scenarios[i % 3]);
                posting.bind(2, date);
                posting.step();
                // Ids are kept in insertion order, so postings[i] is the posting made in pass i;
                // later steps rely on this to pick the first old one and the first of the month.
                postings << f->database().lastInsertId();
                operation.reset();
                operation.bind(1, date);
                operation.bind(2, postings.last());
                operation.step();
            }
            transaction.commit();
        }
        f->reloadAll();
        TfmMain window(f->dm(), {false, false, iniPath()});
        window.FilterChange(nullptr);
        db::Table &held = *f->dm().tPrvList;
        // Neither the load nor opening the window may pull postings into memory, although 5003 of
        // them exist.
        QCOMPARE(held.heldRowCount(), 0);

        // Each operation of the month names its posting's scenario, read by
        // key: the postings table still holds none.
        db::Table &journal = *f->dm().Query1;
        // Walks the whole journal and leaves its cursor past the last row. Reading txtPrv on each
        // row is what makes the scenario names be looked up.
        auto shownNames = [&] {
            QStringList shown;
            for (journal.first(); !journal.eof(); journal.next())
                shown << journal.fieldByName(QStringLiteral("txtPrv")).asString();
            return shown;
        };
        QCOMPARE(journal.recordCount(), 3);
        QCOMPARE(shownNames(), (QStringList{names[Old % 3], names[(Old + 1) % 3], names[(Old + 2) % 3]}));
        QCOMPARE(held.heldRowCount(), 0);

        // A scenario changed behind the table shows once the table is read again.
        f->exec(QStringLiteral("UPDATE \"tPrvList\" SET \"Id_Prv\" = ?1 WHERE \"Id_PrvList\" = ?2"),
                {scenarios[(Old + 1) % 3], postings[Old]});
        // The postings table is refreshed and the journal is not, so the new name must come from a
        // fresh lookup. The first row goes from the third name to the first.
        held.refresh();
        QCOMPARE(shownNames().first(), names[(Old + 1) % 3]);

        // The editor on the posting of ten years ago: it shows that posting
        // and its operation, and moving it into this month moves the operation.
        const qint64 far = postings.first();
        qint64 editedHeader = 0;
        int editedRows = -1;
        QString editedScenario;
        bool saved = false;
        // Plays a user who changes the date and presses OK. The edit goes through the shared
        // postings table, so it relies on EditPosting having made the wanted posting its current
        // row; the scenario name read here confirms that.
        window.postingsTab()->runDialog = [&](QDialog &dialog) {
            auto *editor = qobject_cast<TfmMovePrv *>(&dialog);
            if (!editor)
                return int(QDialog::Rejected);
            editedHeader = editor->rows().header.id;
            editedRows = editor->rows().table().recordCount();
            editedScenario = held.fieldByName(QStringLiteral("txtPrv")).asString();
            held.edit();
            held.setValue(QStringLiteral("PrvDate"), QDateTime(thisMonth, QTime(8, 0)));
            saved = editor->btOkClick();
            return int(saved ? QDialog::Accepted : QDialog::Rejected);
        };
        QVERIFY(window.postingsTab()->EditPosting(far, false));
        QVERIFY(saved);
        QCOMPARE(editedHeader, far);
        QCOMPARE(editedRows, 1);
        QCOMPARE(editedScenario, names[0]);
        // Reaching a posting outside the period costs one held row, not a load of the table.
        QCOMPARE(held.heldRowCount(), 1);
        // The digits in the format string are not format letters and come out as written, giving
        // the first of this month at 08:00:00. The operation was stored with a date of ten years
        // ago, so only the save can have moved it.
        QCOMPARE(f->scalar(QStringLiteral("SELECT \"DATE_M\" FROM \"NOpM\" WHERE \"id_PrvList\" = ?1"), {far})
                     .toString(),
                 thisMonth.toString(QStringLiteral("yyyy-MM-dd 08:00:00")));
        // The moved operation, at 08:00, now comes ahead of the three from 09:00 on. The names are
        // therefore the first three times, once for the edited posting, once for the one changed
        // by SQL and once for index 5001, and then the second.
        f->dm().Query1->refresh();
        QCOMPARE(shownNames(),
                 (QStringList{names[0], names[(Old + 1) % 3], names[(Old + 1) % 3], names[(Old + 2) % 3]}));
    }

    // The grid's layout goes into its file and comes back from it; a reload
    // that changes the number of postings keeps what the layout made of the
    // columns, and a damaged file leaves the grid as it is.
    void gridLayoutIsKeptInItsFile()
    {
        const int scenario = addScenario(QStringLiteral("аренда"), 0);
        addPosting(scenario, QDateTime(QDate::currentDate(), QTime(10, 0)));
        f->reloadAll();
        TfmMain window(f->dm(), {false, false, iniPath()});
        window.setActiveTab(mainrules::MainTab::Postings);
        window.FilterChange(nullptr);
        PostingsTab &tab = *window.postingsTab();
        QTableView &grid = *tab.cxGridPrv;
        QVERIFY(grid.isColumnHidden(3)); // as built
        const QString file = iniDir->filePath(QStringLiteral("PrvGrid.ini"));

        // Visibility, width and order are each changed from the built state, so each has to be
        // stored separately to come back.
        grid.setColumnHidden(3, false);
        grid.setColumnWidth(1, 133);
        grid.horizontalHeader()->moveSection(5, 0);
        tab.saveLayout(file);
        // The changes are undone before loading; otherwise the checks would pass even if
        // loadLayout did nothing. moveSection takes visual positions, so 0 to 5 reverses the move
        // from 5 to 0.
        grid.setColumnHidden(3, true);
        grid.setColumnWidth(1, 60);
        grid.horizontalHeader()->moveSection(0, 5);
        tab.loadLayout(file);
        QVERIFY(!grid.isColumnHidden(3));
        QCOMPARE(grid.columnWidth(1), 133);
        QCOMPARE(grid.horizontalHeader()->visualIndex(5), 0);

        addPosting(scenario, QDateTime(QDate::currentDate(), QTime(11, 0)));
        // The row count goes from one to two, and the refresh must not bring back the hidden state
        // or the width that the columns were built with.
        f->dm().qPrvList->refresh();
        QCOMPARE(f->dm().qPrvList->recordCount(), 2);
        QVERIFY(!grid.isColumnHidden(3));
        QCOMPARE(grid.columnWidth(1), 133);

        // The old content is cut off and replaced by a section name and a line with no value.
        // Closing the file writes out the buffer, so loadLayout reads the damaged text.
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("[prv_storage]\nnonsense");
        damaged.close();
        tab.loadLayout(file);
        QCOMPARE(grid.columnWidth(1), 133);
        QCOMPARE(grid.horizontalHeader()->visualIndex(5), 0);
    }

    void allPeriodReadsAPageAndCountsEveryPosting()
    {
        const int scenario = addScenario(QStringLiteral("сценарий"), 0);
        // The extra 37 rows make a fifth, partly filled page, so the end of the journal does not
        // fall on a page boundary.
        constexpr int Postings = 4 * TDM::JournalPageRows + 37;
        const QDateTime start(QDate(2015, 1, 1), QTime(12, 0));
        qint64 lastPosting = 0;
        {
            db::Transaction transaction(f->database());
            for (int i = 0; i < Postings; ++i)
                lastPosting = addPosting(scenario, start.addDays(i));
            transaction.commit();
        }
        f->reloadAll();
        TfmMain window(f->dm(), {false, false, iniPath()});
        // Both period bounds are switched off before FilterChange, since the postings run one a
        // day from 2015 and a bounded period would leave some out.
        window.view().startBoundOn = false;
        window.view().endBoundOn = false;
        window.show();
        window.setActiveTab(mainrules::MainTab::Postings);
        // The grid needs a real size on screen before scrolling and key presses have their usual
        // effect.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.FilterChange(nullptr);
        PostingsTab &tab = *window.postingsTab();
        db::Table &journal = *f->dm().qPrvList;
        // recordCount is the full number of postings, while heldRowCount is what has been read
        // into memory: just one page so far.
        QCOMPARE(journal.recordCount(), Postings);
        QCOMPARE(journal.heldRowCount(), TDM::JournalPageRows);
        // The count stands under both date columns, "Дата" and "Дата и время".
        const QString count = QString::number(Postings);
        for (const char *field : {"DateOnly", "PrvDate"})
            QCOMPARE(tab.footer->text(tab.columnOf(QString::fromLatin1(field))), count);

        // The end of the grid reads the last page, not the pages between.
        tab.cxGridPrv->scrollToBottom();
        QCoreApplication::processEvents();
        // Ctrl+End makes the last row current, which scrolling alone does not do. The posting
        // inserted last has the latest date and is expected there.
        QTest::keyClick(tab.cxGridPrv, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QCOMPARE(tab.cxGridPrv->currentIndex().row(), Postings - 1);
        QCOMPARE(tab.currentPostingId(), lastPosting);
        // The first page and the last are allowed for. Reading everything on the way would hold
        // all five, and the message gives the actual number on failure.
        QVERIFY2(journal.heldRowCount() <= 2 * TDM::JournalPageRows,
                 qPrintable(QString::number(journal.heldRowCount())));

        // A refresh finds the last posting near where it was, without
        // reading the pages between, and keeps the count whole.
        journal.refresh();
        QCOMPARE(tab.currentPostingId(), lastPosting);
        QCOMPARE(tab.footer->text(tab.columnOf(QStringLiteral("DateOnly"))), count);
        // One page more than before is allowed, because the search for the current posting may
        // touch a neighbouring page.
        QVERIFY2(journal.heldRowCount() <= 3 * TDM::JournalPageRows,
                 qPrintable(QString::number(journal.heldRowCount())));
    }

    void closingTheScenarioPanelAndBringingItBack()
    {
        TfmMain window(f->dm(), {false, false, iniPath()});
        PostingsTab *tab = window.postingsTab();
        // isVisible is true only when the parents are shown too, so the window must be on screen
        // for the visibility checks to mean anything.
        window.show();
        window.setActiveTab(mainrules::MainTab::Postings);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Emits the signal that a click on the close button of the first tab would send. The panel
        // and btLeftPrv are shown in turn: closing reveals the button, and the button's handler
        // brings the panel back and hides the button.
        emit tab->cxPageControlPrv->tabCloseRequested(0);
        QVERIFY(!tab->cxPageControlPrv->isVisible());
        QVERIFY(tab->btLeftPrv->isVisible());
        tab->btLeftPrvClick();
        QVERIFY(tab->cxPageControlPrv->isVisible());
        QVERIFY(!tab->btLeftPrv->isVisible());
    }
};

// The test class is declared in a source file and uses Q_OBJECT, so its moc output has to be
// included at the end, after the class is complete.
LEDGORA_TEST(TestPostingsTab)
#include "tst_postingstab.moc"
