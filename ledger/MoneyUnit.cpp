/*
 * Builds the currency dialog: the currencies beside the rates of the current one, a chart of its
 * history, the choice of rate source and a page of notes. Grids and edits are tied to the data
 * module's tables, so a command changes a table and the table's signals bring the widgets up to
 * date. Commands run through guarded(), which turns exceptions into messages and then shows the
 * rate notices. Changing pages or showing the window saves pending edits; closing it by any route
 * ends in done(), which runs the closing work once.
 */
#include "MoneyUnit.h"

#include "DateBox.h"
#include "GridNavigator.h"

#include "CommandBoundary.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "DecimalSpinBox.h"
#include "FieldBinder.h"
#include "FormatFloat.h"
#include "Languageconst.h"
#include "MainServices.h"
#include "Messages.h"
#include "MoneyRules.h"
#include "ProgressUnit.h"
#include "RateHistory.h"
#include "RatesUpdater.h"
#include "Refusal.h"
#include "Servis.h"
#include "TextCells.h"
#include "WindowPlacement.h"
#include "uRateFromInet.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtCharts/QChartView>

namespace {

// The rate as the window shows it: every digit kept (up to 12 decimals),
// thousands grouped, no trailing zeros.
class RateSpinBox : public ui::DecimalSpinBox {
public:
    explicit RateSpinBox(QWidget *parent) : ui::DecimalSpinBox(parent)
    {
        setDecimals(12);
        // Zero and negative rates are let through to the rate rule, which
        // corrects them with its message.
        setRange(-1e12, 1e12);
        setButtonSymbols(QAbstractSpinBox::NoButtons);
        setGroupSeparatorShown(false);
    }

protected:
    QString displayForm(double value) const override
    {
        return formatFloat(value, QStringLiteral("0.############"), locale());
    }
};

// These indexes must match the order of the addTab calls in the constructor, because page changes
// and focus are decided by them.
constexpr int RatesPage = 0;
constexpr int ChartPage = 1;

QString notesText()
{
    return QStringLiteral(
        "Первая валюта списка является базовой: её курс всегда равен 1. Базовую валюту можно заменить "
        "на свою собственную, изменив её код и наименование.\n\n"
        "Коды остальных валют должны соответствовать международным кодам (USD, EUR; для российского "
        "рубля RUR, а при получении курсов от National Bank of Moldova - RUB), иначе их курсы не будут "
        "обновляться.\n\n"
        "Команда обновления курсов находится в меню \"Файл\": курсы перечисленных валют пересчитываются "
        "к вашей базовой валюте с учетом номинала.\n\n"
        "Брандмауэр должен разрешать программе доступ в Интернет; прокси-сервер с авторизацией должен "
        "пропускать страницу курсов без неё.");
}

} // namespace

