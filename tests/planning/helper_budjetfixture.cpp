#include "helper_budjetfixture.h"

#include "Database.h"
#include "Table.h"

namespace budgetfixture {

namespace {

void article(db::Database &db, int id, int parent, bool folder, const QString &name, int type)
{
    db.exec(QStringLiteral(
                "INSERT INTO \"NOp\" (\"ID_NOP\", \"ID_PARENT\", \"ISFOLDER\", \"DESCR\", \"TYPE_NOP\", "
                "\"VisibleIND\") VALUES (?, ?, ?, ?, ?, 0)"),
            db::Params{id, parent, folder ? QStringLiteral("F") : QStringLiteral("S"), name, type});
}

void operation(db::Database &db, int article, double in, double out, const QString &moment, int planned = 0,
               int move = 0)
{
    db.exec(QStringLiteral(
                "INSERT INTO \"NOpM\" (\"ID_NOP\", \"IN\", \"OUT\", \"Valuta\", \"Schet\", \"CLIENT\", "
                "\"DATE_M\", \"PLAN_IND\", \"IsMove\") VALUES (?, ?, ?, 1, 1, 1, ?, ?, ?)"),
            db::Params{article, in, out, moment, planned, move});
}

void position(db::Database &db, int id, int parent, int budget, const QString &folder, int type, int article,
              const QVariant &limitPlus, const QVariant &limitMinus, int check, const QString &name)
{
    db.exec(QStringLiteral(
                "INSERT INTO \"b_lim\" (\"B_id\", \"Id_Parent\", \"Budget_id\", \"ISFOLDER\", "
                "\"B_lim_type\", \"B_id_Nop\", \"B_lim_ValuePlus\", \"B_lim_ValueMinus\", \"B_check\", "
                "\"B_Name\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            db::Params{id, parent, budget, folder, type, article, limitPlus, limitMinus, check, name});
}

} // namespace

QList<qint64> articleSubtree(qint64 article)
{
    if (article == 110)
        return {110, 111, 112};
    return {article};
}

Folder make()
{
    Folder f;
    f.dir = std::make_unique<QTemporaryDir>();
    fixtures::makeDataFolder(f.dir->path());
    f.sqlm = std::make_unique<TSQLM>();
    f.dm = std::make_unique<TDM>();
    budgetdata::InstallBudgetRules(*f.dm);
    f.dm->connect(f.dir->path());
    f.dm->DataPath = f.dir->path();
    db::Database &db = f.dm->database();

    article(db, 110, 3, true, QStringLiteral("Еда"), 2);
    article(db, 111, 110, false, QStringLiteral("Продукты"), 2);
    article(db, 112, 110, false, QStringLiteral("Кафе"), 2);
    article(db, 120, 2, false, QStringLiteral("Зарплата"), 1);
    article(db, 130, 3, false, QStringLiteral("Транспорт"), 2);

    operation(db, 111, 0, 300, QStringLiteral("2024-03-01 00:00:00"));
    operation(db, 111, 0, 100, QStringLiteral("2024-03-31 23:59:59"));
    operation(db, 111, 0, 77, QStringLiteral("2024-02-29 23:59:59"));
    operation(db, 111, 0, 999, QStringLiteral("2024-04-01 00:00:00"));
    operation(db, 112, 0, 200, QStringLiteral("2024-03-10 12:00:00"));
    operation(db, 120, 5000, 0, QStringLiteral("2024-03-05 09:00:00"));
    operation(db, 130, 0, 150, QStringLiteral("2024-03-12 10:00:00"), 1);
    operation(db, 130, 0, 50, QStringLiteral("2024-03-15 10:00:00"), 0, 1);
    // The dollar stands at 2 from February on.
    db.exec(QStringLiteral(
        "INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (2, 2, '2024-02-01')"));

    db.exec(QStringLiteral("INSERT INTO \"Budget\" (\"Budget_id\", \"ID_PARENT\", \"ISFOLDER\", "
                           "\"Budget_NAME\", \"Budget_Type\", "
                           "\"Budget_Start\", \"Budget_Finish\", \"Budget_Tag01\", \"Budget_Tag04\") VALUES "
                           "(1, 0, 'S', 'Март', 7, '2024-03-01', '2024-03-31', 10, 1), "
                           "(2, 0, 'S', 'Пустой', 2, NULL, NULL, 20, 1), "
                           "(3, 0, 'F', 'Группа', 0, NULL, NULL, 30, NULL), "
                           "(4, 3, 'S', 'Вложенный', 2, NULL, NULL, 40, 1)"));
    const QVariant none;
    position(db, 1, 0, 1, QStringLiteral("F"), 0, 0, none, none, 1, QStringLiteral("Расходы"));
    position(db, 2, 1, 1, QStringLiteral("S"), 1, 111, none, 500.0, 1, QStringLiteral("Продукты"));
    position(db, 3, 1, 1, QStringLiteral("S"), 1, 130, none, 100.0, 1, QStringLiteral("Транспорт"));
    position(db, 4, 1, 1, QStringLiteral("S"), 2, 112, none, 25.0, 1, QStringLiteral("Кафе"));
    position(db, 5, 1, 1, QStringLiteral("S"), 1, 112, none, 300.0, 0, QStringLiteral("Кафе сверх"));
    position(db, 6, 0, 1, QStringLiteral("S"), 1, 120, 6000.0, none, 1, QStringLiteral("Зарплата"));
    position(db, 7, 0, 1, QStringLiteral("S"), 1, 110, none, 1000.0, 1, QStringLiteral("Еда"));

    if (!f.dm->OpenAllDataSets())
        throw std::runtime_error("the fixture's datasets do not open");
    f.dm->SafeLocate(f.dm->tblBudget.get(), QStringLiteral("Budget_id"), 1);
    return f;
}

} // namespace budgetfixture
