#include "DatabaseRepair.h"

#include "Database.h"
#include "OperationSums.h"
#include "TableIndexes.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace datastore {

namespace {

// The rebuild in its order of work; each group is one unit of progress.
const QList<QStringList> &rebuildGroups()
{
    static const QList<QStringList> groups = {
        {u"Schet"_qs},
        {u"Curs"_qs},
        {u"Dolg"_qs},
        {u"Family"_qs},
        {u"Money"_qs},
        {u"NOp"_qs, u"Split"_qs},
        {u"NOpClient"_qs},
        {u"NOpM"_qs},
        {u"Period"_qs},
        {u"Receipt"_qs},
        {u"Budget"_qs, u"b_lim"_qs},
        {u"BudgetM"_qs},
        {u"tblScheduler"_qs},
        {u"shedulerres"_qs},
    };
    return groups;
}

// Tables that older folders may lack and that the repair leaves to the upgrade.
const QStringList &optionalTables()
{
    static const QStringList tables = {u"tPrvList"_qs, u"tPrv"_qs, u"tPrvDetail"_qs, u"comment_list"_qs};
    return tables;
}

bool isDamage(const db::DbError &error)
{
    const int primary = error.code() & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

int fieldPosition(const db::TableDef &table, const QString &name)
{
    const int position = table.fieldIndex(name);
    if (position < 0)
        throw db::DbError(u"The catalogue has no field "_qs + name + u" in table "_qs + table.name);
    return position;
}

} // namespace

QString DatabaseRepair::caption()
{
    return u"Восстановление..."_qs;
}

QString DatabaseRepair::Result::message() const
{
    const QString where = u"\n["_qs + QDir::toNativeSeparators(folder) + u"]"_qs;
    switch (outcome) {
    case Outcome::NoData:
        return QString();
    case Outcome::Repaired:
        // What was mended, when anything beyond the indexes was.
        return u"Данные успешно восстановлены!"_qs + (details.isEmpty() ? QString() : u"\n"_qs + details) +
               where;
    case Outcome::Damaged: {
        // The engine can list many findings; the first ones tell the story.
        QStringList lines = details.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.size() > 10) {
            lines = lines.mid(0, 10);
            lines << u"..."_qs;
        }
        return u"Файл данных повреждён, восстановить его не удалось:\n"_qs + lines.join(QLatin1Char('\n')) +
               where;
    }
    }
    return QString();
}

DatabaseRepair::DatabaseRepair(db::Database &db, Progress progress)
    : m_db(db), m_progress(std::move(progress))
{
}

DatabaseRepair::Result DatabaseRepair::run()
{
    Result result;
    result.folder = m_db.folder().isEmpty() ? QFileInfo(m_db.filePath()).absolutePath() : m_db.folder();
    const auto report = [&](int position) {
        if (m_progress)
            m_progress(position);
    };
    report(0);
    if (!m_db.tableExists(u"NOpM"_qs))
        return result;

    QString damage;
    try {
        createMissingTables();
        const QList<QStringList> &groups = rebuildGroups();
        for (int step = 0; step < groups.size(); ++step) {
            report(step);
            for (const QString &table : groups[step])
                rebuild(table, result);
        }
        report(ProgressMaximum);
        for (const QString &table : optionalTables()) {
            if (m_db.tableExists(table))
                rebuild(table, result);
        }
        // The operations' sums are made again from the rows themselves.
        OperationSums::rebuild(m_db);
        // Rewrites the file without its free pages and deleted records.
        m_db.exec(u"VACUUM"_qs);
    } catch (const db::DbError &error) {
        if (!isDamage(error))
            throw;
        damage = error.message();
    }

    // Rebuilt indexes mend damage in an index; damage in the table data stays,
    // and the user must hear of it rather than of a success.
    const QString findings = checkIntegrity();
    if (!damage.isEmpty() || !findings.isEmpty()) {
        result.outcome = Outcome::Damaged;
        result.details = findings.isEmpty() ? damage : findings;
    } else {
        result.outcome = Outcome::Repaired;
    }
    return result;
}

void DatabaseRepair::createMissingTables()
{
    const auto create = [&](const QString &table) { m_db.createTable(repairLayout(m_db, table)); };
    if (!m_db.tableExists(u"Split"_qs))
        create(u"Split"_qs);
    if (!m_db.tableExists(u"Budget"_qs)) {
        // The monthly figures have no reader; they go with the budgets they belong to.
        db::Transaction transaction(m_db);
        m_db.dropTable(u"BudgetM"_qs);
        create(u"BudgetM"_qs);
        create(u"Budget"_qs);
        transaction.commit();
    }
    for (const QString &table : {u"b_lim"_qs, u"shedulerres"_qs, u"tblScheduler"_qs}) {
        if (!m_db.tableExists(table))
            create(table);
    }
}

void DatabaseRepair::rebuild(const QString &table, Result &result)
{
    // A table the folder lacks is left to the schema upgrade, which creates
    // the missing ones; stopping here would leave every later table unrepaired.
    if (!m_db.tableExists(table)) {
        result.skippedTables << m_db.resolveTable(table);
        return;
    }
    const QString name = m_db.resolveTable(table);
    db::Transaction transaction(m_db);
    TableIndexes::dropNamed(m_db, name);
    TableIndexes::createMissing(m_db, name);
    // The key's own index is rebuilt too.
    m_db.exec(u"REINDEX "_qs + db::quoteIdentifier(name));
    transaction.commit();
}

QString DatabaseRepair::checkIntegrity()
{
    try {
        db::Statement check(m_db, u"PRAGMA integrity_check"_qs);
        QStringList findings;
        while (check.step())
            findings << check.text(0);
        if (findings == QStringList{u"ok"_qs})
            return QString();
        return findings.join(QLatin1Char('\n'));
    } catch (const db::DbError &error) {
        if (!isDamage(error))
            throw;
        return error.message();
    }
}

db::TableDef DatabaseRepair::repairLayout(const db::Database &db, const QString &table)
{
    db::TableDef def = db.catalogue().table(table);
    if (def.name == u"Split"_qs) {
        def.fields.removeAt(fieldPosition(def, u"LastModif"_qs));
        def.fields.removeAt(fieldPosition(def, u"GUID"_qs));
        def.stamped = false;
    } else if (def.name == u"b_lim"_qs) {
        def.fields.swapItemsAt(fieldPosition(def, u"Id_Parent"_qs), fieldPosition(def, u"Budget_id"_qs));
    } else if (def.name == u"tblScheduler"_qs) {
        // The 35-field order: the reminder time after "MyReminder", the next
        // reminder after "MyEndID_Move", both as dates, and no "CS".
        def.fields.removeAt(fieldPosition(def, u"CS"_qs));
        db::FieldDef reminder = def.fields.takeAt(fieldPosition(def, u"MyReminderTime"_qs));
        db::FieldDef next = def.fields.takeAt(fieldPosition(def, u"MyNextRemainder"_qs));
        reminder.type = db::FieldType::Date;
        next.type = db::FieldType::Date;
        def.fields.insert(fieldPosition(def, u"MyReminder"_qs) + 1, reminder);
        def.fields.insert(fieldPosition(def, u"MyEndID_Move"_qs) + 1, next);
    }
    return def;
}

} // namespace datastore
