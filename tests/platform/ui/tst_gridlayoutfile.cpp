// Grid layout files: a layout saved and read back (hidden and moved columns,
// widths, sorting, grouping), read into a grid with other columns, and files
// that are missing, foreign or damaged leaving the grid as it was.
#include "DataSource.h"
#include "Database.h"
#include "DatasetFixtures.h"
#include "DatasetModel.h"
#include "GridLayoutFile.h"
#include "GroupingProxyModel.h"
#include "IniFile.h"
#include "Table.h"
#include "TestRegistry.h"

#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace db;
using ui::GridColumnLayout;
using ui::GridLayoutFile;
using ui::GroupingProxyModel;

namespace {

// These are logical section numbers and must stay in the order of m_columns, because the tests
// hand them to the header and to the proxy alike: CLIENT is 2 and OUT is 4 in both.
enum { IdColumn, ArticleColumn, ClientColumn, InColumn, OutColumn, MemoColumn };

// A journal-like grid: table, model, proxy and view, with a layout built by code.
struct Grid {
    // The members point at each other in order of declaration, so they are built from the table up
    // and destroyed from the view down; moving one would leave a pointer to something already
    // gone.
    Table table;
    DataSource source{&table};
    ui::DatasetModel model{&source};
    GroupingProxyModel proxy;
    QTreeView view;

    Grid(Database &database, const QStringList &columns) : table(database, "NOpM")
    {
        model.setColumns(columns);
        table.open();
        proxy.setSourceModel(&model);
        view.setModel(&proxy);
        view.setSortingEnabled(true);
        // A stretched last section takes its width from the viewport, and the width set for it
        // below would be lost.
        view.header()->setStretchLastSection(false);
        // Each column gets a width of its own, so a width restored to the wrong column shows: the
        // first is 60, IN at index 3 is 63.
        for (int column = 0; column < view.header()->count(); ++column)
            view.header()->resizeSection(column, 60 + column);
        // Turning sorting on sorts by the section the header then indicates. Section -1 means
        // none, so a grid starts unsorted, as roundTrip expects after going back to the default.
        view.header()->setSortIndicator(-1, Qt::AscendingOrder);
    }
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    // The file closes when this function returns, so the bytes are on disk before a layout is
    // loaded from them.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that can't be opened reads as empty; the caller's check for the text it wants to
    // replace then fails.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test builds its own Grid over one shared database and passes layouts between grids only
// through files in a temporary directory. Results are compared twice: as lists from capture(), and
// by asking the header and the proxy directly, so a mistake shared by capturing and loading would
// still be seen.
class TestGridLayoutFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Reset in cleanupTestCase, before m_dir goes and removes the directory the database was made
    // in.
    std::unique_ptr<Database> m_db;
    const QStringList m_columns{"ID_NOP_M", "ID_NOP", "CLIENT", "IN", "OUT", "MEMO"};

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The grid as a user left it: client hidden (at width 77), comment moved
    // first, income widened, sorted by expense down then by key, grouped by
    // article.
    void customise(Grid &grid)
    {
        QHeaderView *header = grid.view.header();
        // Qt reports size 0 for a hidden section, so a layout that simply asked the size would
        // save 0 here; roundTrip shows the column again to find 77.
        header->resizeSection(ClientColumn, 77);
        header->setSectionHidden(ClientColumn, true);
        // moveSection takes visual positions, hence the translation. MEMO goes from 5 to 0 and the
        // columns before it shift right by one.
        header->moveSection(header->visualIndex(MemoColumn), 0);
        header->resizeSection(InColumn, 123);
        // The keys go to the proxy, not through the header, which can indicate just one of them.
        grid.proxy.setSortKeys({{OutColumn, Qt::DescendingOrder}, {IdColumn, Qt::AscendingOrder}});
        grid.proxy.setGroupColumns({ArticleColumn});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = fixtures::makeDatasetDatabase(m_dir.path());
        fixtures::insertRow(*m_db, "NOpM", {"ID_NOP", "IN"}, {1, 5});
    }
    void cleanupTestCase() { m_db.reset(); }

