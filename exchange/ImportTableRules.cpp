/*
 * Moves rows between outside files, the SQLite import table and lists of ImportRow. A table file
 * has its header, integrity and columns checked before its rows are read; a CSV is decoded, split
 * into records, matched to its header and converted field by field. Rows without an operation id
 * can be given one made from their content, the same on each run, and are appended in one
 * transaction. Tables with and without the last column "opID" are accepted, so writing and reading
 * first ask which form they have. An outside file that does not fit is refused with ExchangeError.
 */
#include "ImportTableRules.h"

#include "AppPaths.h"
#include "Database.h"
#include "IniFile.h"
#include "SafeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <charconv>
#include <cmath>

namespace exchange {

namespace {

using db::FieldDef;
using db::FieldType;

// Field sizes of the texts; outside values are cut to them.
constexpr int ArticleSize = 255;
constexpr int AccountSize = 128;
constexpr int ProjectSize = 64;
constexpr int ClientSize = 128;
constexpr int CurrencySize = 16;
// A key that KeyRowsByContent makes is 3 + 29 = 32 characters long and is stored uncut; a longer
// id from a file loses what goes beyond 64.
constexpr int OpIdSize = 64;
// A memo longer than this comes from a broken file rather than a person.
constexpr int MemoSize = 4000;

// The columns in the order a file must have them, compared by place in OpenImportDatabase. The
// list has to agree with importTableDef, and "opID" has to stay last, since the older form of the
// table is recognised as this list without its last name.
const char *const FieldOrder[] = {"ID",    "Article", "Account",  "Project", "DATE_M", "CLIENT",
                                  "Incom", "Expense", "Currency", "Rate",    "MEMO",   "opID"};

QString bad(const QString &text)
{
    return QStringLiteral("(не соответствует формат файла)\n") + text;
}

QString lineText(int line)
{
    return QStringLiteral("Строка %1: ").arg(line);
}

} // namespace

// Built once, on the first call, and shared by reference. "opID" must remain the last field:
// catalogueWithoutOpId drops the last one, and EnsureOpIdColumn takes the new column's type from
// it.
const db::TableDef &importTableDef()
{
    static const db::TableDef def = [] {
        db::TableDef t;
        t.name = QStringLiteral("ImportTable");
        t.fields = {FieldDef{QStringLiteral("ID"), FieldType::AutoInc, 0},
                    FieldDef{QStringLiteral("Article"), FieldType::String, ArticleSize},
                    FieldDef{QStringLiteral("Account"), FieldType::String, AccountSize},
                    FieldDef{QStringLiteral("Project"), FieldType::String, ProjectSize},
                    FieldDef{QStringLiteral("DATE_M"), FieldType::DateTime, 0},
                    FieldDef{QStringLiteral("CLIENT"), FieldType::String, ClientSize},
                    FieldDef{QStringLiteral("Incom"), FieldType::Float, 0},
                    FieldDef{QStringLiteral("Expense"), FieldType::Float, 0},
                    FieldDef{QStringLiteral("Currency"), FieldType::String, CurrencySize},
                    FieldDef{QStringLiteral("Rate"), FieldType::Float, 0},
                    FieldDef{QStringLiteral("MEMO"), FieldType::Memo, 0},
                    FieldDef{QStringLiteral("opID"), FieldType::String, OpIdSize}};
        t.primaryKey = {QStringLiteral("ID")};
        return t;
    }();
    return def;
}

const db::Catalogue &importCatalogue()
{
    static const db::Catalogue catalogue = [] {
        db::Catalogue c;
        c.add(importTableDef());
        return c;
    }();
    return catalogue;
}

namespace {

// A table made before "opID" was added: the layer reads it without it.
const db::Catalogue &catalogueWithoutOpId()
{
    static const db::Catalogue catalogue = [] {
        db::TableDef t = importTableDef();
        t.fields.removeLast();
        db::Catalogue c;
        c.add(t);
        return c;
    }();
    return catalogue;
}

} // namespace

QString ImportTableName()
{
    return QStringLiteral("ImportTable");
}

QString ImportTemplateName()
{
    return QStringLiteral("import.dat");
}

QString ImportWorkFileName()
{
    return QStringLiteral("import.tmp");
}

QString BankWorkFileName()
{
    return QStringLiteral("temp_import.mdb");
}

void CopyImportTemplate(const QString &target)
{
    // The template is looked for before the target is touched, so when it is missing the old work
    // file stays as it was.
    const QString shipped = AppPaths::findShipped(ImportTemplateName());
    if (shipped.isEmpty())
        throw ExchangeError(QStringLiteral("\nНе найден служебный файл\n[") +
                            QDir(AppPaths::shareDir()).filePath(ImportTemplateName()) +
                            QStringLiteral("]!\n"));
    QFile::remove(target);
    // A copy that fails leaves no file behind, so no earlier rows are taken
    // for the new ones.
    if (QFileInfo::exists(target) || !QFile::copy(shipped, target)) {
        QFile::remove(target);
        throw ExchangeError(QStringLiteral("Не удалось создать файл: ") + target);
    }
    // QFile::copy carries the template's permissions over, and an installed template is often
    // read-only; without write permission for the owner no rows could be put into the copy.
    QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner | QFile::ReadOwner);
}

