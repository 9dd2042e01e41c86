/*
 * Drives postings from scenario to stored operations and checks the results with SQL. Before each
 * test init() builds a new fixture and a three-line scenario; makePosting() then creates a posting
 * from it and points a PostingRows at it. From there generate() works out rows in an in-memory
 * table, and save() writes them to NOpM and brings the project balances in Dolg up to date. The
 * order is fixed: the header must be posted and loaded before rows are generated, and the database
 * is compared after saving.
 */
#include "MemTable.h"
#include "TestRegistry.h"
#include "helper_postings.h"
#include "uMovePrvRules.h"

#include <QtTest>

// Postings over a real data folder: generation from a scenario, saving,
// regeneration, the edit lock, cancelling, deleting and duplicating.
class TestPostings : public QObject {
    Q_OBJECT
private:
    // Owns the data folder and its connection for one test. Since init() replaces it, nothing a
    // test changes, triggers included, reaches the next one.
    std::unique_ptr<PostingsFixture> f;
    int scenario = 0;
    // Keys of the scenario's lines in sort order, so lineIds[0] belongs to the row at position 1.
    QList<int> lineIds;

    // Debit "Value" on account 1; credit "Value * RATE_VALUE / RATE" in USD
    // on account 2; credit "-Value" on account 1 with project 51 of its own.
    void makeScenario()
    {
        // After the formula come the account and the article, then, where given, the currency and
        // the project. Type 1 fills IN and 255 fills OUT in the rows generated.
        scenario = f->addScenario(
            QStringLiteral("три строки"),
            {{1, "Value", 1, 1}, {255, "Value * RATE_VALUE / RATE", 2, 2, 2}, {255, "-Value", 1, 3, 0, 51}});
        lineIds.clear();
        db::Statement lines(f->database(), QStringLiteral("SELECT \"PrvDet_id\" FROM \"tPrvDetail\" WHERE "
                                                          "\"Prv_id\" = ?1 ORDER BY \"PrvDet_Sort\""));
        lines.bind(1, scenario);
        while (lines.step())
            lineIds << int(lines.int64(0));
    }

