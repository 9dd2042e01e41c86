/*
 * Reads, deletes and copies rows of the operations journal, and works out the texts, colours and
 * search conditions that go with them. Deletion and posting duplication follow one pattern: they
 * read the rows and the edit lock first, then write inside a single transaction that also rewrites
 * the project balances. ApplyInsertDefaults only fills a row handed to it and opens no transaction
 * itself. The clipboard texts and colours are computed from their arguments alone. A search needs
 * BuildFindScope first, because RunFind passes that scope's condition and parameters on to the
 * global SQLM.
 */
#include "JournalRules.h"

#include "ColorNumbers.h"
#include "DataModule.h"
#include "Database.h"
#include "EditNOpRules.h"
#include "FormatFloat.h"
#include "Languageconst.h"
#include "MoveToRules.h"
#include "SQLModule.h"
#include "Servis.h"
#include "Table.h"

#include <QHash>
#include <QLocale>
#include <QSet>

namespace journalrules {

namespace {

// What the delete and posting checks need to know of one "NOpM" row. The defaults stand when the
// key matches no row, so found has to be tested before the other fields mean anything.
struct RowFacts {
    bool found = false;
    QDateTime date;
    // Above zero on a transfer row, where it names the key of the other row; writePostingCopy
    // compares and rewrites it as such.
    qint64 isMove = 0;
    qint64 postingId = 0;
    // Zero or below means no project. ApplyInsertDefaults stores -1 when an article has none,
    // hence the tests for a positive number before a balance is rewritten.
    int project = 0;
};

RowFacts readRow(db::Database &dbase, qint64 id)
{
    RowFacts facts;
    db::Statement row(dbase, QStringLiteral("SELECT \"DATE_M\", \"IsMove\", \"Id_PrvList\", \"SysTag1\" "
                                            "FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?1"));
    row.bind(1, id);
    if (!row.step())
        return facts;
    facts.found = true;
    facts.date = row.value(0).toDateTime();
    facts.isMove = row.int64(1);
    facts.postingId = row.int64(2);
    facts.project = int(row.int64(3));
    return facts;
}

// Tells an existing posting from a number left on an operation after its posting is gone: the key
// is selected back, and only a result above 0 proves the row is there. Numbers below 1 are
// answered without a query.
bool postingExists(db::Database &dbase, qint64 postingId)
{
    if (postingId < 1)
        return false;
    return dbase
               .scalar(QStringLiteral("SELECT \"Id_PrvList\" FROM \"tPrvList\" WHERE \"Id_PrvList\" = ?1"),
                       {postingId})
               .toLongLong() > 0;
}

} // namespace

// Answers for a single row with the first reason that applies. The lock is tested before the
// posting, so a locked row that also belongs to a posting is reported as Locked.
DeleteCheck CheckDelete(TDM &dm, qint64 id)
{
    db::Database &dbase = dm.database();
    const RowFacts facts = readRow(dbase, id);
    if (!facts.found)
        return DeleteCheck::NotFound;
    if (editnop::EditLock::read(dm).covers(facts.date))
        return DeleteCheck::Locked;
    if (postingExists(dbase, facts.postingId))
        return DeleteCheck::Posting;
    return DeleteCheck::Allowed;
}

// Works in two phases: the loop only reads and sorts the ids, and the block after it deletes. An
// id that no longer exists is passed over and appears in none of the outcome's lists.
DeleteOutcome DeleteOperations(TDM &dm, const QList<qint64> &ids)
{
    DeleteOutcome outcome;
    db::Database &dbase = dm.database();
    const editnop::EditLock lock = editnop::EditLock::read(dm);
    QList<qint64> doomed;
    QSet<int> projects;
    // Both halves of a transfer may be selected, and each pulls in the other. With 10 and 11
    // paired, id 10 takes both and the later turn of 11 adds nothing; without the test 11 would be
    // deleted and reported twice.
    auto take = [&](qint64 id, const RowFacts &facts) {
        if (doomed.contains(id))
            return;
        doomed << id;
        if (facts.project > 0)
            projects.insert(facts.project);
    };
    for (qint64 id : ids) {
        const RowFacts facts = readRow(dbase, id);
        if (!facts.found)
            continue;
        // A posting's rows belong to the posting; a locked row cannot change.
        if (lock.covers(facts.date) || facts.postingId != 0) {
            outcome.skipped << id;
            continue;
        }
        take(id, facts);
        if (facts.isMove < 1)
            continue;
        // A transfer goes with its other row only when the two name each
        // other: a broken link names an unrelated operation, which stays.
        const moveto::TransferLink link = moveto::transferLink(dbase, id);
        const RowFacts partner = readRow(dbase, link.partner);
        if (link.partner > 0 && partner.found)
            take(link.partner, partner);
        else
            outcome.unpaired << id;
    }
    {
        // The balances are rewritten before the commit, so they are computed with the rows already
        // gone, and a failure in any statement undoes deletions and balances together.
        db::Transaction transaction(dbase);
        for (qint64 id : doomed) {
            // The receipt lines hold the operation's key, so they go first and are never left
            // pointing at a removed row.
            dbase.exec(QStringLiteral("DELETE FROM \"Split\" WHERE \"ID_NOP_M\" = ?1"), {id});
            dbase.exec(QStringLiteral("DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?1"), {id});
        }
        for (int project : projects)
            dm.WriteProjectBalance(project);
        transaction.commit();
    }
    outcome.deleted = doomed;
    outcome.projects = projects.values();
    // QSet hands out its values in no defined order; sorting gives callers a stable list.
    std::sort(outcome.projects.begin(), outcome.projects.end());
    return outcome;
}

// Last means the highest key, not the latest date, so an operation just entered with an old date
// is the one found. The inner join passes over operations whose article row is absent. With no
// match the record keeps id 0.
LastRecord FindLastRecord(TDM &dm)
{
    LastRecord record;
    db::Statement last(
        dm.database(),
        QStringLiteral("SELECT Nopm.\"ID_NOP_M\", Nopm.\"DATE_M\", Nop.\"DESCR\", Nopm.\"MEMO\", "
                       "Nopm.\"IsMove\", Nopm.\"Id_PrvList\" FROM \"NOpM\" Nopm "
                       "INNER JOIN \"NOp\" Nop ON (Nopm.\"ID_NOP\" = Nop.\"ID_NOP\") "
                       "ORDER BY Nopm.\"ID_NOP_M\" DESC LIMIT 1"));
    if (!last.step())
        return record;
    record.id = last.int64(0);
    record.date = last.value(1).toDateTime();
    record.article = last.text(2);
    record.memo = last.text(3);
    record.isMove = last.int64(4);
    record.postingId = last.int64(5);
    return record;
}

QString LastRecordQuestion(const LastRecord &record)
{
    QString text = tx::lg_DelPay() + record.article + tx::lg_ot() + LongDateText(record.date.date());
    // An empty memo adds neither the extra line nor an empty pair of parentheses.
    if (!record.memo.isEmpty())
        text += QStringLiteral("\n(") + record.memo + QLatin1Char(')');
    return text;
}

QString DeleteOneQuestion(const QString &article, const QDate &date)
{
    return tx::lg_Delfrom() + article + tx::lg_Del() + LongDateText(date);
}

QString LockedDeleteText()
{
    return QStringLiteral("Удаление запрещено (Запрет на редактирование)!");
}
QString EmptyBaseText()
{
    return tx::lg_ClearBase();
}
QString PostingRefusedText()
{
    return QStringLiteral("Запись создана проводкой: удалите ее в журнале проводок.");
}
QString DeleteSeveralQuestion(int count)
{
    return tx::lg_DelGr1() + QString::number(count) + tx::lg_DelGr2();
}

// The stored number is returned only after both the operation and its posting have been found, so
// a nonzero answer names a posting that existed at the time of the call.
qint64 PostingOfOperation(TDM &dm, qint64 operationId)
{
    db::Database &dbase = dm.database();
    const RowFacts facts = readRow(dbase, operationId);
    return facts.found && postingExists(dbase, facts.postingId) ? facts.postingId : 0;
}

QString EditSeveralQuestion(int count, const QString &focusedArticle)
{
    return tx::lg_EditGr1() + QString::number(count) + tx::lg_EditGr2() + focusedArticle + tx::lg_EditGr3();
}

QString PostingNotFoundText()
{
    return QStringLiteral("Дублируемая проводка не найдена... очень странно!");
}
QString PostingCopyHiddenText()
{
    return QStringLiteral("Созданный дубликат проводки не доступен!");
}

namespace {

// The fields of a table a copy takes over as they stand: all but the key,
// the stamps, the exchange identifier and the ones the copy sets itself.
QStringList copiedColumns(const db::TableDef &table, const QStringList &excluded)
{
    QStringList columns;
    for (const db::FieldDef &field : table.fields) {
        // Names are compared without regard to case because the spelling varies: this code itself
        // writes both "id_PrvList" and "Id_PrvList".
        if (field.type == db::FieldType::AutoInc || excluded.contains(field.name, Qt::CaseInsensitive))
            continue;
        // The order follows the catalogue. The caller uses the same list on the INSERT and the
        // SELECT side, so each value lands in its own column.
        columns << db::quoteIdentifier(field.name);
    }
    return columns;
}

// What a posting copy reads before it writes: the posting's date and its
// operations, each date already moved out of the edit lock (NULL keeps the
// stored one).
struct PostingOriginal {
    // Filled by position in readPostingOriginal. The first two fields have the same type, so
    // swapping them would mix up key and link without a compile error.
    struct Operation {
        qint64 id;
        qint64 isMove;
        QVariant date;
        int project;
    };
    QVariant postingDate;
    std::vector<Operation> operations;
};

// Returns nothing when the posting is absent. A posting without operations still gives a result,
// with an empty list.
std::optional<PostingOriginal> readPostingOriginal(TDM &dm, qint64 postingId, const QDateTime &now)
{
    db::Database &dbase = dm.database();
    const editnop::EditLock lock = editnop::EditLock::read(dm);
    // A date the lock covers moves to now; nothing (NULL) keeps the stored one.
    auto movedDate = [&](const QVariant &stored) {
        // `now` is passed to covers so that an empty stored date is judged as the present moment.
        const QDateTime date = db::dateTimeFromSql(stored.toString());
        return lock.covers(date, now) ? QVariant(now) : QVariant();
    };

    PostingOriginal original;
    {
        db::Statement source(
            dbase, QStringLiteral("SELECT \"PrvDate\" FROM \"tPrvList\" WHERE \"Id_PrvList\" = ?1"));
        source.bind(1, postingId);
        if (postingId < 1 || !source.step())
            return std::nullopt;
        original.postingDate = movedDate(source.value(0));
    }
    // Ordering by key makes the copies come out in the originals' order, as
    // PostingCopy::operations promises.
    db::Statement rows(dbase, QStringLiteral("SELECT \"ID_NOP_M\", \"IsMove\", \"DATE_M\", \"SysTag1\" "
                                             "FROM \"NOpM\" WHERE \"id_PrvList\" = ?1 "
                                             "ORDER BY \"ID_NOP_M\""));
    rows.bind(1, postingId);
    while (rows.step())
        original.operations.push_back(
            {rows.int64(0), rows.int64(1), movedDate(rows.value(2)), int(rows.int64(3))});
    return original;
}

// The two copying inserts. Parameters: ?1 the copied row's key, ?2 the new
// GUID, ?3 the stamp, ?4 the moved date (NULL keeps it), ?5 the new
// exchange identifier when the table has one, ?6 the new posting (operations).
struct CopyStatements {
    QString posting;
    QString operation;
    bool postingUin = false;
    bool operationUin = false;
};

// The posting copies a fixed list of fields, while the operations copy every catalogue column that
// is not excluded, so a column added to "NOpM" is carried over without a change here.
CopyStatements copyStatements(const db::Catalogue &catalogue)
{
    const QStringList stamps{QStringLiteral("GUID"), QStringLiteral("LastModif"), QStringLiteral("UIN")};
    const QStringList postingFields{QStringLiteral("Id_Prv"),    QStringLiteral("Id_Prj"),
                                    QStringLiteral("Id_Client"), QStringLiteral("PrvCurr"),
                                    QStringLiteral("PrvValue"),  QStringLiteral("PrvMemo")};
    QStringList postingColumns;
    for (const QString &field : postingFields)
        postingColumns << db::quoteIdentifier(field);
    CopyStatements copy;
    // "UIN" may be absent from a table, so its name and its ?5 are put into the SQL together or
    // not at all. The two flags tell writePostingCopy whether a real identifier has to be bound.
    copy.postingUin = catalogue.table(QStringLiteral("tPrvList")).fieldIndex(QStringLiteral("UIN")) >= 0;
    const db::TableDef &operations = catalogue.table(QStringLiteral("NOpM"));
    copy.operationUin = operations.fieldIndex(QStringLiteral("UIN")) >= 0;
    // "IsMove" is left out so that a copy does not start with the original's link;
    // writePostingCopy sets it once all the copies have keys.
    const QStringList operationColumns =
        copiedColumns(operations, stamps + QStringList{QStringLiteral("id_PrvList"), QStringLiteral("IsMove"),
                                                       QStringLiteral("DATE_M")});

    auto uinColumn = [](bool has) { return has ? QStringLiteral(", \"UIN\"") : QString(); };
    auto uinValue = [](bool has) { return has ? QStringLiteral(", ?5") : QString(); };
    // Columns and values are matched by position: "PrvDate", "GUID", "LastModif" must stay in the
    // same order as ?4, ?2, ?3. COALESCE takes the moved date when there is one and otherwise the
    // date of the copied row.
    copy.posting = QStringLiteral("INSERT INTO \"tPrvList\" (") + postingColumns.join(QStringLiteral(", ")) +
                   QStringLiteral(", \"PrvDate\", \"GUID\", \"LastModif\"") + uinColumn(copy.postingUin) +
                   QStringLiteral(") SELECT ") + postingColumns.join(QStringLiteral(", ")) +
                   QStringLiteral(", COALESCE(?4, \"PrvDate\"), ?2, ?3") + uinValue(copy.postingUin) +
                   QStringLiteral(" FROM \"tPrvList\" WHERE \"Id_PrvList\" = ?1");
    copy.operation = QStringLiteral("INSERT INTO \"NOpM\" (") + operationColumns.join(QStringLiteral(", ")) +
                     QStringLiteral(", \"DATE_M\", \"GUID\", \"LastModif\", \"id_PrvList\"") +
                     uinColumn(copy.operationUin) + QStringLiteral(") SELECT ") +
                     operationColumns.join(QStringLiteral(", ")) +
                     QStringLiteral(", COALESCE(?4, \"DATE_M\"), ?2, ?3, ?6") + uinValue(copy.operationUin) +
                     QStringLiteral(" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?1");
    return copy;
}

// The exchange identifier keeps the first 32 characters of a new GUID,
// as the operation rules give it.
QString newUin()
{
    return TDM::NewGuid().left(32);
}

// The copy's writes, in one transaction: the posting row, its operations,
// the transfer links between the copies, the projects' balances.
PostingCopy writePostingCopy(TDM &dm, qint64 postingId, const PostingOriginal &original,
                             const CopyStatements &statements, const QDateTime &now)
{
    db::Database &dbase = dm.database();
    PostingCopy copy;
    QSet<int> projects;
    db::Transaction transaction(dbase);
    {
        db::Statement insert(dbase, statements.posting);
        // These four values fill ?1 to ?4 in order; ?5 is bound separately because the statement
        // may not contain it.
        insert.bindAll(db::Params{postingId, TDM::NewGuid(), now, original.postingDate});
        if (statements.postingUin)
            insert.bind(5, newUin());
        insert.step();
        // Read directly after the insert, before the next insert changes the last key.
        copy.postingId = dbase.lastInsertId();
    }
    // Maps each original key to its copy's key. It is complete only after the first loop, which is
    // why the links need a second one: while 10 is being copied, the copy of its partner 11 does
    // not exist yet.
    QHash<qint64, qint64> copyOf;
    for (const PostingOriginal::Operation &operation : original.operations) {
        db::Statement insert(dbase, statements.operation);
        // The empty value holds the place of ?5 so that the new posting's key lands on ?6. A fresh
        // identifier replaces it when the table has the column.
        insert.bindAll(
            db::Params{operation.id, TDM::NewGuid(), now, operation.date, QVariant(), copy.postingId});
        if (statements.operationUin)
            insert.bind(5, newUin());
        insert.step();
        const qint64 id = dbase.lastInsertId();
        copyOf.insert(operation.id, id);
        copy.operations << id;
        if (operation.project > 0)
            projects.insert(operation.project);
    }
    // A transfer inside the posting links the two copies; a link that leads
    // out of the posting is not copied (it would tie the copy to the
    // original's partner, which a delete of the copy would then take along),
    // nor is one the other row does not return: two copies would then claim
    // one partner, and deleting one of them would take the other's along.
    for (const PostingOriginal::Operation &operation : original.operations) {
        // With originals 10 and 11 naming each other and copies 20 and 21, row 20 gets 21 and row
        // 21 gets 20. The link is checked on the originals, since a copy has none until this
        // UPDATE.
        if (operation.isMove > 0 && copyOf.contains(operation.isMove) &&
            moveto::transferLink(dbase, operation.id).partner == operation.isMove)
            dbase.exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ?1 WHERE \"ID_NOP_M\" = ?2"),
                       {copyOf.value(operation.isMove), copyOf.value(operation.id)});
    }
    // Runs after the inserts so that the balances count the new operations, and before the commit
    // so that both stand or fall together.
    for (int project : projects)
        dm.WriteProjectBalance(project);
    transaction.commit();
    return copy;
}

} // namespace

