/*
 * Shows and edits the budget tree in Qt: a model over a dataset, a delegate that draws percentages
 * and offers choice lists, and a strip of captions above groups of columns. Edits pass from the
 * delegate through setData to writeRow, which edits, sets and posts one dataset row. A drag
 * carries row keys as mime data, and the drop rewrites the parent field of those rows through the
 * same writeRow. The editing and dragging switches decide what flags offers, and setData and the
 * drop methods test them again before anything is written.
 */
#include "uBudjetView.h"

#include "Dataset.h"
#include "FormatFloat.h"
#include "Servis.h"
#include "uBudjetRules.h"

#include <QApplication>
#include <QComboBox>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>
#include <QTreeView>

namespace budgetview {

namespace {

// The payload is the keys as decimal text, joined by commas. mimeData and keysOf must agree on
// this form, and data in another format yields no keys.
const QString KeysMime = QStringLiteral("application/x-ledgora-budget-keys");

} // namespace

// ------------------------------------------------------------------ model

EditableTreeModel::EditableTreeModel(db::DataSource *source, const QString &keyField,
                                     const QString &parentField, QObject *parent)
    : ui::DatasetTreeModel(source, keyField, parentField, parent), m_parentField(parentField)
{
}

void EditableTreeModel::setFieldColumns(const QStringList &fieldNames)
{
    // The names are kept here as well because writeField turns a column number into a field name
    // through this list, so its order must match the columns given to the base.
    m_fieldNames = fieldNames;
    setColumns(fieldNames);
}

bool EditableTreeModel::isFolder(const QModelIndex &index) const
{
    db::Dataset *set = dataset();
    const int row = datasetRowOf(index);
    if (!set || row < 0)
        return false;
    // A missing dataset, row or ISFOLDER field answers false, so such a row accepts no drops.
    const db::Field *folder = set->findField(QStringLiteral("ISFOLDER"));
    return folder && set->valueAt(row, folder->index()).toString() == QLatin1String("F");
}

Qt::ItemFlags EditableTreeModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = ui::DatasetTreeModel::flags(index);
    // The invalid index stands for the empty area of the view; allowing drops there lets a row be
    // moved to the top level.
    if (!index.isValid())
        return m_dragging ? result | Qt::ItemIsDropEnabled : result;
    // The check box doesn't depend on the editing switch; only the in-place editors below do.
    if (index.column() == m_checkColumn)
        result |= Qt::ItemIsUserCheckable;
    if (m_editing && m_editable.contains(index.column()))
        result |= Qt::ItemIsEditable;
    if (m_dragging) {
        // While dragging is on, every row can be picked up, but only folders take a drop.
        result |= Qt::ItemIsDragEnabled;
        if (isFolder(index))
            result |= Qt::ItemIsDropEnabled;
    }
    return result;
}

QVariant EditableTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.column() == m_checkColumn) {
        // Only a stored 1 shows as checked. The empty display text keeps the number from being
        // drawn beside the box.
        if (role == Qt::CheckStateRole)
            return ui::DatasetTreeModel::data(index, Qt::EditRole).toInt() == 1 ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole)
            return QString();
    }
    // The stored number is looked up among the choices; one without an entry shows as blank.
    if (index.column() == m_choiceColumn && role == Qt::DisplayRole)
        return m_choices.value(ui::DatasetTreeModel::data(index, Qt::EditRole).toInt());
    // Children hang under column 0, so the count is asked of the sibling there.
    if (role == Qt::FontRole && m_boldParents && index.column() == 0 &&
        rowCount(index.siblingAtColumn(0)) > 0) {
        QFont bold = QApplication::font();
        bold.setBold(true);
        return bold;
    }
    return ui::DatasetTreeModel::data(index, role);
}

QVariant EditableTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A null entry means no caption of its own, and the base model's caption is used.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_headers.size() && !m_headers[section].isNull())
        return m_headers[section];
    return ui::DatasetTreeModel::headerData(section, orientation, role);
}

bool EditableTreeModel::writeField(const QModelIndex &index, const QVariant &value)
{
    return writeRow(datasetRowOf(index), m_fieldNames.value(index.column()), value);
}

bool EditableTreeModel::writeRow(int row, const QString &field, const QVariant &value)
{
    db::Dataset *set = dataset();
    if (!set || row < 0 || !set->isActive())
        return false;
    try {
        // edit() takes no row and works on the current one, so the dataset must stand on the right
        // row first. It stays there after the write.
        if (set->currentRow() != row)
            set->setCurrentRow(row);
        set->edit();
        set->setValue(field, value);
        set->post();
    } catch (const std::exception &error) {
        // The exception may come before edit() has taken effect, so cancel() runs only when an
        // edit is open. The error is logged and answered as false, and never reaches the calling
        // view.
        if (set->isEditing())
            set->cancel();
        qWarning("%s", error.what());
        return false;
    }
    return true;
}

