// The rules the shared tables apply by themselves: the shared save rules,
// operations with their project balances, articles, clients, accounts,
// periods, planner rows, receipt lines, the settings row and the automatic
// backup on close.
#include "BalanceRule.h"
#include "CommandBoundary.h"
#include "CreateMissingTables.h"
#include "DataModule.h"
#include "FormatFloat.h"
#include "Languageconst.h"
#include "MainServices.h"
#include "Messages.h"
#include "OperationTotals.h"
#include "PauseUnit.h"
#include "RateServiceAddresses.h"
#include "ReceiptLineLock.h"
#include "SchemaCatalogue.h"
#include "Servis.h"
#include "SqlText.h"
#include "ViewContext.h"

#include <QDateTime>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>

namespace {

// Fills in new rows, corrects rows just before they are saved, works out display columns and
// brings dependent data up to date after a save or delete. The longest path is an operation's:
// before an edit or delete its project is noted in ProjectRememberedForBalance, and afterwards
// that project's balance is summed again from the operations and written to "Dolg". A
// DeferredProjectBalances object collects such projects during a batch of saves until its write()
// is called. The handlers also draw on shared state of the module and the view, such as
// NewParentID, the currency rates and the settings row.
const QString Folder = QStringLiteral("F");

// The day number of a date as the settings row stores it (days since
// 30 December 1899).
int dayNumber(const QDate &date)
{
    // 30 December 1899 itself is 0, so 1 January 1900 gives 2. DBBeforeDisconnect subtracts two of
    // these numbers to get whole days between backups.
    return int(QDate(1899, 12, 30).daysTo(date));
}

QDateTime startOfDay(const QDate &date)
{
    return QDateTime(date, QTime(0, 0));
}

// Only an exact "F" marks a folder; an empty mark or any other letter, such as the "S" given to
// clients, counts as an ordinary row.
bool isFolder(const db::Dataset &set)
{
    return set.fieldByName(QStringLiteral("ISFOLDER")).asString() == Folder;
}

// A rate used as a divisor: one that is not above a tiny bound counts as 1.
double divisorRate(double rate)
{
    // An amount with a zero or negative rate is shown undivided instead of as infinity: 1500 at
    // rate 0 stays 1500.
    return rate > 1e-9 ? rate : 1.0;
}

} // namespace

// ---------------------------------------------------------------- shared rules

void TDM::PostBeforeClose(db::Dataset &set)
{
    // An open edit is posted before the table closes, so it passes through the same save rules as
    // any other post.
    if (set.isEditing())
        set.post();
}

// Logs the failure, tells the user and ends the save with Abort. What happens to the typed values
// depends on whether the table is listed in m_keepEdits.
db::PostErrorAction TDM::PostError(db::Dataset &set, const std::exception &error)
{
    qWarning("saving %s: %s", qPrintable(set.name()), error.what());
    // Tables are compared by address, so the list has to hold pointers to the very dataset objects
    // that raise the error.
    const bool keep = std::find(m_keepEdits.begin(), m_keepEdits.end(), &set) != m_keepEdits.end();
    if (keep) {
        // The edit stays open here, so the user can correct the values and save again.
        msg::error(SaveFailedText(error));
    } else {
        msg::error(tx::lg_ErrorPost() + QStringLiteral("\n\n") + QString::fromUtf8(error.what()));
        // Elsewhere the edit is dropped, which takes the table out of edit mode with the row as
        // last stored.
        set.cancel();
    }
    return db::PostErrorAction::Abort;
}

// Reads one number of the settings row from whichever source is at hand: the table when it is
// open, otherwise the database itself. With no row, no database or a field the catalogue does not
// know, the result is 0, so callers must treat 0 as "not set".
int TDM::settingsInt(const QString &field) const
{
    if (Table_FirmInfo && Table_FirmInfo->isActive())
        return Table_FirmInfo->isEmpty() ? 0 : Table_FirmInfo->fieldByName(field).asInt();
    if (!m_db)
        return 0;
    // The field name is one of our own constants, never user text.
    const db::FieldDef *def = m_db->catalogue().table(QStringLiteral("Family")).field(field);
    // An unknown field ends here with 0, before any SQL is built. The query below uses the name as
    // the catalogue spells it, not as the caller did.
    if (!def)
        return 0;
    return m_db
        ->scalar(QStringLiteral("SELECT %1 FROM \"Family\" ORDER BY \"Family\" LIMIT 1")
                     .arg(db::quoteIdentifier(def->name)))
        .toInt();
}

// Gives one more than the highest "SysTag1" of the table: 15 after a highest of 14, and 1 for an
// empty table. The number is only read, not reserved, so it counts as used once a row carrying it
// is saved.
int TDM::nextSortNumber(const QString &table)
{
    // An empty table gives no maximum, counted as 0.
    const QString canonical = database().resolveTable(table);
    // Statements are kept under the resolved table name, so different spellings of one table share
    // a single prepared statement.
    std::unique_ptr<db::Statement> &read = m_sortNumberReads[canonical];
    if (!read)
        read = std::make_unique<db::Statement>(
            database(),
            QStringLiteral("SELECT IFNULL(MAX(\"SysTag1\"), 0) FROM %1").arg(db::quoteIdentifier(canonical)));
    // Reset however the reading ends, so that the kept statement holds
    // nothing of the book.
    const auto done = qScopeGuard([&read] { read->reset(); });
    return (read->step() ? read->value(0) : QVariant()).toInt() + 1;
}

