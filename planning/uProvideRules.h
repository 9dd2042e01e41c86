#pragma once
// Posting scenarios: the formula scripts, the balance check, and the data
// module's rules on the scenario tables ("tPrv", "tPrvDetail") and the
// postings tables ("tPrvList" and its journal qPrvList), plus the scenario
// editor's commands that are plain data work (copy, swap, delete).
//
// The rules attach to the data module through installPostingRules(dm),
// which adds a dataset binder; it must run before the data module connects
// (the program's start-up and the tests call it once).
#include "FormulaEvaluator.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class TDM;

namespace db {
class Dataset;
class Database;
} // namespace db

namespace provide {

// Line types and currency modes of a scenario line.
constexpr int DebitLine = 1;
constexpr int CreditLine = 255;
constexpr int InputCurrency = 1; // the line uses the scenario's input currency
constexpr int OwnCurrency = 77;  // the line has a currency of its own

// The scenario's state texts ("TxtState").
QString StateBalanced();   // "Проводка сбалансирована, всё ОК!"
QString StateUnbalanced(); // "Проводка не сбалансирована!"
QString StateFaulty();     // "Проводка содержит ошибки!"
QString StateEmpty();      // "Проводка пуста..."
// A line's cached evaluation ("CalcValueS").
inline constexpr const char *CalcOk = "OK";
inline constexpr const char *CalcError = "<ERROR>";

// A whole-number field of the settings row ("Client", "Shet"): the data
// module's open row, else the file; 0 when there is none. `field` is one of
// our own field names, never user text.
int SettingsInt(TDM &dm, const QString &field);

// ---- formula scripts

// A number as the scripts write it: fixed point, six decimals, a point,
// a leading minus, whatever the locale.
QString ScriptNumber(double value);

// What a scenario gives every script: its input variable and its three
// variables with their formulas (texts inserted as stored).
struct ScriptVariables {
    QString inputName = QStringLiteral("Value");
    double inputValue = 0.0;
    QString names[3] = {QStringLiteral("Var1"), QStringLiteral("Var2"), QStringLiteral("Var3")};
    QString formulas[3] = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    // From a row holding the scenario fields ("Prv_def_VarName", ...): the
    // current row of tPrv, its edit buffer included.
    static ScriptVariables fromScenario(const db::Dataset &scenario);
};

// The sixteen-line script of a line's amount (lines joined by LF, none
// after the last).
QString LineScript(const ScriptVariables &vars, double inputRate, double lineRate, const QString &formula);
// The eight-line script of one scenario variable: only the input variable
// and the input rate are declared.
QString VariableScript(const QString &inputName, double inputValue, double inputRate, const QString &formula);

// The evaluator the rules call; tests may put another in place (null: the
// built-in one).
const formula::FormulaEvaluator &evaluator();
void setEvaluator(const formula::FormulaEvaluator *evaluator);
formula::FormulaResult Evaluate(const QString &script);
// Why a script failed, for the user: the evaluator's reason and the text
// from the fault to the end of its line ("Ожидался конец выражения: \",3\""), or
// only the reason where no text applies. Empty for a success.
QString FaultText(const formula::FormulaResult &result, const QString &script);

// ---- balance check

struct LineBalance {
    int type = DebitLine; // DebitLine adds, anything else subtracts
    double rate = 1.0;    // the line currency's rate today (into the base currency)
    double value = 0.0;   // "CalcValueN"
    bool faulty = false;  // "CalcValueS" is "<ERROR>"
};
// The state text of a scenario with these lines: empty, faulty, or the sum
// in the base currency rounded half up to one decimal against 0.
QString BalanceState(const QList<LineBalance> &lines);

// ---- rules

// Adds the scenario and postings rules and fields to the data module's
// binders (once per data module).
void installPostingRules(TDM &dm);

// The rules themselves, public for tests.
void tPrvNewRecord(TDM &dm, db::Dataset &set);
void tPrvBeforePost(TDM &dm, db::Dataset &set);
void tPrvBeforeDelete(TDM &dm, db::Dataset &set);
void tPrvDetailNewRecord(TDM &dm, db::Dataset &set);
void tPrvDetailBeforePost(TDM &dm, db::Dataset &set);
void tPrvListNewRecord(db::Dataset &set);
void qPrvListCalcFields(db::Dataset &set);

// ---- scenario commands

// Whether a posting uses the scenario.
bool ScenarioInUse(db::Database &dbase, int scenarioId);

// The parent a new row takes, by command, from the focused node (none:
// focusedId 0).
enum class InsertKind { Folder, SubFolder, Scenario };
int ParentForInsert(InsertKind kind, int focusedId, int focusedParent, bool focusedIsFolder);

// Deletes a scenario with its lines, or a group, in one transaction. A
// scenario used by a posting is refused (InUse; nothing changes). The
// scenarios and groups inside a deleted group move up to its parent, so none
// is left pointing at a missing group.
enum class DeleteResult { Deleted, InUse, NotFound };
DeleteResult DeleteScenario(TDM &dm, int scenarioId);

// Copies a scenario (same name, parent, defaults and variables; not the
// note, the sort number or the state) with its lines in their order,
// renumbered 1, 2, 3 (their own projects are not copied). One transaction;
// answers the copy's "Prv_id" (nothing when the source is missing). The
// copy's state reads "Проводка пуста..." until it is saved.
std::optional<int> CopyScenario(TDM &dm, int scenarioId);

// Exchanges the sort numbers of two lines (one transaction); false when
// either is missing or they are the same line.
bool SwapLineSort(db::Database &dbase, int lineA, int lineB);

} // namespace provide
