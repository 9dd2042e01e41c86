#include "Languageconst.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "helper_postings.h"
#include "uProvideRules.h"

#include <QLocale>
#include <QtTest>
#include <clocale>

Q_DECLARE_METATYPE(PostingsFixture::Line)

using provide::LineScript;
using provide::ScriptVariables;

// The scenario rules: the formula scripts, the evaluator on the formulas
// scenarios use, line and scenario saves with the balance check, the delete
// guard and the scenario commands, over a real data folder.
class TestProvideRules : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<PostingsFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<PostingsFixture>(); }
    void cleanup() { f.reset(); }

    void defaultScriptTextUnderRussianLocale()
    {
        // The C library and Qt both set to Russian: numbers keep their point.
        const char *previous = std::setlocale(LC_ALL, nullptr);
        const std::string saved = previous ? previous : "C";
        std::setlocale(LC_ALL, "ru_RU.UTF-8");
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        const auto restore = qScopeGuard([&] {
            std::setlocale(LC_ALL, saved.c_str());
            QLocale::setDefault(QLocale::c());
        });

        QCOMPARE(LineScript(ScriptVariables{}, 1.0, 1.0, QStringLiteral("Value")),
                 QStringLiteral("var \nValue : real;\nRATE_VALUE : real;\nRATE : real;\n"
                                "Var1 : real;\nVar2 : real;\nVar3 : real;\n begin\n"
                                " Value := 0.000000;\nRATE_VALUE := 1.000000;\nRATE := 1.000000;\n"
                                "Var1 := 0;\nVar2 := 0;\nVar3 := 0;\n Result := Value;\n end;"));
        QCOMPARE(provide::VariableScript(QStringLiteral("Summa"), -5, 0.0362, QStringLiteral("Summa*2")),
                 QStringLiteral("var \nSumma : real;\nRATE_VALUE : real;\n begin\n Summa := -5.000000;\n"
                                "RATE_VALUE := 0.036200;\n Result := Summa*2;\n end;"));
        QCOMPARE(provide::ScriptNumber(1234.5678901), QStringLiteral("1234.567890"));
        QCOMPARE(provide::ScriptNumber(-5), QStringLiteral("-5.000000"));
    }

    void scenarioFormulas_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        // Value 100, input rate 1, line rate 30, Var1 = Value * 0.18.
        QTest::newRow("VAT off") << "VALUE * (1 - 18/100)" << true << 82.0;
        QTest::newRow("into the line currency") << "Value * RATE_VALUE / RATE" << true << 100.0 / 30;
        QTest::newRow("names without case") << "vAlUe - VAR1" << true << 82.0;
        QTest::newRow("decimal comma") << "100,5 * 2" << true << 201.0;
        QTest::newRow("comma among a function's arguments") << "round(Value, 1,5)" << false << 0.0;
        QTest::newRow("division by zero") << "Value / (RATE - 30)" << false << 0.0;
        QTest::newRow("undeclared name") << "Valu * 2" << false << 0.0;
        QTest::newRow("empty formula") << "" << false << 0.0;
    }
    void scenarioFormulas()
    {
        QFETCH(QString, formula);
        QFETCH(bool, ok);
        QFETCH(double, value);
        ScriptVariables vars;
        vars.inputValue = 100;
        vars.formulas[0] = QStringLiteral("Value * 0.18");
        const formula::FormulaResult result = provide::Evaluate(LineScript(vars, 1.0, 30.0, formula));
        QCOMPARE(result.ok, ok);
        if (ok)
            QVERIFY(qFuzzyCompare(result.value, value));
        else
            QVERIFY(!result.error.isEmpty());
    }

    void balanceCheck_data()
    {
        using Line = PostingsFixture::Line;
        QTest::addColumn<QList<Line>>("lines");
        QTest::addColumn<QString>("state");
        QTest::newRow("100 against 100")
            << QList<Line>{{1, "100"}, {255, "100"}} << QStringLiteral("Проводка сбалансирована, всё ОК!");
        QTest::newRow("100 against 99.96")
            << QList<Line>{{1, "100"}, {255, "99.96"}} << QStringLiteral("Проводка сбалансирована, всё ОК!");
        QTest::newRow("100 against 99.9")
            << QList<Line>{{1, "100"}, {255, "99.9"}} << QStringLiteral("Проводка не сбалансирована!");
        // EUR stands at 30: 10 EUR in, 300 roubles out.
        QTest::newRow("10 at 30 against 300") << QList<Line>{{1, "10", 1, 1, 3}, {255, "300"}}
                                              << QStringLiteral("Проводка сбалансирована, всё ОК!");
        QTest::newRow("a faulty line") << QList<Line>{{1, "100"}, {255, "100"}, {255, "1/0"}}
                                       << QStringLiteral("Проводка содержит ошибки!");
        QTest::newRow("no lines") << QList<Line>{} << QStringLiteral("Проводка пуста...");
    }
    void balanceCheck()
    {
        QFETCH(QList<PostingsFixture::Line>, lines);
        QFETCH(QString, state);
        const int id = f->addScenario(QStringLiteral("s"), lines);
        QCOMPARE(f->state(id), state);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"tPrvDetail\" WHERE \"Prv_id\" = ?1 AND "
                                          "\"CalcValueS\" = '<ERROR>' AND \"CalcValueN\" = 0"),
                           {id})
                     .toInt(),
                 state == QStringLiteral("Проводка содержит ошибки!") ? 1 : 0);
    }

    void groupIsAlwaysEmpty()
    {
        const int group = f->addGroup(QStringLiteral("g"));
        QCOMPARE(f->state(group), QStringLiteral("Проводка пуста..."));
    }

    void lineSaveNormalises()
    {
        const int id = f->addScenario(QStringLiteral("s"), {{1, "Value"}});
        db::Table &lines = *f->dm().tPrvDetail;
        lines.first();
        lines.edit();
        lines.setValue(QStringLiteral("PrvDet_Formula"), QString());
        lines.setValue(QStringLiteral("Tag1"), 0);
        lines.setValue(QStringLiteral("Tag2"), 51);
        lines.post();
        QCOMPARE(lines.fieldByName(QStringLiteral("PrvDet_Formula")).asString(), QStringLiteral("0"));
        QCOMPARE(lines.fieldByName(QStringLiteral("Tag2")).asInt(), -1);
        QCOMPARE(lines.fieldByName(QStringLiteral("CalcValueS")).asString(), QStringLiteral("OK"));

        // A line on the input currency follows the scenario's new currency,
        // and an empty input name becomes "Value" again.
        db::Table &scenario = *f->dm().tPrv;
        scenario.edit();
        scenario.setValue(QStringLiteral("Prv_def_Curr"), 3);
        scenario.setValue(QStringLiteral("Prv_def_VarName"), QString());
        scenario.post();
        QCOMPARE(f->scalar(QStringLiteral(
                               "SELECT \"PrvDet_ConvertCurr\" FROM \"tPrvDetail\" WHERE \"Prv_id\" = ?1"),
                           {id})
                     .toInt(),
                 3);
        QCOMPARE(scenario.fieldByName(QStringLiteral("Prv_def_VarName")).asString(), QStringLiteral("Value"));
    }

    void newRowsNumberedAmongSiblings()
    {
        const int group = f->addGroup(QStringLiteral("g"));
        const int first = f->addScenario(QStringLiteral("a"), {{1, "1"}, {255, "1"}}, group);
        const int second = f->addScenario(QStringLiteral("b"), {}, group);
        auto sort = [&](int id) {
            return f->scalar(QStringLiteral("SELECT \"Prv_Sort\" FROM \"tPrv\" WHERE \"Prv_id\" = ?1"), {id})
                .toInt();
        };
        QCOMPARE(sort(first), 1);
        QCOMPARE(sort(second), 2);
        QCOMPARE(f->scalar(QStringLiteral("SELECT GROUP_CONCAT(\"PrvDet_Sort\") FROM \"tPrvDetail\" "
                                          "WHERE \"Prv_id\" = ?1"),
                           {first})
                     .toString(),
                 QStringLiteral("1,2"));

        using provide::InsertKind;
        QCOMPARE(provide::ParentForInsert(InsertKind::Scenario, group, 0, true), group);
        QCOMPARE(provide::ParentForInsert(InsertKind::Scenario, first, group, false), group);
        QCOMPARE(provide::ParentForInsert(InsertKind::SubFolder, first, group, false), first);
        QCOMPARE(provide::ParentForInsert(InsertKind::Folder, 0, 0, false), 0);
    }

    void scenarioInUseIsNotDeleted()
    {
        const int id = f->addScenario(QStringLiteral("s"), {{1, "Value"}, {255, "Value"}});
        f->exec(QStringLiteral(
                    "INSERT INTO \"tPrvList\" (\"Id_Prv\", \"PrvDate\") VALUES (?1, '2026-03-10 00:00:00')"),
                {id});
        QCOMPARE(provide::DeleteScenario(f->dm(), id), provide::DeleteResult::InUse);

        // The table's own rule refuses as well, with its message.
        ui::ScriptedPrompt prompt;
        db::Table &scenarios = *f->dm().tPrv;
        QVERIFY(f->dm().SafeLocate(&scenarios, QStringLiteral("Prv_id"), id));
        QVERIFY_THROWS_EXCEPTION(db::SilentAbort, scenarios.deleteRecord());
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().text, tx::lg_WarnDelStopBusy());
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"tPrvDetail\" WHERE \"Prv_id\" = ?1"), {id})
                     .toInt(),
                 2);
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"tPrv\" WHERE \"Prv_id\" = ?1"), {id}).toInt(),
            1);
    }

    void deletedGroupHandsChildrenToItsParent()
    {
        const int outer = f->addGroup(QStringLiteral("outer"));
        const int inner = f->addGroup(QStringLiteral("inner"), outer);
        const int child = f->addScenario(QStringLiteral("s"), {{1, "1"}}, inner);
        QCOMPARE(provide::DeleteScenario(f->dm(), inner), provide::DeleteResult::Deleted);
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT \"Id_Parent\" FROM \"tPrv\" WHERE \"Prv_id\" = ?1"), {child})
                .toInt(),
            outer);
        QCOMPARE(provide::DeleteScenario(f->dm(), child), provide::DeleteResult::Deleted);
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"tPrvDetail\" WHERE \"Prv_id\" = ?1"), {child})
                .toInt(),
            0);
        QCOMPARE(provide::DeleteScenario(f->dm(), child), provide::DeleteResult::NotFound);
    }

    void copyKeepsLinesInOrder()
    {
        const int source =
            f->addScenario(QStringLiteral("три строки"),
                           {{1, "Value"}, {255, "Value / 2"}, {255, "Value / 2", 1, 2, 0, 51}});
        // Put the last line first, so the copy has to follow the sort order.
        db::Table &lines = *f->dm().tPrvDetail;
        lines.last();
        const int lastLine = lines.fieldByName(QStringLiteral("PrvDet_id")).asInt();
        lines.first();
        QVERIFY(provide::SwapLineSort(f->database(), lines.fieldByName(QStringLiteral("PrvDet_id")).asInt(),
                                      lastLine));
        QVERIFY(!provide::SwapLineSort(f->database(), lastLine, lastLine));

        const std::optional<int> copy = provide::CopyScenario(f->dm(), source);
        QVERIFY(copy);
        QCOMPARE(f->scalar(QStringLiteral("SELECT \"Prv_Name\" FROM \"tPrv\" WHERE \"Prv_id\" = ?1"), {*copy})
                     .toString(),
                 QStringLiteral("три строки"));
        QCOMPARE(f->state(*copy), QStringLiteral("Проводка пуста..."));
        QCOMPARE(f->scalar(QStringLiteral(
                               "SELECT GROUP_CONCAT(\"PrvDet_Sort\" || ':' || \"PrvDet_Formula\" || ':' || "
                               "\"Tag2\", '|') FROM (SELECT * FROM \"tPrvDetail\" WHERE \"Prv_id\" = ?1 "
                               "ORDER BY \"PrvDet_Sort\")"),
                           {*copy})
                     .toString(),
                 QStringLiteral("1:Value / 2:-1|2:Value / 2:-1|3:Value:-1"));
    }
};

LEDGORA_TEST(TestProvideRules)
#include "tst_providerules.moc"