    void roundTrip()
    {
        Grid grid(*m_db, m_columns);
        GridLayoutFile layout(grid.view.header(), &grid.proxy);
        QCOMPARE(layout.columnNames(), m_columns);
        // Has to come before customise(): restoreDefault() returns to the state remembered here.
        layout.rememberDefault();
        const QList<GridColumnLayout> defaults = layout.capture();
        customise(grid);
        const QList<GridColumnLayout> saved = layout.capture();
        layout.save(path("Настройки таблиц.ini"), "grid_storage");

        // Going back to the default between saving and loading gives load() something to change;
        // otherwise a load that did nothing would pass.
        QVERIFY(layout.restoreDefault());
        QCOMPARE(layout.capture(), defaults);
        QVERIFY(!grid.view.header()->isSectionHidden(ClientColumn));
        QVERIFY(grid.proxy.groupColumns().isEmpty());
        QVERIFY(grid.proxy.sortKeys().isEmpty());

        QVERIFY(layout.load(path("Настройки таблиц.ini"), "grid_storage"));
        QCOMPARE(layout.capture(), saved);
        QHeaderView *header = grid.view.header();
        QVERIFY(header->isSectionHidden(ClientColumn));
        QCOMPARE(header->visualIndex(MemoColumn), 0);
        QCOMPARE(header->visualIndex(IdColumn), 1);
        QCOMPARE(header->sectionSize(InColumn), 123);
        QCOMPARE(grid.proxy.groupColumns(), QList<int>{ArticleColumn});
        QCOMPARE(grid.proxy.sortKeys(), (QList<GroupingProxyModel::SortKey>{{OutColumn, Qt::DescendingOrder},
                                                                            {IdColumn, Qt::AscendingOrder}}));
        // The indicator stands on the first sort key. The cast is there because QCOMPARE wants the
        // same type on both sides.
        QCOMPARE(header->sortIndicatorSection(), int(OutColumn));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        // Changes the grid, so it comes after the comparison with the saved layout.
        header->setSectionHidden(ClientColumn, false);
        QCOMPARE(header->sectionSize(ClientColumn), 77); // the hidden column's width was kept

        // Another grid's section beside it, the first one kept.
        Grid deals(*m_db, m_columns);
        GridLayoutFile dealsLayout(deals.view.header(), &deals.proxy);
        // With false the section saved earlier stays in the file, which both reads below confirm.
        dealsLayout.save(path("Настройки таблиц.ini"), "grid_storage_X", false);
        const ini::IniFile file(path("Настройки таблиц.ini"));
        QVERIFY(GridLayoutFile::read(file, "grid_storage").has_value());
        QVERIFY(GridLayoutFile::read(file, "grid_storage_X").has_value());
    }

    void gridWithOtherColumns()
    {
        {
            // This grid is gone before the next one is made; only the file carries the layout
            // over.
            Grid grid(*m_db, m_columns);
            customise(grid);
            GridLayoutFile(grid.view.header(), &grid.proxy).save(path("journal.grid"), "grid_storage");
        }
        // This grid lacks most saved columns and has one the file does not know.
        Grid grid(*m_db, {"CURS", "IN", "MEMO"});
        GridLayoutFile layout(grid.view.header(), &grid.proxy);
        QVERIFY(layout.load(path("journal.grid"), "grid_storage"));
        QHeaderView *header = grid.view.header();
        // The file's order is MEMO, ID_NOP_M, ID_NOP, CLIENT, IN, OUT. With the absent columns
        // left out, MEMO and IN close up to places 0 and 1.
        QCOMPARE(header->visualIndex(2), 0); // MEMO first
        QCOMPARE(header->visualIndex(1), 1); // IN
        QCOMPARE(header->visualIndex(0), 2); // CURS, unknown to the file, after them
        // Built as 61, so 123 can only come from the file; CURS keeps the 60 it was built with.
        QCOMPARE(header->sectionSize(1), 123);
        QCOMPARE(header->sectionSize(0), 60);
        QVERIFY(!header->isSectionHidden(0));
        QVERIFY(grid.proxy.groupColumns().isEmpty()); // the grouped column is not in this grid
        QVERIFY(grid.proxy.sortKeys().isEmpty());
    }

