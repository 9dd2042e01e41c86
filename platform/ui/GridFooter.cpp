#include "GridFooter.h"

#include "GroupingProxyModel.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>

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
    update();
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

void GridFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    QHeaderView *bar = header();
    if (!bar || !m_view || !m_provider)
        return;
    // The cells line up with the header's sections inside the view's frame.
    // The footer is a sibling of the view (or in another window), so map
    // through the screen rather than through a parent.
    const int origin = m_view->viewport()->mapToGlobal(QPoint(0, 0)).x() - mapToGlobal(QPoint(0, 0)).x();
    for (int logical = 0; logical < bar->count(); ++logical) {
        if (bar->isSectionHidden(logical))
            continue;
        const QRect cell(origin + bar->sectionViewportPosition(logical), 0, bar->sectionSize(logical),
                         height());
        if (cell.right() < 0 || cell.left() > width())
            continue;
        const QString text = m_provider(logical, Qt::DisplayRole).toString();
        const QVariant background = m_provider(logical, Qt::BackgroundRole);
        if (background.isValid())
            painter.fillRect(cell, background.value<QBrush>());
        painter.setPen(palette().mid().color());
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
        if (text.isEmpty())
            continue;
        const QVariant foreground = m_provider(logical, Qt::ForegroundRole);
        painter.setPen(foreground.isValid() ? foreground.value<QBrush>().color()
                                            : palette().buttonText().color());
        const QVariant alignment = m_provider(logical, Qt::TextAlignmentRole);
        const int flags = alignment.isValid() ? alignment.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter);
        painter.drawText(cell.adjusted(3, 0, -3, 0), flags | Qt::AlignVCenter,
                         fontMetrics().elidedText(text, Qt::ElideRight, cell.width() - 6));
    }
}

} // namespace ui
