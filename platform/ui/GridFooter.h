#pragma once
// The footer bar under a grid: one cell under every shown column of the
// view's header, following its widths, order and horizontal scrolling. The
// texts (and, when given, alignment and colours) come from a provider asked
// per column and role; a GroupingProxyModel's footer fills it directly.
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

class QAbstractItemView;
class QHeaderView;

namespace ui {

class GroupingProxyModel;

class GridFooter : public QWidget {
    Q_OBJECT
public:
    // The view must have a horizontal header (a QTreeView or QTableView).
    explicit GridFooter(QAbstractItemView *view, QWidget *parent = nullptr);

    // Qt::DisplayRole, Qt::TextAlignmentRole, Qt::BackgroundRole and
    // Qt::ForegroundRole are asked for each visible column.
    void setDataProvider(std::function<QVariant(int column, int role)> provider);
    // Shows the proxy's footer and follows its changes.
    void setModel(GroupingProxyModel *model);

    QString text(int column) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHeaderView *header() const;

    QPointer<QAbstractItemView> m_view;
    QPointer<GroupingProxyModel> m_model;
    std::function<QVariant(int, int)> m_provider;
};

} // namespace ui
