#include "DatasetModel.h"

#include "CurrentRowSync.h"
#include "Dataset.h"
#include "NumberCells.h"
#include "Refusal.h"
#include "TextCells.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <algorithm>

namespace ui {

DatasetModel::DatasetModel(db::DataSource *source, QObject *parent)
    : QAbstractTableModel(parent), m_source(source)
{
    if (!m_source)
        return;
    connect(m_source, &db::DataSource::dataSetChanged, this, &DatasetModel::datasetChanged);
    connect(m_source, &db::DataSource::rowInserted, this, &DatasetModel::rowInserted);
    connect(m_source, &db::DataSource::rowRemoved, this, &DatasetModel::rowRemoved);
    connect(m_source, &db::DataSource::recordChanged, this, &DatasetModel::recordChanged);
    connect(m_source, &db::DataSource::scrolled, this, [this] { showCurrentRow(); });
    connect(m_source, &db::DataSource::fieldChanged, this, [this] {
        db::Dataset *set = dataset();
        if (set && set->state() == db::DatasetState::Edit)
            recordChanged(set->currentRow());
        else if (m_newRow >= 0 && !m_columns.isEmpty())
            Q_EMIT dataChanged(index(m_newRow, 0), index(m_newRow, int(m_columns.size()) - 1));
    });
    connect(m_source, &db::DataSource::stateChanged, this, [this] { syncNewRow(true); });
    resolveColumns();
    m_labels = columnLabels();
    m_rowCount = dataset() && dataset()->isActive() ? dataset()->recordCount() : 0;
    m_seenVersion = dataset() ? dataset()->dataVersion() : 0;
}

void DatasetModel::resolveColumns()
{
    db::Dataset *set = dataset();
    // The columns outlive a dataset that has no fields yet (a new
    // connection's, before it opens): going through no columns would make
    // every view forget its column widths, order and hidden columns.
    if (!m_columns.isEmpty() && (!set || set->fieldCount() == 0))
        return;
    m_columns.clear();
    if (!set)
        return;
    if (m_columnNames.isEmpty()) {
        for (int i = 0; i < set->fieldCount(); ++i) {
            if (set->field(i).isVisible())
                m_columns.append(i);
        }
        return;
    }
    for (const QString &name : m_columnNames) {
        if (const db::Field *field = set->findField(name))
            m_columns.append(field->index());
    }
}

void DatasetModel::setColumns(const QStringList &fieldNames)
{
    beginResetModel();
    m_columnNames = fieldNames;
    resolveColumns();
    m_labels = columnLabels();
    endResetModel();
}

db::Field *DatasetModel::fieldAt(int column) const
{
    db::Dataset *set = dataset();
    if (!set || column < 0 || column >= m_columns.size() || m_columns[column] >= set->fieldCount())
        return nullptr;
    return &set->field(m_columns[column]);
}

int DatasetModel::columnOf(const QString &fieldName) const
{
    for (int column = 0; column < m_columns.size(); ++column) {
        if (const db::Field *field = fieldAt(column);
            field && field->name().compare(fieldName, Qt::CaseInsensitive) == 0)
            return column;
    }
    return -1;
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount + (m_newRow >= 0 ? 1 : 0);
}

int DatasetModel::datasetRow(int row) const
{
    if (m_newRow < 0 || row < m_newRow)
        return row;
    return row == m_newRow ? -1 : row - 1;
}

int DatasetModel::modelRow(int datasetRow) const
{
    return m_newRow >= 0 && datasetRow >= m_newRow ? datasetRow + 1 : datasetRow;
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    db::Dataset *set = dataset();
    const db::Field *field = fieldAt(index.column());
    const int row = datasetRow(index.row());
    if (!set || !field || !set->isActive() || row >= set->recordCount())
        return {};
    const bool typed = row < 0 && set->state() == db::DatasetState::Insert;
    if (row < 0 && !typed)
        return {};
    try {
        const bool boolean = field->type() == db::FieldType::Boolean && !field->isUntyped();
        switch (role) {
        case Qt::DisplayRole:
            if (boolean)
                return {};
            return typed ? field->displayText() : set->displayTextAt(row, field->index());
        case Qt::EditRole:
            return cellEditValue(*field, typed ? field->value() : set->valueAt(row, field->index()));
        case Qt::CheckStateRole:
            if (!boolean)
                return {};
            return (typed ? field->value() : set->valueAt(row, field->index())).toBool() ? Qt::Checked
                                                                                         : Qt::Unchecked;
        case Qt::TextAlignmentRole: {
            const bool number = field->type() == db::FieldType::Float ||
                                field->type() == db::FieldType::Integer ||
                                field->type() == db::FieldType::AutoInc;
            return number ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
        }
        case FieldSizeRole:
            return field->type() == db::FieldType::String ? field->size() : 0;
        default:
            return {};
        }
    } catch (const std::exception &error) {
        // A failing calculation must not take the view down with it.
        qWarning("%s: %s", qPrintable(set->name()), error.what());
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (const db::Field *field = fieldAt(section))
            return field->displayLabel();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    const db::Field *field = fieldAt(index.column());
    db::Dataset *set = dataset();
    if (!field || !set || field->isReadOnly() || !set->canModify() || !m_source->autoEdit())
        return result;
    if (field->type() == db::FieldType::Boolean)
        return result | Qt::ItemIsUserCheckable;
    return result | Qt::ItemIsEditable;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    db::Dataset *set = dataset();
    db::Field *field = fieldAt(index.column());
    if (!set || !field || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    QVariant written = value;
    if (role == Qt::CheckStateRole)
        written = value.toInt() == Qt::Checked;
    else if (role != Qt::EditRole)
        return false;
    try {
        // The row being inserted (-1) takes what is typed into it; the grid
        // saves a cell as it is left, as it does for a stored row.
        const int row = datasetRow(index.row());
        if (row < 0 && set->state() != db::DatasetState::Insert)
            return false;
        // An editor that closes unchanged writes nothing: a new row left
        // untouched stays one the grid drops.
        const QVariant held = row < 0 ? field->value() : set->valueAt(row, field->index());
        if (role == Qt::EditRole && sameCellValue(*field, held, written))
            return false;
        if (row >= 0) {
            set->setCurrentRow(row);
            if (!m_source->edit())
                return false;
        }
        field->setValue(written);
        set->post();
        return true;
    } catch (const std::exception &error) {
        // A rule's refusal is shown here; a failed save has been told by the
        // dataset's save-error rule. The view keeps the row as the dataset
        // has it.
        if (!showIfRefusal(error))
            qWarning("%s: %s", qPrintable(set->name()), error.what());
        return false;
    }
}

bool DatasetModel::hasUnreadRows() const
{
    const db::Dataset *set = dataset();
    return set && set->isActive() && set->canFetchMore();
}

void DatasetModel::readAllRows()
{
    db::Dataset *set = dataset();
    if (!set || !set->isActive())
        return;
    if (set->isStale()) {
        // Read for a view: its rows must not change under it now.
        set->refreshLater();
        return;
    }
    try {
        set->fetchAll();
    } catch (const std::exception &error) {
        qWarning("%s: %s", qPrintable(set->name()), error.what());
    }
}

QStringList DatasetModel::columnLabels() const
{
    QStringList labels;
    labels.reserve(m_columns.size());
    for (int column = 0; column < m_columns.size(); ++column) {
        const db::Field *field = fieldAt(column);
        labels.append(field ? field->displayLabel() : QString());
    }
    return labels;
}

void DatasetModel::datasetChanged()
{
    db::Dataset *set = dataset();
    const int rows = set && set->isActive() ? set->recordCount() : 0;
    QList<int> before = m_columns;
    resolveColumns();
    const int newRow = wantedNewRow(rows);
    const QStringList labels = columnLabels();
    const bool sameColumns = before == m_columns && newRow == m_newRow;
    // One row saved into a reading of many: taken in alone, so that views
    // put it in its place rather than lay out every row anew.
    const int added =
        sameColumns && m_newRow < 0 && rows == m_rowCount + 1 && set ? set->rowAddedSince(m_seenVersion) : -1;
    if (added >= 0) {
        beginInsertRows(QModelIndex(), added, added);
        ++m_rowCount;
        endInsertRows();
    }
    m_seenVersion = set ? set->dataVersion() : 0;
    if (rows != m_rowCount || !sameColumns) {
        beginResetModel();
        m_rowCount = rows;
        m_newRow = newRow;
        m_labels = labels;
        endResetModel();
    } else {
        if (rowCount() > 0 && !m_columns.isEmpty()) {
            // Same shape: refresh the values and keep the view's selection.
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, int(m_columns.size()) - 1));
        }
        if (labels != m_labels) {
            m_labels = labels;
            if (!m_columns.isEmpty())
                Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
        }
    }
    showCurrentRow();
}

void DatasetModel::rowInserted(int row)
{
    if (m_newRow == row && wantedNewRow(m_rowCount) < 0) {
        // Saved where it stood while it was typed: the same row, now stored
        // (an editor open on it stays).
        m_newRow = -1;
        ++m_rowCount;
        recordChanged(row);
        return;
    }
    // A saved new row replaces the row that stood for it while it was typed;
    // the dataset tells where it has moved to next.
    syncNewRow(false);
    const int at = modelRow(row);
    beginInsertRows(QModelIndex(), at, at);
    ++m_rowCount;
    endInsertRows();
    m_seenVersion = dataset() ? dataset()->dataVersion() : 0;
}

void DatasetModel::rowRemoved(int row)
{
    syncNewRow(false);
    const int at = modelRow(row);
    // The view moves its current row off the removed one while the dataset
    // has already let it go: the row the view names then is not the row
    // the dataset has under it (deleting the newest rate left the one two
    // below current, not the next one). The dataset tells where it stands.
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    beginRemoveRows(QModelIndex(), at, at);
    --m_rowCount;
    endRemoveRows();
    m_seenVersion = dataset() ? dataset()->dataVersion() : 0;
    m_syncing = wasSyncing;
    showCurrentRow();
}

void DatasetModel::recordChanged(int row)
{
    if (row >= 0 && row < m_rowCount && !m_columns.isEmpty())
        Q_EMIT dataChanged(index(modelRow(row), 0), index(modelRow(row), int(m_columns.size()) - 1));
}

void DatasetModel::showNewRow(bool on)
{
    m_showNewRow = on;
    syncNewRow(true);
}

int DatasetModel::wantedNewRow(int rows) const
{
    const db::Dataset *set = dataset();
    if (!m_showNewRow || !set || !set->isActive() || set->state() != db::DatasetState::Insert)
        return -1;
    return std::clamp(set->insertRow(), 0, rows);
}

void DatasetModel::syncNewRow(bool showCurrent)
{
    const int wanted = wantedNewRow(m_rowCount);
    if (wanted == m_newRow)
        return;
    // The view's current row moves as rows come and go; the dataset stays
    // where it is, and the view is put back on its row afterwards.
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    if (m_newRow >= 0) {
        beginRemoveRows(QModelIndex(), m_newRow, m_newRow);
        m_newRow = -1;
        endRemoveRows();
    }
    if (wanted >= 0) {
        beginInsertRows(QModelIndex(), wanted, wanted);
        m_newRow = wanted;
        endInsertRows();
    }
    m_syncing = wasSyncing;
    if (showCurrent)
        showCurrentRow();
}

void DatasetModel::followCurrentRow(QAbstractItemView *view)
{
    m_view = view;
    if (!view || !view->selectionModel())
        return;
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { viewRowChanged(current.row()); });
    showCurrentRow();
}