TfmMoney::TfmMoney(TDM &dm, rates::RateServiceSettings settings, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_settings(std::move(settings)), m_rules(std::make_unique<MoneyRules>(dm))
{
    setWindowTitle(QStringLiteral("Валюты"));
    auto *layout = new QVBoxLayout(this);
    auto *menuBar = new QMenuBar(this);
    layout->setMenuBar(menuBar);

    PageControl1 = new QTabWidget(this);
    PageControl1->setTabPosition(QTabWidget::South);
    TabSheet1 = buildRatesPage();
    TabSheet2 = buildChartPage();
    TabSheet3 = buildSettingsPage();
    TabSheet4 = buildNotesPage();
    PageControl1->addTab(TabSheet1, QStringLiteral("Курс валюты"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Диаграмма"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Настройка"));
    PageControl1->addTab(TabSheet4, QStringLiteral("Пояснения!"));
    layout->addWidget(PageControl1);
    // Must follow the page builders and precede the menus below: it hangs actions on the grids,
    // the navigator and the delete button, and creates the actions that the menus are filled with.
    buildMenus();
    QMenu *file = menuBar->addMenu(QStringLiteral("&Файл"));
    file->addAction(aFromInet);
    file->addAction(aPeriodFromInet);
    file->addSeparator();
    file->addAction(NExit);
    QMenu *currency = menuBar->addMenu(QStringLiteral("&Валюта"));
    currency->addActions({aMoneyFirst, aMoneyLast, aMoneyInsert, aMoneyEdit, aMoneyPost, aMoneyCancel});
    currency->addSeparator();
    currency->addAction(aMoneyDelete);
    QMenu *rate = menuBar->addMenu(QStringLiteral("&Курс"));
    rate->addActions({aCurseFirst, aCurseLast, aCurseInsert, aCurseEdit, aCursePost, aCurseCancel});
    rate->addSeparator();
    rate->addAction(aCurseDelete);

    auto *close = new QPushButton(QStringLiteral("&Закрыть"), this);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in an edit could
    // then press this one and close the window.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &TfmMoney::NExitClick);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    layout->addLayout(bottom);

    // Connected after the pages were added, since adding the first tab already changes the current
    // page and would start a save in a half-built window.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        // The chart page takes the title of the currency the user comes from.
        if (page == ChartPage && m_previousPage == RatesPage)
            RefreshChart();
        // The signal names just the new page, so the old one is remembered here for the next
        // switch.
        m_previousPage = page;
        PageControl1Change();
    });

    // If reading fails, the error is shown and the window still opens, with the captions given in
    // buildMenus.
    guarded([this] {
        m_dm.ReopenDataSet(m_dm.Table_Curse.get());
        // Named for the source chosen when the window opens; a change on the
        // settings page shows here the next time.
        const int source = m_rules->bankCheck();
        aFromInet->setText(MoneyRules::todayDownloadCaption(source));
        aPeriodFromInet->setText(MoneyRules::periodDownloadCaption(source));
    });
    // The signals connected earlier report later changes; the state the tables are in now has to
    // be shown once by hand.
    showCurrencyName();
    showSettings();
    // The default size is set before the placement is restored, so that a restored one can replace
    // it.
    resize(820, 540);
    RestoreWindowPlacement(*this, "TfmMoney");
}

// Defined here, where MoneyRules is a complete type, as the unique_ptr needs in order to delete
// it.
TfmMoney::~TfmMoney() = default;

void TfmMoney::buildMenus()
{
    // Makes an action whose command runs inside guarded(), so a refused save or a database error
    // becomes a message and does not escape into Qt's event loop. The command is moved into the
    // connection and lives as long as it does.
    auto action = [this](const QString &text, std::function<void()> command) {
        auto *created = new QAction(text, this);
        connect(created, &QAction::triggered, this,
                [this, command = std::move(command)] { guarded(command); });
        return created;
    };
    aFromInet = action(QStringLiteral("Обновить через интернет"), [this] { aFromInetExecute(); });
    aPeriodFromInet =
        action(QStringLiteral("Курсы валют за период с ЦБ России"), [this] { aPeriodFromInetExecute(); });
    NExit = action(QStringLiteral("&Закрыть"), [this] { NExitClick(); });

    // The actions below keep these references, so both table objects must outlive the window;
    // reopening a table is harmless to them, replacing the object is not.
    db::Table &money = *m_dm.Table_Money;
    db::Table &rates = *m_dm.Table_Curse;
    aMoneyFirst = action(QStringLiteral("К первой"), [&money] { money.first(); });
    aMoneyLast = action(QStringLiteral("К последней"), [&money] { money.last(); });
    aMoneyInsert = action(QStringLiteral("Вставить"), [this, &money] {
        // If the append throws, guarded() catches it and the focus stays where it was.
        money.append();
        EditCode->setFocus();
    });
    aMoneyEdit = action(QStringLiteral("Изменить"), [&money] { money.edit(); });
    aMoneyPost = action(QStringLiteral("Сохранить"), [&money] {
        // The menu command can be chosen at any time, so it does nothing when no edit is open. The
        // three similar commands below follow the same rule.
        if (money.isEditing())
            money.post();
    });
    aMoneyCancel = action(QStringLiteral("Отменить"), [&money] {
        if (money.isEditing())
            money.cancel();
    });
    aMoneyDelete = action(QStringLiteral("Удалить"), [this] { DelValute(); });

    aCurseFirst = action(QStringLiteral("К первой"), [&rates] { rates.first(); });
    aCurseLast = action(QStringLiteral("К последней"), [&rates] { rates.last(); });
    aCurseInsert = action(QStringLiteral("Вставить"), [this] { DataSetInsert2Execute(); });
    aCurseEdit = action(QStringLiteral("Изменить"), [&rates] {
        // An empty history has no row to change.
        if (!rates.isEmpty())
            rates.edit();
    });
    aCursePost = action(QStringLiteral("Сохранить"), [&rates] {
        if (rates.isEditing())
            rates.post();
    });
    aCurseCancel = action(QStringLiteral("Отменить"), [&rates] {
        if (rates.isEditing())
            rates.cancel();
    });
    aCurseDelete = action(QStringLiteral("Удалить"), [this] { NDeleteClick(); });

    // The grid's own actions become its pop-up menu. Deleting is left out of both pop-ups; it is
    // reached from the menu bar and, for rates, from the button beside the navigator.
    GridMoney->setContextMenuPolicy(Qt::ActionsContextMenu);
    GridMoney->addActions({aMoneyFirst, aMoneyLast, aMoneyInsert, aMoneyEdit, aMoneyPost, aMoneyCancel});
    GridCurse->setContextMenuPolicy(Qt::ActionsContextMenu);
    GridCurse->addActions({aCurseFirst, aCurseLast, aCurseInsert, aCurseEdit, aCursePost, aCurseCancel});

    // A new rate is appended and typed at once.
    TabSheet1->findChild<ui::GridNavigator *>(QStringLiteral("CurseNavigator"))
        ->setCommand(ui::NavigatorButton::Insert, aCurseInsert);
    // The button triggers the action and does not call the deletion itself, so it gets the same
    // question and error handling as the menu.
    connect(btnDeleteRate, &QPushButton::clicked, aCurseDelete, &QAction::trigger);
}

