/*
 * Draws journal rows in two layers. The tree's drawRow() lets the delegate paint the cells first,
 * then writes the comment strip over the lower half of the row. The delegate's sizeHint() makes
 * room for that strip, its paint() keeps the cells out of it, and initStyleOption() picks colours,
 * weight and pictures by field name. All of them measure with lineHeight(), and they must go on
 * agreeing on it or cells and comment will overlap. View indexes are turned into dataset rows
 * through the proxy, where a negative row means the line has no journal row of its own.
 */
#include "JournalGridDelegate.h"

#include "DataModule.h"
#include "DatasetModel.h"
#include "GroupingProxyModel.h"
#include "IconRegistry.h"
#include "JournalGrid.h"
#include "JournalRules.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace journalgrid {

// An invalid variant converts to 0, an empty string or a null date, so callers here convert the
// result directly without checking that the field exists.
QVariant cellValue(db::Dataset &set, int row, const QString &field)
{
    db::Field *f = set.findField(field);
    return f ? set.valueAt(row, f->index()) : QVariant();
}

// Six pixels of air are added to the font height: a font 14 high gives a line of 20, and a row
// with a comment takes 40.
int lineHeight(const QFontMetrics &metrics)
{
    return metrics.height() + 6;
}

} // namespace journalgrid

using journalgrid::cellValue;
using journalgrid::lineHeight;

namespace {
bool isPlanned(db::Dataset &set, int row)
{
    return cellValue(set, row, QStringLiteral("PLAN_IND")).toInt() == 1;
}
} // namespace

JournalDelegate::JournalDelegate(TDM &dm, ui::DatasetModel *model, ui::GroupingProxyModel *proxy,
                                 const bool &preview, QObject *parent)
    : QStyledItemDelegate(parent), m_dm(dm), m_model(model), m_proxy(proxy), m_preview(preview)
{
}

QSize JournalDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int line = lineHeight(option.fontMetrics);
    size.setHeight(std::max(size.height(), line));
    // Only rows that have a comment grow; the others stay at their normal height while the preview
    // is on. The doubled height is the least that drawRow() accepts before it writes the strip.
    if (m_preview && !previewText(index).isEmpty())
        size.setHeight(line * 2);
    return size;
}

void JournalDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    // Confines the cell to the upper line. Left at full height, vertically centred contents would
    // sit in the middle of a double row, partly under the comment strip.
    if (m_preview)
        cell.rect.setHeight(std::min(option.rect.height(), lineHeight(option.fontMetrics)));
    QStyledItemDelegate::paint(painter, cell, index);
}

bool JournalDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const db::Field *field = m_model->fieldAt(index.column());
    // The row test comes before the description, so a line without a journal row gets an empty
    // text and falls through to the ordinary tooltip handling.
    const QString text = field && m_proxy->sourceRowOf(index) >= 0
                             ? JournalGrid::markDescription(field->name(), index.data(Qt::EditRole).toInt())
                             : QString();
    if (text.isEmpty())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QToolTip::showText(event->globalPos(), text, view);
    return true;
}

QString JournalDelegate::previewText(const QModelIndex &index) const
{
    const int row = m_proxy->sourceRowOf(index);
    db::Dataset *set = m_model->dataset();
    if (row < 0 || !set || !set->isActive())
        return {};
    // simplified() folds line breaks and runs of spaces into single spaces, and a memo of blanks
    // only becomes empty, so it reserves no second line.
    return cellValue(*set, row, QStringLiteral("MEMO")).toString().simplified();
}

