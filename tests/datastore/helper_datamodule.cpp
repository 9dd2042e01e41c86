/*
 * Builds a real data folder in a temporary directory, connects a TDM to it and gives tests direct
 * SQL access to its database. The folder has to be made before the connection. Rows from exec and
 * addOperation go straight into the database, while addProject works through the tblDolg dataset.
 */
#include "helper_datamodule.h"

#include "DataFolderFixture.h"

#include <QtTest>

DataModuleFixture::DataModuleFixture(bool openAll)
{
    fixtures::makeDataFolder(m_dir.path());
    m_dm = std::make_unique<TDM>();
    m_dm->connect(m_dir.path());
    // A constructor cannot answer false, so a failed opening ends the test program here.
    if (openAll && !m_dm->OpenAllDataSets())
        qFatal("the data module could not open its datasets");
}

// Members are destroyed in reverse order of declaration, so the data module goes before the
// temporary folder it is connected to.
DataModuleFixture::~DataModuleFixture() = default;

QVariant DataModuleFixture::scalar(const QString &sql, const QVariantList &params)
{
    return database().scalar(sql, params);
}

void DataModuleFixture::exec(const QString &sql, const QVariantList &params)
{
    database().exec(sql, params);
}

qint64 DataModuleFixture::addOperation(int article, double in, double out, int currency, int project,
                                       int plan, const QDate &date)
{
    // Zero amounts are stored as NULL, and the project goes into SysTag1.
    database().exec(QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\", \"IN\", \"OUT\", \"Valuta\", \"Curs\", "
                                   "\"SysTag1\", \"PLAN_IND\", \"DATE_M\", \"Schet\", \"CLIENT\") "
                                   "VALUES (?, ?, ?, ?, 1, ?, ?, ?, 1, 1)"),
                    {article, in == 0 ? QVariant() : QVariant(in), out == 0 ? QVariant() : QVariant(out),
                     currency, project, plan, QDateTime(date, QTime(10, 0))});
    return database().lastInsertId();
}

int DataModuleFixture::addProject(const QString &name, bool folder)
{
    db::Table &projects = *m_dm->tblDolg;
    projects.append();
    projects.setValue(QStringLiteral("Dolg_Text_Thema"), name);
    projects.setValue(QStringLiteral("ISFOLDER"), folder ? QStringLiteral("F") : QStringLiteral("T"));
    projects.post();
    return projects.fieldByName(QStringLiteral("Id_Dolg")).asInt();
}
