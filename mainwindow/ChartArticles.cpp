/*
 * Builds the article analysis page and draws a finished run on its chart. The user's list lives in
 * the table tListArticle, which list() opens on first use and reopens when the connection changes;
 * the list commands edit that table, and rows() turns it into plain records for drawing. draw()
 * lays down the bars, then the article lines, then the forecasts, and attaches the axes last. Row
 * k of the list is matched with articleLines[k] by position, so the list order must be the same
 * when the run is made from listedArticles() and when it is drawn. Before the connection closes, a
 * callback registered with the data module drops the table.
 */
#include "ChartArticles.h"

#include "ChartViews.h"
#include "ColorNumbers.h"
#include "CommandBoundary.h"
#include "DataModule.h"
#include "DataSource.h"
#include "DatasetModel.h"
#include "IntegerSpinBox.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainCharts.h"
#include "MainPeriodFilters.h"
#include "MainStateStore.h"
#include "Messages.h"
#include "NOpUnit.h"
#include "Servis.h"
#include "Table.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPointer>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A line's colour: the row's own when one is chosen ("Sys2" above 1), else
// the colour at its place in a list of colours that tell apart on white
// (articles first, then their forecasts), so no two lines and no two
// legend entries look alike.
QColor paletteColour(int place)
{
    // Order matters: articles take the first places and forecasts the ones after them, so moving
    // an entry recolours existing lines.
    static const QColor colours[] = {
        QColor(0x1f, 0x77, 0xb4), QColor(0x2c, 0xa0, 0x2c), QColor(0x94, 0x67, 0xbd),
        QColor(0xff, 0x7f, 0x0e), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2),
        QColor(0x17, 0xbe, 0xcf), QColor(0xbc, 0xbd, 0x22), QColor(0x7f, 0x7f, 0x7f),
        QColor(0xd6, 0x27, 0x28), QColor(0x39, 0x3b, 0x79), QColor(0x63, 0x79, 0x39)};
    constexpr int count = int(sizeof(colours) / sizeof(colours[0]));
    // With 12 colours, place 14 takes entry 2 at darker(130), and place 25 takes entry 1 at
    // darker(160). The integer division raises the factor by 30 on each new round.
    const QColor base = colours[place % count];
    // Past the list, the same colours again a shade darker.
    return place < count ? base : base.darker(100 + 30 * (place / count));
}

// The colour column shows the colour itself.
class ColourDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The style first draws the cell with its text removed, which keeps the background and
    // selection but not the raw number. The swatch then goes on top.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, option.widget);
        // Empty or non-numeric text converts to 0, so such a cell stays without a swatch, in line
        // with lineColour(), which uses the palette for values up to 1.
        const qint64 stored = index.data(Qt::DisplayRole).toString().toLongLong();
        if (stored > 1) {
            // The inset leaves a rim of the cell free, so the selection colour can still be seen
            // around the swatch.
            const QRect swatch = option.rect.adjusted(4, 3, -4, -3);
            painter->fillRect(swatch, toQColor(stored));
            painter->setPen(option.palette.color(QPalette::Mid));
            painter->drawRect(swatch);
        }
    }
};

// Where a date falls on the step axis: step i sits at x = i, a date between
// two step starts in between, one past the last step continues at the last
// step's pace.
double stepPosition(const std::vector<charts::Step> &steps, const QDate &date)
{
    if (steps.empty())
        return 0;
    const size_t n = steps.size();
    // Writing the bound as i + 1 < n leaves the last step to the code below, and with one step the
    // loop does not run. With steps starting on the 1st and the 8th, the 4th falls at 0 + 3/7,
    // about 0.43. A date before the first start gives a negative position.
    for (size_t i = 0; i + 1 < n; ++i) {
        if (date < steps[i + 1].start) {
            // The minimum of one day prevents division by zero when two steps start on the same
            // date.
            const double length = std::max<qint64>(1, steps[i].start.daysTo(steps[i + 1].start));
            return double(i) + double(steps[i].start.daysTo(date)) / length;
        }
    }
    // The last step has no following start to measure against, so its own end gives the length. If
    // it is step 3 and spans 7 days, a date 14 days after its start falls at 3 + 14/7 = 5.
    const double length = std::max<qint64>(1, steps[n - 1].start.daysTo(steps[n - 1].end));
    return double(n - 1) + double(steps[n - 1].start.daysTo(date)) / length;
}

} // namespace