void CreateImportDatabase(const QString &path)
{
    if (QFileInfo::exists(path))
        throw ExchangeError(QStringLiteral("Файл уже существует: ") + path);
    db::OpenOptions options;
    options.exclusive = false;
    auto database = db::Database::openFile(path, importCatalogue(), options);
    database->createTable(importTableDef());
}

std::unique_ptr<db::Database> OpenImportDatabase(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw ExchangeError(bad(QStringLiteral("Файл не найден: ") + path));
    {
        // SQLite's own header, before the engine sees the file at all.
        QFile file(path);
        // Fifteen characters are compared out of the sixteen bytes read. An empty or shorter file
        // fails here too, with the message for a wrong file instead of an engine error.
        if (!file.open(QIODevice::ReadOnly) || !file.read(16).startsWith("SQLite format 3"))
            throw ExchangeError(bad(QStringLiteral("Файл не является файлом импорта.")));
    }
    db::OpenOptions options;
    options.create = false;
    options.exclusive = false;
    std::unique_ptr<db::Database> database;
    try {
        database = db::Database::openFile(path, importCatalogue(), options);
        if (database->scalar(QStringLiteral("PRAGMA quick_check")).toString() != QLatin1String("ok"))
            throw ExchangeError(bad(QStringLiteral("Файл импорта поврежден.")));
        if (!database->tableExists(ImportTableName()))
            throw ExchangeError(bad(QStringLiteral("В файле нет таблицы ImportTable.")));
        const QList<db::ColumnInfo> columns = database->columns(ImportTableName());
        const int expected = int(std::size(FieldOrder));
        // Eleven or twelve columns pass. With eleven, the loop below compares the first eleven
        // names, so the missing one can only be "opID".
        if (columns.size() < expected - 1 || columns.size() > expected)
            throw ExchangeError(bad(QStringLiteral("Таблица ImportTable имеет другой состав полей.")));
        for (int i = 0; i < columns.size(); ++i) {
            if (columns.at(i).name.compare(QLatin1String(FieldOrder[i]), Qt::CaseInsensitive) != 0)
                throw ExchangeError(bad(QStringLiteral("Таблица ImportTable имеет другой состав полей.")));
        }
        // The first connection was opened with the twelve-field catalogue. It is closed before the
        // file is opened again with the eleven-field one, so that the description in use matches
        // the table.
        if (columns.size() < expected) {
            database.reset();
            database = db::Database::openFile(path, catalogueWithoutOpId(), options);
        }
    } catch (const db::DbError &error) {
        throw ExchangeError(bad(error.message()));
    }
    return database;
}

