/*
 * Attaches the defaults, checks and calculated fields of posting scenarios, their lines and the
 * posting journal to the data module's tables, and offers direct SQL commands to delete, copy and
 * reorder them. installPostingRules queues bindPostingRules, which hangs the handlers on the
 * datasets. Saving an edited scenario saves its lines again; each line builds a script, evaluates
 * it and stores the result in CalcValueN and CalcValueS, and BalanceState turns those results into
 * the scenario's TxtState. The line handlers read the current row of dm.tPrv, so it must stand on
 * the scenario that owns the lines. The SQL commands bypass these handlers and therefore carry
 * their own checks and fill in the columns themselves.
 */
#include "uProvideRules.h"

#include "DataModule.h"
#include "FormatFloat.h"
#include "Languageconst.h"
#include "Messages.h"
#include "Servis.h"

#include <QDate>
#include <QSet>
#include <cmath>

namespace provide {

namespace {

// Replacement evaluator set by setEvaluator; null means the built-in one. The pointer is not
// owned, so the object must outlive its use here.
const formula::FormulaEvaluator *g_evaluator = nullptr;

// The ISFOLDER value that marks a group; a row with another value is treated as a scenario.
const QString Folder = QStringLiteral("F");

QString field(const char *name)
{
    return QString::fromLatin1(name);
}

// Runs a MAX query for one key and answers the next free sort number. With no rows MAX is NULL,
// which reads as 0, so the first entry gets 1; a maximum of 7 gives 8.
int nextSort(db::Database &dbase, const QString &sql, int key)
{
    return dbase.scalar(sql, {key}).toInt() + 1;
}

} // namespace

// Reads one integer setting from the open settings table if there is one, else from the first
// "Family" row in the database. An empty table or a missing connection gives 0, so callers must
// treat 0 as "not set".
int SettingsInt(TDM &dm, const QString &field)
{
    if (dm.Table_FirmInfo && dm.Table_FirmInfo->isActive())
        return dm.Table_FirmInfo->isEmpty() ? 0 : dm.Table_FirmInfo->fieldByName(field).asInt();
    if (!dm.isConnected())
        return 0;
    // A column name cannot be a bound parameter, so it is pasted into the SQL; pass only fixed
    // column names here.
    return dm.database()
        .scalar(QStringLiteral("SELECT \"%1\" FROM \"Family\" ORDER BY \"Family\" LIMIT 1").arg(field))
        .toInt();
}

// This text and the three below are what BalanceState returns and what is stored in TxtState.
// After a change of wording, stored rows keep the old text until they are written again.
QString StateBalanced()
{
    return QStringLiteral("Проводка сбалансирована, всё ОК!");
}
QString StateUnbalanced()
{
    return QStringLiteral("Проводка не сбалансирована!");
}
QString StateFaulty()
{
    return QStringLiteral("Проводка содержит ошибки!");
}
QString StateEmpty()
{
    return QStringLiteral("Проводка пуста...");
}

// ------------------------------------------------------------------ scripts

QString ScriptNumber(double value)
{
    return FloatToPlainText(value);
}

// Reads the current row of the scenario, so the caller positions it first. Array slots 0 to 2 hold
// the columns numbered 1 to 3.
ScriptVariables ScriptVariables::fromScenario(const db::Dataset &scenario)
{
    ScriptVariables vars;
    vars.inputName = scenario.fieldByName(field("Prv_def_VarName")).asString();
    vars.inputValue = scenario.fieldByName(field("Prv_def_Value")).asDouble();
    for (int i = 0; i < 3; ++i) {
        vars.names[i] = scenario.fieldByName(QStringLiteral("Prv_Var%1_Name").arg(i + 1)).asString();
        vars.formulas[i] = scenario.fieldByName(QStringLiteral("Prv_Var%1_Val").arg(i + 1)).asString();
    }
    return vars;
}

// Builds the program that calculates one line. For input Value = 100 and formula "Value * Var1" it
// declares the names, assigns Value, RATE_VALUE, RATE and the three variables, and ends with
// "Result := Value * Var1;". inputRate becomes RATE_VALUE and lineRate becomes RATE.
QString LineScript(const ScriptVariables &vars, double inputRate, double lineRate, const QString &formula)
{
    QStringList lines;
    lines << QStringLiteral("var ") << vars.inputName + QStringLiteral(" : real;")
          << QStringLiteral("RATE_VALUE : real;") << QStringLiteral("RATE : real;");
    for (const QString &name : vars.names)
        lines << name + QStringLiteral(" : real;");
    lines << QStringLiteral(" begin")
          << QStringLiteral(" ") + vars.inputName + QStringLiteral(" := ") + ScriptNumber(vars.inputValue) +
                 QStringLiteral(";")
          << QStringLiteral("RATE_VALUE := ") + ScriptNumber(inputRate) + QStringLiteral(";")
          << QStringLiteral("RATE := ") + ScriptNumber(lineRate) + QStringLiteral(";");
    // The variables are assigned in order after the inputs, so a formula can build on the inputs
    // and on earlier variables: Var2 can use the value just given to Var1.
    for (int i = 0; i < 3; ++i)
        lines << vars.names[i] + QStringLiteral(" := ") + vars.formulas[i] + QStringLiteral(";");
    lines << QStringLiteral(" Result := ") + formula + QStringLiteral(";") << QStringLiteral(" end;");
    // One statement per line matters: FaultText cuts the faulty piece at the next line break.
    return lines.join(QLatin1Char('\n'));
}

// A shorter script that tries one variable's formula by itself. It declares the input variable and
// RATE_VALUE, but neither RATE nor the three variables, so the formula has only those two names to
// work with.
QString VariableScript(const QString &inputName, double inputValue, double inputRate, const QString &formula)
{
    return QStringList{QStringLiteral("var "),
                       inputName + QStringLiteral(" : real;"),
                       QStringLiteral("RATE_VALUE : real;"),
                       QStringLiteral(" begin"),
                       QStringLiteral(" ") + inputName + QStringLiteral(" := ") + ScriptNumber(inputValue) +
                           QStringLiteral(";"),
                       QStringLiteral("RATE_VALUE := ") + ScriptNumber(inputRate) + QStringLiteral(";"),
                       QStringLiteral(" Result := ") + formula + QStringLiteral(";"),
                       QStringLiteral(" end;")}
        .join(QLatin1Char('\n'));
}

const formula::FormulaEvaluator &evaluator()
{
    // Built on the first call and kept for the rest of the program.
    static const formula::FormulaEvaluator builtIn;
    return g_evaluator ? *g_evaluator : builtIn;
}

// Passing null returns to the built-in evaluator. The change applies to every later Evaluate call,
// for whichever data module it is made.
void setEvaluator(const formula::FormulaEvaluator *evaluator)
{
    g_evaluator = evaluator;
}

formula::FormulaResult Evaluate(const QString &script)
{
    return evaluator().evaluate(script);
}

// Turns a failed evaluation into a message that quotes the script from the fault to the end of its
// line. If the fault is at "foo + 1;", the user sees the error followed by "foo + 1". The script
// must be the very text that was evaluated, because the position is an index into it.
QString FaultText(const formula::FormulaResult &result, const QString &script)
{
    if (result.ok)
        return QString();
    // Without a usable position, for instance a fault at the very end of the script, there is
    // nothing to quote and the bare error is returned.
    if (result.position < 0 || result.position >= script.size())
        return result.error;
    // The last line has no line break after it, so the search fails there and the quote runs to
    // the end of the script.
    qsizetype end = script.indexOf(QLatin1Char('\n'), result.position);
    if (end < 0)
        end = script.size();
    QString rest = script.mid(result.position, end - result.position).trimmed();
    // Each assignment line of a script ends with the ";" that the script adds
    // after the formula: the user never typed it.
    if (rest.endsWith(QLatin1Char(';')))
        rest.chop(1);
    // A fault at the closing ";" itself leaves nothing after the chop, so no empty quotes are
    // shown.
    if (rest.isEmpty())
        return result.error;
    // Longer quotes are cut to this many characters and end in an ellipsis, so the message stays
    // short.
    constexpr qsizetype Shown = 24;
    if (rest.size() > Shown)
        rest = rest.left(Shown) + QStringLiteral("…");
    return result.error + QStringLiteral(": \"") + rest + QLatin1Char('"');
}

// ------------------------------------------------------------------ balance

QString BalanceState(const QList<LineBalance> &lines)
{
    if (lines.isEmpty())
        return StateEmpty();
    // Debit lines add rate * value and the other lines subtract it. A debit of 100 at rate 1
    // against a credit of 2 at rate 50 gives 100 - 100 = 0, which is balanced.
    double sum = 0.0;
    bool faulty = false;
    for (const LineBalance &line : lines) {
        faulty = faulty || line.faulty;
        sum += (line.type == DebitLine ? 1.0 : -1.0) * line.rate * line.value;
    }
    // A faulty line outranks the sum: its stored value is 0 and would make the total meaningless.
    if (faulty)
        return StateFaulty();
    // The sum is rounded to one decimal before the test, which absorbs small rate and
    // floating-point remainders: 0.04 becomes 0 and counts as balanced, while 0.06 becomes 0.1 and
    // does not.
    return std::floor(sum * 10.0 + 0.5) / 10.0 == 0.0 ? StateBalanced() : StateUnbalanced();
}

// ------------------------------------------------------------------ rules

void tPrvNewRecord(TDM &dm, db::Dataset &set)
{
    // dm.NewParentID must be set before the insert starts, since it decides both the parent and
    // the place among its siblings. The defaults for names and formulas make a complete script, so
    // a line can be evaluated before the user fills anything in.
    set.setValue(field("Prv_def_Curr"), 1);
    set.setValue(field("Img_ind"), 0);
    set.setValue(field("Prv_Sort"),
                 nextSort(dm.database(),
                          QStringLiteral("SELECT MAX(\"Prv_Sort\") FROM \"tPrv\" WHERE \"Id_Parent\" = ?1"),
                          dm.NewParentID));
    set.setValue(field("Id_Parent"), dm.NewParentID);
    set.setValue(field("Prv_def_VarName"), QStringLiteral("Value"));
    set.setValue(field("Prv_def_Value"), 0.0);
    for (int i = 1; i <= 3; ++i) {
        set.setValue(QStringLiteral("Prv_Var%1_Name").arg(i), QStringLiteral("Var%1").arg(i));
        set.setValue(QStringLiteral("Prv_Var%1_Val").arg(i), QStringLiteral("0"));
    }
    // A missing or non-positive client setting falls back to client 1.
    const int client = SettingsInt(dm, QStringLiteral("Client"));
    set.setValue(field("Id_DefClient"), client >= 1 ? client : 1);
}

void tPrvBeforePost(TDM &dm, db::Dataset &set)
{
    // The name is written into every line script as a declaration, so a blank one would break them
    // all. It has to be repaired before the lines are saved below, because their scripts read it
    // from the scenario.
    if (set.fieldByName(field("Prv_def_VarName")).asString().trimmed().isEmpty())
        set.setValue(field("Prv_def_VarName"), QStringLiteral("Value"));

    QList<LineBalance> balance;
    db::Dataset *lines = dm.tPrvDetail.get();
    // Groups have no lines of their own to balance, so both line branches are skipped for them.
    const bool isScenario = set.fieldByName(field("ISFOLDER")).asString() != Folder;
    if (isScenario && lines && lines->isActive() && set.state() == db::DatasetState::Edit) {
        // A line the line editor is saving is saved with the others.
        if (lines->isEditing())
            lines->post();
        // The loop below moves the cursor, so the user's current line is remembered here and found
        // again afterwards.
        const QVariant current = lines->isEmpty() ? QVariant() : lines->value(field("PrvDet_id"));
        const int currency = set.fieldByName(field("Prv_def_Curr")).asInt();
        const QDate today = QDate::currentDate();
        // Keeps the attached views still while the loop walks through and saves the lines.
        db::ControlsDisabler quiet(*lines);
        // Walk by key: a save may move the line within the sort order.
        QList<qint64> ids;
        for (int row = 0; row < lines->recordCount(); ++row)
            ids << lines->valueAt(row, lines->fieldByName(field("PrvDet_id")).index()).toLongLong();
        // Every line is saved again even if it was not touched, because a change to the scenario's
        // variables, input value or currency can change its result.
        for (qint64 id : ids) {
            if (!lines->locate(field("PrvDet_id"), id))
                continue;
            lines->edit();
            // Lines in the input currency follow the scenario's currency; the others keep the
            // currency chosen for them.
            if (lines->fieldByName(field("PrvDet_ConvertInd")).asInt() == InputCurrency)
                lines->setValue(field("PrvDet_ConvertCurr"), currency);
            // Posting runs tPrvDetailBeforePost, which evaluates the formula anew. The value and
            // the fault mark must therefore be read after this call, not before.
            lines->post();
            LineBalance line;
            line.type = lines->fieldByName(field("PrvDet_Type")).asInt();
            line.rate = dm.GetRateOnDate(lines->fieldByName(field("PrvDet_ConvertCurr")).asInt(), today);
            line.value = lines->fieldByName(field("CalcValueN")).asDouble();
            line.faulty = lines->fieldByName(field("CalcValueS")).asString() == QLatin1String(CalcError);
            balance << line;
        }
        if (current.isValid())
            lines->locate(field("PrvDet_id"), current);
    } else if (isScenario && set.state() == db::DatasetState::Edit) {
        // Without the line table the stored lines still decide the state.
        db::Statement stored(dm.database(),
                             QStringLiteral("SELECT \"PrvDet_Type\", \"PrvDet_ConvertCurr\", \"CalcValueN\", "
                                            "\"CalcValueS\" FROM \"tPrvDetail\" WHERE \"Prv_id\" = ?1"));
        // This branch only reads: values and currencies are those of each line's last save,
        // weighted with today's rates.
        stored.bind(1, set.fieldByName(field("Prv_id")).asInt());
        while (stored.step()) {
            LineBalance line;
            line.type = int(stored.int64(0));
            line.rate = dm.GetRateOnDate(int(stored.int64(1)), QDate::currentDate());
            line.value = stored.real(2);
            line.faulty = stored.text(3) == QLatin1String(CalcError);
            balance << line;
        }
    }
    // For a group, or a scenario being inserted, no lines were collected, so the stored state is
    // the "empty" text.
    set.setValue(field("TxtState"), BalanceState(balance));
    TDM::StampRecord(set);
}

// Refuses to delete a scenario that postings still refer to: it shows the warning and then aborts
// the dataset's delete. DeleteScenario does not come through here and repeats the check.
void tPrvBeforeDelete(TDM &dm, db::Dataset &set)
{
    if (!ScenarioInUse(dm.database(), set.fieldByName(field("Prv_id")).asInt()))
        return;
    msg::ask(tx::wrn_txt(), msg::PromptIcon::Error, tx::lg_WarnDelStopBusy(), msg::PromptButton::Ok);
    db::abortSilently();
}

// Gives a new line values that already work: a debit in the scenario's currency whose formula is
// just the input variable, so its value equals the input value. The scenario's current row
// supplies the currency, the variable name and the key for the sort number.
void tPrvDetailNewRecord(TDM &dm, db::Dataset &set)
{
    set.setValue(field("Tag1"), 0);
    set.setValue(field("PrvDet_Type"), DebitLine);
    set.setValue(field("PrvDet_ConvertInd"), InputCurrency);
    db::Dataset &scenario = *dm.tPrv;
    set.setValue(field("PrvDet_ConvertCurr"), scenario.fieldByName(field("Prv_def_Curr")).asInt());
    set.setValue(field("PrvDet_Formula"), scenario.fieldByName(field("Prv_def_VarName")).asString());
    set.setValue(
        field("PrvDet_Sort"),
        nextSort(dm.database(),
                 QStringLiteral("SELECT MAX(\"PrvDet_Sort\") FROM \"tPrvDetail\" WHERE \"Prv_id\" = ?1"),
                 scenario.fieldByName(field("Prv_id")).asInt()));
}

// Calculates the line on each save, also when tPrvBeforePost saves all lines in turn. A formula
// that fails does not stop the save; it is recorded as a fault.
void tPrvDetailBeforePost(TDM &dm, db::Dataset &set)
{
    // Tag2 is the line's project key, and it is kept only while Tag1 is 1; otherwise it is reset
    // to -1.
    if (set.fieldByName(field("Tag1")).asInt() != 1)
        set.setValue(field("Tag2"), -1);
    const db::Dataset &scenario = *dm.tPrv;
    // This must precede the script, which takes RATE from the rate of the line's currency.
    if (set.fieldByName(field("PrvDet_ConvertInd")).asInt() == InputCurrency)
        set.setValue(field("PrvDet_ConvertCurr"), scenario.fieldByName(field("Prv_def_Curr")).asInt());
    // An empty formula would leave "Result := ;" in the script, so it counts as zero.
    if (set.fieldByName(field("PrvDet_Formula")).asString().isEmpty())
        set.setValue(field("PrvDet_Formula"), QStringLiteral("0"));

    const QDate today = QDate::currentDate();
    const QString script =
        LineScript(ScriptVariables::fromScenario(scenario),
                   dm.GetRateOnDate(scenario.fieldByName(field("Prv_def_Curr")).asInt(), today),
                   dm.GetRateOnDate(set.fieldByName(field("PrvDet_ConvertCurr")).asInt(), today),
                   set.fieldByName(field("PrvDet_Formula")).asString());
    const formula::FormulaResult result = Evaluate(script);
    // CalcValueS tells a real zero from a failure: both store 0 here, but only the failure carries
    // CalcError, which BalanceState and the display look at.
    set.setValue(field("CalcValueN"), result.ok ? result.value : 0.0);
    set.setValue(field("CalcValueS"), QString::fromLatin1(result.ok ? CalcOk : CalcError));
    TDM::StampRecord(set);
}

void tPrvListNewRecord(db::Dataset &set)
{
    set.setValue(field("PrvDate"), QDateTime::currentDateTime());
    set.setValue(field("PrvPlan"), 0);
}

void qPrvListCalcFields(db::Dataset &set)
{
    // Copies the looked-up scenario and group names into calculated fields of the journal, then
    // splits the posting's date into year, month, weekday and day. Without a valid date, the date
    // parts are left unset.
    set.setValue(field("txt_copy_Prv"), set.fieldByName(field("txtPrv")).asString());
    set.setValue(field("txt_copyPrvParent"), set.fieldByName(field("txtPrvParent")).asString());
    const QDateTime date = set.fieldByName(field("PrvDate")).asDateTime();
    if (!date.isValid())
        return;
    set.setValue(field("fYear"), QString::number(date.date().year()));
    set.setValue(field("fMonth"), MonthName(date.date().month()));
    // Qt counts weekdays from Monday = 1 to Sunday = 7, so a Friday takes the text "lg_Week5".
    const int weekday = date.date().dayOfWeek();
    set.setValue(field("txtDayWeek"), weekday >= 1 && weekday <= 7
                                          ? tx::text(QStringLiteral("lg_Week") + QString::number(weekday))
                                          : QStringLiteral("???"));
    set.setValue(field("DateOnly"), date.date());
}

namespace {

// Adds the lookup and calculated fields and sets the handlers. The handlers keep a reference to
// dm, so the data module must outlive its datasets' use of them, and every table named here must
// exist when this runs.
void bindPostingRules(TDM &dm)
{
    using db::FieldType;
    db::Table &tPrv = *dm.tPrv;
    db::Table &lines = *dm.tPrvDetail;
    const QString code = QStringLiteral("CODE");
    const QString moneyKey = QStringLiteral("ID");
    const QString projectKey = QStringLiteral("Id_Dolg");
    const QString projectTitle = QStringLiteral("Dolg_Text_Thema");
    const QString clientKey = QStringLiteral("ID_CLIENT_NOP");

    tPrv.addCalculatedField(field("img_Tree"), FieldType::Integer);
    tPrv.addLookupField(field("txt_defProject"), FieldType::String, 128, field("Id_DefProject"), *dm.tblDolg,
                        projectKey, projectTitle);
    tPrv.addLookupField(field("txt_defClient"), FieldType::String, 128, field("Id_DefClient"),
                        *dm.Table_NOP_Client, clientKey, field("Name"));
    tPrv.addLookupField(field("txtCurrency"), FieldType::String, 16, field("Prv_def_Curr"), *dm.Table_Money,
                        moneyKey, code);
    tPrv.onNewRecord = [&dm](db::Dataset &set) { tPrvNewRecord(dm, set); };
    tPrv.beforePost = [&dm](db::Dataset &set) { tPrvBeforePost(dm, set); };
    tPrv.beforeDelete = [&dm](db::Dataset &set) { tPrvBeforeDelete(dm, set); };
    // Picks the tree picture: index 0 for a group, 2 for a scenario.
    tPrv.onCalcFields = [](db::Dataset &set) {
        set.setValue(field("img_Tree"), set.fieldByName(field("ISFOLDER")).asString() == Folder ? 0 : 2);
    };

    lines.addLookupField(field("txt_Shet"), FieldType::String, 128, field("Id_Schet"), *dm.Table_Schet,
                         QStringLiteral("ID"), field("SchetName"));
    lines.addLookupField(field("txt_Nop"), FieldType::String, 128, field("Id_Nop"), *dm.Table_nop_free,
                         QStringLiteral("ID_NOP"), field("DESCR"));
    lines.addLookupField(field("txtCurrency"), FieldType::String, 16, field("PrvDet_ConvertCurr"),
                         *dm.Table_Money, moneyKey, code);
    lines.addLookupField(field("txtProject"), FieldType::String, 128, field("Tag2"), *dm.tblDolg, projectKey,
                         projectTitle);
    lines.addCalculatedField(field("CalcValue"), FieldType::String, 32);
    lines.onNewRecord = [&dm](db::Dataset &set) { tPrvDetailNewRecord(dm, set); };
    lines.beforePost = [&dm](db::Dataset &set) { tPrvDetailBeforePost(dm, set); };
    // Makes the display text of a line's value: 1234.5678 is rounded to three decimals and shown
    // as 1234.568 with digit grouping. The error text appears if the last calculation failed, and
    // also while the current tree row is a group.
    lines.onCalcFields = [&dm](db::Dataset &set) {
        const bool group = dm.tPrv && dm.tPrv->isActive() && !dm.tPrv->isEmpty() &&
                           dm.tPrv->fieldByName(field("ISFOLDER")).asString() == Folder;
        if (set.fieldByName(field("CalcValueS")).asString() == QLatin1String(CalcOk) && !group)
            set.setValue(field("CalcValue"),
                         formatFloat(RoundDigits(set.fieldByName(field("CalcValueN")).asDouble(), 3),
                                     QStringLiteral(",0.###")));
        else
            set.setValue(field("CalcValue"), tx::err_txt());
    };

    // The posting table and the journal get the same lookups and the same defaults for new
    // records.
    for (db::Table *postings : {dm.tPrvList.get(), dm.qPrvList.get()}) {
        postings->addLookupField(field("txtPrv"), FieldType::String, 128, field("Id_Prv"), tPrv,
                                 QStringLiteral("Prv_id"), field("Prv_Name"));
        postings->addLookupField(field("txtCurrency"), FieldType::String, 16, field("PrvCurr"),
                                 *dm.Table_Money, moneyKey, code);
        postings->addLookupField(field("txt_defProject"), FieldType::String, 128, field("Id_Prj"),
                                 *dm.tblDolg, projectKey, projectTitle);
        postings->addLookupField(field("txt_defClient"), FieldType::String, 128, field("Id_Client"),
                                 *dm.Table_NOP_Client, clientKey, field("Name"));
        postings->onNewRecord = [](db::Dataset &set) { tPrvListNewRecord(set); };
    }

    db::Table &journal = *dm.qPrvList;
    journal.addLookupField(field("imd_Ind"), FieldType::Integer, 0, field("Id_Prv"), tPrv,
                           QStringLiteral("Prv_id"), field("Img_ind"));
    journal.addLookupField(field("id_ParentPrv"), FieldType::Integer, 0, field("Id_Prv"), tPrv,
                           QStringLiteral("Prv_id"), field("Id_Parent"));
    // A chained lookup: the posting leads to its scenario, the scenario to its parent id, and that
    // id, itself the lookup field added just before, to the group's name.
    journal.addLookupField(field("txtPrvParent"), FieldType::String, 128, field("id_ParentPrv"), tPrv,
                           QStringLiteral("Prv_id"), field("Prv_Name"));
    journal.addCalculatedField(field("txt_copy_Prv"), FieldType::String, 128);
    journal.addCalculatedField(field("txt_copyPrvParent"), FieldType::String, 128);
    journal.addCalculatedField(field("fYear"), FieldType::String, 16);
    journal.addCalculatedField(field("fMonth"), FieldType::String, 32);
    journal.addCalculatedField(field("txtDayWeek"), FieldType::String, 32);
    journal.addCalculatedField(field("DateOnly"), FieldType::Date);
    journal.onCalcFields = [](db::Dataset &set) { qPrvListCalcFields(set); };
}

} // namespace

// Only queues the rules; they take effect when the data module runs its datasetBinders, so call
// this before that happens.
void installPostingRules(TDM &dm)
{
    // The mark is kept on the data module itself, so each one gets the rules once. A second binder
    // would add the same fields to its tables again.
    const char *marker = "postingRulesInstalled";
    if (dm.property(marker).toBool())
        return;
    dm.setProperty(marker, true);
    dm.datasetBinders.push_back(bindPostingRules);
}

// ------------------------------------------------------------------ commands

bool ScenarioInUse(db::Database &dbase, int scenarioId)
{
    // EXISTS can stop at the first matching posting, so the check need not count them all.
    return dbase
               .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"tPrvList\" WHERE \"Id_Prv\" = ?1)"),
                       {scenarioId})
               .toInt() != 0;
}

