/*
 * Runs a bar of buttons that moves through a grid and edits its dataset, and paints a narrow strip
 * that marks the current row beside the grid. A click goes to trigger(), which ends any cell
 * editing, asks canRun(), and then moves the view, handles the bookmark, fires the assigned
 * QAction or falls back to the dataset. updateButtons() uses the same canRun(), so a button's look
 * and its effect follow one rule; signals from the model, the selection, the commands and the data
 * source call it. The strip keeps no row state: it repaints whenever the view's viewport does and
 * works out the marks anew.
 */
#include "GridNavigator.h"

#include "CellEditing.h"
#include "DataSource.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "IconRegistry.h"
#include "Refusal.h"
#include "UiPrompt.h"

#include <QAbstractItemView>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeView>

namespace ui {

namespace {

// The fixed description of a button. The picture's name serves as its key in the icon registry and
// as the tool button's object name; an unused second theme name is null.
struct ButtonDef {
    NavigatorButton button;
    const char *picture;
    const char16_t *hint;
    const char *themeNames[2];
    const char *badge;
};

// Looks the button up in a fixed table. A value without an entry gets the picture and hint of
// First, so a new NavigatorButton needs its own row here.
const ButtonDef &definition(NavigatorButton button)
{
    static const ButtonDef defs[] = {
        {NavigatorButton::First, "NavigatorFirst", u"Первая запись", {"go-first", nullptr}, "|<"},
        {NavigatorButton::PriorPage,
         "NavigatorPriorPage",
         u"Предыдущая страница",
         {"go-previous-skip", "go-up"},
         "<<"},
        {NavigatorButton::Prior, "NavigatorPrior", u"Предыдущая запись", {"go-previous", nullptr}, "<"},
        {NavigatorButton::Next, "NavigatorNext", u"Следующая запись", {"go-next", nullptr}, ">"},
        {NavigatorButton::NextPage,
         "NavigatorNextPage",
         u"Следующая страница",
         {"go-next-skip", "go-down"},
         ">>"},
        {NavigatorButton::Last, "NavigatorLast", u"Последняя запись", {"go-last", nullptr}, ">|"},
        {NavigatorButton::Insert, "NavigatorInsert", u"Вставить запись", {"list-add", nullptr}, "+"},
        {NavigatorButton::Delete, "NavigatorDelete", u"Удалить запись", {"list-remove", nullptr}, "-"},
        {NavigatorButton::Edit, "NavigatorEdit", u"Изменить запись", {"document-edit", nullptr}, "E"},
        {NavigatorButton::Post,
         "NavigatorPost",
         u"Сохранить изменения",
         {"dialog-ok-apply", "dialog-ok"},
         "OK"},
        {NavigatorButton::Cancel, "NavigatorCancel", u"Отменить изменения", {"dialog-cancel", nullptr}, "X"},
        {NavigatorButton::Refresh, "NavigatorRefresh", u"Обновить данные", {"view-refresh", nullptr}, "R"},
        {NavigatorButton::SaveBookmark,
         "NavigatorSaveBookmark",
         u"Запомнить закладку",
         {"bookmark-new", nullptr},
         "B"},
        {NavigatorButton::GotoBookmark,
         "NavigatorGotoBookmark",
         u"Перейти к закладке",
         {"bookmarks", "go-jump"},
         "G"},
    };
    for (const ButtonDef &def : defs) {
        if (def.button == button)
            return def;
    }
    return defs[0];
}

// Repaints `target` whenever the view's rows are painted, so whatever moved
// them (scrolling, opening a group, new rows) also moves what follows them.
void followViewport(QAbstractItemView *view, QObject *filter)
{
    // This only installs the filter; the repaint itself is the work of the filter's own
    // eventFilter().
    view->viewport()->installEventFilter(filter);
}

} // namespace

// ---------------------------------------------------------------- navigator

GridNavigator::GridNavigator(QAbstractItemView *view, const QList<NavigatorButton> &buttons, QWidget *parent)
    : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("GridNavigator"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(0);
    for (NavigatorButton which : buttons) {
        const ButtonDef &def = definition(which);
        const QString name = QString::fromLatin1(def.picture);
        // A picture already defined under this name is kept, so one registered before the bar is
        // made stays in use and a second bar does not define it again.
        if (!icons().isDefined(name)) {
            QStringList themes;
            for (const char *theme : def.themeNames) {
                if (theme)
                    themes << QString::fromLatin1(theme);
            }
            icons().define(name, themes, QString::fromLatin1(def.badge));
        }
        auto *button = new QToolButton(this);
        button->setObjectName(name);
        button->setAutoRaise(true);
        button->setIconSize(QSize(16, 16));
        button->setToolTip(QString::fromUtf16(def.hint));
        // Taking the focus would pull it out of the grid on each click; trigger() and focusGrid()
        // are written for buttons that leave it there.
        button->setFocusPolicy(Qt::NoFocus);
        bindIcon(button, name);
        connect(button, &QToolButton::clicked, this, [this, which] { trigger(which); });
        layout->addWidget(button);
        // The number of the enum value is the key, and updateButtons() turns it back into the
        // button to ask canRun() about.
        m_buttons.insert(int(which), button);
    }
    layout->addStretch(1);

    auto follow = [this] { updateButtons(); };
    // The model and the selection model are taken once, here, so the view must have its model
    // before the bar is made.
    m_model = view->model();
    if (m_model) {
        connect(m_model, &QAbstractItemModel::modelReset, this, follow);
        connect(m_model, &QAbstractItemModel::layoutChanged, this, follow);
        connect(m_model, &QAbstractItemModel::rowsInserted, this, follow);
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, follow);
    }
    m_selection = view->selectionModel();
    if (m_selection)
        connect(m_selection, &QItemSelectionModel::currentChanged, this, follow);
    // Opening or closing a branch changes which row is the last visible one, and with it whether
    // Next and Last can run.
    if (auto *tree = qobject_cast<QTreeView *>(view)) {
        connect(tree, &QTreeView::expanded, this, follow);
        connect(tree, &QTreeView::collapsed, this, follow);
    }
    // A bar that outlives its grid has nothing left to move through.
    connect(view, &QObject::destroyed, this, follow);
    updateButtons();
}