// The build order matters: each panel must exist before its signals are connected, because the
// build methods are what fill the widget pointers used here.
ChartArticles::ChartArticles(MainCharts &charts, TDM &dm) : QObject(&charts), m_charts(charts), m_dm(dm)
{
    m_page = new QWidget;
    auto *layout = new QVBoxLayout(m_page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, m_page);
    ChartArtList = chartviews::makeView(
        QStringLiteral("ChartArtList"),
        QStringLiteral(
            "Выберите отчетный период, если необходимо, статью (группу статей) и нажмите \"Расчитать\""),
        split);
    split->addWidget(ChartArtList);
    split->addWidget(buildListPanel(split));
    split->setStretchFactor(0, 1);
    // The close request hides the whole panel instead of removing the tab, so the grid and its
    // model survive and the arrow button can bring them back.
    connect(cxPageControlListArt, &QTabWidget::tabCloseRequested, this, [this] { LeftArtListClick(); });
    releaseListWithConnection();

    LeftArtList = new QToolButton(m_page);
    LeftArtList->setObjectName(QStringLiteral("LeftArtList"));
    LeftArtList->setToolTip(QStringLiteral("Показать панель статей"));
    LeftArtList->setArrowType(Qt::LeftArrow);
    LeftArtList->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The button and the panel are shown in turn. The panel starts visible, so the button starts
    // hidden.
    LeftArtList->setVisible(false);
    connect(LeftArtList, &QToolButton::clicked, this, [this] { LeftArtListClick(); });
    auto *top = new QHBoxLayout;
    top->addWidget(split, 1);
    top->addWidget(LeftArtList);
    layout->addLayout(top, 1);

    layout->addWidget(buildBottomPanel());
    connect(box_prognoz, &QCheckBox::toggled, this, [this] { box_prognozClick(); });
    // toggled fires on a change alone, and the box starts unchecked, so this direct call is needed
    // to hide the forecast options at the start.
    box_prognozClick();
}

// The article list's panel: one closable tab with the list's commands and
// its grid.
QWidget *ChartArticles::buildListPanel(QWidget *split)
{
    m_listPanel = new QWidget(split);
    auto *panelLayout = new QHBoxLayout(m_listPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    cxPageControlListArt = new QTabWidget(m_listPanel);
    cxPageControlListArt->setObjectName(QStringLiteral("cxPageControlListArt"));
    cxPageControlListArt->setTabsClosable(true);
    auto *listTab = new QWidget(cxPageControlListArt);
    listTab->setObjectName(QStringLiteral("cxTabSheet8"));
    auto *listLayout = new QVBoxLayout(listTab);
    listLayout->setContentsMargins(2, 2, 2, 2);
    listLayout->addWidget(buildListBar(listTab));
    cxGrid6DBTableView1 = new QTableView(listTab);
    cxGrid6DBTableView1->setObjectName(QStringLiteral("cxGrid6DBTableView1"));
    cxGrid6DBTableView1->verticalHeader()->setVisible(false);
    cxGrid6DBTableView1->verticalHeader()->setDefaultSectionSize(22);
    listLayout->addWidget(cxGrid6DBTableView1);
    cxPageControlListArt->addTab(listTab, QStringLiteral("Список статей"));
    panelLayout->addWidget(cxPageControlListArt);
    return m_listPanel;
}

QToolBar *ChartArticles::buildListBar(QWidget *listTab)
{
    auto *bar = new QToolBar(QStringLiteral("Список статей"), listTab);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Each button's slot copies this and the member pointer, because the helper and its parameters
    // are gone once the bar is built. Clicks go through RunCommand, while code calling the methods
    // directly does not.
    auto command = [this, bar](const char *name, const char *icon, const char *caption,
                               void (ChartArticles::*act)()) {
        QAction *a = bar->addAction(QIcon::fromTheme(QString::fromLatin1(icon)), QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, act] { RunCommand([this, act] { (this->*act)(); }); });
    };
    command("DataSetPostListArt", "document-save", "Сохранить изменения",
            &ChartArticles::DataSetPostListArtExecute);
    command("DataSetInsertListArt", "list-add", "Добавить статью",
            &ChartArticles::DataSetInsertListArtExecute);
    command("DataSetDeleteListArt", "list-remove", "Удалить", &ChartArticles::DataSetDeleteListArtExecute);
    command("aColourListArt", "color-management", "Цвет линии...", &ChartArticles::chooseColour);
    return bar;
}

