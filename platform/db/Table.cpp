#include "Table.h"
#include "RowRoom.h"
#include "SideRead.h"

#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>
#include <sqlite3.h>
#include <string>
#include <utility>

namespace db {

namespace {

bool isText(FieldType type)
{
    return type == FieldType::String || type == FieldType::Memo;
}

// Each id's place among `ids`, by id (-1 for an id not among them); none
// when the ids are spread far wider than their number, where such an array
// would cost more memory than it saves time.
std::vector<int> placesById(const std::vector<qint64> &ids)
{
    const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
    if (low == ids.end() || *low < 0 || *high > qint64(ids.size()) * 4 + 4096)
        return {};
    std::vector<int> byId(size_t(*high) + 1, -1);
    for (size_t place = 0; place < ids.size(); ++place)
        byId[size_t(ids[place])] = int(place);
    return byId;
}

// Each row's place in the order, found by its id as the rows arrive in
// another order; a place is given once. Ids close to the rows in number are
// placed through an array by id; ids spread far wider (a filter keeping one
// row in ten of a large table) through the ids sorted.
class RowPlaces {
public:
    explicit RowPlaces(const std::vector<qint64> &ids) : m_byId(placesById(ids))
    {
        if (!m_byId.empty())
            return;
        m_sorted.reserve(ids.size());
        for (size_t place = 0; place < ids.size(); ++place)
            m_sorted.emplace_back(ids[place], int(place));
        std::sort(m_sorted.begin(), m_sorted.end());
    }

    // The place of `id`; -1 when `id` is none of the rows or was met before.
    int take(qint64 id)
    {
        int *place = nullptr;
        if (!m_byId.empty()) {
            if (id >= 0 && id < qint64(m_byId.size()))
                place = &m_byId[size_t(id)];
        } else {
            const auto found = std::lower_bound(m_sorted.begin(), m_sorted.end(), std::pair(id, -1));
            if (found != m_sorted.end() && found->first == id)
                place = &found->second;
        }
        if (!place)
            return -1;
        return std::exchange(*place, -1);
    }

private:
    std::vector<int> m_byId;
    std::vector<std::pair<qint64, int>> m_sorted;
};

// Places among a whole order marked as rows arrive in any order, one bit
// each: a million of them fit the processor's cache, where a place for every
// row written at random would not.
class PlaceMarks {
public:
    explicit PlaceMarks(size_t places) : m_words((places + 63) / 64, 0) {}
    explicit PlaceMarks(std::vector<quint64> words) : m_words(std::move(words)) {}
    const std::vector<quint64> &words() const { return m_words; }

    // Every one of `places` marked.
    static PlaceMarks every(size_t places)
    {
        PlaceMarks all(places);
        std::fill(all.m_words.begin(), all.m_words.end(), ~quint64(0));
        if (places % 64 != 0)
            all.m_words.back() = (quint64(1) << (places % 64)) - 1;
        return all;
    }

    // Marks `at`; false when it was marked before.
    bool mark(size_t at)
    {
        quint64 &word = m_words[at / 64];
        const quint64 bit = quint64(1) << (at % 64);
        if (word & bit)
            return false;
        word |= bit;
        return true;
    }

    // Takes the mark off `at`; false when it had none.
    bool unmark(size_t at)
    {
        quint64 &word = m_words[at / 64];
        const quint64 bit = quint64(1) << (at % 64);
        if (!(word & bit))
            return false;
        word &= ~bit;
        return true;
    }

    // Each marked place, ascending.
    template <typename Each> void forEachMarked(Each each) const
    {
        for (size_t word = 0; word < m_words.size(); ++word) {
            for (quint64 bits = m_words[word]; bits; bits &= bits - 1)
                each(word * 64 + size_t(std::countr_zero(bits)));
        }
    }

