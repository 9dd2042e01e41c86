// Writing through the dataset layer: post, cancel, delete, the save-error
// rule, the transaction around a post and its after-post writes, save before
// close, and master-detail links.
#include "DataSource.h"
#include "Database.h"
#include "DatasetFixtures.h"
#include "Table.h"
#include "TestRegistry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace db;
using fixtures::insertRow;

namespace {

// Asks the database itself, so a check built on it sees stored rows and not a dataset's edit
// buffer. toInt() also turns the floating-point result of TOTAL into an int and yields 0 for a
// NULL, so a 0 can mean "nothing summed" as well as a stored zero.
int count(Database &db, const QString &sql)
{
    return db.scalar(sql).toInt();
}

// Collects one column in the dataset's own row order. It reads by row index and does not step with
// next(), because navigation would save or drop a pending edit and would move the current row that
// some tests check afterwards.
QStringList names(Dataset &dataset, const QString &field)
{
    QStringList values;
    for (int row = 0; row < dataset.recordCount(); ++row)
        values.append(dataset.valueAt(row, dataset.fieldByName(field).index()).toString());
    return values;
}

} // namespace

// Each test slot works on its own freshly made database, which is why the tests can name keys such
// as 1, 2 and 3 outright. Slots ending in _data feed rows to the slot of the same name, and init
// and cleanup run around each of those rows too.
class TestDatasetEditing : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed first and the database is let go before the
    // temporary directory is removed.
    std::unique_ptr<Database> m_db;

