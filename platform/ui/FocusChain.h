#pragma once
// A part of a window made when it is first needed joins the end of the
// window's focus chain; Tab has to reach it where it stands.
class QWidget;

namespace ui {

// Moves `block` (made after the window around it) with its children right
// behind `anchor` in the window's focus chain: where Tab would reach them
// had they been made with `anchor`. `block` and its children must be the
// newest widgets of the window; an anchor or block that takes no focus has
// no focus proxy.
void takeFocusChainPlace(QWidget *anchor, QWidget *block);

} // namespace ui
