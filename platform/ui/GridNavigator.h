#pragma once
// The data navigator bar under a grid and the row indicator beside it.
//
// GridNavigator is a row of small picture buttons, each with its Russian
// hint: moving to the first, prior, next and last row (and by a page),
// inserting, deleting, editing, saving and cancelling a row, reading the
// data again, and remembering a row (a bookmark) to come back to. A grid
// shows the buttons its window asks for, in the order asked. The moving
// buttons work on the view itself (its visible rows, open groups and detail
// lines included) and are disabled where they would not move; the editing
// buttons run the window's command when one is set, else act on the
// dataset of a given data source, and are disabled when they can do
// neither.
//
// RowIndicator is the narrow column at the left of a grid: it marks the
// current row with a triangle, or with an edit or insert sign while the
// data source's dataset edits or inserts.
#include <QHash>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractItemModel;
class QAbstractItemView;
class QAction;
class QItemSelectionModel;
class QToolButton;
namespace db {
class DataSource;
}

namespace ui {

class DatasetModel;

enum class NavigatorButton {
    First,
    PriorPage,
    Prior,
    Next,
    NextPage,
    Last,
    Insert,
    Delete,
    Edit,
    Post,
    Cancel,
    Refresh,
    SaveBookmark,
    GotoBookmark,
};

class GridNavigator : public QWidget {
    Q_OBJECT
public:
    GridNavigator(QAbstractItemView *view, const QList<NavigatorButton> &buttons, QWidget *parent = nullptr);

    // First, prior page, prior, next, next page, last.
    static QList<NavigatorButton> movingButtons();
    // The hint a button shows ("Первая запись", ...).
    static QString hint(NavigatorButton button);
    // The registry name of a button's picture ("NavigatorFirst", ...).
    static QString pictureName(NavigatorButton button);

    // The button shown for `button`; nullptr when this bar does not show it.
    QToolButton *button(NavigatorButton button) const { return m_buttons.value(int(button)); }

    // The window's command behind a button: the button runs it and is
    // enabled exactly while the command is (not owned).
    void setCommand(NavigatorButton button, QAction *command);
    // The dataset the editing buttons act on when they have no command:
    // insert, delete (after asking), edit, post, cancel and refresh, each
    // enabled only in the state it applies to. Errors are shown, not thrown.
    void setDataSource(db::DataSource *source);
    // How a bookmark names a row so that it is found again after the rows
    // were read anew (a key such as the row's ID); without them the
    // bookmark holds the model index itself.
    void setBookmarkKeys(std::function<QVariant(const QModelIndex &)> keyOf,
                         std::function<QModelIndex(const QVariant &)> indexOf);
    // Bookmarks by the value of a key field of a model's dataset; `rowOf`
    // names the dataset row behind a view index (-1 for none) and
    // `indexOfRow` the view index of a dataset row.
    void setBookmarkField(DatasetModel *model, const QString &field,
                          std::function<int(const QModelIndex &)> rowOf,
                          std::function<QModelIndex(int)> indexOfRow);
    bool hasBookmark() const;

    // What a click does (also for hidden buttons: the window's own keys).
    void trigger(NavigatorButton button);

public Q_SLOTS:
    void updateButtons();

private:
    // The view while it is whole; null from the moment its destruction
    // begins. Qt's base destructors delete the view's children (its models
    // among them), whose last signals would otherwise reach the bar while
    // the view is no longer a view.
    QAbstractItemView *view() const;
    void stopFollowing();
    QModelIndex current() const;
    QModelIndex firstRow() const;
    QModelIndex lastRow() const;
    QModelIndex below(const QModelIndex &index) const;
    QModelIndex above(const QModelIndex &index) const;
    int pageRows() const;
    void moveTo(const QModelIndex &index);
    bool canRun(NavigatorButton button) const;
    void runOnDataset(NavigatorButton button);
    void focusGrid();

    QPointer<QWidget> m_view;
    QPointer<QAbstractItemModel> m_model;
    QPointer<QItemSelectionModel> m_selection;
    QHash<int, QToolButton *> m_buttons;
    QHash<int, QPointer<QAction>> m_commands;
    QPointer<db::DataSource> m_source;
    std::function<QVariant(const QModelIndex &)> m_keyOf;
    std::function<QModelIndex(const QVariant &)> m_indexOf;
    QVariant m_bookmarkKey;
    QPersistentModelIndex m_bookmarkIndex;
};

class RowIndicator : public QWidget {
    Q_OBJECT
public:
    enum class Mark { None, Current, Edit, Insert };

    RowIndicator(QAbstractItemView *view, QWidget *parent = nullptr);
    // The dataset whose edit or insert state the current row shows.
    void setDataSource(db::DataSource *source);
    // What the indicator draws beside a row of the view.
    Mark markOf(const QModelIndex &index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractItemView *m_view;
    QPointer<db::DataSource> m_source;
};

// The view with the indicator at its left, in one widget to lay out where
// the view alone stood.
QWidget *withRowIndicator(QAbstractItemView *view, RowIndicator **indicator = nullptr);

} // namespace ui