private Q_SLOTS:
    void init() { fixtures::remakeDatasetDatabase(m_db, m_dir.path()); }
    // The tables of a test are locals of its function, so they are already gone when the database
    // they refer to is released here.
    void cleanup() { m_db.reset(); }

    void newRowsGetKeysBeforeAfterPost()
    {
        Table table(*m_db, "NOpM");
        QList<qint64> seen;
        // Reading the key inside the rule shows that post() has already put the generated key into
        // the current row when afterPost runs. Rules that write dependent rows count on this.
        table.afterPost = [&](Dataset &dataset) { seen.append(dataset.fieldByName("ID_NOP_M").asInt64()); };
        table.open();
        for (int i = 0; i < 3; ++i) {
            table.append();
            table.setValue("IN", 10 * (i + 1));
            // The key stays null while the row is only in the buffer; the save assigns it.
            QVERIFY(table.fieldByName("ID_NOP_M").isNull());
            QCOMPARE(table.state(), DatasetState::Insert);
            table.post();
            QCOMPARE(table.state(), DatasetState::Browse);
        }
        QCOMPARE(seen, QList<qint64>({1, 2, 3})); // keys count from 1 in a new table
        QCOMPARE(table.recordCount(), 3);
        // After the last post the dataset still stands on the row just saved, so its key is 3. The
        // values written were 10, 20 and 30, hence the sum of 60 below.
        QCOMPARE(table.fieldByName("ID_NOP_M").asInt(), 3);
        QCOMPARE(count(*m_db, "SELECT TOTAL(\"IN\") FROM NOpM"), 60);
    }

    void editBufferStaysApartUntilPost()
    {
        insertRow(*m_db, "NOpClient", {"Name"}, {"Старое"});
        Table table(*m_db, "NOpClient");
        table.open();
        QVERIFY_THROWS_EXCEPTION(DbError, table.setValue("Name", "x")); // not in Edit
        table.edit();
        table.setValue("Name", "Новое");
        QVERIFY(table.isModified());
        QCOMPARE(table.value("Name").toString(), QString("Новое"));
        QCOMPARE(table.valueAt(0, 1).toString(), QString("Новое")); // views see the buffer of the edited row
        // The dataset already shows the new name, while the database keeps the old one until
        // post().
        QCOMPARE(m_db->scalar("SELECT Name FROM NOpClient").toString(), QString("Старое"));
        table.cancel();
        QCOMPARE(table.value("Name").toString(), QString("Старое"));
        table.edit();
        table.setValue("Name", "Новое");
        table.post();
        QCOMPARE(m_db->scalar("SELECT Name FROM NOpClient").toString(), QString("Новое"));
    }

    void navigationSavesAModifiedEditAndDropsAnUntouchedInsert()
    {
        insertRow(*m_db, "NOpClient", {"Name"}, {"А"});
        insertRow(*m_db, "NOpClient", {"Name"}, {"Б"});
        Table table(*m_db, "NOpClient");
        table.onNewRecord = [](Dataset &dataset) { dataset.setValue("Name", "Новый клиент"); };
        table.open();
        table.edit();
        table.setValue("Name", "А2");
        // Moving off a modified row posts it first. The check below reads the database by key 1,
        // the first row inserted, and finds the new name there.
        table.next();
        QCOMPARE(m_db->scalar("SELECT Name FROM NOpClient WHERE ID_CLIENT_NOP=1").toString(), QString("А2"));
        table.append();
        QCOMPARE(table.value("Name").toString(), QString("Новый клиент"));
        QVERIFY(!table.isModified()); // defaults of a new row are no change
        // The pending insert holds nothing but its default name, so leaving it discards it. The
        // count stays at 2, where a save would have made it 3.
        table.first();
        QCOMPARE(count(*m_db, "SELECT count(*) FROM NOpClient"), 2);
    }

    void closeWhileEditingSavesTheRow_data()
    {
        // Each case ends with one stored row, so the column "stored" is simply the name that row
        // must have after close().
        QTest::addColumn<bool>("inserting");
        QTest::addColumn<bool>("postOnClose");
        QTest::addColumn<QString>("stored");
        QTest::newRow("edit saved") << false << true << "Правка";
        QTest::newRow("insert saved") << true << true << "Правка";
        QTest::newRow("edit dropped without the rule") << false << false << "Было";
    }
    void closeWhileEditingSavesTheRow()
    {
        QFETCH(bool, inserting);
        QFETCH(bool, postOnClose);
        QFETCH(QString, stored);
        insertRow(*m_db, "NOpClient", {"Name"}, {"Было"});
        Table table(*m_db, "NOpClient");
        table.setPostOnClose(postOnClose);
        table.open();
        if (inserting) {
            // The starting row is removed behind the dataset's back, so the name read at the end
            // can come only from the insert. The refresh is needed because the dataset loaded that
            // row when it opened.
            m_db->exec("DELETE FROM NOpClient");
            table.refresh();
            table.append();
        } else {
            table.edit();
        }
        table.setValue("Name", "Правка");
        table.close();
        QVERIFY(!table.isActive());
        QCOMPARE(m_db->scalar("SELECT Name FROM NOpClient").toString(), stored);
        QCOMPARE(count(*m_db, "SELECT count(*) FROM NOpClient"), 1);
    }

    void uniqueKeyClashRunsThePostErrorRule()
    {
        insertRow(*m_db, "Money", {"Valuta"}, {"RUR"});
        insertRow(*m_db, "Money", {"Valuta"}, {"USD"});
        // The name with the .db suffix reaches the same table that the rows above were inserted
        // into as "Money".
        Table table(*m_db, "Money.db");
        QStringList shown;
        // The rule runs inside post(). Its cancel() brings the dataset back to Browse with the old
        // value, and Fail then lets the original ConstraintError go on to the caller, so the
        // caller sees both a clean row and the error.
        table.onPostError = [&](Dataset &dataset, const std::exception &) {
            shown.append("Ошибка сохранения! Изменения отменены...");
            dataset.cancel();
            return PostErrorAction::Fail;
        };
        table.open();
        table.last();
        table.edit();
        table.setValue("Valuta", "RUR");
        QVERIFY_THROWS_EXCEPTION(ConstraintError, table.post());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(table.state(), DatasetState::Browse);
        QCOMPARE(table.value("Valuta").toString(), QString("USD"));
        QCOMPARE(m_db->scalar("SELECT Valuta FROM Money WHERE ID=2").toString(), QString("USD"));
        // Depth 0 shows that the failed post ended the transaction it had opened; one left open
        // would swallow later saves.
        QCOMPARE(m_db->transactionDepth(), 0);

        // An insert clash: without the rule the row stays in Insert to be fixed.
        table.onPostError = nullptr;
        table.append();
        table.setValue("Valuta", "USD");
        QVERIFY_THROWS_EXCEPTION(ConstraintError, table.post());
        QCOMPARE(table.state(), DatasetState::Insert);
        // The pending row is not counted among the records until it is saved, so the count is
        // still 2 here and becomes 3 after the corrected post.
        QCOMPARE(table.recordCount(), 2);
        table.setValue("Valuta", "EUR");
        table.post();
        QCOMPARE(table.recordCount(), 3);
        // The rejected insert used up no key: the rows before it have 1 and 2, and the corrected
        // one gets 3.
        QCOMPARE(table.fieldByName("ID").asInt(), 3);

        // The rule may turn the error into a silent abort.
        table.onPostError = [](Dataset &dataset, const std::exception &) {
            dataset.cancel();
            return PostErrorAction::Abort;
        };
        table.append();
        table.setValue("Valuta", "EUR");
        // The clash is the same as before, but Abort replaces the ConstraintError with
        // SilentAbort. The caller still learns by exception that nothing was saved.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, table.post());
        QCOMPARE(table.state(), DatasetState::Browse);
    }

    void afterPostRuleFailureLeavesNothing_data()
    {
        QTest::addColumn<bool>("inserting");
        QTest::newRow("new operation") << true;
        QTest::newRow("changed operation") << false;
    }
    void afterPostRuleFailureLeavesNothing()
    {
        QFETCH(bool, inserting);
        insertRow(*m_db, "NOpM", {"IN"}, {50});
        Table lines(*m_db, "Split");
        lines.open();
        Table operations(*m_db, "NOpM");
        // The rule writes in two ways, through a second dataset and by plain SQL on the
        // connection. Both run within the transaction of operations.post(), so the exception has
        // to undo them together with the operation itself.
        operations.afterPost = [&](Dataset &dataset) {
            // The rule writes receipt lines and a balance, then fails.
            lines.append();
            lines.setValue("Id_NOP_M", dataset.value("ID_NOP_M"));
            lines.setValue("Pay", 99);
            lines.post();
            m_db->exec("INSERT INTO Dolg (Dolg_Text_Thema) VALUES ('баланс')");
            throw DbError("balance failed");
        };
        operations.open();
        if (inserting)
            operations.append();
        else
            operations.edit();
        operations.setValue("IN", 75);
        QVERIFY_THROWS_EXCEPTION(DbError, operations.post());

        QCOMPARE(count(*m_db, "SELECT count(*) FROM NOpM"), 1);
        // The sum tells the two cases apart from a partial save: a kept insert would give 125 and
        // a kept edit 75, while a full rollback gives 50.
        QCOMPARE(count(*m_db, "SELECT TOTAL(\"IN\") FROM NOpM"), 50);
        QCOMPARE(count(*m_db, "SELECT count(*) FROM Split"), 0);
        QCOMPARE(count(*m_db, "SELECT count(*) FROM Dolg"), 0);
        QCOMPARE(m_db->transactionDepth(), 0);
        // The failure came after the row was written, yet the dataset returns to the state it had
        // before post(), so the user can correct the values and post again.
        QCOMPARE(operations.state(), inserting ? DatasetState::Insert : DatasetState::Edit);
        QCOMPARE(operations.fieldByName("IN").asDouble(), 75.0); // the buffer is kept to fix or cancel
        QCOMPARE(operations.recordCount(), 1);
        // Row 0 means different things in the two cases. For an insert it is still the saved row
        // with 50, since the new row is not in the list; for an edit it is the row being edited,
        // and views see its buffer with 75.
        QCOMPARE(operations.valueAt(0, operations.fieldByName("IN").index()).toDouble(),
                 inserting ? 50.0 : 75.0);
        // Cancelling ends at 50 both ways: an edit gets its saved value back, and a dropped insert
        // returns to the row that was there before.
        operations.cancel();
        QCOMPARE(operations.fieldByName("IN").asDouble(), 50.0);

        // Without the failure everything commits together.
        operations.afterPost = [&](Dataset &dataset) {
            lines.append();
            lines.setValue("Id_NOP_M", dataset.value("ID_NOP_M"));
            lines.post();
        };
        operations.append();
        operations.post();
        // The new operation has key 2 even in the insert case, where a row had already been
        // written and rolled back, because the rollback freed its key.
        QCOMPARE(count(*m_db, "SELECT count(*) FROM Split WHERE Id_NOP_M=2"), 1);
    }

    void silentAbortInBeforePostLeavesNoError()
    {
        insertRow(*m_db, "NOp", {"DESCR"}, {"Переводы"});
        Table articles(*m_db, "NOp");
        // The rule drops the edit before it aborts. Without the cancel() the changed text would
        // still be in the buffer when post() throws, and the checks for Browse and the old text
        // would not hold.
        articles.beforePost = [](Dataset &dataset) {
            if (dataset.fieldByName("id_nop").asInt() == 1) {
                dataset.cancel();
                abortSilently();
            }
        };
        articles.open();
        articles.edit();
        articles.setValue("DESCR", "Другое");
        QVERIFY_THROWS_EXCEPTION(SilentAbort, articles.post());
        QCOMPARE(articles.state(), DatasetState::Browse);
        QCOMPARE(articles.value("DESCR").toString(), QString("Переводы"));
        QCOMPARE(m_db->scalar("SELECT DESCR FROM NOp").toString(), QString("Переводы"));
    }

    void deleteMovesToTheNextRow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("current"); // empty: no rows left
        QTest::addColumn<QStringList>("left");
        // With А, Б, В loaded, deleting index 1 removes Б and the following row В becomes current.
        // Deleting index 2 leaves no following row, so the current row falls back to Б.
        QTest::newRow("middle") << 1 << "В" << QStringList({"А", "В"});
        QTest::newRow("last") << 2 << "Б" << QStringList({"А", "Б"});
        QTest::newRow("first") << 0 << "Б" << QStringList({"Б", "В"});
    }
    void deleteMovesToTheNextRow()
    {
        QFETCH(int, row);
        QFETCH(QString, current);
        QFETCH(QStringList, left);
        for (const char *name : {"А", "Б", "В"})
            insertRow(*m_db, "NOpClient", {"Name"}, {QString::fromUtf8(name)});
        Table table(*m_db, "NOpClient");
        // The order by name makes the row numbers in the test data meaningful: 0 is А, 1 is Б and
        // 2 is В.
        table.setIndexName("NameIndex");
        int deletes = 0;
        table.afterDelete = [&](Dataset &) { ++deletes; };
        table.open();
        table.setCurrentRow(row);
        table.deleteRecord();
        QCOMPARE(deletes, 1);
        QCOMPARE(table.value("Name").toString(), current);
        QCOMPARE(names(table, "Name"), left);
        QCOMPARE(count(*m_db, "SELECT count(*) FROM NOpClient"), 2);
    }

    void deleteOfTheOnlyRowEmptiesAndARuleCanRefuse()
    {
        insertRow(*m_db, "NOpClient", {"Name"}, {"Один"});
        Table table(*m_db, "NOpClient");
        table.open();
        table.beforeDelete = [](Dataset &) { abortSilently(); };
        // An exception from beforeDelete stops the deletion before anything is touched, so the row
        // is still there.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, table.deleteRecord());
        QCOMPARE(table.recordCount(), 1);
        table.afterDelete = [](Dataset &) { throw DbError("rule failed"); };
        table.beforeDelete = nullptr;
        // Here the rule fails after the delete has been done, so it has to be undone in both
        // places: the dataset lists the row again and the database still has it.
        QVERIFY_THROWS_EXCEPTION(DbError, table.deleteRecord());
        QCOMPARE(table.recordCount(), 1);
        QCOMPARE(count(*m_db, "SELECT count(*) FROM NOpClient"), 1);
        table.afterDelete = nullptr;
        table.deleteRecord();
        QVERIFY(table.isEmpty() && table.eof() && table.bof());
        // Deleting with no current row is an error and not a silent no-op.
        QVERIFY_THROWS_EXCEPTION(DbError, table.deleteRecord());
    }

    void postedRowTakesItsPlaceInTheOrder()
    {
        for (const char *name : {"Б", "Г"})
            insertRow(*m_db, "NOpClient", {"Name"}, {QString::fromUtf8(name)});
        Table table(*m_db, "NOpClient");
        table.setIndexName("NameIndex");
        table.open();
        table.append();
        // The lower-case letter shows that the order ignores case, for Cyrillic too. By character
        // code "в" would come after "Г", whereas here it must land between "Б" and "Г".
        table.setValue("Name", "в");
        table.post();
        QCOMPARE(names(table, "Name"), QStringList({"Б", "в", "Г"}));
        QCOMPARE(table.currentRow(), 1);
        table.edit();
        // Renaming "в" to "А" moves the row from index 1 to index 0, and the current row moves
        // with it instead of staying at the old index.
        table.setValue("Name", "А");
        table.post();
        QCOMPARE(names(table, "Name"), QStringList({"А", "Б", "Г"}));
        QCOMPARE(table.currentRow(), 0);
        table.refresh(); // the same order as the engine gives
        QCOMPARE(names(table, "Name"), QStringList({"А", "Б", "Г"}));
    }

    void twoDatasetsOnOneTableKeepEachOthersChanges()
    {
        insertRow(*m_db, "NOpM", {"IN", "MEMO"}, {10, "старый"});
        Table journal(*m_db, "NOpM");
        // A different spelling of the name, in case and suffix, still opens the same table.
        Table edited(*m_db, "NopM.db");
        journal.open();
        edited.open();
        edited.edit();
        edited.setValue("MEMO", "новый");
        edited.post();
        // The journal's copy still has the old MEMO. Its post must therefore store the changed IN
        // without writing that stale MEMO back, or the other dataset's save would be lost.
        journal.edit(); // from a row loaded before that save
        journal.setValue("IN", 20);
        journal.post();
        QCOMPARE(m_db->scalar("SELECT MEMO FROM NOpM").toString(), QString("новый"));
        QCOMPARE(count(*m_db, "SELECT \"IN\" FROM NOpM"), 20);

        m_db->exec("DELETE FROM NOpM");
        // edit() succeeds because the row is still loaded in the dataset. That it no longer exists
        // shows up only when the post finds nothing to update.
        journal.edit();
        journal.setValue("IN", 30);
        QVERIFY_THROWS_EXCEPTION(DbError, journal.post()); // the row is gone: said, not lost silently
    }

    void postsJoinTheCallersTransaction()
    {
        Table table(*m_db, "NOpClient");
        table.open();
        {
            // The posts below nest inside this transaction, so none of them is final by itself.
            // Leaving the block without a commit rolls back all three rows.
            Transaction transaction(*m_db);
            for (int i = 0; i < 3; ++i) {
                table.append();
                table.setValue("Name", QString::number(i));
                table.post();
            }
            // no commit: the caller's action failed
        }
        QCOMPARE(count(*m_db, "SELECT count(*) FROM NOpClient"), 0);
        // The rollback was done on the database and not through the table, so the table is
        // reloaded before its rows are checked.
        table.refresh();
        QVERIFY(table.isEmpty());
    }

    void detailFollowsItsMaster()
    {
        const qint64 first = insertRow(*m_db, "NOpM", {"IN"}, {1});
        const qint64 second = insertRow(*m_db, "NOpM", {"IN"}, {2});
        insertRow(*m_db, "Split", {"Id_NOP_M", "Pay"}, {first, 10});
        insertRow(*m_db, "Split", {"Id_NOP_M", "Pay"}, {first, 11});
        insertRow(*m_db, "Split", {"Id_NOP_M", "Pay"}, {second, 20});

        Table operations(*m_db, "NOpM");
        DataSource dataSource1(&operations);
        Table lines(*m_db, "Split");
        // Links the key of the current master row to the matching column of the detail. From here
        // on the detail's rows depend on where the master stands.
        lines.setMasterSource(&dataSource1, "ID_NOP_M", "Id_NOP_M");
        QVariant keyAtNewRecord;
        lines.onNewRecord = [&](Dataset &dataset) {
            // The link column is already filled when onNewRecord runs, so a rule can use the
            // master's key while it sets its defaults.
            keyAtNewRecord = dataset.value("Id_NOP_M");
            dataset.setValue("CountPay", 1.0);
        };
        lines.open();
        QVERIFY(lines.isEmpty()); // the master is closed
        operations.open();
        QCOMPARE(names(lines, "Pay"), QStringList({"10", "11"}));

        operations.next();
        QCOMPARE(names(lines, "Pay"), QStringList({"20"}));
        lines.append();
        QCOMPARE(keyAtNewRecord, QVariant(second));
        lines.setValue("Pay", 21);
        lines.post();
        QCOMPARE(count(*m_db, "SELECT count(*) FROM Split WHERE Id_NOP_M=2"), 2);

        // A new master row has no key yet: no lines until it is saved.
        operations.append();
        QVERIFY(lines.isEmpty());
        // Saving gives the master row key 3. The detail now has a key to follow but no lines
        // stored under it, so it stays empty until one is added.
        operations.post();
        QVERIFY(lines.isEmpty());
        lines.append();
        QCOMPARE(keyAtNewRecord, QVariant(qint64(3)));
        lines.post();
        QCOMPARE(lines.recordCount(), 1);

        // While the master's controls are disabled the detail stays put.
        operations.disableControls();
        // The master moves to operation 1, yet the detail keeps the one line of operation 3. It
        // catches up when the controls are enabled again and then shows 10 and 11.
        operations.first();
        QCOMPARE(lines.recordCount(), 1);
        operations.enableControls();
        QCOMPARE(names(lines, "Pay"), QStringList({"10", "11"}));

        dataSource1.setEnabled(false);
        // The master is now on operation 2, but the disabled source passes nothing on, so the
        // lines of operation 1 remain. Enabling the source brings the detail up to date without
        // another move of the master.
        operations.next();
        QCOMPARE(names(lines, "Pay"), QStringList({"10", "11"}));
        dataSource1.setEnabled(true);
        QCOMPARE(names(lines, "Pay"), QStringList({"20", "21"}));

        operations.close();
        QVERIFY(lines.isEmpty());
    }

    void controlsHearOfChangesUnlessDisabled()
    {
        insertRow(*m_db, "NOpClient", {"Name"}, {"А"});
        Table table(*m_db, "NOpClient");
        DataSource source(&table);
        QSignalSpy resets(&source, &DataSource::dataSetChanged);
        QSignalSpy inserted(&source, &DataSource::rowInserted);
        QSignalSpy changed(&source, &DataSource::recordChanged);
        QSignalSpy fields(&source, &DataSource::fieldChanged);
        table.open();
        QCOMPARE(resets.count(), 1);
        table.append();
        table.setValue("Name", "Б");
        QCOMPARE(fields.count(), 1);
        table.post();
        QCOMPARE(inserted.count(), 1);
        // The signal's first argument is the index of the new row: "А" is at 0, so the appended
        // "Б" is at 1.
        QCOMPARE(inserted.at(0).at(0).toInt(), 1);
        table.edit();
        table.setValue("Name", "В");
        table.post();
        // One signal for the edit alone: the posted insert was reported by rowInserted and not
        // counted here as well.
        QCOMPARE(changed.count(), 1);

        {
            ControlsDisabler disabled(table);
            // Disabling nests: notifications resume when the outer disabler ends, not the inner
            // one. If the inner one resumed them, the catch-up could be sent twice.
            ControlsDisabler nested(table);
            table.first();
            table.edit();
            table.setValue("Name", "Г");
            table.post();
        }
        // The edit made while disabled raises no recordChanged, not even later. It is covered by a
        // single dataSetChanged, which with the one from open() makes 2.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(resets.count(), 2); // one catch-up when the last disabler ends
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file and not in a header, so its generated code has to be compiled here.
LEDGORA_TEST(TestDatasetEditing)
#include "tst_datasetediting.moc"
