// The directory, period, planner, receipt-line and settings-row rules, and the
// automatic backup decided when the program closes.
#include "DataModule.h"
#include "Languageconst.h"
#include "RateServiceAddresses.h"
#include "SchemaCatalogue.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "helper_datamodule.h"

#include <QtTest>

namespace {

// Counts days from 30 December 1899, so 1 January 1900 is 2. The backup tests compare it with
// "TagSys3", which holds the day of the last backup as such a number.
int dayNumber(const QDate &date)
{
    return int(QDate(1899, 12, 30).daysTo(date));
}

} // namespace

class TestDataModuleRules : public QObject {
    Q_OBJECT

private slots:
    // The rule refuses without a box (no answer is scripted, and none is
    // asked for): the refusal carries the box the command shows.
    void theTransfersArticleCannotBeSaved()
    {
        DataModuleFixture f;
        db::Table &articles = *f.dm().Table_NOP;
        QVERIFY(f.dm().SafeLocate(&articles, QStringLiteral("ID_NOP"), datastore::TransferArticleId));
        // Editing and setting the field are allowed; the refusal comes from post.
        articles.edit();
        articles.setValue(QStringLiteral("DESCR"), QStringLiteral("Другое"));
        ui::ScriptedPrompt prompt;
        std::optional<ui::Refusal> refused;
        try {
            articles.post();
        } catch (const ui::Refusal &refusal) {
            // Copied out of the handler so that its text, caption and icon can be checked after
            // the catch block ends.
            refused = refusal;
        }
        QVERIFY(refused);
        QCOMPARE(refused->text(), tx::lg_WarnEditServiceRec());
        QCOMPARE(refused->request().caption, tx::inf_txt());
        QCOMPARE(refused->request().icon, ui::PromptIcon::Information);
        QCOMPARE(prompt.count(), 0);
        // A refused article goes back to browsing with the edit dropped, unlike a rate whose save
        // failed in the database, which stays in its insert state.
        QCOMPARE(articles.state(), db::DatasetState::Browse);
        QCOMPARE(f.scalar(QStringLiteral("SELECT \"DESCR\" FROM \"NOp\" WHERE \"ID_NOP\" = 4")).toString(),
                 QStringLiteral("Перевод средств"));
    }

    // Saving a folder passes a changed colour to the articles directly under it. Subfolders, and
    // whatever lies inside them, keep their own. The font colour and the background colour are
    // passed on separately.
    void aFolderColoursItsDirectArticlesOnly()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        db::Table &articles = *dm.Table_NOP;
        // NewParentID has to be set before append, because the new row takes its parent from it.
        // The kind is 'T' for an article and 'F' for a folder.
        auto add = [&](const char *name, const char *kind, int parent) {
            dm.NewParentID = parent;
            articles.append();
            articles.setValue(QStringLiteral("DESCR"), QString::fromUtf8(name));
            articles.setValue(QStringLiteral("ISFOLDER"), QString::fromLatin1(kind));
            articles.post();
            return articles.fieldByName(QStringLiteral("ID_NOP")).asInt();
        };
        const int food = add("Еда", "T", 3);
        const int sub = add("Машина", "F", 3);
        // Gives three levels: folder 3 holds the article food and the folder sub, and sub holds
        // the article fuel.
        const int fuel = add("Бензин", "T", sub);
        auto colour = [&](int id) {
            return f.scalar(QStringLiteral("SELECT \"tColor\" FROM \"NOp\" WHERE \"ID_NOP\" = ?"), {id})
                .toDouble();
        };

        QCOMPARE(colour(fuel), datastore::WindowColour); // the new-row default
        QVERIFY(dm.SafeLocate(&articles, QStringLiteral("ID_NOP"), 3));
        articles.edit();
        // The article receives 255, so the fraction is cut off and not rounded up to 256.
        articles.setValue(QStringLiteral("tColorFont"), 255.7); // compared as a whole number
        articles.post();
        QCOMPARE(f.scalar(QStringLiteral("SELECT \"tColorFont\" FROM \"NOp\" WHERE \"ID_NOP\" = ?"), {food})
                     .toDouble(),
                 255.0);
        // The save changed just the font colour, so the article's background colour must stay at
        // its default.
        QCOMPARE(colour(food), datastore::WindowColour);

