/*
 * Holds a posting's operation rows in a memory table, fills them from a scenario's formulas, and
 * writes them back together with the affected project balances. The usual path is to set the
 * header, load() the stored rows, change them by hand or through generate(), and then save(),
 * which ends by loading again so that inserted rows get their keys. Hooks on the table supply
 * defaults, normalise posted rows and note changes and deletions; m_loading keeps the first three
 * of these quiet while stored rows are read. Rows belong to a posting through id_PrvList, so
 * header.id must be right before load() or save(). Creating and deleting a whole posting bypass
 * the memory table and work on the data module and the database.
 */
#include "uMovePrvRules.h"

#include "DataModule.h"
#include "EditNOpRules.h"
#include "MemTable.h"
#include "Servis.h"
#include "uProvideRules.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QUuid>

namespace moveprv {

namespace {

QString name(const char *text)
{
    return QString::fromLatin1(text);
}

// Collects the distinct projects of a posting's stored rows. It has to run before rows are deleted
// or rewritten, because afterwards the projects they used to belong to can no longer be found.
QSet<int> projectsOf(db::Database &dbase, qint64 postingId)
{
    QSet<int> projects;
    db::Statement rows(dbase,
                       QStringLiteral("SELECT DISTINCT \"SysTag1\" FROM \"NOpM\" WHERE \"id_PrvList\" = ?1"));
    rows.bind(1, postingId);
    while (rows.step()) {
        // Zero and -1, which rows carry when they have no project, are dropped, so no balance is
        // computed for them.
        if (rows.int64(0) > 0)
            projects.insert(int(rows.int64(0)));
    }
    return projects;
}

// The scenario line as generation reads it.
struct ScenarioLine {
    qint64 id = 0;
    int type = provide::DebitLine;
    int article = 0;
    int account = 0;
    // InputCurrency makes the row take the posting's currency; any other value makes it take
    // convertCurrency.
    int convertInd = provide::InputCurrency;
    int convertCurrency = 1;
    QString formula;
    // True when the stored check result of the formula equals CalcOk. generate() evaluates such
    // lines and reports the others as failures without trying them.
    bool cachedOk = false;
    int articleType = 0;
    // The value 1 makes the row take ownProject instead of the posting's project. It is copied to
    // the row's CS, where writeRows() tests it again.
    int ownProjectFlag = 0;
    int ownProject = -1;
    QString articleName;
};

// Returns the scenario's lines in sort order and fills the input name and the three variables of
// `vars`; the input value is left to the caller. A scenario that is not found gives an empty list,
// and generate() then removes the rows it holds.
QList<ScenarioLine> readLines(db::Database &dbase, int scenarioId, provide::ScriptVariables &vars)
{
    QList<ScenarioLine> lines;
    {
        db::Statement scenario(
            dbase, QStringLiteral("SELECT \"Prv_def_VarName\", \"Prv_Var1_Name\", \"Prv_Var1_Val\", "
                                  "\"Prv_Var2_Name\", \"Prv_Var2_Val\", \"Prv_Var3_Name\", "
                                  "\"Prv_Var3_Val\" FROM \"tPrv\" WHERE \"Prv_id\" = ?1"));
        scenario.bind(1, scenarioId);
        if (!scenario.step())
            return lines;
        vars.inputName = scenario.text(0);
        for (int i = 0; i < 3; ++i) {
            // Names and formulas alternate after column 0: for i = 1 the name is column 3 and the
            // formula column 4.
            vars.names[i] = scenario.text(1 + 2 * i);
            vars.formulas[i] = scenario.text(2 + 2 * i);
        }
    }
    // The left join keeps a line whose article is not in NOp. PrvDet_id breaks ties between equal
    // sort numbers, so the positions come out the same on a repeated generation.
    db::Statement query(
        dbase, QStringLiteral("SELECT D.\"PrvDet_id\", D.\"PrvDet_Type\", D.\"Id_Nop\", D.\"Id_Schet\", "
                              "D.\"PrvDet_ConvertInd\", D.\"PrvDet_ConvertCurr\", D.\"PrvDet_Formula\", "
                              "D.\"CalcValueS\", N.\"TYPE_NOP\", D.\"Tag1\", D.\"Tag2\", N.\"DESCR\" "
                              "FROM \"tPrvDetail\" D INNER JOIN \"tPrv\" P ON (D.\"Prv_id\" = P.\"Prv_id\") "
                              "LEFT JOIN \"NOp\" N ON (D.\"Id_Nop\" = N.\"ID_NOP\") "
                              "WHERE D.\"Prv_id\" = ?1 ORDER BY D.\"PrvDet_Sort\", D.\"PrvDet_id\""));
    query.bind(1, scenarioId);
    while (query.step()) {
        ScenarioLine line;
        line.id = query.int64(0);
        line.type = int(query.int64(1));
        line.article = int(query.int64(2));
        line.account = int(query.int64(3));
        line.convertInd = int(query.int64(4));
        line.convertCurrency = int(query.int64(5));
        line.formula = query.text(6);
        line.cachedOk = query.text(7) == QLatin1String(provide::CalcOk);
        line.articleType = int(query.int64(8));
        line.ownProjectFlag = int(query.int64(9));
        line.ownProject = query.isNull(10) ? -1 : int(query.int64(10));
        line.articleName = query.text(11);
        lines << line;
    }
    return lines;
}

// The rows the user deleted, as far as they still belong to the posting.
void deleteRemovedRows(db::Database &dbase, qint64 postingId, const QList<qint64> &deleted)
{
    for (qint64 id : deleted) {
        // The Split rows go first, because their condition looks up the NOpM row that the next
        // statement deletes. Both statements test the posting as well, so an ID that now belongs
        // to another posting is left alone.
        dbase.exec(QStringLiteral("DELETE FROM \"Split\" WHERE \"ID_NOP_M\" = ?1 AND ?1 IN "
                                  "(SELECT \"ID_NOP_M\" FROM \"NOpM\" WHERE \"id_PrvList\" = ?2)"),
                   {id, postingId});
        dbase.exec(QStringLiteral("DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?1 AND \"id_PrvList\" = ?2"),
                   {id, postingId});
    }
}

// The insert and the update of an operation row from the rows' data fields
// (all but the key), and which fields they take in order.
struct RowStatements {
    QString insertSql;
    QString updateSql;
    // Entry i supplies placeholder i + 1 in both statements, so values must be bound in this
    // order.
    QList<int> fieldIndexes;
};

// Builds both texts once for a whole save. With two data fields A and B besides the key, the
// insert takes ?1 and ?2, and the update sets A = ?1 and B = ?2 where the key is ?3 and the
// posting ?4.
RowStatements rowStatements(const db::MemTable &rows)
{
    RowStatements out;
    QStringList columns;
    for (int i = 0; i < rows.fieldCount(); ++i) {
        const db::Field &field = rows.field(i);
        // Lookup and calculated fields have no column in NOpM. The key is left out so that the
        // database assigns it on insert and an update cannot change it.
        if (field.isData() && field.name() != QLatin1String("ID_NOP_M")) {
            columns << db::quoteIdentifier(field.name());
            out.fieldIndexes << i;
        }
    }
    QStringList placeholders;
    QStringList assignments;
    for (int i = 0; i < columns.size(); ++i) {
        placeholders << QStringLiteral("?%1").arg(i + 1);
        assignments << columns[i] + QStringLiteral(" = ?%1").arg(i + 1);
    }
    const int keyPlaceholder = int(columns.size()) + 1;
    out.insertSql = QStringLiteral("INSERT INTO \"NOpM\" (") + columns.join(QStringLiteral(", ")) +
                    QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) +
                    QStringLiteral(")");
    // The two arg() calls apply to the last literal alone, since a member call binds tighter than
    // +. The column names and numbers joined before it are not searched for place markers.
    out.updateSql = QStringLiteral("UPDATE \"NOpM\" SET ") + assignments.join(QStringLiteral(", ")) +
                    QStringLiteral(" WHERE \"ID_NOP_M\" = ?%1 AND \"id_PrvList\" = ?%2")
                        .arg(keyPlaceholder)
                        .arg(keyPlaceholder + 1);
    return out;
}

// Inserts the new rows and updates the kept ones, with the header's memo
// (when copied), project (unless the row has its own) and posting.
void writeRows(db::Database &dbase, const db::MemTable &rows, const PostingHeader &header, bool copyMemo)
{
    const RowStatements sql = rowStatements(rows);
    // Taken once, so the rows written by one save share the same LastModif.
    const QDateTime now = QDateTime::currentDateTime();
    const int keyField = rows.fieldByName(name("ID_NOP_M")).index();
    const int memoField = rows.fieldByName(name("MEMO")).index();
    const int csField = rows.fieldByName(name("CS")).index();
    const int projectField = rows.fieldByName(name("SysTag1")).index();
    const int postingField = rows.fieldByName(name("id_PrvList")).index();
    const int lastModifField = rows.fieldByName(name("LastModif")).index();
    for (int row = 0; row < rows.recordCount(); ++row) {
        db::Params values;
        for (int index : sql.fieldIndexes) {
            // The header's values replace what is bound, not what the memory table holds; the
            // table shows them after save() has loaded the rows again.
            QVariant value = rows.valueAt(row, index);
            if (index == memoField && copyMemo)
                value = header.memo;
            else if (index == projectField && rows.valueAt(row, csField).toInt() != 1)
                value = header.project;
            else if (index == postingField)
                value = header.id;
            else if (index == lastModifField)
                value = now;
            values << value;
        }
        // A row without a stored key reads as 0 here and is inserted; a positive key means an
        // update.
        const qint64 id = rows.valueAt(row, keyField).toLongLong();
        if (id > 0) {
            // These fill the two placeholders after the last column. An update whose key no longer
            // belongs to this posting matches nothing and raises no error.
            values << id << header.id;
            dbase.exec(sql.updateSql, values);
        } else {
            dbase.exec(sql.insertSql, values);
        }
    }
}

} // namespace

