#pragma once
// Number cells of the grids are typed into the program's own number box
// (ui::DecimalSpinBox), as every number box of a window is: a comma or a
// point is the decimal separator whatever the machine's locale, blanks
// between digits are skipped, and a key that would make the text unreadable
// is refused as it is typed. Qt's own cell editor read the machine's locale,
// so "1234,56" under a point locale took the comma for grouping and stored
// 123456, and an empty cell got a plain text editor whose words were stored
// as 0. Date cells likewise take the program's date box (ui::DateBox).
#include <QVariant>

namespace db {
class Field;
}

namespace ui {

// The edit value of a cell of `field`: a number field's value is always a
// double, a null double for an empty cell, so that the cell's editor is a
// number box; a date field's a date (with its time for a moment), a null
// one for an empty cell.
QVariant cellEditValue(const db::Field &field, const QVariant &value);

// Whether what a cell's editor gives back leaves the stored value `held` of
// `field` as it is: equal to the edit value, or both empty. An editor of an
// empty number cell gives back 0 and one of an empty text cell an empty
// text; neither is a change.
bool sameCellValue(const db::Field &field, const QVariant &held, const QVariant &written);

// Makes the number box the default editor of number cells; runs by itself
// as the application starts.
void installNumberCellEditor();

} // namespace ui
