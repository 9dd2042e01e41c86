#include "helper_postings.h"

#include "DataFolderFixture.h"
#include "uProvideRules.h"

#include <QtTest>

PostingsFixture::PostingsFixture()
{
    fixtures::makeDataFolder(m_dir.path());
    m_dm = std::make_unique<TDM>();
    provide::installPostingRules(*m_dm);
    m_dm->connect(m_dir.path());
    m_dm->DataPath = m_dir.path();
    exec(QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES "
                        "(3, 30, '2000-01-01'), (2, 30, '2026-01-01'), (2, 32, '2026-06-01')"));
    for (int id : {50, 51})
        exec(QStringLiteral(
                 "INSERT INTO \"Dolg\" (\"Id_Dolg\", \"Dolg_Text_Thema\", \"ISFOLDER\", \"ID_PARENT\", "
                 "\"Dolg_State\", \"Dolg_id_Currency\", \"SUM_Value\") VALUES (?, ?, 'T', 0, '0', 1, 0)"),
             {id, QStringLiteral("проект %1").arg(id)});
    if (!m_dm->OpenAllDataSets())
        qFatal("the data module could not open its datasets");
}

PostingsFixture::~PostingsFixture()
{
    m_dm->disconnect();
}

void PostingsFixture::exec(const QString &sql, const QVariantList &params)
{
    database().exec(sql, params);
}

QVariant PostingsFixture::scalar(const QString &sql, const QVariantList &params)
{
    return database().scalar(sql, params);
}

int PostingsFixture::addGroup(const QString &name, int parent)
{
    db::Table &scenarios = *m_dm->tPrv;
    m_dm->NewParentID = parent;
    scenarios.append();
    scenarios.setValue(QStringLiteral("ISFOLDER"), QStringLiteral("F"));
    scenarios.setValue(QStringLiteral("Prv_Name"), name);
    scenarios.post();
    return scenarios.fieldByName(QStringLiteral("Prv_id")).asInt();
}

int PostingsFixture::addScenario(const QString &name, const QList<Line> &lines, int parent, int currency,
                                 double value)
{
    db::Table &scenarios = *m_dm->tPrv;
    m_dm->NewParentID = parent;
    scenarios.append();
    scenarios.setValue(QStringLiteral("ISFOLDER"), QStringLiteral("P"));
    scenarios.setValue(QStringLiteral("Prv_Name"), name);
    scenarios.setValue(QStringLiteral("Prv_def_Curr"), currency);
    scenarios.setValue(QStringLiteral("Prv_def_Value"), value);
    scenarios.post();
    const int id = scenarios.fieldByName(QStringLiteral("Prv_id")).asInt();
    db::Table &detail = *m_dm->tPrvDetail;
    for (const Line &line : lines) {
        detail.append();
        detail.setValue(QStringLiteral("PrvDet_Type"), line.type);
        detail.setValue(QStringLiteral("PrvDet_Formula"), line.formula);
        detail.setValue(QStringLiteral("Id_Schet"), line.account);
        detail.setValue(QStringLiteral("Id_Nop"), line.article);
        if (line.currency > 0) {
            detail.setValue(QStringLiteral("PrvDet_ConvertInd"), 77);
            detail.setValue(QStringLiteral("PrvDet_ConvertCurr"), line.currency);
        }
        if (line.ownProject > 0) {
            detail.setValue(QStringLiteral("Tag1"), 1);
            detail.setValue(QStringLiteral("Tag2"), line.ownProject);
        }
        detail.post();
    }
    saveScenario(id);
    return id;
}

void PostingsFixture::saveScenario(int id)
{
    db::Table &scenarios = *m_dm->tPrv;
    QVERIFY(m_dm->SafeLocate(&scenarios, QStringLiteral("Prv_id"), id));
    scenarios.edit();
    scenarios.post();
}

QString PostingsFixture::state(int id)
{
    return scalar(QStringLiteral("SELECT \"TxtState\" FROM \"tPrv\" WHERE \"Prv_id\" = ?1"), {id}).toString();
}
