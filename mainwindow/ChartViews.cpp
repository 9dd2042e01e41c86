#include "ChartViews.h"

#include "FormatFloat.h"

#include <QAbstractBarSeries>
#include <QApplication>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarLegendMarker>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QGraphicsObject>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QSet>
#include <QStackedBarSeries>
#include <QStyle>
#include <QStyleOptionButton>
#include <QValueAxis>
#include <QXYSeries>
#include <QtMath>

#include <cmath>
#include <limits>

namespace chartviews {

namespace {

const char *const InactiveProperty = "chartInactive";
const char *const LabelsHiddenProperty = "chartLabelsHidden";
const char *const ColorProperty = "chartColor";
const char *const ValueLabelsProperty = "chartValueLabels";

// A set's look from its two switches: hidden sets are transparent, and so
// are the labels of a set whose labels are off.
void applySetLook(QBarSet *set)
{
    const bool inactive = set->property(InactiveProperty).toBool();
    const bool labelsHidden = set->property(LabelsHiddenProperty).toBool();
    if (!set->property(ColorProperty).isValid())
        set->setProperty(ColorProperty, set->color());
    const QColor color = set->property(ColorProperty).value<QColor>();
    set->setColor(inactive ? QColor(Qt::transparent) : color);
    set->setBorderColor(inactive ? QColor(Qt::transparent) : color.darker(130));
    set->setLabelColor(inactive || labelsHidden ? QColor(Qt::transparent) : QColor(Qt::black));
}

void dimMarker(QLegendMarker *marker, bool active)
{
    QColor text = marker->labelBrush().color();
    text.setAlphaF(active ? 1.0 : 0.4);
    marker->setLabelBrush(text);
    QBrush brush = marker->brush();
    QColor fill = brush.color();
    fill.setAlphaF(active ? 1.0 : 0.3);
    brush.setColor(fill);
    marker->setBrush(brush);
}

// ---- the depth layer

// The fronts of a bar series' bars that have a value, category by
// category and set by set from left to right, laid out as the series lays
// them out: category i centred on i, the bar width shared by the sets side
// by side, or stacked from zero upwards (and downwards for negative
// values). Horizontal and percent bars give none.
struct BarFront {
    int category = 0;
    QBarSet *set = nullptr;
    QRectF front; // in chart coordinates
    double value = 0;
};

void forEachBarFront(QChart *chart, QAbstractBarSeries *bars,
                     const std::function<void(int category, const std::vector<BarFront> &)> &category)
{
    const bool stacked = bars->type() == QAbstractSeries::SeriesTypeStackedBar;
    if (!stacked && bars->type() != QAbstractSeries::SeriesTypeBar)
        return;
    const QList<QBarSet *> sets = bars->barSets();
    int categories = 0;
    for (const QBarSet *set : sets)
        categories = std::max(categories, set->count());
    const double width = bars->barWidth();
    std::vector<BarFront> fronts;
    for (int i = 0; i < categories; ++i) {
        fronts.clear();
        double up = 0;
        double down = 0;
        for (int s = 0; s < sets.size(); ++s) {
            const double value = i < sets[s]->count() ? sets[s]->at(i) : 0;
            double left = i - width / 2;
            double right = i + width / 2;
            double from = 0;
            double to = value;
            if (stacked) {
                double &sum = value >= 0 ? up : down;
                from = sum;
                to = sum += value;
            } else {
                left += s * width / sets.size();
                right = left + width / sets.size();
            }
            if (value == 0)
                continue;
            fronts.push_back({i, sets[s],
                              QRectF(chart->mapToPosition(QPointF(left, to), bars),
                                     chart->mapToPosition(QPointF(right, from), bars))
                                  .normalized(),
                              value});
        }
        category(i, fronts);
    }
}

// The faces of one bar series, category by category and set by set from
// left to right, so that a bar's faces cover those of the bar on its left
// where the eye would see them in front.
void addBarFaces(QChart *chart, QAbstractBarSeries *bars, std::vector<DepthFace> &faces)
{
    const bool stacked = bars->type() == QAbstractSeries::SeriesTypeStackedBar;
    const QPointF depth(DepthOffset, -DepthOffset);
    forEachBarFront(chart, bars, [&](int, const std::vector<BarFront> &all) {
        std::vector<std::pair<QRectF, QColor>> fronts;
        for (const BarFront &bar : all)
            if (bar.set->color().alpha() != 0)
                fronts.emplace_back(bar.front, bar.set->color());
        // A stack shows one top: the highest of its shown parts.
        double stackTop = std::numeric_limits<double>::max();
        for (const auto &front : fronts)
            stackTop = std::min(stackTop, front.first.top());
        for (const auto &[front, color] : fronts) {
            faces.push_back({DepthFace::Side, front,
                             QPolygonF({front.topRight(), front.topRight() + depth,
                                        front.bottomRight() + depth, front.bottomRight()}),
                             color.darker(150)});
            if (!stacked || front.top() == stackTop)
                faces.push_back({DepthFace::Top, front,
                                 QPolygonF({front.topLeft(), front.topLeft() + depth,
                                            front.topRight() + depth, front.topRight()}),
                                 color.lighter(130)});
        }
    });
}

// A ribbon from each point of the line to the next, back along the depth.
void addRibbon(QChart *chart, QAbstractSeries *series, const QList<QPointF> &points, const QColor &color,
               std::vector<DepthFace> &faces)
{
    const QPointF depth(DepthOffset, -DepthOffset);
    for (int i = 1; i < points.size(); ++i) {
        const QPointF a = chart->mapToPosition(points[i - 1], series);
        const QPointF b = chart->mapToPosition(points[i], series);
        faces.push_back({DepthFace::Ribbon, QRectF(), QPolygonF({a, b, b + depth, a + depth}), color});
    }
}

// The rim under a pie, laid out as the series lays its slices out: centred
// in the plot area at the series' position, the radius the pie size times
// half the plot area's shorter side, an exploded slice moved out along its
// middle. Each slice gives its bottom (the slice moved down by the depth)
// and the bands between its edges and the bottom's; the pie covers all but
// the rim below its front edge (and, in a donut, inside the far side of the
// hole).
void addPieRim(QChart *chart, QPieSeries *pie, std::vector<DepthFace> &faces)
{
    const QRectF area = chart->plotArea();
    const QPointF centre(area.left() + area.width() * pie->horizontalPosition(),
                         area.top() + area.height() * pie->verticalPosition());
    const double half = std::min(area.width(), area.height()) / 2;
    const double outer = half * pie->pieSize();
    const double inner = half * pie->holeSize();
    const QPointF down(0, pieRimDepth(outer));
    // Slice angles run clockwise from twelve o'clock.
    auto at = [](const QPointF &c, double radius, double degrees) {
        const double r = qDegreesToRadians(degrees);
        return QPointF(c.x() + radius * std::sin(r), c.y() - radius * std::cos(r));
    };
    for (QPieSlice *slice : pie->slices()) {
        QColor color = slice->color();
        if (color.alpha() == 0 || slice->angleSpan() <= 0)
            continue;
        color.setAlpha(255);
        QPointF c = centre;
        if (slice->isExploded())
            c = at(centre, outer * slice->explodeDistanceFactor(),
                   slice->startAngle() + slice->angleSpan() / 2);
        const int steps = std::max(2, int(slice->angleSpan() / 3));
        QPolygonF outerArc;
        QPolygonF innerArc;
        for (int i = 0; i <= steps; ++i) {
            const double degrees = slice->startAngle() + slice->angleSpan() * i / steps;
            outerArc << at(c, outer, degrees);
            innerArc << at(c, inner, degrees);
        }
        auto band = [&down](const QPolygonF &edge) {
            QPolygonF polygon = edge;
            for (auto it = edge.crbegin(); it != edge.crend(); ++it)
                polygon << *it + down;
            return polygon;
        };
        QPolygonF bottom = outerArc;
        for (auto it = innerArc.crbegin(); it != innerArc.crend(); ++it)
            bottom << *it;
        const QColor side = color.darker(150);
        faces.push_back({DepthFace::Rim, QRectF(), bottom.translated(down), side});
        faces.push_back({DepthFace::Rim, QRectF(), band(outerArc), side});
        faces.push_back({DepthFace::Rim, QRectF(), band(innerArc), side});
        faces.push_back({DepthFace::Rim, QRectF(), band({innerArc.first(), outerArc.first()}), side});
        faces.push_back({DepthFace::Rim, QRectF(), band({innerArc.last(), outerArc.last()}), side});
    }
}

// A layer over the chart's plot area that paints what follows from its
// series, repainted on every change of what that is made of. The chart
// tells nothing when series come and go, so whoever attaches axes to new
// series calls follow() again, and a paint over other series than the
// followed ones does too; the old connections go with `m_wiring`.
class ChartLayer : public QGraphicsObject {
public:
    ChartLayer(QChart *chart, double z, QMarginsF reach)
        : QGraphicsObject(chart), m_chart(chart), m_reach(reach)
    {
        setZValue(z);
        m_area = chart->plotArea();
        connect(chart, &QChart::plotAreaChanged, this, [this](const QRectF &area) {
            prepareGeometryChange();
            m_area = area;
        });
        follow();
    }