// ------------------------------------------------------------------ texts

QString LockedText()
{
    return QStringLiteral("Сохранение задним числом запрещено (Запрет на редактирование)!");
}

QString RegenerateQuestion()
{
    return QStringLiteral("ВНИМАНИЕ! Проводка будет создана заново.\nПродолжить?");
}

// Gives a heading and then a line per failure: position 2, article "Rent" and error "x" become "
// № 2 [Rent]: x". An empty list still gives the heading, so test for failures before showing the
// text.
QString FailuresText(const QList<LineFailure> &failures)
{
    QStringList lines{
        QStringLiteral("Не удалось вычислить суммы строк проводки, их суммы оставлены прежними:")};
    for (const LineFailure &failure : failures) {
        lines << QStringLiteral("  № %1 %2: %3")
                     .arg(failure.position)
                     .arg(failure.article.isEmpty()
                              ? QString()
                              : QStringLiteral("[") + failure.article + QStringLiteral("]"))
                     .arg(failure.error);
    }
    return lines.join(QLatin1Char('\n'));
}

// The lock is read again on each call, so a result is not carried over from an earlier one.
bool IsLocked(TDM &dm, const QDateTime &date, const QDateTime &now)
{
    return editnop::EditLock::read(dm).covers(date, now);
}

// Reads the dataset's current row, which must exist. A null project becomes -1, the value that
// rows use for having none.
PostingHeader PostingHeader::fromRow(const db::Dataset &postings)
{
    PostingHeader header;
    header.id = postings.fieldByName(name("Id_PrvList")).asInt64();
    header.date = postings.fieldByName(name("PrvDate")).asDateTime();
    header.scenario = postings.fieldByName(name("Id_Prv")).asInt();
    const db::Field &project = postings.fieldByName(name("Id_Prj"));
    header.project = project.isNull() ? -1 : project.asInt();
    header.client = postings.fieldByName(name("Id_Client")).asInt();
    header.value = postings.fieldByName(name("PrvValue")).asDouble();
    header.currency = postings.fieldByName(name("PrvCurr")).asInt();
    header.memo = postings.fieldByName(name("PrvMemo")).asString();
    header.plan = postings.fieldByName(name("PrvPlan")).asInt();
    return header;
}

