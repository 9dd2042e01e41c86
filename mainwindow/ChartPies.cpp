/*
 * Builds and feeds six pies: four for the payment analysis and two, each with a table, for the
 * averages over a period. A payment run goes from RunPaymentAnalysis through
 * charts::AnalysePayments to drawPie and is drawn at once. The averages take two steps:
 * refreshAverages sets up the shared query m_dm.qMidle, then NSortMidleClick opens it in the order
 * of the page in front and calls readAverages. m_averagesOpen tells that the query has been set
 * up, and m_readingAverages keeps the object from answering its own reopening. Both kinds of pie
 * are filled by putPie.
 */
#include "ChartPies.h"

#include "ChartViews.h"
#include "DataModule.h"
#include "DataSource.h"
#include "FormatFloat.h"
#include "GridPrinter.h"
#include "Main.h"
#include "MainCharts.h"
#include "MainFilterRules.h"
#include "MainStateStore.h"
#include "Query.h"
#include "SQLModule.h"
#include "Servis.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLegend>
#include <QMenu>
#include <QMouseEvent>
#include <QPieSeries>
#include <QPieSlice>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtMath>

#include <functional>

namespace {

// Null while the chart is still empty or its first series is not a pie, so callers have to test
// the answer.
QPieSeries *pieOf(QChartView *view)
{
    const auto series = view->chart()->series();
    return series.isEmpty() ? nullptr : qobject_cast<QPieSeries *>(series.first());
}

// Turns a pie while it is dragged with the left button.
class PieRotator : public QObject {
public:
    explicit PieRotator(QChartView *view) : QObject(view), m_view(view)
    {
        // A graphics view gets its mouse events through its viewport, so the filter sits there and
        // not on the view.
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        auto *mouse = dynamic_cast<QMouseEvent *>(event);
        if (!mouse)
            return false;
        QPieSeries *pie = pieOf(m_view);
        if (!pie)
            return false;
        const QPointF centre = m_view->chart()->plotArea().center();
        const QPointF scene = m_view->mapToScene(mouse->position().toPoint());
        // Degrees clockwise from twelve o'clock, the way Qt Charts counts pie angles. Scene y
        // grows downwards, hence centre minus scene: a point straight to the right of the centre
        // gives atan2(d, 0) = 90, one straight below gives 180.
        const double angle = qRadiansToDegrees(std::atan2(scene.x() - centre.x(), centre.y() - scene.y()));
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            m_dragging = true;
            m_lastAngle = angle;
        } else if (event->type() == QEvent::MouseMove && m_dragging) {
            const double delta = angle - m_lastAngle;
            m_lastAngle = angle;
            // Start and end turn by the same amount, so the pie keeps its full sweep. Where the
            // angle jumps from 179 to -179 the delta is -358, which draws the same as a turn of 2.
            pie->setPieStartAngle(pie->pieStartAngle() + delta);
            pie->setPieEndAngle(pie->pieEndAngle() + delta);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_dragging = false;
        }
        // Nothing is swallowed: the chart still gets the events, which the hovering of slices
        // depends on.
        return false;
    }

private:
    QChartView *m_view;
    bool m_dragging = false;
    double m_lastAngle = 0;
};

QChartView *pieView(const char *name, const QString &title, QWidget *parent)
{
    QChartView *view = chartviews::makeView(QString::fromLatin1(name), title, parent);
    view->chart()->legend()->setVisible(false);
    view->chart()->legend()->setAlignment(Qt::AlignRight);
    // Every pie stands in 3-D, on its rim.
    chartviews::setDepthShown(view->chart(), true);
    // The view is the rotator's parent and deletes it, so no pointer is kept.
    new PieRotator(view);
    return view;
}

// "Name: 12,5%" or "Name: 1 234,5"; `share` is the slice's part of the pie.
QString sliceLabel(const QString &name, double value, double share, bool percent)
{
    return name + QStringLiteral(": ") +
           (percent ? formatFloat(share * 100, QStringLiteral("0.0")) + QLatin1Char('%')
                    : chartviews::valueText(value));
}

