/*
 * Holds a report's tables, passes their rows from a filling thread to a writing one, finds the
 * detail rows of a master row and turns values into text. A table that expects rows shares an
 * Arrivals with the writer: the filler marks rows in any order, and the writer sees them as one
 * unbroken run from the first row. Completing or abandoning the rows ends the waiting. Detail rows
 * come from an index built on first use, which is dropped when tables are added, links are set or
 * a table is fetched for changing.
 */
#include "ReportData.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace report {

// The rows of a table that the writer may read: [0, ready). The filler
// marks the rows it fills and moves `ready` over the filled ones in a run,
// telling the writer every so many rows, not at each.
struct ReportTable::Arrivals {
    static constexpr int Batch = 256;

    std::atomic<int> ready{0};
    std::atomic<bool> complete{false};
    std::atomic<bool> abandoned{false};
    std::mutex mutex;
    std::condition_variable moved;
    // The filler's own.
    std::vector<bool> filled;
    int run = 0; // rows [0, run) are filled
    int told = 0;

    void publish(int rows)
    {
        {
            const std::lock_guard lock(mutex);
            // Stored under the mutex, so a writer that has just tested its condition and is about
            // to sleep cannot miss the wake-up. The release pairs with the acquire in waitForRow
            // and makes the rows' values visible to the writer.
            ready.store(rows, std::memory_order_release);
            told = rows;
        }
        moved.notify_all();
    }
    void finish(bool asComplete)
    {
        {
            const std::lock_guard lock(mutex);
            if (asComplete) {
                ready.store(int(filled.size()), std::memory_order_release);
                complete.store(true, std::memory_order_release);
            } else {
                abandoned.store(true, std::memory_order_release);
            }
        }
        moved.notify_all();
    }
    // Waits until `enough` answers true or the rows are abandoned.
    template <typename Enough> void wait(Enough enough)
    {
        // A row already published is answered without the lock, even after the rows were
        // abandoned.
        if (enough())
            return;
        std::unique_lock lock(mutex);
        moved.wait(lock, [&] { return enough() || abandoned.load(std::memory_order_acquire); });
        // Woken with the condition still unmet, the rows must have been abandoned.
        if (!enough())
            throw ReportCancelled();
    }
};

ReportTable::ReportTable(const QStringList &columns) : m_columns(columns)
{
    // Of two columns with the same name, the later one is found by name.
    for (int i = 0; i < columns.size(); ++i)
        m_index.insert(columns.at(i), i);
}

QVariant ReportTable::value(int row, const QString &column) const
{
    return value(row, columnIndex(column));
}

QVariant ReportTable::value(int row, int column) const
{
    // An unknown column arrives here as -1 and gives a null value; rowValues has no such check.
    if (row < 0 || row >= m_rowCount || column < 0 || column >= width())
        return {};
    return rowValues(row)[column];
}

void ReportTable::appendRow(QVariantList values)
{
    QVariant *cells = appendRow();
    const qsizetype count = std::min(values.size(), width());
    for (qsizetype i = 0; i < count; ++i)
        cells[i] = std::move(values[i]);
}

void ReportTable::reserve(int rows)
{
    // Widened before multiplying, as rows times columns can exceed an int.
    m_cells.reserve(qsizetype(rows) * width());
    // The address is taken after reserving, which may have moved the values.
    adviseLargeBuffer(m_cells.data(), m_cells.capacity() * qsizetype(sizeof(QVariant)));
}

void ReportTable::resize(int rows)
{
    reserve(rows);
    m_cells.resize(qsizetype(rows) * width());
    m_rowCount = rows;
}

void ReportTable::clear()
{
    m_cells.clear();
    m_rowCount = 0;
    m_arrivals.reset();
}

QVariant *ReportTable::expectRows(int rows)
{
    // A writer still waiting on the previous rows uses the object dropped here, so it must have
    // stopped first.
    m_arrivals.reset();
    // Resizing keeps the values already there, so they are cleared to make every row start as
    // nulls.
    m_cells.clear();
    resize(rows);
    m_arrivals = std::make_shared<Arrivals>();
    m_arrivals->filled.assign(size_t(rows), false);
    // The pointer holds while the list is neither resized nor detached.
    return m_cells.data();
}

void ReportTable::rowFilled(int row)
{
    Arrivals *a = m_arrivals.get();
    if (!a || row < 0 || row >= int(a->filled.size()))
        return;
    // The row's values must be written before this call, since it may publish them at once.
    a->filled[size_t(row)] = true;
    // Only the row right after the run can lengthen it. With rows 1 and 2 filled first, nothing
    // moves until row 0 arrives and takes the run to 3.
    if (row != a->run)
        return;
    while (a->run < int(a->filled.size()) && a->filled[size_t(a->run)])
        ++a->run;
    // Of 300 rows filled in order, the writer is told at 256 and again at 300; the second test
    // lets the remainder through.
    if (a->run - a->told >= Arrivals::Batch || a->run == int(a->filled.size()))
        a->publish(a->run);
}