    void badFileKeepsTheLayout_data()
    {
        // The find and replace texts count only when raw is empty; a raw of "-" means the file is
        // deleted.
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<QByteArray>("raw"); // the whole file instead, when set
        QTest::addColumn<QString>("section");
        const QByteArray none;
        QTest::newRow("missing file") << ""
                                      << "" << QByteArray("-") << "grid_storage";
        // A lone newline, because an empty raw would send the test to find and replace instead.
        QTest::newRow("empty file") << ""
                                    << "" << QByteArray("\n") << "grid_storage";
        // The length is given because the bytes include zeros: without it the array would end at
        // the first one and come out empty, leaving the sound file in place.
        QTest::newRow("binary garbage")
            << ""
            << "" << QByteArray("\x00\xff\x13[grid_storage\x00=\x01", 17) << "grid_storage";
        QTest::newRow("another program's ini")
            << ""
            << "" << QByteArray("[grid_storage]\nColumnCount=3\nColumn0=DATE_M,76\n") << "grid_storage";
        // Nothing is spoiled here: the file stays sound and only the section asked for is absent.
        QTest::newRow("another section") << ""
                                         << "" << none << "grid_storage_X";
        // 63 is the width Grid gives IN, 60 plus its index 3; changing that formula means changing
        // these rows too.
        QTest::newRow("width not a number") << "IN.Width=63"
                                            << "IN.Width=abc" << none << "grid_storage";
        QTest::newRow("negative width") << "IN.Width=63"
                                        << "IN.Width=-5" << none << "grid_storage";
        QTest::newRow("huge width") << "IN.Width=63"
                                    << "IN.Width=99999999" << none << "grid_storage";
        // The line exists because the plain grid is sorted by OUT, descending, before it is saved.
        QTest::newRow("odd sort order") << "OUT.SortOrder=desc"
                                        << "OUT.SortOrder=sideways" << none << "grid_storage";
        QTest::newRow("visibility missing") << "MEMO.Visible=1"
                                            << "" << none << "grid_storage";
        QTest::newRow("no column of this grid") << "Columns=ID_NOP_M;ID_NOP;CLIENT;IN;OUT;MEMO"
                                                << "Columns=A;B" << none << "grid_storage";
        // replace() changes every occurrence, so each line whose value is exactly 1 turns to 0,
        // the MEMO.Visible line among them.
        QTest::newRow("every column hidden") << "=1\n"
                                             << "=0\n"
                                             << none << "grid_storage";
    }
    void badFileKeepsTheLayout()
    {
        QFETCH(QString, find);
        QFETCH(QString, replace);
        QFETCH(QByteArray, raw);
        QFETCH(QString, section);
        const QString file = path("bad.grid");
        QFile::remove(file);
        {
            // A sound file of a plain grid to spoil.
            Grid plain(*m_db, m_columns);
            plain.proxy.setSortKeys({{OutColumn, Qt::DescendingOrder}});
            GridLayoutFile(plain.view.header(), &plain.proxy).save(file, "grid_storage");
        }
        if (raw == "-")
            QFile::remove(file);
        else if (!raw.isEmpty())
            writeFile(file, raw);
        else if (!find.isEmpty()) {
            const QString text = QString::fromUtf8(readFile(file));
            // A text that is not found would leave the file sound and the load would succeed;
            // failing here prints the file's contents instead.
            QVERIFY2(text.contains(find), qPrintable(text));
            // Works on a copy, as replace() changes the string in place and text is const.
            writeFile(file, QString(text).replace(find, replace).toUtf8());
        }

        Grid grid(*m_db, m_columns);
        // Makes the grid differ from the file: IN is 123 wide here and 63 there, so even a load
        // that gave up halfway would show in the comparison below.
        customise(grid);
        GridLayoutFile layout(grid.view.header(), &grid.proxy);
        const QList<GridColumnLayout> before = layout.capture();
        QVERIFY(!layout.load(file, section));
        QCOMPARE(layout.capture(), before);
    }
};

LEDGORA_TEST(TestGridLayoutFile)
#include "tst_gridlayoutfile.moc"
