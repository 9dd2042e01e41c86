#pragma once
// Text cells of the grids and trees take no more characters than their
// field holds, as a bound line edit does: a cell's editor took a longer
// text, showed it, and the field then kept only its first characters.
#include <QStyledItemDelegate>

namespace ui {

// What a data-aware model answers for a cell of a text field: the most
// characters the field holds (0 when it holds any number or is no text).
inline constexpr int FieldSizeRole = Qt::UserRole + 0x4800;

// The cell delegate that gives a text cell's line editor the size of its
// field (FieldSizeRole).
class TextCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};

} // namespace ui