// ---------------------------------------------------------------- operations

void TDM::Table1NewRecord(db::Dataset &set)
{
    // With P4 at 1 a new operation carries the time of day; otherwise it is dated midnight at the
    // start of today. A valid SavedOperationDate then replaces either one, which is why it is
    // tested second.
    const QDate today = QDate::currentDate();
    set.setValue(QStringLiteral("DATE_M"),
                 settingsInt(QStringLiteral("P4")) == 1 ? QDateTime::currentDateTime() : startOfDay(today));
    if (SavedOperationDate.isValid())
        set.setValue(QStringLiteral("DATE_M"), SavedOperationDate);
    set.setValue(QStringLiteral("Valuta"), 1);

    // The journal's client, unless it names a group of clients.
    if (view && view->filterClientId > 0) {
        db::Statement client(database(), QStringLiteral("SELECT \"ISFOLDER\" FROM \"NOpClient\" C "
                                                        "WHERE \"ID_CLIENT_NOP\" = :M"));
        client.bind(QStringLiteral("M"), view->filterClientId);
        // A client that is not found gives an empty mark and is therefore still set; only a group
        // is passed over and left to the default below.
        const QString folderMark = client.step() ? client.text(0) : QString();
        if (folderMark != Folder)
            set.setValue(QStringLiteral("CLIENT"), view->filterClientId);
    }
    // Reached when the journal names no client or names a group. The settings row supplies the
    // default, and client 1 stands in when that is below 1 as well.
    if (set.fieldByName(QStringLiteral("CLIENT")).asInt() < 1) {
        const int defaultClient = settingsInt(QStringLiteral("Client"));
        set.setValue(QStringLiteral("CLIENT"), defaultClient >= 1 ? defaultClient : 1);
    }
    set.setValue(QStringLiteral("Complete"), false);
    set.setValue(QStringLiteral("Curs"), 1.0);
    set.setValue(QStringLiteral("ImageType"), 0);
    set.setValue(QStringLiteral("PLAN_IND"), 0);
    // -1 means no project: rememberProject and Table1AfterPost act only on numbers above 0.
    set.setValue(QStringLiteral("SysTag1"), -1);
}

// Brings an operation into the form the sums rely on: a currency with a positive rate, no empty
// amounts, a memo without trailing blanks and an exchange identifier.
void TDM::Table1BeforePost(db::Dataset &set)
{
    StampRecord(set);
    db::Field &currency = set.fieldByName(QStringLiteral("Valuta"));
    db::Field &rate = set.fieldByName(QStringLiteral("Curs"));
    // The currency is settled before the rate, because currency 1 forces the rate to 1. An
    // operation with currency 0 and rate 30 is thus stored with currency 1 and rate 1; one in
    // currency 2 keeps its 30.
    if (currency.asInt() <= 0)
        currency.setValue(1);
    if (currency.asInt() == 1)
        rate.setValue(1.0);
    if (rate.asDouble() <= 0)
        rate.setValue(1.0);

    // An amount left empty is stored as 0, as every other write of the
    // operations stores it: a reader of the file that sums "IN" - "OUT" in
    // SQL gets a number, not NULL.
    for (const QString &side : {QStringLiteral("IN"), QStringLiteral("OUT")}) {
        db::Field &amount = set.fieldByName(side);
        if (amount.isNull())
            amount.setValue(0.0);
    }

    db::Field &memo = set.fieldByName(QStringLiteral("MEMO"));
    if (!memo.isNull()) {
        QString text = memo.asString();
        qsizetype end = text.size();
        // Everything up to and including the blank counts as trailing, so tabs and line ends go
        // too, while blanks at the front stay. The field is written only when something was cut,
        // so an unchanged memo is not set again.
        while (end > 0 && text.at(end - 1) <= QLatin1Char(' '))
            --end;
        if (end != text.size())
            memo.setValue(text.left(end));
    }

    // The exchange identifier, once given, never changes; the field keeps
    // the first 32 characters of the braced form.
    db::Field &uin = set.fieldByName(QStringLiteral("UIN"));
    if (uin.asString().isEmpty())
        uin.setValue(NewGuid());
}

// Notes the project an operation belongs to before the row changes. After an edit the row shows
// only the new project, and after a delete there is no row to ask, so the old project's balance
// could not be brought up to date without this.
void TDM::rememberProject(db::Dataset &set)
{
    const int project = set.fieldByName(QStringLiteral("SysTag1")).asInt();
    if (project <= 0)
        return;
    ProjectRememberedForBalance = project;
    if (qDolgOstatok) {
        // The query is closed before it gets its new parameter, so its next opening reads the
        // balance of this project.
        qDolgOstatok->close();
        qDolgOstatok->setParam(QStringLiteral("D"), project);
    }
}

void TDM::Table1BeforeEdit(db::Dataset &set)
{
    rememberProject(set);
}

void TDM::Table1BeforeDelete(db::Dataset &set)
{
    rememberProject(set);
}

// Deletes made through this second dataset need the same note, since RefreshOst takes the project
// from ProjectRememberedForBalance and not from the dataset.
void TDM::Query1BeforeDelete(db::Dataset &set)
{
    rememberProject(set);
}

