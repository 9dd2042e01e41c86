/*
 * Collects chosen operations from the main database into a separate SQLite buffer, packs that
 * buffer into a zip, and takes a received one in after checking it. Sending goes through
 * CreateEmptyBuffer, AddOperationsToBuffer and, once the buffer's connection is closed,
 * SaveExchangeFile; receiving goes through LoadExchangeFile, which has CheckBufferFile judge the
 * unpacked copy before OpenBuffer can use it. bufferCatalogue is shared by both directions: it
 * shapes the tables created, the columns copied and the comparison a received file must pass. The
 * public functions that fill or trim a buffer each do so in one transaction of the buffer, while
 * the private copy helpers rely on their caller to hold it.
 */
#include "uBufRules.h"

#include "Collation.h"
#include "Database.h"
#include "HomeLinks.h"
#include "MoveToRules.h"
#include "SchemaCatalogue.h"
#include "Servis.h"
#include "ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <sqlite3.h>

namespace exchange {

namespace {

using db::FieldDef;
using db::FieldType;
using db::TableDef;

// A received file larger than this is no buffer of ours (a zip bomb or a
// whole database sent by mistake).
constexpr qint64 MaxBufferFileSize = qint64(512) << 20;

FieldDef field(const char *name, FieldType type, int size = 0)
{
    return {QString::fromUtf8(name), type, size};
}

// The fields come as one string parted by semicolons, so "DATE_M;CLIENT" makes an index over two
// fields.
db::IndexDef bufferIndex(const char *name, const char *fields, bool unique = false)
{
    db::IndexDef def;
    def.name = QString::fromUtf8(name);
    def.fields = db::splitFieldList(QString::fromUtf8(fields));
    def.unique = unique;
    return def;
}

// Only NOpM is spelled out here; the other tables come from the data folder's catalogue, so a
// field added there enters the buffer layout too. CheckBufferFile compares fields by position, so
// a file packed with the shorter layout is then refused.
db::Catalogue buildBufferCatalogue()
{
    using T = FieldType;
    db::Catalogue c;
    TableDef operations;
    operations.name = QStringLiteral("NOpM");
    // The order is part of the file format. A field appended at the end makes a receiver with the
    // shorter layout report a newer program version; one inserted in the middle makes it say that
    // the file is no exchange file at all.
    operations.fields = {field("ID_NOP_M", T::Integer),
                         field("ID_NOP", T::Integer),
                         field("ImageType", T::Integer),
                         field("IsMove", T::Integer),
                         field("Schet", T::Integer),
                         field("CLIENT", T::Integer),
                         field("IN", T::Float),
                         field("OUT", T::Float),
                         field("Valuta", T::Integer),
                         field("Curs", T::Float),
                         field("Complete", T::Boolean),
                         field("MEMO", T::Memo, 11),
                         field("PLAN_IND", T::Integer),
                         field("SysTag1", T::Integer),
                         field("SysTag2", T::Integer),
                         field("SysTag3", T::Integer),
                         field("UIN", T::String, 32),
                         field("DATE_M", T::DateTime),
                         field("CS", T::Integer),
                         field("GUID", T::String, 64),
                         field("LastModif", T::DateTime),
                         field("id_PrvList", T::Integer),
                         field("Art_PrvDetail", T::Integer)};
    operations.primaryKey = {QStringLiteral("ID_NOP_M")};
    // One row per exchange identifier: adding an operation again replaces it.
    operations.indexes = {bufferIndex("PrvIndex", "id_PrvList;Art_PrvDetail"),
                          bufferIndex("DateIndex", "DATE_M;CLIENT"), bufferIndex("UinIndex", "UIN", true)};
    c.add(operations);

    // Held by value, so changing the type of the first field leaves the data folder's own
    // catalogue as it is. The table must have at least one field. Nothing here writes rows into
    // it, but CheckBufferFile insists that it is present.
    TableDef postings = datastore::dataFolderCatalogue().table(QStringLiteral("tPrvList"));
    postings.fields.first().type = T::Integer;
    c.add(postings);

    const db::Catalogue &data = datastore::dataFolderCatalogue();
    for (const char *name : {"Split", "Money", "Schet", "NOp", "NOpClient", "Dolg", "tPrv", "tPrvDetail"})
        c.add(data.table(QString::fromLatin1(name)));
    return c;
}

// Names are quoted because some, such as IN, are SQL keywords. Reading and writing both use this
// list, which keeps column positions equal on the two sides.
QString fieldList(const TableDef &def)
{
    QStringList names;
    for (const FieldDef &f : def.fields)
        names << db::quoteIdentifier(f.name);
    return names.join(QLatin1String(", "));
}

// Gives "?, ?, ?" for 3. The count must equal the number of columns named in the same INSERT.
QString placeholders(int count)
{
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1String(", "));
}

// Copies the rows of one table that a condition picks from one connection
// to the other, field by field in the layout's order. Both statements are
// prepared once, so a copier serves any number of calls.
class RowCopier {
public:
    // An empty condition copies the whole table. The condition goes into the SQL text as it
    // stands, so values belong in "?" marks that copy() binds. The three-argument arg() replaces
    // all its marks in one pass, so a percent sign inside a name is not taken for a mark.
    RowCopier(db::Database &from, db::Database &to, const TableDef &def, const QString &where)
        : m_fields(int(def.fields.size())),
          m_read(from, QStringLiteral("SELECT %1 FROM %2%3")
                           .arg(fieldList(def), db::quoteIdentifier(def.name),
                                where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where)),
          m_write(to, QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                          .arg(db::quoteIdentifier(def.name), fieldList(def), placeholders(m_fields)))
    {
    }
    // The parameters must match the "?" marks of the condition, in order. Both statements are
    // reset before reuse, the writing one for every row. A row already present under the same key
    // is replaced, but rows that have vanished from the source stay, so callers delete first.
    void copy(const db::Params &params = {})
    {
        m_read.reset();
        m_read.bindAll(params);
        while (m_read.step()) {
            m_write.reset();
            for (int column = 0; column < m_fields; ++column)
                m_write.bind(column + 1, m_read.value(column));
            m_write.step();
        }
    }

private:
    // Must stay declared before m_write: members are initialized in declaration order, and the
    // INSERT text is built from this count.
    int m_fields;
    db::Statement m_read;
    db::Statement m_write;
};

// Runs inside the caller's transaction, so the emptied tables and the blanked fields are not seen
// half done. Each table is emptied first so that rows deleted in the main database disappear here
// too; a table the main database lacks ends up empty.
void copyDirectories(db::Database &main, db::Database &buffer)
{
    const db::Catalogue &layout = bufferCatalogue();
    for (const QString &name : DirectoryTableNames()) {
        buffer.exec(QStringLiteral("DELETE FROM %1").arg(db::quoteIdentifier(name)));
        if (main.tableExists(name))
            RowCopier(main, buffer, layout.table(name), QString()).copy();
    }
    // A project's balance is the sender's business; the receiver computes its own.
    buffer.exec(QStringLiteral("UPDATE \"Dolg\" SET \"SUM_Value\" = 0"));
    // Neither is an account's opening balance or a client's bank details,
    // which no receiver reads: they stay with the sender. The fields stay in
    // the file, empty, so that a receiver of any version reads its layout.
    buffer.exec(QStringLiteral("UPDATE \"Schet\" SET \"Remainder\" = 0"));
    // The blanking must follow the copy above, which brings the real values in. Both happen before
    // the caller commits.
    buffer.exec(QStringLiteral("UPDATE \"NOpClient\" SET \"INN\" = NULL, \"PC\" = NULL, \"BANK\" = NULL, "
                               "\"KC\" = NULL, \"INNBANK\" = NULL, \"BIK\" = NULL, \"MFO\" = NULL"));
}

// Replaces the receipt lines of these buffer operations by the sender's.
void copyReceiptLines(db::Database &main, db::Database &buffer, const QList<qint64> &ids)
{
    // Without a source table nothing is deleted either: lines already in the buffer stay as they
    // are.
    if (!main.tableExists(QStringLiteral("Split")))
        return;
    RowCopier lines(main, buffer, bufferCatalogue().table(QStringLiteral("Split")),
                    QStringLiteral("\"Id_NOP_M\" = ?"));
    // The old lines go first, because a line the sender has removed since the last copy would not
    // be overwritten by any new one.
    db::Statement drop(buffer, QStringLiteral("DELETE FROM \"Split\" WHERE \"Id_NOP_M\" = ?"));
    for (qint64 id : ids) {
        drop.reset();
        drop.bind(1, id);
        drop.step();
        lines.copy({id});
    }
}

// Returns a finished list, so the reading statement is gone before the caller changes the buffer.
QList<qint64> bufferedIds(db::Database &buffer)
{
    QList<qint64> ids;
    db::Statement read(buffer, QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" ORDER BY \"ID_NOP_M\""));
    while (read.step())
        ids << read.int64(0);
    return ids;
}