bool HasOpIdColumn(db::Database &database)
{
    // Counts the columns without looking at their names. That is enough after OpenImportDatabase,
    // which has compared the names, and for a table made from importTableDef.
    return database.columns(ImportTableName()).size() >= 12;
}

void EnsureOpIdColumn(db::Database &database)
{
    // Does nothing when the column is there, so it can be called repeatedly. SQLite adds a new
    // column at the end, where FieldOrder expects it, and the rows already in the table hold NULL
    // in it.
    if (!HasOpIdColumn(database))
        database.exec(QStringLiteral("ALTER TABLE \"ImportTable\" ADD COLUMN \"opID\" %1")
                          .arg(db::declaredType(importTableDef().fields.last())));
}

QString ImportRowRefusal(const ImportRow &row)
{
    // All reasons are gathered, and an empty text means that the row is accepted. Income -5 with
    // expense 3 gives two reasons, the negative income and both sides filled; two zeros give none.
    QStringList reasons;
    if (row.incom < 0)
        reasons << QStringLiteral("доход меньше нуля");
    if (row.expense < 0)
        reasons << QStringLiteral("расход меньше нуля");
    if (row.incom != 0 && row.expense != 0)
        reasons << QStringLiteral("указаны и доход, и расход");
    return reasons.join(QStringLiteral("; "));
}

namespace {

// Appends `text` in UTF-8 as QString::toUtf8 writes it: a lone half of a
// UTF-16 pair becomes "?".
void appendUtf8(std::string &out, QStringView text)
{
    // At most three bytes a UTF-16 unit (a pair of them makes four).
    const size_t start = out.size();
    // Sized for the worst case, so the loop can write through a bare pointer without checking for
    // room; the resize at the end cuts off what was not used. Ten Cyrillic letters reserve 30
    // bytes and keep 20.
    out.resize(start + 3 * size_t(text.size()));
    char *to = out.data() + start;
    const char16_t *at = text.utf16();
    const char16_t *const end = at + text.size();
    while (at != end) {
        const char32_t unit = *at++;
        if (unit < 0x80) {
            *to++ = char(unit);
        } else if (unit < 0x800) {
            *to++ = char(0xC0 | (unit >> 6));
            *to++ = char(0x80 | (unit & 0x3F));
        } else if (!QChar::isSurrogate(unit)) {
            *to++ = char(0xE0 | (unit >> 12));
            *to++ = char(0x80 | ((unit >> 6) & 0x3F));
            *to++ = char(0x80 | (unit & 0x3F));
        } else if (QChar::isHighSurrogate(unit) && at != end && QChar::isLowSurrogate(*at)) {
            // The pair D83D DE00 joins to 1F600 and is written as F0 9F 98 80. The second half is
            // consumed here; otherwise the next round would take it for a lone half and add "?".
            const char32_t point = QChar::surrogateToUcs4(char16_t(unit), *at++);
            *to++ = char(0xF0 | (point >> 18));
            *to++ = char(0x80 | ((point >> 12) & 0x3F));
            *to++ = char(0x80 | ((point >> 6) & 0x3F));
            *to++ = char(0x80 | (point & 0x3F));
        } else {
            *to++ = '?';
        }
    }
    out.resize(size_t(to - out.data()));
}

} // namespace

