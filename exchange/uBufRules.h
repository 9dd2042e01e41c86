#pragma once
// The exchange buffer without widgets: the layout of the buffer database, the
// exchange identifier of an operation, collecting operations with everything
// they bring along, the directory copies, and packing and checked unpacking
// of exchange files (".chng").
//
// A buffer is one SQLite file "ledgora.sqlite" in the home's OutBox (what we
// send) or InBox (what we received), always on a connection of its own: the
// data folder's connection never attaches it. An exchange file is a zip that
// holds exactly that file. A received one comes from another person, so it is
// unpacked into a staging folder, opened read-only and checked table by table
// before it replaces anything in InBox.
#include "Catalogue.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>

namespace db {
class Database;
}

namespace exchange {

// The buffer's file name inside its folder and inside an exchange file.
QString BufferFileName();

// The buffer layout: "NOpM" (23 fields, its key "ID_NOP_M" a plain integer
// that keeps the sender's ID, one row per "UIN"), an empty "tPrvList", and
// the copies "Split", "Money", "Schet", "NOp", "NOpClient", "Dolg", "tPrv",
// "tPrvDetail" in the data folder's layout.
const db::Catalogue &bufferCatalogue();
// The directory tables copied whole, in copy order ("Split" is not among
// them: only the receipt lines of buffered operations travel).
QStringList DirectoryTableNames();
// The operation fields a buffer row takes from the sending database.
QStringList CopiedOperationFields();

// A refusal or failure the user must read: the text is the program's own
// Russian message.
class ExchangeError : public std::runtime_error {
public:
    explicit ExchangeError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// ---- exchange identifier

// Random numbers 0..32767, one per call.
using RandomSource = std::function<int()>;
RandomSource defaultRandomSource();
// "<id>@" followed by random numbers until 32 characters, cut to 32.
QString MakeUin(qint64 operationId, const RandomSource &random);

// ---- rules of a buffer row

struct BufferRowAmounts {
    QVariant valuta; // "Valuta"
    QVariant curs;   // "Curs"
    QVariant in;     // "IN"
    QVariant out;    // "OUT"
};
// The rule every buffer row passes before it is written: a currency not above
// 0 becomes 1 (the base); the base currency has rate 1; a rate not above 0
// becomes 1; an income or expense of 0 is stored empty.
BufferRowAmounts NormalizeBufferRow(BufferRowAmounts row);

// The display values of a buffer row, as the journal shows its own rows.
struct BufferRowDisplay {
    int imageType = 2;         // "Image_Type": 1 income, 2 expense, 3 transfer
    QString typeText;          // "txtTypeInOut"
    double inBase = 0;         // "InRUS"
    double outBase = 0;        // "OutRus"
    double inOutAbs = 0;       // "IN_OUT_abs"
    int completeImage = 0;     // "CompleteImage"
    double inOutBase = 0;      // "In_Out_rus"
    double inDisplay = 0;      // "IN_Currency"
    double outDisplay = 0;     // "OUT_Currency"
    double balanceDisplay = 0; // "Ballance_Currency"
    double balanceProject = 0; // "Ballance_Currency_Dolg"
    QString year;              // "fYear"
    QString month;             // "fMonth"
    QString dayOfWeek;         // "txtDayWeek", "???" for no date
};
// `displayRate` and `projectRate` are the rates of the display and projects
// currencies (callers pass 1 where theirs is not above 1e-9).
BufferRowDisplay ComputeBufferRowDisplay(double in, double out, double curs, int isMove, bool complete,
                                         const QDate &date, double displayRate, double projectRate);

// ---- the buffer database

// Opens the buffer of `folder` on a connection of its own. Throws
// db::DbError when the file is missing or cannot be opened.
std::unique_ptr<db::Database> OpenBuffer(const QString &folder);
// Removes the buffer files of `folder` (by exact name) and creates an empty
// buffer with every table of the layout. The folder's connection must be
// closed. Throws db::DbError.
std::unique_ptr<db::Database> CreateEmptyBuffer(const QString &folder);
// Removes the buffer file and its journal files from `folder` by exact name.
void RemoveBufferFiles(const QString &folder);

// The selected operations with everything that travels with them: the other
// side of every transfer and every row of every posting, followed link by
// link until nothing new comes (a worklist, so a long crafted chain cannot
// exhaust the stack). Missing IDs are left out. Sorted by ID.
QList<qint64> OperationClosure(db::Database &main, const QList<qint64> &selected);

struct AddOutcome {
    QList<qint64> operations; // the operations written into the buffer
    int newUins = 0;          // operations that got their "UIN" now
};
// Adds the selected operations (with their closure) to the buffer:
// an operation without "UIN" gets one, stored in the main database first (one
// transaction), so that a later exchange carries the same identifier; then,
// in one transaction of the buffer, each operation replaces the buffer row of
// the same "UIN" (or ID), its receipt lines replace theirs, and the
// directory copies are taken anew. Adding the same operations again changes
// nothing. Errors of either database reach the caller. `progress`, when
// given, hears each operation written to the buffer: (done, of all of them).
AddOutcome AddOperationsToBuffer(db::Database &main, db::Database &buffer, const QList<qint64> &selected,
                                 const RandomSource &random = {},
                                 const std::function<void(int done, int total)> &progress = {});
// Takes the directory tables anew from the main database (projects with
// "SUM_Value" 0) together with the receipt lines of the buffered operations;
// the buffer's operations stay. One transaction of the buffer.
void CopyDirectoryTables(db::Database &main, db::Database &buffer);
// Deletes buffer operations with their receipt lines, in one transaction.
void DeleteFromBuffer(db::Database &buffer, const QList<qint64> &ids);
int BufferOperationCount(db::Database &buffer);

// ---- exchange files

// "Обмен от 13 декабря 2026г.chng": the long date supplies the dot when it
// ends with one; there is always exactly one ".chng".
QString ProposedExchangeFileName(const QDate &today);
// The chosen path with ".chng" added unless it already ends so.
QString WithExchangeSuffix(const QString &path);
// Packs the closed buffer of `folder` into `archivePath` (replaced only when
// the new archive checks out). Throws ExchangeError when the folder holds no
// buffer or an unfinished transaction's journal, archive::ZipError when the
// archive cannot be written.
void SaveExchangeFile(const QString &folder, const QString &archivePath);
// Checks a buffer file that came from outside: opened read-only with the
// engine's defensive settings, its pages checked, only tables and indexes
// (no triggers or views), every table and field of the layout present in
// order. Throws ExchangeError with the reason.
void CheckBufferFile(const QString &filePath);
// Takes the buffer out of a received exchange file into `inboxFolder`: only
// an archive holding nothing but the buffer file is taken; the file is
// unpacked into a staging folder, checked, and only then replaces the
// folder's buffer. Refused: the folder is as it was. The folder's connection
// must be closed. Throws ExchangeError.
void LoadExchangeFile(const QString &archivePath, const QString &inboxFolder);

} // namespace exchange