// ------------------------------------------------------------------ rows

PostingRows::PostingRows(TDM &dm) : m_dm(dm), m_table(std::make_unique<db::MemTable>())
{
    db::MemTable &rows = *m_table;
    rows.setName(QStringLiteral("Table1"));
    // The columns come from the database catalogue, so a column added to NOpM is loaded and saved
    // without a change here. An AutoInc column becomes a plain Integer, which leaves the key of a
    // new row empty until the database has assigned one.
    for (const db::FieldDef &def : dm.database().catalogue().table(QStringLiteral("NOpM")).fields)
        rows.addField(def.name, def.type == db::FieldType::AutoInc ? db::FieldType::Integer : def.type,
                      def.size);
    using db::FieldType;
    rows.addLookupField(name("SchetText"), FieldType::String, 128, name("Schet"), *dm.Table_Schet, name("ID"),
                        name("SchetName"));
    rows.addLookupField(name("NOpText"), FieldType::String, 128, name("ID_NOP"), *dm.Table_nop_free,
                        name("ID_NOP"), name("DESCR"));
    rows.addLookupField(name("ValutaText"), FieldType::String, 16, name("Valuta"), *dm.Table_Money,
                        name("ID"), name("CODE"));
    rows.addLookupField(name("txtProject"), FieldType::String, 128, name("SysTag1"), *dm.tblDolg,
                        name("Id_Dolg"), name("Dolg_Text_Thema"));
    rows.addCalculatedField(name("Image_Type"), FieldType::Integer);
    rows.onCalcFields = [](db::Dataset &set) {
        // The picture number combines two tests: 1 or 2 for a row outside a posting, 4 or 5 for
        // one inside, the first of each pair when IN is positive. A row with OUT = 100 in posting
        // 7 gets 5.
        const bool income = set.fieldByName(name("IN")).asDouble() > 0;
        const bool posting = set.fieldByName(name("id_PrvList")).asInt() > 0;
        set.setValue(name("Image_Type"), income ? (posting ? 4 : 1) : (posting ? 5 : 2));
    };
    // Stored rows bring their own values, so defaults are skipped during load(). Rows appended by
    // generate() and appendRow() do receive them and then overwrite some.
    rows.onNewRecord = [this](db::Dataset &set) {
        if (!m_loading)
            newRowDefaults(set);
    };
    rows.beforePost = [this](db::Dataset &set) {
        if (!m_loading)
            applyRowRules(set);
    };
    rows.afterPost = [this](db::Dataset &) {
        if (!m_loading)
            m_changed = true;
    };
    rows.beforeDelete = [this](db::Dataset &set) {
        // The key has to be read before the row is gone. A row that was never saved has no key and
        // needs no deletion in the database. There is no m_loading test here; load() resets both
        // m_deleted and m_changed after emptying the table.
        const qint64 id = set.fieldByName(name("ID_NOP_M")).asInt64();
        if (id > 0)
            m_deleted << id;
        m_changed = true;
    };
    rows.open();
}

