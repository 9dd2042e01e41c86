#pragma once
// The article analysis page of the charts tab: the user's list of articles
// ("tListArticle": on/off, colour, data labels), one line per listed article
// with its net amount per step beside the income and expense bars, and on
// request a dash-dot least-squares forecast per article.
#include "ChartRules.h"

#include <QObject>
#include <QStringList>
#include <memory>

class MainCharts;
class QAbstractSeries;
class QChart;
class QColor;
class QToolBar;
class MainStateStore;
class QChartView;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QSpinBox;
class QTabWidget;
class QTableView;
class QToolButton;
class QWidget;
class TDM;
namespace db {
class Database;
class DataSource;
class Table;
} // namespace db

class ChartArticles : public QObject {
    Q_OBJECT
public:
    ChartArticles(MainCharts &charts, TDM &dm);
    ~ChartArticles() override;

    QWidget *page() const { return m_page; }
    QChartView *chart() const { return ChartArtList; }

    QChartView *ChartArtList = nullptr;
    QTabWidget *cxPageControlListArt = nullptr;
    QTableView *cxGrid6DBTableView1 = nullptr;
    QToolButton *LeftArtList = nullptr;
    QSpinBox *cxSpinEditLine = nullptr;
    QCheckBox *box_prognoz = nullptr;
    QGroupBox *cxGroupBox_Prognoz = nullptr;
    QComboBox *box_StepApprox = nullptr;
    QSpinBox *approx_steps = nullptr;
    QCheckBox *box_MarkPrognoz = nullptr;

    void registerProperties(MainStateStore &store);

    // The list's articles in its order (opens the list on the connection).
    std::vector<int> listedArticles();
    // Draws the bars, the article lines and the forecast of a run.
    void draw(const charts::RunResult &result, const charts::RunOptions &options);

    // The list's commands; the chooser runs through `chooseArticle`
    // (answers the article's ID and name, or nothing when cancelled).
    void DataSetInsertListArtExecute();
    void DataSetPostListArtExecute();
    void DataSetDeleteListArtExecute();
    void chooseColour();
    std::function<std::optional<std::pair<int, QString>>()> chooseArticle;
    db::Table *list();

    void LeftArtListClick();
    void box_prognozClick();

private:
    struct Row {
        int id = 0;
        QString name;
        bool shown = true;
        qint64 colour = 0;
        bool labels = true;
    };
    std::vector<Row> rows();
    std::optional<std::pair<int, QString>> runChooser();

    QWidget *buildListPanel(QWidget *split);
    QToolBar *buildListBar(QWidget *listTab);
    void releaseListWithConnection();
    QWidget *buildBottomPanel();
    void buildForecastGroup(QWidget *bottom);

    static QColor lineColour(const Row &row, int place);
    void drawArticleLines(QChart *chart, const charts::RunResult &r, const std::vector<Row> &list,
                          std::vector<QAbstractSeries *> &inactive);
    QStringList drawForecast(QChart *chart, const charts::RunResult &r, const charts::RunOptions &o,
                             const std::vector<Row> &list, std::vector<QAbstractSeries *> &inactive);

    MainCharts &m_charts;
    TDM &m_dm;
    QWidget *m_page = nullptr;
    QWidget *m_listPanel = nullptr;
    db::Database *m_database = nullptr;
    std::unique_ptr<db::Table> m_list;
    std::unique_ptr<db::DataSource> m_source;
};