    QRectF boundingRect() const override { return paintArea(); }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->save();
        painter->setClipRect(paintArea());
        painter->setRenderHint(QPainter::Antialiasing);
        if (m_chart->series() != m_followed)
            follow(false);
        paintLayer(painter);
        painter->restore();
    }

    void follow(bool repaintNow = true)
    {
        m_followed = m_chart->series();
        delete m_wiring;
        m_wiring = new QObject(this);
        const auto repaint = [this] { update(); };
        auto watch = [this, &repaint](auto *sender, auto signal) {
            connect(sender, signal, m_wiring, repaint);
        };
        for (QAbstractSeries *series : m_chart->series()) {
            watch(series, &QAbstractSeries::visibleChanged);
            if (auto *bars = qobject_cast<QAbstractBarSeries *>(series)) {
                watch(bars, &QAbstractBarSeries::countChanged);
                watch(bars, &QAbstractBarSeries::barsetsAdded);
                for (QBarSet *set : bars->barSets()) {
                    watch(set, &QBarSet::valuesAdded);
                    watch(set, &QBarSet::valuesRemoved);
                    watch(set, &QBarSet::valueChanged);
                    watch(set, &QBarSet::colorChanged);
                    watch(set, &QBarSet::labelColorChanged);
                }
            }
            if (auto *pie = qobject_cast<QPieSeries *>(series)) {
                watch(pie, &QPieSeries::countChanged);
                for (QPieSlice *slice : pie->slices()) {
                    watch(slice, &QPieSlice::angleSpanChanged);
                    watch(slice, &QPieSlice::startAngleChanged);
                    watch(slice, &QPieSlice::colorChanged);
                }
            }
            QXYSeries *line = qobject_cast<QXYSeries *>(series);
            if (auto *area = qobject_cast<QAreaSeries *>(series)) {
                watch(area, &QAreaSeries::colorChanged);
                line = area->upperSeries();
            }
            if (line) {
                watch(line, &QXYSeries::pointsReplaced);
                watch(line, &QXYSeries::pointReplaced);
                watch(line, &QXYSeries::pointAdded);
                watch(line, &QXYSeries::pointRemoved);
                watch(line, &QXYSeries::pointsRemoved);
                watch(line, &QXYSeries::colorChanged);
            }
        }
        for (QAbstractAxis *axis : m_chart->axes()) {
            if (auto *values = qobject_cast<QValueAxis *>(axis))
                watch(values, &QValueAxis::rangeChanged);
            else if (auto *categories = qobject_cast<QBarCategoryAxis *>(axis))
                watch(categories, &QBarCategoryAxis::rangeChanged);
        }
        if (repaintNow)
            update();
    }

protected:
    virtual void paintLayer(QPainter *painter) = 0;
    QChart *chart() const { return m_chart; }

private:
    QRectF paintArea() const { return m_area.marginsAdded(m_reach); }

