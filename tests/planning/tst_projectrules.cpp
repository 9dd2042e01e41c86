#include "DataFolderFixture.h"
#include "DataModule.h"
#include "DataModuleFixture.h"
#include "Languageconst.h"
#include "ProjectRules.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using projectrules::StatisticsRow;

// Project rules over a real data folder: balances and their text, the deal
// presets, the write-off, closing, the statistics rows and the IOU's words.
class TestProjectRules : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TDM> dm;

    void exec(const QString &sql, const QVariantList &params = {}) { dm->database().exec(sql, params); }
    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        return dm->database().scalar(sql, params);
    }
    int serviceArticle(int code)
    {
        return scalar(QStringLiteral("SELECT \"ID_NOP\" FROM \"NOp\" WHERE \"SysTag1\" = ?"), {code}).toInt();
    }
    void addProject(int id, const QString &name, bool folder, int parent, int currency = 1,
                    const QString &state = QStringLiteral("0"), int type = 0)
    {
        exec(QStringLiteral(
                 "INSERT INTO \"Dolg\" (\"Id_Dolg\", \"Dolg_Text_Thema\", \"ISFOLDER\", \"ID_PARENT\", "
                 "\"Dolg_State\", \"Dolg_id_Currency\", \"Dolg_Type\", \"SUM_Value\") "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, 0)"),
             {id, name, folder ? QStringLiteral("F") : QStringLiteral("T"), parent, state, currency, type});
    }
    void addOperation(int project, double in, double out, int currency, int article = 2, int plan = 0)
    {
        exec(QStringLiteral(
                 "INSERT INTO \"NOpM\" (\"ID_NOP\", \"IN\", \"OUT\", \"Valuta\", \"Curs\", \"SysTag1\", "
                 "\"PLAN_IND\", \"DATE_M\", \"Schet\", \"CLIENT\") VALUES (?, ?, ?, ?, 1, ?, ?, ?, 1, 1)"),
             {article, in == 0 ? QVariant() : QVariant(in), out == 0 ? QVariant() : QVariant(out), currency,
              project, plan, QDateTime(QDate(2026, 3, 1), QTime(10, 0))});
    }
    void setRate(int currency, double rate)
    {
        exec(QStringLiteral("UPDATE \"Money\" SET \"CurCurs\" = ?, \"CC\" = ? WHERE \"ID\" = ?"),
             {rate, rate, currency});
        dm->Table_Money->refresh();
    }
    // Saves the project through tblDolg, so its balance is recomputed.
    void saveProject(int id)
    {
        dm->tblDolg->refresh();
        QVERIFY(dm->SafeLocate(dm->tblDolg.get(), QStringLiteral("Id_Dolg"), id));
        dm->tblDolg->edit();
        dm->tblDolg->post();
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        fixtures::makeDataFolder(dir->path());
        dm = fixtures::connectDataModule(dir->path());
        dm->tblDolg->setFiltered(false);
    }

    void cleanup()
    {
        dm->disconnect();
        dm.reset();
        dir.reset();
    }

    // USD at 90: income 100 USD, expense 3000 roubles; a planned row and an
    // interest row stay out: 9000 - 3000 = 6000, shown as 66.67 USD.
    void dollarProjectBalance()
    {
        setRate(2, 90);
        addProject(60, QStringLiteral("Долг в долларах"), false, 0, 2);
        addOperation(60, 100, 0, 2);
        addOperation(60, 0, 3000, 1);
        addOperation(60, 0, 500, 1, 2, 1);
        addOperation(60, 0, 10, 2, serviceArticle(9));
        saveProject(60);
        db::Table &projects = *dm->tblDolg;
        QCOMPARE(projects.fieldByName(QStringLiteral("SUM_Value")).asDouble(), 6000.0);
        QCOMPARE(projects.fieldByName(QStringLiteral("SUM_currency")).asString(),
                 QStringLiteral("     66,67(USD)"));
        QCOMPARE(projects.fieldByName(QStringLiteral("tColor")).asInt(), 0);
    }

    void balanceTextColours_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("expense");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("colour");
        QTest::newRow("owed to us, red") << 2.0 << 150.0 << "     75,00(USD)" << 255;
        QTest::newRow("nothing, grey") << 2.0 << 0.0 << "      0,00(USD)" << 8421504;
        QTest::newRow("rate 0 counts as 1") << 0.0 << 150.0 << "    150,00(USD)" << 255;
    }

    void balanceTextColours()
    {
        QFETCH(double, rate);
        QFETCH(double, expense);
        QFETCH(QString, text);
        QFETCH(int, colour);
        setRate(2, rate);
        addProject(61, QStringLiteral("p"), false, 0, 2);
        if (expense > 0)
            addOperation(61, 0, expense, 1);
        saveProject(61);
        QCOMPARE(dm->tblDolg->fieldByName(QStringLiteral("SUM_currency")).asString(), text);
        QCOMPARE(dm->tblDolg->fieldByName(QStringLiteral("tColor")).asInt(), colour);
    }

    void writeOff_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("code");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::addColumn<double>("usedRate");
        QTest::newRow("we owe 500 at 2") << 0 << 500.0 << 2.0 << 7 << 0.0 << 250.0 << 2.0;
        QTest::newRow("owed 500 at 2") << 0 << -500.0 << 2.0 << 7 << 250.0 << 0.0 << 2.0;
        QTest::newRow("business") << 1 << 100.0 << 1.0 << 8 << 0.0 << 100.0 << 1.0;
        QTest::newRow("zero rate") << 0 << -30.0 << 0.0 << 7 << 30.0 << 0.0 << 1.0;
        QTest::newRow("nothing left") << 0 << 0.0 << 2.0 << 7 << 0.0 << 0.0 << 2.0;
    }

    void writeOff()
    {
        QFETCH(int, type);
        QFETCH(double, balance);
        QFETCH(double, rate);
        QFETCH(int, code);
        QFETCH(double, in);
        QFETCH(double, out);
        QFETCH(double, usedRate);
        const projectrules::WriteOff off = projectrules::WriteOffFor(type, balance, 2, rate);
        QCOMPARE(off.articleCode, code);
        QCOMPARE(off.in, in);
        QCOMPARE(off.out, out);
        QCOMPARE(off.rate, usedRate);
        QCOMPARE(off.currency, 2);
    }

    // The write-off and the state go together or not at all.
    void closingIsOneTransaction()
    {
        addProject(62, QStringLiteral("Закрываемый"), false, 0);
        dm->tblDolg->refresh();
        QVERIFY(dm->SafeLocate(dm->tblDolg.get(), QStringLiteral("Id_Dolg"), 62));
        exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF \"Dolg_State\" ON \"Dolg\" "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        db::Table &row = *dm->Table1;
        row.append();
        row.setValue(QStringLiteral("ID_NOP"), serviceArticle(7));
        row.setValue(QStringLiteral("Schet"), 1);
        row.setValue(QStringLiteral("SysTag1"), 62);
        row.setValue(QStringLiteral("OUT"), 10.0);
        ui::ScriptedPrompt prompt;
        QVERIFY_THROWS_EXCEPTION(std::exception, projectrules::CommitProjectClose(*dm, true));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"SysTag1\" = 62")).toInt(), 0);
        QCOMPARE(
            scalar(QStringLiteral("SELECT \"Dolg_State\" FROM \"Dolg\" WHERE \"Id_Dolg\" = 62")).toString(),
            QStringLiteral("0"));
        if (row.isEditing())
            row.cancel();
        if (dm->tblDolg->isEditing())
            dm->tblDolg->cancel();
        exec(QStringLiteral("DROP TRIGGER refuse"));
    }

    void dealPresets_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<double>("interest");
        QTest::addColumn<int>("projectAccount");
        QTest::addColumn<int>("filterAccount");
        QTest::addColumn<int>("account");
        QTest::addColumn<int>("currency");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        // Account 70 keeps dollars, account 1 roubles; the project is in dollars at 90.
        QTest::newRow("we pay interest") << 9 << 120.0 << 0 << 1 << 1 << 2 << 90.0 << 0.0 << 120.0;
        QTest::newRow("we get interest") << 10 << 120.0 << 0 << 1 << 1 << 2 << 90.0 << 120.0 << 0.0;
        QTest::newRow("project's account") << 1 << 0.0 << 70 << 1 << 70 << 2 << 90.0 << 0.0 << 0.0;
        QTest::newRow("filter's account") << 3 << 0.0 << 0 << 1 << 1 << 1 << 1.0 << 0.0 << 0.0;
        QTest::newRow("unknown account: filter currency")
            << 3 << 0.0 << 0 << 999 << 999 << 3 << 1.0 << 0.0 << 0.0;
    }

    void dealPresets()
    {
        QFETCH(int, code);
        QFETCH(double, interest);
        QFETCH(int, projectAccount);
        QFETCH(int, filterAccount);
        QFETCH(int, account);
        QFETCH(int, currency);
        QFETCH(double, rate);
        QFETCH(double, in);
        QFETCH(double, out);
        setRate(2, 90);
        exec(QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (2, 90, ?)"),
             {QDate(2020, 1, 1)});
        exec(QStringLiteral("INSERT INTO \"Schet\" (\"ID\", \"SchetName\", \"ISFOLDER\", \"ID_PARENT\", "
                            "\"ID_Currency\", \"SysTag1\") VALUES (70, 'Доллары', 'S', 0, 2, 0)"));
        dm->FillRatesForDate(QDate::currentDate());
        dm->Table_Schet->refresh();
        db::Table &row = *dm->Table1;
        row.append();
        projectrules::DealPreset preset;
        preset.project = 63;
        preset.projectAccount = projectAccount;
        preset.projectCurrency = 2;
        preset.projectRate = 90;
        preset.filterAccount = filterAccount;
        preset.filterCurrency = 3;
        preset.code = code;
        preset.interest = interest;
        projectrules::ApplyDealPreset(*dm, row, preset);
        QCOMPARE(row.fieldByName(QStringLiteral("Schet")).asInt(), account);
        QCOMPARE(row.fieldByName(QStringLiteral("Valuta")).asInt(), currency);
        QCOMPARE(row.fieldByName(QStringLiteral("Curs")).asDouble(), rate);
        QCOMPARE(row.fieldByName(QStringLiteral("IN")).asDouble(), in);
        QCOMPARE(row.fieldByName(QStringLiteral("OUT")).asDouble(), out);
        QCOMPARE(row.fieldByName(QStringLiteral("SysTag1")).asInt(), 63);
        row.cancel();
    }

    void stateTexts_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "0"
                               << "";
        QTest::newRow("blank") << ""
                               << "";
        QTest::newRow("working") << "1"
                                 << "Работаем";
        QTest::newRow("padded") << " 3"
                                << "Ждем ответа";
        QTest::newRow("fine") << "5"
                              << "Все ОК!";
        QTest::newRow("closed") << "8"
                                << "Закрыт";
        QTest::newRow("closed as a fraction") << "8.0"
                                              << "Закрыт";
        QTest::newRow("unknown") << "9"
                                 << "???";
    }

    void stateTexts()
    {
        QFETCH(QString, state);
        QFETCH(QString, text);
        QCOMPARE(projectrules::StateText(state), text);
    }

    // The statistics' state names are the language file's.
    void stateTextsFollowTheLanguageFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Test.lng"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("[LANGUAGE]\nlg_boxDetailState1=Working\nlg_boxDetailState8=Closed\n");
        out.close();
        LoadLanguageStrings(file);
        const auto restore = qScopeGuard([] { LoadLanguageStrings(QString()); });
        QCOMPARE(projectrules::StateText(QStringLiteral("1")), QStringLiteral("Working"));
        QCOMPARE(projectrules::StateText(QStringLiteral("8")), QStringLiteral("Closed"));
        QCOMPARE(projectrules::StateText(QStringLiteral("2")), QStringLiteral("Отвечаем"));
    }

    // Folder "Родственники и знакомые" > folder "Семья" > three projects, one
    // of them closed; the top folder's name is cut to 12 characters.
    void statisticsOfASubtree()
    {
        setRate(2, 2);
        addProject(80, QStringLiteral("Родственники и знакомые"), true, 0);
        addProject(81, QStringLiteral("Семья"), true, 80);
        addProject(82, QStringLiteral("Брат"), false, 81, 1, QStringLiteral("1"));
        addProject(83, QStringLiteral("Автомобиль"), false, 81, 2, QStringLiteral("8"));
        addProject(84, QStringLiteral("Сестра"), false, 81, 1, QStringLiteral("12"));
        addOperation(82, 0, 100, 1);
        addOperation(82, 30, 0, 1, serviceArticle(10));
        addOperation(83, 50, 0, 2);
        addOperation(84, 0, 40, 1, 2, 1); // planned: left out
        const QList<qint64> subtree{80, 82, 83, 84};
        const QList<StatisticsRow> open = projectrules::StatisticsRows(dm->database(), subtree, false, 2.0);
        QCOMPARE(open.size(), 2);
        QCOMPARE(open.at(0).nameProject, QStringLiteral("Брат"));
        QCOMPARE(open.at(0).levelParent, QStringLiteral("Семья"));
        QCOMPARE(open.at(0).levelMain, QStringLiteral("Родственники"));
        QCOMPARE(open.at(0).sumValue, -50.0);
        QCOMPARE(open.at(0).sumPercent, 15.0);
        QCOMPARE(open.at(0).state, QStringLiteral("Работаем"));
        QCOMPARE(open.at(1).nameProject, QStringLiteral("Сестра"));
        QCOMPARE(open.at(1).sumValue, 0.0);
        QCOMPARE(open.at(1).state, QStringLiteral("???"));
        const QList<StatisticsRow> all = projectrules::StatisticsRows(dm->database(), subtree, true, 2.0);
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(0).nameProject, QStringLiteral("Автомобиль"));
        QCOMPARE(all.at(0).sumValue, 50.0); // 50 USD at 2 = 100 roubles, shown at 2
        QCOMPARE(all.at(0).state, QStringLiteral("Закрыт"));
        QVERIFY(projectrules::StatisticsRows(dm->database(), {81}, true, 1.0).isEmpty());
    }

    void receiptAmountInWords_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("words");
        QTest::newRow("dollars and cents") << 1251.5 << "USD"
                                           << "(Одна тысяча двести пятьдесят один (USD), 50) в USD";
        QTest::newRow("two thousand two") << 2002.0 << "RUR"
                                          << "(Две тысячи два) в RUR";
        QTest::newRow("1 234.05") << 1234.05 << "EUR"
                                  << "(Одна тысяча двести тридцать четыре (EUR), 05) в EUR";
        QTest::newRow("1 001 001") << 1001001.0 << "USD"
                                   << "(Один миллион одна тысяча один) в USD";
        // Cents alone: no units, so no currency between the parts.
        QTest::newRow("5 cents") << 0.05 << "USD"
                                 << "(05) в USD";
    }

    void receiptAmountInWords()
    {
        QFETCH(double, amount);
        QFETCH(QString, code);
        QFETCH(QString, words);
        QCOMPARE(projectrules::ReceiptAmountInWords(amount, code), words);
    }
};

LEDGORA_TEST(TestProjectRules)
#include "tst_projectrules.moc"