// The base class calls this while measuring and painting. Its own filling of the option has to run
// first, because the code below reads that palette and overwrites the text, icon and colours.
// Lines without a journal row keep the plain style.
void JournalDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const int row = m_proxy->sourceRowOf(index);
    db::Dataset *set = m_model->dataset();
    db::Field *field = m_model->fieldAt(index.column());
    if (row < 0 || !set || !field)
        return;
    const QString name = field->name();
    journalrules::CellColours colours;
    bool bold = false;
    if (name == QLatin1String("DateOnly") || name == QLatin1String("DATE_M")) {
        // Both date columns are coloured by DATE_M, whichever of them is being drawn, so they
        // cannot disagree within a row.
        colours = journalrules::DateCellColours(
            isPlanned(*set, row), cellValue(*set, row, QStringLiteral("DATE_M")).toDate(), m_dm.Today);
        bold = true;
    } else if (name == QLatin1String("PLAN_IND") || name == QLatin1String("Image_Type") ||
               name == QLatin1String("ImageType")) {
        colours = {option->palette.color(QPalette::Button), option->palette.color(QPalette::ButtonText)};
        // Pictures rather than numbers: planned or done; income, expense
        // or transfer; the operation's mark.
        const int value = index.data(Qt::EditRole).toInt();
        const ui::PictureList list = name == QLatin1String("PLAN_IND")     ? ui::PictureList::PlanMark
                                     : name == QLatin1String("Image_Type") ? ui::PictureList::OperationKind
                                                                           : ui::PictureList::Marks;
        // The plan mark has two states: 1 picks picture 1 and any other value, such as 0 or 2,
        // picks picture 0. The other two lists take the value itself as the picture's number.
        const QIcon picture = list == ui::PictureList::PlanMark
                                  ? ui::icons().picture(list, value == 1 ? 1 : 0)
                                  : ui::icons().picture(list, value);
        // Cleared before the picture is checked, so a value without a picture leaves an empty cell
        // instead of a bare number.
        option->text.clear();
        if (!picture.isNull()) {
            option->icon = picture;
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationSize = QSize(16, 16);
            option->decorationAlignment = Qt::AlignCenter;
            option->displayAlignment = Qt::AlignCenter;
        }
    } else if (name == QLatin1String("IN")) {
        colours = {option->palette.color(QPalette::ToolTipBase),
                   option->palette.color(QPalette::ToolTipText)};
        bold = true;
    } else if (name == QLatin1String("OUT")) {
        colours = {QColor(240, 251, 255), Qt::black};
        bold = true;
    } else if (name == QLatin1String("ValutaText") || name == QLatin1String("Curs") ||
               name == QLatin1String("MEMO")) {
        colours = {option->palette.color(QPalette::Midlight), option->palette.color(QPalette::Text)};
    } else {
        colours = journalrules::RowCellColours(
            isPlanned(*set, row), cellValue(*set, row, QStringLiteral("Image_Type")).toInt(),
            cellValue(*set, row, QStringLiteral("tColor")).toLongLong(),
            cellValue(*set, row, QStringLiteral("tColorFont")).toLongLong());
    }
    // Selected cells keep the selection colours, otherwise the column colours would hide the
    // selection. The weight is set for both.
    if (!(option->state & QStyle::State_Selected)) {
        option->backgroundBrush = colours.background;
        option->palette.setColor(QPalette::Text, colours.font);
    }
    option->font.setBold(bold);
}

void JournalTreeView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    // The cells go first, since the strip is painted over what they leave in the lower half.
    QTreeView::drawRow(painter, option, index);
    if (!m_preview || !delegate)
        return;
    const QString text = delegate->previewText(index);
    const int line = lineHeight(option.fontMetrics);
    // A row still measured at single height has no room for the strip: with a line of 20, a row 20
    // high is skipped and one of 40 is drawn.
    if (text.isEmpty() || option.rect.height() < line * 2)
        return;
    QRect area = option.rect;
    // Moving the top keeps the bottom edge: a row at 100 with height 40 and a line of 20 leaves a
    // strip from 120, 20 high.
    area.setTop(option.rect.top() + line);
    area.setLeft(area.left() + indentation() * 2);
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    painter->save();
    // The fill spans the whole row, while the text starts two indents in.
    painter->fillRect(QRect(option.rect.left(), area.top(), option.rect.width(), area.height()),
                      selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Base));
    painter->setPen(selected ? palette().color(QPalette::HighlightedText) : QColor(0, 0, 160));
    // The 6 taken from the width for eliding is the 2 and 4 pixel margins of the text rectangle
    // together.
    painter->drawText(area.adjusted(2, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(text, Qt::ElideRight, area.width() - 6));
    painter->restore();
}
