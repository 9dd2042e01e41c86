#include "ChartArticles.h"
#include "ChartPies.h"
#include "ChartViews.h"
#include "Commands.h"
#include "DataModule.h"
#include "DecimalSpinBox.h"
#include "DocumentPrinter.h"
#include "FormatFloat.h"
#include "Main.h"
#include "MainCharts.h"
#include "MainStateStore.h"
#include "PreviewDialog.h"
#include "SQLModule.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "Typing.h"
#include "helper_mainfixture.h"

#include <QAbstractBarSeries>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QScreen>
#include <QStackedBarSeries>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeView>
#include <QValueAxis>
#include <QtTest>
#include <memory>
#include <sqlite3.h>

namespace {

QBarSet *barSet(QChartView *view, const QString &name)
{
    for (QAbstractSeries *series : view->chart()->series())
        if (auto *bars = qobject_cast<QAbstractBarSeries *>(series))
            for (QBarSet *set : bars->barSets())
                if (set->objectName() == name)
                    return set;
    return nullptr;
}

QList<double> values(QBarSet *set)
{
    QList<double> list;
    for (int i = 0; set && i < set->count(); ++i)
        list << set->at(i);
    return list;
}

// A picture that is more than one flat colour.
bool hasContent(const QImage &image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

// The colour of the chart's first figure that has one: the first bar set,
// area, line or slice.
QColor firstFigureColour(QChart *chart)
{
    for (QAbstractSeries *series : chart->series()) {
        if (!series->isVisible())
            continue;
        if (auto *bars = qobject_cast<QAbstractBarSeries *>(series)) {
            for (QBarSet *set : bars->barSets())
                for (int i = 0; i < set->count(); ++i)
                    if (set->at(i) > 0)
                        return set->color();
        } else if (auto *area = qobject_cast<QAreaSeries *>(series)) {
            return area->brush().color();
        } else if (auto *line = qobject_cast<QLineSeries *>(series)) {
            if (!line->points().isEmpty())
                return line->color();
        } else if (auto *pie = qobject_cast<QPieSeries *>(series)) {
            if (pie->count() > 0)
                return pie->slices().first()->brush().color();
        }
    }
    return {};
}

// Pixels of that colour (give or take the shading of edges) inside the
// chart's plot area, as the picture shows it.
int pixelsInPlot(QChartView *view, const QImage &image, const QColor &colour)
{
    const QRect plot =
        view->mapFromScene(view->chart()->mapToScene(view->chart()->plotArea())).boundingRect() &
        image.rect();
    int found = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y)
        for (int x = plot.left(); x <= plot.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <
                24)
                ++found;
        }
    return found;
}

// A lone 600x400 chart of two categories and two bar sets, laid out.
struct BarChart {
    QChartView *view = chartviews::makeView(QStringLiteral("Bars"), QString(), nullptr);
    QBarSet *first = chartviews::barSet(QStringLiteral("First"), QStringLiteral("First"), {3, 5});
    QBarSet *second = chartviews::barSet(QStringLiteral("Second"), QStringLiteral("Second"), {6, 2});
    QAbstractBarSeries *series;

    explicit BarChart(QAbstractBarSeries *bars) : series(bars)
    {
        first->setColor(QColor(0x20, 0x60, 0xc0));
        second->setColor(QColor(0xc0, 0x40, 0x30));
        series->append(first);
        series->append(second);
        series->setBarWidth(0.8);
        view->chart()->addSeries(series);
        chartviews::attachAxes(view->chart(), {QStringLiteral("a"), QStringLiteral("b")});
        chartviews::setDepthShown(view->chart(), true);
        view->resize(600, 400);
        view->show();
        QCoreApplication::processEvents();
    }
    ~BarChart() { delete view; }

    // The front of a bar as the chart maps the values.
    QRectF bar(double left, double right, double from, double to) const
    {
        return QRectF(view->chart()->mapToPosition(QPointF(left, to), series),
                      view->chart()->mapToPosition(QPointF(right, from), series))
            .normalized();
    }
    std::vector<chartviews::DepthFace> faces(chartviews::DepthFace::Kind kind) const
    {
        std::vector<chartviews::DepthFace> found;
        for (const chartviews::DepthFace &face : chartviews::depthFaces(view->chart()))
            if (face.kind == kind)
                found.push_back(face);
        return found;
    }
    // What the view shows at a point of the chart.
    QColor shown(const QPointF &point) const
    {
        const QPoint at = view->mapFromScene(view->chart()->mapToScene(point));
        return view->grab().toImage().pixelColor(at);
    }
};

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
}

bool sameRect(const QRectF &a, const QRectF &b)
{
    return std::abs(a.left() - b.left()) < 0.01 && std::abs(a.right() - b.right()) < 0.01 &&
           std::abs(a.top() - b.top()) < 0.01 && std::abs(a.bottom() - b.bottom()) < 0.01;
}

} // namespace

