#pragma once
// Small helpers that put plain series on Qt Charts the way every chart page
// of the program shows them: one category per step on the x axis, values on
// the y axis, the legend at the bottom, and a click on a legend entry hiding
// or showing its series (the entry stays, dimmed). Bar sets cannot be hidden
// one by one in a bar series, so an inactive set is drawn transparent.
#include <QColor>
#include <QFont>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <algorithm>
#include <functional>
#include <vector>

class QAbstractBarSeries;
class QAbstractSeries;
class QObject;
class QBarSet;
class QChart;
class QChartView;
class QImage;
class QPainter;
class QWidget;

namespace chartviews {

// A chart view with antialiasing, the title and an empty chart.
QChartView *makeView(const QString &objectName, const QString &title, QWidget *parent);

// Removes every series and axis.
void clear(QChart *chart);

// A bar set named `objectName` with its title and values.
QBarSet *barSet(const QString &objectName, const QString &title, const std::vector<double> &values);

// Attaches the series to one category axis (the labels) and one value axis.
// Every label is a category of its own, also where two read the same.
void attachAxes(QChart *chart, const QStringList &labels);
// The labels made distinct for the category axis, reading as they were.
QStringList distinctCategories(const QStringList &labels);

// Whether a series or bar set is shown; `setActive` keeps its legend entry.
bool isActive(QObject *seriesOrSet);
void setActive(QChart *chart, QObject *seriesOrSet, bool active);

// Whether a bar set's data labels show (its series shows labels).
void setLabelsShown(QBarSet *set, bool shown);

// The series' sets show their values on their bars (those whose labels are
// shown and not hidden), painted by one layer of the chart; a label that
// would cover the one before it in its set is left out. Call once the
// series is on the chart.
void showValueLabels(QChart *chart, QAbstractBarSeries *series);
struct ValueLabel {
    QString text;
    QRectF rect; // in chart coordinates
    QColor color;
    QFont font;
};
// The labels the layer paints for the chart as it is now.
std::vector<ValueLabel> valueLabels(QChart *chart);

// Clicking a legend entry toggles its series or set; `toggled` hears the
// object's name and its new state (the window remembers them).
void wireLegend(QChart *chart, const std::function<void(const QString &, bool)> &toggled = {});

// The shown point labels of the chart's lines and areas, in the program's
// number form (",0.##"); the views made by makeView paint them themselves.
QStringList pointLabelTexts(QChart *chart);
void paintPointLabels(QChart *chart, QPainter *painter);

// Lays the chart and its legend out and hands the scene's pending changes
// to the view now. A chart drawn by a click is otherwise painted twice: the
// button repaints the window as the click ends, before the scene has told
// the view what changed, and the view paints once more when it has.
void settle(QChartView *view);

// The chart as a picture of the view's size times `scale` (print, copy).
QImage render(QChartView *view, double scale = 1.0);

// ---- The 3-D look. Qt Charts draws its series flat, so a layer under the
// series paints what boxes and ribbons would show of their depth: for every
// shown bar its top face (lighter) and its right face (darker), shifted up
// and right by DepthOffset pixels so that the bar's own front covers the
// rest, and for every shown line or area a ribbon between the line and the
// same line shifted by the depth. Transparent (hidden) bar sets and hidden
// series get none. A pie stands on a rim: each slice extruded downwards by
// pieRimDepth in a darker colour, showing below the pie's front edge. The layer follows the chart's series,
// values, colours, axes and plot area; printing and copying take it with the view.
constexpr double DepthOffset = 8;
// The rim of a pie of that radius: 14 pixels, less for small pies.
inline double pieRimDepth(double radius)
{
    return std::min(14.0, radius * 0.15);
}

struct DepthFace {
    enum Kind { Top, Side, Ribbon, Rim };
    Kind kind = Top;
    QRectF front;      // the bar's front in chart coordinates; empty for the others
    QPolygonF polygon; // in chart coordinates
    QColor color;
};

// Switches the layer on or off; off removes it from the chart's scene.
void setDepthShown(QChart *chart, bool shown);
bool depthShown(QChart *chart);
// The faces the layer paints for the chart as it is now, back to front.
std::vector<DepthFace> depthFaces(QChart *chart);

// Draws an integer 1/0 switch ("Вкл", "Метка", "Участвует") as a check
// box and flips it on a click.
class IntegerCheckDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return nullptr;
    }
};

// A switch as the window's stored properties keep it: "1" or "0".
inline QString storedFlag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// "#,##0.##" as the data labels show it.
QString valueText(double value);

} // namespace chartviews
