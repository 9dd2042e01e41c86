/*
 * Holds receipt lines in memory, grouped by operation, so that a lookup needs no query. Loading
 * replaces everything held before, and clearing also drops the loaded mark. A list handed out by
 * linesOf is a reference into this store, so it must not be kept across the next load or clear.
 */
#include "JournalSplitLines.h"

#include "Database.h"

void JournalSplitLines::load(db::Database &database, const QString &operationsSql,
                             const db::NamedParams &params)
{
    // Collected apart from m_lines, so an exception while reading leaves the previous lines in
    // place.
    QHash<qint64, std::vector<JournalSplitLine>> lines;
    // The lines of the shown operations only, through the lines' index by
    // operation: the whole table can be many years of receipts.
    const QString shown =
        operationsSql.isEmpty()
            ? QString()
            : QStringLiteral("WHERE s.\"Id_NOP_M\" IN (SELECT \"ID_NOP_M\" FROM (%1)) ").arg(operationsSql);
    // The left joins keep lines whose article or parent group is missing. The sort order survives
    // inside each operation because lines are appended as read.
    db::Statement statement(database,
                            QStringLiteral("SELECT s.\"Id_NOP_M\", n.\"DESCR\", p.\"DESCR\", s.\"Pay\", "
                                           "s.\"CountPay\", s.\"Descript\" FROM \"Split\" s "
                                           "LEFT JOIN \"NOp\" n ON n.\"ID_NOP\" = s.\"Id_NOP\" "
                                           "LEFT JOIN \"NOp\" p ON p.\"ID_NOP\" = n.\"ID_PARENT\" %1"
                                           "ORDER BY s.\"Id_NOP_M\", s.\"Id_Trade\", s.\"Id_Split\"")
                                .arg(shown));
    statement.bindAll(params);
    while (statement.step()) {
        JournalSplitLine line;
        line.article = statement.text(1);
        line.group = statement.text(2);
        line.pay = statement.real(3);
        line.count = statement.real(4);
        line.note = statement.text(5);
        lines[statement.int64(0)].push_back(std::move(line));
    }
    m_lines = std::move(lines);
    m_loaded = true;
}

void JournalSplitLines::clear()
{
    m_lines.clear();
    m_loaded = false;
}

const std::vector<JournalSplitLine> &JournalSplitLines::linesOf(qint64 operationId) const
{
    // Static, so the returned reference stays valid for operations without lines.
    static const std::vector<JournalSplitLine> none;
    const auto found = m_lines.constFind(operationId);
    return found == m_lines.constEnd() ? none : *found;
}
