#pragma once
// The footer bar under a grid: one cell under every shown column of the
// view's header, following its widths, order and horizontal scrolling. The
// texts (and, when given, alignment and colours) come from a provider asked
// per column and role; a GroupingProxyModel's footer fills it directly.
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <vector>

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
    // Qt::ForegroundRole are asked for each visible column, again whenever
    // the view's model changes (a cell typed into, a row added or removed).
    void setDataProvider(std::function<QVariant(int column, int role)> provider);
    // Shows the proxy's footer and follows its changes.
    void setModel(GroupingProxyModel *model);

    QString text(int column) const;
    // Where the column's text is drawn: its cell, or for a text too wide for
    // it also the empty cells beside it on screen (after a left-aligned text,
    // before a right-aligned one; never a cell another text uses), so a long
    // figure ("ост.= 216,000.00 RUR") is not cut while there is room. A text
    // that still does not fit widens its column once it is painted: a total
    // is never shown cut ("18 176 145…").
    // Empty when the column is hidden or not in view.
    QRect textArea(int column) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Cell {
        int logical;
        QRect rect;
    };
    QHeaderView *header() const;
    // The shown columns' cells, in the order they stand on screen.
    std::vector<Cell> cells() const;
    std::vector<QRect> textAreas(const std::vector<Cell> &cells) const;
    void followViewModel();
    // Whether `shown` is elided in `width` pixels.
    bool isCut(const QString &shown, int width) const;
    // Widens each column whose text does not fit the area it may take.
    void widenCutColumns();

    QPointer<QAbstractItemView> m_view;
    QPointer<GroupingProxyModel> m_model;
    QPointer<QAbstractItemModel> m_followed;
    std::function<QVariant(int, int)> m_provider;
    bool m_widenPending = false;
};

} // namespace ui