// Chooses the parent for a new row from the focused one. With group 12 inside group 5 focused, a
// new folder goes under 5, and a subfolder or a scenario under 12. With scenario 12 focused
// instead, a new scenario becomes its sibling under 5. With nothing focused the row goes to the
// top level, 0.
int ParentForInsert(InsertKind kind, int focusedId, int focusedParent, bool focusedIsFolder)
{
    if (focusedId < 1)
        return 0;
    switch (kind) {
    case InsertKind::Folder:
        return focusedParent;
    case InsertKind::SubFolder:
        return focusedId;
    case InsertKind::Scenario:
        return focusedIsFolder ? focusedId : focusedParent;
    }
    return 0;
}

// Deletes one row of the tree with its lines, unless postings use it. Children are not deleted but
// move up to the deleted row's parent, which is why only the row itself is checked for use.
DeleteResult DeleteScenario(TDM &dm, int scenarioId)
{
    db::Database &dbase = dm.database();
    db::Statement row(dbase, QStringLiteral("SELECT \"Id_Parent\" FROM \"tPrv\" WHERE \"Prv_id\" = ?1"));
    row.bind(1, scenarioId);
    if (scenarioId < 1 || !row.step())
        return DeleteResult::NotFound;
    const int parent = int(row.int64(0));
    if (ScenarioInUse(dbase, scenarioId))
        return DeleteResult::InUse;
    // The three statements belong together: a partial run could leave a scenario without its
    // lines, or children under a parent that is gone.
    db::Transaction transaction(dbase);
    dbase.exec(QStringLiteral("DELETE FROM \"tPrvDetail\" WHERE \"Prv_id\" = ?1"), {scenarioId});
    // If the row names itself as parent, its children go to the top level; otherwise they would
    // hang under the row being deleted.
    dbase.exec(QStringLiteral("UPDATE \"tPrv\" SET \"Id_Parent\" = ?1 WHERE \"Id_Parent\" = ?2"),
               {parent == scenarioId ? 0 : parent, scenarioId});
    dbase.exec(QStringLiteral("DELETE FROM \"tPrv\" WHERE \"Prv_id\" = ?1"), {scenarioId});
    transaction.commit();
    return DeleteResult::Deleted;
}

