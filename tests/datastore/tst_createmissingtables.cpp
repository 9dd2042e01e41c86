/*
 * Checks how a data folder is given the tables it lacks, together with their seed rows, and that
 * nothing already stored is touched. Each test builds a folder in a temporary directory, opens it,
 * takes rows or tables away where the case needs that, calls the creation code and reads the
 * tables back with SQL. Rows are compared as text against literal lists, so keys, parents, order
 * and wording are all fixed here. Where repeated runs matter, the same call is made again to show
 * that nothing is added twice.
 */
#include "CreateMissingTables.h"
#include "DataFolderFixture.h"
#include "Database.h"
#include "SchemaCatalogue.h"
#include "TestRegistry.h"

#include <QDate>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Turns each row into one string with the column texts joined by bars, so a whole result compares
// against a QStringList. A column without text leaves nothing between two bars: article 1, with no
// code and no sign, reads "1|0|F|0|||Мои статьи".
QStringList tableRows(db::Database &database, const QString &sql, const db::Params &params = {})
{
    db::Statement statement(database, sql);
    statement.bindAll(params);
    QStringList result;
    while (statement.step()) {
        QStringList values;
        for (int column = 0; column < statement.columnCount(); ++column)
            values.append(statement.text(column));
        result.append(values.join(QLatin1Char('|')));
    }
    return result;
}

// The table name is resolved and quoted into the text, since SQL cannot take a table name as a
// bound parameter.
int count(db::Database &database, const QString &table)
{
    return database
        .scalar(
            QStringLiteral("SELECT count(*) FROM %1").arg(db::quoteIdentifier(database.resolveTable(table))))
        .toInt();
}

// Key | parent | folder mark | hidden | code | sign | name, as the articles
// stand after the first articles 1-5.
const QStringList ServiceArticles = {
    "6|1|F|-1|100|0|Долги",
    "7|6|T|-1|1|1|Мы Берем в долг!",
    "8|6|T|-1|2|-1|Мы Возвращаем долг!",
    "9|6|T|-1|3|-1|Даем в долг!",
    "10|6|T|-1|4|1|Возврат долга!",
    "11|6|T|-1|7|0|Списание долга!",
    "12|1|F|-1|200|0|Бизнес",
    "13|12|T|-1|5|-1|Вклад в дело!",
    "14|12|T|-1|6|1|Прибыль от дела!",
    "15|12|T|-1|8|0|Списать средства!",
    "16|1|F|-1|300|0|Проценты",
    "17|16|T|-1|9|-1|Платим проценты!",
    "18|16|T|-1|10|1|Получаем проценты!",
};

// The trailing space lets a test append its WHERE clause directly. The column order must match the
// strings of ServiceArticles.
const QString ArticleColumns =
    QStringLiteral("SELECT ID_NOP, ID_PARENT, ISFOLDER, VisibleIND, SysTag1, SysTag2, DESCR FROM NOp ");

} // namespace

