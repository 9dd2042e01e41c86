// The tree over key and parent fields: nesting, folders first in Russian
// order, damaged parents that still end, and views that keep their place.
#include "DataSource.h"
#include "Database.h"
#include "DatasetFixtures.h"
#include "DatasetTreeModel.h"
#include "Table.h"
#include "TestRegistry.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace db;
using fixtures::insertRow;

namespace {

// "Name(child, child)" for every top-level row, in the model's order.
QString outline(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex())
{
    QStringList parts;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QString part = index.data().toString();
        if (model.rowCount(index) > 0)
            part += "(" + outline(model, index) + ")";
        parts.append(part);
    }
    return parts.join(", ");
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
        ui::DatasetTreeModel model(&source, "id_nop", "ID_PARENT");
        model.setSortField("DESCR");
        model.setFolderField("ISFOLDER", "F");
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        table.open();
        QCOMPARE(outline(model), QString("Доходы, Расходы(Еда(Ёж, ёлка), Авто, хлеб), Переводы"));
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
        QCOMPARE(outline(model), QString("Д, А(В(Б)), Г(Е)"));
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
        QCOMPARE(outline(model), QString("Доходы, Расходы(Аптека, Еда)"));
        QVERIFY(view.isExpanded(model.indexOfKey(1)));
        QCOMPARE(model.keyOf(view.currentIndex()), QVariant(qint64(4)));

        view.setCurrentIndex(model.indexOfKey(3));
        QCOMPARE(table.value("DESCR").toString(), QString("Доходы"));
        table.close();
        QCOMPARE(model.rowCount(), 0);
    }
};

LEDGORA_TEST(TestDatasetTreeModel)
#include "tst_datasettreemodel.moc"
