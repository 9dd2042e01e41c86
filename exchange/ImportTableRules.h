#pragma once
// The import table: the common intake of every import (a hand-filled file,
// a QIF file, a bank statement). It is the table "ImportTable" in a SQLite
// file of its own; the shipped template "import.dat" is that file with the
// table empty, and every working file starts as a copy of it.
//
// Users fill the table in a spreadsheet and save it as CSV; the CSV reader
// takes such a file (";" or "," between fields, decimal comma or point,
// UTF-8 or Windows-1251, quoted texts with line breaks) all or nothing.
//
// Everything here reads outside input: sizes are bounded, values are only
// ever bound into statements, and a broken file is refused with the line it
// broke at, leaving the table as it was.
#include "Catalogue.h"
#include "uBufRules.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace db {
class Database;
}

namespace exchange {

// One row of the import table.
struct ImportRow {
    qint64 id = 0;
    QString article;
    QString account;
    QString project;
    QDateTime date;
    QString client;
    double incom = 0;
    double expense = 0;
    QString currency;
    double rate = 0; // 0 = not given
    QString memo;
    QString opId;

    bool operator==(const ImportRow &other) const = default;
};

} // namespace exchange

// Its members all move as bytes: a list of a statement's rows grows by
// moving its memory, not each row's eight texts one by one.
Q_DECLARE_TYPEINFO(exchange::ImportRow, Q_RELOCATABLE_TYPE);

namespace exchange {

// "ImportTable" with its twelve fields ("opID" last).
const db::TableDef &importTableDef();
const db::Catalogue &importCatalogue();
QString ImportTableName();

// The fixed files: the template among the shipped files, the QIF and CSV
// working copy and the bank statement's working copy in the home.
QString ImportTemplateName(); // "import.dat"
QString ImportWorkFileName(); // "import.tmp"
QString BankWorkFileName();   // "temp_import.mdb"

// Replaces `target` by a copy of the shipped template. Throws ExchangeError
// ("Не найден служебный файл" with its path when the template is missing,
// or the file that could not be made); `target` is then absent.
void CopyImportTemplate(const QString &target);

// Writes an empty import database (the template's content) to `path`,
// replacing nothing: throws ExchangeError when the file exists.
void CreateImportDatabase(const QString &path);

// Opens an import database. Refused (ExchangeError) unless it is a SQLite
// file that passes its quick check and holds "ImportTable" with the eleven
// fields "ID" to "MEMO" in order and at most "opID" after them.
std::unique_ptr<db::Database> OpenImportDatabase(const QString &path);
// Whether the table has the twelfth field "opID".
bool HasOpIdColumn(db::Database &database);
// Adds "opID" when the table has fewer than twelve fields.
void EnsureOpIdColumn(db::Database &database);

// Why a row cannot become an operation, or empty: an income or an expense
// below zero (the sign is the column's, a minus would turn the operation
// round), or both amounts on one row (an operation is one or the other).
QString ImportRowRefusal(const ImportRow &row);

// Keys of rows that carry no identifier of their own, made of what they
// hold: the prefix and 29 hex digits of a digest of the fields and of the
// row's count among equal rows before it. The same rows read again get the
// same keys; equal rows of one file stay apart.
class ContentKeys {
public:
    explicit ContentKeys(const QString &prefix) : m_prefix(prefix) {}
    QString next(std::initializer_list<QStringView> fields);

private:
    QString m_prefix;
    std::string m_text; // the row's fields joined, in UTF-8
    // Rows seen, by that text. The standard map keeps each text's hash, so
    // growing it hashes no text again.
    std::unordered_map<std::string, int> m_seen;
    QCryptographicHash m_digest{QCryptographicHash::Sha1};
};

// Gives every row without an "opID" a key of what it holds: its fields and
// its count among equal rows before it. A table imported twice, or the same
// file loaded and imported again, then meets its rows as known ones.
void KeyRowsByContent(QList<ImportRow> &rows);

// Appends the rows in one transaction (texts cut to their field sizes).
void AppendImportRows(db::Database &database, const QList<ImportRow> &rows);
// The same, answering the rows as ReadImportRows would read them back now:
// nothing when some row would read back otherwise than it is held here.
std::optional<QList<ImportRow>> AppendImportRowsKept(db::Database &database, const QList<ImportRow> &rows);
// Every row in ID order (a table without "opID" gives empty ones).
QList<ImportRow> ReadImportRows(db::Database &database);
// The rows with the given IDs, in the order given; unknown IDs are left out.
QList<ImportRow> ReadImportRows(db::Database &database, const QList<qint64> &ids);
void DeleteImportRows(db::Database &database, const QList<qint64> &ids);

// ---- CSV

// The header line of a new CSV import file.
QString ImportCsvHeader();
// Writes a header-only CSV import file (UTF-8 with a BOM, so spreadsheets
// read the Cyrillic names right).
void WriteImportCsvTemplate(const QString &path);
// Reads a CSV import file. Throws ExchangeError naming the line at fault.
QList<ImportRow> ReadImportCsv(const QString &path);
QList<ImportRow> ParseImportCsv(const QByteArray &bytes);

// Files from outside are read whole; a bigger one is refused.
constexpr qint64 MaxImportFileSize = 64LL * 1024 * 1024;
// Reads an outside file within that bound: throws ExchangeError with
// `tooBig`-style texts of its own when missing, unreadable or too big.
QByteArray ReadOutsideFile(const QString &path);
// Bytes of an outside text file as text: a UTF-8 BOM or valid UTF-8 is
// UTF-8, anything else Windows-1251. NUL bytes mean the file is no text
// (ExchangeError).
QString DecodeOutsideText(const QByteArray &bytes);

} // namespace exchange
