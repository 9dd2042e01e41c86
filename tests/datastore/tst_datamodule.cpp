// The data module itself: connection, open and close of all datasets, the
// shared save rules and the helpers.
#include "AppPaths.h"
#include "DataFolderFixture.h"
#include "DataModule.h"
#include "HomeLinks.h"
#include "Languageconst.h"
#include "SQLModule.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "helper_datamodule.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

// Cases that open the datasets themselves or break the folder first build DataModuleFixture with
// false; the others can use the datasets at once. Cases about connecting or upgrading use a bare
// TDM. Results are often checked both through a dataset and with SQL on the file, because a
// dataset can show values that were not saved.
class TestDataModule : public QObject {
    Q_OBJECT

private slots:
    // A module without a folder still has a working currency with rate 1, while database() throws
    // instead of handing out a reference to nothing.
    void defaultsBeforeAnyFolder()
    {
        TDM module;
        QCOMPARE(module.WorkCurrencyID, 1);
        QCOMPARE(module.WorkCurrencyText, QStringLiteral("ед."));
        QCOMPARE(module.WorkCurrencyRate, 1.0);
        QVERIFY(module.RatesUpdatePending);
        QCOMPARE(module.BalanceDate, QDate::currentDate());
        QVERIFY(!module.SavedOperationDate.isValid());
        QVERIFY(!module.isConnected());
        QVERIFY_THROWS_EXCEPTION(db::DbError, module.database());
    }

    // The home's "DATA" (or its data file) turned into a link to another
    // book: that book is not connected, locked or written as this one. A
    // link to nothing is refused as well: opening through it could make its
    // target.
    void aLinkedDataFolderOfTheHomeIsRefused_data()
    {
        // An empty value makes the data folder itself the link; otherwise the named file inside a
        // real data folder becomes the link.
        QTest::addColumn<QString>("linked"); // below the home's data folder's parent
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("folder, to another book") << QString() << true;
        QTest::newRow("folder, to nothing") << QString() << false;
        QTest::newRow("data file, to nothing") << QStringLiteral("ledgora.sqlite") << false;
    }

    void aLinkedDataFolderOfTheHomeIsRefused()
    {
        QFETCH(QString, linked);
        QFETCH(bool, targetExists);
        QTemporaryDir other;
        // When there is no target, the link points to a path that is never created, so its later
        // absence can be checked.
        const QString target = targetExists ? other.path() : other.filePath(QStringLiteral("gone"));
        if (targetExists)
            fixtures::makeDataFolder(other.path());
        const QString data = AppPaths::defaultDataDir();
        // A leftover link is removed as a link before the recursive removal, which would otherwise
        // go into the folder it points to.
        if (QFileInfo(data).isSymLink())
            QVERIFY(QFile::remove(data)); // left by a case before that failed
        QDir(data).removeRecursively();
        // A linked data file needs a real folder around it, while a linked folder needs its path
        // to be free.
        if (!linked.isEmpty())
            QVERIFY(QDir().mkpath(data));
        const QString link = linked.isEmpty() ? data : QDir(data).filePath(linked);
        QVERIFY(QFile::link(target, link));
        TDM module;
        // A plain try block, because the text is compared as well. It must name the link itself:
        // in the third row that is the data file, although connect() was given the folder.
        try {
            module.connect(data);
            QFAIL("a linked data folder was connected");
        } catch (const db::DbError &error) {
            QCOMPARE(error.message(), homelinks::refusalText(link));
        }
        QVERIFY(!module.isConnected());
        if (!targetExists)
            QVERIFY(!QFileInfo::exists(target)); // nothing made through the link
        // A lock file in the other folder would mean that its book had been taken into use through
        // the link.
        QVERIFY(!QFileInfo::exists(QDir(other.path()).filePath(QStringLiteral("ledgora.sqlite.lock"))));
        if (targetExists) {
            // The same book by its own path is the user's choice, and opens.
            module.connect(other.path());
            QVERIFY(module.isConnected());
            module.disconnect();
        }
        // This deletes the link and not its target. The home's data folder is shared by the rows
        // of this test, so the link must not stay behind.
        QVERIFY(QFile::remove(link));
    }