    // Each of `places` (all marked) replaced by its number among the marked
    // places: those marked before its word, and before it in the word.
    void numberMarked(std::vector<int> &places) const
    {
        std::vector<int> before(m_words.size());
        int marked = 0;
        for (size_t word = 0; word < m_words.size(); ++word) {
            before[word] = marked;
            marked += std::popcount(m_words[word]);
        }
        for (int &place : places) {
            const size_t at = size_t(place);
            place = before[at / 64] + std::popcount(m_words[at / 64] & ((quint64(1) << (at % 64)) - 1));
        }
    }

private:
    std::vector<quint64> m_words;
};

// Whether the rows a filter keeps follow from the table's rows and the
// values bound alone, so that the same filter over the same rows keeps the
// same ones: it reads no other table (written without this one's version
// moving) and asks for nothing that changes by itself (the clock).
bool keptByTheRowsAlone(const QString &fromWhere)
{
    const QString folded = fromWhere.toLower();
    for (const char *word : {"select", "now", "current_", "random", "changes", "last_insert"}) {
        if (folded.contains(QLatin1String(word)))
            return false;
    }
    return true;
}

} // namespace

Table::Table(Database &database, const QString &tableName)
    : m_database(database), m_definition(database.catalogue().table(tableName))
{
    setName(m_definition.name);
    defineDataFields(m_definition.fields);
    setIndexName(QString());
}

Table::~Table()
{
    stopReading();
    m_statements.clear();
}

void Table::setOrder(const QStringList &fields, bool descending, bool noCase)
{
    m_orderKeys.clear();
    for (const QString &name : fields) {
        const Field &field = fieldByName(name);
        m_orderKeys.push_back({field.index(), descending, noCase && isText(field.type())});
    }
    m_orderFields = fields;
    m_orderDescending = descending;
    m_orderNoCase = noCase;
    if (isActive())
        refresh();
}

void Table::setIndexName(const QString &indexName)
{
    if (indexName.isEmpty()) {
        m_indexName.clear();
        setOrder(m_definition.primaryKey, false, true);
        return;
    }
    for (const IndexDef &index : m_definition.indexes) {
        if (index.name.compare(indexName, Qt::CaseInsensitive) == 0) {
            m_indexName = index.name;
            setOrder(index.fields, index.descending, index.caseInsensitive);
            return;
        }
    }
    throw DbError(QStringLiteral("Индекс %1 не найден в таблице %2").arg(indexName, m_definition.name));
}

void Table::setIndexFieldNames(const QString &fields)
{
    m_indexName.clear();
    setOrder(splitFieldList(fields), false, true);
}

QString Table::selectSql() const
{
    return selectSql(false);
}

QString Table::selectSql(bool reversed) const
{
    return orderedSelectSql(dataColumnsSql(), reversed);
}

QString Table::dataColumnsSql() const
{
    QStringList columns;
    for (int i = 0; i < dataFieldCount(); ++i)
        columns.append(quoteIdentifier(field(i).name()));
    return columns.join(QLatin1String(", "));
}

QString Table::rowidAnd(const QString &columns)
{
    return QLatin1String("SELECT rowid") + (columns.isEmpty() ? QString() : QLatin1String(", ") + columns) +
           QLatin1Char(' ');
}

QString Table::unsortedSelectSql() const
{
    return rowidAnd(dataColumnsSql()) + fromWhereSql();
}

QString Table::orderedSelectSql(const QString &columns, bool reversed) const
{
    QString from = QLatin1String("FROM ") + quoteIdentifier(m_definition.name) + indexedBySql();
    const QString where = whereSql();
    if (!where.isEmpty())
        from += QLatin1String(" WHERE ") + where;
    return rowidAnd(columns) + from + QLatin1String(" ORDER BY ") + orderClause(reversed);
}

QString Table::indexedBySql() const
{
    if (m_orderIndexRead) {
        if (const IndexDef *index = orderIndex())
            return QLatin1String(" INDEXED BY ") + quoteIdentifier(indexSqlName(m_definition, *index));
    }
    return {};
}

const IndexDef *Table::orderIndex() const
{
    for (const IndexDef &index : m_definition.indexes) {
        if (index.name == m_indexName)
            return &index;
    }
    return nullptr;
}

qint64 Table::rowsEstimate() const
{
    // The highest row id stands for the table's size (deleted rows only
    // make it larger, which keeps the sort for a borderline selection).
    return m_database
        .scalar(QStringLiteral("SELECT IFNULL(MAX(rowid), 0) FROM ") + quoteIdentifier(m_definition.name))
        .toLongLong();
}

bool Table::orderIndexPays(qint64 rows, qint64 tableRows) const
{
    // The engine picks the index that narrows the filter best (an account's
    // rows by the account) and sorts what it found: for a filter that keeps
    // most of the book (every account) that is a sort of the whole book, on
    // disk, before the first row. Walking the order's index finds a page of
    // such rows within a few pages of entries; for a narrow selection it
    // would walk far for each page, and sorting those few rows is cheaper.
    if (m_indexName.isEmpty() || rows <= m_pageRows || rows * OrderIndexShare < tableRows)
        return false;
    return !orderIndexInFile().isEmpty();
}

bool Table::orderFolded() const
{
    return std::any_of(m_orderKeys.begin(), m_orderKeys.end(),
                       [](const OrderKey &key) { return key.noCase; });
}

QString Table::orderIndexInFile() const
{
    for (const IndexDef &index : m_definition.indexes) {
        if (index.name != m_indexName)
            continue;
        const QString name = indexSqlName(m_definition, index);
        const bool there =
            m_database
                .scalar(
                    QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                    {name})
                .toInt() > 0;
        return there ? name : QString();
    }
    return {};
}

std::optional<qint64> Table::chosenAmongFirstInOrder()
{
    // The first entries of the order's index (a share of the table the walk
    // may read per page), their rows looked up: a page of chosen rows among
    // them says the walk pays. A few milliseconds, where a selection read by
    // another plan and sorted can take seconds.
    const QString where = whereSql();
    const QString index =
        m_indexName.isEmpty() || orderFolded() || where.isEmpty() ? QString() : orderIndexInFile();
    if (index.isEmpty())
        return std::nullopt;
    const QString table = quoteIdentifier(m_definition.name);
    Statement probe(m_database, QLatin1String("SELECT COUNT(*) FROM ") + table +
                                    QLatin1String(" WHERE rowid IN (SELECT rowid FROM ") + table +
                                    QLatin1String(" INDEXED BY ") + quoteIdentifier(index) +
                                    QLatin1String(" ORDER BY ") + orderClause(false) +
                                    QLatin1String(" LIMIT :probe_rows) AND (") + where + QLatin1Char(')'));
    NamedParams params = selectParams();
    params.insert(QStringLiteral("probe_rows"), probeRows());
    bindNamed(probe, params);
    if (!probe.step())
        return std::nullopt;
    return probe.int64(0);
}

NamedParams Table::selectParams() const
{
    NamedParams params = filterParams();
    const QVariantList &key = linkedKey();
    for (qsizetype i = 0; i < key.size(); ++i)
        params.insert(QStringLiteral("link_%1").arg(i), key[i]);
    if (pinsRow())
        params.insert(QStringLiteral("pinned_row"), m_pinnedId);
    return params;
}

QString Table::fromWhereSql() const
{
    const QString where = whereSql();
    const QString from = QLatin1String("FROM ") + quoteIdentifier(m_definition.name);
    return where.isEmpty() ? from : from + QLatin1String(" WHERE ") + where;
}

QString Table::whereSql() const
{
    QStringList conditions;
    const QStringList links = detailLinkFields();
    for (qsizetype i = 0; i < links.size(); ++i)
        conditions.append(quoteIdentifier(links[i]) + QStringLiteral(" = :link_%1").arg(i));
    const QString filter = filterSql();
    if (!filter.isEmpty())
        conditions.append(QLatin1Char('(') + filter + QLatin1Char(')'));
    if (conditions.isEmpty())
        return {};
    QString sql = conditions.join(QLatin1String(" AND "));
    if (pinsRow())
        sql += QLatin1String(" OR rowid = :pinned_row");
    return sql;
}

QString Table::orderClause(bool reversed) const
{
    QStringList order;
    for (const OrderKey &key : m_orderKeys) {
        QString part = quoteIdentifier(field(key.column).name());
        if (key.noCase)
            part += QLatin1String(" COLLATE ru_nocase");
        if (key.descending != reversed)
            part += QLatin1String(" DESC");
        order.append(part);
    }
    // Rows of equal keys keep the order of their row ids, here and in memory.
    order.append(reversed ? QStringLiteral("rowid DESC") : QStringLiteral("rowid"));
    return order.join(QLatin1String(", "));
}

void Table::prepareFields()
{
    if (!m_database.tableExists(m_definition.name))
        throw DbError(QStringLiteral("Таблица %1 не найдена").arg(m_definition.name));
}

bool Table::readsOnDemand() const
{
    // A filter rule sees every row, and a pinned row joins the rows: both
    // need the whole reading.
    return m_pageRows > 0 && !(isFiltered() && onFilterRecord) && !pinsRow();
}

void Table::stopReading()
{
    closeCursor();
    m_database.removePendingReader(this);
}

void Table::closeCursor()
{
    if (m_cursor)
        m_cursor->reset();
    m_cursor = nullptr;
}

Statement &Table::prepared(ReadKind kind, const QString &sql)
{
    std::unique_ptr<Statement> &statement = m_reads[kind];
    if (statement && m_readSql[kind] == sql) {
        statement->reset();
        return *statement;
    }
    if (m_cursor == statement.get())
        m_cursor = nullptr;
    statement = std::make_unique<Statement>(m_database, sql);
    m_readSql[kind] = sql;
    return *statement;
}

void Table::readRow(sqlite3_stmt *handle, int row)
{
    const int slot = m_store.acquire();
    m_store.ids[size_t(slot)] = sqlite3_column_int64(handle, 0);
    m_store.fetch(slot, handle, 1, dataFieldCount());
    m_rows[size_t(row)] = slot;
    --m_unreadRows;
}

void Table::fetchRange(int first, int count)
{
    const int total = int(m_rows.size());
    int end = std::min(total, first + count);
    while (first < end && m_rows[size_t(first)] != NotRead)
        ++first;
    while (end > first && m_rows[size_t(end - 1)] != NotRead)
        --end;
    if (first >= end || m_unreadRows <= 0)
        return;
    NamedParams params = selectParams();
    const bool continues = cursorContinues(first);
    const bool far = first > 4 * m_pageRows && total - end > 4 * m_pageRows;
    if (!continues && (readByIds(first, end) || (far && learnRowIds() && readByIds(first, end)))) {
        // Read by their ids.
    } else if (!continues && total - end < first) {
        // Nearer the end: read backwards from it, in the reversed order.
        Statement statement(m_database,
                            selectSql(true) + QLatin1String(" LIMIT :fetch_limit OFFSET :fetch_skip"));
        params.insert(QStringLiteral("fetch_limit"), end - first);
        params.insert(QStringLiteral("fetch_skip"), total - end);
        bindNamed(statement, params);
        for (int row = end - 1; row >= first && statement.step(); --row) {
            if (m_rows[size_t(row)] == NotRead)
                readRow(statement.handle(), row);
        }
    } else {
        if (!continues) {
            m_cursor = &prepared(CursorRead, selectSql() + QLatin1String(" LIMIT -1 OFFSET :fetch_skip"));
            params.insert(QStringLiteral("fetch_skip"), first);
            bindNamed(*m_cursor, params);
            m_cursorRow = first;
        }
        for (; m_cursorRow < end; ++m_cursorRow) {
            if (!m_cursor->step()) {
                closeCursor(); // fewer rows than counted: the rest stay empty
                break;
            }
            if (m_cursorRow >= first && m_rows[size_t(m_cursorRow)] == NotRead)
                readRow(m_cursor->handle(), m_cursorRow);
        }
    }
    if (m_unreadRows <= 0)
        stopReading();
}

bool Table::cursorContinues(int first) const
{
    return m_cursor && m_cursorRow <= first && first - m_cursorRow <= 4 * m_pageRows;
}

void Table::fetchPageFor(int first, int count, int row)
{
    // A page read by the rows' ids costs a look-up of each row: a grid sorted
    // apart from the reading's order (by an amount) shows one row of each
    // page, and reads the few rows around it alone. The rest of the page
    // stays unread until shown.
    if (knowsRowIds() && !isStale() && !cursorContinues(first) && count > RowsReadById) {
        const int from = std::clamp(row - RowsReadById / 2, first, first + count - RowsReadById);
        fetchRange(from, RowsReadById);
        return;
    }
    fetchRange(first, count);
}

bool Table::learnRowIds()
{
    if (knowsRowIds())
        return true;
    if (!m_orderIndexRead || isStale() || ++m_farReads < 2 ||
        m_rows.size() < size_t(LearnFromPages) * size_t(std::max(1, m_pageRows)))
        return false;
    std::vector<qint64> ids = rowIdsInOrder();
    if (ids.size() != m_rows.size()) {
        m_farReads = std::numeric_limits<int>::min(); // no second try within this reading
        return false;
    }
    m_rowIds = std::move(ids);
    return true;
}

bool Table::readByIds(int first, int end)
{
    if (m_rowIds.size() != m_rows.size() || isStale())
        return false;
    // The ids are whole numbers this table read: they go into the text.
    QString ids;
    QHash<qint64, int> rowOf;
    for (int row = first; row < end; ++row) {
        if (m_rows[size_t(row)] != NotRead)
            continue;
        const qint64 id = m_rowIds[size_t(row)];
        if (!ids.isEmpty())
            ids += QLatin1Char(',');
        ids += QString::number(id);
        rowOf.insert(id, row);
    }
    if (rowOf.isEmpty())
        return true;
    QString sql = QStringLiteral("SELECT rowid");
    for (int i = 0; i < dataFieldCount(); ++i)
        sql += QLatin1String(", ") + quoteIdentifier(field(i).name());
    Statement statement(m_database, sql + QLatin1String(" FROM ") + quoteIdentifier(m_definition.name) +
                                        QLatin1String(" WHERE rowid IN (") + ids + QLatin1Char(')'));
    while (statement.step()) {
        const int row = rowOf.value(sqlite3_column_int64(statement.handle(), 0), -1);
        if (row >= 0 && m_rows[size_t(row)] == NotRead)
            readRow(statement.handle(), row);
    }
    return true;
}

bool Table::scanInOrder(const QStringList &columns,
                        const std::function<void(int row, sqlite3_stmt *handle)> &each)
{
    if (!isActive() || !readsOnDemand() || isStale() || m_unreadRows <= 0)
        return false;
    Statement statement(m_database, orderedSelectSql(columns.join(QLatin1String(", "))));
    bindNamed(statement, selectParams());
    const size_t rows = m_rows.size();
    std::vector<qint64> ids;
    ids.reserve(roomFor(rows));
    while (statement.step()) {
        if (ids.size() >= rows)
            return false;
        ids.push_back(sqlite3_column_int64(statement.handle(), 0));
        each(int(ids.size()) - 1, statement.handle());
    }
    if (ids.size() != rows)
        return false;
    m_rowIds = std::move(ids);
    return true;
}

std::optional<bool> Table::scanPlaced(const QStringList &columns,
                                      const std::function<void(int arrival, sqlite3_stmt *handle)> &each,
                                      std::vector<int> &placeOf)
{
    if (!isActive() || !readsOnDemand() || isStale() || m_unreadRows <= 0)
        return false;
    if (!m_orderIndexRead)
        return std::nullopt;
    const size_t rows = m_rows.size();
    Statement statement(m_database, rowidAnd(columns.join(QLatin1String(", "))) + fromWhereSql());
    bindNamed(statement, selectParams());
    placeOf.assign(rows, -1);
    // A whole order not read yet is read beside the pass, on a connection
    // of its own: the two take the time of the longer.
    std::vector<qint64> sideIds;
    size_t idRange = 0;
    std::unique_ptr<SideRead> side = knowsRowIds() ? nullptr : wholeOrderBeside(sideIds, idRange);
    const WholeOrder *whole = side ? nullptr : &wholeOrder(true);
    if (whole && (knowsRowIds() || whole->placeById.empty())) {
        std::vector<qint64> ids = knowsRowIds() ? m_rowIds : rowIdsInOrder();
        if (ids.size() != rows)
            return std::nullopt;
        RowPlaces places(ids);
        int arrival = 0;
        while (statement.step()) {
            const int place = places.take(sqlite3_column_int64(statement.handle(), 0));
            if (place < 0 || size_t(arrival) >= rows)
                return false; // a row not counted, or met twice
            placeOf[size_t(arrival)] = place;
            each(arrival++, statement.handle());
        }
        if (size_t(arrival) != rows)
            return false;
        m_rowIds = std::move(ids);
        return true;
    }
    // The filter's rows placed among the whole table's, kept in order for
    // every filter: the pass alone tells which rows the filter keeps, and
    // one sweep in the table's order numbers them, with no walk of the
    // order's index and no pass for their ids.
    // Each row's id is noted as it comes and its place looked up after the
    // pass, in one sweep: the places lie scattered over the ids' range, and
    // a million of them read between the engine's steps would each wait on
    // memory, where read in a row their waits overlap.
    if (whole)
        idRange = whole->placeById.size(); // below INT_MAX (an array of ints)
    int arrival = 0;
    while (statement.step()) {
        const qint64 id = sqlite3_column_int64(statement.handle(), 0);
        if (id < 0 || size_t(id) >= idRange || size_t(arrival) >= rows)
            return false; // a row not counted
        placeOf[size_t(arrival)] = int(id);
        each(arrival++, statement.handle());
    }
    if (size_t(arrival) != rows)
        return false;
    if (side)
        whole = &wholeOrderFrom(*side, sideIds);
    PlaceMarks kept(whole->ids.size());
    for (int &place : placeOf) {
        const int at = whole->placeOf(place);
        if (at < 0 || !kept.mark(size_t(at)))
            return false; // a row not counted, or met twice
        place = at;
    }
    if (rows == whole->ids.size()) {
        // Every row of the table met once ("Мои счета" over the whole
        // book): each place is its own number, the ids the whole order's.
        withRoom(m_rowIds, whole->ids.size()) = whole->ids;
        return true;
    }
    std::vector<qint64> ids;
    ids.reserve(roomFor(rows));
    kept.forEachMarked([&](size_t at) { ids.push_back(whole->ids[at]); });
    kept.numberMarked(placeOf);
    // Kept for the filter, as placesInTable keeps it: the same rows read
    // again (back from a tab that filters them otherwise) need no pass.
    keepFilter(fromWhereSql(), selectParams(), kept.words());
    m_rowIds = std::move(ids);
    return true;
}

std::optional<std::vector<int>> Table::placesInTable(quint64 &order)
{
    if (!isActive() || !readsOnDemand() || isStale() || m_unreadRows <= 0 || !m_orderIndexRead)
        return std::nullopt;
    const WholeOrder &whole = wholeOrder(true);
    if (whole.placeById.empty())
        return std::nullopt;
    order = whole.stamp;
    const size_t rows = m_rows.size();
    std::vector<int> places;
    if (rows == whole.ids.size()) {
        // The filter keeps as many rows as the table has, so every one of
        // them ("Мои счета" over the whole book): each row is its own place,
        // and no pass of the engine is needed to tell which.
        places.resize(rows);
        std::iota(places.begin(), places.end(), 0);
        if (!knowsRowIds())
            withRoom(m_rowIds, whole.ids.size()) = whole.ids;
        return places;
    }
    places.reserve(rows);
    if (knowsRowIds()) {
        // Kept for the filter too, which a grouped journal's first reading
        // of its rows leaves known: going back to it later needs no pass.
        PlaceMarks kept(whole.ids.size());
        for (qint64 id : m_rowIds) {
            places.push_back(whole.placeOf(id));
            if (places.back() < 0 || !kept.mark(size_t(places.back())))
                return std::nullopt;
        }
        keepFilter(fromWhereSql(), selectParams(), kept.words());
        return places;
    }
    const std::optional<std::vector<quint64>> marks = keptPlaces();
    if (!marks)
        return std::nullopt;
    const PlaceMarks kept(*marks);
    std::vector<qint64> ids;
    ids.reserve(roomFor(rows));
    kept.forEachMarked([&](size_t at) {
        places.push_back(int(at));
        ids.push_back(whole.ids[at]);
    });
    m_rowIds = std::move(ids);
    return places;
}

std::optional<std::vector<quint64>> Table::keptPlaces()
{
    const size_t rows = m_rows.size();
    const QString fromWhere = fromWhereSql();
    const NamedParams params = selectParams();
    std::vector<WholeOrder::KeptFilter> &filters = m_wholeOrder.filters;
    for (auto filter = filters.begin(); filter != filters.end(); ++filter) {
        if (filter->fromWhere == fromWhere && filter->params == params && filter->rows == rows) {
            std::rotate(filter, filter + 1, filters.end()); // the newest last
            return filters.back().marks;
        }
    }
    if (std::optional<std::vector<quint64>> narrowed = narrowedPlaces(fromWhere, params, rows)) {
        keepFilter(fromWhere, params, *narrowed);
        return narrowed;
    }
    // The ids alone, by the engine's cheapest plan, marked by id as they
    // come; then each marked id's place, the ids taken in order: an index's
    // order scatters the ids, and a place looked up for each as it came
    // would mostly miss the processor's cache.
    const WholeOrder &whole = m_wholeOrder;
    const size_t idRange = whole.placeById.size();
    PlaceMarks byId(idRange);
    Statement statement(m_database, rowidAnd(QString()) + fromWhere);
    bindNamed(statement, params);
    size_t seen = 0;
    while (statement.step()) {
        const qint64 id = sqlite3_column_int64(statement.handle(), 0);
        if (id < 0 || size_t(id) >= idRange || ++seen > rows || !byId.mark(size_t(id)))
            return std::nullopt; // a row not counted, or met twice
    }
    if (seen != rows)
        return std::nullopt;
    PlaceMarks kept(whole.ids.size());
    bool placed = true;
    byId.forEachMarked([&](size_t id) {
        const int at = whole.placeById[id];
        placed = placed && at >= 0 && kept.mark(size_t(at));
    });
    if (!placed)
        return std::nullopt; // a row not counted
    keepFilter(fromWhere, params, kept.words());
    return kept.words();
}

std::optional<std::vector<quint64>> Table::narrowedPlaces(const QString &fromWhere, const NamedParams &params,
                                                          size_t rows) const
{
    const std::optional<Narrowing> narrowing =
        m_narrowingOf ? m_narrowingOf(fromWhere, params) : std::optional<Narrowing>();
    if (!narrowing || (!narrowing->outside && !narrowing->leaveOut) || narrowing->rows < 0)
        return std::nullopt;
    const WholeOrder &whole = m_wholeOrder;
    std::optional<PlaceMarks> wide;
    if (size_t(narrowing->rows) == whole.ids.size()) {
        // As many rows as the table has: every one of them.
        wide = PlaceMarks::every(whole.ids.size());
    } else {
        for (const WholeOrder::KeptFilter &filter : whole.filters) {
            if (filter.fromWhere == narrowing->fromWhere && filter.params == narrowing->params &&
                filter.rows == size_t(narrowing->rows))
                wide.emplace(filter.marks);
        }
    }
    if (!wide)
        return std::nullopt;
    if (!narrowing->outside) {
        // What is left of the wider filter's rows must be as many as this
        // filter counts, and none outside the wider filter's.
        std::vector<quint64> marks = wide->words();
        if (!narrowing->leaveOut(whole.stamp, marks) || marks.size() != wide->words().size())
            return std::nullopt;
        size_t left = 0;
        for (size_t word = 0; word < marks.size(); ++word) {
            marks[word] &= wide->words()[word];
            left += size_t(std::popcount(marks[word]));
        }
        return left == rows ? std::optional(std::move(marks)) : std::nullopt;
    }
    for (qint64 id : *narrowing->outside) {
        const int at = whole.placeOf(id);
        if (at < 0 || !wide->unmark(size_t(at)))
            return std::nullopt; // not among the wider filter's rows, or told twice
    }
    // Each id took one row off the wider filter's: the rest must be this one's.
    if (size_t(narrowing->rows) - narrowing->outside->size() != rows)
        return std::nullopt;
    return wide->words();
}

void Table::keepFilter(const QString &fromWhere, const NamedParams &params, const std::vector<quint64> &marks)
{
    std::vector<WholeOrder::KeptFilter> &filters = m_wholeOrder.filters;
    const size_t rows = m_rows.size();
    const bool known = std::any_of(filters.begin(), filters.end(), [&](const WholeOrder::KeptFilter &filter) {
        return filter.fromWhere == fromWhere && filter.params == params && filter.rows == rows;
    });
    if (known || !keptByTheRowsAlone(fromWhere))
        return;
    if (filters.size() >= WholeOrder::KeptFilters)
        filters.erase(filters.begin());
    filters.push_back({fromWhere, params, rows, marks});
}

QString Table::wholeOrderSql() const
{
    return QLatin1String("SELECT rowid FROM ") + quoteIdentifier(m_definition.name) + indexedBySql() +
           QLatin1String(" ORDER BY ") + orderClause();
}

bool Table::wholeOrderCurrent(const QString &sql) const
{
    return m_wholeOrder.read && m_wholeOrder.sql == sql &&
           m_wholeOrder.version == m_database.versionOf({m_definition.name});
}

void Table::keepWholeOrder(const QString &sql, std::vector<qint64> ids)
{
    m_wholeOrder = {};
    m_wholeOrder.ids = std::move(ids);
    static quint64 readings = 0;
    m_wholeOrder.stamp = ++readings;
    m_wholeOrder.sql = sql;
    m_wholeOrder.version = m_database.versionOf({m_definition.name});
    m_wholeOrder.read = true;
}

std::unique_ptr<SideRead> Table::wholeOrderBeside(std::vector<qint64> &ids, size_t &idRange)
{
    const QString sql = wholeOrderSql();
    if (wholeOrderCurrent(sql))
        return nullptr;
    // Only ids an array of places holds: the pass notes each as it comes
    // and places it once the order is there.
    const QString table = quoteIdentifier(m_definition.name);
    Statement bounds(
        m_database,
        QStringLiteral("SELECT (SELECT min(rowid) FROM %1), (SELECT max(rowid) FROM %1)").arg(table));
    if (!bounds.step() || bounds.isNull(0) || bounds.int64(0) < 0 ||
        bounds.int64(1) > qint64(m_rows.size()) * 4 + 4096)
        return nullptr;
    idRange = size_t(bounds.int64(1)) + 1;
    ids.reserve(m_rows.size());
    auto side = std::make_unique<SideRead>(m_database, [sql, &ids](sqlite3 *connection) {
        SideStatement ordered(connection, sql);
        while (ordered.step())
            ids.push_back(sqlite3_column_int64(ordered.handle(), 0));
        return ordered.done();
    });
    return side->started() ? std::move(side) : nullptr;
}

const Table::WholeOrder &Table::wholeOrderFrom(SideRead &side, std::vector<qint64> &ids)
{
    if (!side.finish())
        return wholeOrder(true); // read here instead
    keepWholeOrder(wholeOrderSql(), std::move(ids));
    return wholeOrder(true);
}

const Table::WholeOrder &Table::wholeOrder(bool placed)
{
    const QString sql = wholeOrderSql();
    if (!wholeOrderCurrent(sql)) {
        std::vector<qint64> ids;
        ids.reserve(m_rows.size());
        Statement ordered(m_database, sql);
        while (ordered.step())
            ids.push_back(sqlite3_column_int64(ordered.handle(), 0));
        keepWholeOrder(sql, std::move(ids));
    }
    // The places by id only for those who place rows by them: a flat
    // journal's reading of its ids needs none.
    if (placed && !m_wholeOrder.placesRead) {
        m_wholeOrder.placesRead = true;
        m_wholeOrder.placeById = placesById(m_wholeOrder.ids);
    }
    return m_wholeOrder;
}

bool Table::orderIndexHolds(const QStringList &columns) const
{
    const IndexDef *index = m_orderIndexRead ? orderIndex() : nullptr;
    if (!index || columns.isEmpty())
        return false;
    for (const QString &column : columns) {
        if (std::none_of(index->fields.begin(), index->fields.end(),
                         [&column](const QString &field) { return quoteIdentifier(field) == column; }))
            return false;
    }
    return true;
}

std::optional<bool> Table::scanByOrderIndex(const QStringList &columns,
                                            const std::function<void(int row, sqlite3_stmt *handle)> &each)
{
    if (!isActive() || !readsOnDemand() || isStale() || m_unreadRows <= 0)
        return false;
    if (!orderIndexHolds(columns))
        return std::nullopt;
    const size_t rows = m_rows.size();
    // Row ids from 1 to as many as the rows counted: the table holds no
    // other row, and the filter keeps each. Else the rows kept are known by
    // their ids.
    Statement span(m_database,
                   QLatin1String("SELECT MIN(rowid), MAX(rowid) FROM ") + quoteIdentifier(m_definition.name));
    const bool everyRow = span.step() && span.int64(0) == 1 && span.int64(1) == qint64(rows);
    std::vector<qint64> ids;
    if (!everyRow) {
        ids = knowsRowIds() ? m_rowIds : rowIdsInOrder();
        if (ids.size() != rows)
            return std::nullopt;
    } else {
        ids.reserve(roomFor(rows));
    }
    // The whole index in the rows' order, as rowIdsInOrder walks it: the
    // rows counted come in the same order among the others.
    Statement statement(m_database, QLatin1String("SELECT rowid, ") + columns.join(QLatin1String(", ")) +
                                        QLatin1String(" FROM ") + quoteIdentifier(m_definition.name) +
                                        indexedBySql() + QLatin1String(" ORDER BY ") + orderClause());
    size_t next = 0;
    while (next < rows && statement.step()) {
        const qint64 id = sqlite3_column_int64(statement.handle(), 0);
        if (everyRow)
            ids.push_back(id);
        else if (id != ids[next])
            continue; // a row the filter leaves out
        each(int(next), statement.handle());
        ++next;
    }
    if (next != rows || (everyRow && statement.step()))
        return false;
    m_rowIds = std::move(ids);
    return true;
}

bool Table::ordersRowsByBytesOf(const QString &name) const
{
    if (!isActive() || !readsOnDemand() || isStale() || m_unreadRows <= 0 || m_orderKeys.empty())
        return false;
    const OrderKey &key = m_orderKeys.front();
    if (key.descending || key.noCase || field(key.column).name() != name)
        return false;
    // The engine orders texts by their bytes only under the plain collation:
    // then rows that share their first bytes lie together, and the runs
    // follow each other as those bytes do.
    const QByteArray table = m_definition.name.toUtf8();
    const char *collation = nullptr;
    return sqlite3_table_column_metadata(m_database.handle(), nullptr, table.constData(),
                                         name.toUtf8().constData(), nullptr, &collation, nullptr, nullptr,
                                         nullptr) == SQLITE_OK &&
           collation && sqlite3_stricmp(collation, "BINARY") == 0;
}

std::optional<std::vector<Table::LeadingTextRun>> Table::runsByLeadingText(const QString &name, int bytes)
{
    if (bytes <= 0 || !ordersRowsByBytesOf(name))
        return std::nullopt;
    Statement statement(m_database,
                        QLatin1String("SELECT ") + quoteIdentifier(name) + QLatin1Char(' ') + fromWhereSql());
    bindNamed(statement, selectParams());
    // Rows met in an index's order mostly follow one of the same run, and
    // the next run met is mostly the next one known (the next day of an
    // account): either is at hand; any other is looked up among those met.
    std::map<std::string, qint64> counts;
    auto last = counts.end();
    const auto starts = [bytes](const std::string &run, const char *text) {
        return std::memcmp(run.data(), text, size_t(bytes)) == 0;
    };
    sqlite3_stmt *handle = statement.handle();
    while (statement.step()) {
        if (sqlite3_column_type(handle, 0) != SQLITE_TEXT)
            return std::nullopt;
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(handle, 0));
        if (sqlite3_column_bytes(handle, 0) < bytes)
            return std::nullopt;
        if (last == counts.end() || !starts(last->first, text)) {
            const auto next = last == counts.end() ? last : std::next(last);
            last = next != counts.end() && starts(next->first, text)
                       ? next
                       : counts.try_emplace(std::string(text, size_t(bytes)), 0).first;
        }
        ++last->second;
    }
    // std::string orders its bytes as the engine does, unsigned.
    std::vector<LeadingTextRun> runs;
    runs.reserve(counts.size());
    qint64 first = 0;
    for (const auto &[text, count] : counts) {
        runs.push_back({int(first), QByteArray(text.data(), qsizetype(text.size()))});
        first += count;
    }
    if (first != qint64(m_rows.size()))
        return std::nullopt;
    return runs;
}