QString journalPath(const QString &file, const char *suffix)
{
    return file + QString::fromLatin1(suffix);
}

// SQLite names its side files by appending to the full database name, so these are suffixes and
// not replacement extensions.
const char *const SideFileSuffixes[] = {"-journal", "-wal", "-shm", ".lock"};

// An open read-only handle of a file we do not trust.
struct ReadOnlyHandle {
    // sqlite3_open_v2 usually hands out a handle even when it fails, so the destructor has to
    // close it after a failed open as well.
    sqlite3 *handle = nullptr;
    ~ReadOnlyHandle()
    {
        if (handle)
            sqlite3_close_v2(handle);
    }
};

// A statement finalized on every way out: a refusal thrown while its rows
// are read must still let the connection close.
struct StatementHandle {
    // Stays null when preparing fails; sqlite3_finalize accepts null, so no check is needed.
    sqlite3_stmt *statement = nullptr;
    ~StatementHandle() { sqlite3_finalize(statement); }
};

// One wording for a file that cannot be opened or queried, lacks a table or field of the layout,
// or holds a trigger or view.
QString notABuffer()
{
    return QStringLiteral("Файл не является файлом обмена данными программы.");
}

} // namespace

// The buffer shares its name with the database class's file name constant. That name is also the
// zip member LoadExchangeFile looks for, so changing the constant makes exchange files packed
// earlier unreadable.
QString BufferFileName()
{
    return QString::fromLatin1(db::Database::FileName);
}

