// The tree over key and parent fields: nesting, folders first in Russian
// order, damaged parents that still end, and views that keep their place.
#include "DataSource.h"
#include "Database.h"
#include "DatasetFixtures.h"
#include "DatasetTreeModel.h"
#include "Table.h"
#include "TestRegistry.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace db;
using fixtures::insertRow;
using fixtures::treeOutline;

namespace {

// The articles' tree: folders first, then by name.
std::unique_ptr<ui::DatasetTreeModel> articleTree(DataSource &source)
{
    auto model = std::make_unique<ui::DatasetTreeModel>(&source, "id_nop", "ID_PARENT");
    model->setSortField("DESCR");
    model->setFolderField("ISFOLDER", "F");
    return model;
}

} // namespace

class TestDatasetTreeModel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;

    void article(int parent, const QString &name, bool folder)
    {
        insertRow(*m_db, "NOp", {"ID_PARENT", "DESCR", "ISFOLDER"},
                  {parent, name, folder ? "F" : QVariant()});
    }

private Q_SLOTS:
    void init() { fixtures::remakeDatasetDatabase(m_db, m_dir.path()); }
    void cleanup() { m_db.reset(); }

    void nestsFoldersFirstInRussianOrder()
    {
        article(0, "Расходы", true);   // 1
        article(1, "хлеб", false);     // 2
        article(1, "Еда", true);       // 3
        article(3, "ёлка", false);     // 4
        article(3, "Ёж", false);       // 5
        article(1, "Авто", false);     // 6
        article(0, "Доходы", true);    // 7
        article(0, "Переводы", false); // 8
        Table table(*m_db, "NOp");
        DataSource source(&table);
        const auto tree = articleTree(source);
        ui::DatasetTreeModel &model = *tree;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        table.open();
        QCOMPARE(treeOutline(model), QString("Доходы, Расходы(Еда(Ёж, ёлка), Авто, хлеб), Переводы"));
        QCOMPARE(model.keyOf(model.indexOfKey(3)), QVariant(qint64(3)));
        QCOMPARE(model.indexOfKey(3).parent(), model.indexOfKey(1));
        QVERIFY(!model.indexOfKey(99).isValid());
    }

    void parentCyclesAndOrphansStillEnd()
    {
        article(2, "А", false);  // 1 -> 2
        article(3, "Б", false);  // 2 -> 3
        article(1, "В", false);  // 3 -> 1: a circle of three
        article(77, "Г", false); // 4: its parent does not exist
        article(0, "Д", false);  // 5
        article(4, "Е", false);  // 6 under the orphan
        Table table(*m_db, "NOp");
        DataSource source(&table);
        ui::DatasetTreeModel model(&source, "id_nop", "ID_PARENT");
        model.setSortField("DESCR");
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        table.open();
        // Every row once: the orphan and one member of the circle go to the top.
        QCOMPARE(treeOutline(model), QString("Д, А(В(Б)), Г(Е)"));
    }

    void viewsKeepTheirPlaceAcrossChanges()
    {
        article(0, "Расходы", true); // 1
        article(1, "Еда", false);    // 2
        article(0, "Доходы", true);  // 3
        Table table(*m_db, "NOp");
        DataSource source(&table);
        ui::DatasetTreeModel model(&source, "id_nop", "ID_PARENT");
        model.setSortField("DESCR");
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTreeView view;
        view.setModel(&model);
        table.open();
        model.followCurrentRow(&view);
        view.expand(model.indexOfKey(1));
        QVERIFY(table.locate("DESCR", "Еда"));
        QCOMPARE(model.keyOf(view.currentIndex()), QVariant(qint64(2)));

        table.append();
        table.setValue("DESCR", "Аптека");
        table.setValue("ID_PARENT", 1);
        table.post();
        QCOMPARE(treeOutline(model), QString("Доходы, Расходы(Аптека, Еда)"));
        QVERIFY(view.isExpanded(model.indexOfKey(1)));
        QCOMPARE(model.keyOf(view.currentIndex()), QVariant(qint64(4)));

        view.setCurrentIndex(model.indexOfKey(3));
        QCOMPARE(table.value("DESCR").toString(), QString("Доходы"));
        table.close();
        QCOMPARE(model.rowCount(), 0);
    }

    // Rows written behind the dataset's back, as an import writes them: the
    // dataset takes them (or reads every row, where a held row was written)
    // and the tree shows what a tree built over a fresh reading shows.
    void rowsAddedAfterLoadingShowAsAReloadWould_data()
    {
        QTest::addColumn<QStringList>("written"); // "parent|name|F" inserts, "=id|name" renames
        QTest::addColumn<int>("inserted");        // rows the views are told of, -1: a reading anew
        QTest::addColumn<QStringList>("missed");  // written before, and not among the changes told
        QTest::newRow("none added") << QStringList{} << -1 << QStringList{};
        QTest::newRow("new top-level row") << QStringList{"0|Ж"} << 1 << QStringList{};
        QTest::newRow("new row under a folder") << QStringList{"1|Молоко"} << 1 << QStringList{};
        QTest::newRow("a name that sorts first") << QStringList{"1|Абрикос"} << 1 << QStringList{};
        QTest::newRow("a name that sorts last") << QStringList{"1|яблоко"} << 1 << QStringList{};
        QTest::newRow("a name a row has already") << QStringList{"1|хлеб", "0|Расходы"} << 2 << QStringList{};
        QTest::newRow("a new folder with its items")
            << QStringList{"0|Импорт|F", "9|Б", "9|а", "3|Ёрш", "0|Я|F"} << 5 << QStringList{};
        QTest::newRow("left out by the filter")
            << QStringList{"1|Скрыто|-1", "1|Видно"} << 1 << QStringList{};
        QTest::newRow("a held row renamed") << QStringList{"1|Новый", "=2|Аванс"} << -1 << QStringList{};
        QTest::newRow("a write it was not told of")
            << QStringList{"1|Новый"} << -1 << QStringList{"1|Пропущено"};
    }
    void rowsAddedAfterLoadingShowAsAReloadWould()
    {
        QFETCH(QStringList, written);
        QFETCH(int, inserted);
        QFETCH(QStringList, missed);
        article(0, "Расходы", true);   // 1
        article(1, "хлеб", false);     // 2
        article(1, "Еда", true);       // 3
        article(3, "ёлка", false);     // 4
        article(0, "Доходы", true);    // 5
        article(5, "Зарплата", false); // 6
        article(0, "Переводы", false); // 7
        article(1, "Авто", false);     // 8
        const auto open = [this](Table &table) {
            table.setIndexFieldNames("DESCR");
            table.setFilter("VisibleIND<>-1");
            table.setFiltered(true);
        };
        Table table(*m_db, "NOp");
        open(table);
        DataSource source(&table);
        const auto tree = articleTree(source);
        ui::DatasetTreeModel &model = *tree;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTreeView view;
        view.setModel(&model);
        table.open();
        model.followCurrentRow(&view);
        view.expand(model.indexOfKey(1));
        QVERIFY(table.locate("DESCR", "Еда"));

        const auto write = [this](const QStringList &lines) {
            Transaction transaction(*m_db);
            for (const QString &line : lines) {
                const QStringList part = line.split('|');
                if (part[0].startsWith('='))
                    m_db->exec("UPDATE \"NOp\" SET \"DESCR\" = ?1 WHERE \"id_nop\" = ?2",
                               {part[1], part[0].mid(1).toInt()});
                else
                    insertRow(*m_db, "NOp", {"ID_PARENT", "DESCR", "ISFOLDER", "VisibleIND"},
                              {part[0].toInt(), part[1], part.value(2) == "F" ? "F" : QVariant(),
                               part.value(2) == "-1" ? -1 : QVariant()});
            }
            transaction.commit();
        };
        write(missed);
        ChangeSet changes;
        m_db->setChangeListener([&changes](const ChangeSet &told) { changes.merge(told); });
        write(written);
        QSignalSpy rows(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
        table.refreshAfter(changes);
        QVERIFY(!table.isOutdated());

        Table fresh(*m_db, "NOp");
        open(fresh);
        DataSource freshSource(&fresh);
        const auto reloaded = articleTree(freshSource);
        fresh.open();
        QCOMPARE(treeOutline(model), treeOutline(*reloaded));
        QCOMPARE(table.recordCount(), fresh.recordCount());
        for (int row = 0; row < fresh.recordCount(); ++row)
            QCOMPARE(table.valueAt(row, 0), fresh.valueAt(row, 0));
        // Taken row by row, the tree is never laid out anew.
        QCOMPARE(rows.count(), std::max(inserted, 0));
        QCOMPARE(layouts.count(), inserted >= 0 ? 0 : 1);
        // The view keeps its place.
        QCOMPARE(table.value("DESCR").toString(), QString("Еда"));
        QCOMPARE(model.keyOf(view.currentIndex()), QVariant(qint64(3)));
        QVERIFY(view.isExpanded(model.indexOfKey(1)));
    }
};

LEDGORA_TEST(TestDatasetTreeModel)
#include "tst_datasettreemodel.moc"
