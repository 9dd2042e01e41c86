/*
 * A combo box painted by hand whose list is a tree view in a pop-up. The choice is kept as an
 * integer key and looked up in the model again when needed, so no index is held across model
 * changes. Keys on the box and clicks in the pop-up both end in choose(), which refuses folders
 * unless they are selectable, stores the key and emits the signals. A DatasetTreeModel supplies
 * keys and folder fields itself; another model is read through the key role and its child rows.
 */
#include "TreeComboBox.h"

#include "Dataset.h"
#include "DatasetTreeModel.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace ui {

TreeComboBox::TreeComboBox(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

TreeComboBox::~TreeComboBox() = default;

void TreeComboBox::setModel(QAbstractItemModel *model)
{
    // Without this the former model would go on triggering repaints here.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    m_treeModel = qobject_cast<DatasetTreeModel *>(model);
    if (model) {
        // A repaint is enough: paintEvent looks the text up by key, so a renamed or removed item
        // shows correctly.
        auto refresh = [this] { update(); };
        connect(model, &QAbstractItemModel::modelReset, this, refresh);
        connect(model, &QAbstractItemModel::layoutChanged, this, refresh);
        connect(model, &QAbstractItemModel::dataChanged, this, refresh);
        connect(model, &QAbstractItemModel::rowsInserted, this, refresh);
        connect(model, &QAbstractItemModel::rowsRemoved, this, refresh);
    }
    if (m_view)
        m_view->setModel(model);
    // Which columns are hidden depends on the model's column count, so it is worked out again for
    // the new model.
    setTextColumn(m_textColumn);
    update();
}

void TreeComboBox::setTextColumn(int column)
{
    m_textColumn = column >= 0 ? column : 0;
    if (m_view && m_model) {
        for (int other = 0; other < m_model->columnCount(); ++other)
            m_view->setColumnHidden(other, other != m_textColumn);
        // Moves the branches and indentation to the one visible column.
        m_view->setTreePosition(m_textColumn);
    }
    update();
}

void TreeComboBox::setFolderField(const QString &fieldName, const QVariant &folderValue)
{
    m_folderField = fieldName;
    m_folderValue = folderValue;
}

bool TreeComboBox::isFolder(const QModelIndex &index) const
{
    if (!index.isValid() || !m_model)
        return false;
    // Child rows and keys belong to column 0, whichever column the text comes from. A folder test,
    // when set, decides alone; next comes the folder field of a dataset tree, and last whether the
    // item has children.
    const QModelIndex item = index.siblingAtColumn(0);
    if (m_folderTest)
        return m_folderTest(item);
    if (m_treeModel && !m_folderField.isEmpty()) {
        db::Dataset *set = m_treeModel->dataset();
        const int row = m_treeModel->datasetRowOf(item);
        const db::Field *field = set ? set->findField(m_folderField) : nullptr;
        // A missing dataset or field, or a row out of range, counts as no folder.
        return field && row >= 0 && row < set->recordCount() &&
               set->valueAt(row, field->index()) == m_folderValue;
    }
    return m_model->hasChildren(item);
}

int TreeComboBox::keyOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return m_noKey;
    const QModelIndex item = index.siblingAtColumn(0);
    const QVariant key = m_treeModel ? m_treeModel->keyOf(item) : item.data(m_keyRole);
    bool ok = false;
    const int value = key.toInt(&ok);
    // A key that does not convert to an integer is treated as no key.
    return ok ? value : m_noKey;
}