QWidget *TfmMoney::buildRatesPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(buildCurrencyList(page), 4);
    layout->addWidget(buildRatePanel(page), 7);
    // Needs both halves of the page: it connects to the selection model of the rate grid, which
    // exists once the grid has its model.
    connectRatePanel();
    return page;
}

QVBoxLayout *TfmMoney::buildCurrencyList(QWidget *page)
{
    auto *left = new QVBoxLayout;
    GridMoney = new QTableView(page);
    m_moneyModel = new ui::DatasetModel(m_dm.DS_Money, this);
    m_moneyModel->setColumns({QStringLiteral("CODE"), QStringLiteral("DESCR")});
    GridMoney->setModel(m_moneyModel);
    GridMoney->setItemDelegate(new ui::TextCellDelegate(GridMoney));
    GridMoney->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridMoney->setSelectionMode(QAbstractItemView::SingleSelection);
    GridMoney->verticalHeader()->hide();
    GridMoney->horizontalHeader()->setStretchLastSection(true);
    m_moneyModel->followCurrentRow(GridMoney);
    m_moneyModel->showNewRow(true);
    left->addWidget(GridMoney);
    // A new currency is typed in the grid's new row or here.
    EditCode = new QLineEdit(page);
    EditDescr = new QLineEdit(page);
    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(EditCode, 1);
    codeRow->addWidget(EditDescr, 3);
    left->addLayout(codeRow);
    // Bound to the same data source as the grid, so the two edits and the grid show and change one
    // current row.
    m_moneyBinder = new ui::FieldBinder(m_dm.DS_Money, this);
    m_moneyBinder->bind(EditCode, QStringLiteral("CODE"));
    m_moneyBinder->bind(EditDescr, QStringLiteral("DESCR"));
    return left;
}