QString ContentKeys::next(std::initializer_list<QStringView> fields)
{
    // The fields joined by a unit separator, in UTF-8: the text equal rows
    // share. A statement's rows are keyed one after another, so the text is
    // written into one kept buffer and stored only when it is new.
    m_text.clear();
    // The separator keeps the borders between fields: without it "ab", "c" and "a", "bc" would
    // count as the same row.
    for (const QStringView &field : fields) {
        if (&field != fields.begin())
            m_text.push_back('\x1F');
        appendUtf8(m_text, field);
    }
    // The count makes equal rows differ: the first gets 1, the second 2, and the number goes into
    // the digest. KeyRowsByContent starts a new ContentKeys on each call, so the same rows read
    // again get the same keys, while two equal payments in one file stay two.
    const int occurrence = ++m_seen.try_emplace(m_text, 0).first->second;
    // The digest of the fields, a record separator and the count.
    m_digest.reset();
    m_digest.addData(QByteArrayView(m_text.data(), qsizetype(m_text.size())));
    char count[16];
    const auto written = std::to_chars(count, count + sizeof count, occurrence);
    m_digest.addData(QByteArrayView("\x1E", 1));
    m_digest.addData(QByteArrayView(count, written.ptr - count));
    const QByteArrayView digest = m_digest.resultView();
    static constexpr char HexDigits[] = "0123456789abcdef";
    // Each byte gives two digits, the high half first. 29 digits use fourteen whole bytes and the
    // high half of the fifteenth, so the digest must have at least 15 bytes.
    constexpr int KeyDigits = 29;
    QString key(m_prefix.size() + KeyDigits, Qt::Uninitialized);
    QChar *out = std::copy(m_prefix.cbegin(), m_prefix.cend(), key.data());
    for (int i = 0; i < KeyDigits; ++i) {
        const auto byte = static_cast<unsigned char>(digest.at(i / 2));
        *out++ = QLatin1Char(HexDigits[i % 2 == 0 ? byte >> 4 : byte & 0xF]);
    }
    return key;
}

void KeyRowsByContent(QList<ImportRow> &rows)
{
    ContentKeys keys(QStringLiteral("IMP"));
    for (ImportRow &row : rows) {
        if (!row.opId.trimmed().isEmpty())
            continue;
        // The formats decide which rows are equal: amounts go in with two places, so 10.001 and
        // 10.00 are the same, and the rate with twelve significant digits. Changing a format or
        // the order of the fields would give other keys to rows that were keyed before.
        row.opId = keys.next({row.date.isValid() ? row.date.toString(Qt::ISODate) : QString(), row.article,
                              row.account, row.project, row.client, QString::number(row.incom, 'f', 2),
                              QString::number(row.expense, 'f', 2), row.currency,
                              QString::number(row.rate, 'g', 12), row.memo});
    }
}