qint64 Table::countStartingWith(const QString &name, const QByteArray &leading)
{
    if (leading.isEmpty() ||
        std::any_of(leading.begin(), leading.end(), [](char c) { return uchar(c) >= 0x7f; }))
        return -1;
    // The texts from `leading` up to the first beyond every text that
    // starts with it: `leading` with its last byte raised.
    QByteArray beyond = leading;
    beyond.back() = char(beyond.back() + 1);
    const QString column = quoteIdentifier(name);
    const QString where = whereSql();
    Statement count(m_database,
                    QLatin1String("SELECT COUNT(*) FROM ") + quoteIdentifier(m_definition.name) +
                        QLatin1String(" WHERE ") +
                        (where.isEmpty() ? QString() : QLatin1Char('(') + where + QLatin1String(") AND ")) +
                        column + QLatin1String(" >= :leading_from AND ") + column +
                        QLatin1String(" < :leading_beyond"));
    NamedParams params = selectParams();
    params.insert(QStringLiteral("leading_from"), QString::fromLatin1(leading));
    params.insert(QStringLiteral("leading_beyond"), QString::fromLatin1(beyond));
    bindNamed(count, params);
    return count.step() ? count.int64(0) : 0;
}

void Table::scanRowsOf(const std::vector<qint64> &ids, const QStringList &columns,
                       const std::function<void(qint64 id, sqlite3_stmt *handle)> &each)
{
    QStringList listed;
    for (qint64 id : ids)
        listed.append(QString::number(id));
    const QString where = whereSql();
    Statement statement(
        m_database, rowidAnd(columns.join(QLatin1String(", "))) + QLatin1String("FROM ") +
                        quoteIdentifier(m_definition.name) + QLatin1String(" WHERE ") +
                        (where.isEmpty() ? QString() : QLatin1Char('(') + where + QLatin1String(") AND ")) +
                        QLatin1String("rowid IN (") + listed.join(QLatin1Char(',')) +
                        QLatin1String(") ORDER BY ") + orderClause());
    bindNamed(statement, selectParams());
    while (statement.step())
        each(sqlite3_column_int64(statement.handle(), 0), statement.handle());
}