QGroupBox *TfmMoney::buildRatePanel(QWidget *page)
{
    auto *group = new QGroupBox(QStringLiteral(" Курс "), page);
    auto *right = new QVBoxLayout(group);
    LabelName1 = new QLabel(group);
    LabelName2 = new QLabel(group);
    QFont bold = LabelName1->font();
    bold.setBold(true);
    LabelName1->setFont(bold);
    right->addWidget(LabelName1);
    right->addWidget(LabelName2);
    btnDeleteRate = new QPushButton(QStringLiteral("Удалить"), group);
    btnDeleteRate->setAutoDefault(false);
    // The row takes its place above the edits now, while the navigator is put in at its front
    // later, because it needs the rate grid.
    auto *navigatorRow = new QHBoxLayout;
    navigatorRow->addWidget(btnDeleteRate);
    right->addLayout(navigatorRow);
    EditCurs = new RateSpinBox(group);
    EditDate = new ui::DateBox(group);
    EditDate->setCalendarPopup(true);
    EditDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    auto *editRow = new QHBoxLayout;
    editRow->addWidget(EditCurs, 2);
    editRow->addWidget(EditDate, 1);
    right->addLayout(editRow);
    // The rate and date edits work on the current row of the rate table, which followRateRow keeps
    // in step with the row marked in the grid.
    m_curseBinder = new ui::FieldBinder(m_dm.DS_Curse, this);
    m_curseBinder->bind(EditCurs, QStringLiteral("Curs"));
    m_curseBinder->bind(EditDate, QStringLiteral("Date"));

    GridCurse = new QTableView(group);
    m_curseModel = new ui::DatasetModel(m_dm.DS_Curse, this);
    m_curseModel->setColumns({QStringLiteral("Curs"), QStringLiteral("Date")});
    // The rate table keeps the rates newest first and reads the pages the
    // grid shows: the grid sorts nothing itself, which would read them all.
    GridCurse->setModel(m_curseModel);
    GridCurse->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridCurse->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridCurse->setSelectionMode(QAbstractItemView::SingleSelection);
    GridCurse->verticalHeader()->hide();
    GridCurse->horizontalHeader()->setStretchLastSection(true);
    right->addWidget(GridCurse, 1);
    // The rate navigator: insert, edit, save, cancel, each enabled in the
    // state of the rate table it applies to.
    using ui::NavigatorButton;
    auto *navigator = new ui::GridNavigator(
        GridCurse,
        {NavigatorButton::Insert, NavigatorButton::Edit, NavigatorButton::Post, NavigatorButton::Cancel},
        group);
    // buildMenus looks the navigator up by this name and uses the result without a test, so the
    // two names must stay the same.
    navigator->setObjectName(QStringLiteral("CurseNavigator"));
    navigator->setDataSource(m_dm.DS_Curse);
    navigatorRow->insertWidget(0, navigator, 1);
    return group;
}

void TfmMoney::connectRatePanel()
{
    // A row chosen in the grid becomes the table's current row. When the table is already on that
    // row nothing is done, which keeps the grid and the table from moving each other in a circle.
    connect(GridCurse->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                db::Dataset *rates = m_dm.Table_Curse.get();
                if (!current.isValid() || !rates || !rates->isActive() ||
                    current.row() == rates->currentRow())
                    return;
                // While a deleted rate leaves the grid the view moves its
                // current row off it, naming a row of the grid as it was:
                // the rate table, which has let the rate go already, stays
                // on the one it took (the next) and the grid follows it.
                if (m_curseModel->rowCount() != rates->recordCount())
                    return;
                // Moving the table can throw, so the error is turned into a message here. The row
                // number is copied into the command.
                guarded([rates, row = current.row()] { rates->setCurrentRow(row); });
            });
    // The other direction: when the table moves or is read anew, the grid's mark goes after it.
    connect(m_dm.DS_Curse, &db::DataSource::scrolled, this, [this] { followRateRow(); });
    connect(m_dm.DS_Curse, &db::DataSource::dataSetChanged, this, [this] { followRateRow(); });
    // A rate saved by any of the window's ways (its commands, the navigator)
    // tells what the rate rule corrected as soon as the save is done.
    connect(m_dm.DS_Curse, &db::DataSource::stateChanged, this, [this] {
        if (!m_dm.Table_Curse->isEditing())
            ShowRateNotices(m_dm);
    });
    // A braced list in a loop needs one pointer type, so these two signals share it and the others
    // are connected one by one.
    for (auto signal : {&db::DataSource::scrolled, &db::DataSource::recordChanged}) {
        connect(m_dm.DS_Money, signal, this, [this] { showCurrencyName(); });
    }
    connect(m_dm.DS_Money, &db::DataSource::dataSetChanged, this, [this] { showCurrencyName(); });
    // A currency being added or renamed is named above its rates as it is
    // typed, not with the name of the row the insert started from.
    connect(m_dm.DS_Money, &db::DataSource::stateChanged, this, [this] { showCurrencyName(); });
    connect(m_dm.DS_Money, &db::DataSource::fieldChanged, this, [this] { showCurrencyName(); });
}

