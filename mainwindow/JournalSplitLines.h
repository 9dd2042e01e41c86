#pragma once
// The receipt lines of the journal's operations, read once for the journal
// grid's detail level: every line with its article, the article's group,
// price, quantity, amount and note, by operation. Reading the lines of the
// shown operations in one statement is far cheaper than a query per expanded
// row, and the grid asks for them only while the lines are shown.
#include "Database.h"

#include <QHash>
#include <QString>
#include <vector>

struct JournalSplitLine {
    QString article; // "NOpText"
    QString group;   // "NOpGroupText": the article's folder
    double pay = 0;  // price
    double count = 0;
    QString note;                                 // "Descript"
    double amount() const { return pay * count; } // "Pay_and_Kol"
};

class JournalSplitLines {
public:
    // Reads the receipt lines of the operations that `operationsSql` (a
    // SELECT with an "ID_NOP_M" column, with its parameters) gives; every
    // line of the data file when it is empty. Throws db::DbError.
    void load(db::Database &database, const QString &operationsSql = QString(),
              const db::NamedParams &params = {});
    void clear();
    bool isLoaded() const { return m_loaded; }
    const std::vector<JournalSplitLine> &linesOf(qint64 operationId) const;
    int countOf(qint64 operationId) const { return int(linesOf(operationId).size()); }
    // The operations whose lines are held.
    int operationCount() const { return int(m_lines.size()); }

private:
    QHash<qint64, std::vector<JournalSplitLine>> m_lines;
    bool m_loaded = false;
};
