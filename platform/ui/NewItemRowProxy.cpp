#include "NewItemRowProxy.h"

namespace ui {

NewItemRowProxy::NewItemRowProxy(QObject *parent) : QIdentityProxyModel(parent) {}

int NewItemRowProxy::sourceRows() const
{
    return sourceModel() ? sourceModel()->rowCount() : 0;
}

void NewItemRowProxy::setNewRowShown(bool shown)
{
    if (shown == m_shown)
        return;
    const int row = sourceRows();
    if (shown) {
        beginInsertRows(QModelIndex(), row, row);
        m_shown = true;
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), row, row);
        m_shown = false;
        endRemoveRows();
    }
}

bool NewItemRowProxy::isNewRow(const QModelIndex &index) const
{
    // The source is a flat table: every row stands at the top.
    return m_shown && index.isValid() && index.model() == this && index.row() == sourceRows();
}

int NewItemRowProxy::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return sourceRows() + (m_shown ? 1 : 0);
}

QModelIndex NewItemRowProxy::index(int row, int column, const QModelIndex &parent) const
{
    if (!parent.isValid() && m_shown && row == sourceRows() && column >= 0 && column < columnCount())
        return createIndex(row, column);
    return QIdentityProxyModel::index(row, column, parent);
}

QModelIndex NewItemRowProxy::parent(const QModelIndex &child) const
{
    if (isNewRow(child))
        return {};
    return QIdentityProxyModel::parent(child);
}

QModelIndex NewItemRowProxy::sibling(int row, int column, const QModelIndex &index) const
{
    return this->index(row, column, index.parent());
}

QModelIndex NewItemRowProxy::mapToSource(const QModelIndex &proxyIndex) const
{
    if (isNewRow(proxyIndex))
        return {};
    return QIdentityProxyModel::mapToSource(proxyIndex);
}

QVariant NewItemRowProxy::data(const QModelIndex &index, int role) const
{
    if (!isNewRow(index))
        return QIdentityProxyModel::data(index, role);
    switch (role) {
    case Qt::DisplayRole:
        return QString();
    case Qt::EditRole:
        return emptyValue ? emptyValue(index.column()) : QVariant(QString());
    case Qt::ToolTipRole:
        return QStringLiteral("Строка новой записи");
    default:
        return {};
    }
}

QVariant NewItemRowProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical && m_shown && section == sourceRows())
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("*")) : QVariant();
    return QIdentityProxyModel::headerData(section, orientation, role);
}

Qt::ItemFlags NewItemRowProxy::flags(const QModelIndex &index) const
{
    if (isNewRow(index))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    return QIdentityProxyModel::flags(index);
}

bool NewItemRowProxy::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!isNewRow(index))
        return QIdentityProxyModel::setData(index, value, role);
    if (role != Qt::EditRole || !create)
        return false;
    // An editor closed without a value makes no row.
    if (!value.isValid() || (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty()))
        return false;
    return create(index.column(), value);
}

} // namespace ui