// Puts the grid's mark on the rate table's current row without telling the table about it. Does
// nothing when the table is closed, has no current row, or the grid already stands there.
void TfmMoney::followRateRow()
{
    db::Dataset *rates = m_dm.Table_Curse.get();
    if (!rates || !rates->isActive() || rates->currentRow() < 0)
        return;
    const QModelIndex shown = m_curseModel->index(rates->currentRow(), 0);
    if (!shown.isValid() || GridCurse->currentIndex().row() == shown.row())
        return;
    // Without this the new mark would come back through currentRowChanged as if the user had
    // chosen the row.
    const QSignalBlocker quiet(GridCurse->selectionModel());
    GridCurse->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    // The view also learns of a new mark through the signals held back above, so it has to be
    // redrawn by hand.
    GridCurse->viewport()->update();
}

QWidget *TfmMoney::buildChartPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_chart = new QChart;
    m_chart->setLocalizeNumbers(true); // rates on the axis with a decimal comma
    m_chart->setLocale(programLocale());
    m_chart->setTitle(QStringLiteral("Курс валюты"));
    m_chart->legend()->hide();
    Series = new QLineSeries(m_chart);
    Series->setName(QStringLiteral("Курс"));
    // The series and both axes must belong to the chart before attachAxis can join them, so the
    // attaching comes last.
    m_chart->addSeries(Series);
    auto *dates = new QDateTimeAxis(m_chart);
    dates->setFormat(QStringLiteral("dd.MM.yyyy"));
    auto *values = new QValueAxis(m_chart);
    values->setLabelFormat(QStringLiteral("%.2f"));
    m_chart->addAxis(dates, Qt::AlignBottom);
    m_chart->addAxis(values, Qt::AlignLeft);
    Series->attachAxis(dates);
    Series->attachAxis(values);
    ChartView = new QChartView(m_chart, page); // the view owns the chart
    layout->addWidget(ChartView);
    return page;
}

QWidget *TfmMoney::buildSettingsPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *group = new QGroupBox(QStringLiteral("Банк предоставляющий курсы"), page);
    auto *groupLayout = new QVBoxLayout(group);
    BankCheck = new QButtonGroup(this);
    auto *russian =
        new QRadioButton(QStringLiteral("Центробанк РОССИИ (курсы обновляемые ежедневно)"), group);
    auto *moldovan = new QRadioButton(QStringLiteral("National Bank of Moldova"), group);
    // The button ids are the values stored in "BankCheck": idClicked writes the id to the field,
    // and showSettings finds the button by it.
    BankCheck->addButton(russian, 0);
    BankCheck->addButton(moldovan, 1);
    groupLayout->addWidget(russian);
    groupLayout->addWidget(moldovan);
    layout->addWidget(group);

    auto *save = new QPushButton(QStringLiteral("Сохранить"), page);
    auto *cancel = new QPushButton(QStringLiteral("Отменить"), page);
    for (QPushButton *button : {save, cancel})
        button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();

    // idClicked comes from a user's click and not from setChecked, so showing the stored source
    // does not open an edit.
    connect(BankCheck, &QButtonGroup::idClicked, this, [this](int source) {
        guarded([this, source] {
            // The choice stays a pending edit of the settings row until it is saved, cancelled or
            // posted by a page change.
            if (m_dm.DS_FInfo->edit())
                m_dm.Table_FirmInfo->setValue(QStringLiteral("BankCheck"), source);
        });
    });
    connect(save, &QPushButton::clicked, this, [this] {
        guarded([this] {
            if (m_dm.Table_FirmInfo->isEditing())
                m_dm.Table_FirmInfo->post();
        });
    });
    // Cancelling brings the stored source back, and the table's signals below let showSettings
    // mark its button again.
    connect(cancel, &QPushButton::clicked, this, [this] {
        guarded([this] {
            if (m_dm.Table_FirmInfo->isEditing())
                m_dm.Table_FirmInfo->cancel();
        });
    });
    for (auto signal : {&db::DataSource::dataSetChanged, &db::DataSource::stateChanged})
        connect(m_dm.DS_FInfo, signal, this, [this] { showSettings(); });
    connect(m_dm.DS_FInfo, &db::DataSource::recordChanged, this, [this] { showSettings(); });
    return page;
}

QWidget *TfmMoney::buildNotesPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *text = new QPlainTextEdit(notesText(), page);
    text->setReadOnly(true);
    layout->addWidget(text);
    return page;
}

