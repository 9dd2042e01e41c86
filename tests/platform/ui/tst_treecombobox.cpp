// The drop-down tree box over the articles: choosing in the pop-up by key
// and mouse, folders refused unless allowed, the key set from code, stepping
// with the arrows, and a plain tree model with keys in a role.
#include "DataSource.h"
#include "Database.h"
#include "DatasetFixtures.h"
#include "DatasetTreeModel.h"
#include "Table.h"
#include "TestRegistry.h"
#include "TreeComboBox.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace db;
using fixtures::insertRow;

// Runs the combo box against a small tree of articles stored in a real database. Before each test
// init builds the chain from database through table and data source to tree model, and makeBox
// puts a shown box on top of it. The tests then drive the box or its pop-up view with key and
// mouse events and compare the key, the text, the signal counts and the pop-up state. Each box is
// local to its test, so it is gone before cleanup takes the model away. The last test leaves this
// chain aside and uses a model built by hand.
class TestTreeComboBox : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared in the order of dependence: each object is built on the one before it, and reverse
    // destruction takes the model down first and the database last.
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Table> m_table;
    std::unique_ptr<DataSource> m_source;
    std::unique_ptr<ui::DatasetTreeModel> m_model;

    // Row keys are not passed in. They follow the order of the calls in a fresh database, which is
    // why the tests can name rows by number. An article that is no folder gets a null in ISFOLDER,
    // not another letter.
    void article(int parent, const QString &name, bool folder)
    {
        insertRow(*m_db, "NOp", {"ID_PARENT", "DESCR", "ISFOLDER"},
                  {parent, name, folder ? "F" : QVariant()});
    }

    // The box over the articles, as an operation editor sets it up.
    std::unique_ptr<ui::TreeComboBox> makeBox(bool foldersAllowed)
    {
        auto box = std::make_unique<ui::TreeComboBox>();
        box->setModel(m_model.get());
        // The same field and value that article() writes and init gives to the model, so the box
        // and the tree agree on what a folder is.
        box->setFolderField("ISFOLDER", "F");
        box->setFoldersSelectable(foldersAllowed);
        box->resize(200, box->sizeHint().height());
        box->show();
        return box;
    }

