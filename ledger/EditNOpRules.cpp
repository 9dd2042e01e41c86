/*
 * Holds the rules for editing one ledger operation: netting its amounts, the date lock, the stored
 * options and the editing session itself. The session works directly on the data module's shared
 * Table1 row. Ok checks and adjusts that row in memory and notes the article's input side; Save
 * then posts the row and that side in one transaction, so Ok has to run first. New and Repeat join
 * both steps and open a following row with carried values. SplitOwnerID remembers an operation
 * that was stored early for its lines, which Cancel then deletes. When a write fails, the datasets
 * are brought back in step with the file.
 */
#include "EditNOpRules.h"

#include <QSet>

#include "DataModule.h"
#include "IniFile.h"
#include "MainServices.h"
#include "Servis.h"

namespace editnop {

namespace {

// The ini section shared by load and save; settings stored under another name would not be found
// again.
const QString Section = QStringLiteral("TfmEditNOp");

double amountOf(const db::Dataset &set, const char *field)
{
    return set.fieldByName(QString::fromLatin1(field)).asDouble();
}

// A zero amount is stored as an empty field, and a value the field already holds is not set again.
void writeAmount(db::Dataset &set, const char *field, double value)
{
    db::Field &amount = set.fieldByName(QString::fromLatin1(field));
    if (value == 0.0)
        amount.clear();
    else if (amount.isNull() || amount.asDouble() != value)
        amount.setValue(value);
}

// A remembered or repeated date keeps its day and takes the time of `now`.
QDateTime withTimeOf(const QDateTime &date, const QDateTime &now)
{
    return QDateTime(date.date(), now.time());
}

} // namespace

// Turns a pair of amounts into one with at most one positive side. The policy settles negatives
// first: for IN -5 and OUT 30, DropNegative gives 0 and 30, while the other policy gives 0 and 35.
NettedAmounts netAmounts(double in, double out, NettingPolicy policy)
{
    if (policy == NettingPolicy::DropNegative) {
        if (in < 0)
            in = 0;
        if (out < 0)
            out = 0;
    } else {
        // IN is moved first, and OUT is tested with the result. For IN -5 and OUT -3, OUT becomes
        // 2 and the second test no longer applies.
        if (in < 0) {
            out -= in;
            in = 0;
        }
        if (out < 0) {
            in -= out;
            out = 0;
        }
    }
    // Only a pair with two positive sides is netted and rounded; a single amount passes through
    // with all its digits. IN 100 and OUT 30.5 give 69.5 and 0.
    if (in > 0 && out > 0) {
        const double difference = in - out;
        // Equal amounts come through here and leave both sides at 0.
        if (difference >= 0) {
            in = difference;
            out = 0;
        } else {
            in = 0;
            out = -difference;
        }
        in = RoundDigits(in, 2);
        out = RoundDigits(out, 2);
    }
    return {in, out};
}

// Answers 1 when the amount stands on the IN side and 77 when it stands on the OUT side. OUT is
// tested first, so two zeros also give 1; 0 is left for a pair that still has both sides filled.
int inputSideAfterNetting(const NettedAmounts &amounts)
{
    if (amounts.out == 0)
        return 1;
    if (amounts.in == 0)
        return 77;
    return 0;
}

// Prefers the open firm table and queries the Family table only when that one is absent, closed or
// empty. With neither source the flag reads as 0 and the lock is off.
EditLock EditLock::read(TDM &dm)
{
    EditLock lock;
    QVariant flag;
    QVariant date;
    if (dm.Table_FirmInfo && dm.Table_FirmInfo->isActive() && !dm.Table_FirmInfo->isEmpty()) {
        flag = dm.Table_FirmInfo->value(QStringLiteral("P7"));
        date = dm.Table_FirmInfo->value(QStringLiteral("LastModif"));
    } else if (dm.isConnected()) {
        db::Statement row(dm.database(), QStringLiteral("SELECT \"P7\", \"LastModif\" FROM \"Family\" "
                                                        "ORDER BY \"Family\" LIMIT 1"));
        if (row.step()) {
            flag = row.value(0);
            date = row.value(1);
        }
    }
    // A lock date counts only when it lies after 1899-12-31, the zero day
    // that stored dates use for "no date".
    const QDateTime lockDate =
        date.typeId() == QMetaType::QDateTime ? date.toDateTime() : db::dateTimeFromSql(date.toString());
    lock.on = flag.toInt() == 1 && lockDate.isValid() && lockDate.date() > QDate(1899, 12, 31);
    lock.lockDate = lockDate;
    return lock;
}

// The comparison is strict and includes the time of day. With a lock date of 1 March 00:00, an
// operation of 29 February 23:59 is covered and one of 1 March 00:00 is not. An operation without
// a date is judged as if dated `now`.
bool EditLock::covers(const QDateTime &date, const QDateTime &now) const
{
    if (!on)
        return false;
    const QDateTime effective = date.isValid() ? date : now;
    return effective < lockDate;
}

// Judges the date in the database rather than the one being edited. A new operation, with a key of
// 0 or less, and a key that is not found count as not covered.
bool EditLock::coversStored(db::Database &database, qint64 operationId, const QDateTime &now) const
{
    if (!on || operationId <= 0)
        return false;
    db::Statement stored(database, QStringLiteral("SELECT \"DATE_M\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = :I"));
    stored.bind(QStringLiteral("I"), operationId);
    if (!stored.step())
        return false;
    // A stored NULL is passed on as an invalid date, which covers() replaces with `now`.
    return covers(stored.isNull(0) ? QDateTime() : db::dateTimeFromSql(stored.text(0)), now);
}

QString readOnlyCaption()
{
    return QStringLiteral("Только чтение (Запрет на редактирование)");
}

QString editAllowedCaption()
{
    return QStringLiteral("Редактирование разрешено");
}

QString noAccountText()
{
    return QStringLiteral("Счет не определен!");
}

QString noArticleText()
{
    return QStringLiteral("Статья не определена!");
}

// Each current value is passed as the default, so a key absent from the file leaves that option as
// it was.
void EditNOpOptions::load(const ini::IniFile &ini)
{
    const auto read = [&](const char *name, bool &value) {
        value = ini.readBool(Section, QString::fromLatin1(name) + QStringLiteral("_Checked"), value);
    };
    read("NSetToDay", NSetToDay);
    read("NPlanCheck", NPlanCheck);
    read("NCopyComent", NCopyComent);
    read("NNewRateForDuble", NNewRateForDuble);
    read("CtrlN1", CtrlN1);
    read("NCopySplit", NCopySplit);
    read("nCurrTime", nCurrTime);
    read("NQueryCount", NQueryCount);
    read("NGroupImage", NGroupImage);
    read("cbSaveData", cbSaveData);
    treeTag = ini.readInteger(Section, QStringLiteral("cxDBTreeList1_Tag"), treeTag);
    articlePageHeight =
        ini.readInteger(Section, QStringLiteral("cxPageControl_NOP_Height"), articlePageHeight);
    // The keys count from 1 and the array from 0: dropDowns[0] belongs to dxDBLookupTreeView1.
    for (int i = 0; i < 3; ++i) {
        const QString tree = QStringLiteral("dxDBLookupTreeView%1").arg(i + 1);
        dropDowns[i].width =
            ini.readInteger(Section, tree + QStringLiteral("_DropDownWidth"), dropDowns[i].width);
        dropDowns[i].rows =
            ini.readInteger(Section, tree + QStringLiteral("_DropDownRows"), dropDowns[i].rows);
    }
}

// Mirrors load key by key; an option added to one of them needs the same name in the other, or it
// will not survive a restart.
void EditNOpOptions::save(ini::IniFile &ini) const
{
    const auto write = [&](const char *name, bool value) {
        ini.writeBool(Section, QString::fromLatin1(name) + QStringLiteral("_Checked"), value);
    };
    write("NSetToDay", NSetToDay);
    write("NPlanCheck", NPlanCheck);
    write("NCopyComent", NCopyComent);
    write("NNewRateForDuble", NNewRateForDuble);
    write("CtrlN1", CtrlN1);
    write("NCopySplit", NCopySplit);
    write("nCurrTime", nCurrTime);
    write("NQueryCount", NQueryCount);
    write("NGroupImage", NGroupImage);
    write("cbSaveData", cbSaveData);
    ini.writeInteger(Section, QStringLiteral("cxDBTreeList1_Tag"), treeTag);
    ini.writeInteger(Section, QStringLiteral("cxPageControl_NOP_Height"), articlePageHeight);
    for (int i = 0; i < 3; ++i) {
        const QString tree = QStringLiteral("dxDBLookupTreeView%1").arg(i + 1);
        ini.writeInteger(Section, tree + QStringLiteral("_DropDownWidth"), dropDowns[i].width);
        ini.writeInteger(Section, tree + QStringLiteral("_DropDownRows"), dropDowns[i].rows);
    }
    // Nothing of ours reads this key; it is kept for whoever reads the file.
    ini.writeString(QStringLiteral("DM"), QStringLiteral("nCurrTime"),
                    nCurrTime ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

// Gives 0 for a missing account and also for an account whose currency has no row in Money, since
// the inner join then returns nothing.
int accountCurrency(db::Database &database, int accountId)
{
    if (accountId <= 0)
        return 0;
    db::Statement query(database, QStringLiteral("SELECT M.\"ID\" FROM \"Money\" M INNER JOIN \"Schet\" S "
                                                 "ON S.\"Remainder_Curr\" = M.\"ID\" WHERE S.\"ID\" = :A"));
    query.bind(QStringLiteral("A"), accountId);
    return query.step() ? int(query.int64(0)) : 0;
}

// Fills the currency of a row from its account, using the open account table. Without a usable
// account it falls back to otherCurrency, or to currency 1 when that is not positive either.
void presetAccountCurrency(TDM &dm, db::Table &row, int account, int otherCurrency)
{
    const QVariant currency =
        dm.Table_Schet->lookup(QStringLiteral("ID"), account, QStringLiteral("ID_Currency"));
    if (account > 0 && currency.isValid()) {
        row.setValue(QStringLiteral("Valuta"), currency);
        const QVariant rate =
            dm.Table_Schet->lookup(QStringLiteral("ID"), account, QStringLiteral("RateID_Currency"));
        // A rate of 0 or less is not copied, so Curs keeps what it had.
        if (rate.isValid() && rate.toDouble() > 0)
            row.setValue(QStringLiteral("Curs"), rate);
    } else {
        row.setValue(QStringLiteral("Valuta"), otherCurrency > 0 ? otherCurrency : 1);
    }
}

// ------------------------------------------------------------------ session

OperationEditSession::OperationEditSession(TDM &dm)
    : m_dm(dm), m_lineLock(
                    dm, [this] { return isLocked(); }, readOnlyCaption())
{
}

// The session holds no copy of the operation: whatever it changes is seen by everything else that
// uses Table1, which must exist while the session is in use.
db::Table &OperationEditSession::row() const
{
    return *m_dm.Table1;
}

void OperationEditSession::ensureEditing()
{
    if (!row().isEditing())
        row().edit();
}

// The row is locked when either its edited date or its stored date falls under the lock. Both
// tests share one `current`, so an undated operation is judged by the same moment in each.
bool OperationEditSession::isLocked() const
{
    const EditLock editLock = lock();
    // With the lock off, the query for the stored date is spared.
    if (!editLock.on)
        return false;
    const QDateTime current = now();
    if (editLock.covers(row().fieldByName(QStringLiteral("DATE_M")).asDateTime(), current))
        return true;
    // Moving the date of a stored operation past the lock date does not
    // unlock what was stored before it.
    return editLock.coversStored(m_dm.database(), row().fieldByName(QStringLiteral("ID_NOP_M")).asInt(),
                                 current);
}

RolledBackWrite::RolledBackWrite(TDM &dm, db::Table &row, int &splitOwnerId)
    : m_dm(dm), m_row(row), m_splitOwnerId(splitOwnerId), m_splitOwnerBefore(splitOwnerId),
      m_newRow(row.state() == db::DatasetState::Insert ||
               row.fieldByName(QStringLiteral("ID_NOP_M")).asInt() <= 0)
{
    // For a stored row there is nothing to remember, because its values can be read again from the
    // file.
    if (!m_newRow)
        return;
    for (int i = 0; i < row.fieldCount(); ++i) {
        const db::Field &field = row.field(i);
        // The key is left out: the row appended by restore is a new one and must not claim the key
        // of the row that was taken back.
        if (field.isData() && field.name().compare(QStringLiteral("ID_NOP_M"), Qt::CaseInsensitive) != 0)
            m_typed.append({field.name(), field.value()});
    }
}

// Runs after the transaction has been abandoned and brings the datasets back to what the file
// holds. A new row is appended again with the remembered values, so the user's typing is not lost;
// for a stored row only the related tables are reread.
void RolledBackWrite::restore()
{
    m_splitOwnerId = m_splitOwnerBefore;
    try {
        db::Table &split = *m_dm.tSplit;
        // Open edits are cancelled before any refresh, since they belong to rows the file may no
        // longer have.
        if (split.isEditing())
            split.cancel();
        if (m_newRow) {
            if (m_row.isEditing())
                m_row.cancel();
            m_row.refresh(); // the row the file took back leaves the dataset
            m_row.append();
            for (const auto &[name, value] : m_typed)
                m_row.setValue(name, value);
        }
        if (split.isActive())
            split.refresh();
        if (m_dm.tSplit_Q1 && m_dm.tSplit_Q1->isActive())
            m_dm.tSplit_Q1->refresh();
        // The project balances the save wrote were taken back with it.
        if (m_dm.tblDolg && m_dm.tblDolg->isActive() && !m_dm.tblDolg->isEditing())
            m_dm.tblDolg->refresh();
    } catch (const std::exception &error) {
        // Logged and not thrown on: the callers are handling the failed save and rethrow that
        // error, which is the one the user needs to see.
        qWarning("after a rolled-back save: %s", error.what());
    }
}

// Done means that nothing is missing. The account is tested first, so a row lacking both reports
// the account.
OperationEditSession::Result OperationEditSession::missingRequired() const
{
    const db::Table &set = row();
    if (set.fieldByName(QStringLiteral("Schet")).asInt() <= 0)
        return Result::NoAccount;
    if (set.fieldByName(QStringLiteral("ID_NOP")).asInt() <= 0)
        return Result::NoArticle;
    return Result::Done;
}

// Prepares the row for saving but does not post it. The checks come before the first change, so a
// refused row stays exactly as the user typed it.
OperationEditSession::Result OperationEditSession::Ok()
{
    db::Table &set = row();
    if (const Result missing = missingRequired(); missing != Result::Done)
        return missing;
    if (isLocked())
        return Result::Locked;
    ensureEditing();
    // What the user typed and has not left yet counts in the netting.
    set.updateRecord();
    {
        db::ControlsDisabler quiet(set);
        const NettedAmounts netted =
            netAmounts(amountOf(set, "IN"), amountOf(set, "OUT"), NettingPolicy::MoveNegativeToOtherSide);
        // A negative amount counts for the other side here: IN 20 with OUT -5 is written as IN 25
        // and an empty OUT.
        writeAmount(set, "IN", netted.in);
        writeAmount(set, "OUT", netted.out);
        const int article = set.fieldByName(QStringLiteral("ID_NOP")).asInt();
        const int side = inputSideAfterNetting(netted);
        // Kept for Save, which writes it to the article in the transaction of the row.
        m_inputSide = side != 0 && article > 0 ? InputSide{article, side} : InputSide{};
    }
    const QDateTime date = set.fieldByName(QStringLiteral("DATE_M")).asDateTime();
    if (options.cbSaveData)
        // With "Сохранять только дату, назначать текущее время" the day is
        // kept and the time of day is the current one.
        m_dm.SavedOperationDate = options.nCurrTime ? QDateTime(date.date(), now().time()) : date;
    else
        m_dm.SavedOperationDate = QDateTime();
    // Only sets the flag for a date still to come; an earlier date does not clear it.
    if (options.NPlanCheck && date > now())
        set.setValue(QStringLiteral("PLAN_IND"), 1);
    return Result::Done;
}

// Answers whether the row was a new one. When the row is not being edited and Ok left no input
// side, nothing is written.
bool OperationEditSession::Save()
{
    db::Table &set = row();
    // Taking the side out of the member makes it good for one save only: a second Save without a
    // new Ok does not write it again.
    const InputSide inputSide = std::exchange(m_inputSide, InputSide{});
    // Has to be read before the post, which ends the insert state.
    const bool inserted = set.state() == db::DatasetState::Insert;
    if (set.isEditing() || inputSide.article > 0) {
        // Only a commit that fails after the row was posted leaves the
        // datasets ahead of the file; a failed post has put itself back.
        RolledBackWrite rollback(m_dm, set, SplitOwnerID);
        bool posted = false;
        try {
            // Declared inside the try block, so the transaction object is already destroyed when
            // the handler below calls restore.
            db::Transaction transaction(m_dm.database());
            if (inputSide.article > 0)
                m_dm.WriteArticleInputSide(inputSide.article, inputSide.side);
            if (set.isEditing())
                set.post();
            posted = true;
            transaction.commit();
        } catch (...) {
            if (posted)
                rollback.restore();
            throw;
        }
    }
    // Reread after the commit, so the open article table shows the side just stored.
    if (inputSide.article > 0 && m_dm.Table_NOP && m_dm.Table_NOP->isActive())
        m_dm.Table_NOP->refresh();
    return inserted;
}

// The first half of New and Repeat: the row must be savable; the fields the
// next row carries are read before OK's rules change anything.
OperationEditSession::Result OperationEditSession::saveForNext(const QStringList &carried,
                                                               QVariantList &values)
{
    db::Table &set = row();
    // Ok repeats these checks, but here they come before SplitOwnerID is cleared: a refused New or
    // Repeat must leave the session able to cancel its early stored row.
    if (const Result missing = missingRequired(); missing != Result::Done)
        return missing;
    if (isLocked())
        return Result::Locked;
    // The current operation is now to be kept. With the owner at 0, a later Cancel does not delete
    // it or its lines.
    SplitOwnerID = 0;
    values.clear();
    // The values are stored in the order of the names; startNext pairs the two lists by index.
    for (const QString &field : carried)
        values.append(set.value(field));
    return Ok();
}

// The second half, under the caller's quiet controls: the saved row goes to
// the file and in front of the journal, and the next row starts with the
// carried fields. Answers the saved row's key.
int OperationEditSession::startNext(const QStringList &carried, const QVariantList &values, bool showSaved)
{
    db::Table &set = row();
    Save();
    // Read between the save and the append: a new operation has its key only once posted, and
    // after the append the current row is the next one.
    const int saved = set.fieldByName(QStringLiteral("ID_NOP_M")).asInt();
    if (showSaved)
        showInJournal(saved);
    set.append();
    for (int i = 0; i < carried.size(); ++i)
        set.setValue(carried.at(i), values.at(i));
    return saved;
}

// Does nothing when the module has no main window attached.
void OperationEditSession::showInJournal(int operation)
{
    if (m_dm.main) {
        m_dm.main->LocateJournalRecord(operation);
        m_dm.main->RecalcAccountInfo();
    }
}

// Saves the current operation and opens an empty one with the carried fields. The article is held
// apart from the list because the picker, if enabled, chooses it anew; otherwise the old one is
// put back.
OperationEditSession::Result OperationEditSession::New()
{
    db::Table &set = row();
    const QStringList carried{QStringLiteral("CLIENT"),    QStringLiteral("SysTag1"),
                              QStringLiteral("ImageType"), QStringLiteral("PLAN_IND"),
                              QStringLiteral("Valuta"),    QStringLiteral("Schet")};
    const QVariant article = set.value(QStringLiteral("ID_NOP"));
    QVariantList values;
    const Result result = saveForNext(carried, values);
    if (result != Result::Done)
        return result;
    {
        db::ControlsDisabler quiet(set);
        startNext(carried, values);
        if (pickerEnabled && pickArticle)
            pickArticle();
        else
            set.setValue(QStringLiteral("ID_NOP"), article);
        // Comes last, because the rate depends on the currency that was carried into the new row.
        CurrencyRule();
    }
    return Result::Done;
}

// Saves the current operation and opens a copy of it. Everything the copy needs is read before
// saveForNext, whose netting changes the amounts: IN 100 with OUT 30 is saved as IN 70, yet the
// copy starts with 100 and 30 again.
OperationEditSession::Result OperationEditSession::Repeat()
{
    db::Table &set = row();
    const QStringList carried{QStringLiteral("CLIENT"),    QStringLiteral("SysTag1"),
                              QStringLiteral("ImageType"), QStringLiteral("PLAN_IND"),
                              QStringLiteral("Valuta"),    QStringLiteral("Schet"),
                              QStringLiteral("ID_NOP")};
    const QVariant complete = set.value(QStringLiteral("Complete"));
    const double in = amountOf(set, "IN");
    const double out = amountOf(set, "OUT");
    const QVariant rate = set.value(QStringLiteral("Curs"));
    const QVariant memo = set.value(QStringLiteral("MEMO"));
    QDateTime date = set.fieldByName(QStringLiteral("DATE_M")).asDateTime();
    if (options.nCurrTime && date.isValid())
        date = withTimeOf(date, now());

    QVariantList values;
    const Result result = saveForNext(carried, values);
    if (result != Result::Done)
        return result;

    db::ControlsDisabler quiet(set);
    // Saving the operation being repeated and, with NCopySplit, its copy with
    // the lines is one write: after a failure the file is as it was and the
    // editor is back on that operation as the file holds it (a new one as
    // typed), so "Изменения отменены" is what happened.
    const int stored =
        set.state() == db::DatasetState::Insert ? 0 : set.fieldByName(QStringLiteral("ID_NOP_M")).asInt();
    // Created after Ok has run, so for a new operation it remembers the netted amounts, and it
    // puts SplitOwnerID back to the 0 that saveForNext set.
    RolledBackWrite rollback(m_dm, set, SplitOwnerID);
    int original = 0;
    try {
        db::Transaction transaction(m_dm.database());
        // Save opens its own transaction inside this one. The journal is not moved yet, because
        // the saved row could still be taken back.
        original = startNext(carried, values, false);

        // The copy of an operation dated before the lock date is dated now,
        // so that it can be saved at all.
        const EditLock editLock = lock();
        const QDateTime current = now();
        if (options.NSetToDay || editLock.covers(date, current))
            set.setValue(QStringLiteral("DATE_M"), current);
        else
            set.setValue(QStringLiteral("DATE_M"), date);
        set.setValue(QStringLiteral("Complete"), complete);
        if (options.NNewRateForDuble)
            CurrencyRule();
        else
            set.setValue(QStringLiteral("Curs"), rate);
        if (options.NCopyComent)
            set.setValue(QStringLiteral("MEMO"), memo);
        // The lines need the key of their operation, so the copy is posted first. Its key goes
        // into SplitOwnerID, which lets Cancel delete the copy if the user gives it up.
        if (options.NCopySplit) {
            set.post();
            SplitOwnerID = set.fieldByName(QStringLiteral("ID_NOP_M")).asInt();
            copyLines(original, SplitOwnerID);
        }
        transaction.commit();
    } catch (...) {
        // The datasets are restored first and only then is the stored operation looked up, since
        // that search needs tables in step with the file.
        rollback.restore();
        if (stored > 0)
            backOnStored(stored);
        if (m_dm.main)
            m_dm.main->RecalcAccountInfo();
        throw;
    }
    showInJournal(original);
    // The post above ended editing, and the amounts below need an editable row. Without NCopySplit
    // the copy is still the appended row and can take them directly.
    if (options.NCopySplit)
        set.edit();
    // Set after the commit, so the amounts are unsaved edits until the next Save. Sides that were
    // zero or negative are not carried over.
    if (in > 0)
        set.setValue(QStringLiteral("IN"), in);
    if (out > 0)
        set.setValue(QStringLiteral("OUT"), out);
    return Result::Done;
}

// Puts the editor back on the operation Repeat started from, as the file holds it. Errors are only
// logged, so that the failure of the repeat itself reaches the caller.
void OperationEditSession::backOnStored(int stored)
{
    db::Table &set = row();
    try {
        if (set.isEditing())
            set.cancel();
        set.refresh();
        // The refresh may leave another row current, so the key is searched for when it does not
        // match; if it is not found, no edit is started.
        if (set.fieldByName(QStringLiteral("ID_NOP_M")).asInt() == stored ||
            set.locate(QStringLiteral("ID_NOP_M"), stored))
            set.edit();
        if (m_dm.Table_NOP && m_dm.Table_NOP->isActive())
            m_dm.Table_NOP->refresh(); // the input side the save wrote was taken back
    } catch (const std::exception &error) {
        qWarning("after a rolled-back repeat: %s", error.what());
    }
}

// Appends the lines of one operation to another in their original order, giving them the new
// owner's key.
void OperationEditSession::copyLines(int fromOperation, int toOperation)
{
    if (fromOperation <= 0)
        return;
    struct Line {
        QVariant article, trade, operation, pay, count, note;
    };
    // All lines are read before the first is written. The inner block ends the query, so no read
    // of Split is open while rows are being added to it.
    std::vector<Line> lines;
    {
        db::Statement query(
            m_dm.database(),
            QStringLiteral("SELECT \"Id_NOP\", \"Id_Trade\", \"Operation\", \"Pay\", \"CountPay\", "
                           "\"Descript\" FROM \"Split\" WHERE \"Id_NOP_M\" = :ID_OLD "
                           "ORDER BY \"Id_Split\""));
        query.bind(QStringLiteral("ID_OLD"), fromOperation);
        while (query.step())
            lines.push_back({query.value(0), query.value(1), query.value(2), query.value(3), query.value(4),
                             query.value(5)});
    }
    db::Table &split = *m_dm.tSplit;
    if (!split.isActive())
        split.open();
    for (const Line &line : lines) {
        split.append();
        split.setValue(QStringLiteral("Id_NOP_M"), toOperation);
        split.setValue(QStringLiteral("Id_NOP"), line.article);
        split.setValue(QStringLiteral("Id_Trade"), line.trade);
        split.setValue(QStringLiteral("Operation"), line.operation);
        split.setValue(QStringLiteral("Pay"), line.pay);
        split.setValue(QStringLiteral("CountPay"), line.count);
        split.setValue(QStringLiteral("Descript"), line.note);
        split.post();
    }
}

// Deletes an operation that was stored only so that it could have lines. Without such an owner it
// returns at once and leaves any open edit to the caller.
void OperationEditSession::Cancel()
{
    if (SplitOwnerID <= 0)
        return;
    db::Table &set = row();
    // Both tables leave edit mode before the delete, so no half-edited row is pending on a record
    // that is about to go.
    if (m_dm.tSplit && m_dm.tSplit->isEditing())
        m_dm.tSplit->post();
    if (set.isEditing())
        set.post();
    db::Transaction transaction(m_dm.database());
    m_dm.database().exec(QStringLiteral("DELETE FROM \"Split\" WHERE \"ID_NOP_M\" = :I"),
                         db::NamedParams{{QStringLiteral("I"), SplitOwnerID}});
    if (set.fieldByName(QStringLiteral("ID_NOP_M")).asInt() == SplitOwnerID ||
        set.locate(QStringLiteral("ID_NOP_M"), SplitOwnerID))
        set.deleteRecord(); // the project balance follows (the module's delete rules)
    transaction.commit();
    // Cleared only after the commit: a failed delete keeps the owner, and a second Cancel after a
    // successful one does nothing.
    SplitOwnerID = 0;
    // The lines were deleted by SQL behind the dataset's back, so it has to be reread.
    if (m_dm.tSplit && m_dm.tSplit->isActive())
        m_dm.tSplit->refresh();
}

// Sets the rate for the row's currency on the row's date, or on today's date when it has none. It
// replaces a rate typed by hand, so it is called only where a new rate is wanted.
void OperationEditSession::CurrencyRule()
{
    db::Table &set = row();
    if (!set.isEditing())
        return;
    const int currency = set.fieldByName(QStringLiteral("Valuta")).asInt();
    QDate date = set.fieldByName(QStringLiteral("DATE_M")).asDate();
    if (!date.isValid())
        date = now().date();
    set.setValue(QStringLiteral("Curs"), m_dm.GetRateOnDate(currency, date));
}

void OperationEditSession::AccountChosen()
{
    db::Table &set = row();
    if (!set.isEditing())
        return;
    // The currency goes in first, because CurrencyRule reads it back from the row.
    set.setValue(QStringLiteral("Valuta"),
                 accountCurrency(m_dm.database(), set.fieldByName(QStringLiteral("Schet")).asInt()));
    CurrencyRule();
}

// Takes over the article and its defaults for project, image type and amount. For an unknown
// article the key is still set, but no defaults follow.
void OperationEditSession::ArticlePicked(int articleId)
{
    db::Table &set = row();
    ensureEditing();
    set.setValue(QStringLiteral("ID_NOP"), articleId);
    db::Statement article(
        m_dm.database(),
        QStringLiteral("SELECT \"Tag1\", \"TYPE_NOP\", \"DefSumm\", \"SysTag3\" FROM \"NOp\" "
                       "WHERE \"ID_NOP\" = :A"));
    article.bind(QStringLiteral("A"), articleId);
    if (!article.step())
        return;
    const int defaultProject = int(article.int64(0));
    const int preset = m_dm.PresetProjectForEditor;
    const int project = set.fieldByName(QStringLiteral("SysTag1")).asInt();
    // A row that holds the preset project keeps it; otherwise the article's own project wins. With
    // preset 7, a row on project 7 stays there and a row on project 3 moves to the default.
    if (defaultProject > 0 && (preset == 0 || project != preset))
        set.setValue(QStringLiteral("SysTag1"), defaultProject);
    set.setValue(QStringLiteral("ImageType"), int(article.int64(1)));
    const double defaultAmount = article.real(2);
    // The article's input side decides where the default goes: 1 means IN, anything else OUT. A
    // default of 0 leaves both amounts alone.
    if (defaultAmount != 0.0)
        set.setValue(article.int64(3) == 1 ? QStringLiteral("IN") : QStringLiteral("OUT"), defaultAmount);
}

// Lighter than ArticlePicked: it carries over only the article's project, without regard to the
// preset, and does not start an edit.
void OperationEditSession::ArticleChosenInTree(int articleId)
{
    db::Table &set = row();
    if (!set.isEditing())
        return;
    const QVariant project = m_dm.database().scalar(
        QStringLiteral("SELECT \"Tag1\" FROM \"NOp\" WHERE \"ID_NOP\" = ?"), {articleId});
    if (project.toInt() >= 1)
        set.setValue(QStringLiteral("SysTag1"), project.toInt());
}

// With several articles under one tag the lowest key is taken. With none the row gets article 0,
// which Ok then refuses as missing.
void OperationEditSession::SelectArticleByTag(int tag)
{
    const QVariant article = m_dm.database().scalar(
        QStringLiteral("SELECT \"ID_NOP\" FROM \"NOp\" WHERE \"SysTag1\" = :V ORDER BY \"ID_NOP\" LIMIT 1"),
        {tag});
    if (row().isEditing())
        row().setValue(QStringLiteral("ID_NOP"), article.isValid() ? article.toInt() : 0);
}

// The amount is only remembered here; ApplyArticleSign writes it once the article's sign is known.
void OperationEditSession::PresetArticleByTag(int tag, double amount)
{
    PresetAmount = amount;
    SelectArticleByTag(tag);
}

// Places the preset amount on the side the article's sign names, -1 for OUT and 1 for IN. The sign
// is returned even when nothing was written; any other stored value gives 0.
int OperationEditSession::ApplyArticleSign()
{
    db::Table &set = row();
    const QVariant sign =
        m_dm.database().scalar(QStringLiteral("SELECT \"SysTag2\" FROM \"NOp\" WHERE \"ID_NOP\" = ?"),
                               {set.fieldByName(QStringLiteral("ID_NOP")).asInt()});
    const int value = sign.toInt();
    if ((value == -1 || value == 1) && PresetAmount > 0 && set.isEditing())
        set.setValue(value == -1 ? QStringLiteral("OUT") : QStringLiteral("IN"), PresetAmount);
    return value == -1 || value == 1 ? value : 0;
}

// Answers 1, 77 or 0 for undecided. If article 12 and its folder 5 have no side but the folder
// above them has 1, the walk goes 12, 5, then that folder, and answers 1.
int UsualInputSide(TDM &dm, int articleId)
{
    int side = dm.GetArticleInputSide(articleId);
    // An article never booked to yet takes the side of the nearest folder
    // that has one ("Доходы" is income): its first amount then goes where
    // the article belongs, not to the expense side by default.
    db::Statement parent(dm.database(), QStringLiteral("SELECT P.\"ID_NOP\", P.\"SysTag3\" FROM \"NOp\" A "
                                                       "JOIN \"NOp\" P ON P.\"ID_NOP\" = A.\"ID_PARENT\" "
                                                       "WHERE A.\"ID_NOP\" = ?"));
    // Remembers the keys visited, so a folder chain that loops back on itself ends the walk
    // instead of running forever.
    QSet<int> seen{articleId};
    for (int id = articleId; side != 1 && side != 77;) {
        parent.reset();
        parent.bind(1, id);
        if (!parent.step())
            break;
        id = int(parent.int64(0));
        if (seen.contains(id))
            break;
        seen.insert(id);
        side = int(parent.int64(1));
    }
    return side == 1 || side == 77 ? side : 0;
}

// Chooses the amount field to focus: 1 for income, 2 for expense, 0 for none. These codes are not
// the 1 and 77 of the input side.
int OperationEditSession::FocusSide(bool incomeEnabled, bool expenseEnabled)
{
    db::Table &set = row();
    int side = 0;
    if (UsualInputSide(m_dm, set.fieldByName(QStringLiteral("ID_NOP")).asInt()) == 1)
        side = incomeEnabled ? 1 : (expenseEnabled ? 2 : 0);
    else if (expenseEnabled)
        side = 2;
    else if (incomeEnabled)
        side = 1; // an article that takes income only: its amount is what the user types next
    // An amount already entered outweighs the article's habit, and OUT is tested last, so it wins
    // when both are filled. An income article with only OUT 40 gives 2 if that field is enabled.
    if (incomeEnabled && amountOf(set, "IN") > 0)
        side = 1;
    if (expenseEnabled && amountOf(set, "OUT") > 0)
        side = 2;
    return side;
}

} // namespace editnop