// The list reads the data module's connection: it lets go of it before
// the connection closes (a restore, a folder switch), or its statements
// would keep the closed file open and locked, and it would read a
// connection that is gone.
void ChartArticles::releaseListWithConnection()
{
    // The callback stays in the data module's list and may outlive this page. The QPointer turns
    // null when the page is destroyed, and the callback then does nothing.
    QPointer<ChartArticles> self(this);
    m_dm.datasetReleasers.push_back([self](TDM &) {
        if (!self || !self->m_list)
            return;
        // The parts are released from the outside in: the grid lets go of the model, then the data
        // source goes, and the table it points to goes last.
        self->cxGrid6DBTableView1->setModel(nullptr);
        self->m_source.reset();
        try {
            // An unfinished edit is dropped here, not posted, so changes to the current row that
            // were not saved are lost when the connection is released.
            if (self->m_list->isEditing())
                self->m_list->cancel();
            self->m_list->close();
        } catch (const std::exception &error) {
            // A failure to cancel or close is logged and goes no further, so the table is still
            // destroyed below and closing the connection can continue.
            qWarning("%s", error.what());
        }
        self->m_list.reset();
        // Clearing the pointer, together with the table, makes the next list() call build
        // everything again, even if the new connection uses the same Database object.
        self->m_database = nullptr;
    });
}

// The bottom panel: line width and the forecast.
QWidget *ChartArticles::buildBottomPanel()
{
    auto *bottom = new QWidget(m_page);
    bottom->setObjectName(QStringLiteral("PanelPrognoz"));
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(4, 2, 4, 2);
    auto *widthLabel = new QLabel(QStringLiteral("Толщина линий:"), bottom);
    widthLabel->setObjectName(QStringLiteral("LabelLineHight"));
    cxSpinEditLine = new ui::IntegerSpinBox(bottom);
    cxSpinEditLine->setObjectName(QStringLiteral("cxSpinEditLine"));
    // The spin box clamps to this range, so a restored width of 0, or text that is not a number,
    // becomes 1.
    cxSpinEditLine->setRange(1, 16);
    cxSpinEditLine->setValue(2);
    box_prognoz = new QCheckBox(QStringLiteral("Прогноз"), bottom);
    box_prognoz->setObjectName(QStringLiteral("box_prognoz"));
    buildForecastGroup(bottom);
    bottomLayout->addWidget(widthLabel);
    bottomLayout->addWidget(cxSpinEditLine);
    bottomLayout->addSpacing(12);
    bottomLayout->addWidget(box_prognoz);
    bottomLayout->addWidget(cxGroupBox_Prognoz);
    bottomLayout->addStretch(1);
    return bottom;
}

