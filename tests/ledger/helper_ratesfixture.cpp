/*
 * Joins a data module on a temporary data folder to a local HTTP server that answers for both rate
 * services. A test routes documents to exact request targets and takes the service addresses from
 * settings(). The stored rates are then read back by SQL, past the module's tables, so the checks
 * see what is in the file. Writers that change a table by SQL refresh it when the module has it
 * open for the test.
 */
#include "helper_ratesfixture.h"

#include "DataFolderFixture.h"

#include <QtTest>

RatesFixture::RatesFixture()
{
    fixtures::makeDataFolder(m_dir.path());
    m_dm = std::make_unique<TDM>();
    m_dm->connect(m_dir.path());
    if (!m_dm->OpenAllDataSets())
        qFatal("the data module could not open its datasets");
}

RatesFixture::~RatesFixture() = default;

rates::RateServiceSettings RatesFixture::settings() const
{
    rates::RateServiceSettings settings;
    settings.centralBankAddress = m_server.base() + QString::fromLatin1(CbrPath);
    settings.nationalBankAddress = m_server.base() + QString::fromLatin1(BnmPath);
    // Two seconds, so a request that gets no answer fails soon instead of holding up the run.
    settings.http.timeoutMs = 2000;
    return settings;
}

// The route has to equal the request, including the order of the parameters: 2 March 2002 gives
// "?date_req=02.03.2002&d=0" after the path.
QByteArray RatesFixture::cbrTarget(const QDate &day)
{
    return QByteArray(CbrPath) + "?date_req=" + day.toString(QStringLiteral("dd.MM.yyyy")).toLatin1() +
           "&d=0";
}

// The date is joined with "&", so BnmPath has to carry the start of a query already.
QByteArray RatesFixture::bnmTarget(const QDate &day)
{
    return QByteArray(BnmPath) + "&date=" + day.toString(QStringLiteral("dd.MM.yyyy")).toLatin1();
}

void RatesFixture::routeXml(const QByteArray &target, const QByteArray &document)
{
    fixtures::HttpTestServer::Reply reply;
    reply.body = document;
    m_server.route(target, reply);
}

// Answers both addresses without a date by a document that has a date but no currencies.
void RatesFixture::routeBare()
{
    fixtures::HttpTestServer::Reply reply;
    reply.body = "<?xml version=\"1.0\"?><ValCurs Date=\"01.01.2000\"/>";
    m_server.route(CbrPath, reply);
    m_server.route(BnmPath, reply);
}

void RatesFixture::setBankCheck(int source)
{
    database().exec(QStringLiteral("UPDATE \"Family\" SET \"BankCheck\" = ?"), {source});
    m_dm->Table_FirmInfo->refresh();
}

// The current rate starts at 1, so a test that expects a change should use another number.
int RatesFixture::addCurrency(const QString &code, const QString &name)
{
    database().exec(
        QStringLiteral("INSERT INTO \"Money\" (\"CODE\", \"DESCR\", \"CurCurs\") VALUES (?, ?, 1)"),
        {code, name});
    // Taken right after the insert, before the refresh runs anything else on the database.
    const int id = int(database().lastInsertId());
    m_dm->Table_Money->refresh();
    return id;
}

void RatesFixture::setCurrencyCode(int id, const QString &code)
{
    database().exec(QStringLiteral("UPDATE \"Money\" SET \"CODE\" = ? WHERE \"ID\" = ?"), {code, id});
    m_dm->Table_Money->refresh();
}

// Rows come in key order, so if a date occurs twice the later row's rate stays in the map, and the
// warning tells that there were two. Parameters are counted from 1, columns from 0.
QMap<QDate, double> RatesFixture::ratesOf(int currencyId)
{
    QMap<QDate, double> rates;
    db::Statement rows(
        database(),
        QStringLiteral("SELECT \"Date\", \"Curs\" FROM \"Curs\" WHERE \"ID_Money\" = ? ORDER BY \"ID\""));
    rows.bind(1, currencyId);
    while (rows.step()) {
        const QDate date = db::dateFromSql(rows.text(0));
        if (rates.contains(date))
            qWarning("two rate rows of currency %d on %s", currencyId, qPrintable(date.toString()));
        rates.insert(date, rows.real(1));
    }
    return rates;
}

int RatesFixture::rateRowCount()
{
    return database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"Curs\"")).toInt();
}

double RatesFixture::curCurs(int currencyId)
{
    return database()
        .scalar(QStringLiteral("SELECT \"CurCurs\" FROM \"Money\" WHERE \"ID\" = ?"), {currencyId})
        .toDouble();
}

// A fixed expense of 10 at rate 1; only the currency and the project, kept in "SysTag1", vary
// between tests.
qint64 RatesFixture::addOperation(int currency, int project)
{
    database().exec(
        QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\", \"OUT\", \"Valuta\", \"Curs\", \"PLAN_IND\", "
                       "\"DATE_M\", \"Schet\", \"CLIENT\", \"SysTag1\") "
                       "VALUES (5, 10, ?, 1, 0, ?, 1, 1, ?)"),
        {currency, QDateTime(QDate(2009, 3, 5), QTime(10, 0)), project});
    return database().lastInsertId();
}

// Saved through the table and not by SQL, so the key can be read from the current row after the
// post.
int RatesFixture::addProject(const QString &name)
{
    db::Table &projects = *m_dm->tblDolg;
    projects.append();
    projects.setValue(QStringLiteral("Dolg_Text_Thema"), name);
    projects.setValue(QStringLiteral("ISFOLDER"), QStringLiteral("T"));
    projects.post();
    return projects.fieldByName(QStringLiteral("Id_Dolg")).asInt();
}