// Copies a scenario with its lines and answers the new key, or nothing if the source does not
// exist. The copy goes last among the source's siblings; for a group, the rows beneath it are not
// copied.
std::optional<int> CopyScenario(TDM &dm, int scenarioId)
{
    db::Database &dbase = dm.database();
    // The same list names the target columns and the selected ones, so the two cannot fall out of
    // step. A column added to the table is copied only if it is added here too.
    const QString copied = QStringLiteral(
        "\"Id_Parent\", \"ISFOLDER\", \"Id_DefProject\", \"Id_DefClient\", \"Img_ind\", \"Prv_Name\", "
        "\"Prv_def_Curr\", \"Prv_def_VarName\", \"Prv_def_Value\", \"Prv_Var1_Name\", \"Prv_Var1_Val\", "
        "\"Prv_Var2_Name\", \"Prv_Var2_Val\", \"Prv_Var3_Name\", \"Prv_Var3_Val\"");
    db::Statement source(dbase, QStringLiteral("SELECT \"Id_Parent\" FROM \"tPrv\" WHERE \"Prv_id\" = ?1"));
    source.bind(1, scenarioId);
    if (scenarioId < 1 || !source.step())
        return std::nullopt;
    const int parent = int(source.int64(0));
    db::Transaction transaction(dbase);
    dbase.exec(
        QStringLiteral("INSERT INTO \"tPrv\" (") + copied +
            QStringLiteral(", \"Prv_Sort\", \"TxtState\", \"GUID\", \"LastModif\") SELECT ") + copied +
            QStringLiteral(", ?2, ?3, ?4, ?5 FROM \"tPrv\" WHERE \"Prv_id\" = ?1"),
        {scenarioId,
         nextSort(dbase, QStringLiteral("SELECT MAX(\"Prv_Sort\") FROM \"tPrv\" WHERE \"Id_Parent\" = ?1"),
                  parent),
         StateEmpty(), TDM::NewGuid(), QDateTime::currentDateTime()});
    // Must be read before the lines are inserted, since each insert replaces the last id.
    const int copy = int(dbase.lastInsertId());
    // The keys are gathered first and the query is closed before copying starts, because the
    // copies go into the same table that it reads.
    QList<qint64> sourceLines;
    {
        db::Statement lines(dbase,
                            QStringLiteral("SELECT \"PrvDet_id\" FROM \"tPrvDetail\" WHERE \"Prv_id\" = ?1 "
                                           "ORDER BY \"PrvDet_Sort\", \"PrvDet_id\""));
        lines.bind(1, scenarioId);
        while (lines.step())
            sourceLines << lines.int64(0);
    }
    // The copied lines are numbered afresh from 1 in their shown order: sort numbers 3, 7, 7
    // become 1, 2, 3, with the line's key deciding between equals.
    int sort = 0;
    for (qint64 line : sourceLines) {
        // The last calculated value and fault mark are copied as stored, without a new evaluation.
        // Tag1 and Tag2 start at 0 and -1, so the copied line has no project of its own.
        dbase.exec(
            QStringLiteral(
                "INSERT INTO \"tPrvDetail\" (\"Prv_id\", \"PrvDet_Type\", \"Id_Nop\", \"Id_Schet\", "
                "\"PrvDet_Sort\", \"PrvDet_ConvertInd\", \"PrvDet_ConvertCurr\", \"PrvDet_Formula\", "
                "\"CalcValueN\", \"CalcValueS\", \"Tag1\", \"Tag2\", \"GUID\", \"LastModif\") "
                "SELECT ?2, \"PrvDet_Type\", \"Id_Nop\", \"Id_Schet\", ?3, \"PrvDet_ConvertInd\", "
                "\"PrvDet_ConvertCurr\", \"PrvDet_Formula\", \"CalcValueN\", \"CalcValueS\", 0, -1, ?4, ?5 "
                "FROM \"tPrvDetail\" WHERE \"PrvDet_id\" = ?1"),
            {line, copy, ++sort, TDM::NewGuid(), QDateTime::currentDateTime()});
    }
    transaction.commit();
    return copy;
}

