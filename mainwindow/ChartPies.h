#pragma once
// The pie pages of the charts tab: the payment analysis of the filtered
// article (four pies, the last a donut: by whole operations, by receipt-line
// sums, by receipt-line quantities and combined) and the two averages pages
// (income and expense: a pie and a table grouped by parent article over the
// data module's averages query). Slices explode under the mouse while
// "Анимация" is ticked, and a pie turns when dragged.
#include "ChartPaymentRules.h"
#include "ChartRules.h"

#include <QObject>

class MainCharts;
class MainStateStore;
class QAction;
class QChartView;
class QCheckBox;
class QMenu;
class QStandardItemModel;
class QTabWidget;
class QTreeView;
class QWidget;
class TDM;

class ChartPies : public QObject {
    Q_OBJECT
public:
    ChartPies(MainCharts &charts, TDM &dm);
    ~ChartPies() override;

    QWidget *paymentPage() const { return m_paymentPage; }
    QWidget *averagesPage(bool income) const { return income ? m_averagesIn.page : m_averagesOut.page; }

    // ---- payment analysis
    QTabWidget *cxPageControl3 = nullptr;
    QChartView *DBChart1 = nullptr; // by operations
    QChartView *DBChart2 = nullptr; // receipt lines, sums
    QChartView *DBChart3 = nullptr; // receipt lines, quantities
    QChartView *DBChart4 = nullptr; // combined (donut)
    QCheckBox *cbPercent = nullptr;
    QCheckBox *cbAnimation = nullptr;
    QCheckBox *cbLegend = nullptr;
    QCheckBox *chSubNOP = nullptr;
    QCheckBox *cxFullChartSplit = nullptr;

    // ---- averages
    QChartView *DBChart5 = nullptr;
    QChartView *DBChart6 = nullptr;
    QTreeView *cxGridDBBandedTableView1 = nullptr;
    QTreeView *cxGrid8DBBandedTableView1 = nullptr;
    QMenu *pm_sort_Midle = nullptr;
    QAction *NSortMidle = nullptr;
    QAction *NLegendVisible = nullptr;
    QAction *NLegendMidle = nullptr;

    void registerProperties(MainStateStore &store);

    // The run's article breakdown (the run knows an article is filtered).
    void RunPaymentAnalysis(const charts::RunOptions &options);
    const charts::PaymentAnalysis &lastAnalysis() const { return m_analysis; }
    void setPaymentTitle(const QString &title);
    QChartView *visiblePie() const;

    // The run sets the averages' period, filters and sort and reads them.
    void refreshAverages(const charts::RunOptions &options);
    // The averages pages came to the front (or left it).
    void pageChanged(bool averagesInFront);
    // The charts tab came to the front: averages in front that writes left
    // behind meanwhile are read again.
    void cameInSight();
    QChartView *averagesChartShown(bool income) const;
    bool averagesTableShown(bool income) const;
    void printAveragesTable(bool income);
    void NSortMidleClick();

    void cbPercentClick();
    void cbAnimationClick();
    void cbLegendClick();

private:
    struct Averages {
        QWidget *page = nullptr;
        QTabWidget *tabs = nullptr;
        QChartView *chart = nullptr;
        QTreeView *grid = nullptr;
        QStandardItemModel *model = nullptr;
    };
    void buildAveragesMenu();
    Averages buildAverages(bool income);
    void followAverages();
    void drawPie(QChartView *view, const std::vector<charts::Slice> &slices, bool quantities, bool donut);
    void readAverages();
    void applyAveragesLegend();

    MainCharts &m_charts;
    TDM &m_dm;
    QWidget *m_paymentPage = nullptr;
    Averages m_averagesIn;
    Averages m_averagesOut;
    charts::PaymentAnalysis m_analysis;
    bool m_averagesOpen = false;
    bool m_readingAverages = false; // the query is read anew for the averages themselves
};