void TfmMoney::showCurrencyName()
{
    db::Table *money = m_dm.Table_Money.get();
    // The editing test comes in for a first currency being typed into an empty table: it has a
    // name to show before the table counts a row. With no row at all both labels are emptied.
    const QString name = money && money->isActive() && (money->isEditing() || !money->isEmpty())
                             ? money->fieldByName(QStringLiteral("DESCR")).asString()
                             : QString();
    LabelName1->setText(name);
    LabelName2->setText(name);
}

void TfmMoney::showSettings()
{
    db::Table *settings = m_dm.Table_FirmInfo.get();
    // With no settings row to read, the buttons keep the mark they have.
    if (!settings || !settings->isActive() || (settings->isEmpty() && !settings->isEditing()))
        return;
    // There are two buttons, so a stored value other than 0 marks the second.
    const int source = settings->fieldByName(QStringLiteral("BankCheck")).asInt() == 0 ? 0 : 1;
    const QSignalBlocker quiet(BankCheck);
    if (QAbstractButton *button = BankCheck->button(source))
        button->setChecked(true);
}

// Runs a command of the window and reports its failure. The order of the handlers matters:
// SilentAbort comes first because it must not bring up an error box, DbError next because it has
// its own message, and other standard exceptions last with their what() text. The caller is not
// told of the failure, so steps that depend on success belong inside the command.
void TfmMoney::guarded(const std::function<void()> &command)
{
    try {
        command();
    } catch (const db::SilentAbort &abort) {
        ui::showIfRefusal(abort);
    } catch (const db::DbError &error) {
        msg::error(error.message());
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
    }
    // What the rate rule corrected in a save that then failed.
    ShowRateNotices(m_dm);
}

void TfmMoney::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

// Runs each time the window is shown. Edits still pending from before are saved as on a page
// change, and the currency grid gets the focus if its page is in front.
void TfmMoney::FormActivate()
{
    PageControl1Change();
    if (PageControl1->currentIndex() == RatesPage)
        GridMoney->setFocus();
}

void TfmMoney::PageControl1Change()
{
    // Currency and rate go before the settings row, and a failure in the first call skips the
    // second. The page has already changed by then and is not turned back.
    guarded([this] {
        m_rules->postPending();
        m_rules->postSettingsEdit();
    });
}

