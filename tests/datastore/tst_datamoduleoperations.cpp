// The operation table's rules: defaults of a new operation, the checks before
// a save, and the project balances kept up to date by every save and delete.
#include "BalanceRule.h"
#include "DataModule.h"
#include "Languageconst.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "helper_datamodule.h"

#include <QtTest>

namespace {

// Changes a setting through the open table rather than by SQL, so the data module sees the new
// value without a refresh. A value may be set between edit() and post() alone.
void setSettings(TDM &dm, const QString &field, const QVariant &value)
{
    db::Table &settings = *dm.Table_FirmInfo;
    settings.edit();
    settings.setValue(field, value);
    settings.post();
}

// In the article table SysTag1 tells the kind of article, and 9 is the one left out of project
// balances. In the operation table a field of the same name holds the project.
int interestArticle(DataModuleFixture &f)
{
    return f.scalar(QStringLiteral("SELECT \"ID_NOP\" FROM \"NOp\" WHERE \"SysTag1\" = 9")).toInt();
}

// Reads the stored balance from the file, past the open project table, so the tests check what was
// really written and not what a dataset still holds in memory.
double balanceOf(DataModuleFixture &f, int project)
{
    return f.scalar(QStringLiteral("SELECT \"SUM_Value\" FROM \"Dolg\" WHERE \"Id_Dolg\" = ?"), {project})
        .toDouble();
}

} // namespace

// The tests drive Table1 as a form would, with append or edit, setValue and post, and then look
// into the file by SQL. Rules that hang on the dataset's events are thereby exercised together
// with the writing itself. Each test has its own fixture, so no balance or setting carries over to
// the next.
class TestDataModuleOperations : public QObject {
    Q_OBJECT

private slots:
    void newOperation_data()
    {
        QTest::addColumn<int>("keepsTime");        // settings "P4"
        QTest::addColumn<QDateTime>("savedDate");  // TDM::SavedOperationDate
        QTest::addColumn<QString>("filterClient"); // "", "client", "folder"
        QTest::addColumn<int>("defaultClient");    // settings "Client"
        QTest::addColumn<QString>("expectedClient");
        QTest::addColumn<bool>("expectTime");

        // A default QDateTime is invalid, which stands for no saved date.
        const QDateTime none;
        QTest::newRow("date only") << 0 << none << "" << 1 << "1" << false;
        QTest::newRow("with the time") << 1 << none << "" << 1 << "1" << true;
        // The setting asks for the time, but the saved date carries midnight, and midnight is what
        // the operation must get.
        QTest::newRow("the saved date beats the time")
            << 1 << QDateTime(QDate(2009, 3, 5), QTime(0, 0)) << "" << 1 << "1" << false;
        // The reverse case: the setting is off, yet 14:25 of the saved date is kept, since a saved
        // date is taken whole.
        QTest::newRow("the saved time of day stays")
            << 0 << QDateTime(QDate(2009, 3, 5), QTime(14, 25)) << "" << 1 << "1" << false;
        // The key of the client is not known until the test has created it, so the word "client"
        // stands here and is replaced by the key in the test body.
        QTest::newRow("the journal's client") << 0 << none << "client" << 1 << "client" << false;
        // A folder cannot be the client of an operation, so the setting decides: 2 here, and 1 in
        // the next row, where the setting is 0.
        QTest::newRow("a client folder gives the default") << 0 << none << "folder" << 2 << "2" << false;
        QTest::newRow("no default client gives 1") << 0 << none << "folder" << 0 << "1" << false;
    }