private Q_SLOTS:
    void init()
    {
        // Dependents are released first, because the model was built on the source, the source on
        // the table and the table on the database that is about to be remade.
        m_model.reset();
        m_source.reset();
        m_table.reset();
        fixtures::remakeDatasetDatabase(m_db, m_dir.path());
        article(0, "Расходы", true);   // 1
        article(1, "хлеб", false);     // 2
        article(1, "Еда", true);       // 3
        article(3, "сыр", false);      // 4
        article(0, "Доходы", true);    // 5
        article(5, "Зарплата", false); // 6
        article(0, "Переводы", false); // 7
        article(0, "Пусто", true);     // 8, a folder without articles
        m_table = std::make_unique<Table>(*m_db, "NOp");
        m_source = std::make_unique<DataSource>(m_table.get());
        m_model = std::make_unique<ui::DatasetTreeModel>(m_source.get(), "id_nop", "ID_PARENT");
        // Names order the rows within a parent, but folders come before articles: "Пусто" stands
        // ahead of "Переводы" at the top level, though it sorts after it by name.
        m_model->setSortField("DESCR");
        m_model->setFolderField("ISFOLDER", "F");
        m_table->open();
    }
    void cleanup()
    {
        m_model.reset();
        m_source.reset();
        m_table.reset();
        m_db.reset();
    }

    // The expected -1 is also the key of a box with nothing chosen, so a refused row compares
    // equal to an untouched box.
    void choosesInThePopup_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("foldersAllowed");
        QTest::addColumn<int>("expected"); // -1: refused
        QTest::newRow("an article") << 4 << false << 4;
        QTest::newRow("a folder refused") << 3 << false << -1;
        QTest::newRow("an empty folder refused") << 8 << false << -1;
        QTest::newRow("a folder when allowed") << 3 << true << 3;
        QTest::newRow("an article when folders allowed") << 7 << true << 7;
    }
    void choosesInThePopup()
    {
        QFETCH(int, item);
        QFETCH(bool, foldersAllowed);
        QFETCH(int, expected);
        auto box = makeBox(foldersAllowed);
        // The spies are attached after makeBox, so signals sent while the box is set up are not
        // counted.
        QSignalSpy changed(box.get(), &ui::TreeComboBox::currentKeyChanged);
        QSignalSpy refused(box.get(), &ui::TreeComboBox::folderRefused);
        box->showPopup();
        QVERIFY(box->isPopupVisible());
        QTreeView *view = box->popupView();
        const QModelIndex index = m_model->indexOfKey(item);
        view->setCurrentIndex(index);
        // Taken before Enter, since the refused case checks that the key toggled this state.
        const bool wasExpanded = view->isExpanded(index);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(box->currentKey(), expected);
        if (expected >= 0) {
            QVERIFY(!box->isPopupVisible());
            QCOMPARE(changed.count(), 1);
            QCOMPARE(changed.first().first().toInt(), expected);
            QCOMPARE(box->currentText(), index.data().toString());
        } else {
            // The folder stays in the open pop-up; Enter opened or closed it.
            QVERIFY(box->isPopupVisible());
            QCOMPARE(changed.count(), 0);
            QCOMPARE(refused.count(), 1);
            QCOMPARE(box->currentText(), QString());
            // Folder 8 has no children and so nothing to open; for it only the refusal is checked.
            if (m_model->hasChildren(index))
                QCOMPARE(view->isExpanded(index), !wasExpanded);
        }
    }

    void choosesWithTheMouse()
    {
        auto box = makeBox(false);
        QSignalSpy chosen(box.get(), &ui::TreeComboBox::keyChosen);
        box->showPopup();
        QTreeView *view = box->popupView();
        const QModelIndex folder = m_model->indexOfKey(5); // "Доходы"
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(folder).center());
        QCOMPARE(box->currentKey(), -1);
        QVERIFY(view->isExpanded(folder)); // the click opened it
        const QModelIndex salary = m_model->indexOfKey(6);
        // The rectangle must be asked for after the folder is open: an item under a closed folder
        // has no visible place to click.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(salary).center());
        QCOMPARE(box->currentKey(), 6);
        QCOMPARE(box->currentText(), QString("Зарплата"));
        QCOMPARE(chosen.count(), 1);
        QVERIFY(!box->isPopupVisible());
    }

    void keySetFromCode()
    {
        auto box = makeBox(false);
        QSignalSpy changed(box.get(), &ui::TreeComboBox::currentKeyChanged);
        QSignalSpy chosen(box.get(), &ui::TreeComboBox::keyChosen);
        QCOMPARE(box->currentKey(), -1);
        box->setCurrentKey(4);
        QCOMPARE(box->currentText(), QString("сыр"));
        QCOMPARE(changed.count(), 1);
        box->setCurrentKey(4);
        // Setting the same key again is no change, so the count stays at 1.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(chosen.count(), 0); // code is not the user

        // The pop-up opens on the item, its folders open; Escape changes nothing.
        box->showPopup();
        QTreeView *view = box->popupView();
        QCOMPARE(view->currentIndex(), m_model->indexOfKey(4));
        // Article 4 lies in folder 3, which lies in folder 1, so both must be open for it to show.
        QVERIFY(view->isExpanded(m_model->indexOfKey(3)));
        QVERIFY(view->isExpanded(m_model->indexOfKey(1)));
        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY(!box->isPopupVisible());
        QCOMPARE(box->currentKey(), 4);

        // The record's value stays even when the tree does not hold it.
        box->setCurrentKey(3); // a folder, as stored
        // This box refuses folders, yet the text appears: the refusal applies to choosing, not to
        // a key set from code.
        QCOMPARE(box->currentText(), QString("Еда"));
        box->setCurrentKey(99);
        // Only keys 1 to 8 exist, so 99 is kept as the key while the text is empty.
        QCOMPARE(box->currentKey(), 99);
        QCOMPARE(box->currentText(), QString());
        box->clear();
        QCOMPARE(box->currentKey(), -1);

        // A renamed article shows its new name.
        box->setCurrentKey(2);
        // Moves the table to row 2 first, as edit and post work on the current record.
        QVERIFY(m_table->locate("id_nop", 2));
        m_table->edit();
        m_table->setValue("DESCR", "батон");
        m_table->post();
        // The key is not set again here, so the new text has to reach the box through the model.
        QCOMPARE(box->currentText(), QString("батон"));
    }

    void stepsWithTheKeyboard_data()
    {
        QTest::addColumn<bool>("foldersAllowed");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QList<int>>("expected");
        // The tree reads: Доходы(5){Зарплата 6}, Пусто(8), Расходы(1){Еда(3){сыр 4}, хлеб 2}, Переводы 7.
        const QList<int> keys{Qt::Key_Down, Qt::Key_Down, Qt::Key_End, Qt::Key_Up, Qt::Key_Home, Qt::Key_Up};
        // The articles alone read 6, 4, 2, 7. From an empty box Down gives 6, then 4; End gives 7,
        // Up 2, Home 6, and Up at the first article stays on 6.
        QTest::newRow("articles only") << false << keys << QList<int>{6, 4, 7, 2, 6, 6};
        // With folders the order is 5, 6, 8, 1, 3, 4, 2, 7, so Down gives 5 then 6, and Home goes
        // to folder 5.
        QTest::newRow("folders too") << true << keys << QList<int>{5, 6, 7, 2, 5, 5};
    }
    void stepsWithTheKeyboard()
    {
        QFETCH(bool, foldersAllowed);
        QFETCH(QList<int>, keys);
        QFETCH(QList<int>, expected);
        auto box = makeBox(foldersAllowed);
        QList<int> seen;
        for (int key : keys) {
            QTest::keyClick(box.get(), Qt::Key(key));
            seen.append(box->currentKey());
        }
        QCOMPARE(seen, expected);
        QVERIFY(!box->isPopupVisible());
        // Plain arrows changed the key with the pop-up closed; with Alt the same key opens it.
        QTest::keyClick(box.get(), Qt::Key_Down, Qt::AltModifier);
        QVERIFY(box->isPopupVisible());
        QTest::keyClick(box->popupView(), Qt::Key_Escape);
        QVERIFY(!box->isPopupVisible());
    }

    void anyTreeModel()
    {
        QStandardItemModel model;
        // The key goes into Qt::UserRole, where the box finds it without being told of a role. The
        // item belongs to the parent or model it is appended to.
        auto item = [](const QString &name, int key) {
            auto *result = new QStandardItem(name);
            result->setData(key, Qt::UserRole);
            return result;
        };
        QStandardItem *cash = item("Наличные", 10);
        cash->appendRow(item("Кошелёк", 11));
        model.appendRow(cash);
        model.appendRow(item("Банк", 20));
        ui::TreeComboBox box;
        box.setModel(&model);
        // Key 11 is a child of the first row, so the search has to go below the top level.
        box.setCurrentKey(11);
        QCOMPARE(box.currentText(), QString("Кошелёк"));
        QCOMPARE(box.currentIndex(), model.indexFromItem(cash->child(0)));
        // Without a folder field an item with children is a folder.
        QVERIFY(!box.choose(model.indexFromItem(cash)));
        QVERIFY(box.choose(model.indexFromItem(model.item(1))));
        QCOMPARE(box.currentKey(), 20);
        box.setFoldersSelectable(true);
        QVERIFY(box.choose(model.indexFromItem(cash)));
        QCOMPARE(box.currentKey(), 10);
    }
};

LEDGORA_TEST(TestTreeComboBox)
#include "tst_treecombobox.moc"
