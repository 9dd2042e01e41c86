#include "ReportData.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace report {

ReportTable::ReportTable(const QStringList &columns) : m_columns(columns)
{
    for (int i = 0; i < columns.size(); ++i)
        m_index.insert(columns.at(i), i);
}

QVariant ReportTable::value(int row, const QString &column) const
{
    return value(row, columnIndex(column));
}

QVariant ReportTable::value(int row, int column) const
{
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
    m_cells.reserve(qsizetype(rows) * width());
    adviseLargeBuffer(m_cells.data(), m_cells.capacity() * qsizetype(sizeof(QVariant)));
}

void ReportTable::resize(int rows)
{
    reserve(rows);
    m_cells.resize(qsizetype(rows) * width());
    m_rowCount = rows;
}

QVariant *ReportTable::appendRow()
{
    m_cells.resize(m_cells.size() + width());
    ++m_rowCount;
    return m_cells.data() + (m_cells.size() - width());
}

ReportTable &ReportData::addTable(const QString &name, const QStringList &columns)
{
    if (!m_tables.contains(name))
        m_order << name;
    m_detailIndex.clear();
    return m_tables[name] = ReportTable(columns);
}

const ReportTable *ReportData::table(const QString &name) const
{
    const auto found = m_tables.constFind(name);
    return found == m_tables.constEnd() ? nullptr : &found.value();
}

ReportTable *ReportData::table(const QString &name)
{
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

const DetailLink *ReportData::detailLink(const QString &detail) const
{
    for (const DetailLink &link : m_links) {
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
        for (int i = 0; i < rows->rowCount(); ++i)
            (*index)[valueText(rows->value(i, column))].append(i);
    }
    return index->value(valueText(master->value(masterRow, link->masterField)));
}

void adviseLargeBuffer(void *data, qsizetype bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
    if (!data || bytes < qsizetype(4 * HugePage))
        return;
    // Only whole huge pages inside the buffer; the advice is a hint, and
    // its failure changes nothing.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t end =
        (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(bytes)) & ~(HugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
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
    return double(epoch.daysTo(moment.date())) + double(moment.time().msecsSinceStartOfDay()) / 86400000.0;
}

double serialDate(const QDate &date)
{
    return serialDate(QDateTime(date, QTime(0, 0)));
}

} // namespace report