QAbstractItemView *GridNavigator::view() const
{
    // Asked through QWidget, whose part outlives the view's own: once the
    // view's destructor has run, the object is no longer a view.
    return qobject_cast<QAbstractItemView *>(m_view.data());
}

// The model can outlive the view and go on sending signals, so the bar lets go of all three
// objects. A repeated call finds null pointers and does nothing.
void GridNavigator::stopFollowing()
{
    for (QObject *followed : std::initializer_list<QObject *>{m_model, m_selection, m_view}) {
        if (followed)
            disconnect(followed, nullptr, this, nullptr);
    }
    m_model = nullptr;
    m_selection = nullptr;
    m_view = nullptr;
}

// These need nothing but the view: canRun() and trigger() deal with them before they look at a
// command or a dataset.
QList<NavigatorButton> GridNavigator::movingButtons()
{
    return {NavigatorButton::First, NavigatorButton::PriorPage, NavigatorButton::Prior,
            NavigatorButton::Next,  NavigatorButton::NextPage,  NavigatorButton::Last};
}

QString GridNavigator::hint(NavigatorButton button)
{
    return QString::fromUtf16(definition(button).hint);
}

QString GridNavigator::pictureName(NavigatorButton button)
{
    return QString::fromLatin1(definition(button).picture);
}

// Lets an action take over a button from the dataset; null gives the button back to the dataset.
// The moving and bookmark buttons don't ask for a command, so one set for them has no effect.
void GridNavigator::setCommand(NavigatorButton button, QAction *command)
{
    if (QAction *old = m_commands.value(int(button)))
        disconnect(old, nullptr, this, nullptr);
    m_commands.insert(int(button), command);
    if (command)
        connect(command, &QAction::changed, this, &GridNavigator::updateButtons);
    updateButtons();
}

// The old source is disconnected first, so that its state changes no longer touch the bar. Null is
// allowed and leaves the editing buttons to their commands.
void GridNavigator::setDataSource(db::DataSource *source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &db::DataSource::stateChanged, this, &GridNavigator::updateButtons);
        connect(source, &db::DataSource::dataSetChanged, this, &GridNavigator::updateButtons);
    }
    updateButtons();
}

void GridNavigator::setBookmarkKeys(std::function<QVariant(const QModelIndex &)> keyOf,
                                    std::function<QModelIndex(const QVariant &)> indexOf)
{
    // From here on a bookmark is a key and no longer an index, so one saved before as an index
    // stops counting in hasBookmark().
    m_keyOf = std::move(keyOf);
    m_indexOf = std::move(indexOf);
}