// Runs inside the save's transaction: the balances commit with the row.
void TDM::Table1AfterPost(db::Dataset &set)
{
    // Both numbers are read before the note is cleared. Clearing it at once, ahead of the early
    // returns, keeps this project from being counted again by the next save.
    const int remembered = ProjectRememberedForBalance;
    const int current = set.fieldByName(QStringLiteral("SysTag1")).asInt();
    ProjectRememberedForBalance = -1;
    QList<int> projects;
    // The project the operation left keeps a balance without it.
    if (remembered > 0 && remembered != current)
        projects.append(remembered);
    if (current > 0)
        projects.append(current);
    if (projects.isEmpty())
        return;
    // While a batch is running, projects are only collected, each one once, so a hundred
    // operations of one project cost one recalculation instead of a hundred.
    if (m_deferredProjects) {
        for (const int project : std::as_const(projects)) {
            if (!m_deferredProjects->contains(project))
                m_deferredProjects->append(project);
        }
        return;
    }
    TSaveCursor busy;
    for (const int project : std::as_const(projects))
        WriteProjectBalance(project);
    // The project list is refreshed only when it is open and not being edited, since a refresh
    // would get in the way of the user's unsaved row.
    if (tblDolg && tblDolg->isActive() && !tblDolg->isEditing())
        tblDolg->refresh();
}

// Starts a fresh, empty collection for the module, replacing one already there. Two of these
// objects must therefore not be alive for the same module at once.
TDM::DeferredProjectBalances::DeferredProjectBalances(TDM &dm) : m_dm(dm)
{
    m_dm.m_deferredProjects.emplace();
}

// Ends the collecting and drops whatever is still listed. The balances are not written here, so
// the batch has to call write() before the object goes out of scope.
TDM::DeferredProjectBalances::~DeferredProjectBalances()
{
    m_dm.m_deferredProjects.reset();
}

void TDM::DeferredProjectBalances::write()
{
    if (!m_dm.m_deferredProjects || m_dm.m_deferredProjects->isEmpty())
        return;
    // The list is copied and emptied before the writing begins. Projects noted afterwards start a
    // new list, and write() can be called again later in the same batch.
    const QList<int> projects = *m_dm.m_deferredProjects;
    m_dm.m_deferredProjects->clear();
    TSaveCursor busy;
    for (const int project : projects)
        m_dm.WriteProjectBalance(project);
    if (m_dm.tblDolg && m_dm.tblDolg->isActive() && !m_dm.tblDolg->isEditing())
        m_dm.tblDolg->refresh();
}

// After an operation was deleted (inside the delete's transaction).
void TDM::RefreshOst(db::Dataset &)
{
    const int remembered = ProjectRememberedForBalance;
    ProjectRememberedForBalance = -1;
    if (remembered > 0)
        WriteProjectBalance(remembered);
    if (main)
        main->RecalcAccountInfo();
    if (remembered > 0 && tblDolg && tblDolg->isActive() && !tblDolg->isEditing())
        tblDolg->refresh();
}

// ---------------------------------------------------------------- projects

double TDM::ProjectBalance(int projectId)
{
    return ProjectBalanceAndInterest(projectId).balance;
}

// Sums a project's operations in one query and returns the balance and the interest together. A
// project number of 0 or below gives the default sums without touching the database.
TDM::ProjectSums TDM::ProjectBalanceAndInterest(int projectId)
{
    ProjectSums result;
    if (projectId <= 0)
        return result;
    db::Statement sums(database(), datastore::projectBothSumsSql(QStringLiteral("N.\"SysTag1\" = :D")));
    sums.bind(QStringLiteral("D"), projectId);
    if (sums.step()) {
        // The columns come in pairs, and each result is the first of its pair less the second:
        // 500.00 and 120.50 give a balance of 379.50. Only the balance is rounded to two digits;
        // the interest is passed on as summed.
        result.balance = RoundDigits(sums.real(0) - sums.real(1), 2);
        result.interest = sums.real(2) - sums.real(3);
    }
    return result;
}

// The balance is worked out anew from the operations, never adjusted by a difference, so calling
// this twice or for an unchanged project does no harm.
void TDM::WriteProjectBalance(int projectId)
{
    database().exec(
        QStringLiteral("UPDATE \"Dolg\" SET \"SUM_Value\" = :D WHERE \"Id_Dolg\" = :I"),
        db::NamedParams{{QStringLiteral("D"), ProjectBalance(projectId)}, {QStringLiteral("I"), projectId}});
}

// Does for a set of projects what WriteProjectBalance does for one, but with a single grouped
// query for all the sums. Numbers of 0 or below are left out, and an empty remainder ends the work
// before any SQL runs.
void TDM::WriteProjectBalances(const QSet<int> &projectIds)
{
    QList<int> projects;
    for (const int project : projectIds) {
        if (project > 0)
            projects.append(project);
    }
    if (projects.isEmpty())
        return;
    std::sort(projects.begin(), projects.end());
    // A project without operations has no row: its balance is 0, as its own
    // sums say.
    QHash<int, double> balances;
    {
        // The last argument asks for one row per project, with the project number in column 4. The
        // enclosing block ends this reading before the first update is made.
        db::Statement sums(database(), datastore::projectBothSumsSql(
                                           db::idInList(QStringLiteral("N.\"SysTag1\""), projects), true));
        while (sums.step())
            balances.insert(int(sums.int64(4)), RoundDigits(sums.real(0) - sums.real(1), 2));
    }
    db::Statement write(database(),
                        QStringLiteral("UPDATE \"Dolg\" SET \"SUM_Value\" = ?1 WHERE \"Id_Dolg\" = ?2"));
    for (const int project : std::as_const(projects)) {
        // One prepared update serves every project; it must be reset after each run before it can
        // take new values and run again.
        write.reset();
        // Projects that returned no sums fall back to 0.0, so a project that lost its last
        // operation does not keep its old balance.
        write.bind(1, balances.value(project, 0.0));
        write.bind(2, project);
        write.step();
    }
}