// Built on the first call and kept until the program ends, so callers may hold the reference and
// the data folder's catalogue is consulted only once.
const db::Catalogue &bufferCatalogue()
{
    static const db::Catalogue catalogue = buildBufferCatalogue();
    return catalogue;
}

// Each name must also be a table of buildBufferCatalogue: copyDirectories looks up its layout
// there and empties the buffer's table of that name.
QStringList DirectoryTableNames()
{
    return {QStringLiteral("Money"),     QStringLiteral("Schet"), QStringLiteral("NOp"),
            QStringLiteral("NOpClient"), QStringLiteral("Dolg"),  QStringLiteral("tPrv"),
            QStringLiteral("tPrvDetail")};
}

// Five fields of the NOpM layout are left out: CS, GUID, LastModif, id_PrvList and Art_PrvDetail.
// OperationClosure follows id_PrvList in the main database, but the link itself does not travel.
// AddOperationsToBuffer looks up Valuta, Curs, IN and OUT by name, so these four must stay in the
// list.
QStringList CopiedOperationFields()
{
    return {QStringLiteral("ID_NOP_M"), QStringLiteral("UIN"),       QStringLiteral("MEMO"),
            QStringLiteral("ID_NOP"),   QStringLiteral("CLIENT"),    QStringLiteral("Valuta"),
            QStringLiteral("Schet"),    QStringLiteral("ImageType"), QStringLiteral("IsMove"),
            QStringLiteral("PLAN_IND"), QStringLiteral("SysTag1"),   QStringLiteral("SysTag2"),
            QStringLiteral("SysTag3"),  QStringLiteral("DATE_M"),    QStringLiteral("IN"),
            QStringLiteral("OUT"),      QStringLiteral("Curs"),      QStringLiteral("Complete")};
}

// ---------------------------------------------------------------- identifier

RandomSource defaultRandomSource()
{
    // bounded() excludes its argument, so 32768 gives 32767 as the highest number.
    return [] { return int(QRandomGenerator::global()->bounded(32768)); };
}