    // A posting of 10.125 roubles on 2026-03-10 (USD at 30), project 50,
    // client 2, through the tables; the rows object stands on it.
    qint64 makePosting(moveprv::PostingRows &rows, int plan = 0)
    {
        const std::optional<qint64> id = moveprv::CreatePosting(f->dm(), scenario);
        if (!id)
            return 0;
        // The changes go to the table's current row, so this relies on CreatePosting leaving the
        // new posting current.
        db::Table &posting = *f->dm().tPrvList;
        posting.edit();
        posting.setValue(QStringLiteral("PrvDate"), QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
        // 10.125 is exact in binary, so rounding it to two decimals is a true tie and shows which
        // way halves go.
        posting.setValue(QStringLiteral("PrvValue"), 10.125);
        posting.setValue(QStringLiteral("Id_Prj"), 50);
        posting.setValue(QStringLiteral("Id_Client"), 2);
        posting.setValue(QStringLiteral("PrvPlan"), plan);
        posting.post();
        // The header is a copy of the row's fields, so it is read after the post; taken earlier it
        // would lack the date, value, project and client set above.
        rows.header = moveprv::PostingHeader::fromRow(posting);
        rows.load();
        return *id;
    }

    // "Art_PrvDetail:Schet:ID_NOP:IN:OUT:Valuta:Curs:SysTag1:CS:CLIENT" of
    // every stored row of the posting.
    QString storedRows(qint64 posting)
    {
        return f
            ->scalar(QStringLiteral(
                         "SELECT GROUP_CONCAT(R, '|') FROM (SELECT \"Art_PrvDetail\" || ':' || \"Schet\" || "
                         "':' || "
                         "\"ID_NOP\" || ':' || IFNULL(\"IN\", '-') || ':' || IFNULL(\"OUT\", '-') || ':' || "
                         "\"Valuta\" || ':' || \"Curs\" || ':' || \"SysTag1\" || ':' || \"CS\" || ':' || "
                         "\"CLIENT\" AS R "
                         "FROM \"NOpM\" WHERE \"id_PrvList\" = ?1 ORDER BY \"Art_PrvDetail\")"),
                     {posting})
            .toString();
    }

    // Reads the balance stored with the project instead of adding up operations, so it shows
    // whether saving or deleting really updated it.
    double projectSum(int project)
    {
        return f
            ->scalar(QStringLiteral("SELECT \"SUM_Value\" FROM \"Dolg\" WHERE \"Id_Dolg\" = ?1"), {project})
            .toDouble();
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<PostingsFixture>();
        makeScenario();
    }
    void cleanup() { f.reset(); }

    void oneValueBecomesThreeOperations()
    {
        moveprv::PostingRows rows(f->dm());
        const qint64 posting = makePosting(rows);
        QVERIFY(posting > 0);
        // The second argument is the number of decimals amounts are rounded to, and an empty
        // result means that no line failed.
        QVERIFY(rows.generate(false, 2).isEmpty());
        QCOMPARE(rows.table().recordCount(), 3);
        rows.save(false);

        // 10.125 -> 10.13 (half up); 10.125 / 30 = 0.3375 -> 0.34 USD at the
        // posting date's 30; -10.125 -> -10.12 on the line's own project.
        QCOMPARE(storedRows(posting), QStringLiteral("1:1:1:10.13:-:1:1.0:50:0:2|"
                                                     "2:2:2:-:0.34:2:30.0:50:0:2|"
                                                     "3:1:3:-:-10.12:1:1.0:51:1:2"));
        // Each stored row must also keep the key of the scenario line it came from; regeneration
        // needs that link to match rows with lines.
        QCOMPARE(f->scalar(QStringLiteral(
                               "SELECT GROUP_CONCAT(\"id_PrvDetail\") FROM (SELECT \"id_PrvDetail\" FROM "
                               "\"NOpM\" WHERE \"id_PrvList\" = ?1 ORDER BY \"Art_PrvDetail\")"),
                           {posting})
                     .toString(),
                 QStringLiteral("%1,%2,%3").arg(lineIds[0]).arg(lineIds[1]).arg(lineIds[2]));
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"id_PrvList\" = ?1 AND "
                                          "\"DATE_M\" = '2026-03-10 12:00:00' AND \"PLAN_IND\" = 0"),
                           {posting})
                     .toInt(),
                 3);
        // Project balances at today's rates (USD 32): 50 holds 10.13 in and
        // 0.34 USD out, 10.13 - 10.88; 51 holds an expense of -10.12.
        QCOMPARE(projectSum(50), -0.75);
        // Expenses are subtracted, so an OUT of -10.12 raises the balance to +10.12.
        QCOMPARE(projectSum(51), 10.12);
    }

    void defaultDigitsKeepFourDecimals()
    {
        moveprv::PostingRows rows(f->dm());
        makePosting(rows);
        rows.generate(false, 4);
        rows.table().first();
        // Four decimals leave 10.125 as it is, where two would make it 10.13.
        QCOMPARE(rows.table().fieldByName(QStringLiteral("IN")).asDouble(), 10.125);
    }

    // The three operations are stored all the same, marked as planned, but they must not count
    // towards the balances of projects 50 and 51.
    void plannedPostingLeavesProjects()
    {
        moveprv::PostingRows rows(f->dm());
        const qint64 posting = makePosting(rows, 1);
        rows.generate(false, 2);
        rows.save(false);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"id_PrvList\" = ?1 AND "
                                          "\"PLAN_IND\" = 1"),
                           {posting})
                     .toInt(),
                 3);
        QCOMPARE(projectSum(50), 0.0);
        QCOMPARE(projectSum(51), 0.0);
    }

    void regenerationFollowsTheScenario()
    {
        moveprv::PostingRows rows(f->dm());
        const qint64 posting = makePosting(rows);
        rows.generate(false, 2);
        rows.save(false);

        // The scenario loses its second line; the third row's account is
        // changed by hand, and a row is added by hand.
        f->exec(QStringLiteral("DELETE FROM \"tPrvDetail\" WHERE \"PrvDet_id\" = ?1"), {lineIds[1]});
        db::MemTable &table = rows.table();
        table.last();
        table.edit();
        table.setValue(QStringLiteral("Schet"), 2);
        table.post();
        // The row removed first is the current one, as the user left it.
        table.setCurrentRow(1);
        // With true as the first argument the account changed by hand survives: the former third
        // row keeps account 2 while it moves up to position 2.
        QVERIFY(rows.generate(true, 2).isEmpty());
        rows.save(false);
        QCOMPARE(storedRows(posting), QStringLiteral("1:1:1:10.13:-:1:1.0:50:0:2|"
                                                     "2:2:3:-:-10.12:1:1.0:51:1:2"));

        // It gains a line: one row is appended.
        f->exec(QStringLiteral(
                    "INSERT INTO \"tPrvDetail\" (\"Prv_id\", \"PrvDet_Type\", \"Id_Nop\", \"Id_Schet\", "
                    "\"PrvDet_Sort\", \"PrvDet_ConvertInd\", \"PrvDet_ConvertCurr\", \"PrvDet_Formula\", "
                    "\"CalcValueS\", \"Tag1\", \"Tag2\") VALUES (?1, 1, 5, 2, 9, 1, 1, 'Value * 2', 'OK', 0, "
                    "-1)"),
                {scenario});
        // With false the fields are taken from the scenario again, so the same row goes back to
        // account 1.
        QVERIFY(rows.generate(false, 2).isEmpty());
        rows.save(false);
        // Sort value 9 just places the new line last; its row gets position 3. The amount is
        // 10.125 * 2 = 20.25, worked out from the unrounded value, as 10.13 * 2 would be 20.26.
        QCOMPARE(storedRows(posting), QStringLiteral("1:1:1:10.13:-:1:1.0:50:0:2|"
                                                     "2:1:3:-:-10.12:1:1.0:51:1:2|"
                                                     "3:2:5:20.25:-:1:1.0:50:0:2"));
    }

    void handAddedRowTakesTheNextPosition()
    {
        moveprv::PostingRows rows(f->dm());
        const qint64 posting = makePosting(rows);
        rows.generate(false, 2);
        rows.appendRow();
        db::MemTable &table = rows.table();
        // Three generated rows exist, so the new one is number 4. It is tied to the posting but to
        // no scenario line, which is why id_PrvDetail is null.
        QCOMPARE(table.fieldByName(QStringLiteral("Art_PrvDetail")).asInt(), 4);
        QCOMPARE(table.fieldByName(QStringLiteral("Schet")).asInt(), 1);
        QCOMPARE(table.fieldByName(QStringLiteral("id_PrvList")).asInt64(), posting);
        QVERIFY(table.fieldByName(QStringLiteral("id_PrvDetail")).isNull());
        table.setValue(QStringLiteral("ID_NOP"), 5);
        table.setValue(QStringLiteral("IN"), 7.0);
        // The appended row hasn't been posted by the test, so save() has to take up the pending
        // edit for the fourth row to be stored.
        rows.save(false);
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"id_PrvList\" = ?1"), {posting})
                .toInt(),
            4);
    }

    void failedFormulaIsReported()
    {
        // Saved at the scenario's value 0 the formula is fine; at 10.125 it
        // divides by zero.
        f->exec(QStringLiteral("UPDATE \"tPrvDetail\" SET \"PrvDet_Formula\" = 'Value / (Value - 10.125)' "
                               "WHERE \"PrvDet_id\" = ?1"),
                {lineIds[0]});
        // The third formula, -Value, could be worked out, but a line already marked '<ERROR>' in
        // the scenario is reported as failed too.
        f->exec(
            QStringLiteral("UPDATE \"tPrvDetail\" SET \"CalcValueS\" = '<ERROR>' WHERE \"PrvDet_id\" = ?1"),
            {lineIds[2]});
        moveprv::PostingRows rows(f->dm());
        makePosting(rows);
        const QList<moveprv::LineFailure> failures = rows.generate(false, 2);
        QCOMPARE(failures.size(), 2);
        QCOMPARE(failures[0].position, 1);
        QVERIFY(!failures[0].error.isEmpty());
        QCOMPARE(failures[1].position, 3);
        QCOMPARE(rows.failures().size(), 2);
        const QString text = moveprv::FailuresText(failures);
        QVERIFY(text.contains(QStringLiteral("№ 1")) && text.contains(QStringLiteral("№ 3")));
        // The failed rows have no amount made up for them.
        rows.table().first();
        // The amount stays null and not 0, so a failed row can't be mistaken for a real zero
        // amount.
        QVERIFY(rows.table().fieldByName(QStringLiteral("IN")).isNull());
    }

    void lockAtTheMomentAndADayBefore()
    {
        const QDateTime lock(QDate(2026, 3, 10), QTime(12, 0));
        f->exec(QStringLiteral("UPDATE \"Family\" SET \"P7\" = 1, \"LastModif\" = ?1"), {lock});
        // The UPDATE went past the loaded table, so it has to be read again before IsLocked can
        // see the new settings.
        f->dm().Table_FirmInfo->refresh();
        // The comparison is strict: the lock moment itself is still open and anything earlier is
        // closed.
        QVERIFY(!moveprv::IsLocked(f->dm(), lock));
        QVERIFY(moveprv::IsLocked(f->dm(), lock.addDays(-1)));
        // A null first date doesn't lift the lock; the second date, one second before the moment,
        // is enough to close the posting.
        QVERIFY(moveprv::IsLocked(f->dm(), QDateTime(), lock.addSecs(-1)));
    }

    void savingIsAllOrNothing()
    {
        moveprv::PostingRows rows(f->dm());
        const qint64 posting = makePosting(rows);
        rows.generate(false, 2);
        // Makes the update of the project balances fail, so the operations written in the same
        // save have to be rolled back with it.
        f->exec(QStringLiteral(
            "CREATE TRIGGER \"fail\" BEFORE UPDATE ON \"Dolg\" BEGIN SELECT RAISE(ABORT, 'boom'); "
            "END"));
        QVERIFY_THROWS_EXCEPTION(std::exception, rows.save(false));
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"id_PrvList\" = ?1"), {posting})
                .toInt(),
            0);
        // The rows in memory outlast the failed save, so the user's work isn't lost and saving can
        // be tried again.
        QCOMPARE(rows.table().recordCount(), 3);
    }

    void cancelledNewPostingLeavesNothing()
    {
        moveprv::PostingRows rows(f->dm());
        const qint64 posting = makePosting(rows);
        rows.generate(false, 2);
        // The rows were generated but never saved, so the header is all the database holds.
        // Deleting it returns true, and a second call for the same posting returns false.
        QVERIFY(moveprv::DeletePosting(f->dm(), posting));
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"tPrvList\"")).toInt(), 0);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 0);
        QVERIFY(!moveprv::DeletePosting(f->dm(), posting));
    }

    void deletingRemovesOperationsLinesAndBalances()
    {
        moveprv::PostingRows rows(f->dm());
        const qint64 posting = makePosting(rows);
        rows.generate(false, 2);
        rows.save(false);
        const qint64 first = f->scalar(QStringLiteral("SELECT MIN(\"ID_NOP_M\") FROM \"NOpM\"")).toLongLong();
        // A split line attached to one of the operations, which would be left without its parent
        // if deletion covered NOpM alone.
        f->exec(QStringLiteral("INSERT INTO \"Split\" (\"ID_NOP_M\", \"Id_NOP\", \"Pay\") VALUES (?1, 1, 5)"),
                {first});
        // Makes sure there is a balance to lose, as the zeros checked at the end would otherwise
        // prove nothing.
        QVERIFY(projectSum(51) != 0.0);

        QVERIFY(moveprv::DeletePosting(f->dm(), posting));
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 0);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"Split\"")).toInt(), 0);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"tPrvList\"")).toInt(), 0);
        QCOMPARE(projectSum(50), 0.0);
        QCOMPARE(projectSum(51), 0.0);
    }

    void deletedRowsLeaveWithTheirLinesOnSave()
    {
        moveprv::PostingRows rows(f->dm());
        const qint64 posting = makePosting(rows);
        rows.generate(false, 2);
        rows.save(false);
        // The key is read while the row still exists, to attach a split line to it.
        const qint64 third =
            f->scalar(QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" WHERE \"Art_PrvDetail\" = 3"))
                .toLongLong();
        f->exec(QStringLiteral("INSERT INTO \"Split\" (\"ID_NOP_M\", \"Id_NOP\", \"Pay\") VALUES (?1, 1, 5)"),
                {third});
        rows.table().last();
        rows.deleteCurrentRow();
        // The row was removed from the in-memory table; this save carries the removal, with its
        // split line, into the database.
        rows.save(false);
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"id_PrvList\" = ?1"), {posting})
                .toInt(),
            2);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"Split\"")).toInt(), 0);
        // Project 51 had only the deleted row.
        QCOMPARE(projectSum(51), 0.0);
    }
};

LEDGORA_TEST(TestPostings)
#include "tst_postings.moc"