void TDM::WriteAllProjectBalances(const ProgressReport &progress)
{
    db::Database &dbase = database();
    QList<int> projects;
    {
        // Folders are left out; a row whose mark is NULL counts as a project, which is what the
        // IFNULL is for. The numbers are gathered first, so no reading is open on "Dolg" while its
        // rows are updated.
        db::Statement list(dbase,
                           QStringLiteral("SELECT \"Id_Dolg\" FROM \"Dolg\" "
                                          "WHERE IFNULL(\"ISFOLDER\", '') <> 'F' ORDER BY \"Id_Dolg\""));
        while (list.step())
            projects.append(int(list.int64(0)));
    }
    {
        const int total = int(projects.size());
        if (progress)
            progress(0, total);
        // One transaction covers all the projects: if a write or the progress report throws, the
        // commit is not reached and no half-updated set of balances is committed.
        db::Transaction transaction(dbase);
        int position = 0;
        for (const int project : projects) {
            WriteProjectBalance(project);
            if (progress)
                progress(++position, total);
        }
        transaction.commit();
    }
    if (tblDolg && tblDolg->isActive() && !tblDolg->isEditing())
        tblDolg->refresh();
}

void TDM::tblDolgNewRecord(db::Dataset &set)
{
    set.setValue(QStringLiteral("ID_PARENT"), NewParentID);
    set.setValue(QStringLiteral("Dolg_State"), QStringLiteral("0"));
    set.setValue(QStringLiteral("ImageIndex"), 0);
    set.setValue(QStringLiteral("Dolg_Type"), 0);
    set.setValue(QStringLiteral("Dolg_id_Currency"), 1);
    set.setValue(QStringLiteral("Dolg_Cur_Rate"), 1.0);
    set.setValue(QStringLiteral("Dolg_Date_Start"), QDate::currentDate());
}

void TDM::tblDolgBeforePost(db::Dataset &set)
{
    StampRecord(set);
    const int project = set.fieldByName(QStringLiteral("Id_Dolg")).asInt();
    if (qDolgOstatok) {
        qDolgOstatok->close();
        qDolgOstatok->setParam(QStringLiteral("D"), project);
    }
    // The stored balance is replaced by one summed from the operations at every save of the
    // project, so a value entered or left over in this field does not survive.
    set.setValue(QStringLiteral("SUM_Value"), ProjectBalance(project));
    if (set.fieldByName(QStringLiteral("Dolg_Cur_Rate")).asDouble() < 1e-8)
        set.setValue(QStringLiteral("Dolg_Cur_Rate"), 1.0);
}

// Builds the balance text and the colour of a project row. A folder gets its picture and colour 0
// and leaves before any balance text is made.
void TDM::tblDolgCalcFields(db::Dataset &set)
{
    set.setValue(QStringLiteral("tColor"), 0);
    if (isFolder(set)) {
        set.setValue(QStringLiteral("img_Tree"), 0);
        return;
    }
    set.setValue(QStringLiteral("img_Tree"), 2);
    const double rate = divisorRate(set.fieldByName(QStringLiteral("rate_currency")).asDouble());
    // The balance is converted to the project's currency and the sign is turned into a colour. A
    // stored -1500 at rate 30 becomes 50 with tColor 255, and its five characters are padded with
    // five blanks in front before the currency text follows in brackets.
    double balance = RoundDigits(set.fieldByName(QStringLiteral("SUM_Value")).asDouble() / rate, 2);
    if (balance < 0) {
        balance = -balance;
        set.setValue(QStringLiteral("tColor"), 255);
    }
    QString text = formatFloat(balance, QStringLiteral(",0.00"));
    // After rounding, anything this small is zero; it gets a colour of its own, which has to be
    // set after the one for negative balances.
    if (balance <= 1e-9)
        set.setValue(QStringLiteral("tColor"), 8421504);
    text = text.rightJustified(10, QLatin1Char(' '));
    set.setValue(QStringLiteral("SUM_currency"),
                 QString(text + QStringLiteral("(") +
                         set.fieldByName(QStringLiteral("txtCurrency")).asString() + QStringLiteral(")")));
}