// Makes the label anew from the slice itself. The bare name comes from the sliceName property that
// putPie sets, because the label text already has a number in it; percentage() is a fraction, so
// 0.125 becomes 12,5%.
QString sliceLabel(const QPieSlice *slice, bool percent)
{
    return sliceLabel(slice->property("sliceName").toString(), slice->value(), slice->percentage(), percent);
}

// Puts the slices on the chart as one series, each labelled. Qt Charts
// lays a slice's label out anew at every change of that slice once its
// series is on a chart, and taking the series in, the theme alone changes
// four things of each: with a few hundred slices that was a few thousand
// text layouts. So the slices go in with their final labels, hidden, and
// their labels show after, one layout each. The shares are the ones the
// series works out: each value over the sum taken in the slices' order.
void putPie(QChart *chart, QPieSeries *series, const std::vector<charts::Slice> &slices, bool percent,
            const std::function<void(QPieSlice *)> &made = {})
{
    // Both callers pass only values above zero, so the sum is not zero when a slice is divided by
    // it. A caller that let zeros through could get labels that are not numbers.
    double sum = 0;
    for (const charts::Slice &slice : slices)
        sum += slice.value;
    for (const charts::Slice &slice : slices) {
        QPieSlice *pieSlice =
            series->append(sliceLabel(slice.name, slice.value, slice.value / sum, percent), slice.value);
        pieSlice->setProperty("sliceName", slice.name);
        // The caller's hook runs before the series is on the chart, so what it changes on a slice
        // costs no layout either.
        if (made)
            made(pieSlice);
    }
    chart->addSeries(series);
    for (QPieSlice *pieSlice : series->slices())
        pieSlice->setLabelVisible(true);
}

} // namespace

ChartPies::ChartPies(MainCharts &charts, TDM &dm) : QObject(&charts), m_charts(charts), m_dm(dm)
{
    // Created without a parent; until it is placed somewhere, nothing deletes it. The widgets
    // below belong to it directly or through its tabs.
    m_paymentPage = new QWidget;
    auto *layout = new QVBoxLayout(m_paymentPage);
    layout->setContentsMargins(0, 0, 0, 0);
    cxPageControl3 = new QTabWidget(m_paymentPage);
    cxPageControl3->setObjectName(QStringLiteral("cxPageControl3"));
    cxPageControl3->setTabPosition(QTabWidget::South);
    DBChart1 = pieView("DBChart1", QStringLiteral("Анализ абсолютных значений по статьям (группам статей)"),
                       cxPageControl3);
    DBChart2 = pieView(
        "DBChart2",
        QStringLiteral("Анализ абсолютных значений (Стоимость ед.*Количество) по статьям (группам статей)"),
        cxPageControl3);
    DBChart3 = pieView("DBChart3",
                       QStringLiteral("Анализ абсолютных значений (Количество) по статьям (группам статей)"),
                       cxPageControl3);
    DBChart4 =
        pieView("DBChart4",
                QStringLiteral("Анализ абсолютных значений по статьям (группам статей) + составные платежи"),
                cxPageControl3);
    // The order of these tabs is relied on elsewhere: visiblePie maps the indexes 1, 2 and 3 to
    // DBChart2, DBChart3 and DBChart4, and chSubNOP shows only at index 0.
    cxPageControl3->addTab(DBChart1, QStringLiteral("По сделкам (основная статья)"));
    cxPageControl3->addTab(DBChart2, QStringLiteral("По составляющим платежа (Сумма)"));
    cxPageControl3->addTab(DBChart3, QStringLiteral("По составляющим платежа (Количество)"));
    auto *combined = new QWidget(cxPageControl3);
    auto *combinedLayout = new QVBoxLayout(combined);
    combinedLayout->setContentsMargins(0, 0, 0, 0);
    combinedLayout->addWidget(DBChart4, 1);
    cxFullChartSplit = new QCheckBox(
        QStringLiteral("Включать в расчет значения по статьям для составных платежей"), combined);
    cxFullChartSplit->setObjectName(QStringLiteral("cxFullChartSplit"));
    combinedLayout->addWidget(cxFullChartSplit);
    cxPageControl3->addTab(combined, QStringLiteral("Сводная диаграмма"));
    layout->addWidget(cxPageControl3, 1);

    auto *options = new QHBoxLayout;
    auto box = [this](const char *name, const char *caption, bool on) {
        auto *check = new QCheckBox(QString::fromUtf8(caption), m_paymentPage);
        check->setObjectName(QString::fromLatin1(name));
        // The start state is set before the signals are connected further down, so no handler runs
        // while the page is still being built.
        check->setChecked(on);
        return check;
    };
    cbPercent = box("cbPercent", "В процентах", false);
    cbAnimation = box("cbAnimation", "Анимация", true);
    cbAnimation->setToolTip(QStringLiteral("Включает анимацию диаграммы"));
    cbLegend = box("cbLegend", "Легенда", false);
    // Like cxFullChartSplit, this box redraws nothing when it is toggled here; RunPaymentAnalysis
    // reads both at the next run.
    chSubNOP = box("chSubNOP", "Обработать вложенные", true);
    for (QCheckBox *check : {cbPercent, cbAnimation, cbLegend, chSubNOP})
        options->addWidget(check);
    options->addStretch(1);
    layout->addLayout(options);
    connect(cbPercent, &QCheckBox::toggled, this, [this] { cbPercentClick(); });
    connect(cbAnimation, &QCheckBox::toggled, this, [this] { cbAnimationClick(); });
    connect(cbLegend, &QCheckBox::toggled, this, [this] { cbLegendClick(); });
    connect(cxPageControl3, &QTabWidget::currentChanged, this,
            [this](int index) { chSubNOP->setVisible(index == 0); });

    buildAveragesMenu();
}

