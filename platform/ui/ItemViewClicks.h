#pragma once
// A press on an item in a list, tree or grid makes Qt wake the view half a
// second later to scroll the pressed item into view (delayed so that a double
// click does not land on a row that moved). When the item is already wholly
// in view that wake-up has nothing to scroll, yet it walks the view's layout
// again — a million-row journal's among them — long after the click seemed
// done. The application-wide filter lets such a press skip the delayed
// scroll; a press on an item partly out of view keeps it.
class QAbstractItemView;
class QCoreApplication;
class QPoint;

namespace ui {

// Installs the filter once; later calls do nothing.
void installSteadyItemClicks(QCoreApplication &app);
// Whether a press at `pos` (in the view's viewport) is on an item that is
// wholly in view, so that the delayed scroll would move nothing.
bool pressedItemWhollyShown(const QAbstractItemView &view, const QPoint &pos);

} // namespace ui
