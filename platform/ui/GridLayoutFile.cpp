/*
 * Carries a grid's column arrangement between a live header, with its optional grouping proxy, and
 * one section of an ini file. Saving runs capture() and then write(); loading runs read() and then
 * apply(), and a list of GridColumnLayout is what passes between the steps. Columns are matched by
 * name and not by number, so a saved layout still fits after the model's columns were reordered or
 * added to. Both read() and apply() check their whole input before the grid is touched, which is
 * why a refused layout leaves it as it was.
 */
#include "GridLayoutFile.h"

#include "DatasetModel.h"
#include "Field.h"
#include "GroupingProxyModel.h"
#include "IniFile.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <algorithm>

namespace ui {

namespace {

// Marks a section as ours: a file of another program (or another grid
// library) is not taken for a layout.
const QString formatKey = QStringLiteral("Format");
// read() compares this text exactly, so changing it makes it refuse the layouts saved with the old
// text.
const QString formatValue = QStringLiteral("Ledgora grid layout 1");
// This key holds the column names; read() looks up settings for the names listed here and ignores
// other keys in the section.
const QString columnsKey = QStringLiteral("Columns");
// No sane grid column is wider than this; a larger number is damage.
constexpr int maxWidth = 100000;

// An absent key and a text that is not a whole number, such as "12px", both give nothing, so the
// caller can tell damage from a stored 0.
std::optional<int> strictInteger(const ini::IniFile &file, const QString &section, const QString &key)
{
    if (!file.valueExists(section, key))
        return std::nullopt;
    bool ok = false;
    const int value = file.readString(section, key).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

GridLayoutFile::GridLayoutFile(QHeaderView *header, GroupingProxyModel *proxy, const QStringList &columnNames)
    : m_header(header), m_proxy(proxy), m_names(columnNames)
{
}

QStringList GridLayoutFile::columnNamesOf(const QAbstractItemModel *model)
{
    // Behind a grouping proxy the names come from its source, because the cast to DatasetModel
    // below would fail on the proxy itself.
    if (auto *proxy = qobject_cast<const GroupingProxyModel *>(model))
        model = proxy->sourceModel();
    QStringList names;
    if (!model)
        return names;
    auto *dataset = qobject_cast<const DatasetModel *>(model);
    for (int column = 0; column < model->columnCount(); ++column) {
        const db::Field *field = dataset ? dataset->fieldAt(column) : nullptr;
        // A column without a field goes by its header text, so a new caption there makes an older
        // saved layout miss the column.
        names.append(field ? field->name() : model->headerData(column, Qt::Horizontal).toString());
    }
    return names;
}

QStringList GridLayoutFile::columnNames() const
{
    // Names given to the constructor win over the model's. Once the header is gone they are also
    // all that is left, possibly an empty list.
    if (!m_names.isEmpty() || !m_header)
        return m_names;
    return columnNamesOf(m_header->model());
}

// Finds a column by name whatever its letter case; the first match wins, and -1 means the grid has
// no such column.
int GridLayoutFile::columnOf(const QString &name) const
{
    const QStringList names = columnNames();
    for (int column = 0; column < names.size(); ++column) {
        if (names[column].compare(name, Qt::CaseInsensitive) == 0)
            return column;
    }
    return -1;
}

QList<GridColumnLayout> GridLayoutFile::capture() const
{
    QList<GridColumnLayout> layout;
    if (!m_header)
        return layout;
    const QStringList names = columnNames();
    // Names and sections may differ in number, so only columns that have both are captured: 5
    // names over 3 sections give 3 entries.
    const int count = std::min(int(names.size()), m_header->count());
    // The proxy can hold several sort keys while the header's arrow knows one, so the arrow is
    // asked only when there is no proxy.
    QList<GroupingProxyModel::SortKey> sortKeys;
    if (m_proxy)
        sortKeys = m_proxy->sortKeys();
    else if (m_header->isSortIndicatorShown() && m_header->sortIndicatorSection() >= 0)
        sortKeys.append({m_header->sortIndicatorSection(), m_header->sortIndicatorOrder()});
    for (int column = 0; column < count; ++column) {
        GridColumnLayout item;
        item.name = names[column];
        item.visible = !m_header->isSectionHidden(column);
        item.position = m_header->visualIndex(column);
        if (item.visible) {
            item.width = m_header->sectionSize(column);
        } else {
            // A hidden section answers 0; show it for a moment, unseen by the
            // view, to learn the width it comes back with.
            const QSignalBlocker blocker(m_header);
            m_header->setSectionHidden(column, false);
            item.width = m_header->sectionSize(column);
            m_header->setSectionHidden(column, true);
        }
        // The place in the key list becomes the sort index. With the keys column 4 ascending and
        // column 1 descending, column 1 gets index 1 and descending order; a column without a key
        // keeps -1.
        for (int i = 0; i < sortKeys.size(); ++i) {
            if (sortKeys[i].column == column) {
                item.sortIndex = i;
                item.sortOrder = sortKeys[i].order;
            }
        }
        item.groupIndex = m_proxy ? m_proxy->groupIndexOf(column) : -1;
        layout.append(item);
    }
    return layout;
}

namespace {

// A column of the file that the grid has, with the header's index of it.
struct ResolvedColumn {
    int column;
    GridColumnLayout item;
};

// Whether the grid keeps a column to show once the file's columns take
// their saved visibility (`seen` marks them).
bool keepsAColumnVisible(const QHeaderView &header, const std::vector<ResolvedColumn> &known,
                         const std::vector<bool> &seen)
{
    // Columns the file doesn't name count with the visibility they have now. If the file hides A
    // and B and the grid also shows C, the count is 1 and the layout passes; if C is hidden
    // already, it is 0 and apply() refuses.
    int visible = 0;
    for (int column = 0; column < header.count(); ++column) {
        if (!seen[size_t(column)] && !header.isSectionHidden(column))
            ++visible;
    }
    for (const ResolvedColumn &entry : known)
        visible += entry.item.visible ? 1 : 0;
    return visible != 0;
}

// Order: the file's columns by their positions, then the others in the
// order they have now; then the file's widths and visibility.
void placeColumns(QHeaderView &header, const std::vector<ResolvedColumn> &known,
                  const std::vector<bool> &seen)
{
    // Positions serve only for comparison, so gaps in them do no harm, and equal ones keep the
    // file's order.
    std::vector<ResolvedColumn> ordered = known;
    std::stable_sort(ordered.begin(), ordered.end(), [](const ResolvedColumn &a, const ResolvedColumn &b) {
        return a.item.position < b.item.position;
    });
    std::vector<int> visual;
    for (const ResolvedColumn &entry : ordered)
        visual.push_back(entry.column);
    // The remaining columns are collected before the first move, because a move changes what
    // logicalIndex() answers.
    for (int index = 0; index < header.count(); ++index) {
        const int column = header.logicalIndex(index);
        if (!seen[size_t(column)])
            visual.push_back(column);
    }
    // Places are filled from the left, so a move never disturbs those already settled. To turn the
    // order 0, 1, 2 into 2, 0, 1, column 2 moves from place 2 to place 0; the other two are then
    // found in place and stay.
    for (int target = 0; target < int(visual.size()); ++target) {
        const int from = header.visualIndex(visual[size_t(target)]);
        if (from != target)
            header.moveSection(from, target);
    }
    // A column about to be hidden gets its width as well, so that it comes back with that width
    // when it is shown again.
    for (const ResolvedColumn &entry : known) {
        if (entry.item.width > 0)
            header.resizeSection(entry.column, entry.item.width);
        header.setSectionHidden(entry.column, !entry.item.visible);
    }
}

// Sorting and grouping: the file's columns take their saved state; the
// others keep theirs.
void applySortAndGroups(QHeaderView &header, GroupingProxyModel *proxy,
                        const std::vector<ResolvedColumn> &known, const std::vector<bool> &seen)
{
    const int count = header.count();
    QList<GroupingProxyModel::SortKey> sortKeys;
    QList<int> groups;
    // Keys and groups of columns the file names are dropped here, since the file states their
    // whole state, including "not sorted". The bound on the column keeps the index into `seen`
    // valid.
    if (proxy) {
        for (const auto &key : proxy->sortKeys()) {
            if (key.column < count && !seen[size_t(key.column)])
                sortKeys.append(key);
        }
        for (int column : proxy->groupColumns()) {
            if (column < count && !seen[size_t(column)])
                groups.append(column);
        }
    }
    std::vector<ResolvedColumn> sorted, grouped;
    for (const ResolvedColumn &entry : known) {
        if (entry.item.sortIndex >= 0)
            sorted.push_back(entry);
        if (entry.item.groupIndex >= 0)
            grouped.push_back(entry);
    }
    // Only the order of the saved indexes counts: 2 and 5 become the first and the second of the
    // file's keys.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ResolvedColumn &a, const ResolvedColumn &b) {
        return a.item.sortIndex < b.item.sortIndex;
    });
    std::stable_sort(grouped.begin(), grouped.end(), [](const ResolvedColumn &a, const ResolvedColumn &b) {
        return a.item.groupIndex < b.item.groupIndex;
    });
    QList<GroupingProxyModel::SortKey> fileKeys;
    for (const ResolvedColumn &entry : sorted)
        fileKeys.append({entry.column, entry.item.sortOrder});
    // The file's keys lead and the kept ones follow, so a kept key only decides between rows that
    // the file's keys leave equal.
    sortKeys = fileKeys + sortKeys;
    // The file's groups become the outer levels. With 7 kept and 3 and 5 from the file, the list
    // grows from 7 to 3, 7 and then to 3, 5, 7.
    for (int i = 0; i < int(grouped.size()); ++i)
        groups.insert(std::min(i, int(groups.size())), grouped[size_t(i)].column);

    // The header's arrow shows the first key; setting it may sort the model
    // by that key alone, so the full list is given to the proxy afterwards.
    if (sortKeys.isEmpty())
        header.setSortIndicator(-1, Qt::AscendingOrder);
    else
        header.setSortIndicator(sortKeys.first().column, sortKeys.first().order);
    // Without a proxy the arrow is all the sorting a header can take: further keys and the groups
    // are not applied.
    if (proxy) {
        proxy->setGroupColumns(groups);
        proxy->setSortKeys(sortKeys);
    }
}

} // namespace

bool GridLayoutFile::apply(const QList<GridColumnLayout> &layout)
{
    if (!m_header)
        return false;
    const int count = m_header->count();
    // Resolve first, change afterwards: a layout that does not fit changes nothing.
    std::vector<ResolvedColumn> known;
    std::vector<bool> seen(size_t(std::max(count, 0)), false);
    // Names the grid lacks are passed over, as are names beyond the header's sections. Of two
    // entries for one column the first counts.
    for (const GridColumnLayout &item : layout) {
        const int column = columnOf(item.name);
        if (column < 0 || column >= count || seen[size_t(column)])
            continue;
        seen[size_t(column)] = true;
        known.push_back({column, item});
    }
    if (known.empty() || !keepsAColumnVisible(*m_header, known, seen))
        return false;
    placeColumns(*m_header, known, seen);
    applySortAndGroups(*m_header, m_proxy.data(), known, seen);
    return true;
}

void GridLayoutFile::write(ini::IniFile &file, const QString &section, const QList<GridColumnLayout> &layout)
{
    // The section is emptied first, or the keys of columns that are no longer in the layout would
    // stay behind in it.
    file.eraseSection(section);
    file.writeString(section, formatKey, formatValue);
    QStringList names;
    for (const GridColumnLayout &item : layout)
        names.append(item.name);
    file.writeString(section, columnsKey, names.join(QLatin1Char(';')));
    for (const GridColumnLayout &item : layout) {
        // The column's name is part of its keys, so a column "Amount" 120 pixels wide is stored as
        // 120 under "Amount.Width".
        const QString prefix = item.name + QLatin1Char('.');
        file.writeBool(section, prefix + QLatin1String("Visible"), item.visible);
        file.writeInteger(section, prefix + QLatin1String("Position"), item.position);
        file.writeInteger(section, prefix + QLatin1String("Width"), item.width);
        file.writeInteger(section, prefix + QLatin1String("SortIndex"), item.sortIndex);
        file.writeString(section, prefix + QLatin1String("SortOrder"),
                         item.sortOrder == Qt::DescendingOrder ? QStringLiteral("desc")
                                                               : QStringLiteral("asc"));
        file.writeInteger(section, prefix + QLatin1String("GroupIndex"), item.groupIndex);
    }
}

std::optional<QList<GridColumnLayout>> GridLayoutFile::read(const ini::IniFile &file, const QString &section)
{
    if (!file.sectionExists(section) || file.readString(section, formatKey) != formatValue)
        return std::nullopt;
    const QStringList names =
        file.readString(section, columnsKey).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.isEmpty())
        return std::nullopt;
    QList<GridColumnLayout> layout;
    // One bad value in one column refuses the whole section, so a caller never receives half a
    // layout.
    for (const QString &rawName : names) {
        GridColumnLayout item;
        // The trimmed name also builds the keys, so a list edited by hand to "A; B" still finds
        // "B.Visible".
        item.name = rawName.trimmed();
        const QString prefix = item.name + QLatin1Char('.');
        const QString visible = file.readString(section, prefix + QLatin1String("Visible")).trimmed();
        if (visible != QLatin1String("1") && visible != QLatin1String("0"))
            return std::nullopt;
        item.visible = visible == QLatin1String("1");
        const auto position = strictInteger(file, section, prefix + QLatin1String("Position"));
        const auto width = strictInteger(file, section, prefix + QLatin1String("Width"));
        const auto sortIndex = strictInteger(file, section, prefix + QLatin1String("SortIndex"));
        const auto groupIndex = strictInteger(file, section, prefix + QLatin1String("GroupIndex"));
        const QString order =
            file.readString(section, prefix + QLatin1String("SortOrder")).trimmed().toLower();
        // The position has no range of its own, because placeColumns() only compares it. The width
        // may be 0, and the two indexes may be -1 for "none" but not less.
        if (!position || !width || !sortIndex || !groupIndex || *width < 0 || *width > maxWidth ||
            *sortIndex < -1 || *groupIndex < -1 ||
            (order != QLatin1String("asc") && order != QLatin1String("desc")))
            return std::nullopt;
        item.position = *position;
        item.width = *width;
        item.sortIndex = *sortIndex;
        item.sortOrder = order == QLatin1String("desc") ? Qt::DescendingOrder : Qt::AscendingOrder;
        item.groupIndex = *groupIndex;
        layout.append(item);
    }
    return layout;
}

void GridLayoutFile::save(const QString &path, const QString &section, bool recreate) const
{
    ini::IniFile file;
    file.setPath(path);
    // The file's other sections have to be in memory before write() adds this one, so that they
    // are saved along with it.
    if (!recreate)
        file.reload();
    write(file, section, capture());
    file.save();
}

bool GridLayoutFile::load(const QString &path, const QString &section)
{
    // A file error ends here as a warning and false, whereas save() lets it through to its caller.
    // A section that read() refuses gives false without a warning.
    try {
        const ini::IniFile file(path);
        const auto layout = read(file, section);
        return layout && apply(*layout);
    } catch (const ini::IniError &error) {
        qWarning("%s", error.what());
        return false;
    }
}

} // namespace ui