ChartPies::~ChartPies()
{
    // The function set in followAverages holds this object, and m_dm would call into it after its
    // end. The reference is used here too, so m_dm has to outlive the pies.
    m_dm.followDeferred = nullptr;
}

// The order matters: buildAverages hangs this menu on its buttons and pies, so the menu comes
// first, and applyAveragesLegend reads the menu's ticks and sets both charts, so it comes last.
void ChartPies::buildAveragesMenu()
{
    pm_sort_Midle = new QMenu;
    // Giving a widget a parent resets its window flags; without Qt::Popup the menu would become a
    // plain child inside the page.
    pm_sort_Midle->setParent(m_paymentPage, Qt::Popup);
    pm_sort_Midle->setObjectName(QStringLiteral("pm_sort_Midle"));
    auto item = [this](const char *name, const char *caption, bool on) {
        QAction *a = pm_sort_Midle->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setChecked(on);
        // All three items share one handler, so a legend item also reads the averages again once
        // they are set up. triggered is sent for the user's choice but not for setChecked, so
        // restoring a stored state does not start a query.
        connect(a, &QAction::triggered, this, [this] { NSortMidleClick(); });
        return a;
    };
    NSortMidle = item("NSortMidle", "Сортировать по возрастанию", true);
    NLegendVisible = item("NLegendVisible", "Показывать легенду", true);
    NLegendMidle = item("NLegendMidle", "Легенда внизу диаграммы", false);
    pm_sort_Midle->addSeparator();
    m_averagesIn = buildAverages(true);
    m_averagesOut = buildAverages(false);
    followAverages();
    DBChart5 = m_averagesIn.chart;
    DBChart6 = m_averagesOut.chart;
    cxGridDBBandedTableView1 = m_averagesIn.grid;
    cxGrid8DBBandedTableView1 = m_averagesOut.grid;
    applyAveragesLegend();
}

// The averages show the query as it is: read anew after a write anywhere (an
// article renamed, an operation added), they follow it. They read every
// operation of their period, so only while in sight: a write made meanwhile
// leaves the query behind the book, and it is read once when they come back.
void ChartPies::followAverages()
{
    connect(m_dm.ds_qMidle, &db::DataSource::dataSetChanged, this, [this] {
        // The flag keeps out the signals of the reopening in NSortMidleClick, which calls
        // readAverages itself afterwards. isActive keeps out a query that refreshAverages has set
        // up but nobody has opened yet.
        if (!m_readingAverages && m_averagesOpen && m_dm.isConnected() && m_dm.qMidle &&
            m_dm.qMidle->isActive() && m_charts.averagesInFront())
            readAverages();
    });
    // Answers true for the averages query alone, and only while its pages are out of sight.
    // cameInSight is the other half: it makes up for the reading put off here.
    m_dm.followDeferred = [this](const db::Dataset &set) {
        return &set == m_dm.qMidle.get() && !m_charts.averagesInSight();
    };
}

