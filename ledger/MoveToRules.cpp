/*
 * Stores a transfer between two accounts as a pair of "NOpM" rows, an expense and an income, whose
 * "IsMove" fields hold each other's id. A draft starts empty or is loaded from either row of a
 * stored pair; then its currency, rate and conversion figures are worked out, it is checked, and
 * it is put into words for the confirmation. Writing puts the expense down first, because the
 * income needs its id, and closes the link last, inside one transaction that also recomputes the
 * balances of the projects involved. A partner row counts as such only when it points back, so
 * editing one transfer does not remove an unrelated operation. The same file works out an
 * account's current balance in the account's own currency.
 */
#include "MoveToRules.h"

#include "BalanceRule.h"
#include "DataModule.h"
#include "EditNOpRules.h"
#include "FormatFloat.h"
#include "Servis.h"

#include <QLocale>
#include <set>

namespace moveto {

namespace {

// Written between the user's comment and the generated text, and searched for by loadTransfer to
// get the comment back. If it changes, comments in rows already stored are no longer found.
const QString CommentJoin = QStringLiteral(" >>(");

// The comment "rent" with the text T gives "rent >>(T)". With no comment the text stands alone,
// without the join, which is how loadTransfer knows that there is no comment to restore.
QString withComment(const QString &comment, const QString &text)
{
    // An empty comment, or one blank alone, is no comment.
    if (comment > QStringLiteral(" "))
        return comment + CommentJoin + text + QStringLiteral(")");
    return text;
}

// One journal row as read back by readRow. It leaves out "GUID", so rewriteStoredExpense has to
// fetch that separately.
struct StoredRow {
    qint64 id = 0;
    int schet = 0;
    double in = 0;
    double out = 0;
    int currency = 1;
    double rate = 1;
    qint64 isMove = 0;
    // On an expense row written here this is the target account. The income row is written without
    // it.
    int sysTag2 = 0;
    // Read from "SysTag1"; above 0 it names a project whose balance has to be recomputed when the
    // row changes.
    int project = -1;
    int client = 1;
    int imageType = 0;
    int plan = 0;
    QDateTime date;
    QString memo;
    QString uin;
};

// Columns are read by position, so the numbers below must follow the order of the SELECT list. An
// id with no row gives an empty result, which each caller handles in its own way.
std::optional<StoredRow> readRow(db::Database &database, qint64 id)
{
    db::Statement row(
        database,
        QStringLiteral("SELECT \"ID_NOP_M\", \"Schet\", \"IN\", \"OUT\", \"Valuta\", \"Curs\", "
                       "\"IsMove\", \"SysTag2\", \"SysTag1\", \"CLIENT\", \"ImageType\", \"PLAN_IND\", "
                       "\"DATE_M\", \"MEMO\", \"UIN\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = :I"));
    row.bind(QStringLiteral("I"), id);
    if (!row.step())
        return std::nullopt;
    StoredRow r;
    r.id = row.int64(0);
    r.schet = int(row.int64(1));
    r.in = row.real(2);
    r.out = row.real(3);
    r.currency = int(row.int64(4));
    r.rate = row.real(5);
    r.isMove = row.int64(6);
    r.sysTag2 = int(row.int64(7));
    // NULL is told apart from 0 here: a row without a project reads as -1.
    r.project = row.isNull(8) ? -1 : int(row.int64(8));
    r.client = int(row.int64(9));
    r.imageType = int(row.int64(10));
    r.plan = int(row.int64(11));
    r.date = db::dateTimeFromSql(row.text(12));
    r.memo = row.text(13);
    r.uin = row.text(14);
    return r;
}

// The SQL must have one positional parameter, which takes the key; the result is a single value as
// text.
QString textOf(db::Database &database, const QString &sql, int key)
{
    return database.scalar(sql, {key}).toString();
}

// The dialog's before-post rule, on a row about to be written.
void normalise(QVariantMap &row)
{
    // A missing or NULL currency converts to 0, so it is caught by the same test and becomes
    // currency 1.
    const int currency = row.value(QStringLiteral("Valuta")).toInt();
    if (currency <= 0)
        row[QStringLiteral("Valuta")] = 1;
    // Runs after the currency is settled. A row with currency 0 and rate 75 first becomes currency
    // 1 and then gets rate 1, as currency 1 is stored at rate 1 whatever was passed in.
    if (row.value(QStringLiteral("Valuta")).toInt() == 1 || row.value(QStringLiteral("Curs")).toDouble() <= 0)
        row[QStringLiteral("Curs")] = 1.0;
    // The unused side is stored as 0, as every other write of an operation
    // stores it: a sum of "IN" - "OUT" in SQL reads a number, not NULL.
    for (const QString &side : {QStringLiteral("IN"), QStringLiteral("OUT")})
        if (row.value(side).isNull())
            row[side] = 0.0;
    // An identifier already in the map is kept. The income row of a transfer carries none, so it
    // gets a fresh one at every write.
    if (row.value(QStringLiteral("UIN")).toString().isEmpty())
        row[QStringLiteral("UIN")] = TDM::NewGuid().left(32);
    // A row being rewritten must bring its stored "GUID" in the map, or it would get a new
    // identity here.
    if (row.value(QStringLiteral("GUID")).toString().isEmpty())
        row[QStringLiteral("GUID")] = TDM::NewGuid();
    row[QStringLiteral("LastModif")] = QDateTime::currentDateTime();
}

// Each map key serves both as column name and as parameter name: {"IN": 5, "OUT": 0} becomes
// ("IN","OUT") VALUES (:IN,:OUT). Keys must therefore be exact column names that are also valid
// parameter names.
qint64 insertRow(db::Database &database, const QVariantMap &row)
{
    QStringList names;
    QStringList marks;
    for (auto it = row.begin(); it != row.end(); ++it) {
        names.append(db::quoteIdentifier(it.key()));
        marks.append(QLatin1Char(':') + it.key());
    }
    database.exec(
        QStringLiteral("INSERT INTO \"NOpM\" (%1) VALUES (%2)").arg(names.join(u','), marks.join(u',')), row);
    // Has to be read before anything else is inserted on this connection.
    return database.lastInsertId();
}

// Changes just the columns present in the map; the others, "IsMove" and "Complete" among them for
// a transfer, keep their stored values. The map is taken by value because the key is added to it.
void updateRow(db::Database &database, qint64 id, QVariantMap row)
{
    QStringList sets;
    for (auto it = row.begin(); it != row.end(); ++it)
        sets.append(db::quoteIdentifier(it.key()) + QStringLiteral(" = :") + it.key());
    // Added after the SET list is built, so that it is bound as a parameter without being taken
    // for a column.
    row[QStringLiteral("KeyOfRow")] = id;
    database.exec(
        QStringLiteral("UPDATE \"NOpM\" SET %1 WHERE \"ID_NOP_M\" = :KeyOfRow").arg(sets.join(u',')), row);
}

} // namespace

// Tells a stored link from a proven one. The partner must be another row, point back to this one
// and have the same "ID_NOP"; IS makes two NULLs match there. If row 10 points to 11 and 11 to 10,
// both linked and partner are 11. If 11 points to 12 instead, linked is still 11 but there is no
// partner: the LEFT JOIN keeps the row, so a broken link can be told from no link.
TransferLink transferLink(db::Database &database, qint64 id)
{
    db::Statement row(database,
                      QStringLiteral("SELECT N.\"IsMove\", P.\"ID_NOP_M\" FROM \"NOpM\" N "
                                     "LEFT JOIN \"NOpM\" P ON P.\"ID_NOP_M\" = N.\"IsMove\" "
                                     "AND P.\"ID_NOP_M\" <> N.\"ID_NOP_M\" AND P.\"IsMove\" = N.\"ID_NOP_M\" "
                                     "AND P.\"ID_NOP\" IS N.\"ID_NOP\" WHERE N.\"ID_NOP_M\" = ?1"));
    row.bind(1, id);
    TransferLink link;
    // With no such row, or with no positive "IsMove", the link is returned with its defaults.
    if (row.step() && row.int64(0) > 0) {
        link.linked = row.int64(0);
        link.partner = row.int64(1);
    }
    return link;
}

QString brokenPairEditText()
{
    return QStringLiteral("Вторая запись перевода не найдена (связь нарушена): "
                          "запись будет изменена как обычная операция.");
}

QString brokenPairDeleteText(int rows)
{
    return rows > 1 ? QStringLiteral("Вторые записи переводов не найдены (связь нарушена): "
                                     "удалены только выбранные записи, другие операции не тронуты.")
                    : QStringLiteral("Вторая запись перевода не найдена (связь нарушена): "
                                     "удалена только выбранная запись, другие операции не тронуты.");
}

// Goes through the common value of both rates: 100 at source rate 90 is 9000, which at target rate
// 75 gives 120. The rate returned is the one really used, so it is 1 when the given one was not
// positive.
Conversion fromTargetRate(double amount, double sourceRate, double targetRate)
{
    if (targetRate <= 0)
        targetRate = 1.0;
    return {amount * sourceRate / targetRate, targetRate};
}

// Keeps amount * sourceRate = converted * rate by deriving whichever figure was not typed. With
// 100 at 90 the base is 9000: a typed result of 125 gives rate 72, and a typed rate of 80 gives
// 112.5.
Conversion fromTyped(ConversionMode mode, double amount, double sourceRate, double targetRate,
                     double typedRate, double typedConverted)
{
    if (targetRate <= 0)
        targetRate = 1.0;
    const double base = amount * sourceRate;
    Conversion result{typedConverted, typedRate};
    if (mode == ConversionMode::AmountTyped) {
        // Nothing typed yet, so the target currency's own rate supplies the starting figure.
        if (result.converted == 0)
            result = fromTargetRate(amount, sourceRate, targetRate);
        // The result is still 0 when the amount is 0; the rate then stays as fromTargetRate set
        // it, and there is no division by zero.
        if (result.converted != 0)
            result.rate = base / result.converted;
    } else {
        // The fallback was made positive above, so the division below has a non-zero divisor.
        if (result.rate == 0)
            result.rate = targetRate;
        result.converted = base / result.rate;
    }
    return result;
}

// The starting draft takes its defaults from the first "Family" row. If the table is empty both
// values stay 0, which leads to a date at the start of the day and client 1.
TransferDraft newTransfer(TDM &dm, bool saveDate, const QDateTime &now)
{
    TransferDraft draft;
    int p4 = 0;
    int client = 0;
    {
        db::Statement settings(
            dm.database(),
            QStringLiteral("SELECT \"P4\", \"Client\" FROM \"Family\" ORDER BY \"Family\" LIMIT 1"));
        if (settings.step()) {
            p4 = int(settings.int64(0));
            client = int(settings.int64(1));
        }
    }
    // The remembered date wins only when the caller asks for it and one has been set. Otherwise
    // "P4" equal to 1 keeps the time of day, and another value cuts it to the start of the day.
    if (saveDate && dm.LastTransferDate.isValid())
        draft.date = dm.LastTransferDate;
    else
        draft.date = p4 == 1 ? now : now.date().startOfDay();
    draft.client = client >= 1 ? client : 1;
    return draft;
}

// Accepts the id of either row of a pair and describes the transfer from its expense side, so
// expenseId is the row that writeTransfer will later update. Throws if the row does not exist.
TransferDraft loadTransfer(db::Database &database, qint64 journalRowId)
{
    std::optional<StoredRow> row = readRow(database, journalRowId);
    if (!row)
        throw db::DbError(QStringLiteral("Операция не найдена: %1").arg(journalRowId));
    // The income side of the journal leads to its expense row; a link the
    // other row does not return leads nowhere.
    const qint64 partner = transferLink(database, row->id).partner;
    if (row->in > 0 && partner > 0) {
        if (std::optional<StoredRow> expense = readRow(database, partner))
            row = expense;
    }
    TransferDraft draft;
    draft.expenseId = row->id;
    draft.uin = row->uin;
    draft.sourceAccount = row->schet;
    draft.targetAccount = row->sysTag2;
    draft.amount = row->out;
    draft.currency = row->currency;
    draft.rate = row->rate;
    draft.date = row->date;
    draft.client = row->client;
    draft.imageType = row->imageType;
    draft.plan = row->plan;
    draft.project = row->project;
    // The memo is cut at the first join: "rent >>(T)" gives back "rent". The generated part is
    // dropped, since transferMemos builds it anew from the current names when the transfer is
    // written.
    const qsizetype join = row->memo.indexOf(CommentJoin);
    if (join >= 0) {
        QString comment = row->memo.left(join);
        while (!comment.isEmpty() && comment.back().isSpace())
            comment.chop(1);
        draft.comment = comment;
    }
    // The link is looked up again because the row may by now be the expense rather than the one
    // asked for.
    if (const qint64 incomeId = transferLink(database, row->id).partner; incomeId > 0) {
        if (std::optional<StoredRow> income = readRow(database, incomeId)) {
            // An expense row that does not name its target takes it from the income row's account.
            if (draft.targetAccount < 1)
                draft.targetAccount = income->schet;
            // No column marks a conversion; it is recognised by the two rows having different
            // currencies. The income row then holds the converted sum and the rate.
            if (income->currency != row->currency) {
                draft.convert = true;
                draft.targetCurrency = income->currency;
                draft.convertedAmount = income->in;
                draft.exchangeRate = income->rate;
            }
        }
    }
    return draft;
}

// With no expenseId writeTransfer inserts a new pair instead of updating, and the cleared uin
// makes normalise generate another. The rest, the date included, is copied from the stored
// transfer.
TransferDraft duplicateTransfer(db::Database &database, qint64 journalRowId)
{
    TransferDraft draft = loadTransfer(database, journalRowId);
    draft.expenseId = 0;
    draft.uin.clear();
    return draft;
}

// Takes the currency from the account and the rate for the draft's date, so the date should be set
// first; a later change of date does not refresh the rate by itself. With no valid date today's
// rate is used, and a currency that is not positive is looked up as 1.
void sourceAccountChosen(TDM &dm, TransferDraft &draft)
{
    draft.currency = editnop::accountCurrency(dm.database(), draft.sourceAccount);
    const int currency = draft.currency > 0 ? draft.currency : 1;
    draft.rate = dm.GetRateOnDate(currency, draft.date.isValid() ? draft.date.date() : QDate::currentDate());
}

// Returns the first failure only, with the field that should get the focus, so the order of the
// tests decides what the user is asked to mend first. An empty result means that the draft passed.
std::optional<CheckFailure> checkTransfer(const TransferDraft &draft)
{
    if (draft.amount <= 0)
        return CheckFailure{QStringLiteral("Не определена сумма перевода...!"), Focus::Amount};
    // An account 0 is no account either.
    if (draft.sourceAccount <= 0)
        return CheckFailure{QStringLiteral("Счет-Источник не определен...!"), Focus::SourceAccount};
    if (draft.targetAccount <= 0)
        return CheckFailure{QStringLiteral("Целевой Счет не определен...!"), Focus::TargetAccount};
    // The same account on both sides is allowed for a conversion, which then changes the currency
    // within one account.
    if (draft.targetAccount == draft.sourceAccount && !draft.convert)
        return CheckFailure{QStringLiteral("Целевой Счет совпадает с источником...!"), Focus::TargetAccount};
    if (draft.convert && draft.convertedAmount <= 0)
        return CheckFailure{QStringLiteral("Не определено значение конвертации валюты...!"),
                            Focus::ConvertedAmount};
    if (draft.convert && draft.exchangeRate <= 0)
        return CheckFailure{QStringLiteral("Не определено значение курса конвертации валюты...!"),
                            Focus::ExchangeRate};
    return std::nullopt;
}

TransferNames namesOf(db::Database &database, const TransferDraft &draft)
{
    TransferNames names;
    const QString currency = QStringLiteral("SELECT \"CODE\" FROM \"Money\" WHERE \"ID\" = ?");
    const QString account = QStringLiteral("SELECT \"SchetName\" FROM \"Schet\" WHERE \"ID\" = ?");
    // Uses the same fallback as normalise, so the code shown matches the currency that will be
    // stored.
    names.sourceCurrencyCode = textOf(database, currency, draft.currency > 0 ? draft.currency : 1);
    // Looked up even without a conversion; the texts below use it only when the draft converts.
    names.targetCurrencyCode = textOf(database, currency, draft.targetCurrency);
    names.sourceAccount = textOf(database, account, draft.sourceAccount);
    names.targetAccount = textOf(database, account, draft.targetAccount);
    names.client =
        textOf(database, QStringLiteral("SELECT \"Name\" FROM \"NOpClient\" WHERE \"ID_CLIENT_NOP\" = ?"),
               draft.client);
    return names;
}

QString confirmationText(const TransferDraft &draft, const TransferNames &names)
{
    // Up to 15 significant digits with no fixed number of decimals, so 1500.5 is not padded or
    // rounded to a money format.
    const QString amount = programLocale().toString(draft.amount, 'g', 15);
    const QString middle = amount + QStringLiteral("(") + names.sourceCurrencyCode + QStringLiteral(") с [") +
                           names.sourceAccount + QStringLiteral("] на [") + names.targetAccount +
                           QStringLiteral("];\nДата перевода: ") + LongDateText(draft.date.date()) +
                           QStringLiteral("\nКлиент: ") + names.client;
    // A conversion is confirmed with both of its figures: what leaves the
    // source and what arrives on the target, at which rate.
    if (draft.convert)
        return QStringLiteral("ВНИМАНИЕ! Перевод+конвертацию в [") + names.targetCurrencyCode +
               QStringLiteral("] ") + middle + QStringLiteral(";\nСписывается: ") +
               formatFloat(draft.amount, QStringLiteral(",0.###")) + QLatin1Char(' ') +
               names.sourceCurrencyCode + QStringLiteral("\nЗачисляется: ") +
               formatFloat(draft.convertedAmount, QStringLiteral(",0.##")) + QLatin1Char(' ') +
               names.targetCurrencyCode + QStringLiteral(" по курсу ") +
               formatFloat(draft.exchangeRate, QStringLiteral(",0.####")) +
               QStringLiteral(".\nВЫПОЛНИТЬ ПЕРЕВОД+КОНВЕРТАЦИЮ?");
    return QStringLiteral("ВНИМАНИЕ! Перевод ") + middle + QStringLiteral(".\nВЫПОЛНИТЬ ПЕРЕВОД?");
}

// Builds the two memos, each naming the opposite side of the transfer. The names go in as plain
// text, so renaming an account later does not alter memos already stored.
TransferMemos transferMemos(const TransferDraft &draft, const TransferNames &names)
{
    const QString toTarget =
        QStringLiteral("Перевод средств на счет \"") + names.targetAccount + QStringLiteral("\"");
    QString expense;
    QString income;
    if (draft.convert) {
        expense = QStringLiteral("Конвертация в [") + names.targetCurrencyCode + QStringLiteral("]");
        // A conversion inside one account mentions only the currency; the account is added when
        // the money also moves elsewhere.
        if (draft.sourceAccount != draft.targetAccount)
            expense = QStringLiteral("Перевод+") + expense + QStringLiteral(" средств на счет \"") +
                      names.targetAccount + QStringLiteral("\"");
        income = QStringLiteral("Конвертация из [") + names.sourceCurrencyCode + QStringLiteral("]");
    } else {
        expense = toTarget;
        income = QStringLiteral("Перевод средств со счета \"") + names.sourceAccount + QStringLiteral("\"");
    }
    return {withComment(draft.comment, expense), withComment(draft.comment, income)};
}

// The lock is tested against the draft's new date and against the stored dates of both rows.
// Testing the new date alone would let a transfer be taken out of a locked period by changing its
// date first.
bool transferLocked(TDM &dm, const TransferDraft &draft, const QDateTime &now)
{
    const editnop::EditLock lock = editnop::EditLock::read(dm);
    if (!lock.on)
        return false;
    if (lock.covers(draft.date, now))
        return true;
    // A new transfer has no stored rows, so its own date was the whole test.
    if (draft.expenseId <= 0)
        return false;
    if (lock.coversStored(dm.database(), draft.expenseId, now))
        return true;
    const qint64 income = transferLink(dm.database(), draft.expenseId).partner;
    return income > 0 && lock.coversStored(dm.database(), income, now);
}

namespace {

// A re-edited transfer: the stored expense row takes the draft, keeping its
// identifiers, and the old income row goes, but only when it is this
// transfer's own: a broken link names some other operation, which stays.
void rewriteStoredExpense(db::Database &database, const StoredRow &stored, QVariantMap expense,
                          std::set<int> &projects)
{
    // Must be read before the update: the update sets "ID_NOP", which is part of the test for a
    // partner.
    const qint64 oldIncomeId = transferLink(database, stored.id).partner;
    // The transfer may be leaving this project, whose balance then has to be recomputed along with
    // the new one's.
    if (stored.project > 0)
        projects.insert(stored.project);
    if (expense.value(QStringLiteral("UIN")).toString().isEmpty())
        expense[QStringLiteral("UIN")] = stored.uin;
    expense[QStringLiteral("GUID")] =
        database.scalar(QStringLiteral("SELECT \"GUID\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {stored.id});
    normalise(expense);
    updateRow(database, stored.id, expense);
    // Without a proven partner nothing is deleted; the caller still inserts a new income row and
    // points the expense to it.
    if (oldIncomeId < 1)
        return;
    if (std::optional<StoredRow> oldIncome = readRow(database, oldIncomeId); oldIncome) {
        // Noted before the row goes, since afterwards its project could not be found.
        if (oldIncome->project > 0)
            projects.insert(oldIncome->project);
        database.exec(QStringLiteral("DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" = :I"),
                      db::NamedParams{{QStringLiteral("I"), oldIncomeId}});
    }
}

} // namespace

// Writes the pair and returns the expense row's id. It throws on a locked transfer before anything
// is changed, and leaves running checkTransfer to the caller.
qint64 writeTransfer(TDM &dm, const TransferDraft &draft)
{
    if (transferLocked(dm, draft))
        throw db::DbError(editnop::readOnlyCaption());
    db::Database &database = dm.database();
    const TransferNames names = namesOf(database, draft);
    const TransferMemos memos = transferMemos(draft, names);
    const int project = draft.project == 0 ? -1 : draft.project;

    // The commit is reached only after both rows, the link between them and the project balances
    // have been written, so an error on the way skips it.
    db::Transaction transaction(database);
    // A set, so that a project found on both the old and the new rows is recomputed once.
    std::set<int> projects;
    if (project > 0)
        projects.insert(project);

    // "IN" is passed as NULL on purpose: normalise turns it into 0, and an update thereby
    // overwrites whatever the row held on that side.
    QVariantMap expense{{QStringLiteral("ID_NOP"), TransferArticle},
                        {QStringLiteral("Schet"), draft.sourceAccount},
                        {QStringLiteral("OUT"), draft.amount},
                        {QStringLiteral("IN"), QVariant()},
                        {QStringLiteral("Valuta"), draft.currency},
                        {QStringLiteral("Curs"), draft.rate},
                        {QStringLiteral("SysTag2"), draft.targetAccount},
                        {QStringLiteral("DATE_M"), draft.date},
                        {QStringLiteral("CLIENT"), draft.client},
                        {QStringLiteral("ImageType"), draft.imageType},
                        {QStringLiteral("PLAN_IND"), draft.plan},
                        {QStringLiteral("SysTag1"), draft.project},
                        {QStringLiteral("MEMO"), memos.expense},
                        {QStringLiteral("UIN"), draft.uin}};
    qint64 expenseId = draft.expenseId;
    // If the expense row has disappeared since the draft was loaded, the transfer is inserted as a
    // new one.
    if (std::optional<StoredRow> stored = expenseId > 0 ? readRow(database, expenseId) : std::nullopt) {
        rewriteStoredExpense(database, *stored, expense, projects);
    } else {
        // Set only on insertion; an edited expense keeps the "Complete" value it had.
        expense[QStringLiteral("Complete")] = false;
        normalise(expense);
        expenseId = insertRow(database, expense);
    }

    // The income row is always inserted anew, as the old one was removed during the rewrite. It
    // can point to the expense at once because that id is already known.
    QVariantMap income{
        {QStringLiteral("ID_NOP"), TransferArticle}, {QStringLiteral("Schet"), draft.targetAccount},
        {QStringLiteral("OUT"), QVariant()},         {QStringLiteral("DATE_M"), draft.date},
        {QStringLiteral("CLIENT"), draft.client},    {QStringLiteral("ImageType"), draft.imageType},
        {QStringLiteral("PLAN_IND"), draft.plan},    {QStringLiteral("IsMove"), expenseId},
        {QStringLiteral("SysTag1"), project},        {QStringLiteral("Complete"), false},
        {QStringLiteral("MEMO"), memos.income}};
    if (draft.convert) {
        income[QStringLiteral("Valuta")] = draft.targetCurrency;
        income[QStringLiteral("Curs")] = draft.exchangeRate > 1e-10 ? draft.exchangeRate : 1.0;
        income[QStringLiteral("IN")] = draft.convertedAmount;
    } else {
        // Without a conversion the same amount, currency and rate arrive as left the source.
        income[QStringLiteral("Valuta")] = draft.currency;
        income[QStringLiteral("Curs")] = draft.rate;
        income[QStringLiteral("IN")] = draft.amount;
    }
    normalise(income);
    const qint64 incomeId = insertRow(database, income);
    // The expense can be linked only now that the income has an id. On an edited transfer this
    // also replaces the id of the deleted income row.
    database.exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = :N WHERE \"ID_NOP_M\" = :E"),
                  db::NamedParams{{QStringLiteral("N"), incomeId}, {QStringLiteral("E"), expenseId}});
    // Comes after the rows and the link are final, and inside the transaction, so the balances are
    // committed together with the rows they depend on.
    for (const int id : projects)
        dm.WriteProjectBalance(id);
    transaction.commit();
    // Refreshed after the commit, and only when a project was touched; a table that is closed or
    // being edited is left alone.
    if (dm.tblDolg && dm.tblDolg->isActive() && !dm.tblDolg->isEditing() && !projects.empty())
        dm.tblDolg->refresh();
    return expenseId;
}

// Values everything at the current "CurCurs" of each currency, not at the rate stored in each
// operation, and divides by the account currency's rate at the end. An opening 100 at 90 is 9000;
// with 4500 in and 2700 out the total is 10800, which gives 120 in the account's currency.
SourceBalance sourceBalance(db::Database &database, int accountId)
{
    SourceBalance result;
    if (accountId <= 0)
        return result;
    double remainder = 0;
    double rate = 1;
    {
        // When the account's "Remainder_Curr" matches no currency there is no row: the opening sum
        // stays 0, the rate 1 and the code as it was by default.
        db::Statement opening(database,
                              QStringLiteral("SELECT M.\"ID\", M.\"CODE\", M.\"CurCurs\", "
                                             "TOTAL(S.\"Remainder\" * M.\"CurCurs\") "
                                             "FROM \"Money\" M INNER JOIN \"Schet\" S "
                                             "ON S.\"Remainder_Curr\" = M.\"ID\" WHERE S.\"ID\" = :A "
                                             "GROUP BY M.\"CODE\", M.\"CurCurs\", M.\"ID\""));
        opening.bind(QStringLiteral("A"), accountId);
        if (opening.step()) {
            result.currency = int(opening.int64(0));
            result.currencyCode = opening.text(1);
            rate = opening.real(2);
            remainder = opening.real(3);
        }
    }
    // TOTAL gives 0 rather than NULL when there are no operations. The inner join leaves out
    // operations whose currency is not in "Money".
    db::Statement sums(database, QStringLiteral("SELECT TOTAL(N.\"IN\" * M.\"CurCurs\"), "
                                                "TOTAL(N.\"OUT\" * M.\"CurCurs\") FROM \"NOpM\" N "
                                                "INNER JOIN \"Money\" M ON N.\"Valuta\" = M.\"ID\" "
                                                "WHERE %1 AND N.\"Schet\" = :A")
                                     .arg(datastore::countsInBalance(QStringLiteral("N"))));
    sums.bind(QStringLiteral("A"), accountId);
    double in = 0;
    double out = 0;
    if (sums.step()) {
        in = sums.real(0);
        out = sums.real(1);
    }
    if (rate <= 0)
        rate = 1.0;
    result.balance = (remainder + in - out) / rate;
    return result;
}

// The currency code is put into the format as quoted text, so its letters are not read as format
// characters. The part after the semicolon is for negative values and brings its own minus sign.
QString balanceText(const SourceBalance &balance)
{
    const QString code = balance.currencyCode;
    return formatFloat(balance.balance, QStringLiteral(",0.00'") + code + QStringLiteral("';-,0.00'") + code +
                                            QStringLiteral("'"));
}

} // namespace moveto
