#pragma once
// The parts of the budget window's two trees that a plain dataset tree does
// not have: editing in place (through the dataset's edit and post), check
// boxes, moving rows under another parent by dragging, bands over the
// columns and the cells that show fulfilment as bars and overruns.
#include "DatasetTreeModel.h"

#include <QHeaderView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

class QTreeView;

namespace budgetview {

// A dataset tree whose columns may be edited in place and whose rows may be
// dragged onto folder rows (or the top level) to change their parent.
class EditableTreeModel : public ui::DatasetTreeModel {
    Q_OBJECT
public:
    EditableTreeModel(db::DataSource *source, const QString &keyField, const QString &parentField,
                      QObject *parent = nullptr);

    // The columns by field name (the first holds the tree).
    void setFieldColumns(const QStringList &fieldNames);
    QString fieldOfColumn(int column) const { return m_fieldNames.value(column); }
    int columnOfField(const QString &field) const { return int(m_fieldNames.indexOf(field)); }
    // Columns (by position) that take in-place edits while editing is on.
    void setEditableColumns(const QSet<int> &columns) { m_editable = columns; }
    void setEditing(bool on) { m_editing = on; }
    bool editing() const { return m_editing; }
    // A column shown as a check box over a 1/0 field; always editable.
    void setCheckColumn(int column) { m_checkColumn = column; }
    // A column shown through a list of texts by the field's value.
    void setChoiceColumn(int column, const QStringList &texts) { m_choiceColumn = column, m_choices = texts; }
    QStringList choices() const { return m_choices; }
    int choiceColumn() const { return m_choiceColumn; }
    void setDragging(bool on) { m_dragging = on; }
    // Header texts by column; the field's label where none is given.
    void setHeaders(const QStringList &headers) { m_headers = headers; }
    // Rows with children show their first column in bold.
    void setBoldParents(bool on) { m_boldParents = on; }

    // Moves the rows with the given keys under `parentKey` (0 = the top);
    // refused (false, nothing changed) when a row would go under itself or
    // one of its own descendants or the target is not a folder.
    bool moveRows(const QList<QVariant> &keys, const QVariant &parentKey);
    // The keys of a row and every row below it.
    QSet<QString> subtreeKeys(const QModelIndex &index) const;
    // Every row of the tree from top to bottom (the order a user reads it).
    QList<QModelIndex> rowsInTreeOrder() const;

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    // Whether a row is a folder (the folder field holds "F").
    bool isFolder(const QModelIndex &index) const;

private:
    bool writeField(const QModelIndex &index, const QVariant &value);
    // Edits one field of a dataset row and saves it; false (nothing kept) on failure.
    bool writeRow(int row, const QString &field, const QVariant &value);
    QList<QVariant> keysOf(const QMimeData *data) const;

    QString m_parentField;
    QStringList m_fieldNames;
    QSet<int> m_editable;
    bool m_editing = false;
    int m_checkColumn = -1;
    int m_choiceColumn = -1;
    QStringList m_choices;
    bool m_dragging = false;
    bool m_boldParents = true;
    QStringList m_headers;
};

// Draws the fulfilment columns: a bar for each percentage, and for an
// overrun (above 100 %) the cell split into the planned part and the
// overrun with the percentage in bold.
class FulfilmentDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Overrun {
        int column;
        QColor within;  // the part up to 100 %
        QColor overrun; // the part beyond
        QColor text;
    };
    explicit FulfilmentDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}
    void setBarColumns(const QSet<int> &columns) { m_bars = columns; }
    void setOverrun(const Overrun &overrun) { m_overruns.append(overrun); }
    // The list column edits through a combo box.
    void setChoiceColumn(int column, const QStringList &texts) { m_choiceColumn = column, m_choices = texts; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    QSet<int> m_bars;
    QList<Overrun> m_overruns;
    int m_choiceColumn = -1;
    QStringList m_choices;
};

// A strip over a tree's header that names groups of neighbouring columns
// ("Позиция бюджета", "Фактически" ...), following the header's widths,
// order, hidden columns and scrolling.
class BandHeader : public QWidget {
    Q_OBJECT
public:
    struct Band {
        QString caption;
        QSet<int> columns;
    };
    BandHeader(QTreeView *view, const QList<Band> &bands, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QTreeView> m_view;
    QList<Band> m_bands;
};

} // namespace budgetview
