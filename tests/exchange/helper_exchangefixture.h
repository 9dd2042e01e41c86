#pragma once
// A sending data folder for the exchange tests and ways to compare buffers.
//
// The operations written by fillSendingFolder:
//   7   expense 150.00, project 101 (closed), no "UIN", one receipt line
//   8   income 300.00, "UIN" "KEEP-8", one receipt line (never selected)
//   10  transfer: expense 50.00 from account 1, partner 11, "UIN" "T10"
//   11  transfer: income 50.00 into account 2, partner 10, no "UIN"
//   20, 21, 22  the rows of posting 5 (21 in currency 0 at rate 0, 22 with
//       an expense of 0), project 100 on row 20
// Projects: 100 "Ремонт" (open, balance 500), 101 "Закрытый" (closed, 70).
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace db {
class Database;
}

namespace exchangefixture {

void fillSendingFolder(db::Database &database);

// Every row of a table, one text per row in key order.
QStringList dumpTable(db::Database &database, const QString &table);
// Every table of the buffer layout, as "<table>: <row>" lines.
QStringList dumpBuffer(db::Database &database);

// A zip written member by member as given, with no checks (hostile files).
struct RawMember {
    QString name;
    QByteArray content;
    bool symlink = false;
};
void writeRawZip(const QString &path, const QList<RawMember> &members);

// Every file under a folder (hidden ones too) with its bytes, for "unchanged".
QStringList folderSnapshot(const QString &folder);

} // namespace exchangefixture
