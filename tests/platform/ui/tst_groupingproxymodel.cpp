// The grid with groups over a real operations table: nested groups with
// their sums and footers, the rows kept in step with the table, mapping
// between the grid and the table, and sums of the selected rows.
#include "DataSource.h"
#include "Database.h"
#include "DatasetFixtures.h"
#include "DatasetModel.h"
#include "GridFooter.h"
#include "GridTreeView.h"
#include "GroupingProxyModel.h"
#include "Table.h"
#include "TestRegistry.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <array>

using namespace db;
using fixtures::insertRow;
using ui::GroupingProxyModel;
using ui::SummaryItem;
using ui::SummaryKind;

namespace {

// The model's columns.
enum { Id, Article, Client, In, Out };

// Group rows as "caption{children}", data rows as "#ID", group footers as
// "Σ<income>/<expense>".
QString outline(const GroupingProxyModel &model, const QModelIndex &parent = QModelIndex())
{
    QStringList parts;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        switch (model.rowKind(index)) {
        case GroupingProxyModel::DataRow:
            parts.append("#" + index.data().toString());
            break;
        case GroupingProxyModel::GroupRow:
            parts.append(index.data().toString() + "{" + outline(model, index) + "}");
            break;
        case GroupingProxyModel::GroupFooterRow:
            parts.append("Σ" + model.index(row, In, parent).data().toString() + "/" +
                         model.index(row, Out, parent).data().toString());
            break;
        case GroupingProxyModel::DetailRow:
            parts.append("·" + model.index(row, Article, parent).data().toString());
            break;
        }
        if (model.rowKind(index) == GroupingProxyModel::DataRow && model.rowCount(index) > 0)
            parts.last() += "{" + outline(model, index) + "}";
    }
    return parts.join(" ");
}

QModelIndex rowWithId(const GroupingProxyModel &model, int id, const QModelIndex &parent = QModelIndex())
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (model.rowKind(index) == GroupingProxyModel::DataRow && index.data(Qt::EditRole).toInt() == id)
            return index;
        if (const QModelIndex found = rowWithId(model, id, index); found.isValid())
            return found;
    }
    return {};
}

// Some pixel of the area differs from its first one: something is drawn
// there.
bool inked(const QImage &picture, const QRect &area)
{
    const QRect inside = area & picture.rect();
    if (inside.isEmpty())
        return false;
    const QRgb first = picture.pixel(inside.topLeft());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (picture.pixel(x, y) != first)
                return true;
    return false;
}

// A provided column of the rows' texts as numbers times `factor`; "-" for
// a row with no value.
void provideTexts(GroupingProxyModel::ProvidedColumn &provided, const QStringList &values, double factor = 1)
{
    provided.sizeToRows();
    for (qsizetype row = 0; row < values.size(); ++row) {
        provided.present[size_t(row)] = values[row] != "-";
        provided.values[size_t(row)] = factor * values[row].toDouble();
    }
}

// Counts the indexes asked of it: a view's layout asks one a row it lays
// out, and one more a row when it asks whether the row spans.
struct CountingProxy : GroupingProxyModel {
    mutable int indexes = 0;
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        ++indexes;
        return GroupingProxyModel::index(row, column, parent);
    }
};

} // namespace

Q_DECLARE_METATYPE(QList<GroupingProxyModel::SortKey>)
Q_DECLARE_METATYPE(ui::SummaryKind)

class TestGroupingProxyModel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Table> m_table;
    std::unique_ptr<DataSource> m_source;
    std::unique_ptr<ui::DatasetModel> m_model;

    void operation(int article, const QVariant &client, const QVariant &in, const QVariant &out)
    {
        insertRow(*m_db, "NOpM", {"ID_NOP", "CLIENT", "IN", "OUT"}, {article, client, in, out});
    }

    // Provides the model's `column` as the table's `field` times `factor`
    // (none where the field is empty), counting its calls.
    GroupingProxyModel::ColumnValuesProvider provider(int column, const char *field, double factor,
                                                      int &calls)
    {
        return
            [this, column, field, factor, &calls](int asked, GroupingProxyModel::ProvidedColumn &provided) {
                if (asked != column)
                    return false;
                ++calls;
                provided.sizeToRows();
                for (int row = 0; row < m_table->recordCount(); ++row) {
                    const QVariant value = m_table->valueAt(row, m_table->fieldByName(field).index());
                    provided.present[size_t(row)] = value.isValid();
                    provided.values[size_t(row)] = factor * value.toDouble();
                }
                return true;
            };
    }

    // The table read again two rows at a time.
    void readTwoAtATime()
    {
        m_table->close();
        m_table->setFetchOnDemand(2);
        m_table->open();
    }

    // A footer's engine whose every sum is `answer` (not the rows' sum:
    // where a footer came from shows), counting its calls.
    static GroupingProxyModel::TotalsProvider engineAnswering(double answer, int &asked)
    {
        return [answer, &asked](const QList<SummaryItem> &items, std::vector<double> &values) {
            ++asked;
            values.assign(size_t(items.size()), answer);
            return true;
        };
    }

    // Grouped and sorted as asked, with sums of the income in the groups'
    // rows and footers and `footer` in the grid's footer.
    void summed(GroupingProxyModel &proxy, const QList<int> &groups,
                const QList<GroupingProxyModel::SortKey> &sort, const SummaryItem &footer)
    {
        proxy.setSourceModel(m_model.get());
        proxy.setGroupRowSummaries({{In, SummaryKind::Sum}});
        proxy.setGroupFooterSummaries({{In, SummaryKind::Sum}, {Out, SummaryKind::Sum}});
        proxy.setFooterSummaries({{In, SummaryKind::Sum}, footer});
        proxy.setGroupColumns(groups);
        proxy.setSortKeys(sort);
    }

    // The grid changed in place is the one built afresh over the same rows,
    // each source row shown where it is.
    void sameAsAfresh(const GroupingProxyModel &proxy, const GroupingProxyModel &fresh)
    {
        QCOMPARE(outline(proxy), outline(fresh));
        QCOMPARE(proxy.footerValue(In, SummaryKind::Sum), fresh.footerValue(In, SummaryKind::Sum));
        QCOMPARE(proxy.groupIndexes().size(), fresh.groupIndexes().size());
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const QModelIndex shown = proxy.indexOfSourceRow(row, Id);
            QCOMPARE(shown.data(), m_model->index(row, Id).data());
            QCOMPARE(proxy.sourceRowOf(shown), row);
        }
    }