// Drafts a receipt from the project currently selected in tblDolg. Without one it still gives a
// usable form, with blanks to fill in, an amount of 0 and a return date a week ahead.
void TDM::tblReceiptNewRecord(db::Dataset &set)
{
    const QDate today = QDate::currentDate();
    const bool haveProject = tblDolg && tblDolg->isActive() && !tblDolg->isEmpty();
    // Returns a null pointer when there is no project, so every use has to test haveProject first,
    // as the ones below do.
    auto project = [&](const char *field) -> db::Field * {
        return haveProject ? &tblDolg->fieldByName(QString::fromLatin1(field)) : nullptr;
    };
    if (haveProject)
        set.setValue(QStringLiteral("Id_Dolg"), project("Id_Dolg")->asInt());
    set.setValue(QStringLiteral("Date_receipt"), today);
    set.setValue(QStringLiteral("Name_receipt"), QStringLiteral("Расписка"));
    set.setValue(QStringLiteral("Memo3"), QStringLiteral("Нет"));
    set.setValue(QStringLiteral("Memo2"), QStringLiteral("Не определен"));
    set.setValue(QStringLiteral("Memo1"), QStringLiteral("Форс-мажорные обстоятельства не оговаривались"));
    set.setValue(QStringLiteral("Id_Currency"), ProjectCurrencyID);
    const QDate finish = haveProject ? project("Dolg_Date_Finish")->asDate() : QDate();
    set.setValue(QStringLiteral("Date_back"), finish.isValid() ? finish : today.addDays(7));

    const double balance = RoundDigits(
        (haveProject ? project("SUM_Value")->asDouble() : 0.0) / divisorRate(ProjectCurrencyRate), 2);
    const QString blankName(37, QLatin1Char('_'));
    const QString counterparty = haveProject ? project("Dolg_Contragent")->asString() : QString();
    // A household without a family name signs on a line to fill in by hand,
    // never "Я, , обязуюсь".
    const QString household = CurrentFamilyName.trimmed().isEmpty() ? blankName : CurrentFamilyName;
    set.setValue(QStringLiteral("Text2"), QStringLiteral("обязуюсь выплатить"));
    set.setValue(QStringLiteral("Text3"), QStringLiteral("тов."));
    // The sign decides who signs: the signer goes into Text1, the receiver into Text4, and the
    // amount is written without a sign. A stored -3000 at rate 30 makes the counterparty the
    // signer for 100; a balance of exactly 0 leaves the household as signer.
    if (balance >= 0) { // the household owes
        set.setValue(QStringLiteral("Text4"), counterparty.isEmpty() ? blankName : counterparty);
        set.setValue(QStringLiteral("Text1"), QString(QStringLiteral("Я, ") + household));
        set.setValue(QStringLiteral("Summ"), balance);
    } else { // the counterparty owes
        set.setValue(QStringLiteral("Text1"),
                     QString(QStringLiteral("Я, ") + (counterparty.isEmpty() ? blankName : counterparty)));
        set.setValue(QStringLiteral("Text4"), household);
        set.setValue(QStringLiteral("Summ"), -balance);
    }
}

// ---------------------------------------------------------------- articles

void TDM::Table_NOPNewRecord(db::Dataset &set)
{
    set.setValue(QStringLiteral("ID_PARENT"), NewParentID);
    set.setValue(QStringLiteral("tColor"), datastore::WindowColour);
    set.setValue(QStringLiteral("tColorFont"), datastore::WindowTextColour);
}

void TDM::Table_NOPBeforePost(db::Dataset &set)
{
    StampRecord(set);
    if (set.fieldByName(QStringLiteral("ID_NOP")).asInt() == datastore::TransferArticleId) {
        // The edit is cancelled before the refusal is thrown, so the table is not left in edit
        // mode on the transfer article, which users may not change.
        set.cancel();
        throw msg::infoRefusal(tx::lg_WarnEditServiceRec());
    }
    // A folder is never an article's default project.
    db::Field &project = set.fieldByName(QStringLiteral("Tag1"));
    if (project.asInt() > 0) {
        db::Statement folder(database(),
                             QStringLiteral("SELECT \"ISFOLDER\" FROM \"Dolg\" WHERE \"Id_Dolg\" = ?"));
        folder.bind(1, project.asInt());
        if (folder.step() && folder.text(0) == Folder)
            project.setValue(-1);
    }
}

// Inside the save's transaction: a folder hands its colours to its direct
// articles (not to subfolders or what lies in them).
void TDM::Table_NOPAfterPost(db::Dataset &set)
{
    bool changed = false;
    if (isFolder(set)) {
        const qint64 parent = set.fieldByName(QStringLiteral("ID_NOP")).asInt64();
        const struct {
            const char *field;
            double systemDefault;
        } colours[] = {{"tColor", datastore::WindowColour}, {"tColorFont", datastore::WindowTextColour}};
        for (const auto &colour : colours) {
            // The fraction is cut off so that the colour compares equal to the whole-number
            // default and is stored whole.
            const double value = std::trunc(set.fieldByName(QString::fromLatin1(colour.field)).asDouble());
            // A folder still showing the system colour hands nothing down, so colours given to its
            // articles one by one are kept. Text and background are judged separately.
            if (value == colour.systemDefault)
                continue;
            database().exec(
                QStringLiteral("UPDATE \"NOp\" SET %1 = :C WHERE \"ID_PARENT\" = :P AND \"ISFOLDER\" <> 'F'")
                    .arg(db::quoteIdentifier(QString::fromLatin1(colour.field))),
                db::NamedParams{{QStringLiteral("C"), value}, {QStringLiteral("P"), parent}});
            changed = true;
        }
    }
    // The articles were changed by SQL behind the table's back, so the open list has to be read
    // again. This is done only when the folder was saved through Table_NOP itself.
    if (changed && Table_NOP && Table_NOP->isActive() && &set == Table_NOP.get())
        Table_NOP->refresh();
    // The unfiltered copy gives the journal and the editor their article texts.
    if (Table_nop_free && Table_nop_free->isActive() && !Table_nop_free->isEditing())
        Table_nop_free->refresh();
}

