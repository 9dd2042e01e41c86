/*
 * Carries journal rows to the clipboard in two stages. First collect() asks the header which
 * columns to take and reads the rows into a Table of plain strings; then put() renders that Table
 * through text() and html() and hands both to the clipboard. A collected Table holds no link to
 * the dataset, so it can still be put after the journal closes.
 */
#include "JournalGridClipboard.h"

#include "Dataset.h"
#include "DatasetModel.h"
#include "JournalRules.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMimeData>

namespace journalclipboard {

Table collect(const QHeaderView &header, const ui::DatasetModel &model, const QList<int> &rows)
{
    Table table;
    db::Dataset *set = model.dataset();
    if (!set || !set->isActive())
        return table;
    QList<int> columns;
    // With logical column 3 dragged to the front, visual 0 gives 3, so it leads the captions and
    // the cells alike.
    for (int visual = 0; visual < header.count(); ++visual) {
        const int column = header.logicalIndex(visual);
        if (!header.isSectionHidden(column))
            columns << column;
    }
    for (int column : columns)
        table.header << model.headerData(column, Qt::Horizontal).toString();
    for (int row : rows) {
        QStringList cells;
        for (int column : columns) {
            db::Field *field = model.fieldAt(column);
            const QString name = field ? field->name() : QString();
            if (name == QLatin1String("IN") || name == QLatin1String("OUT"))
                cells << journalrules::CopyNumber(set->valueAt(row, field->index()), 2);
            else if (name == QLatin1String("Curs"))
                cells << journalrules::CopyNumber(set->valueAt(row, field->index()), -4);
            else
                cells << model.data(model.index(row, column)).toString();
        }
        table.rows << cells;
    }
    return table;
}

QString text(const Table &table)
{
    return journalrules::CopyText(table.header, table.rows);
}

QString html(const Table &table)
{
    return journalrules::CopyHtml(table.header, table.rows);
}

void put(const Table &table)
{
    // No delete is needed: the clipboard takes ownership in setMimeData().
    auto *mime = new QMimeData;
    mime->setText(text(table));
    mime->setHtml(html(table));
    QApplication::clipboard()->setMimeData(mime);
}

} // namespace journalclipboard
