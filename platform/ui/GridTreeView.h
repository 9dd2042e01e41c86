#pragma once
// The tree view of the grids over a grouping proxy. Qt's tree lays out every
// row again after any row is removed (a million rows of a journal at each
// delete); this one takes the removed rows, with what it showed under them,
// out of the rows it has laid out and renumbers their later siblings. It
// falls back to Qt's full layout where it cannot do that exactly: another
// Qt than the one it was built with, hidden rows, a layout already pending.
// A row inserted alone is put among the laid-out rows the same way.
#include <QTreeView>
#include <optional>

namespace ui {

class GridTreeView : public QTreeView {
public:
    explicit GridTreeView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    // Full layouts of every row so far (each reset, each removal Qt's way).
    int fullLayoutCount() const { return m_fullLayouts; }
    // Over a grouping proxy with nothing grouped and no detail rows, the rows
    // are laid out as Qt lays them out without asking each for its flags
    // (twice) and its span: a million rows of a journal at every filter click.
    void doItemsLayout() override;
    // Qt finds the laid-out place of a row by a search from the last place
    // it found: for a flat grid's row its own place is tried first, so the
    // current row at the other end of a million is not searched for.
    QRect visualRect(const QModelIndex &index) const override;
    // Typing in the grid searches nothing: Qt's search asks every row for
    // its text, which reads a million rows of a journal on demand (tens of
    // seconds for one key that matches nothing). The find panel searches.
    void keyboardSearch(const QString &) override {}
    // Every row shown selected, as one range under the top and one under
    // each open group: Qt's own goes row by row, making and dropping a
    // persistent index for each (seconds for a million rows).
    void selectAll() override;
    // The header gets a selection of its own, always empty. Over the view's,
    // Qt's header asks of each column, at each paint, whether every row of it
    // is selected, row by row: after Ctrl+A, a million rows per column.
    // (A tree's header selects nothing: a click on it sorts.)
    void setSelectionModel(QItemSelectionModel *selection) override;
    // A group of a grouping proxy opened or closed, as setExpanded does. A
    // group whose rows have none under them is laid out as Qt lays it out
    // without asking each row for its flags (twice), whether it is hidden,
    // spans or is open: the open group of a grouped journal, hundreds of
    // thousands of rows, at every filter click.
    void setGroupExpanded(const QModelIndex &group, bool expanded);

protected:
    // One row inserted under an open group, or at the top of rows that are
    // not flat: put among the rows laid out, its later siblings renumbered,
    // where Qt would lay out every row again (a row saved into a grouped
    // journal of a million).
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    // Rows changed off the screen need nothing of the view (Qt would look for
    // each among the laid-out rows, from the last one painted: the group rows
    // of a grouped million, at every summary change); rows on it are painted.
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    // The laid-out rows that go: `count` from `first`, under `parentItem`
    // (-1: the top level); nothing laid out when first is -1.
    struct Removal {
        int parentItem = -1;
        int first = -1; // -1: none of them laid out
        int count = 0;
        int lastSiblingBefore = -1; // the row above, when the last rows go
    };
    bool insertedHere(const QModelIndex &parent, int row);
    std::optional<Removal> planRemoval(const QModelIndex &parent, int start, int end) const;
    void rowsRemovedHere(const QModelIndex &parent, int start, int end);
    void applyRemoval(const Removal &removal, const QModelIndex &parent, int removed);
    bool showsAnyOf(const QModelIndex &topLeft, const QModelIndex &bottomRight) const;
    // A row moved in place by the model (an amount saved and sorted again)
    // stays current without the view being told, so Qt would not scroll
    // after it: the row just edited would vanish. One shown before the move
    // is shown after it.
    bool showsCurrentRow() const;
    void noteCurrentRowShown() { m_currentShown = showsCurrentRow(); }
    void keepCurrentRowShown();
    // Whether every group above `index` is open (it is laid out).
    bool underOpenGroups(const QModelIndex &index) const;
    bool layOutFlatRows();
    bool openLeafGroup(const QModelIndex &group);

    bool m_removesHere = false; // Qt's own handler of removed rows is cut off
    std::optional<Removal> m_removal;
    int m_fullLayouts = 0;
    bool m_currentShown = false;
    QItemSelectionModel *m_headerSelection = nullptr;
};

} // namespace ui