    QChart *m_chart;
    QMarginsF m_reach;
    QRectF m_area;
    QList<QAbstractSeries *> m_followed;
    QObject *m_wiring = nullptr;
};

class DepthLayer : public ChartLayer {
public:
    static constexpr int Type = QGraphicsItem::UserType + 0x3d;

    // Above the grid and the axes, below every series; the depth of the
    // highest bars reaches above the plot area.
    explicit DepthLayer(QChart *chart) : ChartLayer(chart, 3.5, QMarginsF(0, DepthOffset, DepthOffset, 0)) {}

    int type() const override { return Type; }

protected:
    void paintLayer(QPainter *painter) override
    {
        for (const DepthFace &face : depthFaces(chart())) {
            painter->setPen(QPen(face.color.darker(115), 0.8));
            painter->setBrush(face.color);
            painter->drawPolygon(face.polygon);
        }
    }
};

// The value labels of the bar sets, painted in one pass: an item per bar
// (what the series' own labels are) costs a text document for each of a
// thousand bars of a weekly run, shown or not.
class LabelLayer : public ChartLayer {
public:
    static constexpr int Type = QGraphicsItem::UserType + 0x3e;

    // Above the bars and lines.
    explicit LabelLayer(QChart *chart) : ChartLayer(chart, 6.5, QMarginsF()) {}