PostingRows::~PostingRows() = default;

// Runs inside append(), before the caller sets any field, so values set afterwards by appendRow()
// or generate() win over these.
void PostingRows::newRowDefaults(db::Dataset &set)
{
    set.setValue(name("DATE_M"), header.date);
    set.setValue(name("Valuta"), 1);
    if (header.client > 0) {
        const QString folder = m_dm.database()
                                   .scalar(QStringLiteral("SELECT \"ISFOLDER\" FROM \"NOpClient\" "
                                                          "WHERE \"ID_CLIENT_NOP\" = ?1"),
                                           {header.client})
                                   .toString();
        // A client marked "F" is a folder and cannot stand on an operation, so it is passed over
        // and the fallback below applies.
        if (folder != QLatin1String("F"))
            set.setValue(name("CLIENT"), header.client);
    }
    if (set.fieldByName(name("CLIENT")).asInt() < 1) {
        // The settings' client is used when the header gave none, and client 1 when the settings
        // hold nothing usable.
        const int client = provide::SettingsInt(m_dm, QStringLiteral("Client"));
        set.setValue(name("CLIENT"), client >= 1 ? client : 1);
    }
    set.setValue(name("Complete"), false);
    set.setValue(name("Curs"), 1.0);
    set.setValue(name("ImageType"), 0);
    set.setValue(name("PLAN_IND"), 0);
    set.setValue(name("SysTag1"), -1);
    set.setValue(name("CS"), 0);
}

// Normalises a row before it is posted, whether it was typed or generated. Currency 1 has rate 1
// by rule: a row with currency 0 and rate 42 ends with currency 1 and rate 1. In another currency,
// a rate of zero or less also becomes 1.
void PostingRows::applyRowRules(db::Dataset &set)
{
    db::Field &currency = set.fieldByName(name("Valuta"));
    db::Field &rate = set.fieldByName(name("Curs"));
    if (currency.asInt() < 1)
        currency.setValue(1);
    if (currency.asInt() == 1 || rate.asDouble() <= 0)
        rate.setValue(1.0);
    for (const char *side : {"IN", "OUT"}) {
        db::Field &amount = set.fieldByName(name(side));
        // A zero amount becomes null, so an unused side is stored as empty and not as 0.
        if (!amount.isNull() && amount.asDouble() == 0.0)
            amount.clear();
    }
    // Identifiers are filled in where they are missing and otherwise kept, so a row keeps its
    // identity through later edits.
    if (set.fieldByName(name("UIN")).asString().isEmpty())
        set.setValue(name("UIN"), TDM::NewGuid().left(32));
    if (set.fieldByName(name("GUID")).asString().isEmpty())
        set.setValue(name("GUID"), TDM::NewGuid());
}