void ChartArticles::buildForecastGroup(QWidget *bottom)
{
    cxGroupBox_Prognoz = new QGroupBox(QStringLiteral(" Прогноз "), bottom);
    cxGroupBox_Prognoz->setObjectName(QStringLiteral("cxGroupBox_Prognoz"));
    auto *forecast = new QHBoxLayout(cxGroupBox_Prognoz);
    box_StepApprox = new QComboBox(cxGroupBox_Prognoz);
    box_StepApprox->setObjectName(QStringLiteral("box_StepApprox"));
    // drawForecast() turns the index into days: 0 is 1 day, 1 is 7 and 2 is 10. A change to this
    // order or count must be made there and in the range check of registerProperties() too.
    box_StepApprox->addItems({QStringLiteral("День"), QStringLiteral("Неделя"), QStringLiteral("Декада")});
    box_StepApprox->setCurrentIndex(1);
    approx_steps = new ui::IntegerSpinBox(cxGroupBox_Prognoz);
    approx_steps->setObjectName(QStringLiteral("approx_steps"));
    approx_steps->setRange(0, 1000);
    approx_steps->setValue(12);
    box_MarkPrognoz = new QCheckBox(QStringLiteral("Метка данных"), cxGroupBox_Prognoz);
    box_MarkPrognoz->setObjectName(QStringLiteral("box_MarkPrognoz"));
    forecast->addWidget(new QLabel(QStringLiteral("Шаг:"), cxGroupBox_Prognoz));
    forecast->addWidget(box_StepApprox);
    forecast->addWidget(new QLabel(QStringLiteral("Прогноз на:"), cxGroupBox_Prognoz));
    forecast->addWidget(approx_steps);
    forecast->addWidget(new QLabel(QStringLiteral("шагов вперед"), cxGroupBox_Prognoz));
    forecast->addWidget(box_MarkPrognoz);
}

// The destructor is defined here because the header only declares the table and data source types,
// and unique_ptr needs them complete to delete them. m_source is declared after m_list, so it is
// destroyed first, before the table it points to.
ChartArticles::~ChartArticles() = default;

// The getters and setters hold plain pointers to this page and its widgets, so the store must not
// call them once the page is gone.
void ChartArticles::registerProperties(MainStateStore &store)
{
    store.addProperty(
        QStringLiteral("cxSpinEditLine_Value"), [this] { return QString::number(cxSpinEditLine->value()); },
        [this](const QString &v) { cxSpinEditLine->setValue(v.toInt()); });
    // The keys are built from object names, so renaming a box in the build methods would cut it
    // off from its saved value. Restoring box_prognoz with a changed state fires toggled, which
    // also shows or hides the options group.
    for (QCheckBox *box : {box_prognoz, box_MarkPrognoz})
        store.addProperty(
            box->objectName() + QStringLiteral("_Checked"),
            [box] { return chartviews::storedFlag(box->isChecked()); },
            [box](const QString &v) { box->setChecked(v == QLatin1String("1")); });
    store.addProperty(
        QStringLiteral("box_StepApprox_ItemIndex"),
        [this] { return QString::number(box_StepApprox->currentIndex()); },
        [this](const QString &v) {
            // An index outside 0 to 2 is ignored and the current choice stays, so the combo box is
            // not left without a selection.
            if (v.toInt() >= 0 && v.toInt() < 3)
                box_StepApprox->setCurrentIndex(v.toInt());
        });
    store.addProperty(
        QStringLiteral("approx_steps_Value"), [this] { return QString::number(approx_steps->value()); },
        [this](const QString &v) { approx_steps->setValue(v.toInt()); });
    // The getter asks for visibility relative to the page. Plain isVisible() would be false while
    // the page sits on a tab that is not showing, and the panel would be saved as closed.
    store.addProperty(
        QStringLiteral("cxPageControlListArt_Visible"),
        [this] { return chartviews::storedFlag(m_listPanel->isVisibleTo(m_page)); },
        [this](const QString &v) {
            // Anything except "0", including empty text, opens the panel. The arrow button is set
            // to the opposite state in the same step.
            const bool shown = v != QLatin1String("0");
            m_listPanel->setVisible(shown);
            LeftArtList->setVisible(!shown);
        });
    store.addProperty(
        QStringLiteral("cxPageControlListArt_Width"),
        [this] { return QString::number(m_listPanel->width()); },
        [this](const QString &v) {
            // Widths up to 50, and text that is not a number, are skipped so that the panel is not
            // restored as a sliver.
            if (v.toInt() > 50)
                m_listPanel->resize(v.toInt(), m_listPanel->height());
        });
}

