#pragma once
// A grid's new-item row: while it is shown, one empty row stands below the
// rows of a flat table model; a value typed into one of its cells is handed to
// `create`, which makes a new row of the data with it (that row then stands
// among the others and the new-item row is empty again).
#include <QIdentityProxyModel>
#include <functional>

namespace ui {

class NewItemRowProxy : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit NewItemRowProxy(QObject *parent = nullptr);

    void setNewRowShown(bool shown);
    bool newRowShown() const { return m_shown; }
    bool isNewRow(const QModelIndex &index) const;

    // What the editor of an empty cell of the new row starts from (its type
    // chooses the editor: a date, a number, a text); and the new row's
    // maker: whether it made one.
    std::function<QVariant(int column)> emptyValue;
    std::function<bool(int column, const QVariant &value)> create;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &index) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    int sourceRows() const;
    bool m_shown = false;
};

} // namespace ui
