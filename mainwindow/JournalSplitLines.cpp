#include "JournalSplitLines.h"

#include "Database.h"

void JournalSplitLines::load(db::Database &database)
{
    QHash<qint64, std::vector<JournalSplitLine>> lines;
    db::Statement statement(database,
                            QStringLiteral("SELECT s.\"Id_NOP_M\", n.\"DESCR\", p.\"DESCR\", s.\"Pay\", "
                                           "s.\"CountPay\", s.\"Descript\" FROM \"Split\" s "
                                           "LEFT JOIN \"NOp\" n ON n.\"ID_NOP\" = s.\"Id_NOP\" "
                                           "LEFT JOIN \"NOp\" p ON p.\"ID_NOP\" = n.\"ID_PARENT\" "
                                           "ORDER BY s.\"Id_NOP_M\", s.\"Id_Trade\", s.\"Id_Split\""));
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
    static const std::vector<JournalSplitLine> none;
    const auto found = m_lines.constFind(operationId);
    return found == m_lines.constEnd() ? none : *found;
}
