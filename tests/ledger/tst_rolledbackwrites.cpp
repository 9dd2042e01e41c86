// A save that the engine refuses half-way (a full disk, an I/O error; a
// trigger stands for them) is rolled back whole, and every dataset that took
// part is back in step with the file: the editor's operation is unsaved
// again with what was typed, no key the file took back lingers, no line is
// left without its operation, and the next save gets a fresh key.
#include "DataModule.h"
#include "EditNOpRules.h"
#include "ScriptedPrompt.h"
#include "SplitRules.h"
#include "TestRegistry.h"
#include "helper_operationentry.h"

#include <QtTest>

using namespace editnop;

class TestRolledBackWrites : public QObject {
    Q_OBJECT

    static void failLineWrites(OperationEntryFixture &f)
    {
        f.database().exec(QStringLiteral("CREATE TRIGGER full_disk BEFORE INSERT ON \"Split\" "
                                         "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    }

    static int count(OperationEntryFixture &f, const char *sql)
    {
        return f.scalar(QString::fromUtf8(sql)).toInt();
    }

    static double storedBalance(OperationEntryFixture &f, int project)
    {
        return f.scalar(QStringLiteral("SELECT \"SUM_Value\" FROM \"Dolg\" WHERE \"Id_Dolg\" = ?"), {project})
            .toDouble();
    }

    static double shownBalance(OperationEntryFixture &f, int project)
    {
        db::Table &projects = *f.dm().tblDolg;
        if (!projects.locate(QStringLiteral("Id_Dolg"), project))
            return -1e9;
        return projects.fieldByName(QStringLiteral("SUM_Value")).asDouble();
    }

    // The editor's row is unsaved and holds what was typed; nothing of the
    // failed save is left in the file or in the datasets.
    static void checkUnsaved(OperationEntryFixture &f, OperationEditSession &session, int project,
                             double balanceBefore, double out)
    {
        db::Table &row = session.row();
        QCOMPARE(row.state(), db::DatasetState::Insert);
        QVERIFY(row.fieldByName(QStringLiteral("ID_NOP_M")).isNull());
        QCOMPARE(row.fieldByName(QStringLiteral("OUT")).asDouble(), out);
        QCOMPARE(row.fieldByName(QStringLiteral("SysTag1")).asInt(), project);
        QCOMPARE(session.SplitOwnerID, 0);
        QCOMPARE(f.dm().tSplit->recordCount(), 0);
        QCOMPARE(storedBalance(f, project), balanceBefore);
        QCOMPARE(shownBalance(f, project), balanceBefore);
        QCOMPARE(count(f, "SELECT COUNT(*) FROM \"Split\" WHERE \"Id_NOP_M\" NOT IN "
                          "(SELECT \"ID_NOP_M\" FROM \"NOpM\")"),
                 0);
    }

    // Once the cause is gone the same row saves under a fresh key, and the
    // operation after it starts clean.
    static void checkSavesAfterwards(OperationEntryFixture &f, OperationEditSession &session, qint64 lastKey,
                                     int project, double balance)
    {
        f.database().exec(QStringLiteral("DROP TRIGGER full_disk"));
        db::Table &row = session.row();
        row.post();
        const qint64 saved = row.fieldByName(QStringLiteral("ID_NOP_M")).asInt();
        QVERIFY(saved > lastKey);
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {saved}).toInt(),
            1);
        QCOMPARE(storedBalance(f, project), balance);
        f.newOperation();
        row.setValue(QStringLiteral("OUT"), 1.0);
        row.post();
        const qint64 next = row.fieldByName(QStringLiteral("ID_NOP_M")).asInt();
        QVERIFY(next > saved);
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Split\" WHERE \"Id_NOP_M\" = ?"), {next}).toInt(),
            0);
    }