std::optional<std::vector<int>> Table::readRowsOf(const QSet<qint64> &ids)
{
    if (readsOnDemand() || pinsRow())
        return std::nullopt;
    QStringList listed;
    for (qint64 id : ids)
        listed.append(QString::number(id));
    const QString where = whereSql();
    Statement statement(
        m_database, rowidAnd(dataColumnsSql()) + QLatin1String("FROM ") + quoteIdentifier(m_definition.name) +
                        QLatin1String(" WHERE ") +
                        (where.isEmpty() ? QString() : QLatin1Char('(') + where + QLatin1String(") AND ")) +
                        QLatin1String("rowid IN (") + listed.join(QLatin1Char(',')) + QLatin1Char(')'));
    bindNamed(statement, selectParams());
    sqlite3_stmt *handle = statement.handle();
    std::vector<int> taken;
    while (statement.step()) {
        const int slot = m_store.acquire();
        m_store.ids[size_t(slot)] = sqlite3_column_int64(handle, 0);
        m_store.fetch(slot, handle, 1, dataFieldCount());
        if (acceptFetched(slot))
            taken.push_back(slot);
        else
            m_store.release(slot);
    }
    return taken;
}

std::vector<qint64> Table::rowIdsInOrder()
{
    // Every row of the table in order, from the order's index alone; when
    // the filter leaves some out, those it keeps, found the engine's
    // cheapest way (an index of the fields it reads).
    std::vector<qint64> ids = wholeOrder(false).ids;
    if (ids.size() == m_rows.size() || ids.empty())
        return ids; // the filter keeps every row
    const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
    if (*low < 0 || *high > qint64(ids.size()) * 4 + 4096)
        return {};
    std::vector<char> kept(size_t(*high) + 1, 0);
    Statement selected(m_database, QLatin1String("SELECT rowid ") + fromWhereSql());
    bindNamed(selected, selectParams());
    while (selected.step()) {
        const qint64 id = sqlite3_column_int64(selected.handle(), 0);
        if (id < 0 || id > *high)
            return {};
        kept[size_t(id)] = 1;
    }
    std::erase_if(ids, [&kept](qint64 id) { return !kept[size_t(id)]; });
    return ids;
}

