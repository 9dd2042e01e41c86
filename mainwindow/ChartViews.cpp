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
#include <QImage>
#include <QKeyEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QValueAxis>
#include <QXYSeries>

namespace chartviews {

namespace {

const char *const InactiveProperty = "chartInactive";
const char *const LabelsHiddenProperty = "chartLabelsHidden";
const char *const ColorProperty = "chartColor";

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

} // namespace

QChartView *makeView(const QString &objectName, const QString &title, QWidget *parent)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setBackgroundBrush(QBrush(QColor(0xfa, 0xfa, 0xfd)));
    auto *view = new QChartView(chart, parent);
    view->setObjectName(objectName);
    view->setRenderHint(QPainter::Antialiasing);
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

void attachAxes(QChart *chart, const QStringList &categories)
{
    auto *x = new QBarCategoryAxis;
    x->append(categories);
    x->setLabelsAngle(categories.size() > 12 ? -90 : 0);
    auto *y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%.0f"));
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
