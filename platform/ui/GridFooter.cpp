#include "GridFooter.h"

#include "GroupingProxyModel.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <algorithm>
#include <utility>

namespace ui {

GridFooter::GridFooter(QAbstractItemView *view, QWidget *parent) : QWidget(parent), m_view(view)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (QHeaderView *bar = header()) {
        auto repaint = [this] { update(); };
        connect(bar, &QHeaderView::sectionResized, this, repaint);
        connect(bar, &QHeaderView::sectionMoved, this, repaint);
        connect(bar, &QHeaderView::sectionCountChanged, this, repaint);
        connect(bar, &QHeaderView::geometriesChanged, this, repaint);
    }
    if (view)
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
}

QHeaderView *GridFooter::header() const
{
    if (auto *tree = qobject_cast<QTreeView *>(m_view.data()))
        return tree->header();
    if (auto *table = qobject_cast<QTableView *>(m_view.data()))
        return table->horizontalHeader();
    return nullptr;
}

void GridFooter::setDataProvider(std::function<QVariant(int column, int role)> provider)
{
    m_provider = std::move(provider);
    followViewModel();
    update();
}

void GridFooter::followViewModel()
{
    // A provider computes its figures from the rows: a row edited in place,
    // added or removed changes them, and the footer shows the new ones at
    // once rather than at its next repaint.
    QAbstractItemModel *model = m_view ? m_view->model() : nullptr;
    if (model == m_followed)
        return;
    if (m_followed)
        disconnect(m_followed, nullptr, this, nullptr);
    m_followed = model;
    if (!model)
        return;
    auto repaint = [this] { update(); };
    connect(model, &QAbstractItemModel::dataChanged, this, repaint);
    connect(model, &QAbstractItemModel::rowsInserted, this, repaint);
    connect(model, &QAbstractItemModel::rowsRemoved, this, repaint);
    connect(model, &QAbstractItemModel::modelReset, this, repaint);
    connect(model, &QAbstractItemModel::layoutChanged, this, repaint);
}

void GridFooter::setModel(GroupingProxyModel *model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        connect(model, &GroupingProxyModel::footerChanged, this, [this] { update(); });
        setDataProvider([this](int column, int role) {
            return m_model ? m_model->footerData(column, role) : QVariant();
        });
    }
}

QString GridFooter::text(int column) const
{
    return m_provider ? m_provider(column, Qt::DisplayRole).toString() : QString();
}

QSize GridFooter::sizeHint() const
{
    return {QWidget::sizeHint().width(), fontMetrics().height() + 8};
}

std::vector<GridFooter::Cell> GridFooter::cells() const
{
    std::vector<Cell> cells;
    QHeaderView *bar = header();
    if (!bar || !m_view)
        return cells;
    // The cells line up with the header's sections inside the view's frame.
    // The footer is a sibling of the view (or in another window), so map
    // through the screen rather than through a parent.
    const int origin = m_view->viewport()->mapToGlobal(QPoint(0, 0)).x() - mapToGlobal(QPoint(0, 0)).x();
    for (int visual = 0; visual < bar->count(); ++visual) {
        const int logical = bar->logicalIndex(visual);
        if (logical < 0 || bar->isSectionHidden(logical))
            continue;
        cells.push_back({logical, QRect(origin + bar->sectionViewportPosition(logical), 0,
                                        bar->sectionSize(logical), height())});
    }
    return cells;
}

