#pragma once
// Turns what a grid shows into a printable document: the columns in their
// on-screen order (hidden ones left out), the rows in the view's order with
// every group and detail level expanded, group rows as shaded lines across
// the page, numbers aligned as the model aligns them. The header row
// repeats on every page; DocumentPrinter adds the date and page footer.
#include "DocumentPrinter.h"
#include "TablePages.h"

#include <QList>
#include <QModelIndex>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QAbstractItemModel;
class QTextDocument;
class QHeaderView;
class QIODevice;
class QTableView;
class QTreeView;
class QWidget;

namespace report {

struct GridPrintColumns {
    QList<int> columns; // model columns in print order
};

// A cell's printed text where the view paints something else than the
// model's text (marks, icons); unset or answering nothing: the model's
// display text.
using CellText = std::function<std::optional<QString>(const QModelIndex &index)>;
// A column's printed caption where the header shows a picture or nothing
// readable (a mark column captioned with its field's name); unset or
// answering nothing: the model's header text.
using HeaderText = std::function<std::optional<QString>(int column)>;

// The HTML of a model's rows under the given columns with a title line.
QString gridHtml(const QAbstractItemModel &model, const QList<int> &columns, const QString &title,
                 const CellText &cellText = {}, const HeaderText &headerText = {});
// How far a long walk of a model's rows is: `done` of its `total`
// top-level rows.
using RowsProgress = std::function<void(int done, int total)>;
// The same HTML written to `device` as the rows are read, in pieces of a
// bounded size, so the memory it takes does not grow with the rows; the
// bytes are gridHtml's in UTF-8. Stops at the first write the device
// refuses and answers false (the device knows why). `progress` hears of the
// top-level rows as each piece is written.
bool writeGridHtml(QIODevice &device, const QAbstractItemModel &model, const QList<int> &columns,
                   const QString &title, const CellText &cellText = {}, const HeaderText &headerText = {},
                   const RowsProgress &progress = {});
// The columns a tree view shows, in its header's visual order.
QList<int> visibleColumns(const QTreeView &view);
// The same for any header (a table view's horizontal one).
QList<int> visibleColumns(const QHeaderView &header);

// A document for a model's rows under the given columns (the rows of a
// tree with every level expanded).
std::unique_ptr<QTextDocument> gridDocument(const QAbstractItemModel &model, const QList<int> &columns,
                                            const QString &title, const CellText &cellText = {},
                                            const HeaderText &headerText = {});
// A document for the view's model as shown.
std::unique_ptr<QTextDocument> gridDocument(const QTreeView &view, const QString &title,
                                            const CellText &cellText = {}, const HeaderText &headerText = {});

// The rows of a model as pages of a ruled table: the columns given, in that
// order, each as wide as what it prints, the rows of a tree with every level
// expanded in the view's order, the title above the table. Besides the rows
// at both ends that size the columns, a row is read only when a page
// holding it is painted; a tree's levels are walked once, a flat grid's
// rows not at all.
std::shared_ptr<TablePages> gridPages(const QAbstractItemModel &model, const QList<int> &columns,
                                      const QString &title, const CellText &cellText = {},
                                      const HeaderText &headerText = {});
// The printed rows alone (what gridPages tables).
std::shared_ptr<const TableRows> gridRows(const QAbstractItemModel &model, const QList<int> &columns,
                                          const CellText &cellText = {});
// The same for what a view shows.
std::shared_ptr<TablePages> gridPages(const QTreeView &view, const QString &title,
                                      const CellText &cellText = {}, const HeaderText &headerText = {});

// The grid settings: A4, margins 12.7 mm, footer band 6.35 mm. Landscape
// when the grid has many columns.
PageSetup gridPageSetup(const QString &documentName, int columnCount);

// The print preview of a view, run through `run` (empty: exec()).
void previewGrid(const QTreeView &view, const QString &title, const QString &documentName, QWidget *parent,
                 const CellText &cellText = {}, const HeaderText &headerText = {},
                 const DocumentPrinter::PreviewRunner &run = {});
// The print preview of a table view (its visible columns in header order).
void previewTable(const QTableView &view, const QString &title, const PageSetup &setup, QWidget *parent,
                  const CellText &cellText = {}, const HeaderText &headerText = {},
                  const DocumentPrinter::PreviewRunner &run = {});
// The same with page settings of the caller's own.
void previewGrid(const QTreeView &view, const QString &title, const PageSetup &setup, QWidget *parent,
                 const CellText &cellText = {}, const HeaderText &headerText = {},
                 const DocumentPrinter::PreviewRunner &run = {});

} // namespace report