void TDM::Table_NOPCalcFields(db::Dataset &set)
{
    int picture = 2;
    if (isFolder(set))
        picture = set.fieldByName(QStringLiteral("ID_NOP")).asInt() == datastore::RootArticleId ? 4 : 0;
    set.setValue(QStringLiteral("img_Tree"), picture);
}

void TDM::Table_NOPAfterOpen(db::Dataset &)
{
    Today = QDate::currentDate();
}

// ---------------------------------------------------------------- clients

void TDM::Table_NOP_ClientNewRecord(db::Dataset &set)
{
    set.setValue(QStringLiteral("Name"), QStringLiteral("Новый клиент"));
    set.setValue(QStringLiteral("WWW"), QStringLiteral("http://"));
    set.setValue(QStringLiteral("GUID"), NewGuid());
    set.setValue(QStringLiteral("ID_PARENT"), NewParentID);
    set.setValue(QStringLiteral("SysTag1"), nextSortNumber(QStringLiteral("NOpClient")));
}

// Gives the client rows the marks that other code tests for: "S" for one that is not a folder and
// parent 0 for one without a parent. Values already present are left alone.
void TDM::Table_NOP_ClientBeforePost(db::Dataset &set)
{
    if (set.fieldByName(QStringLiteral("ISFOLDER")).asString().isEmpty())
        set.setValue(QStringLiteral("ISFOLDER"), QStringLiteral("S"));
    if (set.fieldByName(QStringLiteral("ID_PARENT")).isNull())
        set.setValue(QStringLiteral("ID_PARENT"), 0);
    if (set.fieldByName(QStringLiteral("img_Tree")).isNull())
        set.setValue(QStringLiteral("img_Tree"), 4);
    StampRecord(set);
}

// ---------------------------------------------------------------- accounts

void TDM::Table_SchetNewRecord(db::Dataset &set)
{
    set.setValue(QStringLiteral("ID_PARENT"), NewParentID);
    set.setValue(QStringLiteral("ID_Currency"), 1);
    set.setValue(QStringLiteral("Remainder_Curr"), 1);
    set.setValue(QStringLiteral("SchetName"), QStringLiteral("Новый счет"));
    set.setValue(QStringLiteral("Visible_IND"), 0);
    set.setValue(QStringLiteral("SysTag1"), nextSortNumber(QStringLiteral("Schet")));
}

void TDM::Table_SchetBeforePost(db::Dataset &set)
{
    StampRecord(set);
    // A folder holds no opening balance of its own. Table_SchetCalcFields adds the opening balance
    // to the folder's total, so an amount left here would be counted on top of its accounts.
    if (isFolder(set) && set.fieldByName(QStringLiteral("Remainder")).asDouble() != 0.0)
        set.setValue(QStringLiteral("Remainder"), 0.0);
    // The account's currency always follows its opening balance's.
    set.setValue(QStringLiteral("ID_Currency"), set.value(QStringLiteral("Remainder_Curr")));
}

// Reopens the sorted account list, which otherwise goes on showing the rows of its last opening,
// and leaves word in AccountsChanged whether or not that list exists.
void TDM::RefreshSchet(db::Dataset &)
{
    if (qSchet_Sort)
        Reopen(*qSchet_Sort);
    AccountsChanged = true;
}

// Adds the opening balance and the movements in one base currency, then divides twice: by
// BalanceCurrencyRate for the currency on display and by the account's own rate. An opening 100 at
// rate 30 plus 500 moved is 3500, shown as 100.00 at a display rate of 35 and as 116.67 at the
// account's rate of 30.
void TDM::Table_SchetCalcFields(db::Dataset &set)
{
    const double rate = divisorRate(set.fieldByName(QStringLiteral("RateID_Currency")).asDouble());
    const double opening = set.fieldByName(QStringLiteral("CurrRem_Rate")).asDouble() *
                           set.fieldByName(QStringLiteral("Remainder")).asDouble();
    const double moved = set.fieldByName(QStringLiteral("Ost_RUS")).asDouble();
    const bool folder = isFolder(set);
    const double total =
        opening + (folder ? set.fieldByName(QStringLiteral("OstFolder_RUS")).asDouble() : moved);
    const double inDisplay = total / divisorRate(BalanceCurrencyRate);
    // For a folder the number is 0 while the text beside it still shows the folder's total, so a
    // sum over this column takes in the accounts alone.
    set.setValue(QStringLiteral("OST_currency"), folder ? 0.0 : inDisplay);
    set.setValue(QStringLiteral("OST_currence_TXT"),
                 QString(formatFloat(RoundDigits(inDisplay, 2), QStringLiteral(",0.00")) +
                         QStringLiteral("(") + WorkCurrencyText + QStringLiteral(")")));
    set.setValue(QStringLiteral("OST_MAIN_currence_TXT"),
                 QString(formatFloat(RoundDigits(total / rate, 2), QStringLiteral(",0.00")) +
                         QStringLiteral("(") + set.fieldByName(QStringLiteral("txt_DefCurrency")).asString() +
                         QStringLiteral(")")));
    set.setValue(QStringLiteral("ColorOst"), opening + moved >= 0 ? 0 : 255);
}