    void newOperation()
    {
        QFETCH(int, keepsTime);
        QFETCH(QDateTime, savedDate);
        QFETCH(QString, filterClient);
        QFETCH(int, defaultClient);
        QFETCH(QString, expectedClient);
        QFETCH(bool, expectTime);

        DataModuleFixture f;
        TDM &dm = f.dm();
        dm.view = &f.view;
        setSettings(dm, QStringLiteral("P4"), keepsTime);
        setSettings(dm, QStringLiteral("Client"), defaultClient);
        db::Table &clients = *dm.Table_NOP_Client;
        clients.append();
        clients.setValue(QStringLiteral("ISFOLDER"), filterClient == QLatin1String("folder") ? "F" : "S");
        clients.post();
        // The key is read after the post, when the record has been saved.
        const int client = clients.fieldByName(QStringLiteral("ID_CLIENT_NOP")).asInt();
        // A filter of 0 means that the journal is not narrowed to a client.
        f.view.filterClientId = filterClient.isEmpty() ? 0 : client;
        // Settings, filter and saved date must all be in place before append(), because the
        // defaults are filled in at that moment.
        dm.SavedOperationDate = savedDate;

        db::Table &operation = *dm.Table1;
        // The new operation is never posted: the defaults are checked while the record is still
        // being entered.
        operation.append();
        const QDateTime when = operation.fieldByName(QStringLiteral("DATE_M")).asDateTime();
        QCOMPARE(when.date(), savedDate.isValid() ? savedDate.date() : QDate::currentDate());
        // The clock moves on between the append and the check, so the time is compared with a
        // tolerance of two minutes.
        if (expectTime)
            QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTime())) < 120);
        else
            QCOMPARE(when.time(), savedDate.isValid() ? savedDate.time() : QTime(0, 0));
        const int expected = expectedClient == QLatin1String("client") ? client : expectedClient.toInt();
        QCOMPARE(operation.fieldByName(QStringLiteral("CLIENT")).asInt(), expected);
        QCOMPARE(operation.fieldByName(QStringLiteral("Valuta")).asInt(), 1);
        QCOMPARE(operation.fieldByName(QStringLiteral("Curs")).asDouble(), 1.0);
        QCOMPARE(operation.fieldByName(QStringLiteral("PLAN_IND")).asInt(), 0);
        QCOMPARE(operation.fieldByName(QStringLiteral("ImageType")).asInt(), 0);
        // -1 means that the operation belongs to no project.
        QCOMPARE(operation.fieldByName(QStringLiteral("SysTag1")).asInt(), -1);
        QVERIFY(!operation.fieldByName(QStringLiteral("Complete")).isNull());
        // The account has no default: it stays NULL rather than becoming 0.
        QVERIFY(operation.fieldByName(QStringLiteral("Schet")).isNull());
    }

    void beforeSave_data()
    {
        QTest::addColumn<QVariant>("in");
        QTest::addColumn<QVariant>("out");
        QTest::addColumn<int>("currency");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QVariant>("storedIn");
        QTest::addColumn<QVariant>("storedOut");
        QTest::addColumn<int>("storedCurrency");
        QTest::addColumn<double>("storedRate");
        QTest::addColumn<QString>("storedMemo");

        const QVariant empty;
        // An amount not given is stored as 0, never empty: SQL sums of the
        // file read a number.
        const QVariant zero(0.0);
        QTest::newRow("a zero side is stored as 0") << QVariant(0.0) << QVariant(150.0) << 2 << 30.0 << ""
                                                    << zero << QVariant(150.0) << 2 << 30.0 << "";
        // Without a currency the given rate of 30 has no meaning: both are replaced together,
        // giving currency 1 at rate 1.
        QTest::newRow("no currency is the base at 1")
            << QVariant(10.0) << empty << 0 << 30.0 << "x" << QVariant(10.0) << zero << 1 << 1.0 << "x";
        QTest::newRow("the base currency is always at 1")
            << QVariant(10.0) << empty << 1 << 30.0 << "" << QVariant(10.0) << zero << 1 << 1.0 << "";
        // Currency 3 is kept and just the rate is corrected; a fallback to the base currency would
        // store 1 in both.
        QTest::newRow("a negative rate becomes 1")
            << QVariant(10.0) << empty << 3 << -2.0 << "" << QVariant(10.0) << zero << 3 << 1.0 << "";
        // Blanks, the line end and the tab go from the tail alone; the two leading blanks are part
        // of the comment and stay.
        QTest::newRow("the comment loses its trailing blanks and line ends")
            << QVariant(1.0) << empty << 1 << 1.0 << "  хлеб \r\n\t " << QVariant(1.0) << zero << 1 << 1.0
            << "  хлеб";
    }

    void beforeSave()
    {
        QFETCH(QVariant, in);
        QFETCH(QVariant, out);
        QFETCH(int, currency);
        QFETCH(double, rate);
        QFETCH(QString, memo);
        QFETCH(QVariant, storedIn);
        QFETCH(QVariant, storedOut);
        QFETCH(int, storedCurrency);
        QFETCH(double, storedRate);
        QFETCH(QString, storedMemo);

        DataModuleFixture f;
        db::Table &operation = *f.dm().Table1;
        operation.append();
        operation.setValue(QStringLiteral("ID_NOP"), 3);
        operation.setValue(QStringLiteral("IN"), in);
        operation.setValue(QStringLiteral("OUT"), out);
        operation.setValue(QStringLiteral("Valuta"), currency);
        operation.setValue(QStringLiteral("Curs"), rate);
        // An empty comment is not assigned at all, so the field keeps the state that append() gave
        // it.
        if (!memo.isEmpty())
            operation.setValue(QStringLiteral("MEMO"), memo);
        operation.post();
        const qint64 key = operation.fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
        // Reads one column of the saved row from the file. The column name is put in by arg()
        // because SQL parameters can stand for values but not for names.
        auto stored = [&](const char *field) {
            return f.scalar(QStringLiteral("SELECT \"%1\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?")
                                .arg(QString::fromLatin1(field)),
                            {key});
        };
        // Validity is compared before the number, since an empty QVariant also converts to 0.0 and
        // would pass for a stored zero.
        QCOMPARE(stored("IN").isValid(), storedIn.isValid());
        if (storedIn.isValid())
            QCOMPARE(stored("IN").toDouble(), storedIn.toDouble());
        QCOMPARE(stored("OUT").isValid(), storedOut.isValid());
        if (storedOut.isValid())
            QCOMPARE(stored("OUT").toDouble(), storedOut.toDouble());
        QCOMPARE(stored("Valuta").toInt(), storedCurrency);
        QCOMPARE(stored("Curs").toDouble(), storedRate);
        QCOMPARE(stored("MEMO").toString(), storedMemo);
    }

    void identifiersStayAndTheStampRenews()
    {
        DataModuleFixture f;
        db::Table &operation = *f.dm().Table1;
        operation.append();
        operation.setValue(QStringLiteral("OUT"), 5.0);
        operation.post();
        const QString uin = operation.fieldByName(QStringLiteral("UIN")).asString();
        const QString guid = operation.fieldByName(QStringLiteral("GUID")).asString();
        // The two identifiers differ in form: the UIN has 32 characters, opening brace included,
        // while the GUID has the usual 38: 32 hex digits, 4 hyphens and 2 braces.
        QCOMPARE(uin.size(), 32);
        QVERIFY(uin.startsWith(QLatin1Char('{')));
        QCOMPARE(guid.size(), 38);
        // The stamp is set back to 2001 by SQL; otherwise the first save would already have left
        // today's date and a renewal could not be told from no change.
        f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"LastModif\" = '2001-01-01 00:00:00'"));
        // The table rereads the row, so that the edit starts from the old stamp.
        operation.refresh();
        operation.edit();
        operation.setValue(QStringLiteral("OUT"), 6.0);
        operation.post();
        QCOMPARE(operation.fieldByName(QStringLiteral("UIN")).asString(), uin);
        QCOMPARE(operation.fieldByName(QStringLiteral("GUID")).asString(), guid);
        QVERIFY(operation.fieldByName(QStringLiteral("LastModif")).asDateTime().date() ==
                QDate::currentDate());
    }

    void projectBalancesFollowEverySaveAndDelete()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        dm.main = &f.main;
        const int first = f.addProject(QStringLiteral("Ремонт"));
        const int second = f.addProject(QStringLiteral("Дача"));
        f.exec(QStringLiteral("UPDATE \"Money\" SET \"CurCurs\" = 30 WHERE \"ID\" = 2"));
        // Planned rows and interest do not count.
        f.addOperation(3, 0, 1000, 1, first, 1);
        // The planned 1000 and this 70 of interest stay in the first project to the end of the
        // test, so any balance that took them in would be wrong in each check below.
        f.addOperation(interestArticle(f), 0, 70, 1, first);

        db::Table &operation = *dm.Table1;
        operation.append();
        operation.setValue(QStringLiteral("ID_NOP"), 3);
        operation.setValue(QStringLiteral("IN"), 100.0);
        operation.setValue(QStringLiteral("Valuta"), 2);
        operation.setValue(QStringLiteral("Curs"), 29.0); // the balance takes today's rate
        operation.setValue(QStringLiteral("SysTag1"), first);
        operation.post();
        // 100 x today's 30 = 3000; the operation's own 29 would give 2900.
        QCOMPARE(balanceOf(f, first), 3000.0);
        // The remembered project is cleared after the save, so that a later save does not rewrite
        // a project it has nothing to do with.
        QCOMPARE(dm.ProjectRememberedForBalance, -1);
        // The open project table must show the new balance too, not just the file.
        QVERIFY(dm.SafeLocate(dm.tblDolg.get(), QStringLiteral("Id_Dolg"), first));
        QCOMPARE(dm.tblDolg->fieldByName(QStringLiteral("SUM_Value")).asDouble(), 3000.0);

        // Moved to another project: both are rewritten.
        operation.edit();
        // The old project is remembered when the edit begins: by the time of the post the record
        // holds the new one, and the project it left could no longer be found from it.
        QCOMPARE(dm.ProjectRememberedForBalance, first);
        operation.setValue(QStringLiteral("SysTag1"), second);
        operation.setValue(QStringLiteral("OUT"), 0.5);
        operation.post();
        QCOMPARE(balanceOf(f, first), 0.0);
        // Both changes are in the one save: (100 - 0.5) x 30 = 2985, while the first project falls
        // back to 0.
        QCOMPARE(balanceOf(f, second), 2985.0);

        // Out of every project: the one it left is rewritten.
        operation.edit();
        operation.setValue(QStringLiteral("SysTag1"), -1);
        operation.post();
        QCOMPARE(balanceOf(f, second), 0.0);

        // A save without a project touches no project.
        f.exec(QStringLiteral("UPDATE \"Dolg\" SET \"SUM_Value\" = 123 WHERE \"Id_Dolg\" = ?"), {second});
        // The 123 written above is a deliberately false balance: any rewrite would turn it into 0,
        // so its survival proves that the project was left alone.
        operation.edit();
        operation.setValue(QStringLiteral("MEMO"), QStringLiteral("без проекта"));
        operation.post();
        QCOMPARE(balanceOf(f, second), 123.0);

        // Deleted: its project is rewritten and the account panel recomputed.
        operation.edit();
        operation.setValue(QStringLiteral("SysTag1"), first);
        operation.post();
        QCOMPARE(balanceOf(f, first), 2985.0);
        // The earlier saves may have moved the counter, so just the difference made by the
        // deletion is checked.
        const int recalcsBefore = f.main.recalcs;
        operation.deleteRecord();
        QCOMPARE(balanceOf(f, first), 0.0);
        QCOMPARE(f.main.recalcs, recalcsBefore + 1);
        QCOMPARE(dm.ProjectRememberedForBalance, -1);
    }

    void deletingFromTheJournalRewritesTheProject()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        const int project = f.addProject(QStringLiteral("Кредит"));
        const qint64 key = f.addOperation(3, 250, 0, 1, project);
        f.addOperation(3, 0, 50, 1, project);
        // Gives the project its starting balance, 250 - 50 = 200, so that the effect of the
        // deletion can be seen.
        dm.WriteProjectBalance(project);
        QCOMPARE(balanceOf(f, project), 200.0);
        dm.Query1->setFilter(QStringLiteral("ID_NOP_M = :K"), {{QStringLiteral("K"), key}});
        QCOMPARE(dm.Query1->recordCount(), 1);
        // Once the 250 is gone just the expense of 50 remains, hence -50: deleting through the
        // journal query follows the same balance rule as deleting through Table1.
        dm.Query1->deleteRecord(); // no main window: the panel is skipped
        QCOMPARE(balanceOf(f, project), -50.0);
    }

    void theBalanceIsPartOfTheSave()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        const int project = f.addProject(QStringLiteral("Отпуск"));
        const int before = f.scalar(QStringLiteral("SELECT count(*) FROM \"NOpM\"")).toInt();
        // The balance cannot be written: the save must leave nothing behind.
        f.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF \"SUM_Value\" ON \"Dolg\" "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        db::Table &operation = *dm.Table1;
        operation.append();
        operation.setValue(QStringLiteral("OUT"), 10.0);
        operation.setValue(QStringLiteral("SysTag1"), project);
        // The answer is queued before the post, because the error message is shown while post() is
        // still running.
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok);
        // The user has already seen the message, so the failure goes on as SilentAbort; the
        // database's own reason must be part of the text shown.
        QVERIFY_THROWS_EXCEPTION(db::SilentAbort, operation.post());
        QVERIFY(prompt.last().text.startsWith(tx::lg_ErrorPost()));
        QVERIFY(prompt.last().text.contains(QStringLiteral("refused")));
        // The failed append does not linger as a half-entered record, and the count below shows
        // that the inserted row was taken back together with the refused balance.
        QCOMPARE(operation.state(), db::DatasetState::Browse);
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM \"NOpM\"")).toInt(), before);
    }

    void allProjectsAreRewrittenAtCurrentRates()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        const int project = f.addProject(QStringLiteral("Бизнес-план"));
        // 10 units of currency 2; the rate is changed after the operation is entered, and the
        // balance must follow the later one: 10 x 31.5 = 315.
        f.addOperation(3, 10, 0, 2, project);
        f.exec(QStringLiteral("UPDATE \"Money\" SET \"CurCurs\" = 31.5 WHERE \"ID\" = 2"));
        dm.WriteAllProjectBalances();
        QCOMPARE(balanceOf(f, project), 315.0);
        // Folders keep what they had.
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM \"Dolg\" WHERE \"ISFOLDER\" = 'F' AND "
                                         "\"SUM_Value\" <> 0"))
                     .toInt(),
                 0);
    }

    void severalProjectsAtOnceReadAsEachAlone()
    {
        // Hand-worked: "Ремонт" 0.1 + 0.2 - 0.3 in roubles plus 10 dollars at
        // today's 31.5 (a planned row and interest do not count) = 315.00;
        // "Дача" 7.255 - 0.005 = 7.25; "Пусто" has no operations (0, not the
        // 99 it held); "Чужой" is not asked for and keeps its 123.
        DataModuleFixture f;
        TDM &dm = f.dm();
        const int repair = f.addProject(QStringLiteral("Ремонт"));
        const int dacha = f.addProject(QStringLiteral("Дача"));
        const int empty = f.addProject(QStringLiteral("Пусто"));
        const int other = f.addProject(QStringLiteral("Чужой"));
        f.exec(QStringLiteral("UPDATE \"Money\" SET \"CurCurs\" = 31.5 WHERE \"ID\" = 2"));
        f.addOperation(3, 0.1, 0, 1, repair);
        f.addOperation(3, 0.2, 0, 1, repair);
        // In binary floating point 0.1 + 0.2 - 0.3 is not exactly 0 but about 5.6e-17, so this
        // trio checks that such a remainder does not reach the stored balance.
        f.addOperation(3, 0, 0.3, 1, repair);
        f.addOperation(3, 10, 0, 2, repair);
        f.addOperation(3, 0, 500, 1, repair, 1);
        f.addOperation(interestArticle(f), 0, 70, 1, repair);
        f.addOperation(3, 7.255, 0, 1, dacha);
        f.addOperation(3, 0, 0.005, 1, dacha);
        f.addOperation(3, 5, 0, 1, other);
        f.exec(QStringLiteral("UPDATE \"Dolg\" SET \"SUM_Value\" = 99 WHERE \"Id_Dolg\" = ?"), {empty});
        f.exec(QStringLiteral("UPDATE \"Dolg\" SET \"SUM_Value\" = 123 WHERE \"Id_Dolg\" = ?"), {other});

        // 0 and -1 name no project and are slipped in on purpose: they must neither fail nor
        // disturb the others.
        dm.WriteProjectBalances({repair, dacha, empty, 0, -1});
        QCOMPARE(balanceOf(f, repair), 315.0);
        QCOMPARE(balanceOf(f, dacha), 7.25);
        QCOMPARE(balanceOf(f, empty), 0.0);
        QCOMPARE(balanceOf(f, other), 123.0);
        // Bit for bit what each project's own sums give.
        for (const int project : {repair, dacha, empty})
            QCOMPARE(balanceOf(f, project), dm.ProjectBalance(project));

        // Both read the project index alone: a project's operations lie
        // all over a large book, its index entries side by side.
        for (const QString &condition :
             {QStringLiteral("N.\"SysTag1\" = 5"), QStringLiteral("N.\"SysTag1\" IN (5, 6)")}) {
            QStringList plan;
            // EXPLAIN QUERY PLAN makes SQLite describe how it would run the statement without
            // running it, so no operations in projects 5 and 6 are needed. The second argument is
            // true for the list form of the condition and false for the single project.
            db::Statement explain(f.dm().database(),
                                  QStringLiteral("EXPLAIN QUERY PLAN ") +
                                      datastore::projectBothSumsSql(condition, condition.contains(u"IN")));
            // Column 3 of the plan's rows holds the readable description of the step.
            while (explain.step())
                plan << explain.text(3);
            // "COVERING" means that every column the sums need is in the index itself, so the rows
            // of the table are not visited. Adding a column to the sums that the index lacks would
            // break this check; the plan is printed when it fails.
            QVERIFY2(plan.join(u'\n').contains(QStringLiteral("COVERING INDEX NOpM.ProjectIndex")),
                     qPrintable(plan.join(u'\n')));
        }
    }
};

LEDGORA_TEST(TestDataModuleOperations)
#include "tst_datamoduleoperations.moc"