std::vector<qint64> Table::takeRowIds()
{
    return knowsRowIds() ? std::exchange(m_rowIds, {}) : std::vector<qint64>();
}

bool Table::setRowIds(std::vector<qint64> ids)
{
    if (!isActive() || !readsOnDemand() || isStale() || ids.size() != m_rows.size() || ids.empty())
        return false;
    m_rowIds = std::move(ids);
    return true;
}

int Table::carryRowIds(std::vector<qint64> ids, const QSet<qint64> &written)
{
    // The rows not written keep their places and stay in or out of the
    // reading only when what keeps them is their own fields alone.
    if (!isActive() || !readsOnDemand() || isStale() || m_rows.empty() || written.isEmpty() ||
        written.size() > CarriedWrites || !keptByTheRowsAlone(fromWhereSql()))
        return -1;
    std::vector<qint64> listed(written.begin(), written.end());
    std::sort(listed.begin(), listed.end());
    // Each written row out of its old place; the place stays to be checked.
    std::vector<size_t> places;
    size_t staying = 0;
    const size_t rowsBefore = ids.size();
    for (const qint64 id : ids) {
        if (id < listed.front() || id > listed.back() ||
            !std::binary_search(listed.begin(), listed.end(), id))
            ids[staying++] = id;
        else if (places.empty() || places.back() != staying)
            places.push_back(staying);
    }
    ids.resize(staying);
    // Those the reading keeps now, each put in its place.
    std::vector<qint64> kept;
    scanRowsOf(listed, {}, [&kept](qint64 id, sqlite3_stmt *) { kept.push_back(id); });
    if (ids.size() + kept.size() != m_rows.size())
        return -1;
    if (ids.capacity() < m_rows.size())
        ids.reserve(roomFor(m_rows.size()));
    for (const qint64 id : kept) {
        const size_t at = placeAmong(ids, id);
        ids.insert(ids.begin() + std::ptrdiff_t(at), id);
        for (size_t &place : places)
            place += place > at ? 1 : 0;
        places.push_back(at);
    }
    // The rows read so far are the ones carried to their places, and the
    // engine puts the rows around each place in the same order.
    for (size_t row = 0; row < m_rows.size(); ++row) {
        const int slot = m_rows[row];
        if (slot != NotRead && m_store.ids[size_t(slot)] != ids[row])
            return -1;
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    if (!standInOrder(ids, places))
        return -1;
    m_rowIds = std::move(ids);
    // One row written, none before it: a row added, every other one where
    // it stood.
    const bool added = written.size() == 1 && kept.size() == 1 && rowsBefore + 1 == m_rowIds.size();
    return added ? int(places.front()) : -1;
}

size_t Table::placeAmong(const std::vector<qint64> &ids, qint64 id)
{
    Statement &first = cached(QLatin1String("SELECT rowid FROM ") + quoteIdentifier(m_definition.name) +
                              QLatin1String(" WHERE rowid IN (:one, :other) ORDER BY ") + orderClause() +
                              QLatin1String(" LIMIT 1"));
    size_t low = 0, high = ids.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        first.reset();
        first.bind(QStringLiteral("one"), ids[middle]);
        first.bind(QStringLiteral("other"), id);
        if (first.step() && first.int64(0) == ids[middle])
            low = middle + 1;
        else
            high = middle;
    }
    first.reset();
    return low;
}