// Keeps the bookmark as a field's value instead of a place in the view. The two functions
// translate between the view's indexes and the dataset's rows, which need not agree when a proxy
// sorts or groups. The lambdas hold the bare `model` pointer, so the model has to live as long as
// the bar uses them.
void GridNavigator::setBookmarkField(DatasetModel *model, const QString &field,
                                     std::function<int(const QModelIndex &)> rowOf,
                                     std::function<QModelIndex(int)> indexOfRow)
{
    auto keyAt = [model, field](int row) -> QVariant {
        // The dataset is asked for on each call, so one exchanged in the model later is used
        // without setting the bookmark up again.
        db::Dataset *set = model->dataset();
        db::Field *key = set ? set->findField(field) : nullptr;
        // A row outside the records, say -1, gives an invalid value, as do a missing field and a
        // closed dataset. Saved as the bookmark, such a value leaves hasBookmark() false and the
        // button for going there disabled.
        if (!key || !set->isActive() || row < 0 || row >= set->recordCount())
            return {};
        return set->valueAt(row, key->index());
    };
    setBookmarkKeys([keyAt, rowOf](const QModelIndex &index) { return keyAt(rowOf(index)); },
                    [model, keyAt, indexOfRow](const QVariant &key) {
                        // Looked for only when asked: one pass over the rows.
                        db::Dataset *set = model->dataset();
                        const int rows = set && set->isActive() ? set->recordCount() : 0;
                        for (int row = 0; row < rows; ++row) {
                            // The first row with an equal value wins, so the field should be
                            // unique. If the row is gone, the invalid index below makes moveTo()
                            // do nothing.
                            if (keyAt(row) == key)
                                return indexOfRow(row);
                        }
                        return QModelIndex();
                    });
}

bool GridNavigator::hasBookmark() const
{
    return m_keyOf ? m_bookmarkKey.isValid() : m_bookmarkIndex.isValid();
}

QModelIndex GridNavigator::current() const
{
    const QAbstractItemView *grid = view();
    return grid ? grid->currentIndex() : QModelIndex();
}

// Gives the first row in column 0, or an invalid index when there is no view, no model or no row;
// canRun() relies on that to disable the buttons.
QModelIndex GridNavigator::firstRow() const
{
    const QAbstractItemView *grid = view();
    const QAbstractItemModel *model = grid ? grid->model() : nullptr;
    if (!model || model->rowCount(grid->rootIndex()) == 0)
        return {};
    return model->index(0, 0, grid->rootIndex());
}

QModelIndex GridNavigator::lastRow() const
{
    QAbstractItemView *grid = view();
    const QAbstractItemModel *model = grid ? grid->model() : nullptr;
    if (!model)
        return {};
    const int rows = model->rowCount(grid->rootIndex());
    if (rows == 0)
        return {};
    QModelIndex last = model->index(rows - 1, 0, grid->rootIndex());
    // In a tree the last visible row is the deepest last child of open rows.
    if (auto *tree = qobject_cast<QTreeView *>(grid)) {
        // If the last top row is open and has 4 closed children, the answer is the fourth child.
        // The row count is asked too, because an expanded row may have no children, and then the
        // walk must end.
        while (tree->isExpanded(last) && model->rowCount(last) > 0)
            last = model->index(model->rowCount(last) - 1, 0, last);
    }
    return last;
}

QModelIndex GridNavigator::below(const QModelIndex &index) const
{
    // In a tree the next visible row may be a child or lie in another branch, so the tree is
    // asked. Elsewhere the sibling past the last row is simply invalid. The answer is in column 0;
    // moveTo() restores the user's column.
    if (auto *tree = qobject_cast<QTreeView *>(view()))
        return tree->indexBelow(index.siblingAtColumn(0));
    return index.sibling(index.row() + 1, 0);
}

QModelIndex GridNavigator::above(const QModelIndex &index) const
{
    if (auto *tree = qobject_cast<QTreeView *>(view()))
        return tree->indexAbove(index.siblingAtColumn(0));
    return index.row() > 0 ? index.sibling(index.row() - 1, 0) : QModelIndex();
}

int GridNavigator::pageRows() const
{
    const QAbstractItemView *grid = view();
    const QModelIndex top = grid ? grid->indexAt(QPoint(1, 1)) : QModelIndex();
    const int height = top.isValid() ? grid->visualRect(top).height() : 0;
    // One row of the old page stays in sight: a viewport 210 pixels high with rows of 20 gives 10
    // - 1 = 9 steps. A very low viewport still gives 1, and 10 is used when no row can be
    // measured.
    return height > 0 ? std::max(1, grid->viewport()->height() / height - 1) : 10;
}