// With ID 15 and a source giving 7, then 32767, the text grows as "15@", "15@7", "15@732767" until
// it has 32 characters or more. Each number adds at least one digit, so the loop ends. 32 is also
// the size of the UIN field; the longest positive ID takes 19 digits, which leaves at least 12
// characters for random digits. An empty source falls back to the default one.
QString MakeUin(qint64 operationId, const RandomSource &random)
{
    const RandomSource next = random ? random : defaultRandomSource();
    QString uin = QString::number(operationId) + QLatin1Char('@');
    while (uin.size() < 32)
        uin += QString::number(next());
    return uin.left(32);
}

// ---------------------------------------------------------------- row rules

BufferRowAmounts NormalizeBufferRow(BufferRowAmounts row)
{
    // This step comes first because the next one tests its result: an empty currency reads as 0,
    // becomes 1 and so also gets rate 1, whatever rate the row carried.
    if (row.valuta.toLongLong() <= 0)
        row.valuta = 1;
    if (row.valuta.toLongLong() == 1)
        row.curs = 1.0;
    // Written as a negation so that a rate that is not a number is caught too: "not a number <= 0"
    // would be false and let it through.
    if (!(row.curs.toDouble() > 0))
        row.curs = 1.0;
    // An amount that is already empty is left alone; only a stored 0 is turned into an empty
    // value.
    if (row.in.isValid() && row.in.toDouble() == 0)
        row.in = QVariant();
    if (row.out.isValid() && row.out.toDouble() == 0)
        row.out = QVariant();
    return row;
}

// Amounts go from the row's currency to the base by multiplying with curs, then to the display
// currency by dividing: 10 at rate 90.5 is 905 in the base, and at a display rate of 2.5 it shows
// as 362.
BufferRowDisplay ComputeBufferRowDisplay(double in, double out, double curs, int isMove, bool complete,
                                         const QDate &date, double displayRate, double projectRate)
{
    static const char *const days[] = {"воскресенье", "понедельник", "вторник", "среда",
                                       "четверг",     "пятница",     "суббота"};
    BufferRowDisplay d;
    // A row without income counts as expense, even when both amounts are 0. A transfer overrides
    // only the image number; typeText still follows the income amount.
    d.imageType = in > 0 ? 1 : 2;
    if (isMove > 0)
        d.imageType = 3;
    d.typeText = in > 0 ? QStringLiteral("ДОХОД") : QStringLiteral("РАСХОД");
    d.inBase = RoundDigits(in * curs, 2);
    d.outBase = RoundDigits(out * curs, 2);
    // Taken from the amounts in the row's own currency, unlike the base and display values around
    // it.
    d.inOutAbs = std::fabs(in - out);
    d.completeImage = complete ? 16 : 0;
    d.inOutBase = d.inBase - d.outBase;
    // A rate of zero, or one too close to it to divide by, is replaced by 1, which leaves the base
    // amount unchanged.
    const double rate = displayRate > 1e-9 ? displayRate : 1.0;
    d.inDisplay = RoundDigits(d.inBase / rate, 2);
    d.outDisplay = RoundDigits(d.outBase / rate, 2);
    // Subtracts the rounded values, so the balance agrees with the two amounts shown. For base
    // amounts 1 and 0.5 at rate 3 these are 0.33 and 0.17, giving 0.16; balanceProject divides the
    // unconverted difference and gives 0.17 for the same rate.
    d.balanceDisplay = RoundDigits(d.inDisplay - d.outDisplay, 2);
    const double project = projectRate > 1e-9 ? projectRate : 1.0;
    d.balanceProject = RoundDigits((d.inBase - d.outBase) / project, 2);
    if (date.isValid()) {
        d.year = QString::number(date.year());
        d.month = MonthName(date.month());
        // Qt numbers Monday 1 to Sunday 7, and the list starts with Sunday: 7 % 7 is 0, while 1 to
        // 6 keep their place.
        d.dayOfWeek = QString::fromUtf8(days[date.dayOfWeek() % 7]);
    } else {
        // Year and month stay empty for an invalid date.
        d.dayOfWeek = QStringLiteral("???");
    }
    return d;
}

// ---------------------------------------------------------------- buffer database

