#pragma once
// Copying journal rows out of the grid: the shown columns in the order the
// user placed them, amounts as plain numbers (no thousands separators) so a
// spreadsheet reads them, and the clipboard given both text and HTML.
#include <QList>
#include <QStringList>

class QHeaderView;
namespace ui {
class DatasetModel;
}

namespace journalclipboard {

struct Table {
    QStringList header;
    QList<QStringList> rows;
};

// The given journal rows (rows of the model's dataset) under the header's
// shown columns; empty while the dataset is closed.
Table collect(const QHeaderView &header, const ui::DatasetModel &model, const QList<int> &rows);
// The tab-separated text and the HTML table of the rows.
QString text(const Table &table);
QString html(const Table &table);
// Puts both forms on the system clipboard.
void put(const Table &table);

} // namespace journalclipboard