// Returns null while there is no connection, so callers must test the result. Otherwise the
// pointer belongs to this object and holds until the connection is released or switched.
db::Table *ChartArticles::list()
{
    if (!m_dm.isConnected())
        return nullptr;
    db::Database &database = m_dm.database();
    // The list belongs to one connection: a switched database gets its own.
    if (m_database != &database || !m_list) {
        // The old grid model, source and table go in the same order as in
        // releaseListWithConnection(), before the new connection is touched.
        cxGrid6DBTableView1->setModel(nullptr);
        m_source.reset();
        m_list.reset();
        m_database = &database;
        // A database that does not have the list table yet gets it here, so opening it below does
        // not depend on an earlier setup step.
        if (!database.tableExists(QStringLiteral("tListArticle")))
            database.createTable(QStringLiteral("tListArticle"));
        m_list = std::make_unique<db::Table>(database, QStringLiteral("tListArticle"));
        m_list->setName(QStringLiteral("tListArticle"));
        // This index sets the record order, which is also the order of listedArticles(), of the
        // lines and of their palette colours.
        m_list->setIndexFieldNames(QStringLiteral("Id_list_art"));
        // A failed post is passed to the data module's handler, whose answer decides what the
        // table does next.
        m_list->onPostError = [this](db::Dataset &set, const std::exception &error) {
            return m_dm.PostError(set, error);
        };
        m_list->open();
        m_source = std::make_unique<db::DataSource>(m_list.get());
        auto *model = new ui::DatasetModel(m_source.get(), cxGrid6DBTableView1);
        // The delegates and widths below refer to columns by their place in this list: 0 is Sys1,
        // 1 is NameArt, 2 is Sys2 and 3 is Sys3. Reordering the fields means changing those
        // numbers as well.
        model->setColumns({QStringLiteral("Sys1"), QStringLiteral("NameArt"), QStringLiteral("Sys2"),
                           QStringLiteral("Sys3")});
        cxGrid6DBTableView1->setModel(model);
        // Sys1 and Sys3 hold 1 for on, so both columns are shown as check boxes instead of
        // numbers.
        for (const int column : {0, 3})
            cxGrid6DBTableView1->setItemDelegateForColumn(
                column, new chartviews::IntegerCheckDelegate(cxGrid6DBTableView1));
        model->followCurrentRow(cxGrid6DBTableView1);
        m_list->fieldByName(QStringLiteral("Sys1")).setDisplayLabel(QStringLiteral("Вкл"));
        m_list->fieldByName(QStringLiteral("NameArt")).setDisplayLabel(QStringLiteral("Статья"));
        m_list->fieldByName(QStringLiteral("Sys2")).setDisplayLabel(QStringLiteral("Цвет"));
        m_list->fieldByName(QStringLiteral("Sys3")).setDisplayLabel(QStringLiteral("Метка"));
        cxGrid6DBTableView1->setItemDelegateForColumn(2, new ColourDelegate(cxGrid6DBTableView1));
        cxGrid6DBTableView1->setColumnWidth(0, 40);
        cxGrid6DBTableView1->setColumnWidth(1, 160);
        cxGrid6DBTableView1->setColumnWidth(2, 50);
        cxGrid6DBTableView1->setColumnWidth(3, 50);
        cxGrid6DBTableView1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    }
    return m_list.get();
}

