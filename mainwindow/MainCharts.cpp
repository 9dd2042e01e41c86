/*
 * Builds the charts page of the main window and fills it from a run over the book. The constructor
 * makes the option panel, the chart pages and the period grid, puts them into splitters, then
 * registers their settings with the state store and applies the starting state. A run gathers the
 * switches and the window's filters into charts::RunOptions, has charts::Run() compute the
 * figures, keeps them in m_last and redraws the charts from them. Series are made anew at each
 * run, so what the user switched on or off lives outside them, in the menu items and in
 * m_seriesActive. Payment, averages and article pages are delegated to ChartPies and
 * ChartArticles, which receive the same options.
 */
#include "MainCharts.h"

#include "ChartArticles.h"
#include "ChartPies.h"
#include "ChartViews.h"
#include "CommandBoundary.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "DocumentPrinter.h"
#include "FigureBox.h"
#include "FormatFloat.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainFilterStrip.h"
#include "MainReports.h"
#include "Messages.h"
#include "NewItemRowProxy.h"
#include "Servis.h"
#include "TreeComboBox.h"

#include <QAbstractBarSeries>
#include <QAction>
#include <QApplication>
#include <QAreaSeries>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QXYSeries>

namespace {

// The position is the radio button's id and is cast straight to charts::Grouping, so the order
// here must follow that enumeration. The stored setting is the same number, and a reordering would
// change what a saved one means.
const char *const GroupingCaptions[] = {"Ежедневно",     "Еженедельно", "Ежемесячно",
                                        "Ежеквартально", "Ежегодно",    "Периоды вручную"};

// A read-only box for a sum; the figures are written into it by a successful run.
QLineEdit *totalBox(QWidget *parent, const char *name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    return box;
}

// Returns the page that wraps the content, not the content itself. The callers keep it, because
// later code tells the pages apart by comparing currentWidget() with these pointers rather than by
// tab numbers.
QWidget *page(QTabWidget *tabs, const char *name, const QString &caption, QWidget *content)
{
    auto *widget = new QWidget(tabs);
    widget->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(content);
    tabs->addTab(widget, caption);
    return widget;
}

} // namespace

MainCharts::MainCharts(TfmMain &main, TDM &dm) : QObject(&main), m_main(main), m_dm(dm)
{
    setObjectName(QStringLiteral("MainCharts"));
    // A first named period is a week long, until one is saved.
    if (m_main.view().gbPeriodTag <= 0)
        m_main.view().gbPeriodTag = 7;
    // The map's keys must be in place before registerProperties(), which makes one stored setting
    // for each key found, and before the legend handler, which ignores names that are not here.
    for (const char *name : {"Series1", "Series2", "Series3", "Series4"})
        m_seriesActive.insert(QString::fromLatin1(name), true);
    // The order matters: buildPages() puts the print and copy actions into a menu of the pies, and
    // buildPanel() is what makes those actions. The period box comes before the layout and the
    // settings that use it.
    buildPanel();
    buildPages();
    buildPeriodBox();

    QWidget *tab = m_main.PageControl1->findChild<QWidget *>(QStringLiteral("TabSheet4"));
    auto *splitter = new QSplitter(Qt::Horizontal, tab);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    // Panel4, PageControl2 and gbPeriod are made without a parent; being added to a splitter gives
    // them one, and with it an owner.
    splitter->addWidget(Panel4);
    auto *right = new QSplitter(Qt::Vertical, splitter);
    right->setObjectName(QStringLiteral("Splitter2"));
    right->addWidget(PageControl2);
    right->addWidget(gbPeriod);
    right->setStretchFactor(0, 1);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    if (tab && tab->layout())
        tab->layout()->addWidget(splitter);

    MainActions &actions = m_main.actions();
    QAction *run = actions.action(QStringLiteral("RunDiagramm"));
    run->setText(tx::lg_RunDiagramm_Caption());
    run->setToolTip(tx::lg_RunDiagramm_Hint());
    // wire() also enables the action, and the button below takes its text, hint and enabled state
    // from it, being its default action.
    actions.wire(QStringLiteral("RunDiagramm"), [this] { RunDiagrammExecute(); });
    BitBtnRun->setDefaultAction(run);
    BitBtnRun->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_main.reports().chartsPrint = [this] { aPrintDiagrammExecute(); };

    m_tab = tab;
    // Coming to the charts page reads the currency list again, keeping the chosen code, and tells
    // the pies that they can be seen. Switches between other pages of the window are ignored.
    connect(m_main.PageControl1, &QTabWidget::currentChanged, this, [this, tab] {
        if (m_main.PageControl1->currentWidget() != tab)
            return;
        fillCurrencies();
        m_pies->cameInSight();
    });
    connect(&m_dm, &TDM::booksChanged, this, [this](const db::ChangeSet &changes) {
        // A change of everything is taken as another book and handled first; the currency list is
        // then looked at separately, and only when the Money table is touched.
        if (changes.everything())
            followAnotherBook();
        if (!changes.touches(QStringLiteral("Money")))
            return;
        // The rate beside the box may be the user's own: it is read anew
        // only when the chosen currency itself is gone.
        const QString chosen = ComboBoxValuta1->currentText();
        fillCurrencies();
        // fillCurrencies() blocks the box's signals, so a choice that fell back to the first
        // currency raises nothing by itself. Comparing the code before and after is what detects
        // it and loads the matching rate.
        if (ComboBoxValuta1->currentText() != chosen)
            ComboBoxValuta1Change();
    });
    // From here on the starting state is applied by hand, since setting a default while building
    // raised no handler: the depth switch reaches the four charts, the period box is hidden under
    // the monthly grouping, and the page in front is reported to the view context.
    registerProperties();
    n_check_3DClick();
    fillCurrencies();
    RadioGroupDiagramClick();
    PageControl2Change();
}

MainCharts::~MainCharts() = default;

void MainCharts::buildPanel()
{
    Panel4 = new QWidget;
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *layout = new QVBoxLayout(Panel4);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(buildButtonRow());
    layout->addWidget(buildGroupingBox());
    buildSwitches(layout);
    layout->addLayout(buildCurrencyRows());
    layout->addWidget(buildTotalsBox());
    layout->addStretch(1);
    Panel4->setMinimumWidth(220);
    Panel4->setMaximumWidth(320);
}