namespace {

// The exchange folders are the home's own: a link there would make the buffer
// another book, take its lock and replace its file.
void refuseLinkedBuffer(const QString &folder)
{
    const QString link = homelinks::firstLink(QDir(folder).filePath(BufferFileName()));
    if (!link.isEmpty())
        throw ExchangeError(homelinks::refusalText(link));
}

} // namespace

// Creation is switched off so that a missing buffer is an error rather than a new, empty file.
std::unique_ptr<db::Database> OpenBuffer(const QString &folder)
{
    refuseLinkedBuffer(folder);
    db::OpenOptions options;
    options.create = false;
    return db::Database::openFile(QDir(folder).filePath(BufferFileName()), bufferCatalogue(), options);
}

// Results are not looked at, so files that do not exist are no error. The buffer's connection must
// be closed before this runs.
void RemoveBufferFiles(const QString &folder)
{
    const QString file = QDir(folder).filePath(BufferFileName());
    QFile::remove(file);
    for (const char *suffix : SideFileSuffixes)
        QFile::remove(journalPath(file, suffix));
}

// The link check has to come before the folder is made and files are removed, because both would
// otherwise already act through the link.
std::unique_ptr<db::Database> CreateEmptyBuffer(const QString &folder)
{
    refuseLinkedBuffer(folder);
    QDir().mkpath(folder);
    RemoveBufferFiles(folder);
    auto buffer = db::Database::openFile(QDir(folder).filePath(BufferFileName()), bufferCatalogue());
    // All tables are created in one transaction, committed after the last of them, so a buffer
    // with only part of the layout is never committed.
    db::Transaction guard(*buffer);
    for (const TableDef &table : bufferCatalogue().tables())
        buffer->createTable(table);
    guard.commit();
    return buffer;
}