bool Table::standInOrder(const std::vector<qint64> &ids, const std::vector<size_t> &places)
{
    std::vector<qint64> around;
    size_t next = 0; // the first place not taken yet
    for (const size_t place : places) {
        for (size_t near = std::max(next, place == 0 ? 0 : place - 1); near <= place + 1 && near < ids.size();
             next = ++near)
            around.push_back(ids[near]);
    }
    std::vector<qint64> found;
    scanRowsOf(around, {}, [&found](qint64 id, sqlite3_stmt *) { found.push_back(id); });
    return found == around;
}

bool Table::identifiesRow(const QList<int> &columns) const
{
    if (m_definition.primaryKey.isEmpty())
        return false;
    for (const QString &name : m_definition.primaryKey) {
        const Field *key = findField(name);
        if (!key || !columns.contains(key->index()))
            return false;
    }
    return true;
}

std::optional<int> Table::positionOfKey(const QVariantList &key, bool fromEnd) const
{
    if (!readsOnDemand() || key.size() != 1)
        return std::nullopt;
    if (knowsRowIds() && !isStale()) {
        // The rows' ids in order are the rows: no count of the engine.
        const qint64 id = key.first().toLongLong();
        const auto at = std::find(m_rowIds.begin(), m_rowIds.end(), id);
        return at == m_rowIds.end() ? -1 : int(at - m_rowIds.begin());
    }
    // The row's own order keys, if the rows include it at all.
    const QString where = whereSql();
    const QString from = QLatin1String("FROM ") + quoteIdentifier(m_definition.name) +
                         QLatin1String(" WHERE ") +
                         (where.isEmpty() ? QString() : QLatin1Char('(') + where + QLatin1String(") AND "));
    QStringList columns;
    for (const OrderKey &order : m_orderKeys)
        columns.append(quoteIdentifier(field(order.column).name()));
    columns.append(QStringLiteral("rowid"));
    NamedParams params = selectParams();
    params.insert(QStringLiteral("position_row"), key.first());
    Statement row(m_database, QLatin1String("SELECT ") + columns.join(QLatin1String(", ")) +
                                  QLatin1Char(' ') + from + QLatin1String("rowid = :position_row"));
    bindNamed(row, params);
    if (!row.step())
        return -1;
    // The rows on the counted side of it: those before it in the order (or
    // after it), as an OR of "equal on the keys before, beyond on this one".
    // SQLite puts an empty value first, and keeps it out of comparisons.
    QStringList either;
    QString equalSoFar;
    for (int i = 0; i < columns.size(); ++i) {
        const bool isRowId = i == columns.size() - 1;
        const OrderKey order = isRowId ? OrderKey{-1, false, false} : m_orderKeys[size_t(i)];
        QString column = columns[i];
        if (order.noCase)
            column += QLatin1String(" COLLATE ru_nocase");
        QVariant value;
        readColumn(row.handle(), i, value);
        const QString name = QStringLiteral(":position_%1").arg(i);
        params.insert(name.mid(1), value);
        // Beyond: greater in the order's sense when counting from the end.
        const bool greater = order.descending != fromEnd;
        QString beyond;
        if (!value.isValid())
            beyond = greater ? columns[i] + QLatin1String(" IS NOT NULL") : QString();
        else if (greater)
            beyond = column + QLatin1String(" > ") + name;
        else
            beyond = QLatin1Char('(') + columns[i] + QLatin1String(" IS NULL OR ") + column +
                     QLatin1String(" < ") + name + QLatin1Char(')');
        if (!beyond.isEmpty())
            either.append(QLatin1Char('(') + equalSoFar + beyond + QLatin1Char(')'));
        equalSoFar += value.isValid() ? QString(column + QLatin1String(" = ") + name)
                                      : QString(columns[i] + QLatin1String(" IS NULL"));
        equalSoFar += QLatin1String(" AND ");
    }
    if (either.isEmpty())
        return fromEnd ? int(m_rows.size()) - 1 : 0;
    Statement count(m_database, QLatin1String("SELECT COUNT(*) ") + from + QLatin1Char('(') +
                                    either.join(QLatin1String(" OR ")) + QLatin1Char(')'));
    bindNamed(count, params);
    const int beyondRows = count.step() ? int(count.int64(0)) : 0;
    const int position = fromEnd ? int(m_rows.size()) - 1 - beyondRows : beyondRows;
    if (position < 0 || position >= int(m_rows.size()))
        return std::nullopt; // not the rows counted: let the caller read them
    return position;
}