// "Рассчитать", the print button and the menu of data labels.
QHBoxLayout *MainCharts::buildButtonRow()
{
    auto *buttons = new QHBoxLayout;
    BitBtnRun = new QToolButton(Panel4);
    BitBtnRun->setObjectName(QStringLiteral("BitBtnRun"));
    BitBtnRun->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttons->addWidget(BitBtnRun, 1);

    // One action serves the button here, the label menu and the sorting menu of the pies, so a
    // change of its icon or text shows in all three. It belongs to this object, not to any of the
    // menus.
    aPrintDiagramm = new QAction(QIcon::fromTheme(QStringLiteral("document-print-preview")),
                                 QStringLiteral("Печать диаграммы"), this);
    aPrintDiagramm->setObjectName(QStringLiteral("aPrintDiagramm"));
    aPrintDiagramm->setToolTip(QStringLiteral("Печать диаграмм"));
    connect(aPrintDiagramm, &QAction::triggered, this,
            [this] { RunCommand([this] { aPrintDiagrammExecute(); }); });
    aCopyToClipboard = new QAction(QIcon::fromTheme(QStringLiteral("edit-copy")),
                                   QStringLiteral("Копировать в буфер обмена"), this);
    aCopyToClipboard->setObjectName(QStringLiteral("aCopyToClipboard"));
    connect(aCopyToClipboard, &QAction::triggered, this,
            [this] { RunCommand([this] { aCopyToClipboardExecute(); }); });
    RxSpeedButton9 = new QToolButton(Panel4);
    RxSpeedButton9->setObjectName(QStringLiteral("RxSpeedButton9"));
    RxSpeedButton9->setDefaultAction(aPrintDiagramm);
    // The theme may lack the icon, and the button shows nothing but an icon, so the style's own
    // picture stands in. Setting it on the action after setDefaultAction() still works, because
    // the button follows its action's changes.
    if (aPrintDiagramm->icon().isNull())
        aPrintDiagramm->setIcon(Panel4->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    RxSpeedButton9->setToolButtonStyle(Qt::ToolButtonIconOnly);
    buttons->addWidget(RxSpeedButton9);

    buildLabelMenu();
    RxSpeedButton6 = new QToolButton(Panel4);
    RxSpeedButton6->setObjectName(QStringLiteral("RxSpeedButton6"));
    RxSpeedButton6->setText(QStringLiteral("..."));
    RxSpeedButton6->setToolTip(QStringLiteral("Метки данных"));
    RxSpeedButton6->setMenu(PopupMenuLABEL);
    RxSpeedButton6->setPopupMode(QToolButton::InstantPopup);
    buttons->addWidget(RxSpeedButton6);
    return buttons;
}

// Must run after the print and copy actions are made, as it ends by adding them to the menu.
void MainCharts::buildLabelMenu()
{
    PopupMenuLABEL = new QMenu(Panel4);
    PopupMenuLABEL->setObjectName(QStringLiteral("PopupMenuLABEL"));
    auto labelItem = [this](const char *name, const char *caption, bool on) {
        QAction *item = PopupMenuLABEL->addAction(QString::fromUtf8(caption));
        item->setObjectName(QString::fromLatin1(name));
        item->setCheckable(true);
        item->setChecked(on);
        // triggered is raised by the user's choice and not by setChecked(), so code that sets an
        // item itself has to call SetLabel() afterwards, as the restored settings do.
        connect(item, &QAction::triggered, this, [this] { SetLabel(); });
        return item;
    };
    // The three items belong to series by number: NL1 to the expense bars "Series1", NL2 to the
    // income bars "Series2", NL3 to the profit line "Series3". SetLabel() relies on this pairing.
    NL1 = labelItem("NL1", "Метка данных \"Расходы\"", false);
    NL2 = labelItem("NL2", "Метка данных \"Доходы\"", false);
    NL3 = labelItem("NL3", "Метка данных \"Прибыль\"", true);
    PopupMenuLABEL->addSeparator();
    n_check_3D = PopupMenuLABEL->addAction(QStringLiteral("3D вид диаграмм"));
    n_check_3D->setObjectName(QStringLiteral("n_check_3D"));
    n_check_3D->setCheckable(true);
    n_check_3D->setChecked(true);
    connect(n_check_3D, &QAction::triggered, this, [this] { n_check_3DClick(); });
    PopupMenuLABEL->addAction(aPrintDiagramm);
    PopupMenuLABEL->addAction(aCopyToClipboard);
}

QGroupBox *MainCharts::buildGroupingBox()
{
    auto *groupBox = new QGroupBox(QStringLiteral("Группировка"), Panel4);
    groupBox->setObjectName(QStringLiteral("RadioGroupDiagram"));
    auto *groupLayout = new QVBoxLayout(groupBox);
    RadioGroupDiagram = new QButtonGroup(groupBox);
    // Six buttons for the six captions. A new grouping needs a caption, a higher count here and a
    // wider range check where the stored index is read.
    for (int i = 0; i < 6; ++i) {
        auto *button = new QRadioButton(QString::fromUtf8(GroupingCaptions[i]), groupBox);
        RadioGroupDiagram->addButton(button, i);
        groupLayout->addWidget(button);
    }
    // Monthly is the starting choice, and grouping() falls back to the same number 2 when no
    // button is checked; change both together.
    RadioGroupDiagram->button(2)->setChecked(true);
    // idClicked answers to clicks only, so setGrouping(), which checks a button from code, calls
    // the handler itself.
    connect(RadioGroupDiagram, &QButtonGroup::idClicked, this, [this] { RadioGroupDiagramClick(); });
    return groupBox;
}

// What the run counts: transfers, planned rows, debts, the planner's events.
void MainCharts::buildSwitches(QVBoxLayout *layout)
{
    auto check = [this](const char *name, const char *caption, bool on) {
        auto *box = new QCheckBox(QString::fromUtf8(caption), Panel4);
        // The object name doubles as the stem of the stored setting's name, so renaming a box here
        // would lose the state saved for it.
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(on);
        return box;
    };
    cbPerevods = check("cbPerevods", "Учитывать переводы", false);
    cbPlan = check("cbPlan", "Учитывать планируемые", false);
    CheckBoxDOLG = check("CheckBoxDOLG", "Учитывать долги", true);
    CheckBoxDOLG->setToolTip(
        QStringLiteral("Включить возврат долга в доход, \nотдачу соответственно в расход"));
    CheckBoxEvent = check("CheckBoxEvent", "События Ежедневника", false);
    CheckBoxEvent->setToolTip(QStringLiteral("Включить события Ежедневника начиная с напоминания"));
    for (QCheckBox *box : {cbPerevods, cbPlan, CheckBoxDOLG, CheckBoxEvent})
        layout->addWidget(box);
}

// The display currency and its rate.
QFormLayout *MainCharts::buildCurrencyRows()
{
    auto *currency = new QFormLayout;
    ComboBoxValuta1 = new QComboBox(Panel4);
    ComboBoxValuta1->setObjectName(QStringLiteral("ComboBoxValuta1"));
    DateEditValuta1 = new ui::DateBox(QDate::currentDate(), Panel4);
    DateEditValuta1->setObjectName(QStringLiteral("DateEditValuta1"));
    DateEditValuta1->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DateEditValuta1->setCalendarPopup(true);
    CalcValuta1 = new ui::DecimalSpinBox(Panel4);
    CalcValuta1->setObjectName(QStringLiteral("CalcValuta1"));
    // The decimals are set before the range because a Qt double spin box rounds its limits to the
    // decimals it has at that moment: with the default two, a least value of 0.0001 would become
    // 0.
    CalcValuta1->setDecimals(4);
    // The least rate its four decimals show: a least of 0,000001 rounded to
    // nought in the box, which then took a typed 0 (and the charts went on
    // at 1 without a word).
    CalcValuta1->setRange(0.0001, 1e9);
    CalcValuta1->setValue(1);
    currency->addRow(QStringLiteral("Валюта:"), ComboBoxValuta1);
    currency->addRow(QStringLiteral("Курс от:"), DateEditValuta1);
    currency->addRow(QStringLiteral("Курс:"), CalcValuta1);
    // A new currency or a new date loads the rate anew and so replaces a rate typed by hand. The
    // connections are made last, after the starting date and the rate of 1 are in place.
    connect(ComboBoxValuta1, &QComboBox::currentIndexChanged, this, [this] { ComboBoxValuta1Change(); });
    connect(DateEditValuta1, &QDateTimeEdit::dateChanged, this, [this] { ComboBoxValuta1Change(); });
    return currency;
}

// The boxes stay empty until the first successful run; a failed or refused run leaves the sums
// they had.
QGroupBox *MainCharts::buildTotalsBox()
{
    auto *totals = new QGroupBox(QStringLiteral("Итоговые суммы:"), Panel4);
    auto *totalsLayout = new QFormLayout(totals);
    StaticText3 = totalBox(totals, "StaticText3");
    StaticText4 = totalBox(totals, "StaticText4");
    StaticText5 = totalBox(totals, "StaticText5");
    totalsLayout->addRow(QStringLiteral("Расходы:"), StaticText3);
    totalsLayout->addRow(QStringLiteral("Доходы:"), StaticText4);
    totalsLayout->addRow(QStringLiteral("Прибыль:"), StaticText5);
    return totals;
}

void MainCharts::buildPages()
{
    PageControl2 = new QTabWidget;
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    const QString moveTitle = QStringLiteral(
        "Выберите отчетный период, если необходимо, статью (группу статей) и нажмите \"Расчитать\"");
    ChartIn = chartviews::makeView(QStringLiteral("ChartIn"), QString(), PageControl2);
    ChartOut = chartviews::makeView(QStringLiteral("ChartOut"), QString(), PageControl2);
    Chart = chartviews::makeView(QStringLiteral("Chart"), moveTitle, PageControl2);
    ChartOst = chartviews::makeView(QStringLiteral("ChartOst"),
                                    QStringLiteral("Динамика остатков за отчетный период"), PageControl2);
    TabSheet5 = page(PageControl2, "TabSheet5", tx::lg_titleDiagrIn(), ChartIn);
    TabSheet6 = page(PageControl2, "TabSheet6", tx::lg_titleDiagrOut(), ChartOut);
    TabSheet7 = page(PageControl2, "TabSheet7", tx::lg_titleDiagrProfit(), Chart);
    TabSheet_Ost_Chart = page(PageControl2, "TabSheet_Ost_Chart", QStringLiteral("Остатки"), ChartOst);
    // Chosen before currentChanged is connected at the end of this method, so PageControl2Change()
    // does not run while the pies and the article page are still to be made.
    PageControl2->setCurrentWidget(TabSheet7);

    // ChartPies, and ChartArticles below, receive this object while its constructor is still at
    // work. By now the panel and the four chart views exist, but the period box does not, so their
    // constructors must not reach for it.
    m_pies = new ChartPies(*this, m_dm);
    TabSheet_Percent =
        page(PageControl2, "TabSheet_Percent", QStringLiteral("Анализ платежа"), m_pies->paymentPage());
    m_articles = new ChartArticles(*this, m_dm);
    TabSheetComlex =
        page(PageControl2, "TabSheetComlex", QStringLiteral("Анализ статей"), m_articles->page());
    tabMidleAnaliseIN = page(PageControl2, "tabMidleAnaliseIN", QStringLiteral("Доходы - анализ средних"),
                             m_pies->averagesPage(true));
    tabMidleAnaliseOUT = page(PageControl2, "tabMidleAnaliseOUT", QStringLiteral("Расходы - анализ средних"),
                              m_pies->averagesPage(false));
    PageControl2->setTabIcon(PageControl2->indexOf(tabMidleAnaliseIN),
                             QIcon::fromTheme(QStringLiteral("go-down")));
    PageControl2->setTabIcon(PageControl2->indexOf(tabMidleAnaliseOUT),
                             QIcon::fromTheme(QStringLiteral("go-up")));
    m_pies->pm_sort_Midle->addAction(aPrintDiagramm);
    m_pies->pm_sort_Midle->addAction(aCopyToClipboard);
    // Hidden until a run with an article filter.
    PageControl2->setTabVisible(PageControl2->indexOf(TabSheet_Percent), false);
    // Connected last, so that adding, choosing and hiding tabs above calls nothing; the
    // constructor calls PageControl2Change() once when all is built.
    connect(PageControl2, &QTabWidget::currentChanged, this, [this] { PageControl2Change(); });
}

void MainCharts::buildPeriodBox()
{
    gbPeriod = new QGroupBox(QStringLiteral(" Периоды диаграмм "));
    gbPeriod->setObjectName(QStringLiteral("gbPeriod"));
    auto *layout = new QVBoxLayout(gbPeriod);
    auto *bar = new QToolBar(QStringLiteral("Периоды"), gbPeriod);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    cxGrid3DBTableView1 = new QTableView(gbPeriod);
    cxGrid3DBTableView1->setObjectName(QStringLiteral("cxGrid3DBTableView1"));
    cxGrid3DBTableView1->horizontalHeader()->setStretchLastSection(true);
    cxGrid3DBTableView1->verticalHeader()->setDefaultSectionSize(22);
    // Makes a toolbar button that runs the given act on the period table. The table is looked up
    // at each click rather than captured, because it changes with the connection, and the click
    // does nothing while there is no connection or the table is closed. A failure inside the act
    // is handled by RunCommand().
    auto command = [this, bar](const char *icon, const char *caption,
                               std::function<void(db::Dataset &)> act) {
        QAction *a = bar->addAction(QIcon::fromTheme(QString::fromLatin1(icon)), QString::fromUtf8(caption));
        connect(a, &QAction::triggered, this, [this, act] {
            RunCommand([this, act] {
                if (m_dm.isConnected() && m_dm.tblPeriod && m_dm.tblPeriod->isActive())
                    act(*m_dm.tblPeriod);
            });
        });
    };
    // A new period is saved with its defaults at once, so it stands in the
    // grid and is typed into there like every other period.
    command("list-add", "Добавить период", [](db::Dataset &set) {
        // A row still being typed is saved first, so that starting the new one does not depend on
        // what becomes of the unfinished edit.
        if (set.isEditing())
            set.post();
        set.append();
        set.post();
    });
    // One question, the one that names the period.
    command("list-remove", "Удалить", [](db::Dataset &set) {
        // With no periods there is no current row to name in the question, nor to delete.
        if (set.isEmpty())
            return;
        // Only an explicit Yes deletes; any other answer leaves the period in place.
        if (msg::ask(tx::wrn_txt(), ui::PromptIcon::Warning, TDM::PeriodDeleteQuestion(set),
                     ui::PromptButton::Yes | ui::PromptButton::No) == ui::PromptButton::Yes)
            set.deleteRecord();
    });
    // The bar reads: add, delete, the new-record row, save, cancel.
    btnNewRec =
        bar->addAction(QIcon::fromTheme(QStringLiteral("list-add")), QStringLiteral("Строка новой записи"));
    btnNewRec->setObjectName(QStringLiteral("btnNewRec"));
    btnNewRec->setCheckable(true);
    btnNewRec->setChecked(true);
    // toggled, unlike triggered, is raised by setChecked() too, so restoring the stored state
    // updates the grid without a call of its own.
    connect(btnNewRec, &QAction::toggled, this, [this] { btnNewRecClick(); });
    command("document-save", "Сохранить изменения", [](db::Dataset &set) {
        // post() and cancel() apply only to a row being edited; otherwise the buttons do nothing.
        if (set.isEditing())
            set.post();
    });
    command("edit-undo", "Отменить изменения", [](db::Dataset &set) {
        if (set.isEditing())
            set.cancel();
    });
    layout->addWidget(bar);
    layout->addWidget(cxGrid3DBTableView1);
}

// Gives the store a name, a reader and a writer for each setting. The lambdas hold the widgets and
// actions by pointer, so everything must be built before this is called. Writers receive plain
// text and have to cope with values that do not fit.
void MainCharts::registerProperties()
{
    MainStateStore &store = m_main.stateStore();
    store.addProperty(
        QStringLiteral("RadioGroupDiagram_ItemIndex"), [this] { return QString::number(int(grouping())); },
        [this](const QString &v) {
            // Only whole numbers from 0 to 5 are taken: "3" selects the quarterly grouping, while
            // "7" or "abc" leaves the current one. The cast to charts::Grouping checks nothing
            // itself.
            bool ok = false;
            const int index = v.toInt(&ok);
            if (ok && index >= 0 && index <= 5)
                setGrouping(charts::Grouping(index));
        });
    for (QCheckBox *box : {cbPerevods, cbPlan, CheckBoxDOLG})
        store.addProperty(
            box->objectName() + QStringLiteral("_Checked"),
            [box] { return chartviews::storedFlag(box->isChecked()); },
            [box](const QString &v) { box->setChecked(v == QLatin1String("1")); });
    store.addProperty(
        QStringLiteral("btnNewRec_Down"), [this] { return chartviews::storedFlag(btnNewRec->isChecked()); },
        [this](const QString &v) { btnNewRec->setChecked(v == QLatin1String("1")); });
    for (QAction *item : {NL1, NL2, NL3, n_check_3D})
        store.addProperty(
            item->objectName() + QStringLiteral("_Checked"),
            [item] { return chartviews::storedFlag(item->isChecked()); },
            [this, item](const QString &v) {
                // setChecked() does not raise triggered, so the effect is applied here: the depth
                // item redraws the four charts' look, and the label items go through SetLabel().
                item->setChecked(v == QLatin1String("1"));
                if (item == n_check_3D)
                    n_check_3DClick();
                else
                    SetLabel();
            });
    store.addProperty(
        QStringLiteral("gbPeriod_Height"), [this] { return QString::number(gbPeriod->height()); },
        [this](const QString &v) {
            // Text that is not a number reads as 0 and is refused with the small heights, so a
            // damaged setting cannot squeeze the period box to nothing.
            if (v.toInt() > 40)
                gbPeriod->resize(gbPeriod->width(), v.toInt());
        });
    // The length of the last saved named period, which a new one takes.
    store.addProperty(
        QStringLiteral("gbPeriod_Tag"), [this] { return QString::number(m_main.view().gbPeriodTag); },
        [this](const QString &v) { m_main.view().gbPeriodTag = v.toInt(); });
    for (auto it = m_seriesActive.begin(); it != m_seriesActive.end(); ++it) {
        // The name is copied for the lambdas, which are called long after this loop and its
        // iterator are gone.
        const QString name = it.key();
        store.addProperty(
            name + QStringLiteral("_Active"),
            [this, name] { return chartviews::storedFlag(m_seriesActive.value(name)); },
            [this, name](const QString &v) { m_seriesActive[name] = v != QLatin1String("0"); });
    }
    if (m_articles)
        m_articles->registerProperties(store);
    if (m_pies)
        m_pies->registerProperties(store);
}

// The checked button's id as the grouping. checkedId() is -1 when no button is checked, and that
// reads as 2, monthly.
charts::Grouping MainCharts::grouping() const
{
    const int id = RadioGroupDiagram->checkedId();
    return charts::Grouping(id < 0 ? 2 : id);
}

// An id without a button changes no choice, but the handler runs in either case, so the period box
// and its grid agree with the button that is checked now.
void MainCharts::setGrouping(charts::Grouping grouping)
{
    if (QAbstractButton *button = RadioGroupDiagram->button(int(grouping)))
        button->setChecked(true);
    RadioGroupDiagramClick();
}

// The rate handed to a run. Anything not above zero counts as 1, so the figures are never scaled
// by nought or by a negative rate.
double MainCharts::displayRate() const
{
    const double rate = CalcValuta1->value();
    return rate > 0 ? rate : 1.0;
}

// Rebuilds the list from the book and keeps the chosen code if it is still there; otherwise the
// first currency is chosen. The rate box is not touched, so a caller that cares about a changed
// choice must compare the texts and call ComboBoxValuta1Change(). Without a connection the old
// list stays.
void MainCharts::fillCurrencies()
{
    if (!m_dm.isConnected())
        return;
    // clear() and the first addItem() would both change the current index, and each change would
    // load a rate over the one the user may have typed.
    const QSignalBlocker quiet(ComboBoxValuta1);
    const QString chosen = ComboBoxValuta1->currentText();
    ComboBoxValuta1->clear();
    QStringList codes;
    QList<int> ids;
    m_dm.ListCurrencies(codes, ids);
    for (qsizetype i = 0; i < codes.size(); ++i)
        ComboBoxValuta1->addItem(codes.at(i), QVariant(ids.at(i)));
    const int index = ComboBoxValuta1->findText(chosen);
    ComboBoxValuta1->setCurrentIndex(index < 0 ? 0 : index);
}

// Loads the chosen currency's rate for the chosen date. Ids up to 1 take the rate 1 without a
// lookup; for id 3 the data module is asked, and an answer of 0 or less becomes 1 as well. An
// empty list has index -1 and leaves the rate alone.
void MainCharts::ComboBoxValuta1Change()
{
    if (!m_dm.isConnected() || ComboBoxValuta1->currentIndex() < 0)
        return;
    const int currency = ComboBoxValuta1->currentData().toInt();
    const double rate = currency > 1 ? m_dm.GetRateOnDate(currency, DateEditValuta1->date()) : 1.0;
    CalcValuta1->setValue(rate > 0 ? rate : 1.0);
}

// Follows the grouping: shows the period box for the manual one and hides it otherwise. The table
// is opened and the grid's model made at the first manual choice, so a user who never groups by
// hand does not pay for them.
void MainCharts::RadioGroupDiagramClick()
{
    // Done before the box can be hidden, so that a half-typed period is saved rather than left
    // open out of sight.
    postPeriodEdit();
    const bool manual = grouping() == charts::Grouping::Manual;
    gbPeriod->setVisible(manual);
    if (manual && m_dm.isConnected() && m_dm.tblPeriod) {
        if (!m_dm.tblPeriod->isActive())
            m_dm.tblPeriod->open();
        // Model, proxy and delegate are made once and then kept, even when another book is opened;
        // followAnotherBook() refreshes them instead.
        if (!cxGrid3DBTableView1->model()) {
            // The captions are set before the model is made, so the headings are right from the
            // first showing.
            labelPeriodFields();
            // Participation must stay the first column: the check box delegate below is bound to
            // column 0 by number.
            auto *model = new ui::DatasetModel(m_dm.ds_tblPeriod, cxGrid3DBTableView1);
            model->setColumns({QStringLiteral("Participation"), QStringLiteral("Period_Name"),
                               QStringLiteral("Period_D1"), QStringLiteral("Period_D2"),
                               QStringLiteral("Memo")});
            // "Строка новой записи": a value typed into the row below the
            // periods makes a new period with the other defaults.
            m_periodRows = new ui::NewItemRowProxy(cxGrid3DBTableView1);
            m_periodRows->setSourceModel(model);
            // What the new-record row shows before anything is typed: 0 for Participation or an
            // unknown column, today for Period_D1 and Period_D2, and empty text elsewhere. These
            // values are for display; only the typed one is written by create below.
            m_periodRows->emptyValue = [model](int column) -> QVariant {
                const db::Field *field = model->fieldAt(column);
                if (!field || field->name() == QLatin1String("Participation"))
                    return 0;
                if (field->name().startsWith(QLatin1String("Period_D")))
                    return QDate::currentDate();
                return QString();
            };
            // Turns one typed value into a whole record. Typing "Отпуск" in the Period_Name column
            // saves any open edit, appends a row, writes that single field and posts; the
            // remaining fields keep what the table gives a new row.
            m_periodRows->create = [this, model](int column, const QVariant &value) {
                db::Field *field = model->fieldAt(column);
                if (!field)
                    return false;
                // Becomes true only after post() has returned, so a failure on the way, which
                // RunCommand() deals with, is reported back to the proxy as no row made.
                bool made = false;
                RunCommand([&] {
                    db::Dataset &set = *m_dm.tblPeriod;
                    if (set.isEditing())
                        set.post();
                    set.append();
                    // The value is set after append(), when the field refers to the new row; set
                    // earlier it would go to the row that was current before.
                    field->setValue(value);
                    set.post();
                    made = true;
                });
                return made;
            };
            // The button may have been switched while there was no proxy, when btnNewRecClick()
            // does nothing, so its present state is taken over here.
            m_periodRows->setNewRowShown(btnNewRec->isChecked());
            cxGrid3DBTableView1->setModel(m_periodRows);
            cxGrid3DBTableView1->setItemDelegateForColumn(
                0, new chartviews::IntegerCheckDelegate(cxGrid3DBTableView1));
            model->followCurrentRow(cxGrid3DBTableView1);
        }
    }
}

// Gives the period table's fields the Russian headings the grid shows. They belong to the table of
// one connection and are therefore set again for each book.
void MainCharts::labelPeriodFields()
{
    if (!m_dm.isConnected() || !m_dm.tblPeriod)
        return;
    // Field name first, caption second; the fields are the same five that the grid shows as
    // columns.
    const char *const captions[][2] = {{"Participation", "Участвует"},
                                       {"Period_Name", "Период"},
                                       {"Period_D1", "Начало"},
                                       {"Period_D2", "Конец"},
                                       {"Memo", "Примечание"}};
    for (const auto &caption : captions)
        m_dm.tblPeriod->fieldByName(QString::fromLatin1(caption[0]))
            .setDisplayLabel(QString::fromUtf8(caption[1]));
}

// Brings the page over to a newly opened book: headings, period table, article list, and last the
// figures, since a run reads both the periods and the listed articles. When the connection is
// merely closed nothing is changed.
void MainCharts::followAnotherBook()
{
    if (!m_dm.isConnected())
        return;
    // Each connection makes its own period table, whose fields know only
    // their names; the grid keeps its model and shows what they say.
    labelPeriodFields();
    if (cxGrid3DBTableView1->model()) {
        // Opened at once only if the user is looking at the periods; otherwise
        // RadioGroupDiagramClick() opens the table when the manual grouping is next chosen.
        if (gbPeriod->isVisible() && m_dm.tblPeriod && !m_dm.tblPeriod->isActive())
            RunCommand([this] { m_dm.tblPeriod->open(); });
        // The header is repainted by hand, because new captions on the fields do not by themselves
        // tell the view to draw it again.
        cxGrid3DBTableView1->horizontalHeader()->viewport()->update();
    }
    // The article list let go of the old book with its connection.
    if (m_articles)
        RunCommand([this] { m_articles->list(); });
    // Figures of the old book would stand for the new one's (a row that is
    // gone still showing): they are worked out again from the new book.
    if (m_ran)
        RunDiagrammExecute();
}

void MainCharts::btnNewRecClick()
{
    // No proxy exists until the manual grouping is first chosen; the button's state is picked up
    // when it is made.
    if (m_periodRows)
        m_periodRows->setNewRowShown(btnNewRec->isChecked());
}

// Saves a period still being typed in the grid. Run before regrouping and before a manual run,
// which reads the periods from the database and would otherwise miss the last edit.
void MainCharts::postPeriodEdit()
{
    if (m_dm.isConnected() && m_dm.tblPeriod && m_dm.tblPeriod->isActive() && m_dm.tblPeriod->isEditing())
        m_dm.tblPeriod->post();
}

// Puts the label switches onto the series that exist now. Bars are found by object name, so it
// works on whatever set the last drawing made, and a chart not yet drawn is simply passed over.
// The income and expense pages are not affected, only the profit chart and the article chart.
void MainCharts::SetLabel()
{
    // Sets whose series are rebuilt keep the switches through draw().
    auto apply = [](QChartView *view, const QString &setName, bool shown) {
        if (!view)
            return;
        for (QAbstractSeries *series : view->chart()->series())
            if (auto *bars = qobject_cast<QAbstractBarSeries *>(series))
                for (QBarSet *set : bars->barSets())
                    if (set->objectName() == setName)
                        chartviews::setLabelsShown(set, shown);
    };
    apply(Chart, QStringLiteral("Series1"), NL1->isChecked());
    apply(Chart, QStringLiteral("Series2"), NL2->isChecked());
    if (m_articles) {
        apply(m_articles->chart(), QStringLiteral("SeriesArtListOUT"), NL1->isChecked());
        apply(m_articles->chart(), QStringLiteral("SeriesArtListIN"), NL2->isChecked());
    }
    // The cast needs no check because drawProfit() gives the name "Series3" to a line series only;
    // any other kind of series under that name would break it.
    for (QAbstractSeries *series : Chart->chart()->series())
        if (series->objectName() == QLatin1String("Series3"))
            static_cast<QXYSeries *>(series)->setPointLabelsVisible(NL3->isChecked());
}

// Covers the four charts made in buildPages(); the charts of the pies and the articles are not
// reached from here.
void MainCharts::n_check_3DClick()
{
    for (QChartView *view : {Chart, ChartIn, ChartOut, ChartOst})
        chartviews::setDepthShown(view->chart(), n_check_3D->isChecked());
}

// Takes the switches and the window's filters at this moment, so the whole run works from one
// unchanging set. The manual periods, listed articles and planner events stay empty here, as they
// need the database and are added by RunDiagrammExecute().
charts::RunOptions MainCharts::runOptions() const
{
    const ViewContext &view = m_main.view();
    charts::RunOptions o;
    o.d1 = view.DateEdit1;
    o.d2 = view.DateEdit2;
    o.grouping = grouping();
    o.transfers = cbPerevods->isChecked();
    o.planned = cbPlan->isChecked();
    o.debts = CheckBoxDOLG->isChecked();
    o.events = CheckBoxEvent->isChecked();
    o.rate = displayRate();
    o.accountId = view.accountFilterId;
    o.clientId = view.filterClientId;
    o.projectId = view.projectFilterId;
    o.articleId = view.articleFilterId;
    return o;
}

// The whole run: checks the dates, gathers the remaining options, computes, draws, then names the
// series and shows or hides the payment page. When it stops early, for reversed dates or no manual
// periods, the charts and sums of the previous run stay on the page.
void MainCharts::RunDiagrammExecute()
{
    if (!m_dm.isConnected())
        return;
    TSaveCursor busy;
    charts::RunOptions o = runOptions();
    // Shared through the data module before the checks below, so the rate is passed on even when
    // the run is then refused.
    m_dm.AnalysisCurrencyRate = o.rate;
    Chart->chart()->setTitle(tx::lg_Move1() + QLatin1Char(' ') + o.d1.toString(QStringLiteral("dd.MM.yyyy")) +
                             tx::lg_MovePo() + o.d2.toString(QStringLiteral("dd.MM.yyyy")));
    // Equal dates are valid and make a run of one day; only an end before the start is refused.
    // The check also holds for the manual grouping, although its periods have dates of their own.
    if (o.d2 < o.d1) {
        msg::info(tx::lg_InvalidDiapazon());
        return;
    }
    db::Database &database = m_dm.database();
    if (o.grouping == charts::Grouping::Manual) {
        Chart->chart()->setTitle(tx::lg_CustomPeriod());
        postPeriodEdit();
        o.periods = charts::LoadNamedPeriods(database);
        if (o.periods.empty())
            return;
    }
    if (ComboBoxValuta1->count() == 0)
        fillCurrencies();
    // The lookups' texts; without a filter the box reads "Все счета" or
    // "Все статьи", whatever row its list stands on.
    auto shown = [](int filterId, ui::TreeComboBox *box, const QString &all) {
        // The box is read only while its filter is set: with an id of 0, without a box, or when
        // the text is blank, the caller's text for "all" is used instead.
        const QString text = filterId > 0 && box ? box->currentText() : QString();
        return text.trimmed().isEmpty() ? all : text;
    };
    MainFilterStrip *strip = m_main.filterStrip();
    const QString articleText =
        shown(m_main.view().articleFilterId, strip ? strip->nopList : nullptr, tx::lg_AllNop());
    const QString accountText =
        shown(m_main.view().accountFilterId, strip ? strip->shList : nullptr, tx::lg_AllAccount());
    try {
        if (m_articles)
            o.listedArticles = m_articles->listedArticles();
        // Planner events are loaded only when asked for. Their currencies are converted at today's
        // rate, not at the date chosen beside the display currency.
        if (o.events)
            o.plannerEvents = charts::LoadPlannerEvents(database, [this](int currency) {
                return m_dm.GetRateOnDate(currency, QDate::currentDate());
            });
        // Assigned only once Run() has returned: if it throws, m_last still holds the previous
        // figures, and the titles and the payment page below follow those.
        m_last = charts::Run(database, o);
        // Set before drawing, so followAnotherBook() repeats the run for a new book even if the
        // drawing fails here.
        m_ran = true;
        draw(m_last);
        if (m_articles)
            m_articles->draw(m_last, o);
        // draw() has already applied the switches to the main charts, but the article chart is
        // redrawn after it, and its new bars need them too.
        SetLabel();
        ui::showFigure(StaticText3, formatFloat(m_last.totalOut, tx::lg_mask_currency()));
        ui::showFigure(StaticText4, formatFloat(m_last.totalIn, tx::lg_mask_currency()));
        ui::showFigure(StaticText5, formatFloat(m_last.totalProfit, tx::lg_mask_currency()));
    } catch (const std::exception &error) {
        qWarning("charts run: %s", error.what());
        msg::info(tx::lg_ErrorRun());
    }
    // Must follow draw(), which gives the article's series general names such as "Платежи"; this
    // puts the article's own text in their place.
    setTitles(articleText, accountText);
    const int percent = PageControl2->indexOf(TabSheet_Percent);
    if (!m_last.articleFiltered) {
        // The page in front is left first, so that hiding its tab does not leave the choice of the
        // next page to the tab widget.
        if (PageControl2->currentWidget() == TabSheet_Percent)
            PageControl2->setCurrentWidget(TabSheet7);
        PageControl2->setTabVisible(percent, false);
    } else {
        PageControl2->setTabVisible(percent, true);
    }
    // Kept apart from the first block, so a failure in the analysis does not stop the main charts,
    // sums and titles from being finished. Within it, a failed payment analysis also skips the
    // averages.
    try {
        if (m_pies && m_last.articleFiltered)
            m_pies->RunPaymentAnalysis(o);
        if (m_pies)
            m_pies->refreshAverages(o);
    } catch (const std::exception &error) {
        qWarning("charts analysis: %s", error.what());
        msg::info(tx::lg_ErrorRun());
    }
}

// Writes the filters' texts into the tabs, chart titles and legends. Series are recognised by
// object name: "Series5" and "Series6" are the article's bars on the income and expense pages,
// "Series4" its line on the profit page. In a run without an article filter these do not exist,
// and the loops find nothing to rename.
void MainCharts::setTitles(const QString &articleText, const QString &accountText)
{
    PageControl2->setTabText(PageControl2->indexOf(TabSheet_Percent),
                             tx::lg_Article() + QStringLiteral(": [") + articleText + QLatin1Char(']'));
    for (QChartView *view : {ChartIn, ChartOut, Chart})
        for (QAbstractSeries *series : view->chart()->series())
            if (auto *bars = qobject_cast<QAbstractBarSeries *>(series)) {
                for (QBarSet *set : bars->barSets())
                    if (set->objectName() == QLatin1String("Series5") ||
                        set->objectName() == QLatin1String("Series6"))
                        set->setLabel(articleText);
            } else if (series->objectName() == QLatin1String("Series4")) {
                series->setName(articleText);
            }
    if (m_pies)
        m_pies->setPaymentTitle(tx::lg_PayAnalise() + QStringLiteral(" [") + articleText +
                                QStringLiteral("] ") + tx::lg_ActivePeriod());
    ChartOst->chart()->setTitle(tx::lg_RemAnalise() + QStringLiteral(" [") + accountText +
                                QStringLiteral("] ") + tx::lg_ActivePeriod());
    // The balance chart holds a single area, so every series there takes the account's text.
    for (QAbstractSeries *series : ChartOst->chart()->series())
        series->setName(tx::lg_RemTo() + QStringLiteral(" [") + accountText + QLatin1Char(']'));
}

// Redraws the four main charts from one result. The step labels are shared by all of them, which
// keeps position i the same period on each page.
void MainCharts::draw(const charts::RunResult &r)
{
    QStringList labels;
    for (const charts::Step &step : r.steps)
        labels << step.label;
    drawStacked(ChartIn, r, "Series5", r.articleIncome, "SeriesIn", tx::lg_titleDiagrIn(), r.income, labels);
    drawStacked(ChartOut, r, "Series6", r.articleExpense, "SeriesOut", tx::lg_titleDiagrOut(), r.expense,
                labels);
    ChartIn->chart()->setTitle(tx::lg_titleDiagrIn());
    ChartOut->chart()->setTitle(tx::lg_titleDiagrOut());
    drawProfit(r, labels);
    drawBalance(r, labels);
    SetLabel();
}

// Income or expense: the filtered article's part and the totals.
void MainCharts::drawStacked(QChartView *view, const charts::RunResult &r, const char *partName,
                             const std::vector<double> &part, const char *totalName,
                             const QString &totalTitle, const std::vector<double> &total,
                             const QStringList &labels)
{
    QChart *chart = view->chart();
    chartviews::clear(chart);
    auto *series = new QStackedBarSeries;
    // Appended first, the article's part lies at the bottom of the stacked column and the other
    // amount on top of it.
    if (r.articleFiltered)
        series->append(chartviews::barSet(QString::fromLatin1(partName), QStringLiteral("Платежи"), part));
    series->append(chartviews::barSet(QString::fromLatin1(totalName), totalTitle, total));
    chart->addSeries(series);
    chartviews::showValueLabels(chart, series);
    chartviews::attachAxes(chart, labels);
    chartviews::wireLegend(chart);
}

// Profit: income and expense bars, the profit line, the article's line.
void MainCharts::drawProfit(const charts::RunResult &r, const QStringList &labels)
{
    QChart *chart = Chart->chart();
    chartviews::clear(chart);
    auto *bars = new QBarSeries;
    // The numbering does not follow the order on screen: income is "Series2" and expense
    // "Series1". The label switches, the stored "_Active" settings and the legend all depend on
    // these names.
    QBarSet *income = chartviews::barSet(QStringLiteral("Series2"), tx::lg_titleDiagrIn(), r.income);
    QBarSet *expense = chartviews::barSet(QStringLiteral("Series1"), tx::lg_titleDiagrOut(), r.expense);
    income->setColor(QColor(0x4a, 0x90, 0xd9));
    expense->setColor(QColor(0xe0, 0x6c, 0x5a));
    bars->append(income);
    bars->append(expense);
    bars->setBarWidth(0.8);
    chart->addSeries(bars);
    chartviews::showValueLabels(chart, bars);
    auto *profit = new QLineSeries;
    profit->setObjectName(QStringLiteral("Series3"));
    profit->setName(tx::lg_titleDiagrProfit());
    profit->setPointsVisible(true);
    profit->setPen(QPen(QColor(0x2e, 0x8b, 0x3e), 3));
    profit->setMarkerSize(7);
    profit->setPointLabelsFormat(QStringLiteral("@yPoint"));
    profit->setPointLabelsClipping(false);
    // The x of a point is its step's position, so the line meets the bar groups: with three steps
    // the points stand at 0, 1 and 2, the places of the three categories.
    for (size_t i = 0; i < r.profit.size(); ++i)
        profit->append(double(i), r.profit[i]);
    chart->addSeries(profit);
    if (r.articleFiltered) {
        auto *payment = new QLineSeries;
        payment->setObjectName(QStringLiteral("Series4"));
        payment->setName(QStringLiteral("Платеж"));
        payment->setPen(QPen(QColor(0xf0, 0x9a, 0x20), 2));
        for (size_t i = 0; i < r.articleNet.size(); ++i)
            payment->append(double(i), r.articleNet[i]);
        chart->addSeries(payment);
    }
    // Attached after the last series is added, so that the article's line is on the chart when its
    // axes are set up.
    chartviews::attachAxes(chart, labels);
    // The series are new objects, so what the user hid earlier is applied to them again from
    // m_seriesActive. A name missing from the map counts as shown.
    for (QObject *item : std::initializer_list<QObject *>{income, expense, profit})
        chartviews::setActive(chart, item, m_seriesActive.value(item->objectName(), true));
    // Looked up by name because the article's line exists only in a run with an article filter.
    for (QAbstractSeries *series : chart->series())
        if (series->objectName() == QLatin1String("Series4"))
            chartviews::setActive(chart, series, m_seriesActive.value(QStringLiteral("Series4"), true));
    // The legend reports each switch back into the map, which both the next drawing and the stored
    // settings read. Asking contains() first keeps unknown names out, as operator[] would add
    // them.
    chartviews::wireLegend(chart, [this](const QString &name, bool active) {
        if (m_seriesActive.contains(name))
            m_seriesActive[name] = active;
    });
}

// Balances: one point per step start and the closing one.
void MainCharts::drawBalance(const charts::RunResult &r, const QStringList &labels)
{
    QChart *balance = ChartOst->chart();
    chartviews::clear(balance);
    auto *area = new QAreaSeries;
    // The area does not own its line: the line goes with the area.
    auto *upper = new QLineSeries(area);
    for (size_t i = 0; i < r.balance.size(); ++i)
        upper->append(double(i), r.balance[i]);
    // No lower series is given, so the area is filled down to zero.
    area->setUpperSeries(upper);
    area->setObjectName(QStringLiteral("SeriesOst"));
    area->setName(QStringLiteral("Остатки на счете (группе счетов)"));
    area->setColor(QColor(0x66, 0x99, 0xcc, 200));
    area->setBorderColor(QColor(0x33, 0x66, 0x99));
    area->setPointLabelsVisible(true);
    area->setPointLabelsFormat(QStringLiteral("@yPoint"));
    balance->addSeries(area);
    // One label more than there are steps: a run of three steps has three labels and the closing
    // one, four places for the points at 0 to 3.
    QStringList balanceLabels = labels;
    balanceLabels << r.closingLabel;
    chartviews::attachAxes(balance, balanceLabels);
    // The area's lower edge sits on the axis: the range starts at 0 at most.
}

// The chart of the page in front, or a null pointer when that page has none to offer; both
// printing and copying then do nothing.
QChartView *MainCharts::chartToPrint() const
{
    QWidget *current = PageControl2->currentWidget();
    if (current == TabSheet_Ost_Chart)
        return ChartOst;
    if (current == TabSheet7)
        return Chart;
    if (current == TabSheet6)
        return ChartOut;
    if (current == TabSheet5)
        return ChartIn;
    if (current == TabSheet_Percent && m_pies)
        return m_pies->visiblePie();
    if (current == TabSheetComlex && m_articles)
        return m_articles->chart();
    if ((current == tabMidleAnaliseIN || current == tabMidleAnaliseOUT) && m_pies)
        return m_pies->averagesChartShown(current == tabMidleAnaliseIN);
    return nullptr;
}

QChartView *MainCharts::chartToCopy() const
{
    // The pie in front, whichever it is: copying another than the one the
    // user looks at would surprise.
    return chartToPrint();
}

// On an averages page that shows its table, the table is printed instead of a chart. Otherwise the
// visible chart is rendered to an image, fitted to a landscape sheet and opened in the preview.
void MainCharts::aPrintDiagrammExecute()
{
    QWidget *current = PageControl2->currentWidget();
    if ((current == tabMidleAnaliseIN || current == tabMidleAnaliseOUT) && m_pies &&
        m_pies->averagesTableShown(current == tabMidleAnaliseIN)) {
        m_pies->printAveragesTable(current == tabMidleAnaliseIN);
        return;
    }
    QChartView *view = chartToPrint();
    if (!view)
        return;
    // The chart as a picture of twice the screen's resolution on a
    // landscape page, with the program's footer. One chart, one page: the
    // picture (its legend included) is shrunk to the page's body, in the
    // document's units of a 96 dpi screen, with room for the paragraph.
    const QImage image = chartviews::render(view, 2.0);
    report::PageSetup setup;
    setup.orientation = QPageLayout::Landscape;
    setup.documentName = tx::lg_PrintTitle();
    // The size is given for an upright sheet, so the sides are swapped by hand: A4, 210 by 297 mm,
    // becomes 297 by 210. The margins, and the footer in the height, are then taken off.
    const QSizeF pageMm = setup.pageSize.size(QPageSize::Millimeter).transposed();
    // 96 units to an inch of 25.4 mm, about 3.78 to a millimetre.
    const double pixelsPerMm = 96 / 25.4;
    const double bodyWidth =
        (pageMm.width() - setup.marginsMm.left() - setup.marginsMm.right()) * pixelsPerMm;
    const double bodyHeight =
        (pageMm.height() - setup.marginsMm.top() - setup.marginsMm.bottom() - setup.footerMm) * pixelsPerMm;
    // Height over width; the least width of 1 keeps an empty image from dividing by zero.
    const double aspect = double(image.height()) / std::max(1, image.width());
    // The smallest of three widths: the screen size (half the doubled image), 95% of the body's
    // width, and the width at which the height fills 90% of the body. An image of 1600 by 800 on a
    // body of 1000 by 600 gives 800, 950 and 1080, so 800 is used; with a body only 300 high the
    // last becomes 540, and the picture is 270 high.
    const int width = int(std::min({image.width() / 2.0, bodyWidth * 0.95, bodyHeight * 0.9 / aspect}));
    QTextDocument document;
    // The address must match the one in the HTML below exactly, as that is how the document finds
    // the picture; nothing is loaded from outside.
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("chart://picture")), image);
    document.setHtml(
        QStringLiteral("<p align=\"center\"><img src=\"chart://picture\" width=\"%1\"></p>").arg(width));
    report::DocumentPrinter(document, setup).preview(&m_main, m_main.previewRunner);
}