namespace {

// A text as the table keeps it: cut to its field's size. Empty when the cut
// splits a pair of UTF-16 halves, which the engine would not keep as it is.
std::optional<QString> keptText(const QString &value, int size)
{
    if (value.size() <= size)
        return value;
    // With a size of 255 the last unit kept is at index 254; if that is the first half of a pair,
    // the cut would leave it without its second.
    if (value.at(size - 1).isHighSurrogate())
        return std::nullopt;
    return value.left(size);
}

// Writes the rows; with `kept`, also what a reading of them would give
// (their IDs, texts cut, no "opID" without its field), or nothing there
// when some row would not read back as it is held here.
void appendRows(db::Database &database, const QList<ImportRow> &rows, std::optional<QList<ImportRow>> *kept)
{
    const bool withOpId = HasOpIdColumn(database);
    db::Transaction transaction(database);
    db::Statement insert(
        database, QStringLiteral("INSERT INTO \"ImportTable\" (\"Article\", \"Account\", \"Project\", "
                                 "\"DATE_M\", \"CLIENT\", \"Incom\", \"Expense\", \"Currency\", \"Rate\", "
                                 "\"MEMO\"%1) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10%2)")
                      .arg(withOpId ? QStringLiteral(", \"opID\"") : QString(),
                           withOpId ? QStringLiteral(", ?11") : QString()));
    if (kept)
        kept->emplace().reserve(rows.size());
    // A place left unbound stays NULL (each reset clears them all): an empty
    // text, a zero, a row without a date.
    const auto text = [&insert, kept](int position, QString &value, int size) {
        if (value.size() > size) {
            std::optional<QString> cut = keptText(value, size);
            if (!cut) {
                // The text is still written, cut where the size falls; what is given up is the
                // exact copy. `kept` then stays empty for the remaining rows, which the test after
                // the insert sees.
                cut = value.left(size);
                if (kept)
                    kept->reset();
            }
            value = std::move(*cut);
        }
        if (!value.isEmpty())
            insert.bindText(position, value);
    };
    const auto number = [&insert](int position, double &value) {
        // NaN goes the same way as zero: nothing is bound, and the copy gets 0, which is what
        // SQLite gives for a NULL read as a number.
        if (value != 0 && !std::isnan(value))
            insert.bindReal(position, value);
        else
            value = 0;
    };
    struct {
        QString text;
        QDateTime readBack;
    } lastDate;
    for (ImportRow row : rows) {
        insert.reset();
        text(1, row.article, ArticleSize);
        text(2, row.account, AccountSize);
        text(3, row.project, ProjectSize);
        if (row.date.isValid()) {
            // The rows of one day follow one another: a moment's text is
            // read back once for all of them.
            const QString date = db::dateTimeToSql(row.date);
            if (date != lastDate.text)
                lastDate = {date, db::dateTimeFromSql(date)};
            insert.bindText(4, date);
            row.date = lastDate.readBack;
        }
        text(5, row.client, ClientSize);
        number(6, row.incom);
        number(7, row.expense);
        text(8, row.currency, CurrencySize);
        number(9, row.rate);
        text(10, row.memo, MemoSize);
        if (withOpId)
            text(11, row.opId, OpIdSize);
        else
            row.opId.clear();
        insert.step();
        if (kept && *kept) {
            row.id = database.lastInsertId();
            (*kept)->append(std::move(row));
        }
    }
    transaction.commit();
}

} // namespace

void AppendImportRows(db::Database &database, const QList<ImportRow> &rows)
{
    appendRows(database, rows, nullptr);
}

std::optional<QList<ImportRow>> AppendImportRowsKept(db::Database &database, const QList<ImportRow> &rows)
{
    // An empty answer does not mean failure: the rows were written, but the caller has to read
    // them from the table to know them exactly as stored.
    std::optional<QList<ImportRow>> kept;
    appendRows(database, rows, &kept);
    return kept;
}

namespace {

QList<ImportRow> readRows(db::Database &database, const QString &where, const QVariant &param)
{
    const bool withOpId = HasOpIdColumn(database);
    // A table without "opID" yields NULL in its place, so the column numbers below hold for both
    // forms. `where` goes into the SQL as it is: the callers pass fixed text and hand the value
    // over separately as ?1.
    db::Statement select(
        database, QStringLiteral("SELECT \"ID\", \"Article\", \"Account\", \"Project\", \"DATE_M\", "
                                 "\"CLIENT\", \"Incom\", \"Expense\", \"Currency\", \"Rate\", \"MEMO\", %1 "
                                 "FROM \"ImportTable\" %2 ORDER BY \"ID\"")
                      .arg(withOpId ? QStringLiteral("\"opID\"") : QStringLiteral("NULL"), where));
    if (param.isValid())
        select.bind(1, param);
    QList<ImportRow> rows;
    while (select.step()) {
        ImportRow row;
        row.id = select.int64(0);
        row.article = select.text(1);
        row.account = select.text(2);
        row.project = select.text(3);
        row.date = db::dateTimeFromSql(select.text(4));
        row.client = select.text(5);
        row.incom = select.real(6);
        row.expense = select.real(7);
        row.currency = select.text(8);
        row.rate = select.real(9);
        row.memo = select.text(10);
        row.opId = select.text(11);
        rows << row;
    }
    return rows;
}

} // namespace

QList<ImportRow> ReadImportRows(db::Database &database)
{
    return readRows(database, QString(), QVariant());
}