int Table::countRows()
{
    if (m_rowCounter) {
        if (const std::optional<qint64> rows = m_rowCounter())
            return int(*rows);
    }
    return countSelected();
}

int Table::countSelected(bool wholeTableRead)
{
    // Most of the table chosen: one pass over it costs less than an index
    // that hardly narrows and a lookup of every row it names.
    QString from = QLatin1String("FROM ") + quoteIdentifier(m_definition.name);
    if (wholeTableRead)
        from += QLatin1String(" NOT INDEXED");
    if (const QString where = whereSql(); !where.isEmpty())
        from += QLatin1String(" WHERE ") + where;
    Statement &count = prepared(CountRead, QLatin1String("SELECT COUNT(*) ") + from);
    bindNamed(count, selectParams());
    const int rows = count.step() ? int(count.int64(0)) : 0;
    count.reset();
    return rows;
}

bool Table::countIsCheap()
{
    // The engine counts from an index alone: a fraction of reading the rows.
    Statement plan(m_database, QLatin1String("EXPLAIN QUERY PLAN SELECT COUNT(*) ") + fromWhereSql());
    bindNamed(plan, selectParams());
    bool covered = false;
    while (plan.step()) {
        const QString detail = plan.value(3).toString();
        if (!detail.contains(QLatin1String("COVERING INDEX")))
            return false;
        covered = true;
    }
    return covered;
}

void Table::fetchRows()
{
    stopReading();
    m_rowIds.clear();
    m_farReads = 0;
    m_orderIndexRead = false;
    if (hasMasterLink() && linkedKey().isEmpty())
        return; // no master row, no detail rows
    if (readsOnDemand()) {
        fetchRowsOnDemand();
        return;
    }
    // Texts ordered case-free are sorted here, each folded once: the
    // engine's collation folds both texts at every comparison, which cost
    // the two thousand clients of a large book tens of milliseconds a read.
    const bool foldOnce = orderFolded();
    Statement &statement = prepared(WholeRead, foldOnce ? unsortedSelectSql() : selectSql());
    // Reset however the reading ends (a filter rule may throw), so that the
    // kept statement holds nothing of the book.
    const auto done = qScopeGuard([&statement] { statement.reset(); });
    bindNamed(statement, selectParams());

    sqlite3_stmt *handle = statement.handle();
    const int columns = dataFieldCount();
    while (statement.step()) {
        const int slot = m_store.acquire();
        m_store.ids[size_t(slot)] = sqlite3_column_int64(handle, 0);
        m_store.fetch(slot, handle, 1, columns);
        if (!acceptFetched(slot)) {
            m_store.release(slot);
            continue;
        }
        m_rows.push_back(slot);
    }
    if (foldOnce)
        sortFetchedRows();
}