    int type() const override { return Type; }

protected:
    void paintLayer(QPainter *painter) override
    {
        for (const ValueLabel &label : valueLabels(chart())) {
            painter->setFont(label.font);
            painter->setPen(label.color);
            painter->drawText(label.rect, Qt::AlignCenter, label.text);
        }
    }
};

template <class Layer> Layer *layerOf(QChart *chart)
{
    for (QGraphicsItem *item : chart->childItems())
        if (item->type() == Layer::Type)
            return static_cast<Layer *>(item);
    return nullptr;
}

// Qt Charts writes a point's label with six significant digits
// ("1,04065E+06" above a million); the view paints the labels itself in the
// program's form and keeps Qt's own transparent.
class LabelledChartView : public QChartView {
public:
    using QChartView::QChartView;

protected:
    void drawForeground(QPainter *painter, const QRectF &rect) override
    {
        QChartView::drawForeground(painter, rect);
        if (chart())
            paintPointLabels(chart(), painter);
    }
};

struct PointLabels {
    QAbstractSeries *series;
    QList<QPointF> points;
    QFont font;
    QColor color;
    bool clipped;
    qreal lift; // above the point: half the marker and a gap
};

// A line's or an area's shown labels; Qt's own drawing of them is made
// transparent the first time, its colour kept for ours.
template <typename Series>
void takeLabels(Series *series, const QList<QPointF> &points, qreal marker, QList<PointLabels> &out)
{
    if (!series->isVisible() || !series->pointLabelsVisible())
        return;
    static const char *const OwnColour = "ledgoraPointLabelsColor";
    if (!series->property(OwnColour).isValid()) {
        series->setProperty(OwnColour, series->pointLabelsColor());
        series->setPointLabelsColor(Qt::transparent);
    }
    out.append({series, points, series->pointLabelsFont(),
                series->property(OwnColour).template value<QColor>(), series->pointLabelsClipping(),
                marker / 2 + 3});
}

QList<PointLabels> shownPointLabels(QChart *chart)
{
    QList<PointLabels> all;
    for (QAbstractSeries *series : chart->series()) {
        if (auto *area = qobject_cast<QAreaSeries *>(series)) {
            if (area->upperSeries())
                takeLabels(area, area->upperSeries()->points(), 0, all);
        } else if (auto *line = qobject_cast<QXYSeries *>(series)) {
            takeLabels(line, line->points(), line->markerSize(), all);
        }
    }
    return all;
}

QString pointLabelText(double value)
{
    return formatFloat(value, QStringLiteral(",0.##"));
}

DepthLayer *depthLayer(QChart *chart)
{
    return layerOf<DepthLayer>(chart);
}

} // namespace