// The charts tab over a real data folder: January to March 2024 with income
// on article 40 (in folder 2), expenses on 41 and 42 (in folder 3), a
// receipt line of article 42 inside an operation on 41.
class TestMainCharts : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<MainFixture> f;
    std::unique_ptr<TSQLM> sqlm;
    QTemporaryDir dir;
    std::unique_ptr<TfmMain> main;
    MainCharts *charts = nullptr;

    // "Рассчитать ...", clicked on the charts page as the user does (the
    // page put in front by its tab first); false when the button is not
    // shown or greyed.
    bool runCharts()
    {
        main->show();
        if (!QTest::qWaitForWindowExposed(main.get()))
            return false;
        if (!charts->BitBtnRun->isVisible() &&
            !testsupport::clickTab(main.get(), QStringLiteral("Диаграммы")))
            return false;
        if (!charts->BitBtnRun->isVisible() || !charts->BitBtnRun->isEnabled())
            return false;
        QTest::mouseClick(charts->BitBtnRun, Qt::LeftButton);
        return true;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<MainFixture>();
        sqlm = std::make_unique<TSQLM>(&f->database());
        f->exec(QStringLiteral("UPDATE \"Schet\" SET \"Remainder\" = 500 WHERE \"ID\" = 1"));
        f->addArticle(40, false, 2);
        f->addArticle(41, false, 3);
        f->addArticle(42, false, 3);
        f->addOperation(1, 300, 0, 1, QDateTime(QDate(2024, 1, 5), QTime(9, 0)), 0, 40);
        f->addOperation(1, 0, 120, 1, QDateTime(QDate(2024, 1, 20), QTime(9, 0)), 0, 41);
        f->addOperation(1, 400, 0, 1, QDateTime(QDate(2024, 2, 5), QTime(9, 0)), 0, 40);
        const qint64 shop = f->addOperation(1, 0, 90, 1, QDateTime(QDate(2024, 2, 25), QTime(9, 0)), 0, 41);
        f->addOperation(1, 0, 60, 1, QDateTime(QDate(2024, 3, 3), QTime(9, 0)), 0, 42);
        f->addOperation(1, 350, 0, 1, QDateTime(QDate(2024, 3, 5), QTime(9, 0)), 0, 40);
        f->exec(QStringLiteral(
                    "INSERT INTO \"Split\" (\"Id_NOP_M\", \"Id_NOP\", \"Descript\", \"Pay\", \"CountPay\") "
                    "VALUES (?, 42, 'Хлеб', 10, 3)"),
                {shop});
        f->exec(QStringLiteral(
            "INSERT INTO \"tListArticle\" (\"Id_Art\", \"NameArt\", \"Sys1\", \"Sys2\", \"Sys3\") "
            "VALUES (40, 'Зарплата', 1, 255, 1), (3, 'Расходы', 0, 0, 0)"));
        main = std::make_unique<TfmMain>(
            f->dm(), MainOptions{false, false, dir.filePath(QStringLiteral("Ledgora.ini"))});
        charts = main->findChild<MainCharts *>();
        QVERIFY(charts);
        main->resize(1200, 800);
        // The user works on the charts page: its tab is put in front first.
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QVERIFY(testsupport::clickTab(main.get(), QStringLiteral("Диаграммы")));
        main->view().DateEdit1 = QDate(2024, 1, 1);
        main->view().DateEdit2 = QDate(2024, 3, 31);
    }
    void cleanup()
    {
        main.reset();
        sqlm.reset();
        f.reset();
    }

    void periodRun()
    {
        // The run button reads its caption whole, "..." included.
        QCOMPARE(charts->BitBtnRun->text(), QStringLiteral("Рассчитать ..."));
        QTest::mouseClick(charts->BitBtnRun, Qt::LeftButton);
        QCOMPARE(values(barSet(charts->Chart, QStringLiteral("Series2"))), (QList<double>{300, 400, 350}));
        QCOMPARE(values(barSet(charts->Chart, QStringLiteral("Series1"))), (QList<double>{120, 90, 60}));
        QCOMPARE(values(barSet(charts->ChartIn, QStringLiteral("SeriesIn"))), (QList<double>{300, 400, 350}));
        QVERIFY(!barSet(charts->ChartIn, QStringLiteral("Series5"))); // no article filter
        // Balances: 500 at the start, after each month, and on 31 March.
        auto *area = qobject_cast<QAreaSeries *>(charts->ChartOst->chart()->series().value(0));
        QVERIFY(area);
        QList<double> balance;
        for (const QPointF &p : area->upperSeries()->points())
            balance << p.y();
        QCOMPARE(balance, (QList<double>{500, 680, 990, 1280}));
        // A new run replaces the balance area together with its line.
        QPointer<QLineSeries> line = area->upperSeries();
        QVERIFY(runCharts());
        QVERIFY(!line);
        QCOMPARE(charts->StaticText4->text(), formatFloat(1050, QStringLiteral(",0.00")));
        QCOMPARE(charts->StaticText5->text(), formatFloat(780, QStringLiteral(",0.00")));
        QVERIFY(!charts->PageControl2->isTabVisible(charts->PageControl2->indexOf(charts->TabSheet_Percent)));

        // A reversed period says so and leaves every chart as it was.
        ui::ScriptedPrompt prompt;
        main->view().DateEdit2 = QDate(2023, 12, 31);
        QVERIFY(runCharts());
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().text, QStringLiteral("Не корректный диапазон вычислений!"));
        QCOMPARE(values(barSet(charts->Chart, QStringLiteral("Series2"))), (QList<double>{300, 400, 350}));
    }

    // The display rate as typed: "0" is refused as the box is left or Enter
    // is pressed (the least it takes is 0,0001, what its four decimals can
    // show), and the rate stays, where the box took 0 and the charts went on
    // at 1 without a word; "2,5" divides every amount.
    void rateTypedIntoTheBox()
    {
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        for (QWidget *page = charts->CalcValuta1; page; page = page->parentWidget()) {
            if (auto *pages = qobject_cast<QStackedWidget *>(page->parentWidget()))
                pages->setCurrentWidget(page);
        }
        auto *rate = qobject_cast<ui::DecimalSpinBox *>(charts->CalcValuta1);
        QVERIFY(rate && rate->isVisible());
        for (const Qt::Key leave : {Qt::Key_Tab, Qt::Key_Return}) {
            testsupport::typeOver(rate, QStringLiteral("0"));
            QTest::keyClick(rate, leave);
            QVERIFY(rate->isRefused());
            QCOMPARE(rate->toolTip(), QStringLiteral("Число не меньше 0,0001."));
            QCOMPARE(rate->value(), 1.0);
        }
        testsupport::typeAndLeave(rate, QStringLiteral("2,5"));
        QCOMPARE(rate->value(), 2.5);
        QTest::mouseClick(charts->BitBtnRun, Qt::LeftButton);
        QCOMPARE(charts->StaticText4->text(), formatFloat(1050 / 2.5, QStringLiteral(",0.00")));
    }

    // Named periods: the bar in its order; "Добавить период" shows the new
    // period in the grid at once; two periods of one name keep a bar each.
    // With "Строка новой записи" down, a name typed under the periods makes
    // one more. With no account chosen the balance titles name "Все счета".
    void namedPeriods()
    {
        main->view().accountFilterId = 0;
        charts->setGrouping(charts::Grouping::Manual);
        QAction *add = nullptr;
        for (QAction *action : charts->gbPeriod->findChildren<QAction *>())
            if (action->text() == QStringLiteral("Добавить период"))
                add = action;
        QVERIFY(add);
        QStringList bar;
        for (QAction *action : charts->gbPeriod->findChild<QToolBar *>()->actions())
            bar << action->text();
        QCOMPARE(bar,
                 (QStringList{QStringLiteral("Добавить период"), QStringLiteral("Удалить"),
                              QStringLiteral("Строка новой записи"), QStringLiteral("Сохранить изменения"),
                              QStringLiteral("Отменить изменения")}));
        QAbstractItemModel *grid = charts->cxGrid3DBTableView1->model();
        charts->btnNewRec->setChecked(false);
        add->trigger();
        QCOMPARE(grid->rowCount(), 1);
        add->trigger();
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->index(1, 1).data().toString(), QStringLiteral("Новый период"));
        // 1-8 January, then 9-16 January (a new period is 7 days long at first):
        // the income of 5 January falls in the first, nothing in the second.
        QVERIFY(runCharts());
        QCOMPARE(values(barSet(charts->Chart, QStringLiteral("Series2"))), (QList<double>{300, 0}));
        auto *axis = qobject_cast<QBarCategoryAxis *>(charts->Chart->chart()->axes(Qt::Horizontal).value(0));
        QVERIFY(axis);
        QCOMPARE(axis->count(), 2);
        QCOMPARE(charts->ChartOst->chart()->title(),
                 QStringLiteral("Анализ остатков [Все счета] за активный период"));
        QCOMPARE(charts->ChartOst->chart()->series().value(0)->name(),
                 QStringLiteral("Остатки на [Все счета]"));

        charts->btnNewRec->setChecked(true);
        QCOMPARE(grid->rowCount(), 3);
        QVERIFY(grid->setData(grid->index(2, 1), QStringLiteral("Отпуск")));
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"Period\" WHERE \"Period_Name\" = 'Отпуск'"))
                     .toInt(),
                 1);
        QCOMPARE(grid->rowCount(), 4);
        charts->btnNewRec->setChecked(false);
        QCOMPARE(grid->rowCount(), 3);

        // "Удалить" asks once, naming the period; No keeps it, Yes deletes it.
        QToolBar *periodBar = charts->gbPeriod->findChild<QToolBar *>();
        QAction *remove = periodBar->actions().at(1);
        charts->cxGrid3DBTableView1->setCurrentIndex(grid->index(2, 1));
        QCOMPARE(f->dm().tblPeriod->fieldByName(QStringLiteral("Period_Name")).asString(),
                 QStringLiteral("Отпуск"));
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::No);
        QTest::mouseClick(periodBar->widgetForAction(remove), Qt::LeftButton);
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().text, QStringLiteral(" Удалить период [Отпуск]? "));
        QCOMPARE(grid->rowCount(), 3);
        prompt.answer(ui::PromptButton::Yes);
        QTest::mouseClick(periodBar->widgetForAction(remove), Qt::LeftButton);
        QCOMPARE(prompt.count(), 2);
        QCOMPARE(prompt.unscripted(), 0);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"Period\" WHERE \"Period_Name\" = 'Отпуск'"))
                     .toInt(),
                 0);
        QCOMPARE(grid->rowCount(), 2);
    }

    void articleAnalysis()
    {
        main->view().articleFilterId = 3; // the expense folder
        QVERIFY(runCharts());
        QVERIFY(charts->PageControl2->isTabVisible(charts->PageControl2->indexOf(charts->TabSheet_Percent)));
        QCOMPARE(values(barSet(charts->ChartOut, QStringLiteral("Series6"))), (QList<double>{120, 90, 60}));
        // Nested: every article on its own; the folder itself has no rows.
        const charts::PaymentAnalysis &a = charts->pies()->lastAnalysis();
        QCOMPARE(a.pay.size(), size_t(2));
        QCOMPARE(a.pay[0].articleId, 41);
        QCOMPARE(a.pay[0].value, 210.0);
        QCOMPARE(a.pay[1].value, 60.0);
        QCOMPARE(a.lines.size(), size_t(1));
        QCOMPARE(a.lines[0].value, 30.0);
        QCOMPARE(a.lines[0].count, 3.0);
        // The donut adds to article 42's own 60 its line inside article 41's shop.
        QCOMPARE(a.complete.size(), size_t(2));
        QCOMPARE(a.complete[0].articleId, 42);
        QCOMPARE(a.complete[0].value, 90.0);
        QCOMPARE(qobject_cast<QPieSeries *>(charts->pies()->DBChart1->chart()->series().value(0))->count(),
                 2);

        // Without nesting the folder's direct children each take their subtree.
        charts->pies()->chSubNOP->setChecked(false);
        main->view().articleFilterId = 1 + 1; // the income folder: only article 40 below it
        QVERIFY(runCharts());
        QCOMPARE(charts->pies()->lastAnalysis().pay.size(), size_t(1));
        QCOMPARE(charts->pies()->lastAnalysis().pay[0].value, 1050.0);

        // The article list: a line per row, the switched-off one inactive.
        const QList<QAbstractSeries *> series = charts->articles()->chart()->chart()->series();
        QCOMPARE(series.size(), 3);
        QCOMPARE(series[1]->name(), QStringLiteral("Зарплата"));
        QVERIFY(series[1]->isVisible());
        QVERIFY(!series[2]->isVisible());
        QCOMPARE(static_cast<QLineSeries *>(series[2])->points().size(), 3);

        // With the forecast, one dash-dot line more per row.
        charts->articles()->box_prognoz->setChecked(true);
        QVERIFY(runCharts());
        const QList<QAbstractSeries *> withForecast = charts->articles()->chart()->chart()->series();
        QCOMPARE(withForecast.size(), 5);
        QCOMPARE(withForecast[3]->name(), QStringLiteral("[прогноз] - Зарплата"));
        // "Зарплата" and its forecast in its chosen red; "Расходы" (no colour
        // chosen) and its forecast each in a colour of their own, never black.
        auto colour = [&](int i) { return static_cast<QLineSeries *>(withForecast[i])->pen().color(); };
        QCOMPARE(colour(1), QColor(255, 0, 0));
        QCOMPARE(colour(3), QColor(255, 0, 0));
        const QSet<QRgb> colours{colour(1).rgb(), colour(2).rgb(), colour(4).rgb()};
        QCOMPARE(colours.size(), 3);
        QVERIFY(!colours.contains(QColor(Qt::black).rgb()));
    }

    // Every slice shows its label as soon as it is drawn: "name: value", or
    // its share of the pie with "В процентах" ticked, switched either way by
    // the box; the legend reads the same texts.
    void pieLabels()
    {
        const auto name = [this](int id) {
            return f->scalar(QStringLiteral("SELECT \"DESCR\" FROM \"NOp\" WHERE \"ID_NOP\" = ?"), {id})
                .toString();
        };
        const auto labels = [](QChartView *view) {
            QStringList texts;
            auto *pie = qobject_cast<QPieSeries *>(view->chart()->series().value(0));
            for (QPieSlice *slice : pie ? pie->slices() : QList<QPieSlice *>())
                texts << (slice->isLabelVisible() ? slice->label() : QStringLiteral("(hidden)"));
            QStringList legend;
            for (QLegendMarker *marker : view->chart()->legend()->markers())
                legend << marker->label();
            return legend == texts ? texts : QStringList{QStringLiteral("legend:")} + legend;
        };
        const QString a41 = name(41) + QStringLiteral(": ");
        const QString a42 = name(42) + QStringLiteral(": ");
        const QStringList shares{a41 + QStringLiteral("77,8%"), a42 + QStringLiteral("22,2%")};
        main->view().articleFilterId = 3; // the expense folder: 210 on article 41, 60 on 42
        QVERIFY(runCharts());
        ChartPies *pies = charts->pies();
        QCOMPARE(labels(pies->DBChart1),
                 (QStringList{a41 + QStringLiteral("210"), a42 + QStringLiteral("60")}));
        charts->PageControl2->setCurrentWidget(charts->TabSheet_Percent);
        QTest::mouseClick(pies->cbPercent, Qt::LeftButton);
        QVERIFY(pies->cbPercent->isChecked());
        QCOMPARE(labels(pies->DBChart1), shares);
        QVERIFY(runCharts());
        QCOMPARE(labels(pies->DBChart1), shares);
        QCOMPARE(labels(pies->DBChart4).size(), 2);
        // The averages always show shares, largest first.
        charts->PageControl2->setCurrentWidget(charts->tabMidleAnaliseOUT);
        QVERIFY(runCharts());
        QCOMPARE(labels(pies->DBChart6), shares);
    }

    void articleList()
    {
        ChartArticles *a = charts->articles();
        // A cancelled choice leaves no row; a chosen article is listed on.
        a->chooseArticle = [] { return std::optional<std::pair<int, QString>>(); };
        a->DataSetInsertListArtExecute();
        QCOMPARE(a->listedArticles(), (std::vector<int>{40, 3}));
        a->chooseArticle = [] { return std::optional<std::pair<int, QString>>({41, QStringLiteral("Еда")}); };
        a->DataSetInsertListArtExecute();
        QCOMPARE(a->listedArticles(), (std::vector<int>{40, 3, 41}));
        QCOMPARE(f->scalar(QStringLiteral("SELECT \"Sys1\" || \"Sys3\" || \"NameArt\" FROM \"tListArticle\" "
                                          "WHERE \"Id_Art\" = 41"))
                     .toString(),
                 QStringLiteral("11Еда"));

        // "Вкл" is a check box over the 1/0 switch.
        main->show();
        charts->PageControl2->setCurrentWidget(charts->TabSheetComlex);
        QTableView *grid = a->cxGrid6DBTableView1;
        const QRect cell = grid->visualRect(grid->model()->index(0, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT \"Sys1\" FROM \"tListArticle\" WHERE \"Id_Art\" = 40")).toInt(),
            0);
    }

    void averagesPages()
    {
        // Before a run the averages query stays closed.
        charts->PageControl2->setCurrentWidget(charts->tabMidleAnaliseOUT);
        QVERIFY(!f->dm().qMidle->isActive());
        QVERIFY(runCharts());
        QVERIFY(f->dm().qMidle->isActive());
        auto *model = static_cast<QStandardItemModel *>(charts->pies()->cxGrid8DBBandedTableView1->model());
        // One group ("Расходы") with articles 41 and 42, and the total line.
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->item(0)->rowCount(), 2);
        QCOMPARE(model->item(0, 1)->text(), formatFloat(270, QStringLiteral("#,##0.00")));
        QCOMPARE(model->item(1, 0)->text(), QStringLiteral("Итого"));
        auto *pie = qobject_cast<QPieSeries *>(charts->pies()->DBChart6->chart()->series().value(0));
        QVERIFY(pie);
        QCOMPARE(pie->count(), 2);
        QCOMPARE(pie->slices().first()->value(), 210.0); // largest first
        // The run drew the expense side alone; the income side is drawn
        // when its tab is clicked, from the same run: article 40's 1,050.
        QVERIFY(testsupport::clickTab(main.get(), QStringLiteral("Доходы - анализ средних")));
        auto *income = qobject_cast<QPieSeries *>(charts->pies()->DBChart5->chart()->series().value(0));
        QVERIFY(income);
        QCOMPARE(income->count(), 1);
        QCOMPARE(income->slices().first()->value(), 1050.0);
        QVERIFY(income->slices().first()->isLabelVisible());
        auto *incomeTable =
            static_cast<QStandardItemModel *>(charts->pies()->cxGridDBBandedTableView1->model());
        QCOMPARE(incomeTable->item(0, 1)->text(), formatFloat(1050, QStringLiteral("#,##0.00")));
    }

    // A run paints the averages' pie once: the button repaints the window as
    // the click ends, and a pie whose scene had not yet told the view of its
    // changes was painted again after.
    void averagesPaintedOnce()
    {
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                paints += event->type() == QEvent::Paint;
                return false;
            }
        };
        charts->PageControl2->setCurrentWidget(charts->tabMidleAnaliseOUT);
        QVERIFY(runCharts());
        QCoreApplication::processEvents();
        QChartView *view = charts->pies()->DBChart6;
        PaintCounter counter;
        view->viewport()->installEventFilter(&counter);
        for (int run = 0; run < 2; ++run) {
            counter.paints = 0;
            QVERIFY(runCharts());
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            QVERIFY(view->isVisible());
            QCOMPARE(counter.paints, 1);
        }
    }

    // A run on another page leaves the averages closed (they read every
    // operation of the period); they are read when their page comes to the
    // front, with the options of that run.
    void averagesReadWhenShown()
    {
        charts->PageControl2->setCurrentWidget(charts->TabSheet7);
        QVERIFY(runCharts());
        QVERIFY(!f->dm().qMidle->isActive());
        charts->PageControl2->setCurrentWidget(charts->tabMidleAnaliseIN);
        QVERIFY(f->dm().qMidle->isActive());
        // Switching away and running again closes them until they show.
        charts->PageControl2->setCurrentWidget(charts->TabSheet5);
        QVERIFY(runCharts());
        QVERIFY(!f->dm().qMidle->isActive());
        charts->PageControl2->setCurrentWidget(charts->tabMidleAnaliseOUT);
        QVERIFY(f->dm().qMidle->isActive());
        auto *model = static_cast<QStandardItemModel *>(charts->pies()->cxGrid8DBBandedTableView1->model());
        // The same expense as a run on the page itself: 270 over articles 41 and 42.
        QCOMPARE(model->item(0, 1)->text(), formatFloat(270, QStringLiteral("#,##0.00")));
    }

    // The averages read every operation of their period: a write made while
    // another tab is in front leaves them be, and they are read once, anew,
    // when the charts come back; coming back after no write reads nothing.
    void averagesFollowWritesInSight()
    {
        charts->PageControl2->setCurrentWidget(charts->tabMidleAnaliseOUT);
        QVERIFY(runCharts());
        int reads = 0;
        sqlite3_trace_v2(
            f->database().handle(), SQLITE_TRACE_STMT,
            [](unsigned, void *reads, void *statement, void *) {
                if (QByteArray(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))).contains("\"SUM_IN\""))
                    ++*static_cast<int *>(reads);
                return 0;
            },
            &reads);
        const auto settle = [] {
            for (int i = 0; i < 4; ++i)
                QCoreApplication::processEvents();
        };
        QVERIFY(testsupport::clickTab(main.get(), QStringLiteral("Сводная таблица")));
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"OUT\" = 150 WHERE \"OUT\" = 60"));
        settle();
        QCOMPARE(reads, 0);
        QVERIFY(testsupport::clickTab(main.get(), QStringLiteral("Диаграммы")));
        settle();
        QCOMPARE(reads, 1);
        auto *model = static_cast<QStandardItemModel *>(charts->pies()->cxGrid8DBBandedTableView1->model());
        QCOMPARE(model->item(0, 1)->text(), formatFloat(360, QStringLiteral("#,##0.00")));
        QVERIFY(testsupport::clickTab(main.get(), QStringLiteral("Сводная таблица")));
        QVERIFY(testsupport::clickTab(main.get(), QStringLiteral("Диаграммы")));
        settle();
        QCOMPARE(reads, 1);
        // In sight the averages follow a write at once, as before.
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"OUT\" = 60 WHERE \"OUT\" = 150"));
        settle();
        QCOMPARE(reads, 2);
        QCOMPARE(model->item(0, 1)->text(), formatFloat(270, QStringLiteral("#,##0.00")));
        sqlite3_trace_v2(f->database().handle(), 0, nullptr, nullptr);
    }

    void printAndCopy()
    {
        QVERIFY(runCharts());
        int previews = 0;
        int pages = 0;
        main->previewRunner = [&](report::PreviewDialog &dialog) {
            ++previews;
            pages = dialog.pageCount();
        };
        charts->PageControl2->setCurrentWidget(charts->TabSheet_Ost_Chart);
        QCOMPARE(charts->chartToPrint(), charts->ChartOst);
        QVERIFY(testsupport::click(charts->Panel4, QStringLiteral("Печать диаграммы")));
        QCOMPARE(previews, 1);
        // A tall window's chart still prints with its legend on one page.
        main->resize(900, 1000);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        charts->PageControl2->setCurrentWidget(charts->TabSheet7);
        QVERIFY(testsupport::click(charts->Panel4, QStringLiteral("Печать диаграммы")));
        QCOMPARE(pages, 1);
        // The "..." button beside the run drops the menu with the copy.
        QVERIFY(testsupport::pick(charts->Panel4,
                                  {QStringLiteral("..."), QStringLiteral("Копировать в буфер обмена")}));
        QVERIFY(hasContent(QGuiApplication::clipboard()->image()));
        // On the payment page the pie in front prints and copies.
        main->view().articleFilterId = 3;
        QVERIFY(runCharts());
        charts->PageControl2->setCurrentWidget(charts->TabSheet_Percent);
        charts->pies()->cxPageControl3->setCurrentIndex(3);
        QCOMPARE(charts->chartToPrint(), charts->pies()->DBChart4);
        QCOMPARE(charts->chartToCopy(), charts->pies()->DBChart4);
    }

    // Each page draws its chart, and the chart's first figure (a bar, the
    // balance area, a line or a slice) shows in the plot area in its own
    // colour.
    void renderEachPage()
    {
        main->view().articleFilterId = 3; // "Расходы": articles 41 and 42
        charts->articles()->box_prognoz->setChecked(true);
        QVERIFY(runCharts());
        main->show();
        QTemporaryDir pictures;
        // The profit chart's title names the period the run covered.
        const struct {
            QWidget *page;
            QString title; // empty: not checked
            bool figure;   // the first figure's colour is looked for
        } pages[] = {
            {charts->TabSheet5, QString(), true},
            {charts->TabSheet6, QString(), true},
            {charts->TabSheet7, QStringLiteral("Движение средств за период с"), true},
            {charts->TabSheet_Ost_Chart, QString(), true},
            {charts->TabSheet_Percent, QString(), true},
            {charts->TabSheetComlex, QString(), false},
            {charts->tabMidleAnaliseIN, QString(), false},
            {charts->tabMidleAnaliseOUT, QString(), false},
        };
        for (const auto &expected : pages) {
            const QByteArray name = expected.page->objectName().toLatin1();
            charts->PageControl2->setCurrentWidget(expected.page);
            QCoreApplication::processEvents();
            QChartView *view = charts->chartToPrint();
            QVERIFY2(view, name);
            if (!expected.title.isEmpty())
                QVERIFY2(view->chart()->title().startsWith(expected.title) &&
                             view->chart()->title().contains(QStringLiteral("01.01.2024")) &&
                             view->chart()->title().endsWith(QStringLiteral("31.03.2024")),
                         qPrintable(view->chart()->title()));
            const QString file = pictures.filePath(expected.page->objectName() + QStringLiteral(".png"));
            QVERIFY(view->grab().save(file));
            const QImage image(file);
            QVERIFY2(hasContent(image), name);
            if (!expected.figure)
                continue;
            const QColor colour = firstFigureColour(view->chart());
            QVERIFY2(colour.isValid(), name);
            QVERIFY2(pixelsInPlot(view, image, colour) > 30, name);
        }
    }

    void depthSwitch()
    {
        auto views = [this] {
            return QList<QChartView *>{charts->Chart, charts->ChartIn, charts->ChartOut, charts->ChartOst};
        };
        QVERIFY(runCharts());
        // Ticked at start: the four charts stand in 3-D, with faces.
        QVERIFY(charts->n_check_3D->isVisible());
        for (QChartView *view : views()) {
            QVERIFY2(chartviews::depthShown(view->chart()), qPrintable(view->objectName()));
            QVERIFY2(!chartviews::depthFaces(view->chart()).empty(), qPrintable(view->objectName()));
        }
        charts->n_check_3D->trigger();
        QVERIFY(!charts->n_check_3D->isChecked());
        for (QChartView *view : views())
            QVERIFY2(!chartviews::depthShown(view->chart()), qPrintable(view->objectName()));
        // A new run keeps the charts flat; the switch is stored and comes back.
        QVERIFY(runCharts());
        QVERIFY(!chartviews::depthShown(charts->Chart->chart()));
        main->stateStore().save({QSize(800, 600), QString(), QDate()});
        const QString ini = main->stateStore().iniPath();
        main.reset();
        main = std::make_unique<TfmMain>(f->dm(), MainOptions{false, false, ini});
        charts = main->findChild<MainCharts *>();
        QVERIFY(!charts->n_check_3D->isChecked());
        for (QChartView *view : views())
            QVERIFY2(!chartviews::depthShown(view->chart()), qPrintable(view->objectName()));
        charts->n_check_3D->trigger();
        for (QChartView *view : views())
            QVERIFY2(chartviews::depthShown(view->chart()), qPrintable(view->objectName()));
    }

    // Point labels of lines and areas read in the program's form with every
    // digit up to the kopeck, not Qt's six significant digits
    // ("1,04065E+06"), and Qt's own labels are not drawn over them.
    // The value axis names each of its steps once: a period with nothing in
    // it (the axis 0 to 1) read "0 0 0 1 1 1" in whole units.
    void valueAxisNamesEachStep_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("format");
        QTest::newRow("amounts in whole hundreds") << QDate(2024, 1, 1) << QDate(2024, 3, 31) << "%.0f";
        QTest::newRow("nothing in the period") << QDate(2025, 1, 1) << QDate(2025, 3, 31) << "%.1f";
    }
    void valueAxisNamesEachStep()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, format);
        main->view().DateEdit1 = start;
        main->view().DateEdit2 = end;
        QTest::mouseClick(charts->BitBtnRun, Qt::LeftButton);
        auto *axis = qobject_cast<QValueAxis *>(charts->Chart->chart()->axes(Qt::Vertical).value(0));
        QVERIFY(axis);
        QCOMPARE(axis->labelFormat(), format);
        QStringList labels;
        const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
        for (int i = 0; i < axis->tickCount(); ++i)
            labels << QString::asprintf(qPrintable(axis->labelFormat()), axis->min() + i * step);
        QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
    }

    void pointLabelsInProgramForm()
    {
        std::unique_ptr<QChartView> view(chartviews::makeView(QStringLiteral("v"), QString(), nullptr));
        auto *line = new QLineSeries;
        line->append({{0, 1040654.4}, {1, 104065.44}, {2, -12.5}, {3, 7}});
        line->setPointLabelsVisible(true);
        auto *hidden = new QLineSeries;
        hidden->append(0, 1);
        view->chart()->addSeries(line);
        view->chart()->addSeries(hidden);
        chartviews::attachAxes(view->chart(), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                               QStringLiteral("d")});
        const QChar nbsp(0x00A0);
        QCOMPARE(
            chartviews::pointLabelTexts(view->chart()),
            (QStringList{QStringLiteral("1") + nbsp + QStringLiteral("040") + nbsp + QStringLiteral("654,4"),
                         QStringLiteral("104") + nbsp + QStringLiteral("065,44"), QStringLiteral("-12,5"),
                         QStringLiteral("7")}));
        QCOMPARE(line->pointLabelsColor().alpha(), 0);
        // The view paints them, Qt's own stay transparent: hiding the labels
        // changes the picture.
        view->resize(600, 400);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        const QImage labelled = view->grab().toImage();
        line->setPointLabelsVisible(false);
        QVERIFY(view->grab().toImage() != labelled);
    }

    // The labels the view paints over the chart leave no copy behind when
    // the chart is laid out anew: what the screen holds after a run is what
    // a fresh painting of the chart shows (a second profit label stood a few
    // pixels above the first after the first run).
    void pointLabelsLeaveNoTrace()
    {
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        main->PageControl1->setCurrentWidget(
            main->PageControl1->findChild<QWidget *>(QStringLiteral("TabSheet4")));
        charts->PageControl2->setCurrentWidget(
            charts->PageControl2->findChild<QWidget *>(QStringLiteral("TabSheet7")));
        QCoreApplication::processEvents();
        QTest::mouseClick(charts->BitBtnRun, Qt::LeftButton);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QWidget *viewport = charts->Chart->viewport();
        const QRect area(viewport->mapTo(main.get(), QPoint(0, 0)), viewport->size());
        const QImage onScreen =
            main->screen()
                ->grabWindow(main->winId(), area.x(), area.y(), area.width(), area.height())
                .toImage();
        const QImage fresh = viewport->grab().toImage();
        QCOMPARE(onScreen.size(), fresh.size());
        QVERIFY(onScreen.convertToFormat(QImage::Format_RGB32) ==
                fresh.convertToFormat(QImage::Format_RGB32));
    }

    void depthOfBars()
    {
        // Side by side: category 1's second bar spans 1.0..1.4 from 0 to 2.
        BarChart chart(new QBarSeries);
        const std::vector<chartviews::DepthFace> sides = chart.faces(chartviews::DepthFace::Side);
        QCOMPARE(sides.size(), size_t(4));
        QCOMPARE(chart.faces(chartviews::DepthFace::Top).size(), size_t(4));
        const QRectF last = chart.bar(1.0, 1.4, 0, 2);
        QVERIFY(sameRect(sides[3].front, last));
        QVERIFY(sameRect(sides[3].polygon.boundingRect(),
                         QRectF(last.right(), last.top() - chartviews::DepthOffset, chartviews::DepthOffset,
                                last.height() + chartviews::DepthOffset)));
        // On screen the bar drawn by the chart ends where its side face starts,
        // and the faces stay behind the bars: the shorter first bar's top face
        // is hidden by the taller second bar beside it.
        const QColor red = chart.second->color();
        QVERIFY(near(chart.shown(QPointF(last.right() - 3, last.center().y())), red));
        QVERIFY(near(chart.shown(QPointF(last.right() + chartviews::DepthOffset / 2, last.center().y())),
                     red.darker(150)));
        const QRectF shorter = chart.bar(-0.4, 0, 0, 3);
        QVERIFY(near(chart.shown(QPointF(shorter.right() + 2, shorter.top() - 2)), red));
        QVERIFY(near(chart.shown(QPointF(shorter.center().x() + 2, shorter.top() - 3)),
                     chart.first->color().lighter(130)));

        // A hidden set is transparent and gets no faces.
        chartviews::setActive(chart.view->chart(), chart.second, false);
        QCOMPARE(chart.faces(chartviews::DepthFace::Side).size(), size_t(2));
        for (const chartviews::DepthFace &face : chartviews::depthFaces(chart.view->chart()))
            QVERIFY(face.color.alpha() == 255);
        QVERIFY(!near(chart.shown(QPointF(last.right() + chartviews::DepthOffset / 2, last.center().y())),
                      red.darker(150)));
    }

    void depthOfStackedBars()
    {
        // Stacked: category 0 is 3 then 6 above it, and only the stack's top
        // shows a top face.
        BarChart chart(new QStackedBarSeries);
        const std::vector<chartviews::DepthFace> sides = chart.faces(chartviews::DepthFace::Side);
        const std::vector<chartviews::DepthFace> tops = chart.faces(chartviews::DepthFace::Top);
        QCOMPARE(sides.size(), size_t(4));
        QCOMPARE(tops.size(), size_t(2));
        const QRectF lower = chart.bar(-0.4, 0.4, 0, 3);
        const QRectF upper = chart.bar(-0.4, 0.4, 3, 9);
        QVERIFY(sameRect(sides[0].front, lower));
        QVERIFY(sameRect(sides[1].front, upper));
        QVERIFY(sameRect(tops[0].front, upper));
        QVERIFY(near(chart.shown(QPointF(lower.right() + chartviews::DepthOffset / 2, lower.center().y())),
                     chart.first->color().darker(150)));
        QVERIFY(near(chart.shown(QPointF(upper.center().x(), upper.top() - chartviews::DepthOffset / 2)),
                     chart.second->color().lighter(130)));
        // The lower part hidden: the upper part keeps its place and its faces.
        chartviews::setActive(chart.view->chart(), chart.first, false);
        QCOMPARE(chart.faces(chartviews::DepthFace::Side).size(), size_t(2));
        QVERIFY(sameRect(chart.faces(chartviews::DepthFace::Top)[0].front, upper));
    }

    // The bars' values are painted by one layer: the series shows none of
    // its own (an item per bar), a set whose labels are off shows none, and
    // in a crowded chart a label that would cover the one before it in its
    // set is left out.
    void valueLabels()
    {
        BarChart chart(new QBarSeries);
        QChart *bars = chart.view->chart();
        chart.first->replace(0, 1234.5);
        chartviews::showValueLabels(bars, chart.series);
        QVERIFY(!chart.series->isLabelsVisible());
        std::vector<chartviews::ValueLabel> labels = chartviews::valueLabels(bars);
        QCOMPARE(labels.size(), size_t(4));
        // Category by category, set by set: 1234,5 and 6, then 5 and 2,
        // grouped with the program's separator and a decimal comma.
        QCOMPARE(labels[0].text,
                 QStringLiteral("1") + programLocale().groupSeparator() + QStringLiteral("234,5"));
        QCOMPARE(labels[3].text, QStringLiteral("2"));
        QVERIFY(std::abs(labels[3].rect.center().x() - chart.bar(1.0, 1.4, 0, 2).center().x()) < 0.01);
        QVERIFY(std::abs(labels[3].rect.center().y() - chart.bar(1.0, 1.4, 0, 2).center().y()) < 0.01);
        chartviews::setLabelsShown(chart.second, false);
        labels = chartviews::valueLabels(bars);
        QCOMPARE(labels.size(), size_t(2));
        QCOMPARE(labels[1].text, QStringLiteral("5"));

        // A thousand bars of five-digit values on 600 pixels.
        std::vector<double> values;
        for (int i = 0; i < 1000; ++i)
            values.push_back(10000 + i);
        QStringList categories;
        for (int i = 0; i < 1000; ++i)
            categories << QString::number(i);
        QChartView *crowded = chartviews::makeView(QStringLiteral("Crowded"), QString(), nullptr);
        auto *series = new QBarSeries;
        series->append(chartviews::barSet(QStringLiteral("Many"), QStringLiteral("Many"), values));
        crowded->chart()->addSeries(series);
        chartviews::attachAxes(crowded->chart(), categories);
        chartviews::showValueLabels(crowded->chart(), series);
        crowded->resize(600, 400);
        crowded->show();
        QCoreApplication::processEvents();
        labels = chartviews::valueLabels(crowded->chart());
        QVERIFY(!labels.empty());
        QVERIFY(labels.size() < 100); // a label is wider than six bars
        for (size_t i = 1; i < labels.size(); ++i)
            QVERIFY(labels[i].rect.left() >= labels[i - 1].rect.right());
        QVERIFY(chartviews::render(crowded).width() > 0);
        delete crowded;
    }

    void pieRim()
    {
        // Every pie stands on a rim, whatever the 3-D switch of the bars says.
        charts->n_check_3D->trigger();
        for (QChartView *view :
             {charts->pies()->DBChart1, charts->pies()->DBChart4, charts->pies()->DBChart6})
            QVERIFY2(chartviews::depthShown(view->chart()), qPrintable(view->objectName()));

        // Below the pie's lowest point shows the darker side of the slice
        // there, and below the rim the background again.
        QChartView view(new QChart);
        auto *pie = new QPieSeries;
        QPieSlice *lowest = pie->append(QStringLiteral("a"), 210); // from 0° past 180°
        pie->append(QStringLiteral("b"), 60);
        view.chart()->addSeries(pie);
        view.chart()->legend()->setVisible(false);
        chartviews::setDepthShown(view.chart(), true);
        view.resize(500, 400);
        view.show();
        QCoreApplication::processEvents();
        const QRectF area = view.chart()->plotArea();
        const double radius = std::min(area.width(), area.height()) / 2 * pie->pieSize();
        const double depth = chartviews::pieRimDepth(radius);
        auto shown = [&view](const QPointF &point) {
            return view.grab().toImage().pixelColor(view.mapFromScene(view.chart()->mapToScene(point)));
        };
        const QPointF below(area.center().x(), area.center().y() + radius + depth / 2);
        QVERIFY(near(shown(below), lowest->color().darker(150)));
        QVERIFY(!near(shown(below + QPointF(0, depth)), lowest->color().darker(150)));
    }
};

LEDGORA_TEST(TestMainCharts)
#include "tst_maincharts.moc"
