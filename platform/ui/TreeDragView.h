#pragma once
// A tree view whose nodes the user may drag onto other nodes while the
// owner allows it. The view only reports the wish (the dragged item and the
// item it was dropped on); the owner checks and writes the move.
#include <QTreeView>
#include <functional>

class TreeDragView : public QTreeView {
    Q_OBJECT
public:
    explicit TreeDragView(QWidget *parent = nullptr);

    // The in-place editor is open.
    bool isEditing() const { return state() == EditingState; }

    // Whether a drag may start now (the "allow dragging" button is down).
    std::function<bool()> dragAllowed;
    // A node was dropped onto `target` (invalid: the empty area).
    std::function<void(const QModelIndex &dragged, const QModelIndex &target)> dropRequested;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QPersistentModelIndex m_dragged;
};
