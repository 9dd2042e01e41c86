/*
 * Makes icons that are drawn afresh at whatever size is asked for, instead of being stored as
 * bitmaps. The public functions capture their arguments by value in a Drawing, make() wraps it in
 * a PaintedEngine, and Qt later calls that engine with a painter or a size. The drawings fit
 * themselves into square(), so a wide or tall area does not distort them. mark() only turns a
 * number into a shape and a colour.
 */
#include "PaintedIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>
#include <functional>

namespace ui::painted {

namespace {

using Drawing = std::function<void(QPainter &, const QRectF &)>;

// Draws on demand at the size asked for; a disabled picture is drawn faded.
class PaintedEngine : public QIconEngine {
public:
    explicit PaintedEngine(Drawing draw) : m_draw(std::move(draw)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The drawings change pen, brush and font freely; save and restore keep that, the opacity
        // and the render hint out of the caller's painter.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        m_draw(*painter, QRectF(rect));
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap's contents are undefined, so it is cleared first; otherwise stray pixels
        // would show around the shape.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The drawing holds copies of its arguments, so the clone does not depend on the original
    // engine's lifetime.
    QIconEngine *clone() const override { return new PaintedEngine(m_draw); }
    QString key() const override { return QStringLiteral("LedgoraPainted"); }

private:
    Drawing m_draw;
};

QIcon make(Drawing draw)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new PaintedEngine(std::move(draw)));
}

// The drawing area: a centred square with a margin of an eighth.
QRectF square(const QRectF &rect)
{
    // An area of 32 by 16 gives side 16 and margin 2, so the drawing gets a 12 by 12 square at
    // (10, 2).
    const qreal side = std::min(rect.width(), rect.height());
    const qreal margin = side / 8.0;
    return QRectF(rect.center().x() - side / 2 + margin, rect.center().y() - side / 2 + margin,
                  side - 2 * margin, side - 2 * margin);
}

// Ten corners 36 degrees apart, alternately on the outer and the inner radius. The first angle is
// -90 degrees, which points up because y grows downwards.
QPolygonF star(const QRectF &r)
{
    QPolygonF points;
    const QPointF c = r.center();
    const qreal outer = r.width() / 2, inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const qreal radius = i % 2 ? inner : outer;
        points << QPointF(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
    }
    return points;
}

void drawShape(QPainter &p, Shape kind, const QColor &colour, const QRectF &area)
{
    const QRectF r = square(area);
    const qreal line = std::max<qreal>(1.0, r.width() / 8.0);
    // This pen and brush serve the filled shapes; the cases made of strokes replace them.
    p.setPen(QPen(colour.darker(150), std::max<qreal>(1.0, r.width() / 16.0)));
    p.setBrush(colour);
    switch (kind) {
    case Shape::Ring:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, line));
        // A pen straddles the outline it follows, so the ellipse is pulled in to keep the stroke
        // inside the square.
        p.drawEllipse(r.adjusted(line, line, -line, -line));
        break;
    case Shape::Disc:
        p.drawEllipse(r);
        break;
    case Shape::Square:
        p.drawRoundedRect(r.adjusted(line / 2, line / 2, -line / 2, -line / 2), line, line);
        break;
    case Shape::Triangle:
        p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()}));
        break;
    case Shape::Diamond:
        p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                 QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())}));
        break;
    case Shape::Star:
        p.drawPolygon(star(r));
        break;
    case Shape::ArrowUp:
        // The base lies a quarter of the height above the bottom edge, which makes the arrow
        // flatter than Shape::Triangle.
        p.drawPolygon(
            QPolygonF({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.bottom() - r.height() / 4),
                       QPointF(r.left(), r.bottom() - r.height() / 4)}));
        break;
    case Shape::ArrowDown:
        p.drawPolygon(
            QPolygonF({QPointF(r.center().x(), r.bottom()), QPointF(r.right(), r.top() + r.height() / 4),
                       QPointF(r.left(), r.top() + r.height() / 4)}));
        break;
    case Shape::Plus:
    case Shape::Minus: {
        // Both signs share the horizontal stroke. The round caps reach 0.8 of line past the ends,
        // less than the inset of one line, so they stay inside the square.
        p.setPen(QPen(colour, line * 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + line, r.center().y()), QPointF(r.right() - line, r.center().y()));
        if (kind == Shape::Plus)
            p.drawLine(QPointF(r.center().x(), r.top() + line), QPointF(r.center().x(), r.bottom() - line));
        break;
    }
    case Shape::Check:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, line * 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(r.left() + line, r.center().y()),
                                  QPointF(r.center().x() - line / 2, r.bottom() - line * 1.5),
                                  QPointF(r.right() - line, r.top() + line)}));
        break;
    case Shape::Clock:
        p.setBrush(Qt::white);
        p.setPen(QPen(colour, line));
        p.drawEllipse(r.adjusted(line / 2, line / 2, -line / 2, -line / 2));
        p.drawLine(r.center(), QPointF(r.center().x(), r.top() + r.height() / 4));
        p.drawLine(r.center(), QPointF(r.right() - r.width() / 4, r.center().y()));
        break;
    }
}

} // namespace