// Draws the saved rates of the current currency and fits both axes to them. The constructor calls
// it when the user goes from the rates page straight to the chart.
void TfmMoney::RefreshChart()
{
    TSaveCursor busy;
    guarded([this] {
        db::Table &rates = *m_dm.Table_Curse;
        // The history is read from the database below, so a rate still being typed must be saved
        // first or it would be absent from the line.
        if (rates.isEditing())
            rates.post();
        db::Table &money = *m_dm.Table_Money;
        m_chart->setTitle(QStringLiteral("Изменение курса валюты: ") +
                          money.fieldByName(QStringLiteral("DESCR")).asString());
        // The whole history is drawn: read from the engine in date order,
        // not through the rate table, which holds only the pages it shows.
        QList<QPointF> points;
        // A currency still being inserted has no saved history to read, so its chart is empty.
        const bool saved = money.isActive() && !money.isEmpty() && money.state() != db::DatasetState::Insert;
        if (saved) {
            const int currency = money.fieldByName(QStringLiteral("ID")).asInt();
            // The date axis counts in milliseconds since the epoch, so each date becomes midnight
            // of its day in that unit.
            for (const datastore::RatePoint &point :
                 datastore::RateHistory(m_dm.database()).ratesOf(currency))
                points.append(
                    QPointF(double(QDateTime(point.date, QTime(0, 0)).toMSecsSinceEpoch()), point.rate));
        }
        // Done for an empty list too, which clears the line of the currency shown before.
        Series->replace(points);
        // A line through one point draws nothing: the only rate shows as its point.
        Series->setPointsVisible(points.size() == 1);
        // Without points there is no lowest or highest rate to read below; the axes keep their old
        // ranges.
        if (points.isEmpty())
            return;
        // Just the rates need a search: the points come in date order, so the first and last give
        // the ends of the date axis.
        const auto [low, high] = std::minmax_element(
            points.begin(), points.end(), [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
        const auto axes = m_chart->axes();
        for (QAbstractAxis *axis : axes) {
            if (auto *dates = qobject_cast<QDateTimeAxis *>(axis)) {
                // A single rate would give an axis that begins and ends on one day, so a day is
                // added to its end.
                dates->setRange(QDateTime::fromMSecsSinceEpoch(qint64(points.first().x())),
                                QDateTime::fromMSecsSinceEpoch(qint64(points.last().x()))
                                    .addDays(points.size() == 1 ? 1 : 0));
            } else if (auto *values = qobject_cast<QValueAxis *>(axis)) {
                // At least a kopeck between the axis' five labels, so that a
                // flat history is not labelled with one figure five times.
                const double margin = qMax((high->y() - low->y()) * 0.05, 0.02);
                // Rates from 90 to 92 get a margin of 0.1 and an axis from 89.9 to 92.1. A flat
                // rate of 1 gets 0.02 and an axis from 0.98 to 1.02, whose five labels are 0.01
                // apart.
                values->setRange(low->y() - margin, high->y() + margin);
            }
        }
    });
}

void TfmMoney::DataSetInsert2Execute()
{
    m_dm.Table_Curse->append();
    // The menu can start an insert from another page, where the rate edit is hidden and could not
    // take the focus.
    if (PageControl1->currentIndex() == RatesPage)
        EditCurs->setFocus();
}

// Asks before deleting the current rate. The first test also guards the question, which reads the
// name and date from the current rows.
void TfmMoney::NDeleteClick()
{
    if (!m_rules->canDeleteRate())
        return;
    if (msg::okCancel(m_rules->deleteRateQuestion()) != ui::PromptButton::Ok)
        return;
    m_rules->deleteRate();
}

void TfmMoney::DelValute()
{
    if (!m_rules->canDeleteCurrency())
        return;
    if (msg::okCancel(m_rules->deleteCurrencyQuestion()) != ui::PromptButton::Ok)
        return;
    // Redraws the window at once, where the closed question stood, since the deletion holds up the
    // event loop.
    repaint();
    MoneyRules::Deletion outcome;
    {
        // The inner block ends the busy state before the refusal message can wait for the user.
        TSaveCursor busy;
        outcome = m_rules->deleteCurrency();
    }
    if (outcome == MoneyRules::Deletion::Refused)
        msg::forbidden(MoneyRules::inUseMessage());
}

void TfmMoney::aFromInetExecute()
{
    RatesUpdater(m_dm, m_settings).GetCurrencyFromInet();
    m_dm.ReopenDataSet(m_dm.Table_Curse.get());
    // Reached when the download and the reopening did not throw. The flag makes closeWindow
    // recompute the project balances.
    m_dm.RatesChanged = true;
}

void TfmMoney::aPeriodFromInetExecute()
{
    // Set before the dialog runs, unlike in aFromInetExecute, so the balances are recomputed on
    // closing even if the dialog is cancelled or a later step throws.
    m_dm.RatesChanged = true;
    {
        TSaveCursor busy;
        // The window can also run without a main window, and the saving step is then left out.
        if (m_dm.main)
            m_dm.main->SaveData(false);
    }
    {
        // The block destroys the dialog before the rate table is reopened. A set runPeriodDialog
        // receives the dialog in place of the modal run.
        TfmRateFromInet dialog(m_dm, m_settings, this);
        if (runPeriodDialog)
            runPeriodDialog(dialog);
        else
            dialog.exec();
        repaint();
    }
    m_dm.ReopenDataSet(m_dm.Table_Curse.get());
}

void TfmMoney::NExitClick()
{
    // Closing a visible QDialog goes through reject() to done(), so the button, the menu and the
    // window frame share the closing work there.
    close();
}

void TfmMoney::FormClose()
{
    TSaveCursor busy;
    // An error while saving or recomputing is shown and goes no further, so the window placement
    // is still stored and the window still closes.
    guarded([this] {
        ProgressWindow progress(QStringLiteral("Проверки..."));
        m_rules->closeWindow(progress.report());
    });
    SaveWindowPlacement(*this, "TfmMoney");
}

void TfmMoney::done(int result)
{
    if (!m_closed) {
        // Set before FormClose, whose progress window and messages may let events in: a second
        // call of done() meanwhile must not start the closing work again.
        m_closed = true;
        FormClose();
    }
    QDialog::done(result);
}