void paintPointLabels(QChart *chart, QPainter *painter)
{
    const QRectF plot = chart->mapToScene(chart->plotArea()).boundingRect();
    for (const PointLabels &labels : shownPointLabels(chart)) {
        painter->save();
        painter->setFont(labels.font);
        painter->setPen(labels.color);
        if (labels.clipped)
            painter->setClipRect(plot);
        const QFontMetricsF metrics(labels.font);
        for (const QPointF &point : labels.points) {
            const QPointF at = chart->mapToScene(chart->mapToPosition(point, labels.series));
            const QString text = pointLabelText(point.y());
            const qreal width = metrics.horizontalAdvance(text);
            painter->drawText(QPointF(at.x() - width / 2, at.y() - labels.lift - metrics.descent()), text);
        }
        painter->restore();
    }
}

QStringList pointLabelTexts(QChart *chart)
{
    QStringList texts;
    for (const PointLabels &labels : shownPointLabels(chart))
        for (const QPointF &point : labels.points)
            texts << pointLabelText(point.y());
    return texts;
}

QChartView *makeView(const QString &objectName, const QString &title, QWidget *parent)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setBackgroundBrush(QBrush(QColor(0xfa, 0xfa, 0xfd)));
    // Axis and value labels in the program's number form (decimal comma,
    // grouped thousands), whatever the machine's locale.
    chart->setLocalizeNumbers(true);
    chart->setLocale(programLocale());
    auto *view = new LabelledChartView(chart, parent);
    view->setObjectName(objectName);
    view->setRenderHint(QPainter::Antialiasing);
    // The point labels are painted over the whole chart, outside the scene's
    // items: a partial update repaints only the items that moved, and a
    // label from before the chart was laid out anew stayed beside the new
    // one. Every update paints the whole view.
    view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    return view;
}

void clear(QChart *chart)
{
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis), delete axis;
}

QBarSet *barSet(const QString &objectName, const QString &title, const std::vector<double> &values)
{
    auto *set = new QBarSet(title);
    set->setObjectName(objectName);
    for (const double value : values)
        set->append(value);
    return set;
}

QStringList distinctCategories(const QStringList &labels)
{
    // The category axis keeps one category per text: two named periods of
    // one name would share a bar and push every later point off the axis.
    // A repeated label gets invisible zero-width marks, so it reads the same.
    QStringList distinct;
    QSet<QString> seen;
    for (QString label : labels) {
        while (seen.contains(label))
            label += QChar(0x200B);
        seen.insert(label);
        distinct << label;
    }
    return distinct;
}

void attachAxes(QChart *chart, const QStringList &labels)
{
    const QStringList categories = distinctCategories(labels);
    auto *x = new QBarCategoryAxis;
    x->append(categories);
    x->setLabelsAngle(categories.size() > 12 ? -90 : 0);
    auto *y = new QValueAxis;
    // Bar labels with every digit of the amount, not six significant ones
    // ("1,04065E+06").
    for (QAbstractSeries *series : chart->series()) {
        if (auto *bars = qobject_cast<QAbstractBarSeries *>(series))
            bars->setLabelsPrecision(15);
    }
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    double low = 0;
    double high = 0;
    for (QAbstractSeries *series : chart->series()) {
        series->attachAxis(x);
        series->attachAxis(y);
        if (auto *bars = qobject_cast<QAbstractBarSeries *>(series)) {
            const bool stacked = bars->type() == QAbstractSeries::SeriesTypeStackedBar;
            for (int i = 0; i < categories.size(); ++i) {
                double sum = 0;
                for (QBarSet *set : bars->barSets()) {
                    const double v = i < set->count() ? set->at(i) : 0;
                    sum = stacked ? sum + v : std::max(sum, v);
                    low = std::min(low, v);
                }
                high = std::max(high, sum);
            }
        } else if (auto *area = qobject_cast<QAreaSeries *>(series)) {
            for (const QPointF &p : area->upperSeries()->points()) {
                low = std::min(low, p.y());
                high = std::max(high, p.y());
            }
        } else if (auto *xy = qobject_cast<QXYSeries *>(series)) {
            for (const QPointF &p : xy->points()) {
                low = std::min(low, p.y());
                high = std::max(high, p.y());
            }
        }
    }
    if (high <= low)
        high = low + 1;
    y->setRange(low, high);
    y->applyNiceNumbers();
    // Whole units read best, but a run with nothing (or a few kopecks) in it
    // has steps below one, and "%.0f" named them "0 0 0 1 1 1".
    const double step = (y->max() - y->min()) / std::max(1, y->tickCount() - 1);
    int decimals = 0;
    while (decimals < 2 &&
           std::abs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    y->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QLatin1Char('f'));
    if (DepthLayer *layer = depthLayer(chart))
        layer->follow();
    if (LabelLayer *layer = layerOf<LabelLayer>(chart))
        layer->follow();
}

