// The grid with groups over 100,000 and 1,000,000 journal rows held in a
// memory table: (a) grouping by article and month with group and footer
// sums, (b) the rebuild after one row is added, (c) the sums recomputed
// after one amount changes, (d) a sum over a selection of every other row.
// Beside (a) and (d): the plainest loop that gives the same groups and sums
// (the rows' values read from the table into arrays, row numbers sorted by
// article, month and memo, a walk that cuts the groups and adds them up),
// and the ratio of the grid's figure to it (for the added row too: the grid
// groups again where the loop would start over).
#include "DataSource.h"
#include "DatasetModel.h"
#include "GroupingProxyModel.h"
#include "MemTable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

using namespace db;

namespace {

enum { Id, Article, Month, In, Out, Memo };

void fill(MemTable &table, int rows)
{
    QRandomGenerator random(42);
    table.disableControls();
    for (int row = 0; row < rows; ++row) {
        table.append();
        table.setValue("ID_NOP", random.bounded(1, 300));
        table.setValue("fMonth", random.bounded(1, 13));
        if (random.bounded(2) == 0)
            table.setValue("IN", random.bounded(100000) / 100.0);
        else
            table.setValue("OUT", random.bounded(100000) / 100.0);
        table.setValue("MEMO", QStringLiteral("покупка %1").arg(row % 977));
        table.post();
    }
    table.enableControls();
}

// The groups by article, then month, of the rows ordered by memo inside
// them: per group its rows, income and expense, and the footer's income and
// expense over every row. Returns the number of groups (outer and inner).
int bareGroups(const MemTable &table, double &footerIn, double &footerOut)
{
    const auto rows = size_t(table.recordCount());
    std::vector<qint64> article(rows), month(rows);
    std::vector<double> in(rows), out(rows);
    std::vector<QString> memo(rows);
    for (size_t row = 0; row < rows; ++row) {
        article[row] = Field::storedInt64(table.storedValueAt(int(row), Article));
        month[row] = Field::storedInt64(table.storedValueAt(int(row), Month));
        in[row] = Field::storedDouble(table.storedValueAt(int(row), In));
        out[row] = Field::storedDouble(table.storedValueAt(int(row), Out));
        memo[row] = table.storedValueAt(int(row), Memo).toString();
    }
    std::vector<int> order(rows);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (article[size_t(a)] != article[size_t(b)])
            return article[size_t(a)] < article[size_t(b)];
        if (month[size_t(a)] != month[size_t(b)])
            return month[size_t(a)] < month[size_t(b)];
        return memo[size_t(a)] < memo[size_t(b)];
    });
    struct Group {
        int count = 0;
        double in = 0, out = 0;
    };
    std::vector<Group> groups;
    footerIn = footerOut = 0;
    qint64 lastArticle = -1, lastMonth = -1;
    size_t outer = 0;
    for (int row : order) {
        const size_t r = size_t(row);
        if (groups.empty() || article[r] != lastArticle) {
            groups.push_back({});
            outer = groups.size() - 1;
            lastMonth = -1;
        }
        if (month[r] != lastMonth)
            groups.push_back({});
        lastArticle = article[r];
        lastMonth = month[r];
        for (Group *group : {&groups[outer], &groups.back()}) {
            ++group->count;
            group->in += in[r];
            group->out += out[r];
        }
        footerIn += in[r];
        footerOut += out[r];
    }
    return int(groups.size());
}

void run(int rows)
{
    MemTable table;
    table.addField("ID_NOP_M", FieldType::AutoInc);
    table.addField("ID_NOP", FieldType::Integer);
    table.addField("fMonth", FieldType::Integer);
    table.addField("IN", FieldType::Float);
    table.addField("OUT", FieldType::Float);
    table.addField("MEMO", FieldType::Memo);
    table.open();
    fill(table, rows);
    DataSource source(&table);
    ui::DatasetModel model(&source);

    ui::GroupingProxyModel proxy;
    proxy.setGroupRowSummaries({{In, ui::SummaryKind::Sum}, {Out, ui::SummaryKind::Sum}});
    proxy.setGroupFooterSummaries({{In, ui::SummaryKind::Sum}, {Id, ui::SummaryKind::Count}});
    proxy.setFooterSummaries({{In, ui::SummaryKind::Sum}, {Out, ui::SummaryKind::Sum}});
    proxy.setSortKeys({{Memo, Qt::AscendingOrder}});
    proxy.setGroupColumns({Article, Month});
    QElapsedTimer timer;
    timer.start();
    proxy.setSourceModel(&model);
    const qint64 grouping = timer.elapsed();

    timer.restart();
    table.append();
    table.setValue("ID_NOP", 5);
    table.setValue("fMonth", 3);
    table.setValue("IN", 10.0);
    table.post();
    const qint64 insert = timer.elapsed();

    timer.restart();
    table.first();
    table.edit();
    table.setValue("IN", 12.5);
    table.post();
    const qint64 change = timer.elapsed();

    QList<int> chosen;
    for (int row = 0; row < rows; row += 2)
        chosen.append(row);
    timer.restart();
    const double sum = proxy.summarize(chosen, In, ui::SummaryKind::Sum);
    const double selection = timer.nsecsElapsed() / 1e6;

    timer.restart();
    double footerIn = 0, footerOut = 0;
    const int bareGroupCount = bareGroups(table, footerIn, footerOut);
    const double bareGrouping = timer.nsecsElapsed() / 1e6;
    // The same selection summed straight from the table.
    timer.restart();
    double bareSum = 0;
    for (int row : chosen)
        bareSum += Field::storedDouble(table.storedValueAt(row, In));
    const double bareSelection = timer.nsecsElapsed() / 1e6;

    const int groups = int(proxy.groupIndexes().size());
    const auto ratio = [](double value, double bare) { return value / std::max(bare, 0.001); };
    std::printf(
        "%9d rows: group by 2 columns %5lld ms (bare loop %.0f ms, %.2fx) | add a row %5lld ms (%.2fx) | "
        "change an amount %5lld ms | sum of %d selected %.1f ms (bare %.1f ms, %.2fx)\n",
        rows, grouping, bareGrouping, ratio(grouping, bareGrouping), insert, ratio(insert, bareGrouping),
        change, int(chosen.size()), selection, bareSelection, ratio(selection, bareSelection));
    std::printf(
        "           %d groups (bare %d); selected income %.2f (bare %.2f); footer %.2f / %.2f (bare %.2f "
        "/ %.2f)\n",
        groups, bareGroupCount, sum, bareSum, proxy.footerValue(In, ui::SummaryKind::Sum),
        proxy.footerValue(Out, ui::SummaryKind::Sum), footerIn, footerOut);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    run(100'000);
    if (!app.arguments().contains(QStringLiteral("--quick")))
        run(1'000'000);
    return 0;
}