class TestCreateMissingTables : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Starts from a core folder, which has articles 1-5 but none of the secondary tables, and runs
    // the creation twice.
    void createsEverySecondaryTableWithSeeds()
    {
        QTemporaryDir dir;
        fixtures::makeCoreDataFolder(dir.path());
        auto store = fixtures::openDataFolder(dir.path());
        QVERIFY(!store->tableExists(QStringLiteral("Dolg.db")));

        const QStringList created = datastore::createMissingTables(*store);
        // The returned list is compared with its order, so moving a table within the creation
        // sequence breaks this check even if the file ends up the same.
        QCOMPARE(created,
                 (QStringList{"comment_list", "tPrv", "tPrvDetail", "Split", "Dolg", "Period", "Receipt",
                              "BudgetM", "Budget", "b_lim", "shedulerres", "tblScheduler", "tListArticle"}));
        // Goes over the whole catalogue and not just the created tables, so a table that was left
        // out, or built with a field too many or too few, is caught.
        for (const db::TableDef &table : datastore::dataFolderCatalogue().tables())
            QCOMPARE(store->fieldCount(table.name), table.fields.size());

        // The first articles keep their keys: root folder 1, transfers 4.
        QCOMPARE(tableRows(*store, ArticleColumns + "WHERE ID_NOP <= 5 ORDER BY ID_NOP"),
                 (QStringList{"1|0|F|0|||Мои статьи", "2|1|F|0|||Доходы", "3|1|F|0|||Расходы",
                              "4|5|T|0|||Перевод средств", "5|1|F|0|||Служебные"}));
        QCOMPARE(tableRows(*store, ArticleColumns + "WHERE ID_NOP > 5 ORDER BY ID_NOP"), ServiceArticles);
        // The new-row defaults of an article and the save stamps.
        QCOMPARE(tableRows(*store, "SELECT DISTINCT tColor, tColorFont, length(GUID), LastModif IS NOT NULL "
                                   "FROM NOp WHERE ID_NOP > 5"),
                 QStringList{"-2147483643.0|-2147483640.0|38|1"});

        // Each group has a lower key than its members, which store that key as their parent: group
        // 5 is followed by row 6 with parent 5, which also carries the group's Dolg_Type 1.
        QCOMPARE(tableRows(*store,
                           "SELECT Id_Dolg, ID_PARENT, ISFOLDER, Dolg_Type, Dolg_Text_Thema FROM Dolg "
                           "ORDER BY Id_Dolg"),
                 (QStringList{"1|0|F|0|Долги", "2|1|T|0|Друг", "3|1|T|0|Родители",
                              "4|1|T|0|Коллега по работе", "5|0|F|1|Бизнес", "6|5|T|1|Компьютер",
                              "7|0|F|0|Кредиты", "8|7|T|0|Бытовая техника"}));
        // The new-project defaults.
        QCOMPARE(tableRows(*store, "SELECT DISTINCT Dolg_State, ImageIndex, Dolg_id_Currency, Dolg_Cur_Rate, "
                                   "Dolg_Date_Start, SUM_Value, length(GUID) FROM Dolg"),
                 QStringList{"0|0|1|1.0|" + QDate::currentDate().toString(Qt::ISODate) + "|0.0|38"});

        for (const char *empty :
             {"comment_list", "tPrv", "tPrvDetail", "Split", "Period", "Receipt", "BudgetM", "Budget",
              "b_lim", "shedulerres", "tblScheduler", "tListArticle"})
            QCOMPARE(count(*store, QString::fromLatin1(empty)), 0);

        // A second run finds every table and writes nothing.
        QVERIFY(datastore::createMissingTables(*store).isEmpty());
        // 18 is the 5 first articles plus the 13 service articles; seeding them again would show
        // as a higher number.
        QCOMPARE(count(*store, QStringLiteral("NOp")), 18);
        QCOMPARE(count(*store, QStringLiteral("Dolg")), 8);
    }

    // A table that holds rows is never replaced when a table created in the
    // same step is missing.
    void keepsRowsOfAnExistingSibling_data()
    {
        // The table in "kept" must not lose its rows, "insert" fills it, and "dropped" lists the
        // tables to remove, in the order in which the creation reports them.
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QStringList>("dropped");
        QTest::newRow("postings without scenarios")
            << "tPrvList"
            << "INSERT INTO tPrvList (PrvDate, Id_Prv, PrvValue) VALUES ('2024-03-01 10:00:00', 3, 150)"
            << QStringList{"tPrv", "tPrvDetail"};
        QTest::newRow("scenario lines without scenarios")
            << "tPrvDetail"
            << "INSERT INTO tPrvDetail (Prv_id, PrvDet_Formula) VALUES (2, 'X*2')" << QStringList{"tPrv"};
        QTest::newRow("budget months without budgets")
            << "BudgetM"
            << "INSERT INTO BudgetM (Budget_Budget_id, BudgetM_IN) VALUES (1, 500)" << QStringList{"Budget"};
    }

    void keepsRowsOfAnExistingSibling()
    {
        QFETCH(QString, kept);
        QFETCH(QString, insert);
        QFETCH(QStringList, dropped);
        QTemporaryDir dir;
        fixtures::makeDataFolder(dir.path());
        auto store = fixtures::openDataFolder(dir.path());
        // The same statement can run twice because none of the inserts sets a unique key. The two
        // rows are counted again after the creation.
        store->exec(insert);
        store->exec(insert);
        for (const QString &table : dropped)
            store->dropTable(table);

        // Equality proves two things: the dropped tables were made again, and the sibling that was
        // still there is not reported as created.
        QCOMPARE(datastore::createMissingTables(*store), dropped);
        QCOMPARE(count(*store, kept), 2);
        for (const QString &table : dropped)
            QCOMPARE(count(*store, table), 0);
    }

    // A folder that lost its projects table keeps the service articles its
    // operations use and gets back only the ones that are gone.
    void projectsTableMissingKeepsServiceArticles()
    {
        QTemporaryDir dir;
        fixtures::makeDataFolder(dir.path());
        auto store = fixtures::openDataFolder(dir.path());
        store->exec(QStringLiteral("INSERT INTO NOpM (ID_NOP, \"IN\", Valuta, Curs) VALUES (7, 1000, 1, 1)"));
        // Removes the article with key 14 and leaves its folder, key 12, in place.
        store->exec(QStringLiteral("DELETE FROM NOp WHERE SysTag1 = 6"));
        store->dropTable(QStringLiteral("Dolg"));

        QVERIFY(datastore::createProjectsIfMissing(*store));
        // ServiceArticles[1] is the article with key 7 that the operation above uses. A changed
        // key or a second article with code 1 would both fail here.
        QCOMPARE(tableRows(*store, ArticleColumns + "WHERE SysTag1 = 1"), QStringList{ServiceArticles[1]});
        QCOMPARE(tableRows(*store, "SELECT count(*) FROM NOpM o JOIN NOp a ON a.ID_NOP = o.ID_NOP"),
                 QStringList{"1"});
        // "Прибыль от дела!" comes back under the existing "Бизнес" folder.
        QCOMPARE(tableRows(*store, ArticleColumns + "WHERE SysTag1 = 6"),
                 QStringList{"19|12|T|-1|6|1|Прибыль от дела!"});
        // One article was deleted and one came back, so the total is again 18.
        QCOMPARE(count(*store, QStringLiteral("NOp")), 18);
        QCOMPARE(count(*store, QStringLiteral("Dolg")), 8);
    }

    void interestArticlesAreAddedOnce()
    {
        QTemporaryDir dir;
        fixtures::makeDataFolder(dir.path());
        auto store = fixtures::openDataFolder(dir.path());
        // Deletes keys 16, 17 and 18: the folder with code 300 and its two articles. The new rows
        // get 19 to 21, as keys of deleted articles are not given out again, so both articles must
        // take their parent from the folder's new key.
        store->exec(QStringLiteral("DELETE FROM NOp WHERE SysTag1 IN (300, 9, 10)"));

        datastore::seedInterestArticles(*store);
        QCOMPARE(tableRows(*store, ArticleColumns + "WHERE SysTag1 IN (300, 9, 10) ORDER BY ID_NOP"),
                 (QStringList{"19|1|F|-1|300|0|Проценты", "20|19|T|-1|9|-1|Платим проценты!",
                              "21|19|T|-1|10|1|Получаем проценты!"}));
        // The delete left 15 articles and the first call added 3; this call must add none.
        datastore::seedInterestArticles(*store);
        QCOMPARE(count(*store, QStringLiteral("NOp")), 18);
    }

    // The table and its seed rows come together or not at all.
    void failedSeedLeavesNoProjectsTable()
    {
        QTemporaryDir dir;
        fixtures::makeCoreDataFolder(dir.path());
        auto store = fixtures::openDataFolder(dir.path());
        int calls = 0;
        // Used in place of the default appender. The first four rows are passed on to the normal
        // one and the fifth call throws, so there is earlier work to undo when the step fails.
        const datastore::RowAppender failing = [&calls](db::Database &database, const QString &table,
                                                        const QVariantMap &values) -> qint64 {
            if (++calls == 5)
                throw db::DbError(QStringLiteral("Ошибка сохранения! Изменения отменены..."));
            return datastore::appendWithNewRowDefaults(database, table, values);
        };
        QVERIFY_THROWS_EXCEPTION(db::DbError, datastore::createProjectsIfMissing(*store, failing));
        // Depth 0 shows that the transaction was ended on the way out; otherwise the second
        // attempt below would run inside the failed one.
        QCOMPARE(store->transactionDepth(), 0);
        QVERIFY(!store->tableExists(QStringLiteral("Dolg")));
        QCOMPARE(count(*store, QStringLiteral("NOp")), 5);

        // The next attempt builds the whole step.
        QVERIFY(datastore::createProjectsIfMissing(*store));
        QCOMPARE(count(*store, QStringLiteral("NOp")), 18);
        QCOMPARE(count(*store, QStringLiteral("Dolg")), 8);
    }

    // A field the table does not have must stop the append instead of being dropped silently, and
    // the count shows that no partial row stayed.
    void appenderRefusesUnknownField()
    {
        QTemporaryDir dir;
        fixtures::makeDataFolder(dir.path());
        auto store = fixtures::openDataFolder(dir.path());
        QVERIFY_THROWS_EXCEPTION(db::DbError,
                                 datastore::appendWithNewRowDefaults(*store, QStringLiteral("NOp.DB"),
                                                                     {{QStringLiteral("NoSuchField"), 1}}));
        QCOMPARE(count(*store, QStringLiteral("NOp")), 18);
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a source file and
// not in a header.
LEDGORA_TEST(TestCreateMissingTables)
#include "tst_createmissingtables.moc"