bool isActive(QObject *seriesOrSet)
{
    if (auto *set = qobject_cast<QBarSet *>(seriesOrSet))
        return !set->property(InactiveProperty).toBool();
    if (auto *series = qobject_cast<QAbstractSeries *>(seriesOrSet))
        return series->isVisible();
    return false;
}

void setActive(QChart *chart, QObject *seriesOrSet, bool active)
{
    if (auto *set = qobject_cast<QBarSet *>(seriesOrSet)) {
        set->setProperty(InactiveProperty, !active);
        applySetLook(set);
    } else if (auto *series = qobject_cast<QAbstractSeries *>(seriesOrSet)) {
        series->setVisible(active);
    }
    if (!chart)
        return;
    for (QLegendMarker *marker : chart->legend()->markers()) {
        auto *bar = qobject_cast<QBarLegendMarker *>(marker);
        if ((bar && bar->barset() == seriesOrSet) || (!bar && marker->series() == seriesOrSet)) {
            marker->setVisible(true);
            dimMarker(marker, active);
        }
    }
}

void setLabelsShown(QBarSet *set, bool shown)
{
    set->setProperty(LabelsHiddenProperty, !shown);
    applySetLook(set);
}

void showValueLabels(QChart *chart, QAbstractBarSeries *series)
{
    series->setLabelsVisible(false);
    series->setProperty(ValueLabelsProperty, true);
    if (LabelLayer *layer = layerOf<LabelLayer>(chart))
        layer->follow();
    else
        new LabelLayer(chart);
}

std::vector<ValueLabel> valueLabels(QChart *chart)
{
    std::vector<ValueLabel> labels;
    const QRectF area = chart->plotArea();
    for (QAbstractSeries *series : chart->series()) {
        auto *bars = qobject_cast<QAbstractBarSeries *>(series);
        if (!bars || !bars->isVisible() || !bars->property(ValueLabelsProperty).toBool())
            continue;
        // The right edge of the last label of each set: a label that would
        // cover it is left out, as it could not be read.
        QHash<const QBarSet *, double> lastRight;
        forEachBarFront(chart, bars, [&](int, const std::vector<BarFront> &fronts) {
            for (const BarFront &bar : fronts) {
                const QColor color = bar.set->labelColor();
                if (color.alpha() == 0 || !area.intersects(bar.front))
                    continue;
                const QFont font = bar.set->labelFont();
                const QString text = valueText(bar.value);
                const QFontMetricsF metrics(font);
                QRectF rect(QPointF(0, 0), QSizeF(metrics.horizontalAdvance(text) + 2, metrics.height()));
                rect.moveCenter(bar.front.center());
                const auto last = lastRight.constFind(bar.set);
                if (last != lastRight.constEnd() && rect.left() < *last)
                    continue;
                lastRight.insert(bar.set, rect.right());
                labels.push_back({text, rect, color, font});
            }
        });
    }
    return labels;
}

