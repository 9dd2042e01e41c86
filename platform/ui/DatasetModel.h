#pragma once
// A table model over a dataset, seen through a data source: one column per
// field (all visible fields, or the ones named), display texts with the
// fields' display formats, edits written through the dataset (edit, set,
// post), and, for a view that asks, its current row kept in step with the
// dataset's both ways. While the dataset's controls are disabled the model
// hears nothing and catches up once when they are enabled.
//
// A grid the user adds rows to in place asks for the row being inserted to
// be shown (showNewRow): it stands where the dataset will put it, holds what
// has been typed into it, is where typing goes, and is saved (or dropped
// when nothing was typed) as the user leaves it.
#include "DataSource.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

class QAbstractItemView;

namespace ui {

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(db::DataSource *source, QObject *parent = nullptr);

    db::DataSource *source() const { return m_source; }
    db::Dataset *dataset() const { return m_source ? m_source->dataset() : nullptr; }

    // Field names of the columns in order; empty = every visible field.
    void setColumns(const QStringList &fieldNames);
    db::Field *fieldAt(int column) const;
    int columnOf(const QString &fieldName) const; // -1 when not shown

    // The view's current row follows the dataset's and moves it in turn.
    void followCurrentRow(QAbstractItemView *view);
    // Shows the dataset's row being inserted as a row of its own.
    void showNewRow(bool on);
    // The model's row of the row being inserted; -1 when none is shown.
    int newRow() const { return m_newRow; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // A dataset reading on demand has all its rows counted and reads the
    // ones not read yet when they are shown, so views never need Qt's
    // fetchMore (which a view calls on reaching the last row: it would read
    // the whole table). A proxy that needs every value (groups, sorting,
    // sums of a selection) asks for them here.
    bool hasUnreadRows() const;
    void readAllRows();

private:
    void resolveColumns();
    QStringList columnLabels() const;
    void datasetChanged();
    void rowInserted(int row);
    void rowRemoved(int row);
    void recordChanged(int row);
    void showCurrentRow();
    void viewRowChanged(int row);
    void leaveNewRow();
    void syncNewRow(bool showCurrent);
    int wantedNewRow(int rows) const;
    // The dataset's row of a model row (-1 for the new row) and back.
    int datasetRow(int row) const;
    int modelRow(int datasetRow) const;

    QPointer<db::DataSource> m_source;
    QStringList m_columnNames;
    QList<int> m_columns; // field indexes
    // The captions the header was last told of: a label set on a field
    // after the view painted it reaches the header with the next change.
    QStringList m_labels;
    int m_rowCount = 0;
    QPointer<QAbstractItemView> m_view;
    bool m_syncing = false;
    bool m_showNewRow = false;
    int m_newRow = -1;
    // The dataset's data version the rows shown are those of.
    quint64 m_seenVersion = 0;
};

} // namespace ui