void ReportTable::rowsComplete() const
{
    if (m_arrivals)
        m_arrivals->finish(true);
}

void ReportTable::rowsAbandoned() const
{
    if (m_arrivals)
        m_arrivals->finish(false);
}

void ReportTable::waitForRow(int row) const
{
    Arrivals *a = m_arrivals.get();
    if (!a)
        return;
    // The row must be below the count given to expectRows, as `ready` does not go past it.
    a->wait([a, row] { return row < a->ready.load(std::memory_order_acquire); });
}

void ReportTable::waitForAllRows() const
{
    Arrivals *a = m_arrivals.get();
    if (!a)
        return;
    // Waits for the filler's word, not for the last row, since filled rows are not yet declared
    // final.
    a->wait([a] { return a->complete.load(std::memory_order_acquire); });
}

QVariant *ReportTable::appendRow()
{
    m_cells.resize(m_cells.size() + width());
    ++m_rowCount;
    // The pointer holds until the next row is added, which may move the values.
    return m_cells.data() + (m_cells.size() - width());
}

ReportTable &ReportData::addTable(const QString &name, const QStringList &columns)
{
    // A replaced table keeps its place in the order.
    if (!m_tables.contains(name))
        m_order << name;
    m_detailIndex.clear();
    // Adding another table may move this one within the hash, so the reference should not be kept
    // across that.
    return m_tables[name] = ReportTable(columns);
}

const ReportTable *ReportData::table(const QString &name) const
{
    const auto found = m_tables.constFind(name);
    return found == m_tables.constEnd() ? nullptr : &found.value();
}

ReportTable *ReportData::table(const QString &name)
{
    // The caller may change rows through the pointer, so the index is dropped. A pointer kept past
    // a later detailRows call must not be used for changes, as the index would not notice.
    m_detailIndex.clear();
    const auto found = m_tables.find(name);
    return found == m_tables.end() ? nullptr : &found.value();
}

void ReportData::linkDetail(const QString &detail, const QString &master, const QString &masterField,
                            const QString &detailField)
{
    m_links.removeIf([&](const DetailLink &link) { return link.detail == detail; });
    m_links.append({detail, master, masterField, detailField});
    m_detailIndex.clear();
}

void ReportData::rowsFollow()
{
    if (m_listener)
        m_listener->rowsFollow();
}

void ReportData::rowsWithdrawn()
{
    if (m_listener)
        m_listener->rowsWithdrawn();
}

void ReportData::abandonRows() const
{
    for (const ReportTable &table : m_tables)
        table.rowsAbandoned();
}

void ReportData::completeRows() const
{
    for (const ReportTable &table : m_tables)
        table.rowsComplete();
}

const DetailLink *ReportData::detailLink(const QString &detail) const
{
    for (const DetailLink &link : m_links) {
        // The pointer leads into m_links and holds until the links change.
        if (link.detail == detail)
            return &link;
    }
    return nullptr;
}

QList<int> ReportData::detailRows(const QString &detail, int masterRow) const
{
    const ReportTable *rows = table(detail);
    if (!rows)
        return {};
    const DetailLink *link = detailLink(detail);
    const ReportTable *master = link ? table(link->master) : nullptr;
    // A link whose master table does not exist counts as no link.
    if (!link || !master) {
        QList<int> all(rows->rowCount());
        for (int i = 0; i < all.size(); ++i)
            all[i] = i;
        return all;
    }
    auto index = m_detailIndex.find(detail);
    if (index == m_detailIndex.end()) {
        index = m_detailIndex.insert(detail, {});
        const int column = rows->columnIndex(link->detailField);
        // Keys are compared as text, so the integer 5 matches the string "5". Null keys share the
        // empty text, and a null master key finds them.
        for (int i = 0; i < rows->rowCount(); ++i)
            (*index)[valueText(rows->value(i, column))].append(i);
    }
    return index->value(valueText(master->value(masterRow, link->masterField)));
}

QString valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        if (moment.time() == QTime(0, 0))
            return moment.date().toString(QStringLiteral("dd.MM.yyyy"));
        return moment.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // The program's Russian form, whatever the machine's locale.
        QLocale russian(QLocale::Russian, QLocale::Russia);
        russian.setNumberOptions(QLocale::OmitGroupSeparator);
        // Fifteen digits hide the rounding of binary fractions: 0.1 + 0.2 gives "0,3", and
        // 1234567.5 gives "1234567,5".
        return russian.toString(value.toDouble(), 'g', 15);
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

double serialDate(const QDateTime &moment)
{
    static const QDate epoch(1899, 12, 30);
    // Noon on 1 January 2024 gives 45292.5.
    return double(epoch.daysTo(moment.date())) + double(moment.time().msecsSinceStartOfDay()) / 86400000.0;
}

double serialDate(const QDate &date)
{
    return serialDate(QDateTime(date, QTime(0, 0)));
}

} // namespace report
