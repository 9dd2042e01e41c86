// The grid with groups over 100,000 and 1,000,000 journal rows held in a
// memory table: (a) grouping by article and month with group and footer
// sums, (b) the rebuild after one row is added, (c) the sums recomputed
// after one amount changes, (d) a sum over a selection of every other row.
#include "DataSource.h"
#include "DatasetModel.h"
#include "GroupingProxyModel.h"
#include "MemTable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cstdio>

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
    const qint64 selection = timer.elapsed();

    std::printf("%9d rows: group by 2 columns %5lld ms | add a row %5lld ms | change an amount %5lld ms | "
                "sum of %d selected %4lld ms (%.2f); %d groups\n",
                rows, grouping, insert, change, int(chosen.size()), selection, sum,
                int(proxy.groupIndexes().size()));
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
