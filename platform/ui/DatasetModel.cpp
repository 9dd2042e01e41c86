#include "DatasetModel.h"

#include "CurrentRowSync.h"
#include "Dataset.h"
#include "Refusal.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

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
        if (db::Dataset *set = dataset(); set && set->state() == db::DatasetState::Edit)
            recordChanged(set->currentRow());
    });
    resolveColumns();
    m_rowCount = dataset() && dataset()->isActive() ? dataset()->recordCount() : 0;
}

void DatasetModel::resolveColumns()
{
    m_columns.clear();
    db::Dataset *set = dataset();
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
    return parent.isValid() ? 0 : m_rowCount;
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    db::Dataset *set = dataset();
    const db::Field *field = fieldAt(index.column());
    if (!set || !field || !set->isActive() || index.row() >= set->recordCount())
        return {};
    try {
        const bool boolean = field->type() == db::FieldType::Boolean && !field->isUntyped();
        switch (role) {
        case Qt::DisplayRole:
            return boolean ? QVariant() : QVariant(set->displayTextAt(index.row(), field->index()));
        case Qt::EditRole:
            return set->valueAt(index.row(), field->index());
        case Qt::CheckStateRole:
            if (!boolean)
                return {};
            return set->valueAt(index.row(), field->index()).toBool() ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole: {
            const bool number = field->type() == db::FieldType::Float ||
                                field->type() == db::FieldType::Integer ||
                                field->type() == db::FieldType::AutoInc;
            return number ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
        }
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
        set->setCurrentRow(index.row());
        if (!m_source->edit())
            return false;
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

void DatasetModel::datasetChanged()
{
    db::Dataset *set = dataset();
    const int rows = set && set->isActive() ? set->recordCount() : 0;
    QList<int> before = m_columns;
    resolveColumns();
    if (rows != m_rowCount || before != m_columns) {
        beginResetModel();
        m_rowCount = rows;
        endResetModel();
    } else if (rows > 0 && !m_columns.isEmpty()) {
        // Same shape: refresh the values and keep the view's selection.
        Q_EMIT dataChanged(index(0, 0), index(rows - 1, int(m_columns.size()) - 1));
    }
    showCurrentRow();
}

void DatasetModel::rowInserted(int row)
{
    beginInsertRows(QModelIndex(), row, row);
    ++m_rowCount;
    endInsertRows();
}

void DatasetModel::rowRemoved(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    --m_rowCount;
    endRemoveRows();
}

void DatasetModel::recordChanged(int row)
{
    if (row >= 0 && row < m_rowCount && !m_columns.isEmpty())
        Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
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
    const int row = set->currentRow();
    if (row < 0 || row >= m_rowCount || m_columns.isEmpty())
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
    if (moveDatasetToViewRow(dataset(), row, m_syncing))
        showCurrentRow(); // a failed save keeps the dataset where it was
}

} // namespace ui