private Q_SLOTS:
    void init()
    {
        m_model.reset();
        m_source.reset();
        m_table.reset();
        fixtures::remakeDatasetDatabase(m_db, m_dir.path());
        const QVariant none;
        operation(1, 10, 100, none);   // #1
        operation(2, 10, none, 30);    // #2
        operation(1, 20, 50, none);    // #3
        operation(2, 20, none, 20.5);  // #4
        operation(1, 10, 25.25, none); // #5
        operation(3, none, none, 7);   // #6
        m_table = std::make_unique<Table>(*m_db, "NOpM");
        m_table->fieldByName("ID_NOP").setDisplayLabel("Статья");
        m_table->fieldByName("CLIENT").setDisplayLabel("Клиент");
        m_source = std::make_unique<DataSource>(m_table.get());
        m_model = std::make_unique<ui::DatasetModel>(m_source.get());
        m_model->setColumns({"ID_NOP_M", "ID_NOP", "CLIENT", "IN", "OUT"});
        m_table->open();
    }
    void cleanup()
    {
        m_model.reset();
        m_source.reset();
        m_table.reset();
        m_db.reset();
    }

    void groupsWithSums_data()
    {
        QTest::addColumn<QList<int>>("groups");
        QTest::addColumn<QList<GroupingProxyModel::SortKey>>("sort");
        QTest::addColumn<QString>("expected");
        // Walks over rows for the group sums: one down the source's rows for
        // every group whose rows lie in its order, one for each other group.
        QTest::addColumn<int>("walks");
        using Keys = QList<GroupingProxyModel::SortKey>;
        QTest::newRow("no groups, expense descending, empty last")
            << QList<int>{} << Keys{{Out, Qt::DescendingOrder}} << "#2 #4 #6 #1 #3 #5" << 0;
        QTest::newRow("by article") << QList<int>{Article} << Keys{}
                                    << "Статья: 1 (3, 175,25){#1 #3 #5 Σ175,25/0,00} "
                                       "Статья: 2 (2, 0,00){#2 #4 Σ0,00/50,50} "
                                       "Статья: 3 (1, 0,00){#6 Σ0,00/7,00}"
                                    << 1;
        QTest::newRow("by article and client")
            << QList<int>{Article, Client} << Keys{}
            << "Статья: 1 (3, 175,25){Клиент: 10 (2, 125,25){#1 #5 Σ125,25/0,00} "
               "Клиент: 20 (1, 50,00){#3 Σ50,00/0,00} Σ175,25/0,00} "
               "Статья: 2 (2, 0,00){Клиент: 10 (1, 0,00){#2 Σ0,00/30,00} "
               "Клиент: 20 (1, 0,00){#4 Σ0,00/20,50} Σ0,00/50,50} "
               "Статья: 3 (1, 0,00){Клиент:  (1, 0,00){#6 Σ0,00/7,00} Σ0,00/7,00}"
            << 1; // inner and outer groups in the same walk
        QTest::newRow("articles descending, income ascending inside")
            << QList<int>{Article} << Keys{{Article, Qt::DescendingOrder}, {In, Qt::AscendingOrder}}
            << "Статья: 3 (1, 0,00){#6 Σ0,00/7,00} "
               "Статья: 2 (2, 0,00){#2 #4 Σ0,00/50,50} "
               "Статья: 1 (3, 175,25){#5 #3 #1 Σ175,25/0,00}"
            << 1; // article 1's rows too, turned round
        QTest::newRow("by client: the empty client first")
            << QList<int>{Client} << Keys{}
            << "Клиент:  (1, 0,00){#6 Σ0,00/7,00} "
               "Клиент: 10 (3, 125,25){#1 #2 #5 Σ125,25/30,00} "
               "Клиент: 20 (2, 50,00){#3 #4 Σ50,00/20,50}"
            << 1;
    }
    void groupsWithSums()
    {
        QFETCH(QList<int>, groups);
        QFETCH(QList<GroupingProxyModel::SortKey>, sort);
        QFETCH(QString, expected);
        GroupingProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSourceModel(m_model.get());
        proxy.setGroupRowSummaries({{In, SummaryKind::Sum}});
        proxy.setGroupFooterSummaries({{In, SummaryKind::Sum}, {Out, SummaryKind::Sum}});
        proxy.setSortKeys(sort);
        const qint64 before = proxy.groupSumWalks();
        proxy.setGroupColumns(groups);
        QCOMPARE(outline(proxy), expected);
        QTEST(int(proxy.groupSumWalks() - before), "walks");
    }

    // A group adds its rows up in the table's order, however they are
    // sorted and whichever way its sums were made: (0.1 + 0.2) + 0.3 and
    // (0.3 + 0.2) + 0.1 differ in the last bit, and the group shows the first
    // sorted down, and again once a row of it changed.
    void groupSumsKeepTheTablesOrder()
    {
        QStandardItemModel model(43, 2);
        for (int row = 0; row < 43; ++row) {
            model.setItem(row, 0, new QStandardItem(row < 3 ? "a" : "b"));
            auto *amount = new QStandardItem;
            amount->setData(row < 3 ? 0.1 * (row + 1) : 1.0, Qt::EditRole);
            model.setItem(row, 1, amount);
        }
        GroupingProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.setGroupRowSummaries(
            {{1, SummaryKind::Sum, -1, [](double v) { return QString::number(v, 'g', 17); }}});
        proxy.setGroupColumns({0});
        proxy.setSortKeys({{1, Qt::DescendingOrder}});
        const auto caption = [&proxy] { return proxy.index(0, 0).data().toString(); };
        const QString sum = QStringLiteral("(3, 0.60000000000000009)");
        QVERIFY2(caption().endsWith(sum), qPrintable(caption()));
        const qint64 walks = proxy.groupSumWalks();
        for (const double amount : {0.25, 0.2}) {
            model.item(1, 1)->setData(amount, Qt::EditRole);
            QCOMPARE(proxy.groupSumWalks() - walks, amount == 0.2 ? 2 : 1); // group a alone
        }
        QVERIFY2(caption().endsWith(sum), qPrintable(caption()));
    }

    void footerSummaries()
    {
        GroupingProxyModel proxy;
        proxy.setSourceModel(m_model.get());
        proxy.setGroupColumns({Article});
        // Two summaries under the client column, one with the program's own mask.
        proxy.setFooterSummaries(
            {{In, SummaryKind::Sum, Client,
              [](double v) -> QString { return "баланс = " + QString::number(v, 'f', 2) + "p."; }},
             {Id, SummaryKind::Count, Client, {}},
             {Out, SummaryKind::Sum, -1, {}}});
        QCOMPARE(proxy.footerText(Client), QString("баланс = 175.25p.  6"));
        QCOMPARE(proxy.footerText(Out), QString("57,50"));
        QCOMPARE(proxy.footerText(In), QString());
        QCOMPARE(proxy.footerData(Out, Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
        // Empty amounts count as 0 in a sum and are skipped by min, max and average.
        QCOMPARE(proxy.footerValue(In, SummaryKind::Sum), 175.25);
        QCOMPARE(proxy.footerValue(In, SummaryKind::Count), 6.0);
        QCOMPARE(proxy.footerValue(In, SummaryKind::Min), 25.25);
        QCOMPARE(proxy.footerValue(In, SummaryKind::Max), 100.0);
        QCOMPARE(proxy.footerValue(In, SummaryKind::Average), 175.25 / 3);
        QCOMPARE(proxy.footerValue(Out, SummaryKind::Average), 57.5 / 3);
        QCOMPARE(proxy.footerValue(Client, SummaryKind::Min), 10.0);
        // The footer bar under a view shows the same texts and draws them.
        QTreeView view;
        view.setModel(&proxy);
        ui::GridFooter bar(&view);
        bar.setModel(&proxy);
        QCOMPARE(bar.text(Client), QString("баланс = 175.25p.  6"));
        view.resize(600, 200);
        bar.resize(600, bar.sizeHint().height());
        {
            const QImage picture = bar.grab().toImage();
            QVERIFY(inked(picture, bar.textArea(Client)));
            QVERIFY(inked(picture, bar.textArea(Out)));
        }
        // Over no rows at all.
        m_table->setFilter("ID_NOP = 99");
        m_table->setFiltered(true);
        QCOMPARE(proxy.rowCount(), 0);
        QCOMPARE(proxy.footerText(Out), QString("0,00"));
        QCOMPARE(proxy.footerValue(In, SummaryKind::Average), 0.0);
    }

    // A footer text too wide for its cell runs on over the empty cells beside
    // it on screen (after a left-aligned text, before a right-aligned one),
    // never over a cell another text uses; texts that fit keep to their cells.
    void footerTextRunsOnOverEmptyCells()
    {
        QStandardItemModel model(1, 4);
        QTableView view;
        view.setModel(&model);
        view.resize(400, 200);
        for (int column = 0; column < 4; ++column)
            view.setColumnWidth(column, 40);
        QMap<int, QString> texts{{0, "ост.= 216,000.00 RUR"}, {2, "x"}, {3, "234,567.89"}};
        ui::GridFooter bar(&view);
        bar.resize(400, 20);
        bar.setDataProvider([&](int column, int role) -> QVariant {
            if (role == Qt::DisplayRole)
                return texts.value(column);
            if (role == Qt::TextAlignmentRole && column == 3)
                return int(Qt::AlignRight);
            return {};
        });
        const auto cellRight = [&](int column) {
            return bar.mapFromGlobal(view.viewport()->mapToGlobal(QPoint(0, 0))).x() +
                   view.horizontalHeader()->sectionViewportPosition(column) + 40 - 1 - 3;
        };
        QCOMPARE(bar.textArea(0).right(), cellRight(1)); // over the empty column 1, not over "x"
        QCOMPARE(bar.textArea(2).right(), cellRight(2));
        QCOMPARE(bar.textArea(3).left(), cellRight(2) + 1 + 3 + 3); // not over "x"
        texts.remove(2);
        // Column 0 ran on over columns 1 and 2 first: column 3 keeps to its cell.
        QCOMPARE(bar.textArea(0).right(), cellRight(2));
        QCOMPARE(bar.textArea(3).left(), cellRight(2) + 1 + 3 + 3);
        texts.remove(0);
        QCOMPARE(bar.textArea(3).left(), cellRight(1) + 1 + 3 + 3); // over the empty column 2
        QCOMPARE(bar.textArea(3).right(), cellRight(3));
        texts[2] = "x";
        texts[0] = "ост.";
        QCOMPARE(bar.textArea(0).right(), cellRight(0));
        texts[0] = "ост.= 216,000.00 RUR";
        view.horizontalHeader()->moveSection(2, 1); // "x" now stands right after it
        QCOMPARE(bar.textArea(0).right(), cellRight(0));
        view.setColumnHidden(1, true);
        QVERIFY(bar.textArea(1).isEmpty());
        const QImage picture = bar.grab().toImage();
        QVERIFY(inked(picture, bar.textArea(0)));
        QVERIFY(inked(picture, bar.textArea(3)));
    }

    // Flags asked by column: each data cell has its column's flags, a view
    // need not look under a data row until detail rows show, and a change
    // of the source's flags is followed once the source tells of it.
    void flagsByColumn()
    {
        QStandardItemModel model(3, 2);
        for (int row = 0; row < 3; ++row) {
            model.setItem(row, 0, new QStandardItem(QString::number(row)));
            auto *fixed = new QStandardItem(QStringLiteral("x"));
            fixed->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            model.setItem(row, 1, fixed);
        }
        GroupingProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.setFlagsByColumn(true);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(proxy.flags(proxy.index(row, 0)),
                     model.flags(model.index(row, 0)) | Qt::ItemNeverHasChildren);
            QCOMPARE(proxy.flags(proxy.index(row, 1)),
                     Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren);
        }
        QVERIFY(proxy.flags(proxy.index(0, 0)) & Qt::ItemIsEditable);
        proxy.setDetailProvider({[](int) { return 1; }, [](int, int, int, int) { return QVariant(); }});
        proxy.setDetailsShown(true);
        QVERIFY(!(proxy.flags(proxy.index(2, 0)) & Qt::ItemNeverHasChildren));
        // setFlags tells the views through a change of the item's data.
        for (int row = 0; row < 3; ++row)
            model.item(row, 0)->setFlags(Qt::ItemIsEnabled);
        QCOMPARE(proxy.flags(proxy.index(1, 0)), Qt::ItemFlags(Qt::ItemIsEnabled));
        // Flags changed silently show once the source is read anew.
        {
            const QSignalBlocker quiet(&model);
            for (int row = 0; row < 3; ++row)
                model.item(row, 1)->setFlags(Qt::ItemIsEnabled);
        }
        model.setColumnCount(3);
        QCOMPARE(proxy.flags(proxy.index(1, 1)), Qt::ItemFlags(Qt::ItemIsEnabled));
    }

    void providedColumnSortsGroupsAndSums()
    {
        // The provider answers the client column with its own numbers (the
        // negated key, none for the empty client): groups, order and sums
        // follow them. A new order or new groups keep the values read.
        GroupingProxyModel proxy;
        int calls = 0;
        proxy.setColumnValuesProvider(provider(Client, "CLIENT", -1, calls));
        proxy.setSourceModel(m_model.get());
        proxy.setGroupColumns({Client});
        proxy.setGroupFootersShown(false);
        proxy.setFooterSummaries({{Client, SummaryKind::Min}});
        calls = 0;
        proxy.setSortKeys({{Id, Qt::DescendingOrder}});
        QCOMPARE(outline(proxy), QString("Клиент:  (1){#6} Клиент: 20 (2){#4 #3} Клиент: 10 (3){#5 #2 #1}"));
        QCOMPARE(proxy.footerValue(Client, SummaryKind::Min), -20.0);
        QCOMPARE(calls, 0);
        // Without groups the provided column is a sort key like any other.
        proxy.setGroupColumns({});
        proxy.setSortKeys({{Client, Qt::AscendingOrder}});
        QCOMPARE(outline(proxy), QString("#6 #3 #4 #1 #2 #5"));
    }

    // Provided numbers sort as numbers, whatever their sign and size, a row
    // without one before every number (after, sorted down), equal ones
    // (0 and -0 too) in the table's order; a second key orders the rows
    // equal on the first. Values are per row #1..#6; "-" is none. Whole
    // cents sort by four bytes a key at most, other numbers by eight.
    void providedNumbersSort_data()
    {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QList<GroupingProxyModel::SortKey>>("keys");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("passes"); // at most
        const QStringList signs{"5", "-0", "-", "-3.5", "0", "5"};
        const QStringList sizes{"1e-300", "-1e300", "2.5", "-1e-300", "-", "1e300"};
        QTest::newRow("signs up") << signs << QStringList()
                                  << QList<GroupingProxyModel::SortKey>{{In, Qt::AscendingOrder}}
                                  << "#3 #4 #2 #5 #1 #6" << 4;
        QTest::newRow("signs down") << signs << QStringList()
                                    << QList<GroupingProxyModel::SortKey>{{In, Qt::DescendingOrder}}
                                    << "#1 #6 #2 #5 #4 #3" << 4;
        QTest::newRow("sizes up") << sizes << QStringList()
                                  << QList<GroupingProxyModel::SortKey>{{In, Qt::AscendingOrder}}
                                  << "#5 #2 #4 #1 #3 #6" << 8;
        QTest::newRow("sizes down") << sizes << QStringList()
                                    << QList<GroupingProxyModel::SortKey>{{In, Qt::DescendingOrder}}
                                    << "#6 #3 #1 #4 #2 #5" << 8;
        QTest::newRow("two keys") << QStringList{"1", "1", "0", "1", "0", "2"}
                                  << QStringList{"3", "-1", "-", "7", "2", "7"}
                                  << QList<GroupingProxyModel::SortKey>{{In, Qt::AscendingOrder},
                                                                        {Out, Qt::DescendingOrder}}
                                  << "#5 #3 #4 #1 #2 #6" << 8;
        // Cents that are no double's own cents (0.1 is not), and numbers
        // beyond the cents' range, each beside a whole cent.
        QTest::newRow("tenths") << QStringList{"0.3", "0.1", "-", "0.2", "-0.1", "0.1"} << QStringList()
                                << QList<GroupingProxyModel::SortKey>{{In, Qt::DescendingOrder}}
                                << "#1 #4 #2 #6 #5 #3" << 4;
        QTest::newRow("beyond cents")
            << QStringList{"10737418.24", "-10737418.23", "1", "-", "0.005", "1"} << QStringList()
            << QList<GroupingProxyModel::SortKey>{{In, Qt::AscendingOrder}} << "#4 #2 #5 #3 #6 #1" << 8;
    }
    void providedNumbersSort()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QList<GroupingProxyModel::SortKey>, keys);
        QFETCH(QString, rows);
        QFETCH(int, passes);
        GroupingProxyModel proxy;
        proxy.setColumnValuesProvider([&](int column, GroupingProxyModel::ProvidedColumn &provided) {
            const QStringList &values = column == In ? first : second;
            if ((column != In && column != Out) || values.isEmpty())
                return false;
            provided.sizeToRows();
            for (qsizetype row = 0; row < values.size(); ++row) {
                provided.present[size_t(row)] = values[row] != "-";
                provided.values[size_t(row)] = values[row].toDouble();
            }
            return true;
        });
        proxy.setSourceModel(m_model.get());
        proxy.setSortKeys(keys);
        QCOMPARE(outline(proxy), rows);
        QVERIFY2(proxy.sortPasses() <= passes, qPrintable(QString::number(proxy.sortPasses())));
    }

    void providedSortTurnedRound_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("up");
        QTest::addColumn<QString>("down");
        QTest::addColumn<QString>("negatedUp");
        QTest::newRow("cents") << QStringList{"5", "-0", "-", "-3.5", "0", "5"} << "#3 #4 #2 #5 #1 #6"
                               << "#1 #6 #2 #5 #4 #3"
                               << "#3 #1 #6 #2 #5 #4";
        QTest::newRow("beyond cents")
            << QStringList{"5", "-0", "-", "-3.5", "0.005", "5"} << "#3 #4 #2 #5 #1 #6"
            << "#1 #6 #5 #2 #4 #3"
            << "#3 #1 #6 #5 #2 #4";
    }

    // A sort by a provided column turned round takes the last sort's order
    // (its runs of equal values from the last, each in the table's order,
    // where the sort found them: no row's value is read again) and sorts no
    // row again, as long as the values' stamp stays; once it moves, the rows
    // are sorted again. Values are per row #1..#6; "-" is none.
    void providedSortTurnedRound()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, up);
        QFETCH(QString, down);
        QFETCH(QString, negatedUp);
        quint64 stamp = 1;
        double factor = 1;
        GroupingProxyModel proxy;
        proxy.setColumnValuesProvider(
            [&](int column, GroupingProxyModel::ProvidedColumn &provided) {
                if (column != In)
                    return false;
                provided.stamp = stamp;
                provideTexts(provided, values, factor);
                return true;
            },
            [&](int column) { return column == In ? stamp : 0; });
        proxy.setSourceModel(m_model.get());
        const struct {
            Qt::SortOrder order;
            const QString &rows;
            qint64 sorted; // rows put through a sort by then
        } clicks[] = {{Qt::AscendingOrder, up, 6},
                      {Qt::DescendingOrder, down, 6},
                      {Qt::AscendingOrder, up, 6},
                      {Qt::DescendingOrder, down, 6}};
        for (const auto &click : clicks) {
            proxy.sort(In, click.order);
            QCOMPARE(outline(proxy), click.rows);
            QCOMPARE(proxy.rowsSorted(), click.sorted);
        }
        QCOMPARE(proxy.keptSortValuesRead(), qint64(0));
        // New values under a new stamp: sorted again, not turned round.
        factor = -1;
        stamp = 2;
        Q_EMIT m_model->dataChanged(m_model->index(0, 0),
                                    m_model->index(m_model->rowCount() - 1, m_model->columnCount() - 1));
        proxy.sort(In, Qt::AscendingOrder);
        QCOMPARE(outline(proxy), negatedUp);
        QCOMPARE(proxy.rowsSorted(), qint64(12));
    }

    void providedOrderIsTakenOnlyAsTheSortPutsIt_data()
    {
        QTest::addColumn<QList<int>>("ascending"); // source rows, #1 as 0
        QTest::addColumn<bool>("taken");
        QTest::newRow("as the sort") << QList<int>{2, 3, 1, 4, 0, 5} << true;
        QTest::newRow("equal values out of the table's order") << QList<int>{2, 3, 4, 1, 0, 5} << false;
        QTest::newRow("values out of order") << QList<int>{3, 2, 1, 4, 0, 5} << false;
        QTest::newRow("a row twice") << QList<int>{2, 3, 1, 4, 0, 0} << false;
        QTest::newRow("a row missing") << QList<int>{2, 3, 1, 4, 0} << false;
        QTest::newRow("a row beyond the rows") << QList<int>{2, 3, 1, 4, 0, 6} << false;
    }

    // A provider that knows the rows' order by a column gives it with the
    // values; the proxy takes it, up or turned round down (equal values in
    // the table's order either way), only when it is the stable sort's, and
    // sorts the rows itself otherwise, to the same order. Turned round after,
    // it sorts no row again either way.
    void providedOrderIsTakenOnlyAsTheSortPutsIt()
    {
        QFETCH(QList<int>, ascending);
        QFETCH(bool, taken);
        const QStringList values{"5", "-0", "-", "-3.5", "0", "5"};
        const QString up = "#3 #4 #2 #5 #1 #6", down = "#1 #6 #2 #5 #4 #3";
        for (const Qt::SortOrder first : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            GroupingProxyModel proxy;
            proxy.setColumnValuesProvider(
                [&](int column, GroupingProxyModel::ProvidedColumn &provided) {
                    if (column != In)
                        return false;
                    provided.stamp = 1;
                    provideTexts(provided, values);
                    if (provided.orderWanted)
                        provided.ascending.assign(ascending.begin(), ascending.end());
                    return true;
                },
                [](int column) { return column == In ? 1 : 0; });
            proxy.setSourceModel(m_model.get());
            const bool upFirst = first == Qt::AscendingOrder;
            proxy.sort(In, first);
            QCOMPARE(outline(proxy), upFirst ? up : down);
            proxy.sort(In, upFirst ? Qt::DescendingOrder : Qt::AscendingOrder);
            QCOMPARE(outline(proxy), upFirst ? down : up);
            QCOMPARE(proxy.rowsSorted(), taken ? 0 : 6);
            QCOMPARE(proxy.keptSortValuesRead(), qint64(0));
            // Grouped, the rows are sorted in their groups, the order not asked.
            proxy.setGroupColumns({Article});
            QCOMPARE(proxy.rowsSorted(), taken ? 6 : 12);
        }
    }

    // A sort up by one provided column over every row hands its order to
    // the provider under the values' stamp, also when turned round from a
    // sort down; a sort down, a grouped one or one of some rows hands none.
    void anAscendingSortOfEveryRowIsHandedToItsProvider()
    {
        const QStringList values{"5", "-0", "-", "-3.5", "0", "5"};
        GroupingProxyModel proxy;
        std::vector<std::vector<int>> handed;
        proxy.setColumnValuesProvider(
            [&](int column, GroupingProxyModel::ProvidedColumn &provided) {
                if (column != In)
                    return false;
                provided.stamp = 7;
                provideTexts(provided, values);
                return true;
            },
            [](int column) { return column == In ? 7 : 0; }, {},
            [&](int column, quint64 stamp, const std::vector<int> &ascending) {
                if (column == In && stamp == 7)
                    handed.push_back(ascending);
            });
        proxy.setSourceModel(m_model.get());
        proxy.sort(In, Qt::DescendingOrder);
        QVERIFY(handed.empty());
        proxy.sort(In, Qt::AscendingOrder);
        QCOMPARE(handed, (std::vector<std::vector<int>>{{2, 3, 1, 4, 0, 5}}));
        proxy.setGroupColumns({Article});
        QCOMPARE(handed.size(), size_t(1));
        proxy.setGroupColumns({}); // every row sorted up again
        QCOMPARE(handed.size(), size_t(2));
        proxy.setRowFilter([](int row) { return row != 3; });
        QCOMPARE(handed.size(), size_t(2));
    }

    void providedColumnStaysWhileItsStampDoes()
    {
        // Every row told changed: a provided column whose stamp stayed is
        // kept with its groups; once the stamp moves it is asked again, and
        // the new values regroup the rows.
        GroupingProxyModel proxy;
        int calls = 0;
        double factor = -1;
        quint64 stamp = 1;
        proxy.setColumnValuesProvider(
            [&](int column, GroupingProxyModel::ProvidedColumn &provided) {
                provided.stamp = stamp;
                return provider(Client, "CLIENT", factor, calls)(column, provided);
            },
            [&](int column) { return column == Client ? stamp : 0; });
        proxy.setSourceModel(m_model.get());
        proxy.setGroupColumns({Client});
        proxy.setGroupFootersShown(false);
        const QString grouped = outline(proxy);
        QCOMPARE(grouped, QString("Клиент:  (1){#6} Клиент: 20 (2){#3 #4} Клиент: 10 (3){#1 #2 #5}"));
        const auto everyRowChanged = [this] {
            Q_EMIT m_model->dataChanged(m_model->index(0, 0),
                                        m_model->index(m_model->rowCount() - 1, m_model->columnCount() - 1));
        };
        calls = 0;
        everyRowChanged();
        QCOMPARE(calls, 0);
        QCOMPARE(outline(proxy), grouped);
        factor = 1;
        stamp = 2;
        everyRowChanged();
        QCOMPARE(calls, 1);
        QCOMPARE(outline(proxy), QString("Клиент:  (1){#6} Клиент: 10 (3){#1 #2 #5} Клиент: 20 (2){#3 #4}"));
    }

    // A provided column of texts whose values read as numbers sums those
    // numbers, the others as empty, whether its rows are shared or copied.
    void providedTextsSumTheirNumbers_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("shared") << true;
        QTest::newRow("copied") << false;
    }

    void providedTextsSumTheirNumbers()
    {
        QFETCH(bool, shared);
        const auto codes = std::make_shared<std::vector<double>>(std::vector<double>{1, 2, 3, 2, 0, 3});
        const auto present = std::make_shared<std::vector<char>>(std::vector<char>{1, 1, 1, 1, 0, 1});
        GroupingProxyModel proxy;
        proxy.setColumnValuesProvider([&](int column, GroupingProxyModel::ProvidedColumn &provided) {
            if (column != Out)
                return false;
            if (shared) {
                provided.sharedValues = codes;
                provided.sharedPresent = present;
            } else {
                provided.values = *codes;
                provided.present = *present;
            }
            provided.dictionary = {QString(), "нет", 12.5, "7"};
            return true;
        });
        proxy.setSourceModel(m_model.get());
        proxy.setFooterSummaries({{Out, SummaryKind::Sum},
                                  {Out, SummaryKind::Min},
                                  {Out, SummaryKind::Max},
                                  {Out, SummaryKind::Average}});
        QCOMPARE(proxy.footerValue(Out, SummaryKind::Sum), 39.0);
        QCOMPARE(proxy.footerValue(Out, SummaryKind::Min), 7.0);
        QCOMPARE(proxy.footerValue(Out, SummaryKind::Max), 12.5);
        QCOMPARE(proxy.footerValue(Out, SummaryKind::Average), 9.75);
    }

    void providedChangesMoveRowsInPlace_data()
    {
        QTest::addColumn<int>("row");      // the source row changed
        QTest::addColumn<double>("group"); // its new value of the grouped column
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("summed"); // group rows summed again (6: every group's, built again)
        QTest::addColumn<bool>("texts"); // the grouped column gives texts, its values their codes
        // Groups 1: rows 0, 1, 5; 2: rows 2, 3; 3: row 4. As texts the
        // groups go 2 ("Вклад"), 1 ("Карта"), 3 ("Кошелёк"); 9 is "Банк".
        QTest::newRow("amount") << 0 << 1.0 << 15.0 << 3 << false;
        QTest::newRow("amount, down the order") << 5 << 1.0 << 5.0 << 3 << false;
        QTest::newRow("same values") << 0 << 1.0 << 10.0 << 0 << false;
        QTest::newRow("to another group") << 0 << 2.0 << 35.0 << 2 + 3 << false;
        QTest::newRow("to the last group") << 1 << 3.0 << 70.0 << 2 + 2 << false;
        QTest::newRow("its group left empty") << 4 << 1.0 << 50.0 << 6 << false;
        QTest::newRow("to a group of a new value") << 0 << 9.0 << 10.0 << 6 << false;
        QTest::newRow("texts, amount") << 0 << 1.0 << 15.0 << 3 << true;
        QTest::newRow("texts, to another group") << 0 << 2.0 << 35.0 << 2 + 3 << true;
        QTest::newRow("texts, to the last group") << 1 << 3.0 << 70.0 << 2 + 2 << true;
        QTest::newRow("texts, its group left empty") << 4 << 1.0 << 50.0 << 6 << true;
        QTest::newRow("texts, to a group of a new value") << 0 << 9.0 << 10.0 << 6 << true;
    }

    // A provider that shares its columns and names the rows it changed in
    // place has the proxy move just those rows and sum just their groups:
    // the grid then shows what one built anew over the same values shows.
    // The rows' keys are read as the sort kept them, not from the values
    // written since, and the moved row's is written there: no key is made
    // for every row.
    void providedChangesMoveRowsInPlace()
    {
        QFETCH(int, row);
        QFETCH(double, group);
        QFETCH(double, amount);
        QFETCH(int, summed);
        QFETCH(bool, texts);
        const QVariantList names =
            texts ? QVariantList{"Я", "Карта", "Вклад", "Кошелёк", "д", "е", "ж", "з", "и", "Банк"}
                  : QVariantList{};
        const auto column = [](std::vector<double> values) {
            return std::make_shared<std::vector<double>>(std::move(values));
        };
        auto groups = column({1, 1, 2, 2, 3, 1});
        auto amounts = column({10, 20, 30, 40, 50, 60});
        const auto present = std::make_shared<std::vector<char>>(6, 1);
        quint64 stamp = 1;
        std::vector<int> changed;
        const auto shared = [&](int asked, GroupingProxyModel::ProvidedColumn &provided) {
            if (asked != Out && asked != In)
                return false;
            provided.sharedValues = asked == Out ? groups : amounts;
            provided.sharedPresent = present;
            provided.stamp = stamp;
            if (asked == Out)
                provided.dictionary = names;
            return true;
        };
        const auto stamps = [&](int) { return stamp; };
        const auto changes = [&](int, quint64 since, std::vector<int> &rows) {
            rows = changed;
            return since + 1 == stamp;
        };
        const auto copied = [&](int asked, GroupingProxyModel::ProvidedColumn &provided) {
            if (asked != Out && asked != In)
                return false;
            provided.values = asked == Out ? *groups : *amounts;
            provided.present = *present;
            if (asked == Out)
                provided.dictionary = names;
            return true;
        };
        const auto arranged = [](GroupingProxyModel &proxy) {
            proxy.setGroupColumns({Out});
            proxy.setSortKeys({{In, Qt::DescendingOrder}});
            proxy.setGroupRowSummaries({{In, SummaryKind::Sum}});
            proxy.setGroupFooterSummaries({{In, SummaryKind::Sum}});
        };
        GroupingProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setColumnValuesProvider(shared, stamps, changes);
        proxy.setSourceModel(m_model.get());
        arranged(proxy);
        QCOMPARE(proxy.keysMade(), qint64(0));
        const QPersistentModelIndex current = rowWithId(proxy, row + 1);
        const qint64 before = proxy.groupRowsSummed();
        // Written where the proxy reads it, as a save patches its row.
        if ((*groups)[size_t(row)] != group || (*amounts)[size_t(row)] != amount) {
            (*groups)[size_t(row)] = group;
            (*amounts)[size_t(row)] = amount;
            changed = {row};
            ++stamp;
        }
        Q_EMIT m_model->dataChanged(m_model->index(0, 0),
                                    m_model->index(m_model->rowCount() - 1, m_model->columnCount() - 1));
        GroupingProxyModel built;
        built.setColumnValuesProvider(copied);
        built.setSourceModel(m_model.get());
        arranged(built);
        QCOMPARE(outline(proxy), outline(built));
        QCOMPARE(proxy.groupRowsSummed() - before, qint64(summed));
        QCOMPARE(proxy.keysMade(), qint64(0));
        // A view on the row stays on it.
        QCOMPARE(proxy.sourceRowOf(current), row);
    }

    void providedTextsGroupAsTheirValues_data()
    {
        QTest::addColumn<bool>("descending");
        QTest::addColumn<bool>("twoLevels");
        QTest::addColumn<bool>("filtered");
        QTest::newRow("one level") << false << false << false;
        QTest::newRow("descending") << true << false << false;
        QTest::newRow("two levels") << false << true << false;
        QTest::newRow("filtered") << false << false << true;
    }
    // Groups of a provided column of texts (one row, a few, most of the
    // rows), found and filled from the values' ranks, hold the same rows as
    // groups read from the rows' own values.
    void providedTextsGroupAsTheirValues()
    {
        QFETCH(bool, descending);
        QFETCH(bool, twoLevels);
        QFETCH(bool, filtered);
        const QVariantList names{"Вклад", "Карта", "Кошелёк", "Банк", "Ёлка", "Счёт"};
        const int rows = 3000;
        QStandardItemModel model(rows, 5);
        std::vector<int> article(rows), client(rows);
        for (int row = 0; row < rows; ++row) {
            // "Банк" once, "Ёлка" twice, "Счёт" three times, the rest spread.
            article[size_t(row)] = row == 1500               ? 3
                                   : row == 7 || row == 2999 ? 4
                                   : row % 1000 == 11        ? 5
                                                             : row % 3;
            client[size_t(row)] = (row / 7) % 2;
            model.setData(model.index(row, Id), row + 1);
            model.setData(model.index(row, Article), names[article[size_t(row)]]);
            model.setData(model.index(row, Client), names[client[size_t(row)]]);
        }
        const auto provider = [&](int column, GroupingProxyModel::ProvidedColumn &provided) {
            if (column != Article && column != Client)
                return false;
            provided.sizeToRows();
            for (size_t row = 0; row < provided.rows; ++row) {
                provided.values[row] = (column == Article ? article : client)[row];
                provided.present[row] = 1;
            }
            provided.dictionary = names;
            return true;
        };
        const auto arranged = [&](GroupingProxyModel &proxy) {
            proxy.setGroupColumns(twoLevels ? QList<int>{Article, Client} : QList<int>{Article});
            proxy.setSortKeys({{Article, descending ? Qt::DescendingOrder : Qt::AscendingOrder}});
            if (filtered)
                proxy.setRowFilter([](int row) { return row % 3 != 1; });
            proxy.setSourceModel(&model);
        };
        GroupingProxyModel provided, read;
        provided.setColumnValuesProvider(provider);
        arranged(provided);
        arranged(read);
        QCOMPARE(provided.groupIndexes().size(), read.groupIndexes().size());
        QCOMPARE(outline(provided), outline(read));
        for (int row = 0; row < rows; ++row) {
            const QModelIndex shown = provided.mapFromSource(model.index(row, Id));
            QCOMPARE(shown.isValid(), !filtered || row % 3 != 1);
            QCOMPARE(shown.parent().data().toString(),
                     read.mapFromSource(model.index(row, Id)).parent().data().toString());
        }
    }

    void rowFilterAndDetailRows()
    {
        GroupingProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSourceModel(m_model.get());
        proxy.setGroupColumns({Article});
        proxy.setGroupRowSummaries({{In, SummaryKind::Sum}});
        proxy.setFooterSummaries({{Out, SummaryKind::Sum}});
        // The filter reads the table: leave out the rows without a client.
        proxy.setRowFilter(
            [this](int row) { return !m_model->index(row, Client).data(Qt::EditRole).isNull(); });
        QCOMPARE(outline(proxy), QString("Статья: 1 (3, 175,25){#1 #3 #5} Статья: 2 (2, 0,00){#2 #4}"));
        QCOMPARE(proxy.footerText(Out), QString("50,50"));
        QVERIFY(!proxy.indexOfSourceRow(5).isValid()); // #6 is filtered out
        // Detail rows under the data rows of even IDs: one per ten of the ID.
        proxy.setDetailProvider(
            {[this](int row) { return m_model->index(row, Id).data(Qt::EditRole).toInt() % 2 == 0 ? 2 : 0; },
             [this](int row, int detail, int column, int role) -> QVariant {
                 if (role != Qt::DisplayRole || column != Article)
                     return {};
                 return QString(m_model->index(row, Id).data().toString() + "." +
                                QString::number(detail + 1));
             }});
        QCOMPARE(outline(proxy), QString("Статья: 1 (3, 175,25){#1 #3 #5} Статья: 2 (2, 0,00){#2 #4}"));
        // Until they are shown a view need not look under any data row.
        QVERIFY(proxy.flags(proxy.indexOfSourceRow(3, 0)) & Qt::ItemNeverHasChildren);
        proxy.setDetailsShown(true);
        QVERIFY(!(proxy.flags(proxy.indexOfSourceRow(3, 0)) & Qt::ItemNeverHasChildren));
        QCOMPARE(outline(proxy),
                 QString("Статья: 1 (3, 175,25){#1 #3 #5} Статья: 2 (2, 0,00){#2{·2.1 ·2.2} #4{·4.1 ·4.2}}"));
        const QModelIndex line = proxy.index(1, Article, proxy.indexOfSourceRow(3, 0));
        QCOMPARE(proxy.rowKind(line), GroupingProxyModel::DetailRow);
        QCOMPARE(proxy.detailOwnerRow(line), 3);
        QCOMPARE(proxy.sourceRowOf(line), -1);
        QCOMPARE(proxy.parent(line), proxy.indexOfSourceRow(3, 0));
        // A detail row a view holds survives a change of the table.
        const QPersistentModelIndex held = line;
        m_table->refresh();
        QVERIFY(held.isValid());
        QCOMPARE(held.data().toString(), QString("4.2"));
        // A changed value that the filter reads lets the row in.
        m_table->locate("ID_NOP_M", 6);
        m_table->edit();
        m_table->setValue("CLIENT", 30);
        m_table->post();
        QCOMPARE(outline(proxy), QString("Статья: 1 (3, 175,25){#1 #3 #5} Статья: 2 (2, 0,00){#2{·2.1 ·2.2} "
                                         "#4{·4.1 ·4.2}} Статья: 3 (1, 0,00){#6{·6.1 ·6.2}}"));
        proxy.setRowFilter({});
        proxy.setDetailsShown(false);
        QCOMPARE(proxy.rowCount(), 3);
    }

    void followsTheTable()
    {
        GroupingProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSourceModel(m_model.get());
        proxy.setGroupRowSummaries({{In, SummaryKind::Sum}});
        proxy.setFooterSummaries({{In, SummaryKind::Sum}});
        proxy.setGroupColumns({Article});
        QTreeView view;
        view.setModel(&proxy);
        proxy.bindView(&view);
        proxy.expandAll();
        view.setCurrentIndex(rowWithId(proxy, 5));
        QSignalSpy footer(&proxy, &GroupingProxyModel::footerChanged);

        // A new row joins its group.
        m_table->append();
        m_table->setValue("ID_NOP", 3);
        m_table->setValue("IN", 10);
        m_table->post();
        QCOMPARE(outline(proxy), QString("Статья: 1 (3, 175,25){#1 #3 #5} Статья: 2 (2, 0,00){#2 #4} "
                                         "Статья: 3 (2, 10,00){#6 #7}"));
        QCOMPARE(proxy.footerValue(In, SummaryKind::Sum), 185.25);
        QVERIFY(footer.count() > 0);
        QCOMPARE(view.currentIndex().siblingAtColumn(Id).data().toInt(), 5);

        // An amount changes: the sums follow, the groups stay.
        QVERIFY(m_table->locate("ID_NOP_M", 1));
        m_table->edit();
        m_table->setValue("IN", 200);
        m_table->post();
        QCOMPARE(outline(proxy), QString("Статья: 1 (3, 275,25){#1 #3 #5} Статья: 2 (2, 0,00){#2 #4} "
                                         "Статья: 3 (2, 10,00){#6 #7}"));
        QCOMPARE(proxy.footerValue(In, SummaryKind::Sum), 285.25);

        // A row changes its article: it moves to the other group.
        QVERIFY(m_table->locate("ID_NOP_M", 5));
        m_table->edit();
        m_table->setValue("ID_NOP", 2);
        m_table->post();
        QCOMPARE(outline(proxy), QString("Статья: 1 (2, 250,00){#1 #3} Статья: 2 (3, 25,25){#2 #4 #5} "
                                         "Статья: 3 (2, 10,00){#6 #7}"));
        QCOMPARE(view.currentIndex().siblingAtColumn(Id).data().toInt(), 5);
        QVERIFY(view.isExpanded(view.currentIndex().parent()));

        // Rows removed, down to an emptied group.
        QVERIFY(m_table->locate("ID_NOP_M", 6));
        m_table->deleteRecord();
        QVERIFY(m_table->locate("ID_NOP_M", 7));
        m_table->deleteRecord();
        QCOMPARE(outline(proxy), QString("Статья: 1 (2, 250,00){#1 #3} Статья: 2 (3, 25,25){#2 #4 #5}"));
        QCOMPARE(proxy.footerValue(In, SummaryKind::Sum), 275.25);

        // Closed and opened again: the groups come back, still open.
        m_table->close();
        QCOMPARE(proxy.rowCount(), 0);
        QCOMPARE(proxy.footerValue(In, SummaryKind::Sum), 0.0);
        m_table->open();
        QCOMPARE(proxy.rowCount(), 2);
        QVERIFY(view.isExpanded(proxy.index(1, 0)));
    }

    void followsAReloadOfTheSameRows_data()
    {
        QTest::addColumn<QList<int>>("groups");
        QTest::addColumn<QList<GroupingProxyModel::SortKey>>("sort");
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<double>("income");
        QTest::addColumn<int>("layouts"); // the view laid out again when rows moved
        using Keys = QList<GroupingProxyModel::SortKey>;
        QTest::newRow("rows in the table's order, an amount changed")
            << QList<int>{} << Keys{{Id, Qt::AscendingOrder}}
            << R"(UPDATE "NOpM" SET "IN" = 60 WHERE "ID_NOP_M" = 5)"
            << "#1 #2 #3 #4 #5 #6" << 210.0 << 0;
        QTest::newRow("sorted by the amount that changed")
            << QList<int>{} << Keys{{In, Qt::DescendingOrder}}
            << R"(UPDATE "NOpM" SET "IN" = 500 WHERE "ID_NOP_M" = 5)"
            << "#5 #1 #3 #2 #4 #6" << 650.0 << 1;
        QTest::newRow("grouped by the article that changed")
            << QList<int>{Article} << Keys{} << R"(UPDATE "NOpM" SET "ID_NOP" = 2 WHERE "ID_NOP_M" = 5)"
            << "Статья: 1 (2){#1 #3} Статья: 2 (3){#2 #4 #5} Статья: 3 (1){#6}" << 175.25 << 1;
    }

    void followsAReloadOfTheSameRows()
    {
        // The table read again with as many rows: the grid shows the new
        // values, moves a row only when its place changed, and keeps its
        // current and selected row on the same operation; the provided
        // amounts are asked once for the reload.
        QFETCH(QList<int>, groups);
        QFETCH(QList<GroupingProxyModel::SortKey>, sort);
        GroupingProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        int calls = 0;
        proxy.setColumnValuesProvider(provider(In, "IN", 1, calls));
        proxy.setSourceModel(m_model.get());
        proxy.setSourceOrder({{Id, Qt::AscendingOrder}});
        proxy.setGroupColumns(groups);
        proxy.setSortKeys(sort);
        proxy.setFooterSummaries({{In, SummaryKind::Sum}});
        QTreeView view;
        view.setModel(&proxy);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        proxy.bindView(&view);
        proxy.expandAll();
        proxy.followCurrentRow(&view);
        QVERIFY(m_table->locate("ID_NOP_M", 5));
        QSignalSpy resets(&proxy, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(&proxy, &QAbstractItemModel::layoutChanged);

        calls = 0;
        QFETCH(QString, write);
        m_db->exec(write);
        m_table->refresh();
        QTEST(outline(proxy), "expected");
        QTEST(proxy.footerValue(In, SummaryKind::Sum), "income");
        QCOMPARE(calls, 1);
        QCOMPARE(resets.count(), 0);
        // A view of a million rows lays them all out again at each layout
        // change: a save that moved nothing paints the view again, no more.
        QTEST(int(layouts.count()), "layouts");
        const QModelIndex current = view.currentIndex();
        QCOMPARE(current.siblingAtColumn(Id).data().toInt(), 5);
        QCOMPARE(current.siblingAtColumn(In).data(Qt::EditRole), m_table->value("IN"));
        QCOMPARE(view.selectionModel()->selectedRows(Id).size(), 1);
        QCOMPARE(view.selectionModel()->selectedRows(Id).first().data().toInt(), 5);
    }

    void removesRowsInPlace_data()
    {
        QTest::addColumn<QList<int>>("groups");
        QTest::addColumn<QList<GroupingProxyModel::SortKey>>("sort");
        QTest::addColumn<QList<int>>("deleted"); // operations, one delete each
        using Keys = QList<GroupingProxyModel::SortKey>;
        QTest::newRow("flat") << QList<int>{} << Keys{} << QList<int>{3};
        QTest::newRow("sorted") << QList<int>{} << Keys{{Out, Qt::DescendingOrder}} << QList<int>{4};
        QTest::newRow("grouped") << QList<int>{Article} << Keys{} << QList<int>{3};
        QTest::newRow("grouped and sorted")
            << QList<int>{Article, Client} << Keys{{Article, Qt::DescendingOrder}, {In, Qt::DescendingOrder}}
            << QList<int>{1};
        QTest::newRow("the last row of a group, then of an inner group")
            << QList<int>{Article, Client} << Keys{} << QList<int>{6, 2};
        QTest::newRow("both rows of a transfer")
            << QList<int>{Client} << Keys{{In, Qt::AscendingOrder}} << QList<int>{4, 3};
        QTest::newRow("every row") << QList<int>{Article} << Keys{} << QList<int>{1, 2, 3, 4, 5, 6};
    }

    void removesRowsInPlace()
    {
        // A delete takes its rows out of the grid without laying out every
        // other row again; the grid then is what it would be built afresh.
        QFETCH(QList<int>, groups);
        QFETCH(QList<GroupingProxyModel::SortKey>, sort);
        QFETCH(QList<int>, deleted);
        const SummaryItem count{Out, SummaryKind::Count};
        GroupingProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        summed(proxy, groups, sort, count);
        QTreeView view;
        view.setModel(&proxy);
        proxy.bindView(&view);
        proxy.expandAll();
        QCOMPARE(proxy.footerValue(In, SummaryKind::Sum), 175.25);
        QSignalSpy layouts(&proxy, &QAbstractItemModel::layoutChanged);
        QSignalSpy resets(&proxy, &QAbstractItemModel::modelReset);
        QSignalSpy removals(&proxy, &QAbstractItemModel::rowsRemoved);

        for (int id : deleted) {
            QVERIFY(m_table->locate("ID_NOP_M", id));
            m_table->deleteRecord();
        }
        GroupingProxyModel fresh;
        summed(fresh, groups, sort, count);
        sameAsAfresh(proxy, fresh);
        for (int id : deleted)
            QVERIFY(!rowWithId(proxy, id).isValid());
        QCOMPARE(proxy.footerValue(Out, SummaryKind::Count), fresh.footerValue(Out, SummaryKind::Count));
        QCOMPARE(layouts.count(), 0);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(removals.count(), deleted.size());
    }

    void insertsARowInPlace_data()
    {
        QTest::addColumn<QList<int>>("groups");
        QTest::addColumn<QList<GroupingProxyModel::SortKey>>("sort");
        QTest::addColumn<bool>("provided"); // the client column given by a provider
        QTest::addColumn<int>("article");
        QTest::addColumn<int>("client");
        QTest::addColumn<bool>("inPlace");
        using Keys = QList<GroupingProxyModel::SortKey>;
        QTest::newRow("flat") << QList<int>{} << Keys{} << false << 2 << 15 << true;
        QTest::newRow("sorted") << QList<int>{} << Keys{{Out, Qt::DescendingOrder}} << false << 1 << 15
                                << true;
        QTest::newRow("sorted by a provided column")
            << QList<int>{} << Keys{{Client, Qt::AscendingOrder}} << true << 1 << 15 << true;
        QTest::newRow("grouped") << QList<int>{Article} << Keys{} << false << 2 << 15 << true;
        QTest::newRow("grouped by a provided column")
            << QList<int>{Client} << Keys{{In, Qt::DescendingOrder}} << true << 3 << 10 << true;
        QTest::newRow("grouped and sorted")
            << QList<int>{Article, Client} << Keys{{Article, Qt::DescendingOrder}, {In, Qt::DescendingOrder}}
            << false << 1 << 10 << true;
        QTest::newRow("into a group none of the rows had")
            << QList<int>{Article} << Keys{} << false << 4 << 15 << false;
        QTest::newRow("into an inner group none of the rows had")
            << QList<int>{Article, Client} << Keys{} << false << 1 << 15 << false;
    }

    void insertsARowInPlace()
    {
        // A row saved among the others is put in its place and group without
        // laying out every other row again; the grid then is what it would
        // be built afresh. A row of a group none had builds the groups anew.
        QFETCH(QList<int>, groups);
        QFETCH(QList<GroupingProxyModel::SortKey>, sort);
        QFETCH(bool, provided);
        QFETCH(int, article);
        QFETCH(int, client);
        QFETCH(bool, inPlace);
        m_table->setIndexFieldNames("CLIENT"); // the new row comes among the source rows
        int calls = 0;
        const auto setUp = [&](GroupingProxyModel &proxy) {
            if (provided)
                proxy.setColumnValuesProvider(provider(Client, "CLIENT", 1, calls));
            summed(proxy, groups, sort, {Client, SummaryKind::Sum});
        };
        GroupingProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        setUp(proxy);
        QTreeView view;
        view.setModel(&proxy);
        proxy.bindView(&view);
        proxy.expandAll();
        QSignalSpy layouts(&proxy, &QAbstractItemModel::layoutChanged);
        QSignalSpy resets(&proxy, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&proxy, &QAbstractItemModel::rowsInserted);

        m_table->append();
        m_table->setValue("ID_NOP", article);
        m_table->setValue("CLIENT", client);
        m_table->setValue("IN", 60);
        m_table->setValue("OUT", 25);
        m_table->post();
        const int added = m_table->fieldByName("ID_NOP_M").asInt();
        const int sourceRow = m_table->currentRow();
        QVERIFY(sourceRow > 0 && sourceRow + 1 < m_model->rowCount()); // among the rows, not last
        GroupingProxyModel fresh;
        setUp(fresh);
        sameAsAfresh(proxy, fresh);
        QVERIFY(rowWithId(proxy, added).isValid());
        QCOMPARE(proxy.footerValue(In, SummaryKind::Sum), 235.25);
        QCOMPARE(proxy.footerValue(Client, SummaryKind::Sum), 70.0 + client);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(layouts.count(), inPlace ? 0 : 1);
        QCOMPARE(inserts.count(), inPlace ? 1 : 0);
    }

    void removesABlockOfRowsInPlace()
    {
        // Several source rows in one removal, spread over groups.
        QStandardItemModel source;
        for (const auto &[id, group] :
             std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 1}, {4, 3}, {5, 2}})
            source.appendRow(
                {new QStandardItem(QString::number(id)), new QStandardItem(QString::number(group))});
        GroupingProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSourceModel(&source);
        proxy.setGroupColumns({1});
        proxy.setFooterSummaries({{0, SummaryKind::Sum}});
        QSignalSpy layouts(&proxy, &QAbstractItemModel::layoutChanged);
        source.removeRows(1, 3); // #2, #3, #4: group 3 goes, groups 1 and 2 keep a row each
        QCOMPARE(layouts.count(), 0);
        QCOMPARE(proxy.rowCount(), 2);
        QCOMPARE(proxy.index(0, 0, proxy.index(0, 0)).data().toString(), QString("1"));
        QCOMPARE(proxy.index(0, 0, proxy.index(1, 0)).data().toString(), QString("5"));
        QCOMPARE(proxy.indexOfSourceRow(1).data().toString(), QString("5"));
        QCOMPARE(proxy.footerValue(0, SummaryKind::Sum), 6.0);
    }

    void footerOfUnreadRowsAsksTheEngineWhenShown()
    {
        // A table reading two rows at a time: its footer comes from the
        // engine, asked once however many changes came before it is shown.
        readTwoAtATime();
        GroupingProxyModel proxy;
        int asked = 0;
        proxy.setTotalsProvider([&](const QList<SummaryItem> &items, std::vector<double> &values) {
            ++asked;
            Statement sum(*m_db, R"(SELECT TOTAL("IN") FROM "NOpM")");
            sum.step();
            values.assign(size_t(items.size()), sum.real(0));
            return true;
        });
        proxy.setSourceModel(m_model.get());
        proxy.setFooterSummaries({{In, SummaryKind::Sum}});
        QVERIFY(m_model->hasUnreadRows());
        QCOMPARE(proxy.footerValue(In, SummaryKind::Sum), 175.25);
        QCOMPARE(asked, 1);
        m_db->exec(R"(UPDATE "NOpM" SET "IN" = 10 WHERE "ID_NOP_M" = 1)");
        m_table->refresh();
        m_table->recalculate();
        QCOMPARE(asked, 1);
        QCOMPARE(proxy.footerText(In), QString("85,25"));
        QCOMPARE(proxy.footerValue(In, SummaryKind::Sum), 85.25);
        QCOMPARE(asked, 2);
    }

    // Every row selected ("Выделить все", Ctrl+A) over rows read on demand:
    // the footer of the selection is the whole footer, asked of the engine
    // as without a selection, not added up row by row. One row fewer counts
    // the rows again.
    void everyRowSelectedTakesTheEnginesFooter()
    {
        readTwoAtATime();
        GroupingProxyModel proxy;
        int asked = 0;
        proxy.setTotalsProvider(engineAnswering(1000.0, asked));
        proxy.setSourceModel(m_model.get());
        proxy.setFooterSummaries({{In, SummaryKind::Sum}});
        ui::GridTreeView view;
        view.setModel(&proxy);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        proxy.setSummarySelection(view.selectionModel());
        QVERIFY(m_model->hasUnreadRows());
        view.selectAll();
        QCOMPARE(proxy.footerValue(In, SummaryKind::Sum), 1000.0);
        QCOMPARE(asked, 1);
        view.selectionModel()->select(proxy.index(1, 0),
                                      QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        QVERIFY(proxy.footerValue(In, SummaryKind::Sum) != 1000.0);
        QCOMPARE(asked, 1);
    }

    // Grouped over rows read on demand, the footer adds up the values the
    // group sums hold for every row rather than asking the engine, each
    // addition's error carried: six amounts of 0.1, 0.2 and 0.3 make 1.2,
    // where adding them plainly makes 1.2000000000000002.
    void footerOfHeldColumnsAsksNoEngine()
    {
        readTwoAtATime();
        GroupingProxyModel proxy;
        int asked = 0;
        proxy.setTotalsProvider(engineAnswering(1000.0, asked));
        // The groups' keys and amounts of rows none read: two articles.
        proxy.setColumnValuesProvider([](int column, GroupingProxyModel::ProvidedColumn &provided) {
            if (column != In && column != Article)
                return false;
            provided.sizeToRows();
            for (size_t row = 0; row < provided.rows; ++row) {
                provided.values[row] = column == In ? std::array{0.1, 0.2, 0.3}[row % 3] : double(row % 2);
                provided.present[row] = 1;
            }
            return true;
        });
        proxy.setSourceModel(m_model.get());
        proxy.setGroupRowSummaries({{In, SummaryKind::Sum}});
        proxy.setFooterSummaries({{In, SummaryKind::Sum}, {In, SummaryKind::Count}});
        QVERIFY(m_model->hasUnreadRows());
        QCOMPARE(proxy.footerValue(In, SummaryKind::Sum), 1000.0); // nothing held yet
        QCOMPARE(asked, 1);
        proxy.setGroupColumns({Article});
        QVERIFY(m_model->hasUnreadRows());
        const double sum = proxy.footerValue(In, SummaryKind::Sum);
        QVERIFY2(sum == 1.2, qPrintable(QString::number(sum, 'g', 17))); // QCOMPARE is fuzzy
        QCOMPARE(proxy.footerValue(In, SummaryKind::Count), 6.0);
        QCOMPARE(asked, 1);
    }

    void mapsRowsBothWays()
    {
        GroupingProxyModel proxy;
        proxy.setSourceModel(m_model.get());
        proxy.setGroupColumns({Client, Article});
        proxy.setGroupFooterSummaries({{In, SummaryKind::Sum}});
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const QModelIndex source = m_model->index(row, In);
            const QModelIndex mapped = proxy.mapFromSource(source);
            QVERIFY(mapped.isValid());
            QCOMPARE(mapped.column(), In);
            QCOMPARE(proxy.rowKind(mapped), GroupingProxyModel::DataRow);
            QCOMPARE(proxy.mapToSource(mapped), source);
            QCOMPARE(proxy.sourceRowOf(mapped), row);
            QCOMPARE(mapped.data(GroupingProxyModel::SourceRowRole).toInt(), row);
            QCOMPARE(mapped.data(Qt::EditRole), source.data(Qt::EditRole));
            // Two levels of groups above every row.
            QCOMPARE(mapped.parent().data(GroupingProxyModel::GroupLevelRole).toInt(), 1);
            QCOMPARE(mapped.parent().parent().data(GroupingProxyModel::GroupLevelRole).toInt(), 0);
            QVERIFY(!mapped.parent().parent().parent().isValid());
        }
        const QModelIndex group = proxy.index(1, 0);
        QCOMPARE(proxy.rowKind(group), GroupingProxyModel::GroupRow);
        QVERIFY(!proxy.mapToSource(group).isValid());
        QCOMPARE(proxy.sourceRowOf(group), -1);
        const QModelIndex footer = proxy.index(proxy.rowCount(group) - 1, In, group);
        QCOMPARE(proxy.rowKind(footer), GroupingProxyModel::GroupFooterRow);
        QVERIFY(!proxy.mapToSource(footer).isValid());
        QVERIFY(!proxy.mapFromSource(QModelIndex()).isValid());

        // A selection of table rows and back.
        QItemSelection rows;
        rows.select(m_model->index(0, Id), m_model->index(0, Out));
        rows.select(m_model->index(3, Id), m_model->index(4, Out));
        const QItemSelection there = proxy.mapSelectionFromSource(rows);
        QCOMPARE(there.indexes().size(), 15);
        QList<int> back;
        for (const QModelIndex &index : proxy.mapSelectionToSource(there).indexes()) {
            if (index.column() == Id)
                back.append(index.row());
        }
        std::sort(back.begin(), back.end());
        QCOMPARE(back, (QList<int>{0, 3, 4}));
    }

    void sumsOfTheSelection()
    {
        GroupingProxyModel proxy;
        proxy.setSourceModel(m_model.get());
        proxy.setGroupColumns({Article});
        proxy.setFooterSummaries({{In, SummaryKind::Sum}, {Out, SummaryKind::Sum}});
        proxy.setGroupFooterSummaries({{In, SummaryKind::Sum}});
        QTreeView view;
        view.setModel(&proxy);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        QItemSelectionModel *selection = view.selectionModel();
        const auto select = [&](const QModelIndex &index) {
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        };
        select(rowWithId(proxy, 1));
        select(rowWithId(proxy, 3));
        QCOMPARE(proxy.selectionSum(selection, In), 150.0);
        QCOMPARE(proxy.sourceRowsOf(selection->selectedIndexes()), (QList<int>{0, 2}));

        // A group row stands for its rows, each counted once.
        select(proxy.index(0, 0)); // article 1, holding #1 and #3 again
        select(proxy.index(1, 0)); // article 2
        QCOMPARE(proxy.selectionSum(selection, In), 175.25);
        QCOMPARE(proxy.selectionSum(selection, Out), 50.5);
        QCOMPARE(proxy.summarize({1, 5}, Out, SummaryKind::Max), 30.0);

        // The footer counting only the selection follows it.
        selection->clearSelection();
        select(rowWithId(proxy, 5));
        proxy.setSummarySelection(selection);
        QCOMPARE(proxy.footerValue(In, SummaryKind::Sum), 25.25);
        QCOMPARE(proxy.footerValue(In, SummaryKind::Count), 1.0);
        const QModelIndex group = proxy.index(0, 0);
        QCOMPARE(proxy.index(proxy.rowCount(group) - 1, In, group).data().toString(), QString("25,25"));
        select(rowWithId(proxy, 6));
        QCOMPARE(proxy.footerValue(Out, SummaryKind::Sum), 7.0);
        selection->clearSelection();
        QCOMPARE(proxy.footerValue(In, SummaryKind::Sum), 0.0);
        proxy.setSummarySelection(nullptr);
        QCOMPARE(proxy.footerValue(In, SummaryKind::Sum), 175.25);
    }

    // A selection of a few rows: the footer and the group footers add up
    // those rows alone, read where they are, in the order every row would
    // be gone through, and no column is asked for once the selection counts
    // (groups summed over every row have read theirs before). Rows #7 to #9
    // of article 4 (client 30) bring incomes 0.1, 0.2 and 0.3, whose sum
    // depends on the order: the grid shows them by income, descending.
    void fewSelectedRows_data()
    {
        QTest::addColumn<QList<int>>("groups");
        QTest::addColumn<bool>("provided"); // the column given by a provider, not read from the rows
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<int>("column");
        QTest::addColumn<SummaryKind>("kind");
        QTest::addColumn<double>("footer");
        QTest::addColumn<QString>("groupFooters"); // each group before its inner groups
        const QList<int> flat;
        const QList<int> byArticle{Article};
        QTest::newRow("one row") << flat << false << QList<int>{3} << int(In) << SummaryKind::Sum << 50.0
                                 << "";
        QTest::newRow("the rows' order")
            << flat << false << QList<int>{7, 8, 9} << int(In) << SummaryKind::Sum << 0.3 + 0.2 + 0.1 << "";
        QTest::newRow("the rows' order, provided")
            << flat << true << QList<int>{9, 7, 8} << int(In) << SummaryKind::Sum << 0.3 + 0.2 + 0.1 << "";
        QTest::newRow("across groups") << byArticle << false << QList<int>{1, 2, 5, 9} << int(In)
                                       << SummaryKind::Sum << 100 + 25.25 + 0.3 << "125,25 0,00 0,00 0,30";
        QTest::newRow("min skips an empty value")
            << flat << false << QList<int>{2, 3, 5} << int(In) << SummaryKind::Min << 25.25 << "";
        QTest::newRow("average of expenses skips an empty value, provided")
            << flat << true << QList<int>{1, 2, 4} << int(Out) << SummaryKind::Average << 25.25 << "";
        QTest::newRow("an empty value alone")
            << flat << false << QList<int>{6} << int(In) << SummaryKind::Average << 0.0 << "";
        QTest::newRow("count counts an empty value")
            << byArticle << false << QList<int>{2, 6, 9} << int(In) << SummaryKind::Count << 3.0 << "0 1 1 1";
        QTest::newRow("max of expenses by article and client, provided")
            << QList<int>{Article, Client} << true << QList<int>{2, 4, 6} << int(Out) << SummaryKind::Max
            << 30.0 << "0,00 0,00 0,00 30,00 30,00 20,50 7,00 7,00 0,00 0,00";
    }
    void fewSelectedRows()
    {
        QFETCH(QList<int>, groups);
        QFETCH(bool, provided);
        QFETCH(QList<int>, ids);
        QFETCH(int, column);
        QFETCH(SummaryKind, kind);
        QFETCH(double, footer);
        for (double in : {0.1, 0.2, 0.3})
            operation(4, 30, in, QVariant());
        m_table->refresh();
        GroupingProxyModel proxy;
        int calls = 0;
        if (provided)
            proxy.setColumnValuesProvider(provider(column, column == In ? "IN" : "OUT", 1, calls));
        proxy.setSourceModel(m_model.get());
        proxy.setGroupColumns(groups);
        proxy.setSortKeys({{In, Qt::DescendingOrder}});
        const SummaryItem item(column, kind);
        proxy.setFooterSummaries({item});
        proxy.setGroupFooterSummaries({item});
        QTreeView view;
        view.setModel(&proxy);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (int id : std::as_const(ids))
            view.selectionModel()->select(rowWithId(proxy, id),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const int asked = calls;
        proxy.setSummarySelection(view.selectionModel());
        const double value = proxy.footerValue(column, kind);
        QVERIFY2(value == footer, qPrintable(QString::number(value, 'g', 17)));
        QStringList footers;
        for (const QModelIndex &group : proxy.groupIndexes())
            footers << proxy.index(proxy.rowCount(group) - 1, column, group).data().toString();
        QTEST(footers.join(' '), "groupFooters");
        QCOMPARE(calls, asked);
    }

    // Sorted by one provided column whose values already run one way along
    // the source order, the rows take the stable sort's order: equal values
    // keep the source order, an empty value goes first up and last down.
    void sortsRowsAlreadyInOrder_data()
    {
        QTest::addColumn<QVariantList>("values"); // of rows #1 to #6; none for an empty one
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("expected");
        const QVariant none;
        const QVariantList rising{1, 1, 2, 2, 2, 3};
        const QVariantList falling{3, 2, 2, 1, 1, 0};
        QTest::newRow("rising, up") << rising << int(Qt::AscendingOrder) << "#1 #2 #3 #4 #5 #6";
        QTest::newRow("rising, down") << rising << int(Qt::DescendingOrder) << "#6 #3 #4 #5 #1 #2";
        QTest::newRow("an empty one first, down")
            << QVariantList{none, 1, 1, 2, 2, 3} << int(Qt::DescendingOrder) << "#6 #4 #5 #2 #3 #1";
        QTest::newRow("falling, up") << falling << int(Qt::AscendingOrder) << "#6 #4 #5 #2 #3 #1";
        QTest::newRow("falling, down") << falling << int(Qt::DescendingOrder) << "#1 #2 #3 #4 #5 #6";
        QTest::newRow("-0 and 0 alike, down")
            << QVariantList{0.0, -0.0, 1, 1, 2, 2} << int(Qt::DescendingOrder) << "#5 #6 #3 #4 #1 #2";
        QTest::newRow("no order, down")
            << QVariantList{2, 1, 2, 1, 3, 1} << int(Qt::DescendingOrder) << "#5 #1 #3 #2 #4 #6";
    }
    void sortsRowsAlreadyInOrder()
    {
        QFETCH(QVariantList, values);
        QFETCH(int, order);
        GroupingProxyModel proxy;
        proxy.setColumnValuesProvider([&values](int column, GroupingProxyModel::ProvidedColumn &provided) {
            if (column != In)
                return false;
            provided.sizeToRows();
            for (size_t row = 0; row < provided.rows; ++row) {
                provided.present[row] = values[qsizetype(row)].isValid();
                provided.values[row] = values[qsizetype(row)].toDouble();
            }
            return true;
        });
        proxy.setSourceModel(m_model.get());
        proxy.setSortKeys({{In, Qt::SortOrder(order)}});
        QTEST(outline(proxy), "expected");
    }

    // The same inside groups of a provided column of texts (as a journal's
    // account names; "два" before "один" before "три"): the rows of a group
    // whose values already run one way take the stable sort's order without
    // a pass of the sort. Values are per row #1..#6, articles 1 2 1 2 1 3.
    void sortsRowsAlreadyInOrderInGroups_data()
    {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("passes"); // the sort made passes over rows
        const QVariantList rising{1, 1, 2, 2, 2, 3};
        QTest::newRow("rising, up") << rising << int(Qt::AscendingOrder)
                                    << "Статья: 2 (2){#2 #4} Статья: 1 (3){#1 #3 #5} Статья: 3 (1){#6}"
                                    << false;
        QTest::newRow("rising, down")
            << rising << int(Qt::DescendingOrder)
            << "Статья: 2 (2){#4 #2} Статья: 1 (3){#3 #5 #1} Статья: 3 (1){#6}" << false;
        QTest::newRow("no order in a group, down")
            << QVariantList{3, 1, 1, 2, 2, 1} << int(Qt::DescendingOrder)
            << "Статья: 2 (2){#4 #2} Статья: 1 (3){#1 #5 #3} Статья: 3 (1){#6}" << true;
    }
    void sortsRowsAlreadyInOrderInGroups()
    {
        QFETCH(QVariantList, values);
        QFETCH(int, order);
        QFETCH(bool, passes);
        GroupingProxyModel proxy;
        proxy.setColumnValuesProvider([&values](int column, GroupingProxyModel::ProvidedColumn &provided) {
            if (column != In && column != Article)
                return false;
            provided.sizeToRows();
            const std::vector<double> articles{1, 2, 1, 2, 1, 3};
            for (size_t row = 0; row < provided.rows; ++row) {
                provided.present[row] = column == Article || values[qsizetype(row)].isValid();
                provided.values[row] = column == Article ? articles[row] : values[qsizetype(row)].toDouble();
            }
            if (column == Article)
                provided.dictionary = {QString(), "один", "два", "три"};
            return true;
        });
        proxy.setSourceModel(m_model.get());
        proxy.setGroupColumns({Article});
        proxy.setGroupFootersShown(false);
        const qint64 before = proxy.sortPasses();
        proxy.setSortKeys({{In, Qt::SortOrder(order)}});
        QTEST(outline(proxy), "expected");
        QCOMPARE(proxy.sortPasses() > before, passes);
    }

    // Sorted by one provided column that its provider gives in runs of one
    // value (here by pairs of rows), the rows take the stable sort's order
    // without a value asked for row by row. A row deleted goes from its
    // place, the others keeping theirs, also when every value is read again;
    // a row whose value changes moves.
    void sortsByProvidedRuns_data()
    {
        QTest::addColumn<QList<int>>("pairs"); // the value of #1 and #2, of #3 and #4, of #5 and #6
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("withoutThird");
        QTest::addColumn<QString>("firstMadeLast");
        const int up = Qt::AscendingOrder, down = Qt::DescendingOrder;
        QTest::newRow("rising, up") << QList<int>{1, 2, 3} << up << "#1 #2 #3 #4 #5 #6"
                                    << "#1 #2 #4 #5 #6"
                                    << "#2 #4 #5 #6 #1";
        QTest::newRow("rising, down") << QList<int>{1, 2, 3} << down << "#5 #6 #3 #4 #1 #2"
                                      << "#5 #6 #4 #1 #2"
                                      << "#5 #6 #4 #2 #1";
        QTest::newRow("equal pairs apart, down") << QList<int>{2, 1, 2} << down << "#1 #2 #5 #6 #3 #4"
                                                 << "#1 #2 #5 #6 #4"
                                                 << "#2 #5 #6 #4 #1";
        QTest::newRow("equal pairs apart, up") << QList<int>{2, 1, 2} << up << "#3 #4 #1 #2 #5 #6"
                                               << "#4 #1 #2 #5 #6"
                                               << "#4 #2 #5 #6 #1";
    }
    void sortsByProvidedRuns()
    {
        QFETCH(QList<int>, pairs);
        QFETCH(int, order);
        GroupingProxyModel proxy;
        int rowByRow = 0;
        std::optional<int> first; // #1's value once changed
        const auto valueOf = [&](int id) { return id == 1 && first ? *first : pairs[(id - 1) / 2]; };
        proxy.setColumnValuesProvider([&](int column, GroupingProxyModel::ProvidedColumn &provided) {
            if (column != In)
                return false;
            if (!provided.runsWanted) {
                ++rowByRow;
                return false;
            }
            for (size_t row = 0; row < provided.rows; ++row) {
                const int value = valueOf(m_model->index(int(row), Id).data(Qt::EditRole).toInt());
                if (provided.runs.empty() || provided.runs.back().value != value)
                    provided.runs.push_back({row, double(value)});
            }
            return true;
        });
        proxy.setSourceModel(m_model.get());
        proxy.setSortKeys({{In, Qt::SortOrder(order)}});
        QTEST(outline(proxy), "expected");
        QCOMPARE(rowByRow, 0);

        QVERIFY(m_table->locate("ID_NOP_M", 3));
        m_table->deleteRecord();
        QTEST(outline(proxy), "withoutThird");
        // Every value computed again after the delete (a look-up's table read
        // again): the runs asked again keep the order, and no value is asked
        // for row by row.
        m_table->recalculate();
        QTEST(outline(proxy), "withoutThird");
        QCOMPARE(rowByRow, 0);

        first = order == Qt::AscendingOrder ? 4 : 0;
        QVERIFY(m_table->locate("ID_NOP_M", 1));
        m_table->edit();
        m_table->setValue("IN", *first); // the value the view reads as the provider gives it
        m_table->post();
        QTEST(outline(proxy), "firstMadeLast");
    }

    // A view whose open group holds many rows lays them out once after the
    // rows are read again, without asking each of them whether it spans
    // the row (a model index made for each, twice a row): the groups are
    // opened and laid out before they are spanned. They end up spanned and
    // open as before.
    void anOpenGroupIsLaidOutOnceAfterAReset()
    {
        QStringList texts;
        for (int i = 0; i < 3000; ++i)
            texts << (i % 3 == 2 ? QStringLiteral("b") : QStringLiteral("a"));
        QStringListModel source(texts);
        CountingProxy proxy;
        proxy.setSourceModel(&source);
        proxy.setGroupColumns({0});
        QTreeView view;
        view.setModel(&proxy);
        proxy.bindView(&view);
        view.resize(400, 300);
        view.show();
        proxy.setExpanded(proxy.index(0, 0), true);
        QCoreApplication::processEvents();
        proxy.indexes = 0;
        source.setStringList(texts);
        QVERIFY2(proxy.indexes < 3000, qPrintable(QString::number(proxy.indexes)));
        const QModelIndex open = proxy.index(0, 0);
        QCOMPARE(proxy.rowCount(open), 2000);
        QVERIFY(view.isExpanded(open));
        QVERIFY(!view.isExpanded(proxy.index(1, 0)));
        QVERIFY(view.isFirstColumnSpanned(0, QModelIndex()));
        QVERIFY(view.isFirstColumnSpanned(1, QModelIndex()));
        QVERIFY(view.visualRect(proxy.index(1999, 0, open)).isValid());
    }

    // Sorted newest pair first by the provider's runs, rows deleted one by
    // one (a whole run among them, the first or the last, or rows of two)
    // and every value read again: the runs kept through the removals are
    // the ones asked again, and the order stands without a value row by row.
    void providedRunsFollowRemovals_data()
    {
        QTest::addColumn<QList<int>>("deleted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one of the middle pair") << QList<int>{4} << "#5 #6 #3 #1 #2";
        QTest::newRow("the last pair") << QList<int>{5, 6} << "#3 #4 #1 #2";
        QTest::newRow("the first pair") << QList<int>{1, 2} << "#5 #6 #3 #4";
        QTest::newRow("rows of two pairs") << QList<int>{2, 3} << "#5 #6 #4 #1";
    }
    void providedRunsFollowRemovals()
    {
        QFETCH(QList<int>, deleted);
        GroupingProxyModel proxy;
        int rowByRow = 0;
        proxy.setColumnValuesProvider([&](int column, GroupingProxyModel::ProvidedColumn &provided) {
            if (column != In || !provided.runsWanted) {
                rowByRow += column == In;
                return false;
            }
            for (size_t row = 0; row < provided.rows; ++row) {
                const int pair = (m_model->index(int(row), Id).data(Qt::EditRole).toInt() + 1) / 2;
                if (provided.runs.empty() || provided.runs.back().value != pair)
                    provided.runs.push_back({row, double(pair)});
            }
            return true;
        });
        proxy.setSourceModel(m_model.get());
        proxy.setSortKeys({{In, Qt::DescendingOrder}});
        QCOMPARE(outline(proxy), QStringLiteral("#5 #6 #3 #4 #1 #2"));
        for (int id : deleted) {
            QVERIFY(m_table->locate("ID_NOP_M", id));
            m_table->deleteRecord();
        }
        m_table->recalculate();
        QTEST(outline(proxy), "expected");
        QCOMPARE(rowByRow, 0);
    }

    // The group a filter's new rows put the current row in opens laid out
    // once, without asking each of its rows whether it spans; every group
    // row spans and only that group is open, as before.
    void theCurrentRowsGroupIsLaidOutOnceWhenTheRowsChange()
    {
        m_db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                   "INSERT INTO NOpM (ID_NOP, \"IN\") SELECT 1, 1 FROM n");
        m_table->refresh();
        CountingProxy proxy;
        proxy.setSourceModel(m_model.get());
        proxy.setGroupColumns({Article});
        QTreeView view;
        view.setModel(&proxy);
        proxy.bindView(&view);
        view.resize(400, 300);
        view.show();
        proxy.followCurrentRow(&view);
        proxy.collapseAll();
        QCoreApplication::processEvents();
        proxy.indexes = 0;
        m_table->setFilter("ID_NOP <> 3");
        m_table->setFiltered(true);
        QVERIFY2(proxy.indexes < 4500, qPrintable(QString::number(proxy.indexes)));
        const QModelIndex open = proxy.index(0, 0);
        QCOMPARE(proxy.rowCount(open), 3003);
        QCOMPARE(view.currentIndex().parent(), open);
        QCOMPARE(view.currentIndex().siblingAtColumn(Id).data().toInt(), m_table->value("ID_NOP_M").toInt());
        QVERIFY(view.isExpanded(open));
        QCOMPARE(proxy.rowCount(), 2);
        QVERIFY(!view.isExpanded(proxy.index(1, 0)));
        QVERIFY(view.isFirstColumnSpanned(0, QModelIndex()));
        QVERIFY(view.isFirstColumnSpanned(1, QModelIndex()));
        QVERIFY(!view.isFirstColumnSpanned(0, open));
        QVERIFY(view.visualRect(proxy.index(3002, 0, open)).isValid());
    }

    void opensAndClosesGroups()
    {
        GroupingProxyModel proxy;
        proxy.setSourceModel(m_model.get());
        proxy.setGroupColumns({Article, Client});
        QTreeView view;
        view.setModel(&proxy);
        proxy.bindView(&view);
        const QModelIndex first = proxy.index(0, 0);
        QVERIFY(!view.isExpanded(first));
        QVERIFY(view.isFirstColumnSpanned(0, QModelIndex()));
        proxy.setExpanded(first, true);
        QVERIFY(view.isExpanded(first));
        view.expand(proxy.index(1, 0));
        QVERIFY(proxy.isExpanded(proxy.index(1, 0)));
        view.collapse(first);
        QVERIFY(!proxy.isExpanded(first));

        // The state lives through a rebuild, by the groups' values.
        proxy.sort(Id, Qt::DescendingOrder);
        QVERIFY(!view.isExpanded(proxy.index(0, 0)));
        QVERIFY(view.isExpanded(proxy.index(1, 0)));

        proxy.expandAll();
        for (const QModelIndex &group : proxy.groupIndexes())
            QVERIFY(view.isExpanded(group));
        QCOMPARE(proxy.groupIndexes().size(), 8);
        proxy.collapseAll();
        for (const QModelIndex &group : proxy.groupIndexes())
            QVERIFY(!view.isExpanded(group));
    }

    void followsTheCurrentRecord()
    {
        GroupingProxyModel proxy;
        proxy.setSourceModel(m_model.get());
        proxy.setGroupColumns({Article});
        QTreeView view;
        view.setModel(&proxy);
        proxy.bindView(&view);
        proxy.followCurrentRow(&view);
        // The dataset's row shows in the grid, inside its opened group...
        QVERIFY(m_table->locate("ID_NOP_M", 4));
        QCOMPARE(view.currentIndex().siblingAtColumn(Id).data().toInt(), 4);
        QVERIFY(view.isExpanded(view.currentIndex().parent()));
        // ...and a row chosen in the grid moves the dataset.
        view.setCurrentIndex(rowWithId(proxy, 6));
        QCOMPARE(m_table->value("ID_NOP_M").toInt(), 6);
        view.setCurrentIndex(proxy.index(0, 0)); // a group row leaves it where it is
        QCOMPARE(m_table->value("ID_NOP_M").toInt(), 6);
    }
};

LEDGORA_TEST(TestGroupingProxyModel)
#include "tst_groupingproxymodel.moc"