// The same `now` goes to the reading and the writing half, so moved dates and stamps of all the
// copied rows agree. An unknown posting is answered before a transaction is opened.
std::optional<PostingCopy> DuplicatePosting(TDM &dm, qint64 postingId, const QDateTime &now)
{
    const std::optional<PostingOriginal> original = readPostingOriginal(dm, postingId, now);
    if (!original)
        return std::nullopt;
    return writePostingCopy(dm, postingId, *original, copyStatements(dm.database().catalogue()), now);
}

// The order of the steps is a ranking, because a later one overwrites an earlier one: the projects
// tab's project replaces the article's default project.
void ApplyInsertDefaults(TDM &dm, db::Table &row, const InsertRequest &request)
{
    // Cleared on every call, so a project preset by an earlier insert does not carry over to this
    // row.
    dm.PresetProjectForEditor = 0;
    if (request.fromArticlesPanel && request.panelArticle > 0) {
        db::Table &articles = *dm.Table_nop_free;
        const QVariant folder =
            articles.lookup(QStringLiteral("ID_NOP"), request.panelArticle, QStringLiteral("ISFOLDER"));
        // A folder, or a lookup that gives nothing, leaves the row without any of the article's
        // values.
        if (folder.isValid() && folder.toString() != QLatin1String("F")) {
            const auto field = [&](const char *name) {
                return articles.lookup(QStringLiteral("ID_NOP"), request.panelArticle,
                                       QString::fromLatin1(name));
            };
            row.setValue(QStringLiteral("ID_NOP"), request.panelArticle);
            row.setValue(QStringLiteral("ImageType"), field("TYPE_NOP").toInt());
            const int project = field("Tag1").toInt();
            row.setValue(QStringLiteral("SysTag1"), project != 0 ? project : -1);
            const double amount = field("DefSumm").toDouble();
            // The default amount goes to one side only: 500 is written to "IN" when "SysTag3" is 1
            // and to "OUT" otherwise. A zero amount leaves both fields untouched.
            if (amount != 0.0)
                row.setValue(field("SysTag3").toInt() == 1 ? QStringLiteral("IN") : QStringLiteral("OUT"),
                             amount);
        }
    }
    // A deal of the projects tab belongs to its project from the start.
    if (request.project > 0 && !request.fromInsertCommand) {
        row.setValue(QStringLiteral("SysTag1"), request.project);
        dm.PresetProjectForEditor = request.project;
    }
    if (request.planned)
        row.setValue(QStringLiteral("PLAN_IND"), 1);

    // The settings table may be closed or empty; the default is then 0, meaning no account.
    const int defaultAccount = dm.Table_FirmInfo->isActive() && !dm.Table_FirmInfo->isEmpty()
                                   ? dm.Table_FirmInfo->fieldByName(QStringLiteral("Shet")).asInt()
                                   : 0;
    // The first usable source wins. With a filter of -1 and a default of 3 the row gets 3; a deal
    // whose project has account 0 falls through to the filter.
    int account = defaultAccount;
    if (request.projectDeal && request.projectAccount >= 1)
        account = request.projectAccount;
    else if (request.accountFilter > 0)
        account = request.accountFilter;
    if (account > 0)
        row.setValue(QStringLiteral("Schet"), account);
    // Called even when account is 0, in which case the filter's currency is the one to fall back
    // on.
    editnop::presetAccountCurrency(dm, row, account, request.filterCurrency);
}

