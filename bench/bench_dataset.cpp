// The dataset layer on a generated journal of 1,000,000 operations over 20
// years and 100,000 clients: (a) one month through the date index, (b) one
// year loaded in full, each beside a plain sqlite3 loop over the same rows,
// (c) a locate by a Cyrillic client name, (d) 10,000 new rows posted in one
// transaction. The data is generated once into a temporary folder and kept
// for later runs (pass --regenerate to build it again).
#include "BareRead.h"
#include "Database.h"
#include "Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <sqlite3.h>
#include <vector>

using namespace db;

namespace {

// These sizes describe the data only at the moment it is generated: a kept folder is reused
// whatever they say, so a change here takes effect with --regenerate. OperationCount is also taken
// as the highest generated key when benchPosting clears up, and ClientCount must stay at or above
// 99,999, the largest id benchLocateClient looks for.
constexpr int OperationCount = 1'000'000;
constexpr int ClientCount = 100'000;
constexpr int FirstYear = 2004;
constexpr int Years = 20;

// The same definitions create the tables in generate and describe them to the Table layer, so a
// field added here also needs a value, or an accepted NULL, in the INSERT statements below.
Catalogue benchCatalogue()
{
    Catalogue catalogue;
    TableDef operations;
    operations.name = QStringLiteral("NOpM");
    operations.fields = {{"ID_NOP_M", FieldType::AutoInc, 0}, {"ID_NOP", FieldType::Integer, 0},
                         {"Schet", FieldType::Integer, 0},    {"CLIENT", FieldType::Integer, 0},
                         {"IN", FieldType::Float, 0},         {"OUT", FieldType::Float, 0},
                         {"Valuta", FieldType::Integer, 0},   {"Curs", FieldType::Float, 0},
                         {"MEMO", FieldType::Memo, 240},      {"PLAN_IND", FieldType::Integer, 0},
                         {"DATE_M", FieldType::DateTime, 0},  {"Complete", FieldType::Boolean, 0},
                         {"SysTag1", FieldType::Integer, 0},  {"IsMove", FieldType::Integer, 0},
                         {"UIN", FieldType::String, 32}};
    operations.primaryKey = {"ID_NOP_M"};
    // DATE_M leads the index, so the half-open date ranges in compare can be answered by one seek
    // and a walk forward.
    operations.indexes = {{"DateIndex", {"DATE_M", "CLIENT"}, false, true, false}};
    catalogue.add(operations);
    TableDef clients;
    clients.name = QStringLiteral("NOpClient");
    clients.fields = {{"ID_CLIENT_NOP", FieldType::AutoInc, 0},
                      {"Name", FieldType::String, 64},
                      {"ID_PARENT", FieldType::Integer, 0},
                      {"SysTag1", FieldType::Integer, 0}};
    clients.primaryKey = {"ID_CLIENT_NOP"};
    catalogue.add(clients);
    return catalogue;
}

// The name follows from the id alone, so benchLocateClient can rebuild any name without reading
// it. For 12,345 the remainder by 8 is 1, which gives "Аптека №12345"; the number keeps names
// distinct although the words repeat.
QString clientName(int id)
{
    static const char *const words[] = {"Магазин",  "Аптека", "Кафе",  "Рынок",
                                        "Заправка", "Банк",   "Школа", "Ателье"};
    return QString::fromUtf8(words[id % 8]) + QStringLiteral(" №%1").arg(id);
}

// Tables, rows and index are committed together, because main takes the presence of NOpM as the
// sign that the whole set is there.
void generate(Database &db)
{
    const Catalogue &catalogue = db.catalogue();
    QElapsedTimer timer;
    timer.start();
    Transaction transaction(db);
    db.exec(createTableSql(catalogue.table("NOpClient")));
    db.exec(createTableSql(catalogue.table("NOpM")));
    {
        // The key is left to the engine: in a new table the rows get 1, 2, 3 and so on, equal to
        // id. The client numbers drawn for the operations and the names sought later rely on that
        // match.
        Statement insert(db, "INSERT INTO NOpClient (Name, ID_PARENT, SysTag1) VALUES (?,?,?)");
        for (int id = 1; id <= ClientCount; ++id) {
            insert.reset();
            insert.bind(1, clientName(id));
            insert.bind(2, 0);
            insert.bind(3, id);
            insert.step();
        }
    }
    {
        // The fixed seed makes every generation give the same data. Dates, swaps and row values
        // all draw from this one generator in sequence, so an added or moved draw changes
        // everything after it.
        QRandomGenerator random(42);
        const QDateTime start(QDate(FirstYear, 1, 1), QTime(0, 0));
        // The upper bound is excluded, so the generated dates end before 1 January 2024, where the
        // rows of benchPosting begin.
        const qint64 span = start.secsTo(QDateTime(QDate(FirstYear + Years, 1, 1), QTime(0, 0)));
        // Operations are entered mostly day by day: dates ascend with the
        // keys, with a share of late entries for earlier days.
        std::vector<qint64> seconds(OperationCount);
        for (qint64 &second : seconds)
            second = random.bounded(span);
        std::sort(seconds.begin(), seconds.end());
        // Every seventh entry changes places with one up to 399 positions ahead, or with itself
        // when 0 is drawn. The minimum holds the partner inside the vector: from 999,992 a draw of
        // 399 would reach 1,000,391 and is cut to 999,999.
        for (int i = 0; i + 1 < OperationCount; i += 7)
            std::swap(seconds[size_t(i)],
                      seconds[size_t(std::min(OperationCount - 1, i + int(random.bounded(400))))]);
        Statement insert(
            db, "INSERT INTO NOpM (ID_NOP, Schet, CLIENT, \"IN\", \"OUT\", Valuta, Curs, MEMO, PLAN_IND, "
                "DATE_M, Complete, SysTag1, IsMove, UIN) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        for (int i = 0; i < OperationCount; ++i) {
            // About one row in five is income. The amount, 0.00 to 999.99, goes to one of the two
            // columns and the other is NULL rather than zero.
            const bool income = random.bounded(5) == 0;
            const double amount = random.bounded(100000) / 100.0;
            insert.reset();
            insert.bind(1, random.bounded(1, 300));
            insert.bind(2, random.bounded(1, 10));
            insert.bind(3, random.bounded(1, ClientCount + 1));
            insert.bind(4, income ? QVariant(amount) : QVariant());
            insert.bind(5, income ? QVariant() : QVariant(amount));
            insert.bind(6, 1);
            insert.bind(7, 1.0);
            insert.bind(8, i % 3 == 0 ? QVariant(QStringLiteral("Покупка продуктов %1").arg(i)) : QVariant());
            insert.bind(9, 0);
            // The filter bounds in compare pass through the same conversion, so stored dates and
            // bounds are compared in one form.
            insert.bind(10, dateTimeToSql(start.addSecs(seconds[size_t(i)])));
            insert.bind(11, 0);
            insert.bind(12, -1);
            insert.bind(13, 0);
            // Thirty hexadecimal digits and two braces fill the 32 characters of UIN; 255 becomes
            // 28 zeros followed by ff.
            insert.bind(14, QStringLiteral("{%1}").arg(i, 30, 16, QLatin1Char('0')));
            insert.step();
        }
    }
    // Built after the rows are in, the index is made in one pass instead of being updated a
    // million times, often out of order.
    db.createIndexes(catalogue.table("NOpM"));
    transaction.commit();
    std::printf("generated %d operations and %d clients in %.1f s\n", OperationCount, ClientCount,
                timer.elapsed() / 1000.0);
}

// Works on its own copy, so the caller's order is kept. The list must not be empty; with an even
// count the upper middle is taken, for ten values the sixth smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Medians of the two readers over the same rows, with the row count as the layer saw it.
struct Figures {
    double layerMs;
    double rawMs;
    int rows;
};

// Times both readers over the range from `from` up to but not including `to`. Each turn sets up a
// new Table, so no reader finds rows already loaded by an earlier turn's table.
Figures compare(Database &db, const QDate &from, const QDate &to)
{
    const NamedParams params{{"d1", dateTimeToSql(QDateTime(from, QTime(0, 0)))},
                             {"d2", dateTimeToSql(QDateTime(to, QTime(0, 0)))}};
    std::vector<double> layer, raw;
    int rows = 0;
    for (int run = 0; run < 12; ++run) {
        // Alternate which reader goes first, so neither profits from the
        // other's warm caches.
        const bool layerFirst = run % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            QElapsedTimer timer;
            // Run 0 takes the layer on turn 0 and the bare read on turn 1; run 1 has them the
            // other way round.
            if ((turn == 0) == layerFirst) {
                Table table(db, "NOpM.db");
                table.setIndexName("DateIndex");
                table.setFilter("DATE_M >= :d1 AND DATE_M < :d2", params);
                table.setFiltered(true);
                // Started after the set-up, so only open() is measured.
                timer.start();
                table.open();
                layer.push_back(timer.nsecsElapsed() / 1e6);
                rows = table.recordCount();
            } else {
                Table table(db, "NOpM.db");
                table.setIndexName("DateIndex");
                table.setFilter("DATE_M >= :d1 AND DATE_M < :d2", params);
                table.setFiltered(true);
                timer.start();
                // The table here is never opened: it only supplies the statement, so the bare loop
                // reads exactly what the layer would ask for.
                const int rawRows = benchdata::bareRows(db, table.selectSql(), params);
                raw.push_back(timer.nsecsElapsed() / 1e6);
                // The layer goes first in run 0, so rows is already set here; a range with no rows
                // skips the check.
                if (rows && rawRows != rows)
                    std::printf("row counts differ: %d / %d\n", rows, rawRows);
            }
        }
    }
    // The two runs dropped are one of each order, which leaves ten figures with five of each.
    layer.erase(layer.begin(), layer.begin() + 2); // the first runs warm the page cache
    raw.erase(raw.begin(), raw.begin() + 2);
    return {median(layer), median(raw), rows};
}