void TDM::qOST_ShetBeforeOpen(db::Dataset &)
{
    // The account movements are written for midnight at the start of BalanceDate before the query
    // runs, so BalanceDate has to be set before the query is opened.
    datastore::WriteAccountMoves(database(), QDateTime(BalanceDate, QTime(0, 0)));
}

void TDM::qOST_ShetCalcFields(db::Dataset &set)
{
    set.setValue(QStringLiteral("IN_OUT_RUS"), set.fieldByName(QStringLiteral("IN_RUS")).asDouble() -
                                                   set.fieldByName(QStringLiteral("OUT_RUS")).asDouble());
}

// ---------------------------------------------------------------- periods

void TDM::tblPeriodNewRecord(db::Dataset &set)
{
    set.setValue(QStringLiteral("Period_Name"), QStringLiteral("Новый период"));
    set.setValue(QStringLiteral("Participation"), 1);
    QDate start;
    // The query is reopened each time, so a period saved a moment ago counts as the latest.
    if (qMaxPeriod)
        Reopen(*qMaxPeriod);
    if (qMaxPeriod && !qMaxPeriod->isEmpty()) {
        const QDate latestEnd = db::dateFromSql(qMaxPeriod->field(0).asString());
        if (latestEnd.isValid())
            start = latestEnd.addDays(1);
    }
    // No period yet: the first starts with the journal.
    if (!start.isValid())
        start = view ? view->DateEdit1 : QDate::currentDate();
    set.setValue(QStringLiteral("Period_D1"), start);
    set.setValue(QStringLiteral("Period_D2"), view ? start.addDays(view->gbPeriodTag) : start);
}

void TDM::tblPeriodBeforePost(db::Dataset &set)
{
    db::Field &first = set.fieldByName(QStringLiteral("Period_D1"));
    db::Field &last = set.fieldByName(QStringLiteral("Period_D2"));
    // The first day is repaired before the last one, which is measured against it. A missing or
    // earlier last day becomes the first day, so a stored period is never shorter than one day.
    if (!first.asDate().isValid())
        first.setValue(QDate::currentDate());
    if (!last.asDate().isValid() || first.asDate() > last.asDate())
        last.setValue(first.asDate());
    // Keeps the distance between the two days, not their count: a one-day period gives 0.
    // tblPeriodNewRecord adds it to the start of the next period.
    if (view)
        view->gbPeriodTag = int(first.asDate().daysTo(last.asDate()));
}

QString TDM::PeriodDeleteQuestion(const db::Dataset &set)
{
    return QStringLiteral(" Удалить период [") + set.fieldByName(QStringLiteral("Period_Name")).asString() +
           QStringLiteral("]? ");
}

// ---------------------------------------------------------------- planner

void TDM::tblSchedulerNewRecord(db::Dataset &set)
{
    set.setValue(QStringLiteral("MyType"), 0);
    set.setValue(QStringLiteral("MyClient"), 0);
    set.setValue(QStringLiteral("MyReminder"), 0);
    set.setValue(QStringLiteral("MyCurrency"), 1);
    set.setValue(QStringLiteral("MyShcet"), 1);
    set.setValue(QStringLiteral("MySchetSource"), 1);
    set.setValue(QStringLiteral("MySchetDistance"), 1);
    // Imported events are not the system's own and are not marked for export.
    const int ours = SchedulerImportRunning ? 0 : 1;
    set.setValue(QStringLiteral("Tag1"), ours);
    set.setValue(QStringLiteral("Tag2"), ours);
}

// ---------------------------------------------------------------- receipt lines

void TDM::tSplitNewRecord(db::Dataset &set)
{
    set.setValue(QStringLiteral("CountPay"), 1.0);
    // Ties the line to the operation current in Table1, which must therefore already stand on the
    // operation being split.
    if (Table1 && Table1->isActive())
        set.setValue(QStringLiteral("Id_NOP_M"), Table1->value(QStringLiteral("ID_NOP_M")));
    set.setValue(QStringLiteral("Id_Trade"), 0);
}

void TDM::tSplitBeforePost(db::Dataset &set)
{
    // When a line lock is held it is checked before anything is changed. If the check throws, the
    // edit is cancelled first and the same exception goes on to the caller, so no half-entered
    // line stays open.
    if (m_lineLock) {
        try {
            m_lineLock->check();
        } catch (...) {
            set.cancel();
            throw;
        }
    }
    // A count of 0 or below becomes 1, so the product in tSplitCalcFields keeps the price: 250
    // with a count of 0 is stored and shown as 250.
    if (set.fieldByName(QStringLiteral("CountPay")).asDouble() <= 0)
        set.setValue(QStringLiteral("CountPay"), 1.0);
    StampRecord(set);
}

void TDM::tSplitBeforeDelete(db::Dataset &)
{
    // A throw here stops the delete before it happens; unlike in tSplitBeforePost there is no edit
    // to cancel.
    if (m_lineLock)
        m_lineLock->check();
}

void TDM::tSplitCalcFields(db::Dataset &set)
{
    set.setValue(QStringLiteral("text_Pay"),
                 QString(set.fieldByName(QStringLiteral("txtNopGroup")).asString() + QStringLiteral(">>") +
                         set.fieldByName(QStringLiteral("txtNop")).asString()));
    set.setValue(QStringLiteral("Pay_and_Kol"), set.fieldByName(QStringLiteral("Pay")).asDouble() *
                                                    set.fieldByName(QStringLiteral("CountPay")).asDouble());
}