void MainCharts::aCopyToClipboardExecute()
{
    QChartView *view = chartToCopy();
    if (!view)
        return;
    // Copied at screen size, without the doubling used for print.
    QApplication::clipboard()->setImage(chartviews::render(view, 1.0));
}

// Looks only at the inner tabs, so it can be true while the window shows another page altogether.
bool MainCharts::averagesInFront() const
{
    const QWidget *current = PageControl2->currentWidget();
    return current == tabMidleAnaliseIN || current == tabMidleAnaliseOUT;
}

// Also requires the charts page itself to be in front in the main window.
bool MainCharts::averagesInSight() const
{
    return m_main.PageControl1->currentWidget() == m_tab && averagesInFront();
}

// Adapts to the page in front: hides the planner switch where it has no place, records which
// averages page is shown, and informs the pies and the articles. Called by hand once from the
// constructor.
void MainCharts::PageControl2Change()
{
    QWidget *current = PageControl2->currentWidget();
    // Only the box's visibility changes. Its check mark stays, and runOptions() goes on reading it
    // while it is hidden.
    CheckBoxEvent->setVisible(current != TabSheet_Percent && current != tabMidleAnaliseIN &&
                              current != tabMidleAnaliseOUT);
    ViewContext &view = m_main.view();
    // Kept in the view context, so code outside this class can tell which averages page is chosen
    // without knowing the tabs; the remaining pages all count as Other.
    view.averagesPage = current == tabMidleAnaliseIN    ? ViewContext::AveragesPage::Income
                        : current == tabMidleAnaliseOUT ? ViewContext::AveragesPage::Expense
                                                        : ViewContext::AveragesPage::Other;
    if (m_pies)
        m_pies->pageChanged(current == tabMidleAnaliseIN || current == tabMidleAnaliseOUT);
    if (m_articles)
        m_articles->box_prognozClick();
}
