#include "CellEditing.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>

namespace ui {

bool endCellEditing(QAbstractItemView *view, bool keep)
{
    if (!view)
        return false;
    const QModelIndex here = view->currentIndex();
    if (!here.isValid())
        return false;
    // The view answers the editor open on a cell as that cell's widget; it
    // listens to the delegate's two signals for exactly this ending.
    QWidget *editor = view->indexWidget(here);
    QAbstractItemDelegate *delegate = view->itemDelegateForIndex(here);
    if (!editor || !editor->isVisible() || !delegate)
        return false;
    if (keep)
        emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, keep ? QAbstractItemDelegate::NoHint
                                            : QAbstractItemDelegate::RevertModelCache);
    return true;
}

} // namespace ui
