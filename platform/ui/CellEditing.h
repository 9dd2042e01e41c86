#pragma once
// A cell of a grid still being typed in, ended from code: a command reached
// by a button that takes no focus, or by a key or menu, would otherwise act
// on the row without what the user typed, and the editor would hand its
// text in later, to a row already saved.
class QAbstractItemView;

namespace ui {

// Ends the cell editor open in `view` on its current cell: its text goes
// into the model first when `keep`, else it is dropped. Answers whether an
// editor was open.
bool endCellEditing(QAbstractItemView *view, bool keep);

} // namespace ui
