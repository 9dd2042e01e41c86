/*
 * Shows the article tree and the client tree side by side, each with its own print button. The
 * trees read the data module's sources through list models that add headings and forbid editing;
 * the articles also pass through a filter that drops service rows. A click turns the tree as it
 * stands in the window into a text document and hands it to the preview, and the two document
 * methods build that same document without showing it. Models and widgets belong to the dialog.
 */
#include "uPrintForm.h"

#include "DataModule.h"
#include "Dataset.h"
#include "DatasetTreeModel.h"
#include "DocumentPrinter.h"
#include "Field.h"
#include "GridPrinter.h"
#include "IconRegistry.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTextDocument>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A read-only tree over a data module table with named column headers.
class ListTreeModel : public ui::DatasetTreeModel {
public:
    ListTreeModel(db::DataSource *source, const QString &key, const QStringList &fields,
                  const QStringList &headers, QObject *parent)
        : ui::DatasetTreeModel(source, key, QStringLiteral("ID_PARENT"), parent), m_headers(headers)
    {
        setFolderField(QStringLiteral("ISFOLDER"), QStringLiteral("F"));
        setColumns(fields);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // A section past the end of the given headings goes to the base model, so a list shorter
        // than the columns is not read out of range.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_headers.size())
            return m_headers.at(section);
        return ui::DatasetTreeModel::headerData(section, orientation, role);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return ui::DatasetTreeModel::flags(index) & ~Qt::ItemIsEditable;
    }
    // A column that shows its number as a picture of a list.
    void setPictureColumn(int column, ui::PictureList list)
    {
        m_pictureColumn = column;
        m_pictures = list;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The default column -1 matches no valid index, so a list without a picture column, such
        // as the clients, is drawn by the base model alone.
        if (index.isValid() && index.column() == m_pictureColumn) {
            if (role == Qt::DisplayRole)
                return QString();
            if (role == Qt::DecorationRole) {
                // The number is read from the base class under the edit role, because this
                // override blanks the display text. A null value gets no picture rather than
                // picture 0.
                const QVariant value = ui::DatasetTreeModel::data(index, Qt::EditRole);
                return value.isNull() ? QVariant() : QVariant(ui::icons().picture(m_pictures, value.toInt()));
            }
        }
        return ui::DatasetTreeModel::data(index, role);
    }

private:
    QStringList m_headers;
    int m_pictureColumn = -1;
    ui::PictureList m_pictures = ui::PictureList::Marks;
};

// Leaves out the service rows ("VisibleIND" -1) and everything under them,
// whether or not the data module's table shows them at the moment.
class VisibleRowsProxy : public QSortFilterProxyModel {
public:
    VisibleRowsProxy(ui::DatasetTreeModel *source, QObject *parent)
        : QSortFilterProxyModel(parent), m_source(source)
    {
        setSourceModel(source);
    }

protected:
    // A row goes only when the field exists and holds -1; a null reads as 0 and stays. Its
    // children need no test of their own, as the proxy shows nothing below a rejected row while
    // recursive filtering is off.
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override
    {
        const db::Dataset *set = m_source->dataset();
        // The tree's row number counts siblings under one parent, so it has to be turned into the
        // dataset's row before the field is read.
        const int row = m_source->datasetRowOf(m_source->index(sourceRow, 0, sourceParent));
        const db::Field *visible = set ? set->findField(QStringLiteral("VisibleIND")) : nullptr;
        return !visible || row < 0 || set->valueAt(row, visible->index()).toInt() != -1;
    }

private:
    ui::DatasetTreeModel *m_source;
};

QTreeView *listTree(QWidget *parent, QAbstractItemModel *model)
{
    auto *tree = new QTreeView(parent);
    tree->setModel(model);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // expandAll() opens the rows present now, so it has to come after setModel().
    tree->expandAll();
    return tree;
}

void preview(const QTreeView &tree, const QString &title, QWidget *parent,
             const report::DocumentPrinter::PreviewRunner &run)
{
    // The document is held here until preview() returns, since the printer is given a reference to
    // it.
    const std::unique_ptr<QTextDocument> document = report::gridDocument(tree, title);
    // The preview and the print job are named after the list printed, as
    // its title heads the pages.
    report::PageSetup setup = report::gridPageSetup(title, int(report::visibleColumns(tree).size()));
    report::DocumentPrinter(*document, setup).preview(parent, run);
}

} // namespace

TfmPrintForm::TfmPrintForm(TDM &dm, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmPrintForm"));
    setWindowTitle(QStringLiteral("Print Form"));
    auto *layout = new QVBoxLayout(this);
    auto *trees = new QHBoxLayout;

    auto *articles = new ListTreeModel(
        dm.DS_NOP, QStringLiteral("ID_NOP"),
        {QStringLiteral("DESCR"), QStringLiteral("TYPE_NOP"), QStringLiteral("DefSumm")},
        {QStringLiteral("Структура номенклатора"), QStringLiteral("Тип"), QStringLiteral("Сумма")}, this);
    // Column 1 is TYPE_NOP in the field list above; a change in the order of those fields must
    // move this number too.
    articles->setPictureColumn(1, ui::PictureList::Marks);
    articles->setSortField(QStringLiteral("DESCR"));
    cxDBTreeList1 = listTree(this, new VisibleRowsProxy(articles, this));
    cxDBTreeList1->setObjectName(QStringLiteral("cxDBTreeList1"));
    trees->addWidget(cxDBTreeList1);

    auto *clients = new ListTreeModel(dm.DS_NOP_Client, QStringLiteral("ID_CLIENT_NOP"),
                                      {QStringLiteral("Name"), QStringLiteral("Prim")},
                                      {QStringLiteral("Клиент"), QStringLiteral("Примечание")}, this);
    // Clients follow SysTag1, while the articles are sorted by their text.
    clients->setSortField(QStringLiteral("SysTag1"));
    cxDBTreeList2 = listTree(this, clients);
    cxDBTreeList2->setObjectName(QStringLiteral("cxDBTreeList2"));
    trees->addWidget(cxDBTreeList2);
    layout->addLayout(trees, 1);

    auto *buttons = new QHBoxLayout;
    ArticlePrint = new QPushButton(QStringLiteral("Article print"), this);
    ClientPrint = new QPushButton(QStringLiteral("Client print"), this);
    buttons->addWidget(ArticlePrint);
    buttons->addWidget(ClientPrint);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(ArticlePrint, &QPushButton::clicked, this, &TfmPrintForm::ArticlePrintClick);
    connect(ClientPrint, &QPushButton::clicked, this, &TfmPrintForm::ClientPrintClick);
    if (parent)
        move(parent->geometry().center() - rect().center());
}

std::unique_ptr<QTextDocument> TfmPrintForm::articleDocument() const
{
    return report::gridDocument(*cxDBTreeList1, articleTitle());
}

std::unique_ptr<QTextDocument> TfmPrintForm::clientDocument() const
{
    return report::gridDocument(*cxDBTreeList2, clientTitle());
}

void TfmPrintForm::ArticlePrintClick()
{
    preview(*cxDBTreeList1, articleTitle(), this, previewRunner);
}

void TfmPrintForm::ClientPrintClick()
{
    preview(*cxDBTreeList2, clientTitle(), this, previewRunner);
}