bool EditableTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid())
        return false;
    // Qt sends 2 for a checked box while the field holds 1, hence the translation; a partly
    // checked state is stored as 0.
    if (index.column() == m_checkColumn && role == Qt::CheckStateRole)
        return writeField(index, value.toInt() == Qt::Checked ? 1 : 0);
    // The view respects flags, but code can call setData directly, so the same conditions are
    // tested here.
    if (role != Qt::EditRole || !m_editing || !m_editable.contains(index.column()))
        return false;
    return writeField(index, value);
}

QStringList EditableTreeModel::mimeTypes() const
{
    return {KeysMime};
}

QMimeData *EditableTreeModel::mimeData(const QModelIndexList &indexes) const
{
    QStringList keys;
    // A selected row arrives as one index per column; taking column 0 alone lists its key once.
    for (const QModelIndex &index : indexes)
        if (index.column() == 0)
            keys << keyOf(index).toString();
    // The new object passes to the caller, which for a drag is Qt.
    auto *data = new QMimeData;
    data->setData(KeysMime, keys.join(QLatin1Char(',')).toUtf8());
    return data;
}

QList<QVariant> EditableTreeModel::keysOf(const QMimeData *data) const
{
    QList<QVariant> keys;
    if (!data || !data->hasFormat(KeysMime))
        return keys;
    // Skipping empty parts makes an empty payload an empty list, which canDropMimeData refuses.
    for (const QString &key :
         QString::fromUtf8(data->data(KeysMime)).split(QLatin1Char(','), Qt::SkipEmptyParts))
        keys << key.toLongLong();
    return keys;
}

QSet<QString> EditableTreeModel::subtreeKeys(const QModelIndex &index) const
{
    // The set includes the row itself. Keys are held as text, so the comparison in moveRows
    // doesn't depend on the integer type inside the variant.
    QSet<QString> keys;
    QList<QModelIndex> pending{index.siblingAtColumn(0)};
    while (!pending.isEmpty()) {
        const QModelIndex current = pending.takeLast();
        keys.insert(keyOf(current).toString());
        for (int row = 0; row < rowCount(current); ++row)
            pending << this->index(row, 0, current);
    }
    return keys;
}

QList<QModelIndex> EditableTreeModel::rowsInTreeOrder() const
{
    QList<QModelIndex> out;
    // Each row is listed before its children, and the root itself is left out. A std::function is
    // used because the lambda has to call itself.
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int row = 0; row < rowCount(parent); ++row) {
            const QModelIndex child = index(row, 0, parent);
            out << child;
            walk(child);
        }
    };
    walk({});
    return out;
}

bool EditableTreeModel::moveRows(const QList<QVariant> &keys, const QVariant &parentKey)
{
    // Key 0 stands for the top level and so has no target row.
    const QModelIndex target = parentKey.toLongLong() == 0 ? QModelIndex() : indexOfKey(parentKey);
    if (target.isValid() && !isFolder(target))
        return false;
    // Every key is checked before the first write, so one bad key leaves all rows where they were.
    for (const QVariant &key : keys) {
        const QModelIndex dragged = indexOfKey(key);
        if (!dragged.isValid())
            return false;
        // If 5 holds 7 and 7 holds 9, the subtree of 5 is {5, 7, 9} and a move of 5 under 9 is
        // refused; it would form a loop cut off from the root.
        if (target.isValid() && subtreeKeys(dragged).contains(keyOf(target).toString()))
            return false; // under itself or its own descendant
    }
    for (const QVariant &key : keys) {
        // The row is looked up again by key, so no index from before an earlier write is relied
        // on. A failed write ends the loop, and rows already moved stay moved.
        const int row = datasetRowOf(indexOfKey(key));
        if (row >= 0 && !writeRow(row, m_parentField, parentKey.toLongLong()))
            return false;
    }
    return true;
}

bool EditableTreeModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                                        const QModelIndex &parent) const
{
    // The drop position is ignored: a drop between two rows counts as a drop on their parent, and
    // the order of siblings isn't written.
    if (!m_dragging || keysOf(data).isEmpty())
        return false;
    return !parent.isValid() || isFolder(parent);
}

bool EditableTreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                     const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    moveRows(keysOf(data), parent.isValid() ? keyOf(parent) : QVariant(0));
    // The rows moved by changing their parent; the view must not remove them.
    return false;
}

// ------------------------------------------------------------------ delegate

void FulfilmentDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const int column = index.column();
    // The edit role gives the number itself, free of any display formatting.
    const QVariant raw = index.data(Qt::EditRole);
    const double value = raw.toDouble();
    // Overrun columns come before the bars, so a column in both lists shows its bar up to 100 and
    // the two colours above that.
    for (const Overrun &overrun : m_overruns) {
        if (overrun.column != column || value <= 100)
            continue;
        const QRect cell = option.rect;
        painter->save();
        painter->fillRect(cell, overrun.within);
        // The first fill covers the whole cell, and the overrun colour is then laid over it from
        // the split to the right edge.
        const int split = budgetrules::OverrunSplit(cell.left(), cell.right(), value);
        painter->fillRect(QRect(QPoint(split, cell.top()), cell.bottomRight()), overrun.overrun);
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(overrun.text);
        painter->drawText(cell, Qt::AlignCenter,
                          formatFloat(RoundDigits(value, 2), QString()) + QLatin1Char('%'));
        // The bold font and the pen must not carry over to cells painted later with the same
        // painter.
        painter->restore();
        return;
    }
    if (!m_bars.contains(column)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The background (selection) first, then the bar when there is a value.
    QStyleOptionViewItem background = option;
    // initStyleOption fills in the text from the model, so the text is cleared afterwards;
    // otherwise the number would show behind the bar's own text.
    initStyleOption(&background, index);
    background.text.clear();
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
    // An empty or zero figure draws no bar: the row has nothing planned there.
    if (!raw.isValid() || raw.isNull() || value == 0)
        return;
    QStyleOptionProgressBar bar;
    bar.rect = option.rect.adjusted(1, 1, -1, -1);
    bar.minimum = 0;
    // The scale grows with the value: 40 fills 40 of 100, while 150 fills 150 of 150, a full bar.
    // A negative value draws an empty bar but keeps its number in the text.
    bar.maximum = int(std::max(100.0, value));
    bar.progress = int(std::clamp(value, 0.0, double(bar.maximum)));
    bar.text = formatFloat(RoundDigits(value, 0), QString()) + QLatin1Char('%');
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    // The style takes the bar's direction from State_Horizontal.
    bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, option.widget);
}

QWidget *FulfilmentDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    if (index.column() != m_choiceColumn)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto *box = new QComboBox(parent);
    box->addItems(m_choices);
    return box;
}

void FulfilmentDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor); box && index.column() == m_choiceColumn) {
        // The stored number is used as the list position, so the choices must stand in the order
        // of the stored values.
        box->setCurrentIndex(index.data(Qt::EditRole).toInt());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void FulfilmentDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor); box && index.column() == m_choiceColumn) {
        // This goes through setData in the edit role, so the model still refuses it unless editing
        // is on and the column is editable.
        model->setData(index, box->currentIndex());
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

// ------------------------------------------------------------------ bands

BandHeader::BandHeader(QTreeView *view, const QList<Band> &bands, QWidget *parent)
    : QWidget(parent), m_view(view), m_bands(bands)
{
    // The strip stores no positions; it repaints on each of these signals and reads the header's
    // geometry afresh.
    QHeaderView *header = view->header();
    connect(header, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize BandHeader::sizeHint() const
{
    // The width is only nominal, while the height follows the font: one line of text plus 8
    // pixels.
    return {100, fontMetrics().height() + 8};
}

void BandHeader::paintEvent(QPaintEvent *)
{
    if (!m_view)
        return;
    QPainter painter(this);
    QHeaderView *header = m_view->header();
    // The header starts where the view's viewport does.
    const int origin = m_view->viewport()->mapToGlobal(QPoint(0, 0)).x() - mapToGlobal(QPoint(0, 0)).x();
    auto bandOf = [&](int column) {
        // The first band that lists the column wins; -1 means it belongs to none.
        for (int i = 0; i < m_bands.size(); ++i)
            if (m_bands[i].columns.contains(column))
                return i;
        return -1;
    };
    int start = -1, band = -1, left = 0, right = 0;
    // Draws the run of columns gathered so far as one header cell. A start of -1 means nothing was
    // gathered, so the first call and a header with every section hidden draw nothing.
    auto flush = [&] {
        if (start < 0)
            return;
        QStyleOptionHeader option;
        option.initFrom(this);
        option.rect = QRect(origin + left, 0, right - left, height());
        option.text = band >= 0 ? m_bands[band].caption : QString();
        option.textAlignment = Qt::AlignCenter;
        style()->drawControl(QStyle::CE_Header, &option, &painter, this);
    };
    // The walk follows the order on screen, so a foreign column moved into a band splits it into
    // two cells with the same caption.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // A hidden column is skipped without ending the run, so the band continues across it.
        if (header->isSectionHidden(logical))
            continue;
        const int x = header->sectionViewportPosition(logical);
        const int b = bandOf(logical);
        // Neighbours without a band also match, -1 with -1, and share one blank cell.
        if (start >= 0 && b == band) {
            right = x + header->sectionSize(logical);
            continue;
        }
        flush();
        start = visual;
        band = b;
        left = x;
        right = x + header->sectionSize(logical);
    }
    // The last run has no following column to trigger its drawing.
    flush();
}

} // namespace budgetview