void DatasetModel::showCurrentRow()
{
    db::Dataset *set = dataset();
    if (!m_view || !m_view->selectionModel() || !set || m_syncing)
        return;
    const int row = m_newRow >= 0 ? m_newRow : modelRow(set->currentRow());
    if (row < 0 || row >= rowCount() || m_columns.isEmpty())
        return;
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid() && current.row() == row)
        return;
    m_syncing = true;
    // The view may stand on a proxy that keeps the rows (a row-for-row
    // proxy): its own index, not ours.
    m_view->selectionModel()->setCurrentIndex(
        m_view->model()->index(row, current.isValid() ? current.column() : 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
}

void DatasetModel::viewRowChanged(int row)
{
    if (m_syncing || row < 0)
        return;
    if (m_newRow >= 0) {
        if (row != m_newRow)
            leaveNewRow();
        return;
    }
    if (moveDatasetToViewRow(dataset(), datasetRow(row), m_syncing))
        showCurrentRow(); // a failed save keeps the dataset where it was
}

void DatasetModel::leaveNewRow()
{
    // The view has left the row being inserted: it is saved when something
    // was typed into it and dropped when not. The rows shift under the view
    // as it goes, and the view's current row shifts with them; the dataset
    // then follows to wherever that row has come to stand.
    db::Dataset *set = dataset();
    m_syncing = true;
    try {
        set->updateRecord(); // a bound editor may still hold what was typed
        if (set->isModified())
            set->post();
        else
            set->cancel();
    } catch (const std::exception &error) {
        if (!showIfRefusal(error))
            qWarning("%s: %s", qPrintable(set->name()), error.what());
    }
    m_syncing = false;
    if (m_newRow >= 0) {
        showCurrentRow(); // not saved: the user stays on it
        return;
    }
    const QModelIndex current = m_view ? m_view->currentIndex() : QModelIndex();
    if (!current.isValid() || !moveDatasetToViewRow(set, datasetRow(current.row()), m_syncing))
        return;
    showCurrentRow();
}

} // namespace ui
