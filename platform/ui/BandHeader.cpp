/*
 * Paints the whole viewport as a single header section, in place of the one section per column
 * that QHeaderView would paint.
 */
#include "BandHeader.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace ui {

BandHeader::BandHeader(const QString &caption, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_caption(caption)
{
    setSectionsClickable(false);
    setSectionsMovable(false);
}

void BandHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = viewport()->rect();
    option.section = 0;
    // Makes the style draw both ends, not a piece between neighbours.
    option.position = QStyleOptionHeader::OnlyOneSection;
    option.text = m_caption;
    option.textAlignment = Qt::AlignCenter;
    style()->drawControl(QStyle::CE_Header, &option, &painter, this);
}

} // namespace ui