void printPlan(Database &db, const QString &sql, const NamedParams &params)
{
    // The engine describes the query without running it; the fourth column, number 3 counted from
    // zero, holds the readable detail.
    Statement plan(db, "EXPLAIN QUERY PLAN " + sql);
    plan.bindAll(params);
    while (plan.step())
        std::printf("    plan: %s\n", qPrintable(plan.text(3)));
}

// (a) one month through the date index
void benchOneMonth(Database &db)
{
    const QDate from(2015, 6, 1), to(2015, 7, 1);
    const Figures f = compare(db, from, to);
    std::printf("(a) one month, index DateIndex: %d rows, layer %.2f ms, raw %.2f ms, ratio %.2f (target "
                "< 20 ms)\n",
                f.rows, f.layerMs, f.rawMs, f.layerMs / f.rawMs);
    // Set up like the tables in compare but not opened; it gives the SQL and parameters whose plan
    // is printed.
    Table table(db, "NOpM");
    table.setIndexName("DateIndex");
    table.setFilter("DATE_M >= :d1 AND DATE_M < :d2", {{"d1", dateTimeToSql(QDateTime(from, QTime(0, 0)))},
                                                       {"d2", dateTimeToSql(QDateTime(to, QTime(0, 0)))}});
    table.setFiltered(true);
    std::printf("    sql: %s\n", qPrintable(table.selectSql()));
    printPlan(db, table.selectSql(), table.filterParams());
}

