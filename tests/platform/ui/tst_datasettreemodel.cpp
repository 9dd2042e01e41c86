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
    // The model gets a bare pointer to the source. Each test declares its DataSource before the
    // tree, so the source is destroyed after it.
    auto model = std::make_unique<ui::DatasetTreeModel>(&source, "id_nop", "ID_PARENT");
    model->setSortField("DESCR");
    model->setFolderField("ISFOLDER", "F");
    return model;
}

} // namespace

// The tests lean on generated keys: each starts on a remade database, where rows are numbered from
// 1 in the order they are inserted. Parent numbers in the calls are those keys, so adding or
// moving an article() call shifts the later keys and the parents and expectations built on them.
class TestDatasetTreeModel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;

    // Parent 0 puts the row at the top level. Nothing here checks that the parent exists, which
    // lets the tests write circles and orphans.
    void article(int parent, const QString &name, bool folder)
    {
        insertRow(*m_db, "NOp", {"ID_PARENT", "DESCR", "ISFOLDER"},
                  {parent, name, folder ? "F" : QVariant()});
    }

private Q_SLOTS:
    void init() { fixtures::remakeDatasetDatabase(m_db, m_dir.path()); }
    // QtTest runs this after each test function and each data row. The tables local to the test
    // are already destroyed by then, so none outlives the database.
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
        // The tester is attached before the table opens, so it also checks the signals sent while
        // the rows load, and its findings fail the test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        table.open();
        // Расходы comes before Переводы although П precedes Р, because folders lead. Likewise the
        // folder Еда precedes Авто, and names decide only within each group.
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
        // Following parents from row 1 goes 1, 2, 3 and back to 1, never reaching 0. With А lifted
        // to the top, В hangs under it (parent 1) and Б under В (parent 3). Е stays below Г, since
        // its parent 4 does exist.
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
        // This ties the current row and the view's current index both ways: locate() below moves
        // the view, and later setCurrentIndex() moves the table.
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
        // The posted row took key 4 and is the dataset's current row, so the view has moved to it
        // from Еда.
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
        QTest::addColumn<bool>("astray");         // the tree has rows whose parent is not there
        QTest::addColumn<QStringList>("written"); // "parent|name|F" inserts, "=id|name" renames
        QTest::addColumn<QStringList>("missed");  // written before, and not among the changes told
        QTest::addColumn<int>("inserted");        // rows the views are told of one by one
        QTest::addColumn<int>("laidOut");         // times the tree is laid out anew
        const QStringList none;
        // An empty set of changes is still expected to cause one new layout, with no row inserted.
        QTest::newRow("none added") << false << none << none << 0 << 1;
        QTest::newRow("new top-level row") << false << QStringList{"0|Ж"} << none << 1 << 0;
        QTest::newRow("new row under a folder") << false << QStringList{"1|Молоко"} << none << 1 << 0;
        QTest::newRow("a name that sorts first") << false << QStringList{"1|Абрикос"} << none << 1 << 0;
        QTest::newRow("a name that sorts last") << false << QStringList{"1|яблоко"} << none << 1 << 0;
        // Equal names have no order of their own by DESCR, so these rows check that ties fall as
        // they do in a fresh reading.
        QTest::newRow("a name a row has already")
            << false << QStringList{"1|хлеб", "0|Расходы"} << none << 2 << 0;
        // Eight rows are there already, so Импорт gets key 9 and the next two rows go inside it.
        // Ёрш joins the old folder Еда, and Я is a second new folder: five insertions.
        QTest::newRow("a new folder with its items")
            << false << QStringList{"0|Импорт|F", "9|Б", "9|а", "3|Ёрш", "0|Я|F"} << none << 5 << 0;
        // The filter drops the row with -1 but keeps the one whose VisibleIND is null, so one of
        // the two is inserted.
        QTest::newRow("left out by the filter")
            << false << QStringList{"1|Скрыто|-1", "1|Видно"} << none << 1 << 0;
        // Row 2 is хлеб, already held by the dataset. Renaming it moves it among its siblings, so
        // the new row arrives with the full layout and is not counted as an insertion.
        QTest::newRow("a held row renamed") << false << QStringList{"1|Новый", "=2|Аванс"} << none << 0 << 1;
        QTest::newRow("a write it was not told of")
            << false << QStringList{"1|Новый"} << QStringList{"1|Пропущено"} << 0 << 1;
        // Rows 9 and 10 wait for parents 77 and 14 (the fourth row written).
        QTest::newRow("astray: new rows at the top and under a folder")
            << true << QStringList{"0|Б", "0|Я", "1|Молоко"} << none << 3 << 0;
        QTest::newRow("astray: a new row without its parent")
            << true << QStringList{"55|Потеряшка", "0|Б"} << none << 2 << 0;
        // Ten rows exist, so the four written get keys 11 to 14. Ждут becomes 14, the parent row
        // 10 waits for, and that row must move from the top to below it. This costs one layout,
        // while the other three are inserted singly.
        QTest::newRow("astray: the parent rows wait for")
            << true << QStringList{"0|Б", "3|В", "0|Г", "0|Ждут|F"} << none << 3 << 1;
    }
    void rowsAddedAfterLoadingShowAsAReloadWould()
    {
        QFETCH(bool, astray);
        QFETCH(QStringList, written);
        QFETCH(QStringList, missed);
        QFETCH(int, inserted);
        QFETCH(int, laidOut);
        article(0, "Расходы", true);   // 1
        article(1, "хлеб", false);     // 2
        article(1, "Еда", true);       // 3
        article(3, "ёлка", false);     // 4
        article(0, "Доходы", true);    // 5
        article(5, "Зарплата", false); // 6
        article(0, "Переводы", false); // 7
        article(1, "Авто", false);     // 8
        if (astray) {
            article(77, "Сирота", false); // 9
            article(14, "Ждёт", false);   // 10
        }
        // Both tables are set up through this, so a difference between them comes from the refresh
        // and not from another sort or filter.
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
                // A line may have two parts or three. part.value(2) gives an empty string when the
                // third is absent, where part[2] would be out of range.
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
        // These rows are written before the listener is set, so they reach the database without
        // entering the changes.
        write(missed);
        ChangeSet changes;
        m_db->setChangeListener([&changes](const ChangeSet &told) { changes.merge(told); });
        write(written);
        // The spies start after the first load and just before the refresh, so they count the
        // signals of the refresh alone.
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
        // Equal counts could hide a different order, so the first column is also compared row by
        // row.
        for (int row = 0; row < fresh.recordCount(); ++row)
            QCOMPARE(table.valueAt(row, 0), fresh.valueAt(row, 0));
        // Rows taken one by one do not lay the tree out anew.
        QCOMPARE(rows.count(), inserted);
        // Both spies count signals, not rows: three rows inserted in one step would give 1 and
        // fail a case that expects 3.
        QCOMPARE(layouts.count(), laidOut);
        // The view keeps its place.
        QCOMPARE(table.value("DESCR").toString(), QString("Еда"));
        QCOMPARE(model.keyOf(view.currentIndex()), QVariant(qint64(3)));
        QVERIFY(view.isExpanded(model.indexOfKey(1)));
    }
};

LEDGORA_TEST(TestDatasetTreeModel)
#include "tst_datasettreemodel.moc"