QList<ImportRow> ReadImportRows(db::Database &database, const QList<qint64> &ids)
{
    QList<ImportRow> rows;
    // One query for each id keeps the rows in the order of `ids`. An id that is not in the table
    // adds nothing, and one given twice brings its row twice.
    for (qint64 id : ids)
        rows << readRows(database, QStringLiteral("WHERE \"ID\" = ?1"), id);
    return rows;
}

void DeleteImportRows(db::Database &database, const QList<qint64> &ids)
{
    // The whole list shares one transaction, so the deletions take effect together at the commit;
    // an id without a row deletes nothing.
    db::Transaction transaction(database);
    for (qint64 id : ids)
        database.exec(QStringLiteral("DELETE FROM \"ImportTable\" WHERE \"ID\" = ?1"), db::Params{id});
    transaction.commit();
}

// ---------------------------------------------------------------- outside files

QByteArray ReadOutsideFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ExchangeError(QStringLiteral("Не удалось открыть файл: ") + path);
    if (file.size() > MaxImportFileSize)
        throw ExchangeError(QStringLiteral("Файл слишком велик: ") + path);
    // The read is bounded as well, since the file may have grown after its size was asked. The one
    // byte above the limit lets ParseImportCsv see that there was more and refuse it.
    return file.read(MaxImportFileSize + 1);
}

QString DecodeOutsideText(const QByteArray &bytes)
{
    // Ordinary text in UTF-8 or a one-byte encoding holds no zero byte. UTF-16 text with Latin
    // letters or digits is refused here as well, since each of them has one.
    if (bytes.contains('\0'))
        throw ExchangeError(QStringLiteral("Файл не является текстовым."));
    return ini::decodeText(bytes);
}

// ---------------------------------------------------------------- CSV

QString ImportCsvHeader()
{
    return QStringLiteral("DATE_M;Article;Account;Project;CLIENT;Incom;Expense;Currency;Rate;MEMO;opID");
}

void WriteImportCsvTemplate(const QString &path)
{
    try {
        safefile::writeFile(path, QByteArrayLiteral("\xEF\xBB\xBF") + ImportCsvHeader().toUtf8() +
                                      QByteArrayLiteral("\r\n"));
    } catch (const safefile::FileWriteError &error) {
        throw ExchangeError(error.message());
    }
}

namespace {

struct CsvRecord {
    int line = 0; // where the record starts
    QStringList fields;
};

// Splits the text into records: fields between separators, a field in
// double quotes may hold separators, line breaks and doubled quotes.
QList<CsvRecord> splitCsv(const QString &text, QChar separator)
{
    QList<CsvRecord> records;
    CsvRecord record;
    QString field;
    bool quoted = false;
    // Set once the field has had a quoted part or a visible character. From then on a quote is an
    // ordinary character, so 12" is kept as written.
    bool fieldStarted = false;
    int line = 1;
    record.line = 1;
    auto endField = [&] {
        record.fields << field;
        field.clear();
        fieldStarted = false;
    };
    auto endRecord = [&] {
        endField();
        // A line with nothing but blanks is dropped. A line of bare separators has several fields
        // and stays a record.
        const bool blank = record.fields.size() == 1 && record.fields.first().trimmed().isEmpty();
        if (!blank)
            records << record;
        record = CsvRecord();
        // The next record begins on the current line, so a line break has to be counted before the
        // record is ended.
        record.line = line;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes stands for one. In a;"b;""c""" the second field
                // becomes b;"c": the separator is kept, each pair gives one quote, and the last
                // quote closes the field.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Breaks inside a quoted field count too, so later messages name the line of the
                // file and not the number of the record. A carriage return is dropped, which
                // leaves such a break as a single line feed.
                if (c == QLatin1Char('\n'))
                    ++line;
                if (c != QLatin1Char('\r'))
                    field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && !fieldStarted && field.trimmed().isEmpty()) {
            field.clear();
            quoted = true;
            fieldStarted = true;
        } else if (c == separator) {
            endField();
        } else if (c == QLatin1Char('\n')) {
            ++line;
            endRecord();
        } else if (c != QLatin1Char('\r')) {
            field += c;
            if (!c.isSpace())
                fieldStarted = true;
        }
    }
    if (quoted)
        throw ExchangeError(lineText(record.line) + QStringLiteral("кавычка не закрыта до конца файла."));
    if (!field.isEmpty() || !record.fields.isEmpty())
        endRecord();
    return records;
}