std::vector<QRect> GridFooter::textAreas(const std::vector<Cell> &cells) const
{
    // A too wide text runs on over the empty cells beside it: a left-aligned
    // one to the right first, then a right-aligned one to the left over what
    // is still free, so two texts never share a cell.
    const size_t count = cells.size();
    std::vector<QRect> areas;
    std::vector<int> wanted(count, 0);
    std::vector<int> horizontal(count, Qt::AlignLeft);
    std::vector<bool> taken(count, false);
    for (size_t i = 0; i < count; ++i) {
        areas.push_back(cells[i].rect.adjusted(3, 0, -3, 0));
        const QString shown = text(cells[i].logical);
        if (shown.isEmpty())
            continue;
        taken[i] = true;
        wanted[i] = fontMetrics().horizontalAdvance(shown);
        const QVariant alignment = m_provider(cells[i].logical, Qt::TextAlignmentRole);
        if (alignment.isValid())
            horizontal[i] = alignment.toInt() & Qt::AlignHorizontal_Mask;
    }
    for (size_t i = 0; i < count; ++i) {
        if (horizontal[i] & (Qt::AlignRight | Qt::AlignHCenter))
            continue;
        for (size_t next = i + 1; next < count && !taken[next] && wanted[i] > areas[i].width(); ++next) {
            taken[next] = true;
            areas[i].setRight(cells[next].rect.right() - 3);
        }
    }
    for (size_t i = count; i-- > 0;) {
        if (!(horizontal[i] & Qt::AlignRight))
            continue;
        for (size_t before = i; before-- > 0 && !taken[before] && wanted[i] > areas[i].width();) {
            taken[before] = true;
            areas[i].setLeft(cells[before].rect.left() + 3);
        }
    }
    return areas;
}

QRect GridFooter::textArea(int column) const
{
    if (!m_provider)
        return {};
    const std::vector<Cell> shown = cells();
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].logical == column)
            return textAreas(shown)[i];
    }
    return {};
}

bool GridFooter::isCut(const QString &shown, int width) const
{
    return !shown.isEmpty() && fontMetrics().elidedText(shown, Qt::ElideRight, width) != shown;
}

void GridFooter::widenCutColumns()
{
    m_widenPending = false;
    QHeaderView *bar = header();
    if (!bar || !m_provider)
        return;
    const std::vector<Cell> shown = cells();
    const std::vector<QRect> areas = textAreas(shown);
    // Every column is measured before any is widened: a wider column
    // changes what the others may run over.
    std::vector<std::pair<int, int>> wider;
    for (size_t i = 0; i < shown.size(); ++i) {
        const QString shownText = text(shown[i].logical);
        if (!isCut(shownText, areas[i].width()))
            continue;
        // The eliding measures finer than whole pixels: a little more than
        // the rounded advance, so the text fits at once.
        const int missing = std::max(0, fontMetrics().horizontalAdvance(shownText) - areas[i].width()) + 2;
        wider.emplace_back(shown[i].logical, bar->sectionSize(shown[i].logical) + missing);
    }
    for (const auto &[logical, width] : wider)
        bar->resizeSection(logical, width);
}

void GridFooter::paintEvent(QPaintEvent *)
{
    followViewModel(); // the view may have taken its model after the provider
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    if (!m_provider)
        return;
    const std::vector<Cell> shown = cells();
    // Every cell's background and frame first: a text may run on over the
    // empty cells after it.
    for (const Cell &cell : shown) {
        if (cell.rect.right() < 0 || cell.rect.left() > width())
            continue;
        const QVariant background = m_provider(cell.logical, Qt::BackgroundRole);
        if (background.isValid())
            painter.fillRect(cell.rect, background.value<QBrush>());
        painter.setPen(palette().mid().color());
        painter.drawRect(cell.rect.adjusted(0, 0, -1, -1));
    }
    const std::vector<QRect> areas = textAreas(shown);
    for (size_t i = 0; i < shown.size(); ++i) {
        const Cell &cell = shown[i];
        const QString text = m_provider(cell.logical, Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        const QRect &area = areas[i];
        // Widened after this paint, not in it: a resize repaints.
        if (!m_widenPending && isCut(text, area.width())) {
            m_widenPending = true;
            QMetaObject::invokeMethod(this, &GridFooter::widenCutColumns, Qt::QueuedConnection);
        }
        if (area.right() < 0 || area.left() > width())
            continue;
        const QVariant foreground = m_provider(cell.logical, Qt::ForegroundRole);
        painter.setPen(foreground.isValid() ? foreground.value<QBrush>().color()
                                            : palette().buttonText().color());
        const QVariant alignment = m_provider(cell.logical, Qt::TextAlignmentRole);
        const int flags = alignment.isValid() ? alignment.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter);
        painter.drawText(area, flags | Qt::AlignVCenter,
                         fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
    }
}

} // namespace ui