QIcon shape(Shape kind, const QColor &colour)
{
    return make([kind, colour](QPainter &p, const QRectF &r) { drawShape(p, kind, colour, r); });
}

QIcon badge(const QString &text, const QColor &background, const QColor &foreground)
{
    return make([text, background, foreground](QPainter &p, const QRectF &area) {
        // Only the width grows, by a sixteenth of the area on each side: a 32 by 32 area gives a
        // badge 28 wide and 24 high.
        const QRectF r = square(area).adjusted(-area.width() / 16, 0, area.width() / 16, 0);
        p.setPen(Qt::NoPen);
        p.setBrush(background);
        p.drawRoundedRect(r, r.width() / 6, r.width() / 6);
        // The text height follows the badge in pixels, not the screen's resolution: a 24 pixel
        // badge takes 19 for one character, 13 for two and 9 for more.
        QFont font = p.font();
        font.setBold(true);
        // The text fills the badge: the longer it is, the smaller.
        font.setPixelSize(std::max(4, int(r.height() * (text.size() <= 1   ? 0.8
                                                        : text.size() == 2 ? 0.55
                                                                           : 0.38))));
        p.setFont(font);
        p.setPen(foreground);
        p.drawText(r, Qt::AlignCenter, text);
    });
}

QIcon people(const QColor &colour, int count, bool small)
{
    return make([colour, count, small](QPainter &p, const QRectF &area) {
        const QRectF r = square(area);
        const int n = std::clamp(count, 1, 3);
        // Several figures overlap. In a 24 pixel square two are 16 wide and start 8 apart; three
        // are about 10.7 wide and start about 6.7 apart, later ones drawn over earlier ones.
        const qreal width = r.width() / (n == 1 ? 1.0 : n * 0.75);
        const qreal scale = small ? 0.7 : 1.0;
        p.setPen(QPen(colour.darker(160), std::max<qreal>(1.0, r.width() / 20.0)));
        p.setBrush(colour);
        for (int i = 0; i < n; ++i) {
            // A single figure is handled apart because n - 1 would divide by zero.
            const qreal left = r.left() + (n == 1 ? 0 : i * (r.width() - width) / (n - 1));
            // A small figure shrinks about its middle line but keeps its feet on the bottom edge.
            const QRectF figure(left + width * (1 - scale) / 2, r.bottom() - r.height() * scale,
                                width * scale, r.height() * scale);
            const qreal head = figure.width() * 0.45;
            p.drawEllipse(QRectF(figure.center().x() - head / 2, figure.top(), head, head));
            QPainterPath body;
            const QRectF shoulders(figure.left(), figure.top() + head * 1.05, figure.width(),
                                   figure.height());
            body.moveTo(shoulders.left(), figure.bottom());
            // The negative sweep runs clockwise, from the ellipse's left end over its top to the
            // right end, which gives the shoulders.
            body.arcTo(shoulders, 180, -180);
            body.closeSubpath();
            p.drawPath(body);
        }
    });
}

QIcon mark(int index)
{
    if (index <= 0)
        return shape(Shape::Ring, QColor(128, 128, 128));
    static const QColor colours[] = {QColor(220, 40, 40),  QColor(245, 140, 20), QColor(240, 210, 30),
                                     QColor(50, 170, 60),  QColor(30, 170, 170), QColor(40, 110, 220),
                                     QColor(20, 40, 140),  QColor(150, 60, 200), QColor(140, 90, 40),
                                     QColor(110, 110, 110)};
    static const Shape shapes[] = {Shape::Disc, Shape::Square, Shape::Triangle, Shape::Diamond, Shape::Star};
    // Marks above 50 are drawn as 50, which keeps the index inside shapes. Mark 13 gives n = 12:
    // shapes[1], a square, in colours[2].
    const int n = std::min(index, 50) - 1;
    return shape(shapes[n / 10], colours[n % 10]);
}

} // namespace ui::painted