void PostingRows::load()
{
    db::MemTable &rows = *m_table;
    m_loading = true;
    // Clears the flag on each way out, including the early return and an exception. Left set, it
    // would switch off defaults, row rules and change tracking for later edits.
    const auto done = qScopeGuard([this] { m_loading = false; });
    db::ControlsDisabler quiet(rows);
    rows.emptyTable();
    m_deleted.clear();
    m_failures.clear();
    m_changed = false;
    // A posting that is not stored yet has no rows to read; the table stays empty and unchanged.
    if (header.id < 1)
        return;
    db::Statement stored(m_dm.database(), QStringLiteral("SELECT * FROM \"NOpM\" WHERE \"id_PrvList\" = ?1 "
                                                         "ORDER BY \"Art_PrvDetail\", \"ID_NOP_M\""));
    stored.bind(1, header.id);
    while (stored.step()) {
        rows.append();
        for (int column = 0; column < stored.columnCount(); ++column) {
            // Values are matched by column name, so the column order of SELECT * does not matter
            // and a column without a data field is skipped.
            if (db::Field *field = rows.findField(stored.columnName(column)); field && field->isData())
                field->setValue(field->fromStorage(stored.value(column)));
        }
        rows.post();
    }
    rows.first();
}

bool PostingRows::hasRows() const
{
    return !m_table->isEmpty();
}

// Existing rows are reused in order, row n taking scenario line n, so their keys survive and
// save() updates them. With 5 rows and 3 lines two rows are deleted; with 2 rows and 3 lines one
// is appended. Nothing reaches the database before save().
QList<LineFailure> PostingRows::generate(bool keepAccounts, int digits)
{
    db::MemTable &rows = *m_table;
    if (rows.isEditing())
        rows.post();
    provide::ScriptVariables vars;
    const QList<ScenarioLine> lines = readLines(m_dm.database(), header.scenario, vars);
    vars.inputValue = header.value;

    db::ControlsDisabler quiet(rows);
    // Surplus rows go from the current one on, as the user left the cursor.
    while (rows.recordCount() > lines.size())
        rows.deleteRecord();

    // Must be collected before the main loop, which overwrites both the line ID and the account.
    // If two rows carry the same line ID, the later row's account is kept.
    QHash<qint64, int> keptAccounts;
    if (keepAccounts) {
        const int lineField = rows.fieldByName(name("id_PrvDetail")).index();
        const int accountField = rows.fieldByName(name("Schet")).index();
        for (int row = 0; row < rows.recordCount(); ++row) {
            const qint64 line = rows.valueAt(row, lineField).toLongLong();
            if (line >= 1)
                keptAccounts.insert(line, rows.valueAt(row, accountField).toInt());
        }
    }

    const QDate day = header.date.date();
    const double inputRate = m_dm.GetRateOnDate(header.currency, day);
    QList<LineFailure> failures;
    rows.first();
    int position = 1;
    for (const ScenarioLine &line : lines) {
        // Once the cursor has run past the existing rows, the remaining lines get new ones.
        if (rows.isEmpty() || rows.eof())
            rows.append();
        else
            rows.edit();
        rows.setValue(name("PLAN_IND"), 0);
        rows.setValue(name("Schet"), keptAccounts.value(line.id, line.account));
        rows.setValue(name("id_PrvDetail"), line.id);
        rows.setValue(name("DATE_M"), header.date);
        rows.setValue(name("ImageType"), line.articleType);
        const int currency =
            line.convertInd == provide::InputCurrency ? header.currency : line.convertCurrency;
        rows.setValue(name("Valuta"), currency);
        rows.setValue(name("CLIENT"), header.client);
        rows.setValue(name("CS"), line.ownProjectFlag);
        rows.setValue(name("SysTag1"), line.ownProjectFlag == 1 ? line.ownProject : header.project);
        rows.setValue(name("ID_NOP"), line.article);
        const double lineRate = m_dm.GetRateOnDate(currency, day);
        // post() may still change this: applyRowRules() forces rate 1 for currency 1 and for a
        // rate of zero or less.
        rows.setValue(name("Curs"), lineRate);
        rows.setValue(name("Art_PrvDetail"), position);
        // In both failure cases IN and OUT are not touched, while the other fields of the row are
        // still brought up to date. A newly appended row then has no amount.
        if (line.cachedOk) {
            const formula::FormulaResult result =
                provide::Evaluate(provide::LineScript(vars, inputRate, lineRate, line.formula));
            if (result.ok) {
                const double amount = RoundDigits(result.value, digits);
                // A debit line fills IN and other types fill OUT. The opposite side is cleared
                // because a reused row may have held its amount there. With 2 digits, 12.346 is
                // stored as 12.35.
                rows.setValue(name(line.type == provide::DebitLine ? "IN" : "OUT"), amount);
                rows.fieldByName(name(line.type == provide::DebitLine ? "OUT" : "IN")).clear();
            } else {
                failures << LineFailure{position, line.articleName, result.error};
            }
        } else {
            failures << LineFailure{position, line.articleName,
                                    QStringLiteral("формула строки сценария содержит ошибки")};
        }
        rows.setValue(name("id_PrvList"), header.id);
        rows.post();
        if (!rows.eof())
            rows.next();
        ++position;
    }
    rows.first();
    m_failures = failures;
    return failures;
}