// Amounts as spreadsheets write them: blanks between thousands, a decimal
// comma or point (when both stand, the last one is the decimal mark).
std::optional<double> parseCsvNumber(QString text)
{
    text.remove(QLatin1Char(' '));
    text.remove(QChar(0x00A0));
    text.remove(QChar(0x202F));
    if (text.isEmpty())
        return 0.0;
    const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
    const qsizetype point = text.lastIndexOf(QLatin1Char('.'));
    // With both marks present the other kind separates thousands: "1.234,56" and "1,234.56" both
    // become 1234.56.
    if (comma >= 0 && point >= 0) {
        if (comma > point)
            text.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
        else
            text.remove(QLatin1Char(','));
    } else if (comma >= 0) {
        // A single comma is the decimal mark, so "1,234" is 1.234. Several commas without a point
        // are refused, as "1.234.567" is by the pattern below.
        if (text.count(QLatin1Char(',')) > 1)
            return std::nullopt;
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    static const QRegularExpression number(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > 1e15)
        return std::nullopt;
    return value;
}

std::optional<QDateTime> parseCsvDate(const QString &text)
{
    static const QRegularExpression russian(QStringLiteral(
        "^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2}|\\d{4})(?:[ T]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QString t = text.trimmed();
    int day = 0, month = 0, year = 0;
    QRegularExpressionMatch m = russian.match(t);
    if (m.hasMatch()) {
        day = m.captured(1).toInt();
        month = m.captured(2).toInt();
        year = m.captured(3).toInt();
        // The two-digit year 79 becomes 2079, and 80 becomes 1980.
        if (m.captured(3).size() == 2)
            year += year < 80 ? 2000 : 1900;
    } else {
        m = iso.match(t);
        if (!m.hasMatch())
            return std::nullopt;
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    }
    const QDate date(year, month, day);
    // Both patterns hold the time in groups 4 to 6, so `m` serves whichever matched. A missing
    // time leaves them empty, which converts to 0 and gives midnight. Values that fit a pattern
    // but do not exist, such as 31.02.2024 or 25:00, are refused by the validity test below.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

// The header of an import file: which field each column holds. Its order is
// free; "ID" is read and ignored.
struct CsvHeader {
    // The values are also indexes into `names` in the constructor, so both lists have to keep the
    // same order.
    enum Column { Date, Article, Account, Project, Client, Incom, Expense, Currency, Rate, Memo, OpId, Id };
    QList<int> columnOf; // a Column per column, -1 for an empty name

    explicit CsvHeader(const CsvRecord &record)
    {
        const char *const names[] = {"DATE_M",  "Article",  "Account", "Project", "CLIENT", "Incom",
                                     "Expense", "Currency", "Rate",    "MEMO",    "opID",   "ID"};
        for (const QString &raw : record.fields) {
            const QString name = raw.trimmed();
            int found = -1;
            for (int i = 0; i < int(std::size(names)); ++i) {
                if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
                    found = i;
            }
            if (found < 0 && !name.isEmpty())
                throw ExchangeError(lineText(1) +
                                    QStringLiteral("неизвестное поле \"%1\".").arg(name.left(40)));
            if (found >= 0 && columnOf.contains(found))
                throw ExchangeError(lineText(1) + QStringLiteral("поле \"%1\" указано дважды.").arg(name));
            columnOf << found;
        }
        if (!columnOf.contains(Date))
            throw ExchangeError(lineText(1) + QStringLiteral("нет поля DATE_M."));
    }

    ImportRow rowOf(const CsvRecord &record) const
    {
        if (record.fields.size() > columnOf.size()) {
            // Trailing empty fields (a spreadsheet's extra separators) are harmless.
            for (qsizetype i = columnOf.size(); i < record.fields.size(); ++i) {
                if (!record.fields.at(i).trimmed().isEmpty())
                    throw ExchangeError(lineText(record.line) + QStringLiteral("лишние поля."));
            }
        }
        ImportRow row;
        for (qsizetype i = 0; i < columnOf.size() && i < record.fields.size(); ++i)
            setField(row, columnOf.at(i), record.fields.at(i), record.line);
        // A date text that cannot be read was refused in setField already. This catches a record
        // that ends before the DATE_M column.
        if (!row.date.isValid())
            throw ExchangeError(lineText(record.line) + QStringLiteral("не указана дата."));
        return row;
    }

    static void setField(ImportRow &row, int column, const QString &value, int line)
    {
        const QString trimmed = value.trimmed();
        auto amount = [&](const char *field) {
            const std::optional<double> number = parseCsvNumber(trimmed);
            if (!number)
                throw ExchangeError(lineText(line) + QStringLiteral("в поле %1 не число: \"%2\".")
                                                         .arg(QLatin1String(field), trimmed.left(40)));
            return *number;
        };
        switch (column) {
        case Date: {
            const std::optional<QDateTime> date = parseCsvDate(trimmed);
            if (!date)
                throw ExchangeError(lineText(line) +
                                    QStringLiteral("неверная дата: \"%1\".").arg(trimmed.left(40)));
            row.date = *date;
            break;
        }
        case Article:
            row.article = trimmed.left(ArticleSize);
            break;
        case Account:
            row.account = trimmed.left(AccountSize);
            break;
        case Project:
            row.project = trimmed.left(ProjectSize);
            break;
        case Client:
            row.client = trimmed.left(ClientSize);
            break;
        case Incom:
            row.incom = amount("Incom");
            break;
        case Expense:
            row.expense = amount("Expense");
            break;
        case Currency:
            row.currency = trimmed.left(CurrencySize);
            break;
        case Rate:
            row.rate = amount("Rate");
            break;
        case Memo:
            // The memo is taken from the untrimmed value, so blanks and line breaks at its ends
            // stay.
            row.memo = value.left(MemoSize);
            break;
        case OpId:
            row.opId = trimmed.left(OpIdSize);
            break;
        // Takes in "ID" and the -1 of an unnamed column: whatever they hold is ignored.
        default:
            break;
        }
    }
};

} // namespace

QList<ImportRow> ParseImportCsv(const QByteArray &bytes)
{
    if (bytes.size() > MaxImportFileSize)
        throw ExchangeError(QStringLiteral("Файл слишком велик."));
    const QString text = DecodeOutsideText(bytes);
    const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
    // Decided from the first line alone, and a tie, as in a header with a single name, goes to the
    // semicolon. DATE_M,Incom,Rate has two commas and no semicolon, so the comma separates the
    // fields of the whole file.
    const QChar separator = firstLine.count(QLatin1Char(';')) >= firstLine.count(QLatin1Char(','))
                                ? QLatin1Char(';')
                                : QLatin1Char(',');
    const QList<CsvRecord> records = splitCsv(text, separator);
    if (records.isEmpty())
        throw ExchangeError(QStringLiteral("Файл пуст: нет строки с названиями полей."));
    const CsvHeader header(records.first());
    QList<ImportRow> rows;
    for (qsizetype r = 1; r < records.size(); ++r)
        rows << header.rowOf(records.at(r));
    return rows;
}

QList<ImportRow> ReadImportCsv(const QString &path)
{
    return ParseImportCsv(ReadOutsideFile(path));
}

} // namespace exchange