void GridNavigator::moveTo(const QModelIndex &index)
{
    QAbstractItemView *grid = view();
    if (!grid || !index.isValid())
        return;
    // The cursor keeps its column while it moves between rows. Where the target row has no such
    // column, the index is taken as it came.
    const int column = current().isValid() ? current().column() : 0;
    const QModelIndex target =
        index.siblingAtColumn(column).isValid() ? index.siblingAtColumn(column) : index;
    // Without the Rows flag a view that selects whole rows would get a single selected cell.
    // NoUpdate is zero and so adds nothing for other views.
    const auto rows = grid->selectionBehavior() == QAbstractItemView::SelectRows
                          ? QItemSelectionModel::Rows
                          : QItemSelectionModel::NoUpdate;
    grid->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | rows);
    grid->scrollTo(target);
}

// Decides in a fixed order: moves and bookmarks by the view, then an assigned command, and the
// dataset last.
bool GridNavigator::canRun(NavigatorButton button) const
{
    const QModelIndex here = current();
    switch (button) {
    case NavigatorButton::First:
    case NavigatorButton::PriorPage:
    case NavigatorButton::Prior: {
        const QModelIndex first = firstRow();
        // Both sides are compared in column 0, since the cursor may stand in another column of the
        // first row. With no current row the button stays enabled, and trigger() has somewhere to
        // go.
        return first.isValid() && (!here.isValid() || here.siblingAtColumn(0) != first);
    }
    case NavigatorButton::Next:
    case NavigatorButton::NextPage:
    case NavigatorButton::Last: {
        const QModelIndex last = lastRow();
        return last.isValid() && (!here.isValid() || here.siblingAtColumn(0) != last);
    }
    case NavigatorButton::SaveBookmark:
        return here.isValid();
    case NavigatorButton::GotoBookmark:
        return hasBookmark();
    default:
        break;
    }
    // An assigned command has the last word: while it is disabled, the button is too, even if the
    // dataset could do the work.
    if (QAction *command = m_commands.value(int(button)))
        return command->isEnabled();
    db::Dataset *set = m_source ? m_source->dataset() : nullptr;
    if (!set || !set->isActive() || !m_source->isEnabled())
        return false;
    const bool editing = set->isEditing();
    switch (button) {
    // Inserting works in an empty dataset, while editing and deleting need a record. All three
    // wait until the current edit is posted or cancelled.
    case NavigatorButton::Insert:
        return !editing && set->canModify();
    case NavigatorButton::Edit:
    case NavigatorButton::Delete:
        return !editing && set->canModify() && !set->isEmpty();
    case NavigatorButton::Post:
    case NavigatorButton::Cancel:
        return editing;
    case NavigatorButton::Refresh:
        return !editing;
    default:
        return false;
    }
}

void GridNavigator::trigger(NavigatorButton button)
{
    // The buttons take no focus, so a cell still being typed in never hears
    // that the user left it: its text would stay out of what "Сохранить"
    // writes. Every button but "Отменить" takes the text into the row first.
    endCellEditing(view(), button != NavigatorButton::Cancel);
    // Asked after the cell editing has ended, because taking the text into the row can change the
    // dataset's state and so the answer.
    if (!canRun(button))
        return;
    const QModelIndex here = current();
    switch (button) {
    case NavigatorButton::First:
        moveTo(firstRow());
        break;
    case NavigatorButton::Last:
        moveTo(lastRow());
        break;
    case NavigatorButton::Prior:
        // Without a current row both Prior and Next start at the first row.
        moveTo(here.isValid() ? above(here) : firstRow());
        break;
    case NavigatorButton::Next:
        moveTo(here.isValid() ? below(here) : firstRow());
        break;
    case NavigatorButton::PriorPage:
    case NavigatorButton::NextPage: {
        const bool forward = button == NavigatorButton::NextPage;
        QModelIndex target = here.isValid() ? here : firstRow();
        // Goes row by row, so open branches in a tree count as they are seen. With 9 steps to make
        // and 4 rows left it stops after 4, on the last one.
        for (int step = pageRows(); step > 0; --step) {
            const QModelIndex next = forward ? below(target) : above(target);
            if (!next.isValid())
                break;
            target = next;
        }
        moveTo(target);
        break;
    }
    case NavigatorButton::SaveBookmark:
        // trigger() and hasBookmark() both choose by m_keyOf, so whatever is stored here is what
        // is looked at later.
        if (m_keyOf)
            m_bookmarkKey = m_keyOf(here);
        else
            m_bookmarkIndex = here;
        break;
    case NavigatorButton::GotoBookmark:
        // Without a way back from the key to an index, or with a key no longer found, the index is
        // invalid and the cursor stays.
        moveTo(m_keyOf ? (m_indexOf ? m_indexOf(m_bookmarkKey) : QModelIndex())
                       : QModelIndex(m_bookmarkIndex));
        break;
    default:
        if (QAction *command = m_commands.value(int(button)))
            command->trigger();
        else
            runOnDataset(button);
        break;
    }
    // Saving a bookmark sends no signal, so without this call the button for going to it would
    // stay disabled.
    updateButtons();
}

