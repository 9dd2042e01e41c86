/*
 * Limits the line editor of a text cell to the size its model reports.
 */
#include "TextCells.h"

#include <QLineEdit>

namespace ui {

QWidget *TextCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // A model that does not know the role yields 0, which leaves the length unlimited.
    const int size = index.data(FieldSizeRole).toInt();
    if (auto *line = qobject_cast<QLineEdit *>(editor); line && size > 0)
        line->setMaxLength(size);
    return editor;
}

} // namespace ui