void TDM::update_SplitQ1(db::Dataset &)
{
    // Reopens the query over the lines after they change, but leaves it closed if nobody has
    // opened it.
    if (tSplit_Q1 && tSplit_Q1->isActive())
        Reopen(*tSplit_Q1);
}

// ---------------------------------------------------------------- settings row

void TDM::Table_FirmInfoAfterOpen(db::Dataset &set)
{
    if (set.isEmpty()) {
        CurrentFamilyName.clear();
        return;
    }
    // Today's rates once per run, on the first opening; the start-up goes on
    // whatever the download does.
    if (set.fieldByName(QStringLiteral("UpdateIntenet")).asInt() == 1 && RatesUpdatePending) {
        // Cleared before the download starts, so neither a failure nor another opening of the
        // table meanwhile sets off a second one.
        RatesUpdatePending = false;
        if (downloadTodayRates) {
            try {
                downloadTodayRates();
            } catch (const std::exception &error) {
                qWarning("rates download at start: %s", error.what());
            } catch (...) {
                qWarning("rates download at start failed");
            }
        }
    }

    set.edit();
    // As long as DefSys1 is 0, the interval in DefSys2 is put back to 7 at each opening.
    // DBBeforeDisconnect makes the automatic backup only when DefSys1 is 1.
    if (set.fieldByName(QStringLiteral("DefSys1")).asInt() == 0) {
        set.setValue(QStringLiteral("DefSys1"), 0);
        set.setValue(QStringLiteral("DefSys2"), 7);
    }
    if (set.fieldByName(QStringLiteral("TagSys1")).isNull())
        set.setValue(QStringLiteral("TagSys1"), 1);
    if (set.fieldByName(QStringLiteral("P4")).isNull())
        set.setValue(QStringLiteral("P4"), 1);
    const QString version = GetVersionString();
    if (set.fieldByName(QStringLiteral("VER")).asString() != version)
        set.setValue(QStringLiteral("VER"), version);
    // The row is saved only if one of the steps above changed it; otherwise the edit opened for
    // them is cancelled and nothing is written.
    if (set.isModified())
        set.post();
    else
        set.cancel();
    CurrentFamilyName = set.fieldByName(QStringLiteral("FamilyName")).asString();
}

void TDM::Table_FirmInfoBeforePost(db::Dataset &set)
{
    // With P7 at 1, LastModif serves as the lock date, so the usual stamp is skipped and a date in
    // the future is brought back to the present moment.
    if (set.fieldByName(QStringLiteral("P7")).asInt() == 1) {
        // The lock date only ever moves back.
        db::Field &lockDate = set.fieldByName(QStringLiteral("LastModif"));
        const QDateTime now = QDateTime::currentDateTime();
        if (lockDate.asDateTime() > now)
            lockDate.setValue(now);
    } else {
        StampRecord(set);
    }
    if (set.fieldByName(QStringLiteral("P6")).asInt() < 1)
        set.setValue(QStringLiteral("P6"), 7);
    // The address follows from BankCheck at every save: 0 chooses the central bank, any other
    // number the national bank. A value put into BankScript by hand is overwritten.
    set.setValue(QStringLiteral("BankScript"),
                 QString::fromLatin1(set.fieldByName(QStringLiteral("BankCheck")).asInt() == 0
                                         ? datastore::CentralBankRatesAddress
                                         : datastore::NationalBankRatesAddress));
    CurrentFamilyName = set.fieldByName(QStringLiteral("FamilyName")).asString();
}

// Makes the automatic backup while the database is still connected. It needs an open, filled
// settings row and the main services, and does nothing without them.
void TDM::DBBeforeDisconnect()
{
    if (!Table_FirmInfo || !Table_FirmInfo->isActive() || Table_FirmInfo->isEmpty() || !main)
        return;
    const int today = dayNumber(QDate::currentDate());
    const int last = Table_FirmInfo->fieldByName(QStringLiteral("TagSys3")).asInt();
    const int interval = Table_FirmInfo->fieldByName(QStringLiteral("DefSys2")).asInt();
    if (Table_FirmInfo->fieldByName(QStringLiteral("DefSys1")).asInt() != 1)
        return;
    // The interval counts in days: with 45000 recorded and an interval of 7, closing on day 45003
    // stops here, while closing on day 45007 goes on to the backup.
    if (today - last < interval && today != last)
        return;
    // A backup that wrote nothing is not recorded, so the next close tries again.
    if (!main->BackupToArchive(false))
        return;
    db::Transaction transaction(database());
    // Written by SQL and not through the table, so the save rules of the settings row do not run.
    // The refresh at the end brings the new day number into the open table.
    database().exec(QStringLiteral("UPDATE \"Family\" SET \"TagSys3\" = :D"),
                    db::NamedParams{{QStringLiteral("D"), today}});
    database().exec(QStringLiteral("UPDATE \"Family\" SET \"TagSys2\" = 0 WHERE \"TagSys2\" IS NULL"));
    transaction.commit();
    if (Table_FirmInfo->isActive() && !Table_FirmInfo->isEditing())
        Table_FirmInfo->refresh();
}
