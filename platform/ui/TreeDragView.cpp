/*
 * Runs the drag of a node within one tree and hands the outcome to the owner's callback, leaving
 * the model untouched. startDrag keeps the node in m_dragged and blocks in exec; the enter, move
 * and drop handlers run meanwhile and accept only a drag that began in this same view. Once exec
 * returns, m_dragged is cleared.
 */
#include "TreeDragView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {

const QString DragFormat = QStringLiteral("application/x-ledgora-tree-node");

} // namespace

TreeDragView::TreeDragView(QWidget *parent) : QTreeView(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

// The base version is not called, as after a move it would remove the dragged rows itself.
void TreeDragView::startDrag(Qt::DropActions)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !dragAllowed || !dragAllowed())
        return;
    // The persistent index follows the node if rows shift during the drag.
    m_dragged = current.siblingAtColumn(0);
    auto *drag = new QDrag(this);
    auto *data = new QMimeData;
    data->setData(DragFormat, QByteArray::number(current.row()));
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
    m_dragged = QPersistentModelIndex();
}

void TreeDragView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->source() == this && event->mimeData()->hasFormat(DragFormat))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TreeDragView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() == this && event->mimeData()->hasFormat(DragFormat))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TreeDragView::dropEvent(QDropEvent *event)
{
    if (event->source() != this || !m_dragged.isValid()) {
        event->ignore();
        return;
    }
    const QModelIndex target = indexAt(event->position().toPoint()).siblingAtColumn(0);
    event->acceptProposedAction();
    if (dropRequested)
        dropRequested(QModelIndex(m_dragged), target);
}