void Table::fetchRowsOnDemand()
{
    // The first page now, its statement kept open for the next; a result
    // that ends within it is the whole reading. A longer one is counted,
    // and each of its other pages read when needed. A count known
    // beforehand says how the pages are best read, the first one too.
    // (A table of a few pages sorts in no time: its count is asked once
    // its first page is full, as usual.)
    const qint64 tableRows = m_indexName.isEmpty() ? 0 : rowsEstimate();
    const bool large = tableRows > qint64(m_pageRows) * OrderIndexShare;
    qint64 counted = large && m_rowCounter ? m_rowCounter().value_or(-1) : -1;
    // A selection the counter cannot tell is counted first when an index
    // alone counts it, or when it is wide: sorting one that keeps much of
    // a large table (the expense rows of every account, an article folder)
    // writes the whole of it to disk before the first row, where walking
    // the order's index reads a page. A narrow one is read as before.
    if (large && counted < 0) {
        if (countIsCheap()) {
            counted = countSelected();
        } else if (const std::optional<qint64> chosen = chosenAmongFirstInOrder();
                   chosen && *chosen >= m_pageRows) {
            counted = countSelected(*chosen * 2 >= probeRows());
        }
    }
    if (counted > m_pageRows && readOnDemandByKnownIds(int(counted)))
        return;
    m_orderIndexRead = counted >= 0 && orderIndexPays(counted, tableRows);
    m_cursor = &prepared(CursorRead, selectSql() + QLatin1String(" LIMIT -1 OFFSET :fetch_skip"));
    NamedParams params = selectParams();
    params.insert(QStringLiteral("fetch_skip"), 0);
    bindNamed(*m_cursor, params);
    for (m_cursorRow = 0; m_cursorRow < m_pageRows; ++m_cursorRow) {
        if (!m_cursor->step()) {
            closeCursor();
            return;
        }
        m_rows.push_back(NotRead);
        ++m_unreadRows;
        readRow(m_cursor->handle(), m_cursorRow);
    }
    const int rows = counted >= 0 ? int(counted) : countRows();
    if (rows <= m_pageRows) {
        closeCursor();
        return;
    }
    m_orderIndexRead = m_orderIndexRead || (large && orderIndexPays(rows, tableRows));
    m_rows.resize(size_t(rows), NotRead);
    m_unreadRows = rows - m_pageRows;
    // A write on the connection leaves the rows read so far as they are
    // and makes the dataset stale (see Dataset::setFetchOnDemand).
    m_database.addPendingReader(this, [this] {
        becomeStale();
        closeCursor();
    });
}

std::optional<std::vector<Table::PlainOrderKey>> Table::plainOrderKeys() const
{
    std::vector<PlainOrderKey> keys;
    for (const OrderKey &key : m_orderKeys) {
        if (key.noCase)
            return std::nullopt;
        keys.push_back({quoteIdentifier(field(key.column).name()), key.descending});
    }
    return keys;
}

bool Table::readOnDemandByKnownIds(int rows)
{
    std::optional<std::vector<qint64>> ids = m_rowIdsSource ? m_rowIdsSource() : std::nullopt;
    if (!ids || ids->size() != size_t(rows))
        return false;
    m_rows.assign(size_t(rows), NotRead);
    m_unreadRows = rows;
    m_rowIds = std::move(*ids);
    m_database.addPendingReader(this, [this] {
        becomeStale();
        closeCursor();
    });
    fetchRange(0, m_pageRows);
    return true;
}

void Table::setSeekOutsideFilter(bool seek)
{
    if (seek && hasMasterLink())
        throw DbError(QStringLiteral("Набор данных %1 подчинён главному: поиск вне фильтра невозможен")
                          .arg(displayName()));
    m_seeking = seek;
    if (!seek)
        m_pinnedId = 0;
}

bool Table::pinsRow() const
{
    return m_seeking && m_pinnedId > 0 && !hasMasterLink();
}

QString Table::seekSql(const QString &what, const QList<int> &columns, const QVariantList &wanted,
                       bool caseSensitive) const
{
    QStringList conditions;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const Field &column = field(columns[i]);
        QString condition = quoteIdentifier(column.name());
        if (!wanted[i].isValid()) {
            condition += QLatin1String(" IS NULL");
        } else {
            condition += QStringLiteral(" = ?");
            if (!caseSensitive && isText(column.type()))
                condition += QLatin1String(" COLLATE ru_nocase");
        }
        conditions.append(condition);
    }
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
        .arg(what, quoteIdentifier(m_definition.name), conditions.join(QLatin1String(" AND ")),
             orderClause());
}

qint64 Table::seekKey(const QList<int> &columns, const QVariantList &wanted, bool caseSensitive) const
{
    if (!isActive() || hasMasterLink())
        return 0;
    Statement statement(m_database, seekSql(QStringLiteral("rowid"), columns, wanted, caseSensitive));
    int position = 1;
    for (const QVariant &value : wanted) {
        if (value.isValid())
            statement.bind(position++, value);
    }
    return statement.step() ? statement.int64(0) : 0;
}

std::optional<QVariantList> Table::seekValues(const QList<int> &columns, const QVariantList &wanted,
                                              bool caseSensitive, const QList<int> &resultColumns) const
{
    if (!isActive() || hasMasterLink() || resultColumns.isEmpty())
        return std::nullopt;
    QStringList names;
    for (int column : resultColumns)
        names.append(quoteIdentifier(field(column).name()));
    Statement statement(m_database, seekSql(names.join(QLatin1String(", ")), columns, wanted, caseSensitive));
    int position = 1;
    for (const QVariant &value : wanted) {
        if (value.isValid())
            statement.bind(position++, value);
    }
    if (!statement.step())
        return std::nullopt;
    QVariantList values;
    for (qsizetype i = 0; i < resultColumns.size(); ++i) {
        QVariant value;
        readColumn(statement.handle(), int(i), value);
        values.append(value);
    }
    return values;
}

void Table::releaseResources()
{
    stopReading();
    m_statements.clear();
    for (std::unique_ptr<Statement> &read : m_reads)
        read.reset();
}

Statement &Table::cached(const QString &sql)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end())
        it = m_statements.emplace(sql, std::make_unique<Statement>(m_database, sql)).first;
    it->second->reset();
    return *it->second;
}

qint64 Table::writeInsert(std::vector<QVariant> &buffer)
{
    m_rowIds.clear();
    // Every data field is written, except an empty counter that the engine fills.
    int autoIncColumn = -1;
    for (int column = 0; column < dataFieldCount(); ++column) {
        if (field(column).type() == FieldType::AutoInc && !buffer[size_t(column)].isValid())
            autoIncColumn = column;
    }
    QString &sql = autoIncColumn >= 0 ? m_insertWithoutCounter : m_insertAll;
    if (sql.isEmpty()) {
        QStringList names;
        QStringList marks;
        for (int column = 0; column < dataFieldCount(); ++column) {
            if (column == autoIncColumn)
                continue;
            names.append(quoteIdentifier(field(column).name()));
            marks.append(QStringLiteral("?"));
        }
        const QString table = quoteIdentifier(m_definition.name);
        sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    }
    Statement &statement = cached(sql);
    int position = 1;
    for (int column = 0; column < dataFieldCount(); ++column) {
        if (column != autoIncColumn)
            statement.bind(position++, buffer[size_t(column)]);
    }
    statement.step();
    statement.reset();
    const qint64 id = m_database.lastInsertId();
    if (autoIncColumn >= 0)
        buffer[size_t(autoIncColumn)] = QVariant(id); // the new key is in the row before afterPost runs
    return id;
}

void Table::writeUpdate(qint64 id, const std::vector<QVariant> &buffer, const std::vector<int> &columns)
{
    m_rowIds.clear();
    if (columns.empty())
        return;
    QStringList sets;
    for (int column : columns)
        sets.append(quoteIdentifier(field(column).name()) + QLatin1String("=?"));
    Statement &statement = cached(QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?")
                                      .arg(quoteIdentifier(m_definition.name), sets.join(QLatin1Char(','))));
    int position = 1;
    for (int column : columns)
        statement.bind(position++, buffer[size_t(column)]);
    statement.bind(position, QVariant(id));
    statement.step();
    statement.reset();
    if (m_database.changes() == 0)
        throw DbError(QStringLiteral("Запись таблицы %1 не найдена: её удалили").arg(m_definition.name));
}

void Table::writeDelete(qint64 id)
{
    m_rowIds.clear();
    Statement &statement =
        cached(QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(quoteIdentifier(m_definition.name)));
    statement.bind(1, QVariant(id));
    statement.step();
    statement.reset();
}

} // namespace db