std::optional<QDate> PeriodEndAfterInsert(const QDateTime &rowDate, const QDate &periodEnd)
{
    if (!rowDate.isValid() || !periodEnd.isValid())
        return std::nullopt;
    // Counted from the midnight that begins the end day. With an end of 10 June, a row at 09:00
    // that day is 32400 seconds on and answers 10 June, 12 June 00:00 is exactly 172800 and
    // answers 12 June, and one second later answers nothing.
    const qint64 seconds = periodEnd.startOfDay().secsTo(rowDate);
    if (seconds > 0 && seconds <= 2 * 86400)
        return rowDate.date();
    return std::nullopt;
}

QString CopyNumber(const QVariant &value, int decimals)
{
    if (!value.isValid() || value.isNull() || value.toString().isEmpty())
        return {};
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return value.toString();
    // "0.00" and "0.####": the point of a mask stands for the program's
    // decimal comma, and a mask without "," groups nothing.
    const QString places =
        decimals >= 0 ? QString(decimals, QLatin1Char('0')) : QString(-decimals, QLatin1Char('#'));
    // 2 gives the mask "0.00" and -4 gives "0.####"; 0 leaves places empty and uses plain "0", so
    // no point is left dangling.
    return formatFloat(number, places.isEmpty() ? QStringLiteral("0") : QStringLiteral("0.") + places);
}