// (b) one year in full
void benchOneYear(Database &db)
{
    const Figures f = compare(db, QDate(2015, 1, 1), QDate(2016, 1, 1));
    std::printf("(b) one year: %d rows, layer %.2f ms, raw %.2f ms, ratio %.2f (target <= 2.0, no "
                "calculated fields)\n",
                f.rows, f.layerMs, f.rawMs, f.layerMs / f.rawMs);
}

// (c) locate by a Cyrillic client name among 100,000 clients
void benchLocateClient(Database &db)
{
    Table clients(db, "NOpClient");
    QElapsedTimer timer;
    timer.start();
    clients.open();
    const double openMs = timer.nsecsElapsed() / 1e6;
    std::vector<double> times;
    bool found = true;
    // The names are sought in capitals, "АПТЕКА №12345" for the last id, so a hit needs a
    // comparison that ignores case in Cyrillic too.
    for (int id : {99'990, 50'001, 99'999, 77'777, 12'345}) {
        timer.restart();
        // The locate stands left of &&, so it still runs and is timed after an earlier miss, while
        // one miss is enough to print NO.
        found = clients.locate("Name", clientName(id).toUpper()) && found;
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("(c) locate among %d clients (other case): median %.2f ms, found %s; open %.1f ms\n",
                clients.recordCount(), median(times), found ? "yes" : "NO", openMs);
}

// (d) 10,000 new rows posted in one transaction
void benchPosting(Database &db)
{
    Table table(db, "NOpM");
    table.setIndexName("DateIndex");
    table.setFilter("ID_NOP_M = (-1)"); // the edited-operation table: no rows loaded
    table.setFiltered(true);
    table.open();
    // The fields are looked up by name once, so the loop times posting and not the lookups.
    Field &date = table.fieldByName("DATE_M");
    Field &out = table.fieldByName("OUT");
    Field &client = table.fieldByName("CLIENT");
    Field &memo = table.fieldByName("MEMO");
    const QDateTime start(QDate(2024, 1, 1), QTime(9, 0));
    QElapsedTimer timer;
    timer.start();
    {
        Transaction transaction(db);
        for (int i = 0; i < 10'000; ++i) {
            table.append();
            // Steps of 37 seconds carry the last row to 5 January 2024, 15:46:03, later than all
            // generated dates.
            date.setValue(start.addSecs(i * 37));
            out.setValue(10.0 + i);
            client.setValue(1 + i % ClientCount);
            memo.setValue(QStringLiteral("Новая операция %1").arg(i));
            table.post();
        }
        transaction.commit();
    }
    // Read after the block, so the commit is counted and the clean-up below is not.
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Back to the data as generated, for the next run.
    db.exec("DELETE FROM NOpM WHERE ID_NOP_M > ?", {OperationCount});
    // SQLite remembers the highest key given out even after its row is deleted. Without this reset
    // the next run's new keys would start at 1,010,001 instead of 1,000,001.
    db.exec("UPDATE sqlite_sequence SET seq = ? WHERE name = 'NOpM'", {OperationCount});
    std::printf("(d) 10000 posts in one transaction: %.1f ms, %.0f rows/s (target >= 50000)\n",
                seconds * 1000, 10'000 / seconds);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool regenerate = app.arguments().contains("--regenerate");
    if (app.arguments().contains("--keep-heap")) {
        // What a program that keeps its freed heap (no trimming back to the
        // system between loads) sees: no fresh pages for every reload.
        mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
        std::printf("heap kept between loads (M_MMAP_THRESHOLD 64 MiB, M_TRIM_THRESHOLD 256 MiB)\n");
    }
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                               .filePath("ledgora-bench-dataset");
    const Catalogue catalogue = benchCatalogue();
    if (regenerate)
        QDir(folder).removeRecursively();
    // Needed after a removal as well as on the first run: the folder must exist before the
    // database is opened in it.
    QDir().mkpath(folder);
    Database db(folder, catalogue);
    if (!db.tableExists("NOpM"))
        generate(db);
    // Counted in the file itself, so it shows the size of the kept data even where OperationCount
    // has since changed.
    std::printf("data: %s (%lld operations)\n", qPrintable(db.filePath()),
                db.scalar("SELECT count(*) FROM NOpM").toLongLong());

    if (app.arguments().contains("--profile-load")) { // a loop for a profiler
        // Each call makes 12 runs, so the profiler sees 240 loads through the layer and 240 bare
        // reads of the year; the figures are dropped.
        for (int i = 0; i < 20; ++i)
            compare(db, QDate(2015, 1, 1), QDate(2016, 1, 1));
        return 0;
    }
    benchOneMonth(db);
    benchOneYear(db);
    benchLocateClient(db);
    benchPosting(db);
    return 0;
}