// Gives an empty result when there is no connection, and draw() then shows the bars without
// article lines.
std::vector<ChartArticles::Row> ChartArticles::rows()
{
    std::vector<Row> result;
    db::Table *table = list();
    if (!table)
        return result;
    // A row still being edited is posted first, so a check box just changed in the grid counts in
    // the coming run or drawing.
    if (table->isEditing())
        table->post();
    // Values are read by record number without moving the table's current record, so the row the
    // user stands on stays current.
    for (int i = 0; i < table->recordCount(); ++i) {
        Row row;
        row.id = table->valueAt(i, table->fieldByName(QStringLiteral("Id_Art")).index()).toInt();
        row.name = table->valueAt(i, table->fieldByName(QStringLiteral("NameArt")).index()).toString();
        // The flag is set for exactly 1; an empty field converts to 0 and counts as off.
        row.shown = table->valueAt(i, table->fieldByName(QStringLiteral("Sys1")).index()).toInt() == 1;
        row.colour = table->valueAt(i, table->fieldByName(QStringLiteral("Sys2")).index()).toLongLong();
        row.labels = table->valueAt(i, table->fieldByName(QStringLiteral("Sys3")).index()).toInt() == 1;
        result.push_back(row);
    }
    return result;
}

// Duplicates are kept, since draw() matches lines to rows by position and not by article ID.
// Removing one here would shift the lines after it onto the wrong names.
std::vector<int> ChartArticles::listedArticles()
{
    std::vector<int> ids;
    for (const Row &row : rows())
        ids.push_back(row.id);
    return ids;
}

std::optional<std::pair<int, QString>> ChartArticles::runChooser()
{
    // When chooseArticle is set, it replaces the dialog completely, and its answer is returned
    // unchecked.
    if (chooseArticle)
        return chooseArticle();
    TSaveCursor busy;
    TfmNOp directory(m_dm, m_page->window());
    directory.setWindowTitle(tx::lg_TitleSelectNop());
    directory.AllowFolderSelect = 1;
    m_charts.mainWindow().followArticleDirectory(directory);
    // A runner set on the main window's filters takes the place of exec(), so the directory can be
    // answered without a modal loop. Either way the result must be Accepted to count.
    const std::function<int(QDialog &)> &runner = m_charts.mainWindow().filters().selectorRunner;
    const int result = runner ? runner(directory) : directory.exec();
    if (result != QDialog::Accepted)
        return std::nullopt;
    // The dialog hands back no value of its own. The choice is read from the current record of the
    // data module's article table, so nothing may move that table between the dialog and these
    // reads.
    const db::Table &articles = *m_dm.Table_NOP;
    const int id = articles.fieldByName(QStringLiteral("ID_NOP")).asInt();
    // An ID of zero or less is not a usable article and is treated like a cancelled choice.
    if (id <= 0)
        return std::nullopt;
    return std::make_pair(id, articles.fieldByName(QStringLiteral("DESCR")).asString());
}

void ChartArticles::DataSetInsertListArtExecute()
{
    db::Table *table = list();
    if (!table)
        return;
    // The choice comes first: a cancelled choice leaves no row.
    const auto chosen = runChooser();
    if (!chosen)
        return;
    // A new row starts switched on and with data labels. Sys2 is not set here, so the line takes
    // its palette colour as long as the stored value is not above 1.
    table->append();
    table->setValue(QStringLiteral("Sys1"), 1);
    table->setValue(QStringLiteral("Sys3"), 1);
    table->setValue(QStringLiteral("Id_Art"), chosen->first);
    table->setValue(QStringLiteral("NameArt"), chosen->second);
    table->post();
}

void ChartArticles::DataSetPostListArtExecute()
{
    // Posting is done only during an edit; with no connection or no pending change the command
    // does nothing.
    if (db::Table *table = list(); table && table->isEditing())
        table->post();
}

void ChartArticles::DataSetDeleteListArtExecute()
{
    db::Table *table = list();
    // The current row goes at once, without a question. Lines already on the chart stay until the
    // next draw().
    if (table && !table->isEmpty())
        table->deleteRecord();
}