// Exchanges the sort numbers of two lines: with 2 and 5 they become 5 and 2, and no other line is
// touched. Answers false, changing nothing, for equal or non-positive keys or if either line is
// missing.
bool SwapLineSort(db::Database &dbase, int lineA, int lineB)
{
    if (lineA == lineB || lineA < 1 || lineB < 1)
        return false;
    const QVariant sortA = dbase.scalar(
        QStringLiteral("SELECT \"PrvDet_Sort\" FROM \"tPrvDetail\" WHERE \"PrvDet_id\" = ?1"), {lineA});
    const QVariant sortB = dbase.scalar(
        QStringLiteral("SELECT \"PrvDet_Sort\" FROM \"tPrvDetail\" WHERE \"PrvDet_id\" = ?1"), {lineB});
    // Existence is checked by a separate count, so a line whose sort number is NULL still counts
    // as present.
    const bool existsA =
        dbase.scalar(QStringLiteral("SELECT COUNT(*) FROM \"tPrvDetail\" WHERE \"PrvDet_id\" = ?1"), {lineA})
            .toInt();
    const bool existsB =
        dbase.scalar(QStringLiteral("SELECT COUNT(*) FROM \"tPrvDetail\" WHERE \"PrvDet_id\" = ?1"), {lineB})
            .toInt();
    if (!existsA || !existsB)
        return false;
    // Both numbers were read beforehand, so the second update does not depend on the first. The
    // transaction keeps a half-done swap, with both lines on one number, from being stored.
    db::Transaction transaction(dbase);
    const QString update =
        QStringLiteral("UPDATE \"tPrvDetail\" SET \"PrvDet_Sort\" = ?1 WHERE \"PrvDet_id\" = ?2");
    dbase.exec(update, {sortB, lineA});
    dbase.exec(update, {sortA, lineB});
    transaction.commit();
    return true;
}

} // namespace provide