// Selecting 5, whose transfer partner is 6 and whose posting also holds 6 and 9, gives 5, 6, 9. An
// ID may wait in the worklist more than once; it is dropped when taken out a second time, so loops
// between operations end.
QList<qint64> OperationClosure(db::Database &main, const QList<qint64> &selected)
{
    db::Statement links(
        main, QStringLiteral("SELECT \"IsMove\", \"id_PrvList\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"));
    db::Statement postingRows(main,
                              QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" WHERE \"id_PrvList\" = ?"));
    QSet<qint64> seen;
    // Each posting is expanded once. Otherwise every row of a large posting would read all its
    // rows again.
    QSet<qint64> postingsSeen;
    // Reversed because IDs are taken from the end, so the selection is worked through in its given
    // order.
    QList<qint64> pending(selected.crbegin(), selected.crend());
    QList<qint64> found;
    while (!pending.isEmpty()) {
        const qint64 id = pending.takeLast();
        if (id <= 0 || seen.contains(id))
            continue;
        // Marked before the row is looked up, so an ID with no row is also tried only once.
        seen.insert(id);
        links.reset();
        links.bind(1, id);
        if (!links.step())
            continue;
        found << id;
        // A transfer's other row comes along only when the two rows name each
        // other: a broken link would send (and stamp) an unrelated operation.
        const qint64 partner = links.int64(0) > 0 ? moveto::transferLink(main, id).partner : 0;
        const qint64 posting = links.int64(1);
        if (partner > 0 && !seen.contains(partner))
            pending << partner;
        if (posting > 0 && !postingsSeen.contains(posting)) {
            postingsSeen.insert(posting);
            postingRows.reset();
            postingRows.bind(1, posting);
            while (postingRows.step()) {
                const qint64 row = postingRows.int64(0);
                if (!seen.contains(row))
                    pending << row;
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Two databases are changed, one after the other. If the buffer part fails, identifiers already
// committed in the main database stay, and the next attempt finds and reuses them.
AddOutcome AddOperationsToBuffer(db::Database &main, db::Database &buffer, const QList<qint64> &selected,
                                 const RandomSource &random,
                                 const std::function<void(int done, int total)> &progress)
{
    AddOutcome outcome;
    outcome.operations = OperationClosure(main, selected);
    const RandomSource next = random ? random : defaultRandomSource();

    // The sending database keeps every identifier it hands out.
    {
        db::Statement read(main, QStringLiteral("SELECT \"UIN\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"));
        db::Statement store(main, QStringLiteral("UPDATE \"NOpM\" SET \"UIN\" = ? WHERE \"ID_NOP_M\" = ?"));
        db::Transaction guard(main);
        for (qint64 id : outcome.operations) {
            read.reset();
            read.bind(1, id);
            // An identifier made of blanks only counts as missing and is replaced.
            if (read.step() && !read.text(0).trimmed().isEmpty())
                continue;
            store.reset();
            store.bind(1, MakeUin(id, next));
            store.bind(2, id);
            store.step();
            ++outcome.newUins;
        }
        guard.commit();
    }

    const QStringList fields = CopiedOperationFields();
    QStringList quoted;
    for (const QString &name : fields)
        quoted << db::quoteIdentifier(name);
    db::Statement read(main, QStringLiteral("SELECT %1 FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?")
                                 .arg(quoted.join(QLatin1String(", "))));
    // SQLite's REPLACE removes every row that clashes on the primary key or on a unique index. A
    // buffer row with the same ID and another with the same UIN therefore both give way to the new
    // one.
    db::Statement write(buffer, QStringLiteral("INSERT OR REPLACE INTO \"NOpM\" (%1) VALUES (%2)")
                                    .arg(quoted.join(QLatin1String(", ")), placeholders(int(fields.size()))));
    // Positions are looked up by name, so the field list can be reordered. A name missing from it
    // would give -1, which is no valid index below.
    const int valuta = int(fields.indexOf(QStringLiteral("Valuta")));
    const int curs = int(fields.indexOf(QStringLiteral("Curs")));
    const int in = int(fields.indexOf(QStringLiteral("IN")));
    const int out = int(fields.indexOf(QStringLiteral("OUT")));

    db::Transaction guard(buffer);
    const int total = int(outcome.operations.size());
    int done = 0;
    for (qint64 id : outcome.operations) {
        // Called before the row is handled, with the number already passed: three operations
        // report 0, 1 and 2 of 3. An operation whose row is gone still counts.
        if (progress)
            progress(done++, total);
        read.reset();
        read.bind(1, id);
        if (!read.step())
            continue;
        QVariantList values;
        for (int column = 0; column < fields.size(); ++column)
            values << read.value(column);
        // The braces fill BufferRowAmounts by position, so the order must remain currency, rate,
        // income, expense.
        const BufferRowAmounts row =
            NormalizeBufferRow({values[valuta], values[curs], values[in], values[out]});
        values[valuta] = row.valuta;
        values[curs] = row.curs;
        values[in] = row.in;
        values[out] = row.out;
        write.reset();
        for (int column = 0; column < values.size(); ++column)
            write.bind(column + 1, values[column]);
        write.step();
    }
    // Both helpers write under the transaction opened above, so operations, receipt lines and
    // directories become visible together at the commit.
    copyReceiptLines(main, buffer, outcome.operations);
    copyDirectories(main, buffer);
    guard.commit();
    return outcome;
}

void CopyDirectoryTables(db::Database &main, db::Database &buffer)
{
    db::Transaction guard(buffer);
    copyDirectories(main, buffer);
    const QList<qint64> ids = bufferedIds(buffer);
    // Clears all receipt lines, not only those of the buffered operations, so lines left behind by
    // operations no longer in the buffer go as well.
    buffer.exec(QStringLiteral("DELETE FROM \"Split\""));
    copyReceiptLines(main, buffer, ids);
    guard.commit();
}

// Only the given IDs are removed. Unlike adding, this does not follow links, so the other side of
// a transfer stays unless the caller names it. An ID not in the buffer deletes nothing.
void DeleteFromBuffer(db::Database &buffer, const QList<qint64> &ids)
{
    db::Statement dropRow(buffer, QStringLiteral("DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"));
    db::Statement dropLines(buffer, QStringLiteral("DELETE FROM \"Split\" WHERE \"Id_NOP_M\" = ?"));
    db::Transaction guard(buffer);
    for (qint64 id : ids) {
        for (db::Statement *statement : {&dropRow, &dropLines}) {
            statement->reset();
            statement->bind(1, id);
            statement->step();
        }
    }
    guard.commit();
}

int BufferOperationCount(db::Database &buffer)
{
    return buffer.scalar(QStringLiteral("SELECT count(*) FROM \"NOpM\"")).toInt();
}

// ---------------------------------------------------------------- exchange files

QString ProposedExchangeFileName(const QDate &today)
{
    const QString base = QStringLiteral("Обмен от ") + LongDateText(today);
    return base + (base.endsWith(QLatin1Char('.')) ? QStringLiteral("chng") : QStringLiteral(".chng"));
}

// An empty path stays empty instead of becoming a file called just ".chng". "a.CHNG" is kept as it
// is, while "a.zip" becomes "a.zip.chng".
QString WithExchangeSuffix(const QString &path)
{
    if (path.isEmpty() || path.endsWith(QStringLiteral(".chng"), Qt::CaseInsensitive))
        return path;
    return path + QStringLiteral(".chng");
}

void SaveExchangeFile(const QString &folder, const QString &archivePath)
{
    const QString file = QDir(folder).filePath(BufferFileName());
    if (!QFileInfo(file).isFile())
        throw ExchangeError(QStringLiteral(" Не найдены данные буфера обмена! "));
    // A journal beside the file means a write was cut short: the file alone
    // is not what the buffer holds.
    for (const char *suffix : {"-journal", "-wal"}) {
        if (QFileInfo::exists(journalPath(file, suffix)))
            throw ExchangeError(QStringLiteral("Буфер обмена не закрыт: файл обмена не создан."));
    }
    // The member gets the bare file name without a folder, which is the form LoadExchangeFile
    // compares with.
    archive::writeZip(archivePath, {{BufferFileName(), file}});
}

// The checks run from the outside in: open, page structure, kinds and names of objects, then
// fields of each table. Returning normally means acceptance; each refusal is thrown.
void CheckBufferFile(const QString &filePath)
{
    ReadOnlyHandle db;
    // immutable: the engine neither looks for nor replays a journal beside
    // the file, and writes nothing.
    const QByteArray uri = QByteArrayLiteral("file:") +
                           QUrl::toPercentEncoding(QFileInfo(filePath).absoluteFilePath(), "/") +
                           QByteArrayLiteral("?immutable=1");
    if (sqlite3_open_v2(uri.constData(), &db.handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
        SQLITE_OK)
        throw ExchangeError(notABuffer());
    // These settings come before the first query because preparing a statement already makes
    // SQLite parse the file's schema.
    sqlite3_db_config(db.handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db.handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db.handle, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    db::registerUnicodeFunctions(db.handle);

    // Runs a query and hands over each row. A row handler may throw, since the statement is
    // finalized on the way out. An end other than SQLITE_DONE is a refusal, so a read error is not
    // taken for the end of the rows.
    auto rows = [&db](const QByteArray &sql, const std::function<void(sqlite3_stmt *)> &each) {
        StatementHandle query;
        if (sqlite3_prepare_v2(db.handle, sql.constData(), -1, &query.statement, nullptr) != SQLITE_OK)
            throw ExchangeError(notABuffer());
        int rc;
        while ((rc = sqlite3_step(query.statement)) == SQLITE_ROW)
            each(query.statement);
        if (rc != SQLITE_DONE)
            throw ExchangeError(notABuffer());
    };
    // A NULL column gives an empty string, because fromUtf8 accepts a null pointer.
    auto text = [](sqlite3_stmt *statement, int column) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)));
    };

    // SQLite answers with the single row "ok" or with rows that describe problems, so the first
    // differing row settles it. The quick form does not compare index contents with their tables.
    rows("PRAGMA quick_check", [&](sqlite3_stmt *statement) {
        if (text(statement, 0) != QLatin1String("ok"))
            throw ExchangeError(QStringLiteral("Файл обмена повреждён."));
    });

    const db::Catalogue &layout = bufferCatalogue();
    QHash<QString, QString> tables; // folded name -> name
    rows("SELECT type, name FROM sqlite_schema", [&](sqlite3_stmt *statement) {
        const QString type = text(statement, 0);
        const QString name = text(statement, 1);
        if (type == QLatin1String("index"))
            return;
        if (type != QLatin1String("table"))
            throw ExchangeError(notABuffer()); // triggers and views never belong to a buffer
        // SQLite makes this table itself when a table uses AUTOINCREMENT, so it is no part of the
        // layout and no reason to refuse.
        if (name == QLatin1String("sqlite_sequence"))
            return;
        // A backup archive holds a "ledgora.sqlite" too: the whole book,
        // with its settings row.
        if (name.compare(QLatin1String("Family"), Qt::CaseInsensitive) == 0)
            throw ExchangeError(QStringLiteral("Это резервная копия данных, а не файл обмена: она "
                                               "восстанавливается командой \"Восстановить из архива\"."));
        // This must follow the backup test above: otherwise a backup could be reported as a newer
        // exchange file.
        if (!layout.tryResolve(name))
            throw ExchangeError(QStringLiteral("Файл обмена создан более новой версией программы."));
        // Keyed by the folded name because SQLite ignores letter case in table names; the value
        // keeps the file's own spelling for the field query below.
        tables.insert(name.toCaseFolded(), name);
    });

    for (const TableDef &table : layout.tables()) {
        const QString present = tables.value(table.name.toCaseFolded());
        if (present.isEmpty())
            throw ExchangeError(notABuffer());
        QStringList columns;
        StatementHandle query;
        // The table name is bound as a value, so a name taken from the file never becomes part of
        // the SQL text.
        if (sqlite3_prepare_v2(db.handle, "SELECT name FROM pragma_table_info(?)", -1, &query.statement,
                               nullptr) != SQLITE_OK)
            throw ExchangeError(notABuffer());
        const QByteArray name = present.toUtf8();
        sqlite3_bind_text(query.statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(query.statement) == SQLITE_ROW)
            columns << text(query.statement, 0);
        // For a layout of A, B, a file with only A or with B, A is no exchange file, while A, B, C
        // comes from a newer version. A field query that breaks off early leaves the list short
        // and ends in the first refusal.
        for (int i = 0; i < table.fields.size(); ++i) {
            if (i >= columns.size() || columns[i].compare(table.fields[i].name, Qt::CaseInsensitive) != 0)
                throw ExchangeError(notABuffer());
        }
        if (columns.size() > table.fields.size())
            throw ExchangeError(QStringLiteral("Файл обмена создан более новой версией программы."));
    }
}

void LoadExchangeFile(const QString &archivePath, const QString &inboxFolder)
{
    refuseLinkedBuffer(inboxFolder);
    const QString name = BufferFileName();
    QList<archive::ZipEntry> entries;
    try {
        entries = archive::listZip(archivePath);
    } catch (const archive::ZipError &) {
        throw ExchangeError(QStringLiteral("Файл обмена повреждён или не является архивом."));
    }
    // Exactly our one file, as a plain member: anything else is not a buffer
    // we made, and is refused whole rather than partly taken.
    if (entries.size() != 1 || entries.first().name.compare(name, Qt::CaseInsensitive) != 0 ||
        entries.first().isDirectory || entries.first().isSymlink || entries.first().isEncrypted)
        throw ExchangeError(QStringLiteral("Файл обмена содержит посторонние данные и не загружен."));
    // This is the size the archive states for its member; exactly 512 MiB still passes. The same
    // limit goes into the extraction options below.
    if (entries.first().size > MaxBufferFileSize)
        throw ExchangeError(QStringLiteral("Файл обмена слишком велик."));

    archive::ExtractOptions options;
    options.expectedNames = {name};
    options.requiredNames = {name};
    options.maxEntrySize = MaxBufferFileSize;
    options.maxTotalSize = MaxBufferFileSize;
    // Called with the staging folder. A refusal is an ExchangeError and not a ZipError, so the
    // handler below does not reword its reason.
    options.verify = [&name](const QString &staging) { CheckBufferFile(QDir(staging).filePath(name)); };
    try {
        archive::extractZip(archivePath, inboxFolder, options);
    } catch (const archive::ZipError &error) {
        throw ExchangeError(QStringLiteral("Файл обмена повреждён: ") + error.message());
    }
    // A journal of the buffer this file replaced must never be replayed into it.
    const QString file = QDir(inboxFolder).filePath(name);
    // Reached only after a successful extraction. After a refusal the old buffer keeps its side
    // files, which may hold part of its data.
    for (const char *suffix : SideFileSuffixes)
        QFile::remove(journalPath(file, suffix));
}

} // namespace exchange