// Reopens the query only if it has fallen behind, so coming back to averages that are still
// current costs nothing.
void ChartPies::cameInSight()
{
    if (m_averagesOpen && m_dm.isConnected() && m_dm.qMidle && m_dm.qMidle->isActive() &&
        m_dm.qMidle->isOutdated() && m_charts.averagesInSight())
        NSortMidleClick();
}

// Builds one side's page: the pie with its settings button on the first tab, the table on the
// second. averagesChartShown and averagesTableShown go by these positions. The page has no parent
// yet, and the struct only carries pointers to what was built.
ChartPies::Averages ChartPies::buildAverages(bool income)
{
    Averages a;
    a.page = new QWidget;
    auto *layout = new QVBoxLayout(a.page);
    layout->setContentsMargins(0, 0, 0, 0);
    a.tabs = new QTabWidget(a.page);
    a.tabs->setTabPosition(QTabWidget::West);
    const QString title =
        income ? QStringLiteral("Статьи за период (доход)") : QStringLiteral("Статьи за период (расход)");
    a.chart = pieView(income ? "DBChart5" : "DBChart6", title, a.tabs);
    a.chart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(a.chart, &QWidget::customContextMenuRequested, this,
            [this, view = a.chart](const QPoint &pos) { pm_sort_Midle->popup(view->mapToGlobal(pos)); });
    auto *chartPage = new QWidget(a.tabs);
    auto *chartLayout = new QVBoxLayout(chartPage);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    auto *settings = new QToolButton(chartPage);
    settings->setIcon(QIcon::fromTheme(QStringLiteral("configure")));
    settings->setText(QStringLiteral("Настройка"));
    settings->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    settings->setPopupMode(QToolButton::InstantPopup);
    settings->setMenu(pm_sort_Midle);
    chartLayout->addWidget(settings, 0, Qt::AlignLeft);
    chartLayout->addWidget(a.chart, 1);
    a.tabs->addTab(chartPage, QIcon::fromTheme(QStringLiteral("office-chart-pie")),
                   QStringLiteral("Диаграмма"));
    a.grid = new QTreeView(a.tabs);
    a.grid->setObjectName(income ? QStringLiteral("cxGridDBBandedTableView1")
                                 : QStringLiteral("cxGrid8DBBandedTableView1"));
    // The grid owns its model, so the two go together.
    a.model = new QStandardItemModel(a.grid);
    a.grid->setModel(a.model);
    a.grid->setAlternatingRowColors(true);
    a.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    a.tabs->addTab(a.grid, QIcon::fromTheme(QStringLiteral("view-list-details")),
                   QStringLiteral("Табличные значения средних величин за период"));
    layout->addWidget(a.tabs);
    return a;
}

// Ties the ticks to named entries of the store. A stored 1 ticks the box or item; any other text
// unticks it.
void ChartPies::registerProperties(MainStateStore &store)
{
    store.addProperty(
        QStringLiteral("chSubNOP_Checked"), [this] { return chartviews::storedFlag(chSubNOP->isChecked()); },
        [this](const QString &v) { chSubNOP->setChecked(v == QLatin1String("1")); });
    for (QAction *a : {NSortMidle, NLegendVisible, NLegendMidle})
        store.addProperty(
            a->objectName() + QStringLiteral("_Checked"),
            [a] { return chartviews::storedFlag(a->isChecked()); },
            [this, a](const QString &v) {
                // setChecked does not run the item's handler, so the legends are brought in line
                // by hand. No query is opened by this.
                a->setChecked(v == QLatin1String("1"));
                applyAveragesLegend();
            });
}

// ---- payment analysis ---------------------------------------------------------

