/*
 * Connects the data module to a new data folder in a temporary directory and adds rows with plain
 * SQL, past the module's tables. The row writers, except the one for rates, answer the key of the
 * new row, so a folder's key can be given as the parent of the next row. After the rows are
 * written, reopen() brings the article, account and client tables up to date.
 */
#include "helper_directories.h"

#include "DataFolderFixture.h"

#include <QtTest>

DirectoryFixture::DirectoryFixture()
{
    fixtures::makeDataFolder(m_dir.path());
    // The aggregate-query module is made before the data module, and as a member declared earlier
    // it also outlives it.
    m_sqlm = std::make_unique<TSQLM>();
    m_dm = std::make_unique<TDM>();
    m_dm->connect(m_dir.path());
    // A constructor has no result a test could check, so a failed opening ends the whole run here.
    if (!m_dm->OpenAllDataSets())
        qFatal("the data module could not open its datasets");
    // The data module keeps a pointer to a member of this fixture. The view is declared before
    // m_dm and is therefore destroyed after it.
    m_dm->view = &view;
}

DirectoryFixture::~DirectoryFixture() = default;

// A folder is marked "F" and an article "T"; accounts and clients use "S" for the latter.
int DirectoryFixture::addArticle(const QString &name, int parent, bool folder, int visible)
{
    database().exec(
        QStringLiteral("INSERT INTO \"NOp\" (\"DESCR\", \"ID_PARENT\", \"ISFOLDER\", \"VisibleIND\", "
                       "\"TYPE_NOP\") VALUES (?, ?, ?, ?, 0)"),
        {name, parent, folder ? QStringLiteral("F") : QStringLiteral("T"), visible});
    return int(database().lastInsertId());
}

// The currency goes into both currency columns, so they cannot disagree for a row made here.
int DirectoryFixture::addAccount(const QString &name, int parent, bool folder, int currency, double opening,
                                 int sortNumber)
{
    database().exec(QStringLiteral("INSERT INTO \"Schet\" (\"SchetName\", \"ID_PARENT\", \"ISFOLDER\", "
                                   "\"Remainder_Curr\", \"ID_Currency\", \"Remainder\", \"SysTag1\", "
                                   "\"Visible_IND\") VALUES (?, ?, ?, ?, ?, ?, ?, 0)"),
                    {name, parent, folder ? QStringLiteral("F") : QStringLiteral("S"), currency, currency,
                     opening, sortNumber});
    return int(database().lastInsertId());
}

int DirectoryFixture::addClient(const QString &name, int parent, bool folder, int sortNumber)
{
    database().exec(QStringLiteral("INSERT INTO \"NOpClient\" (\"Name\", \"ID_PARENT\", \"ISFOLDER\", "
                                   "\"SysTag1\") VALUES (?, ?, ?, ?)"),
                    {name, parent, folder ? QStringLiteral("F") : QStringLiteral("S"), sortNumber});
    return int(database().lastInsertId());
}

// An amount of 0 is stored as NULL: with in = 0 and out = 50 the row has "IN" NULL and "OUT" 50.
// The rate is fixed at 1 and "SysTag1" at -1.
qint64 DirectoryFixture::addOperation(const Operation &op)
{
    database().exec(
        QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\", \"Schet\", \"CLIENT\", \"IN\", \"OUT\", "
                       "\"Valuta\", \"Curs\", \"PLAN_IND\", \"DATE_M\", \"SysTag1\") "
                       "VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, -1)"),
        {op.article, op.account, op.client, op.in == 0 ? QVariant() : QVariant(op.in),
         op.out == 0 ? QVariant() : QVariant(op.out), op.currency, op.plan, op.date});
    return database().lastInsertId();
}

void DirectoryFixture::addRate(int currency, const QDate &date, double rate)
{
    database().exec(
        QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (?, ?, ?)"),
        {currency, rate, date});
}

QVariant DirectoryFixture::scalar(const QString &sql, const QVariantList &params)
{
    return database().scalar(sql, params);
}

void DirectoryFixture::reopen()
{
    // The members have different dataset types; the casts give the braced list one element type.
    for (db::Dataset *set : {static_cast<db::Dataset *>(m_dm->Table_NOP.get()),
                             static_cast<db::Dataset *>(m_dm->Table_nop_free.get()),
                             static_cast<db::Dataset *>(m_dm->Table_Schet.get()),
                             static_cast<db::Dataset *>(m_dm->qSchet_Sort.get()),
                             static_cast<db::Dataset *>(m_dm->Table_NOP_Client.get())})
        m_dm->ReopenDataSet(set);
}