// The new row is left in edit state for the user to complete. The next save(), generate() or
// appendRow() posts it.
void PostingRows::appendRow()
{
    db::MemTable &rows = *m_table;
    if (rows.isEditing())
        rows.post();
    // The position follows the highest one in use, not the row count: rows at 1, 2 and 5 give 6,
    // and an empty table gives 1.
    int last = 0;
    const int positionField = rows.fieldByName(name("Art_PrvDetail")).index();
    for (int row = 0; row < rows.recordCount(); ++row)
        last = std::max(last, rows.valueAt(row, positionField).toInt());
    rows.append();
    rows.setValue(name("PLAN_IND"), 0);
    rows.setValue(name("Schet"), provide::SettingsInt(m_dm, QStringLiteral("Shet")));
    rows.setValue(name("DATE_M"), header.date);
    rows.setValue(name("ImageType"), 0);
    rows.setValue(name("Valuta"), header.currency);
    rows.setValue(name("CLIENT"), header.client);
    rows.setValue(name("SysTag1"), header.project);
    rows.setValue(name("ID_NOP"), 0);
    rows.setValue(name("Curs"), m_dm.GetRateOnDate(header.currency, header.date.date()));
    rows.setValue(name("Art_PrvDetail"), last + 1);
    rows.setValue(name("id_PrvList"), header.id);
}

void PostingRows::deleteCurrentRow()
{
    db::MemTable &rows = *m_table;
    if (rows.isEditing())
        rows.cancel();
    if (!rows.isEmpty())
        rows.deleteRecord();
}

// Rows are deleted one at a time so that the beforeDelete hook notes their keys; save() needs them
// to delete the stored rows.
void PostingRows::deleteAllRows()
{
    db::MemTable &rows = *m_table;
    if (rows.isEditing())
        rows.cancel();
    db::ControlsDisabler quiet(rows);
    while (!rows.isEmpty())
        rows.deleteRecord();
}