void ChartPies::RunPaymentAnalysis(const charts::RunOptions &o)
{
    if (!SQLM)
        return;
    TSaveCursor busy;
    charts::PaymentOptions p;
    p.articleId = o.articleId;
    p.nested = chSubNOP->isChecked();
    p.fullSplit = cxFullChartSplit->isChecked();
    p.transfers = o.transfers;
    p.planned = o.planned;
    p.rate = o.rate;
    p.accountId = o.accountId;
    p.clientId = o.clientId;
    p.projectId = o.projectId;
    // Manual grouping takes each named period as a range of its own, otherwise the run's dates
    // form the single range. With no named periods the list stays empty, the analysis answers no
    // slices and the four pies come out empty.
    if (o.grouping == charts::Grouping::Manual) {
        for (const charts::NamedPeriod &period : o.periods)
            p.ranges.push_back({period.first, period.last});
    } else {
        p.ranges.push_back({o.d1, o.d2});
    }
    m_analysis = charts::AnalysePayments(*SQLM, m_dm.database(), p);
    drawPie(DBChart1, m_analysis.pay, false, false);
    // DBChart2 and DBChart3 draw the same receipt line slices, the first by money and the second
    // by quantity.
    drawPie(DBChart2, m_analysis.lines, false, false);
    drawPie(DBChart3, m_analysis.lines, true, false);
    drawPie(DBChart4, m_analysis.complete, false, true);
}

void ChartPies::drawPie(QChartView *view, const std::vector<charts::Slice> &slices, bool quantities,
                        bool donut)
{
    QChart *chart = view->chart();
    // This also deletes the old series with its slices, so pointers to them must not be kept
    // across a run.
    chart->removeAllSeries();
    std::vector<charts::Slice> values = slices;
    // The quantity takes the place of the value before folding, so in this pie the small slices
    // are the ones small in quantity.
    if (quantities)
        for (charts::Slice &slice : values)
            slice.value = slice.count;
    auto *series = new QPieSeries;
    series->setObjectName(view == DBChart1 ? QStringLiteral("Series7") : QStringLiteral("PieSeries"));
    series->setName(view == DBChart1 ? QStringLiteral("Анализ платежа") : QStringLiteral("Анализ статьи"));
    if (donut)
        series->setHoleSize(0.35);
    std::vector<charts::Slice> shown = charts::FoldSmallSlices(values);
    // A pie has no way to show a negative part. Such slices go after the folding, so they still
    // count by absolute value in the total that decides what is small.
    std::erase_if(shown, [](const charts::Slice &slice) { return slice.value <= 0; });
    putPie(chart, series, shown, cbPercent->isChecked(), [this](QPieSlice *pieSlice) {
        pieSlice->setBorderColor(Qt::transparent);
        connect(pieSlice, &QPieSlice::hovered, this, [this, pieSlice](bool state) {
            // The box is asked at each hover, not when the pie is drawn. Leaving a slice pulls it
            // back in even if the box was unticked meanwhile.
            if (cbAnimation->isChecked() || !state)
                pieSlice->setExploded(state);
        });
    });
    cbLegendClick();
}

void ChartPies::setPaymentTitle(const QString &title)
{
    DBChart1->chart()->setTitle(title);
}

// Goes by the tab order set in the constructor; index 0, and -1 for no tab, give DBChart1.
QChartView *ChartPies::visiblePie() const
{
    switch (cxPageControl3->currentIndex()) {
    case 1:
        return DBChart2;
    case 2:
        return DBChart3;
    case 3:
        return DBChart4;
    default:
        return DBChart1;
    }
}

// Rewrites the labels in place without a new analysis. The two averages pies are left out because
// they are labelled in percent whatever this box says.
void ChartPies::cbPercentClick()
{
    for (QChartView *view : {DBChart1, DBChart2, DBChart3, DBChart4})
        if (QPieSeries *pie = pieOf(view))
            for (QPieSlice *slice : pie->slices())
                slice->setLabel(sliceLabel(slice, cbPercent->isChecked()));
}

void ChartPies::cbAnimationClick()
{
    // Hovering explodes only while the box is ticked; nothing stays out.
    if (!cbAnimation->isChecked())
        for (QChartView *view : {DBChart1, DBChart2, DBChart3, DBChart4})
            if (QPieSeries *pie = pieOf(view))
                for (QPieSlice *slice : pie->slices())
                    slice->setExploded(false);
}