QModelIndex TreeComboBox::indexOfKey(int key) const
{
    if (!m_model)
        return {};
    if (m_treeModel)
        return m_treeModel->indexOfKey(key);
    // Searches all levels from the first top row and stops at the first hit; with no hit, value(0)
    // below gives an invalid index.
    const QModelIndexList found =
        m_model->match(m_model->index(0, 0), m_keyRole, key, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

QModelIndex TreeComboBox::currentIndex() const
{
    // A key that has left the model gives an invalid index too, while m_key keeps its value.
    return m_key == m_noKey ? QModelIndex() : indexOfKey(m_key);
}

QString TreeComboBox::currentText() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.siblingAtColumn(m_textColumn).data(Qt::DisplayRole).toString() : QString();
}

void TreeComboBox::setCurrentKey(int key)
{
    if (key == m_key)
        return;
    // Stored before the signal, so a slot that asks for the current key or text gets the new one.
    m_key = key;
    update();
    Q_EMIT currentKeyChanged(key);
}

bool TreeComboBox::choosable(const QModelIndex &index) const
{
    return index.isValid() && (m_foldersSelectable || !isFolder(index));
}

bool TreeComboBox::choose(const QModelIndex &index)
{
    // An index of another model, such as a proxy over this one, is turned away without a signal.
    if (!index.isValid() || index.model() != m_model)
        return false;
    if (!choosable(index)) {
        Q_EMIT folderRefused(index.siblingAtColumn(0));
        return false;
    }
    const int key = keyOf(index);
    // currentKeyChanged comes first and only for a different key; keyChosen follows each
    // successful choice, even of the same item. Setting the key from code does not emit keyChosen.
    setCurrentKey(key);
    Q_EMIT keyChosen(key);
    return true;
}

QModelIndexList TreeComboBox::choosableItems() const
{
    QModelIndexList items;
    if (!m_model)
        return items;
    // Depth first, as the tree reads from top to bottom fully opened.
    std::vector<QModelIndex> stack;
    // Rows are pushed last to first, so that the first is popped first. With A holding a1 and a2,
    // followed by B, the items come out as A, a1, a2, B.
    for (int row = m_model->rowCount() - 1; row >= 0; --row)
        stack.push_back(m_model->index(row, 0));
    while (!stack.empty()) {
        const QModelIndex index = stack.back();
        stack.pop_back();
        // A refused folder is left out of the list, but its children are still visited below.
        if (choosable(index))
            items.append(index);
        for (int row = m_model->rowCount(index) - 1; row >= 0; --row)
            stack.push_back(m_model->index(row, 0, index));
    }
    return items;
}

void TreeComboBox::step(int delta, bool toEnd)
{
    // The whole tree is walked at each step, opened or not, so the keys also reach items inside
    // closed folders.
    const QModelIndexList items = choosableItems();
    if (items.isEmpty())
        return;
    // This is -1 when nothing is chosen or the current item is not choosable; a step down then
    // starts at the first item and a step up at the last. Otherwise the move stops at the ends:
    // from position 7 of ten, a step of 8 lands on 9.
    int position = int(items.indexOf(currentIndex()));
    if (toEnd)
        position = delta < 0 ? 0 : int(items.size()) - 1;
    else if (position < 0)
        position = delta < 0 ? int(items.size()) - 1 : 0;
    else
        position = std::clamp(position + delta, 0, int(items.size()) - 1);
    choose(items[position]);
}

// ---- the pop-up ----

void TreeComboBox::ensurePopup()
{
    if (m_popup)
        return;
    // Being a child of the box, the pop-up is deleted with it; Qt::Popup still makes it a window
    // of its own that closes on a click outside.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);
    m_view = new QTreeView(m_popup);
    m_view->setHeaderHidden(true);
    m_view->setUniformRowHeights(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setExpandsOnDoubleClick(false);
    layout->addWidget(m_view);
    m_view->setModel(m_model);
    // The first call may have come before the view existed, so the column is applied now.
    setTextColumn(m_textColumn);
    // The view's filter catches the keys that choose or close; the frame's filter notices the
    // pop-up being hidden.
    m_view->installEventFilter(this);
    m_popup->installEventFilter(this);
    connect(m_view, &QTreeView::clicked, this, &TreeComboBox::chooseFromPopup);
}

int TreeComboBox::namesWidth() const
{
    if (!m_model)
        return 0;
    // A look at the first rows is enough to size a list: a long book's
    // tree is never read whole for it.
    constexpr int RowsLooked = 2000;
    const QFontMetrics metrics(font());
    const int indent = m_view ? m_view->indentation() : 20;
    const int icon = (m_view ? m_view->iconSize().width() : 16) + 8;
    int widest = 0;
    int looked = 0;
    // The count of rows looked at is shared by all depths, so the limit applies to the tree and
    // not to each folder. With an indentation of 20 and icons of 16, a name at depth 1 needs 2 *
    // 20 + 24 = 64 pixels besides its text.
    std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int depth) {
        for (int row = 0; row < m_model->rowCount(parent) && looked < RowsLooked; ++row, ++looked) {
            const QModelIndex index = m_model->index(row, m_textColumn, parent);
            widest = std::max(widest, (depth + 1) * indent + icon +
                                          metrics.horizontalAdvance(index.data().toString()));
            walk(m_model->index(row, 0, parent), depth + 1);
        }
    };
    walk(QModelIndex(), 0);
    return widest + 8;
}

void TreeComboBox::showPopup()
{
    if (!m_model)
        return;
    ensurePopup();
    if (m_view->model() != m_model)
        m_view->setModel(m_model);
    const QModelIndex current = currentIndex();
    // Opens the ancestors of the current item so that its row can be shown; without a current item
    // the loop does not run.
    for (QModelIndex parent = current.parent(); parent.isValid(); parent = parent.parent())
        m_view->expand(parent);
    if (current.isValid()) {
        m_view->setCurrentIndex(current.siblingAtColumn(m_textColumn));
        m_view->scrollTo(current.siblingAtColumn(m_textColumn));
    }
    // An empty model gives a size hint of -1, so the font's height sets the row height then.
    const int rowHeight = std::max(m_view->sizeHintForRow(0), fontMetrics().height() + 4);
    // As wide as the longest name (with its indent), so no name is cut
    // short, within the screen.
    int wide =
        std::max({width(), m_dropDownWidth, namesWidth() + m_view->verticalScrollBar()->sizeHint().width()});
    if (const QScreen *screen = this->screen())
        wide = std::min(wide, screen->availableGeometry().width());
    const QSize size(wide, rowHeight * m_dropDownRows + 4);
    QPoint origin = mapToGlobal(QPoint(0, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        // When the list would pass the bottom of the screen it opens above the box instead.
        if (origin.y() + size.height() > room.bottom())
            origin.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        // std::clamp needs its upper bound not below the lower one. A list as wide as a screen
        // spanning 0 to 1919 would give 1919 - 1920 = -1, which the inner max raises to 0.
        origin.setX(std::clamp(origin.x(), room.left(), std::max(room.left(), room.right() - size.width())));
    }
    m_popup->setGeometry(QRect(origin, size));
    m_popup->show();
    // The view must have the focus for its key presses to reach eventFilter.
    m_view->setFocus();
    update();
}

void TreeComboBox::hidePopup()
{
    if (m_popup && m_popup->isVisible())
        m_popup->hide();
    update();
}

bool TreeComboBox::isPopupVisible() const
{
    return m_popup && m_popup->isVisible();
}

void TreeComboBox::chooseFromPopup(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The signals of choose() are sent while the pop-up is still open; it closes only after a
    // successful choice.
    if (choose(index)) {
        hidePopup();
        setFocus();
        return;
    }
    // A folder that may not be chosen opens or closes instead.
    const QModelIndex item = index.siblingAtColumn(0);
    m_view->setExpanded(item, !m_view->isExpanded(item));
}

bool TreeComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            chooseFromPopup(m_view->currentIndex());
            // Returning true keeps the key from the view, which would otherwise handle it as well.
            return true;
        case Qt::Key_Escape:
        case Qt::Key_F4:
            hidePopup();
            setFocus();
            return true;
        case Qt::Key_Up:
            // Only Alt+Up closes the list; a plain Up goes on to the view and moves its current
            // row.
            if (key->modifiers() & Qt::AltModifier) {
                hidePopup();
                setFocus();
                return true;
            }
            break;
        default:
            break;
        }
    }
    // Qt can hide the pop-up without hidePopup(), on a click outside for instance, and the box
    // must then be redrawn as closed.
    if (watched == m_popup && event->type() == QEvent::Hide)
        update();
    return QWidget::eventFilter(watched, event);
}