QString CopyText(const QStringList &header, const QList<QStringList> &rows)
{
    // A tab or line break inside a cell would start a new column or row when pasted, so each
    // becomes a space.
    auto clean = [](QString cell) {
        return cell.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    };
    QStringList lines;
    auto line = [&](const QStringList &cells) {
        QStringList out;
        for (const QString &cell : cells)
            out << clean(cell);
        lines << out.join(QLatin1Char('\t'));
    };
    if (!header.isEmpty())
        line(header);
    for (const QStringList &row : rows)
        line(row);
    // The last line gets a break too, so one header and two rows end in three breaks. Without any
    // lines the text is empty.
    return lines.join(QLatin1Char('\n')) + (lines.isEmpty() ? QString() : QStringLiteral("\n"));
}

// With neither header nor rows the result is still an empty table element, unlike CopyText, which
// then gives an empty string.
QString CopyHtml(const QStringList &header, const QList<QStringList> &rows)
{
    QString html = QStringLiteral("<table>");
    if (!header.isEmpty()) {
        html += QStringLiteral("<tr>");
        for (const QString &cell : header)
            html += QStringLiteral("<th>") + cell.toHtmlEscaped() + QStringLiteral("</th>");
        html += QStringLiteral("</tr>");
    }
    for (const QStringList &row : rows) {
        html += QStringLiteral("<tr>");
        for (const QString &cell : row)
            html += QStringLiteral("<td>") + cell.toHtmlEscaped() + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

// Colours are laid on in layers, later ones winning: the article's own font colour replaces the
// planned grey.
CellColours RowCellColours(bool planned, int imageType, qint64 articleBackground, qint64 articleFont)
{
    const QColor white = toQColor(tcolor::clWhite);
    CellColours colours{white, toQColor(tcolor::clBlack)};
    if (planned)
        colours.font = toQColor(tcolor::clAppWorkSpace);
    // The window colours mean that the article sets none of its own. The cast keeps the low 32
    // bits, so a number stored as negative still matches the unsigned constant.
    if (quint32(articleBackground) != tcolor::clWindow)
        colours.background = toQColor(articleBackground);
    if (quint32(articleFont) != tcolor::clWindowText)
        colours.font = toQColor(articleFont);
    // Tested after the article's colour is applied, so a shade fills only a background that is
    // still white; an article set to white itself is shaded as well.
    if (colours.background == white) {
        if (imageType == 1 || imageType == 4)
            colours.background = toQColor(tcolor::clInfoBk);
        else if (imageType == 3)
            colours.background = QColor(237, 241, 250);
    }
    // Text in the colour of its background would be invisible, for instance when a planned row's
    // grey meets an article background of the same grey.
    if (colours.background == colours.font)
        colours.background = toQColor(tcolor::clBtnFace);
    return colours;
}

// The planned state is judged first, so a planned row on a weekend keeps the planned colours.
// Today itself is not past, and an invalid date is neither past nor a weekend.
CellColours DateCellColours(bool planned, const QDate &date, const QDate &today)
{
    const bool past = date.isValid() && date < today;
    if (planned)
        return past ? CellColours{Qt::red, Qt::yellow} : CellColours{Qt::yellow, Qt::gray};
    // dayOfWeek counts Monday as 1, so 6 and 7 are Saturday and Sunday.
    const bool weekend = date.isValid() && date.dayOfWeek() >= 6;
    if (weekend)
        return past ? CellColours{QColor(143, 137, 197), Qt::white}
                    : CellColours{QColor(133, 77, 166), Qt::white};
    return past ? CellColours{Qt::gray, Qt::white} : CellColours{QColor(96, 96, 96), Qt::white};
}

QStringList FindKinds()
{
    return {QStringLiteral("комментарию"), QStringLiteral("статье"), QStringLiteral("проекту"),
            QStringLiteral("клиенту"), QStringLiteral("прим.проводки")};
}

bool IsSearchText(const QString &text)
{
    // Only a single blank is turned down besides empty text; two blanks already count as a search.
    return !text.isEmpty() && text != QStringLiteral(" ");
}

FindScope BuildFindScope(const QString &accountCondition, bool startTicked, bool endTicked,
                         const QDate &start, const QDate &end)
{
    FindScope scope;
    // The parentheses keep an OR inside the account condition from mixing with the AND parts added
    // below, and "1 = 1" keeps the SQL valid when there is no account condition.
    scope.condition = QLatin1Char('(') +
                      (accountCondition.trimmed().isEmpty() ? QStringLiteral("1 = 1") : accountCondition) +
                      QLatin1Char(')');
    const QString field = QStringLiteral("\"Nopm\".\"DATE_M\"");
    if (endTicked) {
        scope.condition += QStringLiteral(" AND (") + field + QStringLiteral(" < :FindEnd)");
        // An end of 31 May becomes "before 1 June", which takes in every time of day on the 31st.
        // Each parameter is added only together with the clause that uses it.
        scope.params.insert(QStringLiteral("FindEnd"), end.addDays(1));
    }
    if (startTicked) {
        scope.condition += QStringLiteral(" AND (") + field + QStringLiteral(" >= :FindStart)");
        scope.params.insert(QStringLiteral("FindStart"), start);
    }
    return scope;
}

// An empty answer can mean that there is no SQL module or that the search was cleared. The scope's
// rows function is passed on without being called here.
QString RunFind(const FindScope &scope, int kind, const QString &text)
{
    if (!SQLM)
        return {};
    if (!IsSearchText(text)) {
        SQLM->ClearSearch();
        return {};
    }
    return SQLM->BuildFindCondition(scope.condition, kind, text, scope.params, scope.rows);
}

} // namespace journalrules