// Sets the payment pies only; the averages pies have their legend switches in the menu, applied by
// applyAveragesLegend.
void ChartPies::cbLegendClick()
{
    for (QChartView *view : {DBChart1, DBChart2, DBChart3, DBChart4})
        view->chart()->legend()->setVisible(cbLegend->isChecked());
}

// ---- averages -----------------------------------------------------------------

void ChartPies::refreshAverages(const charts::RunOptions &o)
{
    if (!m_dm.isConnected() || !m_dm.qMidle)
        return;
    db::Database &database = m_dm.database();
    db::Query &midle = *m_dm.qMidle;
    midle.close();
    QString filters = QStringLiteral("(0=0");
    if (o.accountId > 0)
        filters +=
            QStringLiteral(" AND ") + mainrules::SubtreeCondition(database, mainrules::TreeKind::Account,
                                                                  QStringLiteral("Nopm.Schet"), o.accountId);
    if (o.clientId > 0)
        filters +=
            QStringLiteral(" AND ") + mainrules::SubtreeCondition(database, mainrules::TreeKind::Client,
                                                                  QStringLiteral("Nopm.CLIENT"), o.clientId);
    if (o.projectId > 0)
        filters += QStringLiteral(" AND ") +
                   mainrules::SubtreeCondition(database, mainrules::TreeKind::Project,
                                               QStringLiteral("Nopm.SysTag1"), o.projectId);
    filters += QLatin1Char(')');
    QString rows = QStringLiteral("(0=0");
    if (!o.transfers)
        rows += QStringLiteral(" AND IFNULL(Nopm.\"IsMove\", 0) = 0");
    if (!o.planned)
        rows += QStringLiteral(" AND IFNULL(Nopm.\"PLAN_IND\", 0) <> 1");
    // An ID of 1 or below puts no condition on the article, so the averages then cover all
    // articles; for the filters above the limit is 0.
    if (o.articleId > 1)
        rows +=
            QStringLiteral(" AND ") + mainrules::SubtreeCondition(database, mainrules::TreeKind::Article,
                                                                  QStringLiteral("Nopm.ID_NOP"), o.articleId);
    rows += QLatin1Char(')');
    midle.setParam(QStringLiteral("D1"), o.d1);
    // D2 is the day after the last one, as in the payment analysis, where the end of the range is
    // not counted in.
    midle.setParam(QStringLiteral("D2"), o.d2.addDays(1));
    midle.setParam(QStringLiteral("D"), o.debts ? 1 : 0);
    midle.setMacro(QStringLiteral("SCH"), filters);
    midle.setMacro(QStringLiteral("M"), rows);
    // From here on the query may be opened. It says that dates and filters are set, not that any
    // rows have been read.
    m_averagesOpen = true;
    // The averages read every operation of the period: they are read when
    // one of their pages is in front, now or when it comes there.
    const QWidget *front = m_charts.PageControl2->currentWidget();
    if (front == m_charts.tabMidleAnaliseIN || front == m_charts.tabMidleAnaliseOUT)
        NSortMidleClick();
    else
        applyAveragesLegend();
}

void ChartPies::pageChanged(bool averagesInFront)
{
    cbAnimationClick();
    cbLegendClick();
    // Before any run the averages query stays closed.
    if (averagesInFront && m_averagesOpen)
        NSortMidleClick();
}

// Reopens the averages in the order that fits the page in front and draws them. Also the way in
// for pageChanged, cameInSight and refreshAverages. Before the first run it only applies the
// legend switches.
void ChartPies::NSortMidleClick()
{
    if (m_averagesOpen && m_dm.isConnected() && m_dm.qMidle) {
        const QWidget *front = m_charts.PageControl2->currentWidget();
        TDM::AveragesSort sort = TDM::AveragesSort::Default;
        if (front == m_charts.tabMidleAnaliseOUT)
            sort = TDM::AveragesSort::ExpenseDescending;
        else if (front == m_charts.tabMidleAnaliseIN)
            sort = TDM::AveragesSort::IncomeDescending;
        // Unticked, this overrides the order chosen by page, and the sort is None on either side.
        if (!NSortMidle->isChecked())
            sort = TDM::AveragesSort::None;
        {
            // The flag covers just the closing and opening, and the rollback restores it even if
            // open throws. Without it the data source's signal could start a reading of its own
            // besides the one below.
            const QScopedValueRollback reading(m_readingAverages, true);
            m_dm.qMidle->close();
            m_dm.SetAveragesSort(sort);
            m_dm.qMidle->open();
        }
        readAverages();
    }
    applyAveragesLegend();
}