void ChartArticles::chooseColour()
{
    db::Table *table = list();
    if (!table || table->isEmpty())
        return;
    const qint64 stored = table->fieldByName(QStringLiteral("Sys2")).asInt64();
    // The dialog opens on the row's own colour, or on blue when the row still uses the palette.
    const QColor current = stored > 1 ? toQColor(stored) : QColor(Qt::blue);
    const QColor colour = QColorDialog::getColor(current, m_page->window(), QStringLiteral("Цвет"));
    // Cancelling the dialog gives an invalid colour, and the row keeps what it had.
    if (!colour.isValid())
        return;
    // The row must be in edit mode before the value is set. It is posted straight away, so the
    // save command is not needed after choosing a colour.
    table->edit();
    table->setValue(QStringLiteral("Sys2"), qint64(toTColor(colour)));
    table->post();
}

// Serves both the tab's close button and the arrow button, so one method flips the pair and they
// cannot get out of step.
void ChartArticles::LeftArtListClick()
{
    const bool shown = m_listPanel->isVisibleTo(m_page);
    m_listPanel->setVisible(!shown);
    LeftArtList->setVisible(shown);
}

void ChartArticles::box_prognozClick()
{
    // This changes the options' visibility alone. The chart gains or loses its forecast at the
    // next draw().
    cxGroupBox_Prognoz->setVisible(box_prognoz->isChecked());
}

// Rebuilds the chart from nothing each time, so results of an earlier run do not remain beside the
// new ones.
void ChartArticles::draw(const charts::RunResult &r, const charts::RunOptions &o)
{
    QChart *chart = ChartArtList->chart();
    chartviews::clear(chart);
    chart->setTitle(QString());
    QStringList labels;
    for (const charts::Step &step : r.steps)
        labels << step.label;

    auto *bars = new QBarSeries;
    QBarSet *in = chartviews::barSet(QStringLiteral("SeriesArtListIN"), QStringLiteral("Приход"), r.income);
    QBarSet *out =
        chartviews::barSet(QStringLiteral("SeriesArtListOUT"), QStringLiteral("Расход"), r.expense);
    in->setColor(QColor(0x9c, 0xc9, 0x8a));
    out->setColor(QColor(0xe8, 0x9a, 0x8a));
    bars->append(in);
    bars->append(out);
    chart->addSeries(bars);
    chartviews::showValueLabels(chart, bars);

    // The list is read once and passed to both drawing methods, so the lines and forecasts of one
    // drawing work from the same rows.
    const std::vector<Row> list = rows();
    std::vector<QAbstractSeries *> inactive;
    drawArticleLines(chart, r, list, inactive);
    QStringList extra;
    // drawForecast() takes the last step with back(), which is not allowed on an empty vector,
    // hence the check for steps.
    if (box_prognoz->isChecked() && !r.steps.empty())
        extra = drawForecast(chart, r, o, list, inactive);
    // The axes are attached when the series are already on the chart, because the forecast decides
    // how many extra categories are needed.
    chartviews::attachAxes(chart, labels + extra);
    // Switched-off articles are drawn in full and deactivated afterwards. Their series therefore
    // exist on the chart when the legend is wired up.
    for (QAbstractSeries *series : inactive)
        chartviews::setActive(chart, series, false);
    chartviews::wireLegend(chart);
}

QColor ChartArticles::lineColour(const Row &row, int place)
{
    return row.colour > 1 ? toQColor(row.colour) : paletteColour(place);
}