    void openAllOnAFreshFolderStampsEveryCurrency()
    {
        // One second back leaves room for stamps kept in whole seconds: if the test starts at
        // 12:00:05.700, a stamp of 12:00:05 still passes against 12:00:04.700.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        DataModuleFixture f(false);
        TDM &dm = f.dm();
        // USD has a history from a week ago; EUR has none.
        f.exec(QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (2, 30.5, ?)"),
               {QDate::currentDate().addDays(-7)});
        QVERIFY(dm.OpenAllDataSets());
        // These seven datasets must stay closed and all the others must be open. The inequality
        // checks both at once: it fails for an open one of the seven and for a closed one among
        // the rest.
        for (db::Dataset *set : dm.datasets()) {
            const bool openedByUser = set == dm.qOST_Shet.get() || set == dm.qDolgOstatok.get() ||
                                      set == dm.qDolgOstatokPercent.get() ||
                                      set == dm.qDolgOstatok_Folder.get() || set == dm.tSplit_Q1.get() ||
                                      set == dm.qMidle.get() || set == dm.Rate_for_Date.get();
            QVERIFY2(set->isActive() != openedByUser, qPrintable(set->name()));
        }
        // All three currencies must carry a fresh stamp, whether or not they have a rate history.
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM \"Money\" WHERE \"LastModif\" >= ?"), {before})
                     .toInt(),
                 3);
        // The rate from a week ago still counts as the current one, as there is no later entry;
        // EUR, with no history, has 1.
        QCOMPARE(f.scalar(QStringLiteral("SELECT \"CurCurs\" FROM \"Money\" WHERE \"ID\" = 2")).toDouble(),
                 30.5);
        QCOMPARE(f.scalar(QStringLiteral("SELECT \"CurCurs\" FROM \"Money\" WHERE \"ID\" = 3")).toDouble(),
                 1.0);
        QVERIFY(!f.scalar(QStringLiteral("SELECT \"GUID\" FROM \"Money\" WHERE \"ID\" = 3"))
                     .toString()
                     .isEmpty());
        // Opening must leave the currency table on its first row, although every currency was
        // stamped.
        QCOMPARE(dm.Table_Money->currentRow(), 0);
    }

    void reconnectKeepsTheDataSourcesBound()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        // The pointer is taken before the reconnect and used after it and after the disconnect, so
        // the data source object has to outlive the datasets it is bound to.
        db::DataSource *journal = dm.ds_Query1;
        QCOMPARE(journal->dataset(), dm.Query1.get());
        QVERIFY(!journal->autoEdit());
        // Connecting again binds the sources to the module's present datasets but leaves those
        // closed, so OpenAllDataSets is needed afterwards.
        dm.connect(f.folder());
        QCOMPARE(journal->dataset(), dm.Query1.get());
        QCOMPARE(dm.DS_Money->dataset(), dm.Table_Money.get());
        QVERIFY(!dm.Query1->isActive());
        QVERIFY(dm.OpenAllDataSets());
        dm.disconnect();
        QVERIFY(!dm.isConnected());
        // The source must then have no dataset at all, as the module's datasets are gone and an
        // old pointer would lead nowhere.
        QVERIFY(journal->dataset() == nullptr);
        QVERIFY(dm.datasets().empty());
    }

    void theAggregateModuleSharesTheConnection()
    {
        // Created before there is a connection and still alive after the fixture is gone, so it
        // has to follow the module's database both when it appears and when it goes away.
        TSQLM aggregates;
        {
            DataModuleFixture f;
            TDM &dm = f.dm();
            QCOMPARE(aggregates.database(), &f.database());
            // The operation of 5 March lies before both the rate date, 31 March, and the balance
            // date, 1 April, so its 50 counts in full.
            f.addOperation(3, 50, 0, 1, -1, 0, QDate(2009, 3, 5));
            dm.FillRatesForDate(QDate(2009, 3, 31));
            aggregates.CalcFolderBalances(QDate(2009, 4, 1));
            QVERIFY(dm.SafeLocate(dm.Table_Schet.get(), QStringLiteral("ID"), 2)); // the folder "Мои счета"
            // For a folder the total goes to OstFolder_RUS while OST_currency stays 0. The text
            // field shows the total with a decimal comma and the working currency's short name.
            QCOMPARE(dm.Table_Schet->fieldByName(QStringLiteral("OstFolder_RUS")).asDouble(), 50.0);
            QCOMPARE(dm.Table_Schet->fieldByName(QStringLiteral("OST_currency")).asDouble(), 0.0);
            QCOMPARE(dm.Table_Schet->fieldByName(QStringLiteral("OST_currence_TXT")).asString(),
                     QStringLiteral("50,00(ед.)"));
            // Disconnects while the fixture is still alive, to show that the disconnect itself
            // clears the aggregate module's database.
            dm.disconnect();
            QVERIFY(aggregates.database() == nullptr);
        }
    }

    void safeLocateIgnoresCaseAndNeverThrows()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        db::Table &clients = *dm.Table_NOP_Client;
        clients.append();
        // The name is Cyrillic because a comparison that folds only Latin letters, as SQLite's
        // NOCASE does, would not find it in another case.
        clients.setValue(QStringLiteral("Name"), QStringLiteral("Иванов Пётр"));
        clients.post();
        clients.first();
        QVERIFY(dm.SafeLocate(&clients, QStringLiteral("Name"), QStringLiteral("иВАНОВ пЁТР")));
        QCOMPARE(clients.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("Иванов Пётр"));
        // The whole value must match, so the surname alone is not found. An unknown field and a
        // null dataset give false in the same way, without an exception.
        QVERIFY(!dm.SafeLocate(&clients, QStringLiteral("Name"), QStringLiteral("Иванов")));
        QVERIFY(!dm.SafeLocate(&clients, QStringLiteral("NoSuchField"), 1));
        QVERIFY(!dm.SafeLocate(nullptr, QStringLiteral("Name"), 1));
        clients.close();
        // Has no answers queued; it is there to show that searching a closed dataset gives false
        // without a message.
        ui::ScriptedPrompt prompt;
        QVERIFY(!dm.SafeLocate(&clients, QStringLiteral("Name"), QStringLiteral("Иванов Пётр")));
        QCOMPARE(prompt.count(), 0);
    }

    void reopeningAMissingTableNamesItAndFails()
    {
        // The datasets are left closed so that the table can be dropped before the module has
        // opened it.
        DataModuleFixture f(false);
        TDM &dm = f.dm();
        f.database().dropTable(QStringLiteral("Period"));
        ui::ScriptedPrompt prompt;
        // Two answers: one for the message from ReopenDataSet and one for the message from
        // OpenAllDataSets.
        prompt.answer(ui::PromptButton::Ok).answer(ui::PromptButton::Ok);
        QVERIFY(!dm.ReopenDataSet(dm.tblPeriod.get()));
        QCOMPARE(prompt.count(), 1);
        // The file's table, not the program's name for the dataset, and what is wrong.
        QCOMPARE(prompt.last().text,
                 QStringLiteral("Ошибка открытия файла данных!.. [Period]\nТаблица Period не найдена"));
        QCOMPARE(prompt.last().caption, tx::wrn_txt());
        QCOMPARE(prompt.last().icon, ui::PromptIcon::Error);
        // Controls must be enabled again on the failure path too, or what is bound to this dataset
        // would stay frozen.
        QVERIFY(!dm.tblPeriod->controlsDisabled());
        // Opening everything stops there, and the caller ends the program.
        QVERIFY(!dm.OpenAllDataSets());
        QCOMPARE(prompt.count(), 2);
        QVERIFY(!dm.tblPeriod->isActive());
    }

    void aFailedSaveShowsTheMessageCancelsAndFails()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        db::Table &money = *dm.Table_Money;
        // Row 2 is USD; giving it key 1 below makes the database refuse the save.
        QVERIFY(dm.SafeLocate(&money, QStringLiteral("ID"), 2));
        money.edit();
        money.setValue(QStringLiteral("ID"), 1); // the key of another row
        money.setValue(QStringLiteral("CODE"), QStringLiteral("XXX"));
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok);
        // Reported once, with the engine's words; the caller gets a failure
        // that needs no second message.
        QVERIFY_THROWS_EXCEPTION(db::SilentAbort, money.post());
        QCOMPARE(prompt.count(), 1);
        QVERIFY(prompt.last().text.startsWith(tx::lg_ErrorPost()));
        QVERIFY2(prompt.last().text.contains(QStringLiteral("UNIQUE constraint failed")),
                 qPrintable(prompt.last().text));
        QCOMPARE(prompt.last().caption, tx::err_txt());
        // The refused edit is cancelled as a whole: the key and the code both return to their old
        // values, and the file still has USD.
        QCOMPARE(money.state(), db::DatasetState::Browse);
        QCOMPARE(money.fieldByName(QStringLiteral("ID")).asInt(), 2);
        QCOMPARE(money.fieldByName(QStringLiteral("CODE")).asString(), QStringLiteral("USD"));
        QCOMPARE(f.scalar(QStringLiteral("SELECT \"CODE\" FROM \"Money\" WHERE \"ID\" = 2")).toString(),
                 QStringLiteral("USD"));
    }

    void closingAllSavesTheOperationBeingEdited()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        db::Table &operation = *dm.Table1;
        // The new row is left without a post(), so it exists only in the dataset when everything
        // is closed.
        operation.append();
        operation.setValue(QStringLiteral("ID_NOP"), 2);
        operation.setValue(QStringLiteral("OUT"), 42.5);
        // Closing has to save the pending row before the table goes inactive. It also disables
        // DataSource1, which opening enables again.
        dm.CloseAllDataSets();
        QVERIFY(!operation.isActive());
        QVERIFY(!dm.DataSource1->isEnabled());
        // Reads the first row without a WHERE, so it relies on this being the only operation in
        // the folder.
        QCOMPARE(f.scalar(QStringLiteral("SELECT \"OUT\" FROM \"NOpM\"")).toDouble(), 42.5);
        QVERIFY(dm.OpenAllDataSets());
        QVERIFY(dm.DataSource1->isEnabled());
    }

    void articleInputSide_data()
    {
        // "side" is the argument and "stored" the number expected in SysTag3: 1 is kept as 1,
        // while 2 and 0 both become 77.
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("stored");
        QTest::newRow("side 1") << 1 << 1;
        QTest::newRow("side 2") << 2 << 77;
        QTest::newRow("side 0") << 0 << 77;
    }

    void articleInputSide()
    {
        QFETCH(int, side);
        QFETCH(int, stored);
        DataModuleFixture f;
        TDM &dm = f.dm();
        // 0 is the answer for an article with no side set and, at the end, for a key that does not
        // exist, so a caller cannot tell the two apart.
        QCOMPARE(dm.GetArticleInputSide(5), 0);
        dm.SetArticleInputSide(5, side);
        QCOMPARE(f.scalar(QStringLiteral("SELECT \"SysTag3\" FROM \"NOp\" WHERE \"ID_NOP\" = 5")).toInt(),
                 stored);
        // The getter gives back the stored number and not the side that was passed in: after 2 it
        // returns 77.
        QCOMPARE(dm.GetArticleInputSide(5), stored);
        // The article table that is already open must show the new value as well, without the test
        // reopening it.
        QVERIFY(dm.SafeLocate(dm.Table_NOP.get(), QStringLiteral("ID_NOP"), 5));
        QCOMPARE(dm.Table_NOP->fieldByName(QStringLiteral("SysTag3")).asInt(), stored);
        QCOMPARE(dm.GetArticleInputSide(9999), 0);
    }

    void missingGuidsAreGivenOnlyWhereEmpty()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        // Three starting states: this operation has identifiers of its own, the next one has an
        // empty UIN, and the last is left as addOperation makes it.
        const qint64 kept = f.addOperation(2, 10, 0, 1, -1);
        f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"UIN\" = 'KEEP', \"GUID\" = 'G1', \"LastModif\" = "
                              "'2001-01-01 00:00:00' WHERE \"ID_NOP_M\" = ?"),
               {kept});
        const qint64 empty = f.addOperation(2, 0, 5, 1, -1);
        f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"UIN\" = '', \"LastModif\" = '2001-01-01 00:00:00' "
                              "WHERE \"ID_NOP_M\" = ?"),
               {empty});
        const qint64 null = f.addOperation(2, 0, 6, 1, -1);
        dm.MakeMissingGuids();
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT \"UIN\" || '|' || \"GUID\" || '|' || \"LastModif\" FROM \"NOpM\" "
                                    "WHERE \"ID_NOP_M\" = ?"),
                     {kept})
                .toString(),
            QStringLiteral("KEEP|G1|2001-01-01 00:00:00"));
        for (const qint64 key : {empty, null}) {
            const QString uin =
                f.scalar(QStringLiteral("SELECT \"UIN\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {key})
                    .toString();
            // A full identifier with braces has 38 characters, so 32 with a leading brace means
            // that the UIN holds a shortened one.
            QCOMPARE(uin.size(), 32);
            QVERIFY(uin.startsWith(QLatin1Char('{')));
            QCOMPARE(uin, uin.toUpper());
        }
        // Filling in a UIN does not count as changing the operation, so the old LastModif stays.
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT \"LastModif\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {empty})
                .toString(),
            QStringLiteral("2001-01-01 00:00:00"));
    }

    void stampGivesABracedGuidOnce()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        db::Table &accounts = *dm.Table_Schet;
        // No field is set: the identifier has to come from the save rules that run in post().
        accounts.append();
        accounts.post();
        const QString guid = accounts.fieldByName(QStringLiteral("GUID")).asString();
        // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
        QCOMPARE(guid.size(), 38);
        QVERIFY(guid.startsWith(QLatin1Char('{')) && guid.endsWith(QLatin1Char('}')));
        QCOMPARE(guid, guid.toUpper());
        // A second save must keep the identifier, which is given only to a row that has none.
        accounts.edit();
        accounts.setValue(QStringLiteral("SchetName"), QStringLiteral("Карта"));
        accounts.post();
        QCOMPARE(accounts.fieldByName(QStringLiteral("GUID")).asString(), guid);
        // Every new identifier is a random one of the standard's form, and
        // no two of them are alike.
        const QRegularExpression form(
            QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$"));
        // A set drops duplicates, so 1000 entries at the end mean 1000 different identifiers.
        QSet<QString> made;
        for (int i = 0; i < 1000; ++i) {
            const QString next = TDM::NewGuid();
            QVERIFY2(form.match(next).hasMatch(), qPrintable(next));
            QCOMPARE(QUuid(next).version(), QUuid::Random);
            made.insert(next);
        }
        QCOMPARE(made.size(), 1000);
    }

    void filesAreDeletedOnlyInTheExchangeFolders()
    {
        DataModuleFixture f;
        const QString inbox = AppPaths::homeFile(QStringLiteral("InBox"));
        QDir().mkpath(inbox);
        // Named like the data file to show that the folder decides what may be deleted, not the
        // file name.
        const QString own = inbox + QStringLiteral("/ledgora.sqlite");
        // The temporary QFile creates an empty file and closes it at the end of the statement.
        QFile(own).open(QIODevice::WriteOnly);
        const QString elsewhere = f.folder() + QStringLiteral("/note.txt");
        QFile(elsewhere).open(QIODevice::WriteOnly);
        // The open book's folder is not an exchange folder, so nothing is deleted even though the
        // mask matches the note.
        QCOMPARE(f.dm().DeleteFilesByMask(f.folder(), QStringLiteral("\\*.*")), 0);
        QVERIFY(QFile::exists(elsewhere));
        QCOMPARE(f.dm().DeleteFilesByMask(inbox, QStringLiteral("/../*")), 0);
        // The mask may start with a backslash. A count of 1 also relies on InBox holding no other
        // matching file, and the folder itself stays.
        QCOMPARE(f.dm().DeleteFilesByMask(inbox, QStringLiteral("\\*.*")), 1);
        QVERIFY(!QFile::exists(own));
        QVERIFY(QDir(inbox).exists());
    }

    void listFromADatasetKeepsThePosition()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        db::Table &money = *dm.Table_Money;
        // Starts on the last row, index 2, because filling the lists has to visit every row and
        // must then come back here.
        money.last();
        QStringList codes;
        QList<int> ids;
        // The field is passed by index, and both lists are filled in step: entry 0 is RUR in codes
        // and key 1 in ids.
        dm.FillListFromDataSet(codes, &money, money.fieldByName(QStringLiteral("CODE")).index(), ids);
        QCOMPARE(codes, (QStringList{QStringLiteral("RUR"), QStringLiteral("USD"), QStringLiteral("EUR")}));
        QCOMPARE(ids, (QList<int>{1, 2, 3}));
        QCOMPARE(money.currentRow(), 2);
    }

    void pathsAndVersion()
    {
        // The leading ":." is cut off, and outer spaces are trimmed while the one inside the path
        // stays. An empty path remains empty.
        QCOMPARE(TDM::NormalizeDataPath(QStringLiteral(":.DATA")), QStringLiteral("DATA"));
        QCOMPARE(TDM::NormalizeDataPath(QStringLiteral("  /home/a b/DATA  ")),
                 QStringLiteral("/home/a b/DATA"));
        QCOMPARE(TDM::NormalizeDataPath(QString()), QString());
        // The argument is a Windows version resource path. Only a non-empty answer is required, as
        // the number itself changes between builds.
        QVERIFY(!TDM::GetVersionString(QStringLiteral("\\StringFileInfo\\040904E4\\FileVersion")).isEmpty());
    }

    void upgradeSeedsGoThroughTheRules()
    {
        QTemporaryDir dir;
        fixtures::makeCoreDataFolder(dir.path());
        // Declared after dir, so the module closes the database before the temporary directory is
        // deleted.
        TDM dm;
        dm.NewParentID = 99; // a window's leftover must not reach the seeds
        dm.connect(dir.path());
        dm.UpgradeSchema();
        db::Database &database = dm.database();
        // The project groups were saved through the project rules: stamped, with a balance.
        QVERIFY(database.scalar(QStringLiteral("SELECT count(*) FROM \"Dolg\"")).toInt() > 0);
        // Counts the rows that break a rule, so 0 is the wanted answer. An empty table would give
        // 0 as well, which is why the number of rows is checked first.
        QCOMPARE(
            database
                .scalar(QStringLiteral("SELECT count(*) FROM \"Dolg\" WHERE \"GUID\" IS NULL OR \"GUID\" <> "
                                       "upper(\"GUID\") OR \"LastModif\" IS NULL OR \"SUM_Value\" IS NULL "
                                       "OR \"Dolg_Cur_Rate\" <> 1"))
                .toInt(),
            0);
        QCOMPARE(
            database.scalar(QStringLiteral("SELECT count(*) FROM \"Dolg\" WHERE \"ID_PARENT\" = 99")).toInt(),
            0);
        // Codes 1 to 10 are the service articles; their folders have the codes 100, 200 and 300
        // and fall outside this range.
        QCOMPARE(
            database
                .scalar(QStringLiteral("SELECT count(*) FROM \"NOp\" WHERE \"SysTag1\" BETWEEN 1 AND 10 AND "
                                       "(\"tColor\" <> -2147483643 OR \"GUID\" IS NULL)"))
                .toInt(),
            0);
        // The seeding must not use NewParentID and must not reset it either, so it still holds 99
        // afterwards.
        QCOMPARE(dm.NewParentID, 99);
        QVERIFY(dm.OpenAllDataSets());
    }
};

LEDGORA_TEST(TestDataModule)
#include "tst_datamodule.moc"