void ChartPies::applyAveragesLegend()
{
    for (QChartView *view : {DBChart5, DBChart6}) {
        if (!view)
            continue;
        view->chart()->legend()->setAlignment(NLegendMidle->isChecked() ? Qt::AlignBottom : Qt::AlignRight);
        view->chart()->legend()->setVisible(NLegendVisible->isChecked());
    }
}

namespace {

// One row of the averages query: the article, its parent, and per side
// (income, expense) the period's sum and the averages per day, week, decade,
// month and year.
struct AverageRow {
    QString name;
    QString parent;
    // First index: 0 for income, 1 for expense. Second: 0 for the sum, then 1 to 5 for day, week,
    // decade, month and year; in the table number k stands in column k + 1.
    double values[2][6];
};

// Copies the rows out, so that the pie and the table of each side can be made without walking the
// query again.
std::vector<AverageRow> readAverageRows(db::Query &midle)
{
    std::vector<AverageRow> rows;
    // Must keep the order of AverageRow::values, since the position alone tells what a number
    // means.
    static const char *const fields[2][6] = {
        {"Sum_IN_WorkCurrence", "mid_Day_in", "mid_Week_in", "mid_Dec_in", "mid_Month_in", "mid_Year_in"},
        {"Sum_OUT_WorkCurrence", "mid_Day_out", "mid_Week_out", "mid_Dec_out", "mid_Month_out",
         "mid_Year_out"}};
    for (midle.first(); !midle.eof(); midle.next()) {
        AverageRow row;
        row.name = midle.fieldByName(QStringLiteral("DESCR")).asString();
        row.parent = midle.fieldByName(QStringLiteral("DESCR_Parent")).asString();
        for (int side = 0; side < 2; ++side)
            for (int k = 0; k < 6; ++k)
                row.values[side][k] = midle.fieldByName(QString::fromLatin1(fields[side][k])).asDouble();
        rows.push_back(row);
    }
    // The query is shared with a data source, so its cursor goes back to the first row and is not
    // left at the end.
    midle.first();
    return rows;
}

// The pie of one side in the query's order.
void drawAveragesPie(QChart *chart, const std::vector<AverageRow> &rows, int side)
{
    std::vector<charts::Slice> slices;
    for (const AverageRow &row : rows)
        if (row.values[side][0] > 0)
            slices.push_back({0, row.name, row.values[side][0], 0});
    chart->removeAllSeries();
    auto *pie = new QPieSeries;
    pie->setObjectName(side == 0 ? QStringLiteral("Series8") : QStringLiteral("PieSeries4"));
    putPie(chart, pie, slices, true);
}

QStandardItem *numberItem(double value)
{
    auto *item = new QStandardItem(formatFloat(value, QStringLiteral("#,##0.00")));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// The table of one side: articles grouped by their parent, names ascending,
// each group with its sums, and the total below.
void fillAveragesTable(QStandardItemModel *model, const std::vector<AverageRow> &rows, int side)
{
    // clear also drops the columns and their headings, which is why the labels are set again at
    // each filling.
    model->clear();
    model->setHorizontalHeaderLabels({QStringLiteral("Статья"), QStringLiteral("Сумма за период"),
                                      QStringLiteral("В день"), QStringLiteral("В неделю"),
                                      QStringLiteral("В декаду"), QStringLiteral("В месяц"),
                                      QStringLiteral("В год")});
    // The map sorts the parents by plain QString comparison, so the group without a parent comes
    // first; it is shown as a dash. The groups hold pointers into rows, which must not change
    // while the table is filled.
    std::map<QString, std::vector<const AverageRow *>> groups;
    for (const AverageRow &row : rows)
        if (row.values[side][0] > 0)
            groups[row.parent].push_back(&row);
    double total[6] = {0, 0, 0, 0, 0, 0};
    for (auto &[parent, members] : groups) {
        std::sort(members.begin(), members.end(), [](const AverageRow *l, const AverageRow *r) {
            return l->name.localeAwareCompare(r->name) < 0;
        });
        QList<QStandardItem *> groupRow{new QStandardItem(parent.isEmpty() ? QStringLiteral("—") : parent)};
        QFont bold = groupRow.first()->font();
        bold.setBold(true);
        groupRow.first()->setFont(bold);
        double sums[6] = {0, 0, 0, 0, 0, 0};
        for (const AverageRow *row : members) {
            QList<QStandardItem *> line{new QStandardItem(row->name)};
            for (int k = 0; k < 6; ++k) {
                line << numberItem(row->values[side][k]);
                sums[k] += row->values[side][k];
            }
            groupRow.first()->appendRow(line);
        }
        for (int k = 0; k < 6; ++k) {
            QStandardItem *item = numberItem(RoundDigits(sums[k], 2));
            item->setFont(bold);
            groupRow << item;
            // The total adds up the unrounded sums, so it can differ from the sum of the figures
            // shown: two groups of 0.004 each show 0.00, and the total of 0.008 shows 0.01.
            total[k] += sums[k];
        }
        model->appendRow(groupRow);
    }
    // The total is a top-level row below the groups, not a child of one, and it is there with
    // zeros even when the side has no rows.
    QList<QStandardItem *> footer{new QStandardItem(QStringLiteral("Итого"))};
    for (int k = 0; k < 6; ++k)
        footer << numberItem(RoundDigits(total[k], 2));
    for (QStandardItem *item : footer) {
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
    }
    model->appendRow(footer);
}

} // namespace

void ChartPies::readAverages()
{
    const std::vector<AverageRow> rows = readAverageRows(*m_dm.qMidle);
    // Only the side in front: the other's page reads the averages again, in
    // its own order, when it comes to the front, and a pie of a few hundred
    // articles costs about as much to draw as the whole run.
    const QWidget *front = m_charts.PageControl2->currentWidget();
    const auto drawn = [&](int side) {
        // A side is skipped only when the opposite page is in front. With the expense page in
        // front, side 0 is skipped and side 1 drawn; with neither in front, both are drawn.
        return front != (side == 0 ? m_charts.tabMidleAnaliseOUT : m_charts.tabMidleAnaliseIN);
    };
    const auto averagesOf = [this](int side) -> Averages & {
        return side == 0 ? m_averagesIn : m_averagesOut;
    };
    for (int side = 0; side < 2; ++side) {
        if (!drawn(side))
            continue;
        Averages &a = averagesOf(side);
        drawAveragesPie(a.chart->chart(), rows, side);
        fillAveragesTable(a.model, rows, side);
        a.grid->expandAll();
        a.grid->header()->setStretchLastSection(false);
        // The modes go by column number, so they are set after the filling, when the seven columns
        // exist. The article name takes the spare width and the numbers just what they need.
        a.grid->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < 7; ++column)
            a.grid->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // The legend takes room from the pie, so it gets its place before the charts are settled.
    applyAveragesLegend();
    for (int side = 0; side < 2; ++side) {
        if (drawn(side))
            chartviews::settle(averagesOf(side).chart);
    }
}

// Null when the table is in front on that side, so the caller must be ready for having no chart.
QChartView *ChartPies::averagesChartShown(bool income) const
{
    const Averages &a = income ? m_averagesIn : m_averagesOut;
    return a.tabs->currentIndex() == 0 ? a.chart : nullptr;
}

bool ChartPies::averagesTableShown(bool income) const
{
    const Averages &a = income ? m_averagesIn : m_averagesOut;
    return a.tabs->currentIndex() == 1;
}

void ChartPies::printAveragesTable(bool income)
{
    Averages &a = income ? m_averagesIn : m_averagesOut;
    // Groups the user has closed are opened in the grid on screen first, so their articles are
    // there for the preview; they stay open afterwards.
    a.grid->expandAll();
    const QString title = (income ? QStringLiteral("Доходы (анализ средних), печать: ")
                                  : QStringLiteral("Расходы (анализ средних), печать: ")) +
                          QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    report::previewGrid(*a.grid, title, title, a.grid->window(), {}, {}, m_charts.mainWindow().previewRunner);
}
