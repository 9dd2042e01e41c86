#pragma once
// The main window's charts tab: the left panel with the run command
// "Рассчитать ..." and its options, the named-period box, and the chart pages
// (income, expense, profit, balances, the payment analysis, the article
// analysis and the two averages pages), with printing and copying of the
// chart in front. The sums come from charts::Run (ChartRules); this unit
// only collects the options and draws the answer. Nothing is computed when
// the tab opens: the charts keep the last run's points until the next run.
#include "ChartRules.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QChartView;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QFormLayout;
class QHBoxLayout;
class QVBoxLayout;
class QGroupBox;
class QLineEdit;
class QMenu;
class QTabWidget;
class QTableView;
class QToolButton;
class QWidget;
class TDM;
class TfmMain;
class ChartArticles;
class ChartPies;
namespace ui {
class NewItemRowProxy;
}

class MainCharts : public QObject {
    Q_OBJECT
public:
    MainCharts(TfmMain &main, TDM &dm);
    ~MainCharts() override;

    TfmMain &mainWindow() const { return m_main; }

    // ---- left panel
    QWidget *Panel4 = nullptr;
    QButtonGroup *RadioGroupDiagram = nullptr; // ids 0..5, "Ежемесячно" at start
    QCheckBox *cbPerevods = nullptr;
    QCheckBox *cbPlan = nullptr;
    QCheckBox *CheckBoxDOLG = nullptr;
    QCheckBox *CheckBoxEvent = nullptr;
    QComboBox *ComboBoxValuta1 = nullptr;
    QDateTimeEdit *DateEditValuta1 = nullptr;
    QDoubleSpinBox *CalcValuta1 = nullptr;
    QLineEdit *StaticText3 = nullptr; // expense
    QLineEdit *StaticText4 = nullptr; // income
    QLineEdit *StaticText5 = nullptr; // profit
    QToolButton *BitBtnRun = nullptr;
    QToolButton *RxSpeedButton9 = nullptr; // print
    QToolButton *RxSpeedButton6 = nullptr; // "..." data labels
    QMenu *PopupMenuLABEL = nullptr;
    QAction *NL1 = nullptr; // labels of the expense bars
    QAction *NL2 = nullptr; // labels of the income bars
    QAction *NL3 = nullptr; // labels of the profit line
    QAction *n_check_3D = nullptr;
    QAction *aPrintDiagramm = nullptr;
    QAction *aCopyToClipboard = nullptr;
    QGroupBox *gbPeriod = nullptr;
    QTableView *cxGrid3DBTableView1 = nullptr;
    QAction *btnNewRec = nullptr; // "Строка новой записи": the grid's new-item row
    void btnNewRecClick();

    // ---- chart pages
    QTabWidget *PageControl2 = nullptr;
    QWidget *TabSheet5 = nullptr; // income
    QWidget *TabSheet6 = nullptr; // expense
    QWidget *TabSheet7 = nullptr; // profit
    QWidget *TabSheet_Ost_Chart = nullptr;
    QWidget *TabSheet_Percent = nullptr;
    QWidget *TabSheetComlex = nullptr;
    QWidget *tabMidleAnaliseIN = nullptr;
    QWidget *tabMidleAnaliseOUT = nullptr;
    QChartView *ChartIn = nullptr;
    QChartView *ChartOut = nullptr;
    QChartView *Chart = nullptr;
    QChartView *ChartOst = nullptr;

    ChartArticles *articles() const { return m_articles; }
    ChartPies *pies() const { return m_pies; }
    // An averages page is the one in front of the charts' pages; and the
    // charts tab is the main window's tab in front as well.
    bool averagesInFront() const;
    bool averagesInSight() const;

    charts::Grouping grouping() const;
    void setGrouping(charts::Grouping grouping);
    // The display rate as the run uses it (not above 0: 1).
    double displayRate() const;

    // ---- commands
    void RunDiagrammExecute();
    void aPrintDiagrammExecute();
    void aCopyToClipboardExecute();
    // Shows Chart, ChartIn, ChartOut and ChartOst in 3-D exactly while
    // n_check_3D is ticked (the menu item toggles its tick first).
    void n_check_3DClick();
    // The charts that print and copy take on the page in front.
    QChartView *chartToPrint() const;
    QChartView *chartToCopy() const;

    // The options of the next run, from the panel and the journal's filters.
    charts::RunOptions runOptions() const;
    const charts::RunResult &lastRun() const { return m_last; }

private:
    void buildPanel();
    QHBoxLayout *buildButtonRow();
    void buildLabelMenu();
    QGroupBox *buildGroupingBox();
    void buildSwitches(QVBoxLayout *layout);
    QFormLayout *buildCurrencyRows();
    QGroupBox *buildTotalsBox();
    void buildPages();
    void buildPeriodBox();
    void registerProperties();
    void fillCurrencies();
    void ComboBoxValuta1Change();
    void RadioGroupDiagramClick();
    void PageControl2Change();
    void SetLabel();
    void draw(const charts::RunResult &result);
    void drawStacked(QChartView *view, const charts::RunResult &r, const char *partName,
                     const std::vector<double> &part, const char *totalName, const QString &totalTitle,
                     const std::vector<double> &total, const QStringList &labels);
    void drawProfit(const charts::RunResult &r, const QStringList &labels);
    void drawBalance(const charts::RunResult &r, const QStringList &labels);
    void setTitles(const QString &articleText, const QString &accountText);
    void postPeriodEdit();
    // The period fields' captions in the grid ("Участвует", "Период", ...).
    void labelPeriodFields();
    // A book opened in place of another (a restore, a folder switch): the
    // period grid, the article list and the figures are the new book's.
    void followAnotherBook();

    TfmMain &m_main;
    bool m_ran = false; // the figures shown come from a run
    TDM &m_dm;
    charts::RunResult m_last;
    ChartArticles *m_articles = nullptr;
    ChartPies *m_pies = nullptr;
    QWidget *m_tab = nullptr;           // the main window's charts tab
    QMap<QString, bool> m_seriesActive; // "Series1".."Series4"
    ui::NewItemRowProxy *m_periodRows = nullptr;
};