// One line per listed article; the hidden ones go to `inactive`.
void ChartArticles::drawArticleLines(QChart *chart, const charts::RunResult &r, const std::vector<Row> &list,
                                     std::vector<QAbstractSeries *> &inactive)
{
    // Both bounds are needed because the list can change after the run was calculated. With 5 rows
    // and 4 calculated lines, the fifth row gets no line until the next run.
    for (size_t k = 0; k < list.size() && k < r.articleLines.size(); ++k) {
        const Row &row = list[k];
        auto *line = new QLineSeries;
        line->setName(row.name);
        QPen pen = line->pen();
        pen.setWidth(cxSpinEditLine->value());
        pen.setColor(lineColour(row, int(k)));
        line->setPen(pen);
        line->setPointsVisible(true);
        line->setPointLabelsVisible(row.labels);
        line->setPointLabelsFormat(QStringLiteral("@yPoint"));
        // Step i is placed at x = i, the same position as bar category i, so the points stand over
        // their bars.
        for (size_t i = 0; i < r.articleLines[k].size(); ++i)
            line->append(double(i), r.articleLines[k][i]);
        // The chart takes ownership of the series, so it is not deleted here.
        chart->addSeries(line);
        if (!row.shown)
            inactive.push_back(line);
    }
}

// The forecast: a parabola through each article's step values. Answers the
// labels of the categories past the last step, which carry the dates they
// stand for.
QStringList ChartArticles::drawForecast(QChart *chart, const charts::RunResult &r,
                                        const charts::RunOptions &o, const std::vector<Row> &list,
                                        std::vector<QAbstractSeries *> &inactive)
{
    // Starts at the position of the last real step and grows with the furthest forecast point; the
    // difference decides how many labels are added.
    double reach = double(r.steps.size()) - 1;
    const int stepDays = box_StepApprox->currentIndex() == 0   ? 1
                         : box_StepApprox->currentIndex() == 1 ? 7
                                                               : 10;
    std::vector<double> xs;
    // The fit uses real dates as Julian day numbers, not step indexes, so steps of unequal length,
    // such as months, keep their true spacing.
    for (const charts::Step &step : r.steps)
        xs.push_back(double(step.start.toJulianDay()));
    for (size_t k = 0; k < list.size() && k < r.articleLines.size(); ++k) {
        const Row &row = list[k];
        const auto fit = charts::FitParabola(xs, r.articleLines[k]);
        auto *line = new QLineSeries;
        // The title is told whether the fit succeeded. Without one the series is still added, with
        // no points, so the article keeps its legend entry.
        line->setName(charts::ForecastTitle(row.name, fit.has_value()));
        QPen pen = line->pen();
        pen.setStyle(Qt::DashDotLine);
        pen.setWidth(cxSpinEditLine->value());
        // Forecasts take the palette places after the articles: with 3 articles, the second one
        // has place 1 and its forecast place 4. A row with its own colour uses it for both lines,
        // and the dash-dot style tells them apart.
        pen.setColor(lineColour(row, int(list.size() + k)));
        line->setPen(pen);
        line->setPointLabelsVisible(box_MarkPrognoz->isChecked());
        line->setPointLabelsFormat(QStringLiteral("@yPoint"));
        if (fit) {
            for (const charts::ForecastPoint &p : charts::ForecastPoints(
                     *fit, o.d1, o.d2, r.steps.back().start, approx_steps->value(), stepDays)) {
                // Forecast points follow stepDays and need not match the chart's steps, so each
                // date is converted to a place on the step axis, often between two categories.
                const double x = stepPosition(r.steps, p.date);
                line->append(x, p.value);
                reach = std::max(reach, x);
            }
        }
        chart->addSeries(line);
        if (!row.shown)
            inactive.push_back(line);
    }
    QStringList extra;
    const charts::Step &last = r.steps.back();
    const qint64 length = std::max<qint64>(1, last.start.daysTo(last.end));
    // With 4 steps and a reach of 5.4, i runs over 4, 5 and 6, giving three labels. If the last
    // step starts on 22 January and lasts 7 days, they read 29.01, 05.02 and 12.02, each with its
    // year. When no point passes the last step, the loop adds nothing.
    for (int i = int(r.steps.size()); i <= int(std::ceil(reach)); ++i)
        extra << last.start.addDays(length * (i - int(r.steps.size()) + 1))
                     .toString(QStringLiteral("dd.MM.yy"));
    return extra;
}