        articles.edit();
        articles.setValue(QStringLiteral("tColor"), 255.0);
        articles.post();
        QCOMPARE(colour(food), 255.0);
        // The subfolder lies directly under folder 3 too, yet it keeps its colour because it is a
        // folder.
        QCOMPARE(colour(sub), datastore::WindowColour);
        QCOMPARE(colour(fuel), datastore::WindowColour);
        QVERIFY(dm.SafeLocate(&articles, QStringLiteral("ID_NOP"), food));
        // The database was checked above; this checks that the open table shows the new colour as
        // well, without a refresh by the caller.
        QCOMPARE(articles.fieldByName(QStringLiteral("tColor")).asDouble(), 255.0);
        QCOMPARE(articles.fieldByName(QStringLiteral("img_Tree")).asInt(), 2);
        QVERIFY(dm.SafeLocate(&articles, QStringLiteral("ID_NOP"), 1));
        QCOMPARE(articles.fieldByName(QStringLiteral("img_Tree")).asInt(), 4);
    }

    // A project folder given as an article's default project is replaced by -1 on save, without a
    // refusal. An ordinary project is kept.
    void aProjectFolderIsNoDefaultProject()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        const int folder = f.addProject(QStringLiteral("Группа"), true);
        const int project = f.addProject(QStringLiteral("Дом"));
        db::Table &articles = *dm.Table_NOP;
        QVERIFY(dm.SafeLocate(&articles, QStringLiteral("ID_NOP"), 3));
        articles.edit();
        articles.setValue(QStringLiteral("Tag1"), folder);
        articles.post();
        QCOMPARE(articles.fieldByName(QStringLiteral("Tag1")).asInt(), -1);
        articles.edit();
        articles.setValue(QStringLiteral("Tag1"), project);
        articles.post();
        QCOMPARE(articles.fieldByName(QStringLiteral("Tag1")).asInt(), project);
    }

    void clientsAndAccounts()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        // The first client of an empty table is number 1.
        f.exec(QStringLiteral("DELETE FROM \"NOpClient\""));
        db::Table &clients = *dm.Table_NOP_Client;
        // The rows were deleted by SQL behind the table's back, so it has to be read again before
        // the next number is worked out.
        clients.refresh();
        dm.NewParentID = 7;
        clients.append();
        QCOMPARE(clients.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("Новый клиент"));
        QCOMPARE(clients.fieldByName(QStringLiteral("WWW")).asString(), QStringLiteral("http://"));
        // The number is set on append, before any save: 1 in an empty table, then 2 once the first
        // client has been posted.
        QCOMPARE(clients.fieldByName(QStringLiteral("SysTag1")).asInt(), 1);
        QCOMPARE(clients.fieldByName(QStringLiteral("ID_PARENT")).asInt(), 7);
        // 36 characters of a GUID with its hyphens, plus the two braces.
        QCOMPARE(clients.fieldByName(QStringLiteral("GUID")).asString().size(), 38);
        clients.post();
        QCOMPARE(clients.fieldByName(QStringLiteral("ISFOLDER")).asString(), QStringLiteral("S"));
        QCOMPARE(clients.fieldByName(QStringLiteral("img_Tree")).asInt(), 4);
        clients.append();
        QCOMPARE(clients.fieldByName(QStringLiteral("SysTag1")).asInt(), 2);
        clients.cancel();

        db::Table &accounts = *dm.Table_Schet;
        // Cleared here so that the check after the post shows that the post itself set it.
        dm.AccountsChanged = false;
        accounts.append();
        QCOMPARE(accounts.fieldByName(QStringLiteral("SchetName")).asString(), QStringLiteral("Новый счет"));
        // An account saved as a folder holds no opening balance: the 100 becomes 0. Its currency
        // is still taken from "Remainder_Curr".
        accounts.setValue(QStringLiteral("ISFOLDER"), QStringLiteral("F"));
        accounts.setValue(QStringLiteral("Remainder"), 100.0);
        accounts.setValue(QStringLiteral("Remainder_Curr"), 2);
        accounts.post();
        QCOMPARE(accounts.fieldByName(QStringLiteral("Remainder")).asDouble(), 0.0);
        QCOMPARE(accounts.fieldByName(QStringLiteral("ID_Currency")).asInt(), 2);
        QVERIFY(dm.AccountsChanged);
        // The sorted account list must already contain the new account, though the test does not
        // reopen it.
        QVERIFY(
            dm.qSchet_Sort->locate(QStringLiteral("ID"), accounts.fieldByName(QStringLiteral("ID")).value()));
    }

    // A balance is the opening amount plus the operations dated before BalanceDate, worked out in
    // the base currency and then divided by the display rate. Planned operations are left out.
    void accountBalancesAtTheBalanceDate()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        f.exec(QStringLiteral(
            "UPDATE \"Schet\" SET \"Remainder\" = 100, \"Remainder_Curr\" = 2, \"ID_Currency\" = 2 "
            "WHERE \"ID\" = 1"));
        f.exec(QStringLiteral(
            "INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (2, 28, '2009-03-01')"));
        // The amounts after the article are money in and money out, followed by the currency, the
        // project, the planned flag and the date.
        f.addOperation(3, 0, 2, 2, -1, 0, QDate(2009, 3, 10));  // 2 USD out
        f.addOperation(3, 50, 0, 1, -1, 0, QDate(2009, 3, 12)); // 50 in base
        f.addOperation(3, 0, 9, 1, -1, 1, QDate(2009, 3, 12));  // planned
        f.addOperation(3, 0, 7, 1, -1, 0, QDate(2009, 3, 15));  // on the balance date: not before it
        dm.BalanceDate = QDate(2009, 3, 15);
        dm.BalanceCurrencyRate = 28.0; // shown in USD
        dm.WorkCurrencyText = QStringLiteral("USD");
        // The balance date itself is excluded, so rates are filled for the day before it. The rate
        // of 1 March, 28, is the latest by then.
        dm.FillRatesForDate(QDate(2009, 3, 14));
        // The balances query is reopened before the accounts are refreshed, so that the account
        // fields are worked out from the new date and rates.
        QVERIFY(dm.ReopenDataSet(dm.qOST_Shet.get()));
        dm.Table_Schet->refresh();
        QVERIFY(dm.SafeLocate(dm.Table_Schet.get(), QStringLiteral("ID"), 1));
        db::Table &accounts = *dm.Table_Schet;
        // 100 USD at 28 = 2800, minus 2 USD at 28 = 56, plus 50: 2794 base = 99.7857 USD.
        QCOMPARE(accounts.fieldByName(QStringLiteral("Ost_RUS")).asDouble(), -6.0);
        // The first text is in the account's own currency and the second in the display currency.
        // Both are dollars at 28 here, so they agree: 99,79.
        QCOMPARE(accounts.fieldByName(QStringLiteral("OST_currence_TXT")).asString(),
                 formatText(2794.0 / 28.0) + QStringLiteral("(USD)"));
        QCOMPARE(accounts.fieldByName(QStringLiteral("OST_MAIN_currence_TXT")).asString(),
                 formatText(2794.0 / 28.0) + QStringLiteral("(USD)"));
        QCOMPARE(accounts.fieldByName(QStringLiteral("ColorOst")).asInt(), 0);
    }

    // A new period starts where the last one ended and takes its length from the view's
    // gbPeriodTag, which each save updates. The tag is the number of days from first to last, so a
    // one-day period has 0.
    void periods()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        db::Table &periods = *dm.tblPeriod;
        // Without the main window the first period starts today.
        periods.append();
        QCOMPARE(periods.fieldByName(QStringLiteral("Period_D1")).asDate(), QDate::currentDate());
        periods.cancel();

        dm.view = &f.view;
        f.view.DateEdit1 = QDate(2009, 3, 1);
        f.view.gbPeriodTag = 30;
        // 1 March plus the tag of 30 days gives 31 March as the end.
        periods.append();
        QCOMPARE(periods.fieldByName(QStringLiteral("Period_Name")).asString(),
                 QStringLiteral("Новый период"));
        QCOMPARE(periods.fieldByName(QStringLiteral("Participation")).asInt(), 1);
        QCOMPARE(periods.fieldByName(QStringLiteral("Period_D1")).asDate(), QDate(2009, 3, 1));
        QCOMPARE(periods.fieldByName(QStringLiteral("Period_D2")).asDate(), QDate(2009, 3, 31));
        periods.setValue(QStringLiteral("Period_D2"), QDate(2009, 3, 10));
        periods.post();
        // From 1 to 10 March is 9 days, and the view takes this as the length of the next period.
        QCOMPARE(f.view.gbPeriodTag, 9);

        periods.append();
        // The next period begins the day after the last one ended, and 11 March plus 9 days ends
        // on the 20th.
        QCOMPARE(periods.fieldByName(QStringLiteral("Period_D1")).asDate(), QDate(2009, 3, 11));
        QCOMPARE(periods.fieldByName(QStringLiteral("Period_D2")).asDate(), QDate(2009, 3, 20));
        periods.setValue(QStringLiteral("Period_D2"), QDate(2009, 3, 1)); // before its start
        periods.post();
        // An end before the start is moved to the start, which leaves a length of 0.
        QCOMPARE(periods.fieldByName(QStringLiteral("Period_D2")).asDate(), QDate(2009, 3, 11));
        QCOMPARE(f.view.gbPeriodTag, 0);

        // The question is the delete command's; the table deletes when told.
        QCOMPARE(TDM::PeriodDeleteQuestion(periods), QStringLiteral(" Удалить период [Новый период]? "));
        const int before = periods.recordCount();
        periods.deleteRecord();
        QCOMPARE(periods.recordCount(), before - 1);
    }

    // The defaults of a new planner row depend on SchedulerImportRunning at the moment of append:
    // 1 in Tag1 and Tag2 for a row entered by hand, 0 for an imported one.
    void plannerRowsKnowWhetherTheyAreImported()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        db::Table &planner = *dm.tblScheduler;
        planner.append();
        QCOMPARE(planner.fieldByName(QStringLiteral("Tag1")).asInt(), 1);
        QCOMPARE(planner.fieldByName(QStringLiteral("Tag2")).asInt(), 1);
        QCOMPARE(planner.fieldByName(QStringLiteral("MyCurrency")).asInt(), 1);
        QCOMPARE(planner.fieldByName(QStringLiteral("MySchetDistance")).asInt(), 1);
        planner.cancel();
        dm.SchedulerImportRunning = true;
        planner.append();
        QCOMPARE(planner.fieldByName(QStringLiteral("Tag1")).asInt(), 0);
        QCOMPARE(planner.fieldByName(QStringLiteral("Tag2")).asInt(), 0);
        QCOMPARE(planner.fieldByName(QStringLiteral("MyType")).asInt(), 0);
    }

    void receiptLines()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        const qint64 operation = f.addOperation(3, 0, 30, 1, -1);
        dm.Table1->refresh();
        // A new receipt line belongs to the current operation, so the operation has to be located
        // before append.
        QVERIFY(dm.SafeLocate(dm.Table1.get(), QStringLiteral("ID_NOP_M"), operation));
        // The list of all lines, while a caller holds it open.
        QVERIFY(!dm.tSplit_Q1->isActive());
        dm.tSplit_Q1->open();
        db::Table &lines = *dm.tSplit;
        lines.append();
        QCOMPARE(lines.fieldByName(QStringLiteral("Id_NOP_M")).asInt64(), operation);
        QCOMPARE(lines.fieldByName(QStringLiteral("CountPay")).asDouble(), 1.0);
        QCOMPARE(lines.fieldByName(QStringLiteral("Id_Trade")).asInt(), 0);
        lines.setValue(QStringLiteral("Id_NOP"), 4);
        lines.setValue(QStringLiteral("Pay"), 2.5);
        lines.setValue(QStringLiteral("CountPay"), -3.0);
        lines.post();
        // A negative count is replaced by 1 on save, without a refusal.
        QCOMPARE(lines.fieldByName(QStringLiteral("CountPay")).asDouble(), 1.0);
        QVERIFY(!lines.fieldByName(QStringLiteral("GUID")).asString().isEmpty());
        lines.edit();
        lines.setValue(QStringLiteral("CountPay"), 4.0);
        lines.post();
        // The text joins the name of the article's folder and the article's own name with ">>".
        QCOMPARE(lines.fieldByName(QStringLiteral("text_Pay")).asString(),
                 QStringLiteral("Служебные>>Перевод средств"));
        // Price times count: 2.5 * 4 = 10.
        QCOMPARE(lines.fieldByName(QStringLiteral("Pay_and_Kol")).asDouble(), 10.0);
        // The list of all lines follows.
        QCOMPARE(dm.tSplit_Q1->recordCount(), 1);
        QCOMPARE(dm.tSplit_Q1->fieldByName(QStringLiteral("Pay_and_Kol")).asDouble(), 10.0);
    }

    // Saving the settings row corrects it: a "P6" of 0 becomes 7, the rates address follows
    // "BankCheck", and "LastModif" is set to the present time unless the edit lock in "P7" is on.
    void settingsRowSaveRules()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        db::Table &settings = *dm.Table_FirmInfo;
        settings.edit();
        settings.setValue(QStringLiteral("P6"), 0);
        settings.setValue(QStringLiteral("BankCheck"), 1);
        // This address is overwritten on save, because the one stored depends on "BankCheck": the
        // national bank's for 1, the central bank's for 0.
        settings.setValue(QStringLiteral("BankScript"), QStringLiteral("http://example.org/"));
        settings.setValue(QStringLiteral("FamilyName"), QStringLiteral("Петровы"));
        settings.post();
        QCOMPARE(settings.fieldByName(QStringLiteral("P6")).asInt(), 7);
        QCOMPARE(settings.fieldByName(QStringLiteral("BankScript")).asString(),
                 QString::fromLatin1(datastore::NationalBankRatesAddress));
        // CurrentFamilyName is a global that the save updates. It outlives this data module, so
        // tests that depend on it set it themselves.
        QCOMPARE(CurrentFamilyName, QStringLiteral("Петровы"));
        // The stamp is compared with the clock, so up to two minutes are allowed for a slow run.
        QVERIFY(qAbs(settings.fieldByName(QStringLiteral("LastModif"))
                         .asDateTime()
                         .secsTo(QDateTime::currentDateTime())) < 120);

        // With the edit lock on, the lock date only moves back.
        const QDateTime lockDate(QDate(2009, 1, 1), QTime(0, 0));
        settings.edit();
        settings.setValue(QStringLiteral("P7"), 1);
        settings.setValue(QStringLiteral("LastModif"), lockDate);
        settings.setValue(QStringLiteral("BankCheck"), 0);
        settings.post();
        // With the lock on, "LastModif" is the lock date, and the save must keep it instead of
        // stamping the present time.
        QCOMPARE(settings.fieldByName(QStringLiteral("LastModif")).asDateTime(), lockDate);
        QCOMPARE(settings.fieldByName(QStringLiteral("BankScript")).asString(),
                 QString::fromLatin1(datastore::CentralBankRatesAddress));
        settings.edit();
        // A lock date three days ahead must not survive the save; the stored one may be no later
        // than now.
        settings.setValue(QStringLiteral("LastModif"), QDateTime::currentDateTime().addDays(3));
        settings.post();
        QVERIFY(settings.fieldByName(QStringLiteral("LastModif")).asDateTime() <=
                QDateTime::currentDateTime());
    }

    void settingsRowOpening()
    {
        // The settings row has to be altered before the data sets are opened, since it is the
        // opening that fills its gaps.
        DataModuleFixture f(false);
        TDM &dm = f.dm();
        f.exec(QStringLiteral(
            "UPDATE \"Family\" SET \"DefSys1\" = NULL, \"DefSys2\" = 3, \"TagSys1\" = NULL, "
            "\"P4\" = NULL, \"VER\" = 'old', \"UpdateIntenet\" = 1, \"FamilyName\" = 'Ивановы'"));
        int downloads = 0;
        // The download fails on purpose. Opening must still succeed, and the pending flag must be
        // cleared as after any attempt.
        dm.downloadTodayRates = [&downloads] {
            ++downloads;
            throw std::runtime_error("no network");
        };
        QVERIFY(dm.OpenAllDataSets());
        QCOMPARE(downloads, 1);
        QVERIFY(!dm.RatesUpdatePending);
        // In SQL, joining text with a NULL gives NULL, so one field left unfilled would spoil the
        // whole string. The backup interval of 3 days is raised to 7 here.
        QCOMPARE(f.scalar(QStringLiteral(
                              "SELECT \"DefSys1\" || '|' || \"DefSys2\" || '|' || \"TagSys1\" || '|' || "
                              "\"P4\" || '|' || \"VER\" FROM \"Family\""))
                     .toString(),
                 QStringLiteral("0|7|1|1|") + TDM::GetVersionString());
        QCOMPARE(CurrentFamilyName, QStringLiteral("Ивановы"));
        // Later openings of the run never download again.
        QVERIFY(dm.ReopenDataSet(dm.Table_FirmInfo.get()));
        QCOMPARE(downloads, 1);
    }

    // A backup is due when the interval has been reached, not just passed, or when the last one
    // was made on the same day. It is recorded only if it succeeded.
    void backupOnClose_data()
    {
        QTest::addColumn<int>("enabled");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<bool>("backup");
        QTest::addColumn<bool>("recorded");

        QTest::newRow("off") << 0 << 7 << 30 << true << false << false;
        // 3 days is short of the interval of 7, so nothing is done; the next row, at exactly 7,
        // makes a backup.
        QTest::newRow("3 days ago") << 1 << 7 << 3 << true << false << false;
        QTest::newRow("7 days ago") << 1 << 7 << 7 << true << true << true;
        QTest::newRow("earlier today") << 1 << 7 << 0 << true << true << true;
        // Going back by today's own day number makes the stored day 0, which stands for no backup
        // so far.
        QTest::newRow("never") << 1 << 7 << dayNumber(QDate::currentDate()) << true << true << true;
        QTest::newRow("a backup that failed is not recorded") << 1 << 7 << 10 << false << true << false;
    }

    void backupOnClose()
    {
        QFETCH(int, enabled);
        QFETCH(int, interval);
        QFETCH(int, daysAgo);
        QFETCH(bool, succeeds);
        QFETCH(bool, backup);
        QFETCH(bool, recorded);

        DataModuleFixture f(false);
        TDM &dm = f.dm();
        const int today = dayNumber(QDate::currentDate());
        // Set before the data sets open so that the settings row is read with these values.
        // "TagSys2" starts as NULL, so a value found there later must come from the backup.
        f.exec(QStringLiteral("UPDATE \"Family\" SET \"DefSys1\" = ?, \"DefSys2\" = ?, \"TagSys3\" = ?, "
                              "\"TagSys2\" = NULL"),
               {enabled, interval, today - daysAgo});
        QVERIFY(dm.OpenAllDataSets());
        // Without a main window there is nothing to make the backup with, so the call has to pass
        // quietly even when one is due.
        dm.DBBeforeDisconnect(); // no main window: nothing
        QCOMPARE(f.main.backups, 0);
        dm.main = &f.main;
        f.main.backupSucceeds = succeeds;
        dm.DBBeforeDisconnect();
        QCOMPARE(f.main.backups, backup ? 1 : 0);
        if (backup)
            QVERIFY(!f.main.lastInteractive);
        // After a failure the old day stays, so the backup is still due at the next close.
        QCOMPARE(f.scalar(QStringLiteral("SELECT \"TagSys3\" FROM \"Family\"")).toInt(),
                 recorded ? today : today - daysAgo);
        QCOMPARE(f.scalar(QStringLiteral("SELECT \"TagSys2\" FROM \"Family\"")).isValid(), recorded);
    }

    void projectRowsAndReceipts()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        dm.NewParentID = 0;
        // The dollar's rate is set to 2 by SQL, so the currency table is read again before the
        // project uses it.
        f.exec(QStringLiteral("UPDATE \"Money\" SET \"CurCurs\" = 2 WHERE \"ID\" = 2"));
        dm.Table_Money->refresh();
        db::Table &projects = *dm.tblDolg;
        projects.append();
        QCOMPARE(projects.fieldByName(QStringLiteral("Dolg_State")).asString(), QStringLiteral("0"));
        QCOMPARE(projects.fieldByName(QStringLiteral("Dolg_Date_Start")).asDate(), QDate::currentDate());
        projects.setValue(QStringLiteral("ISFOLDER"), QStringLiteral("T"));
        projects.setValue(QStringLiteral("Dolg_id_Currency"), 2);
        projects.setValue(QStringLiteral("Dolg_Cur_Rate"), 0.0);
        projects.post();
        const int project = projects.fieldByName(QStringLiteral("Id_Dolg")).asInt();
        // A project rate of 0 is replaced by 1 on save.
        QCOMPARE(projects.fieldByName(QStringLiteral("Dolg_Cur_Rate")).asDouble(), 1.0);
        // The amount is padded on the left to ten characters, with the currency code after it.
        QCOMPARE(projects.fieldByName(QStringLiteral("SUM_currency")).asString(),
                 QStringLiteral("      0,00(USD)"));
        QCOMPARE(projects.fieldByName(QStringLiteral("tColor")).asInt(), 8421504);

        f.addOperation(3, 0, 150, 1, project);
        // The operation alone does not change the project row. An edit and a post, even with no
        // field changed, work out its balance again.
        projects.edit();
        projects.post(); // the save computes the balance
        QCOMPARE(projects.fieldByName(QStringLiteral("SUM_Value")).asDouble(), -150.0);
        // 150 in the base currency at the dollar's rate of 2 is 75, shown without the sign. The
        // project's own rate of 1 is not used here; it would give 150,00.
        QCOMPARE(projects.fieldByName(QStringLiteral("SUM_currency")).asString(),
                 QStringLiteral("     75,00(USD)"));
        QCOMPARE(projects.fieldByName(QStringLiteral("tColor")).asInt(), 255);
        QCOMPARE(projects.fieldByName(QStringLiteral("img_Tree")).asInt(), 2);

        // The counterparty owes: the IOU is theirs, at the projects tab's currency.
        CurrentFamilyName = QStringLiteral("Сидоровы");
        dm.ProjectCurrencyRate = 2.0;
        dm.ProjectCurrencyID = 2;
        db::Table &receipts = *dm.tblReceipt;
        // The receipt is filled from the current project: the debt of 150 at ProjectCurrencyRate 2
        // gives 75. The debtor's name goes into "Text1", left blank for the counterparty to fill
        // in, and the household's name into "Text4".
        receipts.append();
        QCOMPARE(receipts.fieldByName(QStringLiteral("Id_Dolg")).asInt(), project);
        QCOMPARE(receipts.fieldByName(QStringLiteral("Summ")).asDouble(), 75.0);
        QCOMPARE(receipts.fieldByName(QStringLiteral("Id_Currency")).asInt(), 2);
        QCOMPARE(receipts.fieldByName(QStringLiteral("Text1")).asString(),
                 QStringLiteral("Я, ") + QString(37, '_'));
        QCOMPARE(receipts.fieldByName(QStringLiteral("Text4")).asString(), QStringLiteral("Сидоровы"));
        QCOMPARE(receipts.fieldByName(QStringLiteral("Date_back")).asDate(), QDate::currentDate().addDays(7));
        QCOMPARE(receipts.fieldByName(QStringLiteral("Name_receipt")).asString(), QStringLiteral("Расписка"));
        receipts.post();
        // A household without a family name signs on a blank line too, on
        // either side of the debt: -150 + 300 leaves the household owing 150.
        CurrentFamilyName.clear();
        receipts.append();
        QCOMPARE(receipts.fieldByName(QStringLiteral("Text4")).asString(), QString(37, '_'));
        receipts.cancel();
        f.addOperation(3, 300, 0, 1, project);
        // The balance has to be saved before the next receipt is appended, because its sign
        // decides who signs as the debtor.
        projects.edit();
        projects.post();
        receipts.append();
        QCOMPARE(receipts.fieldByName(QStringLiteral("Text1")).asString(),
                 QStringLiteral("Я, ") + QString(37, '_'));
        QCOMPARE(receipts.fieldByName(QStringLiteral("Summ")).asDouble(), 75.0); // 150 at rate 2
        receipts.cancel();
        // The fields carry their own names into grids and cards.
        for (const auto &[table, field, label] :
             {std::tuple{&receipts, "Date_receipt", "Дата подписи"},
              std::tuple{&receipts, "Date_back", "Дата расчета"},
              std::tuple{&projects, "Dolg_Date_Start", "Дата Создания"},
              std::tuple{&projects, "Dolg_Date_Finish", "Дата последнего платежа"}})
            QCOMPARE(table->fieldByName(QString::fromLatin1(field)).displayLabel(), QString::fromUtf8(label));

        // Closed projects leave the table while its filter is on.
        projects.edit();
        projects.setValue(QStringLiteral("Dolg_State"), QStringLiteral("8"));
        projects.post();
        // The filter is applied when the rows are read again, so the closed project is gone after
        // the refresh. Turning the filter off brings it back, which shows that the row still
        // exists.
        projects.refresh();
        QVERIFY(!dm.SafeLocate(&projects, QStringLiteral("Id_Dolg"), project));
        projects.setFiltered(false);
        QVERIFY(dm.SafeLocate(&projects, QStringLiteral("Id_Dolg"), project));
    }

private:
    static QString formatText(double value);
};

QString TestDataModuleRules::formatText(double value)
{
    // Rounds to cents and prints with a decimal comma: 99.7857 becomes 9979, then "99,79". qRound
    // returns an int, so amounts above about 21 million do not fit.
    return QLocale(QLocale::Russian, QLocale::Russia).toString(qRound(value * 100) / 100.0, 'f', 2);
}

LEDGORA_TEST(TestDataModuleRules)
#include "tst_datamodulerules.moc"
