/*
 * Builds known database contents and turns databases, zips and folders into forms a test can
 * compare or feed to an import. The fill function writes rows through one insert helper, so the
 * operations share a single column order. The dump and snapshot functions return string lists in a
 * fixed order, so two states can be compared with one equality check.
 */
#include "helper_exchangefixture.h"

#include "Database.h"
#include "uBufRules.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <sys/stat.h>
#include <zip.h>

namespace exchangefixture {

namespace {

// Binds 16 values to 17 columns: "Complete" is the literal 0 in the statement, so a row's last
// value goes to "GUID". A value left out of a list shifts the later ones into wrong columns.
void operation(db::Database &d, const QVariantList &values)
{
    d.exec(
        QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP_M\", \"ID_NOP\", \"IsMove\", \"Schet\", \"CLIENT\", "
                       "\"IN\", \"OUT\", \"Valuta\", \"Curs\", \"SysTag1\", \"UIN\", \"DATE_M\", "
                       "\"id_PrvList\", \"Art_PrvDetail\", \"MEMO\", \"Complete\", \"GUID\") "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
        values);
}

} // namespace

void fillSendingFolder(db::Database &d)
{
    const QVariant none;
    const QDateTime day(QDate(2026, 3, 14), QTime(10, 30));
    d.exec(QStringLiteral("INSERT INTO \"Dolg\" (\"Id_Dolg\", \"ID_PARENT\", \"ISFOLDER\", \"Dolg_State\", "
                          "\"Dolg_Text_Thema\", \"SUM_Value\") VALUES (100, 0, 'T', '0', 'Ремонт', 500), "
                          "(101, 0, 'T', '8', 'Закрытый', 70)"));
    // ID, article, partner, account, client, in, out, currency, rate, project, UIN, date, posting, line,
    // memo, GUID
    operation(d, {7, 1, 0, 1, 1, none, 150.0, 1, 1.0, 101, none, day, 0, 0, QStringLiteral("хлеб"),
                  QStringLiteral("{G7}")});
    operation(d, {8, 2, 0, 1, 2, 300.0, none, 1, 1.0, 0, QStringLiteral("KEEP-8"), day, 0, 0, none, none});
    // The two halves of the transfer name each other through "IsMove": 10 holds 11 and 11 holds
    // 10, with the same 50.0 on opposite sides.
    operation(d, {10, 4, 11, 1, 1, none, 50.0, 1, 1.0, 0, QStringLiteral("T10"), day, 0, 0, none, none});
    operation(d, {11, 4, 10, 2, 1, 50.0, none, 1, 1.0, 0, none, day, 0, 0, none, none});
    // Rows 20 to 22 share "id_PrvList" 5, the key inserted into "tPrvList" below, and are numbered
    // 1, 2, 3 by "Art_PrvDetail".
    operation(d, {20, 3, 0, 1, 2, 1000.0, none, 2, 90.0, 100, none, day, 5, 1, none, none});
    operation(d, {21, 3, 0, 1, 2, none, 10.0, 0, 0.0, 0, none, day, 5, 2, none, none});
    // The expense is a real 0.0 here, while the other income rows leave it unset.
    operation(d, {22, 3, 0, 1, 2, 5.0, 0.0, 1, 1.0, 0, none, day, 5, 3, none, none});
    d.exec(QStringLiteral("INSERT INTO \"tPrvList\" (\"Id_PrvList\", \"Id_Prv\") VALUES (5, 1)"));
    // Each receipt line repeats both keys of its operation, 7 with 1 and 8 with 2.
    d.exec(QStringLiteral(
        "INSERT INTO \"Split\" (\"Id_Split\", \"Id_NOP_M\", \"Id_NOP\", \"Pay\", \"CountPay\", "
        "\"Descript\") VALUES (1, 7, 1, 150, 2, 'батон'), (2, 8, 2, 300, 1, 'чужая')"));
}

QStringList dumpTable(db::Database &database, const QString &table)
{
    const db::TableDef &def = exchange::bufferCatalogue().table(table);
    QStringList rows;
    db::Statement read(database,
                       QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(db::quoteIdentifier(def.name)));
    while (read.step()) {
        QStringList cells;
        // A null gets its own mark, so that it differs from an empty text in a comparison.
        for (int column = 0; column < read.columnCount(); ++column)
            cells << (read.isNull(column) ? QStringLiteral("<null>") : read.value(column).toString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Tables follow the order of the catalogue, and an empty table adds no line.
QStringList dumpBuffer(db::Database &database)
{
    QStringList lines;
    for (const db::TableDef &table : exchange::bufferCatalogue().tables()) {
        for (const QString &row : dumpTable(database, table.name))
            lines << table.name + QStringLiteral(": ") + row;
    }
    return lines;
}

void writeRawZip(const QString &path, const QList<RawMember> &members)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        qFatal("cannot create the test zip");
    for (const RawMember &member : members) {
        // The members' bytes stay alive until zip_close reads them.
        zip_source_t *source =
            zip_source_buffer(archive, member.content.constData(), zip_uint64_t(member.content.size()), 0);
        // With the overwrite flag a repeated name replaces the earlier member instead of failing.
        const zip_int64_t index = zip_file_add(archive, member.name.toUtf8().constData(), source,
                                               ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0)
            qFatal("cannot add a member to the test zip");
        // The Unix mode belongs in the upper 16 bits of the attributes: a link with mode 0777 is
        // 0xA1FF, stored as 0xA1FF0000.
        if (member.symlink)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    // The archive is written here, so a source that cannot be read shows up at this call.
    if (zip_close(archive) != 0)
        qFatal("cannot write the test zip");
}

QStringList folderSnapshot(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QByteArray hash;
        if (it.fileInfo().isFile() && file.open(QIODevice::ReadOnly))
            hash = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        // Relative paths let two folders in different places compare equal. A directory has an
        // empty hash but is still listed, so a new empty folder changes the snapshot.
        files << QDir(folder).relativeFilePath(path) + QLatin1Char(' ') + QString::fromLatin1(hash);
    }
    // The iterator promises no order, so the list is sorted before it is compared.
    files.sort();
    return files;
}

} // namespace exchangefixture