void PostingRows::save(bool copyMemo)
{
    db::MemTable &rows = *m_table;
    if (rows.isEditing())
        rows.post();
    db::Database &dbase = m_dm.database();
    db::Table *postings = m_dm.tPrvList.get();
    try {
        db::Transaction transaction(dbase);
        // The posting's own pending edit is posted inside the transaction, so it is undone
        // together with the rows if a later step fails.
        if (postings && postings->isActive() && postings->isEditing())
            postings->post();
        // The header is taken from the table only when the table stands on this posting; otherwise
        // the one the editor supplied is used.
        if (postings && postings->isActive() && !postings->isEmpty() &&
            postings->fieldByName(name("Id_PrvList")).asInt64() == header.id)
            header = PostingHeader::fromRow(*postings);

        // Read before the deletes and updates, while the old projects are still stored.
        QSet<int> projects = projectsOf(dbase, header.id);
        deleteRemovedRows(dbase, header.id, m_deleted);
        writeRows(dbase, rows, header, copyMemo);
        dbase.exec(QStringLiteral("UPDATE \"NOpM\" SET \"DATE_M\" = ?1, \"CLIENT\" = ?2, \"PLAN_IND\" = ?3 "
                                  "WHERE \"id_PrvList\" = ?4"),
                   {header.date, header.client, header.plan, header.id});
        // A row moved from project 3 to 5 gives 3 before and 5 after, and both balances need
        // computing. This happens before the commit, so rows and balances are stored together or
        // not at all.
        projects.unite(projectsOf(dbase, header.id));
        for (int project : std::as_const(projects))
            m_dm.WriteProjectBalance(project);
        transaction.commit();
    } catch (...) {
        // Shows the stored posting again after the failure, unless it is still in edit, where a
        // refresh could lose the user's input. load() is not reached, so the rows and the list of
        // deletions remain for another try.
        if (postings && postings->isActive() && !postings->isEditing())
            postings->refresh();
        throw;
    }
    load();
}

// ------------------------------------------------------------------ postings

bool &KeepDateForNewPosting()
{
    static bool keep = false;
    return keep;
}

// Moves tPrv to the scenario to read its defaults, and leaves tPrvList on the new posting.
std::optional<qint64> CreatePosting(TDM &dm, int scenarioId)
{
    db::Table &scenario = *dm.tPrv;
    if (!dm.SafeLocate(&scenario, QStringLiteral("Prv_id"), scenarioId))
        return std::nullopt;
    db::Table &postings = *dm.tPrvList;
    if (!postings.isActive())
        postings.open();
    postings.append();
    postings.setValue(name("Id_Prv"), scenarioId);
    postings.setValue(name("Id_Prj"), scenario.value(name("Id_DefProject")));
    postings.setValue(name("Id_Client"), scenario.value(name("Id_DefClient")));
    postings.setValue(name("PrvCurr"), scenario.value(name("Prv_def_Curr")));
    postings.setValue(name("PrvValue"), scenario.value(name("Prv_def_Value")));
    // LastPostingDate has no time of day, so the current time is added. Otherwise PrvDate is not
    // set here.
    if (KeepDateForNewPosting() && dm.LastPostingDate.isValid())
        postings.setValue(name("PrvDate"), QDateTime(dm.LastPostingDate, QTime::currentTime()));
    postings.post();
    return postings.fieldByName(name("Id_PrvList")).asInt64();
}

bool DeletePosting(TDM &dm, qint64 postingId)
{
    db::Database &dbase = dm.database();
    if (dbase
            .scalar(QStringLiteral("SELECT COUNT(*) FROM \"tPrvList\" WHERE \"Id_PrvList\" = ?1"),
                    {postingId})
            .toInt() == 0)
        return false;
    // An edit left open would keep this table out of RefreshAfterChange(), and the deleted posting
    // would stay on show.
    if (dm.tPrvList && dm.tPrvList->isEditing())
        dm.tPrvList->cancel();
    {
        db::Transaction transaction(dbase);
        // The order matters: projects are read while the rows exist, Split rows are found through
        // NOpM and so go before it, and the posting itself goes last.
        const QSet<int> projects = projectsOf(dbase, postingId);
        dbase.exec(QStringLiteral("DELETE FROM \"Split\" WHERE \"ID_NOP_M\" IN "
                                  "(SELECT \"ID_NOP_M\" FROM \"NOpM\" WHERE \"id_PrvList\" = ?1)"),
                   {postingId});
        dbase.exec(QStringLiteral("DELETE FROM \"NOpM\" WHERE \"id_PrvList\" = ?1"), {postingId});
        dbase.exec(QStringLiteral("DELETE FROM \"tPrvList\" WHERE \"Id_PrvList\" = ?1"), {postingId});
        for (int project : projects)
            dm.WriteProjectBalance(project);
        transaction.commit();
    }
    RefreshAfterChange(dm);
    return true;
}

// Closed datasets are passed over, and so are those in edit, whose pending input must not be lost.
void RefreshAfterChange(TDM &dm)
{
    for (db::Table *set :
         {dm.tPrvList.get(), dm.qPrvList.get(), dm.Table1.get(), dm.Query1.get(), dm.tblDolg.get()}) {
        if (set && set->isActive() && !set->isEditing())
            set->refresh();
    }
}

} // namespace moveprv
