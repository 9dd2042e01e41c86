/*
 * Connects a data module to a new temporary data folder and prepares it for operation entry. Most
 * writers insert by SQL, so reopen() has to follow before the article and account tables show the
 * rows, while projects go through the module's own table. Once the rows are there, editOperation()
 * or newOperation() leaves Table1 in an unfinished edit or insert for the test to complete.
 */
#include "helper_operationentry.h"

#include "DataFolderFixture.h"

#include <QtTest>

OperationEntryFixture::OperationEntryFixture()
{
    fixtures::makeDataFolder(m_dir.path());
    m_dm = std::make_unique<TDM>();
    m_dm->connect(m_dir.path());
    if (!m_dm->OpenAllDataSets())
        qFatal("the data module could not open its datasets");
}

OperationEntryFixture::~OperationEntryFixture() = default;

// Makes a visible article, never a folder. The project goes to "Tag1", the sign to "SysTag2", the
// service code to "SysTag1" and the mark to "TYPE_NOP"; keep the value list in that order.
int OperationEntryFixture::addArticle(const QString &name, int parent, double defaultAmount, int project,
                                      int sign, int serviceCode, int mark)
{
    database().exec(
        QStringLiteral("INSERT INTO \"NOp\" (\"DESCR\", \"ID_PARENT\", \"ISFOLDER\", \"VisibleIND\", "
                       "\"DefSumm\", \"Tag1\", \"SysTag2\", \"SysTag1\", \"TYPE_NOP\") "
                       "VALUES (?, ?, 'T', 0, ?, ?, ?, ?, ?)"),
        {name, parent, defaultAmount, project, sign, serviceCode, mark});
    return int(database().lastInsertId());
}

// The account goes under parent 2 with a zero opening remainder and the same currency in both
// currency columns.
int OperationEntryFixture::addAccount(const QString &name, int currency)
{
    database().exec(
        QStringLiteral("INSERT INTO \"Schet\" (\"SchetName\", \"ISFOLDER\", \"ID_PARENT\", "
                       "\"Remainder_Curr\", \"ID_Currency\", \"Remainder\", \"Visible_IND\", \"SysTag1\") "
                       "VALUES (?, 'S', 2, ?, ?, 0, 0, 9)"),
        {name, currency, currency});
    return int(database().lastInsertId());
}

// Posted through the table, so the row is there without reopen(). After the post the table still
// stands on the new row, and its key is read from there.
int OperationEntryFixture::addProject(const QString &name)
{
    db::Table &projects = *m_dm->tblDolg;
    projects.append();
    projects.setValue(QStringLiteral("Dolg_Text_Thema"), name);
    projects.setValue(QStringLiteral("ISFOLDER"), QStringLiteral("T"));
    projects.post();
    return projects.fieldByName(QStringLiteral("Id_Dolg")).asInt();
}

void OperationEntryFixture::addRate(int currency, const QDate &date, double rate)
{
    database().exec(
        QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (?, ?, ?)"),
        {currency, rate, date});
}

// A zero amount becomes NULL, so an income of 100 leaves "OUT" empty. The rate is stored as given,
// not looked up among the dated rates, and "UIN" gets at most 32 characters of a new GUID.
qint64 OperationEntryFixture::addOperation(const Operation &o)
{
    database().exec(
        QStringLiteral(
            "INSERT INTO \"NOpM\" (\"ID_NOP\", \"Schet\", \"IN\", \"OUT\", \"Valuta\", \"Curs\", "
            "\"SysTag1\", \"IsMove\", \"id_PrvList\", \"DATE_M\", \"CLIENT\", \"ImageType\", \"PLAN_IND\", "
            "\"UIN\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
        {o.article, o.account, o.in == 0 ? QVariant() : QVariant(o.in),
         o.out == 0 ? QVariant() : QVariant(o.out), o.currency, o.rate, o.project, o.isMove, o.posting,
         o.date, o.client, o.mark, TDM::NewGuid().left(32)});
    return database().lastInsertId();
}

// The operation is the key that addOperation() answers. The price and the count are stored apart;
// no total is worked out or written to the operation.
void OperationEntryFixture::addLine(qint64 operation, int article, double price, double count)
{
    database().exec(QStringLiteral("INSERT INTO \"Split\" (\"Id_NOP_M\", \"Id_NOP\", \"Pay\", \"CountPay\", "
                                   "\"Id_Trade\") VALUES (?, ?, ?, ?, 0)"),
                    {operation, article, price, count});
}

void OperationEntryFixture::setLock(const QDateTime &lockDate)
{
    // Written straight into the file: the settings row's own rule stamps
    // "LastModif" on every save.
    db::Table &settings = *m_dm->Table_FirmInfo;
    // An edit left open is dropped first, so it cannot be posted later over the values written
    // below.
    if (settings.isEditing())
        settings.cancel();
    database().exec(QStringLiteral("UPDATE \"Family\" SET \"P7\" = ?, \"LastModif\" = ?"),
                    {lockDate.isValid() ? 1 : 0, lockDate});
    // The SQL went past the table, which would otherwise go on showing the old lock.
    settings.refresh();
}

QVariant OperationEntryFixture::scalar(const QString &sql, const QVariantList &params)
{
    return database().scalar(sql, params);
}

void OperationEntryFixture::reopen()
{
    // A set that is missing or closed is left as it is; reopening would open tables the test had
    // closed.
    for (db::Dataset *set : {static_cast<db::Dataset *>(m_dm->Table_NOP.get()),
                             static_cast<db::Dataset *>(m_dm->Table_Schet.get()),
                             static_cast<db::Dataset *>(m_dm->Table_nop_free.get()),
                             static_cast<db::Dataset *>(m_dm->qSchet_Sort.get())})
        if (set && set->isActive())
            set->reopen();
}

// The table is closed while the filter changes, then opens on the one wanted row. With an unknown
// key the check fails the test and edit() is not reached. The filter stays on afterwards.
void OperationEntryFixture::editOperation(qint64 id)
{
    db::Table &table = *m_dm->Table1;
    table.close();
    table.setFilter(QStringLiteral("ID_NOP_M = :I"), db::NamedParams{{QStringLiteral("I"), id}});
    table.setFiltered(true);
    table.open();
    QVERIFY(!table.isEmpty());
    table.edit();
}

// The new row gets account 1 and is not posted, so the test meets it as an insert in progress.
void OperationEntryFixture::newOperation()
{
    db::Table &table = *m_dm->Table1;
    if (!table.isActive())
        table.open();
    table.append();
    table.setValue(QStringLiteral("Schet"), 1);
}