void wireLegend(QChart *chart, const std::function<void(const QString &, bool)> &toggled)
{
    for (QLegendMarker *marker : chart->legend()->markers()) {
        QObject *target = marker->series();
        if (auto *bar = qobject_cast<QBarLegendMarker *>(marker))
            target = bar->barset();
        dimMarker(marker, isActive(target));
        QObject::connect(marker, &QLegendMarker::clicked, chart, [chart, target, toggled] {
            const bool active = !isActive(target);
            setActive(chart, target, active);
            if (toggled)
                toggled(target->objectName(), active);
        });
    }
}

void setDepthShown(QChart *chart, bool shown)
{
    DepthLayer *layer = depthLayer(chart);
    if (shown && !layer)
        new DepthLayer(chart);
    else if (!shown)
        delete layer;
}

bool depthShown(QChart *chart)
{
    return depthLayer(chart) != nullptr;
}

std::vector<DepthFace> depthFaces(QChart *chart)
{
    std::vector<DepthFace> faces;
    for (QAbstractSeries *series : chart->series()) {
        if (!series->isVisible())
            continue;
        if (auto *bars = qobject_cast<QAbstractBarSeries *>(series)) {
            addBarFaces(chart, bars, faces);
        } else if (auto *pie = qobject_cast<QPieSeries *>(series)) {
            addPieRim(chart, pie, faces);
        } else if (auto *area = qobject_cast<QAreaSeries *>(series)) {
            QColor color = area->color();
            color.setAlpha(255);
            const QList<QPointF> upper =
                area->upperSeries() ? area->upperSeries()->points() : QList<QPointF>();
            if (upper.isEmpty())
                continue;
            addRibbon(chart, area, upper, color.lighter(125), faces);
            // The area's right end, down to its lower line or to zero.
            const QList<QPointF> lower =
                area->lowerSeries() ? area->lowerSeries()->points() : QList<QPointF>();
            const QPointF top = chart->mapToPosition(upper.last(), area);
            const QPointF bottom =
                chart->mapToPosition(lower.isEmpty() ? QPointF(upper.last().x(), 0) : lower.last(), area);
            const QPointF depth(DepthOffset, -DepthOffset);
            faces.push_back({DepthFace::Side, QRectF(), QPolygonF({top, top + depth, bottom + depth, bottom}),
                             color.darker(130)});
        } else if (auto *line = qobject_cast<QXYSeries *>(series)) {
            addRibbon(chart, line, line->points(), line->color().lighter(150), faces);
        }
    }
    return faces;
}

void settle(QChartView *view)
{
    // Laying the chart out can ask for the legend's layout and back.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(view->chart(), QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(view->chart()->legend(), QEvent::LayoutRequest);
    }
    QCoreApplication::sendPostedEvents(view->scene(), QEvent::MetaCall);
}

QImage render(QChartView *view, double scale)
{
    const QSize size = view->size().isEmpty() ? QSize(900, 600) : view->size();
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    view->render(&painter, QRectF(QPointF(0, 0), size), QRect(QPoint(0, 0), size));
    return image;
}

void IntegerCheckDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    QStyleOptionButton box;
    box.rect = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, widget);
    box.rect.moveCenter(option.rect.center());
    box.state = QStyle::State_Enabled |
                (index.data(Qt::EditRole).toInt() == 1 ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
}

bool IntegerCheckDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &,
                                       const QModelIndex &index)
{
    const bool click = event->type() == QEvent::MouseButtonRelease;
    const bool key =
        event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space;
    if (!click && !key)
        return event->type() == QEvent::MouseButtonDblClick; // no text editor
    if (!(model->flags(index) & Qt::ItemIsEditable))
        return false;
    return model->setData(index, index.data(Qt::EditRole).toInt() == 1 ? 0 : 1, Qt::EditRole);
}

QString valueText(double value)
{
    return formatFloat(value, QStringLiteral("#,##0.##"));
}

} // namespace chartviews