void GridNavigator::runOnDataset(NavigatorButton button)
{
    db::Dataset *set = m_source ? m_source->dataset() : nullptr;
    if (!set)
        return;
    // Refusals and errors of the dataset are turned into messages here, since this runs inside a
    // slot and Qt does not support exceptions passing through its event loop.
    try {
        switch (button) {
        case NavigatorButton::Insert:
            set->insert();
            focusGrid(); // what the user types next goes into the new row
            break;
        case NavigatorButton::Edit:
            set->edit();
            focusGrid();
            break;
        case NavigatorButton::Post:
            set->post();
            break;
        case NavigatorButton::Cancel:
            set->cancel();
            break;
        case NavigatorButton::Refresh:
            set->refresh();
            break;
        case NavigatorButton::Delete:
            // Any answer but Yes leaves the record alone.
            if (UiPrompt::show(PromptIcon::Question, QString(), QStringLiteral("Удалить запись?"),
                               PromptButton::Yes | PromptButton::No) == PromptButton::Yes)
                set->deleteRecord();
            break;
        default:
            break;
        }
    } catch (const db::SilentAbort &abort) {
        // A rule's refusal says why; another abort has been told already.
        showIfRefusal(abort);
    } catch (const std::exception &error) {
        UiPrompt::show(PromptIcon::Error, QString(), QString::fromUtf8(error.what()), PromptButton::Ok);
    }
}

void GridNavigator::focusGrid()
{
    // The buttons take no focus; the grid takes it, as a click on a row would.
    if (QAbstractItemView *grid = view(); grid && grid->isVisible())
        grid->setFocus(Qt::OtherFocusReason);
}

void GridNavigator::updateButtons()
{
    // A vanished view is noticed here, whichever signal led to the call; canRun() then finds no
    // rows and turns the moving buttons off.
    if (!view())
        stopFollowing();
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setEnabled(canRun(NavigatorButton(it.key())));
}

// ---------------------------------------------------------------- row indicator