// ---- the box ----

void TreeComboBox::keyPressEvent(QKeyEvent *event)
{
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_F4:
    case Qt::Key_Space:
        showPopup();
        return;
    case Qt::Key_Down:
        if (alt)
            showPopup();
        else
            step(1, false);
        return;
    case Qt::Key_Up:
        // Alt+Up does nothing on the closed box, but the key is still consumed.
        if (!alt)
            step(-1, false);
        return;
    case Qt::Key_PageDown:
        // A page is as many items as the list shows rows.
        step(m_dropDownRows, false);
        return;
    case Qt::Key_PageUp:
        step(-m_dropDownRows, false);
        return;
    case Qt::Key_Home:
        // With toEnd set only the sign counts: negative goes to the first item, positive to the
        // last.
        step(-1, true);
        return;
    case Qt::Key_End:
        step(1, true);
        return;
    default:
        // Other keys take the default path, so the parent widget can still act on them.
        QWidget::keyPressEvent(event);
    }
}

void TreeComboBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (isPopupVisible())
        hidePopup();
    else
        showPopup();
}

// An ignored wheel event passes to the parent, so a scroll area around the box can still scroll.
void TreeComboBox::wheelEvent(QWheelEvent *event)
{
    // A wheel turned over a form must not change the record's article.
    event->ignore();
}

void TreeComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = false;
    option.frame = true;
    option.currentText = currentText();
    // The placeholder also stands in when the key is not found in the model or the item's text is
    // empty.
    if (option.currentText.isEmpty() && !m_placeholder.isEmpty()) {
        option.currentText = m_placeholder;
        option.palette.setColor(QPalette::ButtonText, option.palette.color(QPalette::PlaceholderText));
    }
    if (isPopupVisible())
        option.state |= QStyle::State_On;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

QSize TreeComboBox::sizeHint() const
{
    QStyleOptionComboBox option;
    option.initFrom(this);
    // The width is that of 18 letters, not of the current text, so choosing another item does not
    // shift the layout.
    const QSize text(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 18, fontMetrics().height());
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this);
}

QSize TreeComboBox::minimumSizeHint() const
{
    QStyleOptionComboBox option;
    option.initFrom(this);
    const QSize text(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 4, fontMetrics().height());
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this);
}

} // namespace ui