private Q_SLOTS:
    void firstReceiptLineOfANewOperation()
    {
        OperationEntryFixture f;
        const int article = f.addArticle(QStringLiteral("Овощи"), 3, 45.5);
        const int project = f.addProject(QStringLiteral("Ремонт"));
        OperationEntryFixture::Operation stored;
        stored.article = article;
        stored.out = 100;
        stored.project = project;
        const qint64 storedId = f.addOperation(stored);
        f.dm().WriteProjectBalance(project);
        f.reopen();
        const double balance = storedBalance(f, project);
        QCOMPARE(balance, -100.0);

        f.newOperation();
        db::Table &row = *f.dm().Table1;
        row.setValue(QStringLiteral("ID_NOP"), article);
        row.setValue(QStringLiteral("OUT"), 12.5);
        row.setValue(QStringLiteral("SysTag1"), project);
        row.setValue(QStringLiteral("MEMO"), QStringLiteral("с рынка"));
        OperationEditSession session(f.dm());
        ReceiptLines lines(f.dm(), session);
        failLineWrites(f);
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok).answer(ui::PromptButton::Ok);

        QVERIFY_THROWS_EXCEPTION(db::SilentAbort, lines.AddLine(article));
        checkUnsaved(f, session, project, balance, 12.5);
        QCOMPARE(row.fieldByName(QStringLiteral("MEMO")).asString(), QStringLiteral("с рынка"));
        QCOMPARE(count(f, "SELECT COUNT(*) FROM \"NOpM\""), 1);
        // Adding again saves nothing half-way either.
        QVERIFY_THROWS_EXCEPTION(db::SilentAbort, lines.AddLine(article));
        checkUnsaved(f, session, project, balance, 12.5);
        QCOMPARE(count(f, "SELECT COUNT(*) FROM \"Split\""), 0);
        QCOMPARE(prompt.count(), 2);

        checkSavesAfterwards(f, session, storedId, project, -112.5);
    }

    void repeatWithItsReceiptLines()
    {
        OperationEntryFixture f;
        const int article = f.addArticle(QStringLiteral("Хлеб"), 3, 30);
        const int project = f.addProject(QStringLiteral("Дача"));
        OperationEntryFixture::Operation original;
        original.article = article;
        original.out = 60;
        original.project = project;
        const qint64 originalId = f.addOperation(original);
        f.addLine(originalId, article, 30, 1);
        f.addLine(originalId, article, 15, 2);
        f.dm().WriteProjectBalance(project);
        f.reopen();
        f.editOperation(originalId);
        OperationEditSession session(f.dm());
        session.options.NCopySplit = true;
        failLineWrites(f);
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok);

        // An amount changed before "Повторить" is taken back with the rest.
        session.row().setValue(QStringLiteral("OUT"), 75.0);
        QVERIFY_THROWS_EXCEPTION(db::SilentAbort, session.Repeat());
        // The editor is back on the original as the file holds it.
        db::Table &row = session.row();
        QCOMPARE(row.state(), db::DatasetState::Edit);
        QCOMPARE(row.fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), originalId);
        QCOMPARE(row.fieldByName(QStringLiteral("OUT")).asDouble(), 60.0);
        QCOMPARE(session.SplitOwnerID, 0);
        QCOMPARE(count(f, "SELECT COUNT(*) FROM \"NOpM\""), 1);
        QCOMPARE(f.scalar(QStringLiteral("SELECT \"OUT\" FROM \"NOpM\"")).toDouble(), 60.0);
        QCOMPARE(count(f, "SELECT COUNT(*) FROM \"Split\""), 2);
        QCOMPARE(storedBalance(f, project), -60.0);
        QCOMPARE(shownBalance(f, project), -60.0);
        QCOMPARE(prompt.count(), 1);

        // Once the cause is gone the repeat goes through: the copy and its
        // lines under a fresh key.
        f.database().exec(QStringLiteral("DROP TRIGGER full_disk"));
        QCOMPARE(session.Repeat(), OperationEditSession::Result::Done);
        QVERIFY(session.SplitOwnerID > originalId);
        QCOMPARE(count(f, "SELECT COUNT(*) FROM \"NOpM\""), 2);
        QCOMPARE(count(f, "SELECT COUNT(*) FROM \"Split\""), 4);
        row.post(); // OK on the copy, which carries the amount
        QCOMPARE(storedBalance(f, project), -120.0);
    }
};

LEDGORA_TEST(TestRolledBackWrites)
#include "tst_rolledbackwrites.moc"