RowIndicator::RowIndicator(QAbstractItemView *view, QWidget *parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("RowIndicator"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Scrolling, new rows and a moved cursor all repaint the viewport, so this one filter replaces
    // separate connections for them.
    followViewport(view, this);
}

void RowIndicator::setDataSource(db::DataSource *source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    // The state can change while the cursor stays where it is, so the strip listens for it
    // separately. qOverload<>() picks the update() without arguments.
    if (source)
        connect(source, &db::DataSource::stateChanged, this, qOverload<>(&QWidget::update));
    update();
}

RowIndicator::Mark RowIndicator::markOf(const QModelIndex &index) const
{
    const QModelIndex here = m_view->currentIndex();
    // The cursor may stand in any column, so the rows are compared through column 0. Rows other
    // than the current one get no mark, whatever the dataset is doing.
    if (!index.isValid() || !here.isValid() || index.siblingAtColumn(0) != here.siblingAtColumn(0))
        return Mark::None;
    const db::Dataset *set = m_source ? m_source->dataset() : nullptr;
    if (set && set->state() == db::DatasetState::Insert)
        return Mark::Insert;
    if (set && set->state() == db::DatasetState::Edit)
        return Mark::Edit;
    return Mark::Current;
}

QSize RowIndicator::sizeHint() const
{
    return {12, 40};
}

bool RowIndicator::eventFilter(QObject *watched, QEvent *event)
{
    // The watched event is not consumed: the base class answers false, and the viewport goes on to
    // handle it.
    if (watched == m_view->viewport() && (event->type() == QEvent::Paint || event->type() == QEvent::Resize))
        update();
    return QWidget::eventFilter(watched, event);
}

void RowIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    const QColor line = palette().color(QPalette::Mid);
    painter.setPen(line);
    painter.drawLine(width() - 1, 0, width() - 1, height());
    QWidget *viewport = m_view->viewport();
    // The strip and the viewport have different parents, so the position goes through the screen.
    // If the viewport begins 24 pixels below the strip's top because of a header, `top` is 24, and
    // it is added to the row positions below.
    const int top = mapFromGlobal(viewport->mapToGlobal(QPoint(0, 0))).y();
    // The header's height stays plain, as the header beside it.
    painter.drawLine(0, top - 1, width(), top - 1);
    // A row scrolled halfway out has a negative top; without the clip its mark could be painted
    // beside the header.
    painter.setClipRect(QRect(0, top, width(), viewport->height()));
    // Starts at the topmost visible row and not at row 0, so the work depends on what is in sight
    // and not on the size of the model.
    QModelIndex index = m_view->indexAt(QPoint(1, 1));
    auto *tree = qobject_cast<QTreeView *>(m_view);
    // The walk normally ends below the viewport or after the last row; the guard bounds it at 500
    // rows in any case.
    for (int guard = 0; index.isValid() && guard < 500; ++guard) {
        const QRect cell = m_view->visualRect(index);
        if (cell.top() > viewport->height())
            break;
        // One pixel less than the strip's width keeps the rows off the vertical line at its right
        // edge.
        const QRect row(0, top + cell.top(), width() - 1, cell.height());
        painter.setPen(line);
        painter.drawLine(row.left(), row.bottom(), row.right(), row.bottom());
        const Mark mark = markOf(index);
        if (mark != Mark::None) {
            // The pen, brush and smoothing set for the mark must not reach the lines of the rows
            // that follow.
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette().color(QPalette::ButtonText));
            // In a tall row the mark stays beside the first line of text: a height of 60 puts it
            // 10 pixels below the row's top, a height of 18 puts it in the middle, at 9.
            const QPointF centre(row.center().x() + 0.5, row.top() + std::min(row.height(), 20) / 2.0);
            if (mark == Mark::Current) {
                QPainterPath triangle;
                triangle.moveTo(centre + QPointF(-2.5, -4));
                triangle.lineTo(centre + QPointF(3, 0));
                triangle.lineTo(centre + QPointF(-2.5, 4));
                triangle.closeSubpath();
                painter.drawPath(triangle);
            } else if (mark == Mark::Edit) {
                // An I-beam: the row's text is being changed.
                painter.setPen(QPen(palette().color(QPalette::ButtonText), 1.2));
                painter.drawLine(centre + QPointF(0, -4.5), centre + QPointF(0, 4.5));
                painter.drawLine(centre + QPointF(-2, -4.5), centre + QPointF(2, -4.5));
                painter.drawLine(centre + QPointF(-2, 4.5), centre + QPointF(2, 4.5));
            } else {
                // An asterisk: a new row not yet saved.
                painter.setPen(QPen(palette().color(QPalette::ButtonText), 1.4));
                // Three strokes through the centre, at 0, 60 and 120 degrees, make six rays of 4
                // pixels.
                for (int ray = 0; ray < 3; ++ray) {
                    const double angle = ray * 3.14159265 / 3;
                    const QPointF d(4 * std::sin(angle), 4 * std::cos(angle));
                    painter.drawLine(centre - d, centre + d);
                }
            }
            painter.restore();
        }
        // Takes the same step down as GridNavigator::below(), so open branches of a tree get their
        // lines and marks too.
        index = tree ? tree->indexBelow(index) : index.sibling(index.row() + 1, 0);
    }
}

// Puts the strip and the view side by side in a new box, which the caller places where the view
// would have stood. The box joins the view's present parent, so that parent is read before the
// layout moves the view into the box.
QWidget *withRowIndicator(QAbstractItemView *view, RowIndicator **indicator)
{
    auto *box = new QWidget(view->parentWidget());
    // The view keeps its own name, and a view "Orders" gets a box "OrdersBox".
    box->setObjectName(view->objectName() + QStringLiteral("Box"));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *made = new RowIndicator(view, box);
    made->setFixedWidth(made->sizeHint().width());
    layout->addWidget(made);
    layout->addWidget(view, 1);
    // The strip belongs to the box; the caller gets a pointer to it only on request, for instance
    // to set its data source.
    if (indicator)
        *indicator = made;
    return box;
}

} // namespace ui
