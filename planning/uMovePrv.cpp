#include "uMovePrv.h"

#include "AppPaths.h"
#include "CommandBoundary.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "DateBox.h"
#include "EditNOpRules.h"
#include "FieldBinder.h"
#include "IniFile.h"
#include "Languageconst.h"
#include "MainServices.h"
#include "MemTable.h"
#include "Messages.h"
#include "NOpClientUnit.h"
#include "PostingWidgets.h"
#include "Refusal.h"
#include "Servis.h"
#include "TreeComboBox.h"
#include "TreeLookup.h"
#include "WindowPlacement.h"
#include "uCommentsList.h"
#include "uProvide.h"
#include "uSelectDolg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char *const MovePrvSection = "TfmMovePrv";

QString moveName(const char *text)
{
    return QString::fromLatin1(text);
}

using postingwidgets::command;

// The rows grid: the row kind as its word.
class RowsProxy : public QIdentityProxyModel {
public:
    RowsProxy(ui::DatasetModel *rows, QObject *parent) : QIdentityProxyModel(parent), m_rows(rows)
    {
        setSourceModel(rows);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.column() == m_rows->columnOf(moveName("Image_Type")) && role == Qt::DisplayRole) {
            static const QStringList kinds{QString(),
                                           QStringLiteral("Приход"),
                                           QStringLiteral("Расход"),
                                           QStringLiteral("Перемещение"),
                                           QStringLiteral("Дебет"),
                                           QStringLiteral("Кредит")};
            return kinds.value(QIdentityProxyModel::data(index, role).toInt());
        }
        if (role == Qt::ForegroundRole && index.column() == m_rows->columnOf(moveName("Image_Type"))) {
            const int kind = QIdentityProxyModel::data(index, Qt::DisplayRole).toInt();
            return kind == 1 || kind == 4 ? QColor(0, 128, 0) : QColor(128, 0, 0);
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    ui::DatasetModel *m_rows;
};

} // namespace

TfmMovePrv::TfmMovePrv(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmMovePrv"));
    setWindowTitle(QStringLiteral("Свойства проводки"));
    m_rows = std::make_unique<moveprv::PostingRows>(m_dm);
    syncHeader();
    m_rows->load();
    m_rowSource = new db::DataSource(&m_rows->table(), this);
    createCommands();

    QHBoxLayout *bars = buildBars();
    auto *header = new QWidget(this);
    buildHeader(header);
    auto *rowsArea = new QWidget(this);
    buildRows(rowsArea);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addLayout(bars);
    layout->addWidget(rowsArea, 1);
    layout->addLayout(buildBottom());
    resize(1120, 660);

    restoreOptions();
    wireCommands();
    applyEditLock();
}

TfmMovePrv::~TfmMovePrv()
{
    if (m_dm.ds_tPrvList)
        m_dm.ds_tPrvList->setAutoEdit(true);
}

// The window's commands with their keys and pictures.
void TfmMovePrv::createCommands()
{
    aGenerate =
        command(this, "aGenerate", QStringLiteral("Генерировать проводку"),
                QStringLiteral("Генерировать проводку по сценарию"), QKeySequence(QStringLiteral("Ctrl+G")));
    aOK = command(this, "aOK", QStringLiteral("OK"), {}, QKeySequence(QStringLiteral("Ctrl+Return")));
    btEdit = command(this, "btEdit", QStringLiteral("Редактировать"));
    btEdit->setCheckable(true);
    DataSetInsert1 = command(this, "DataSetInsert1", QStringLiteral("Новая строка"),
                             QStringLiteral("Новая строка в проводке"));
    DataSetDelete1 = command(this, "DataSetDelete1", QStringLiteral("Удалить"));
    DataSetDeleteALL =
        command(this, "DataSetDeleteALL", QStringLiteral("Очистить"), QStringLiteral("Очистить проводку"));
    aDeletePrv = command(this, "aDeletePrv", QStringLiteral("Удалить проводку"),
                         QStringLiteral("Удалить всю проводку"));
    btMemo = command(this, "btMemo", QStringLiteral("Панель примечания к проводке"));
    btMemo->setCheckable(true);
    DataSetPost1 = command(this, "DataSetPost1", QStringLiteral("Сохранить изменения"));
    DataSetCancel1 = command(this, "DataSetCancel1", QStringLiteral("Отменить изменения"));
    aSelectPrv = command(this, "aSelectPrv", QStringLiteral("Выбрать проводку"));
    aSetClient = command(this, "aSetClient", QStringLiteral("Выбрать клиента"), {}, QKeySequence(Qt::Key_F4));
    Action_focus_to_Memo = command(this, "Action_focus_to_Memo", QStringLiteral("Memo"), {},
                                   QKeySequence(QStringLiteral("Alt+3")));
    const QStyle *look = style();
    aGenerate->setIcon(look->standardIcon(QStyle::SP_BrowserReload));
    DataSetInsert1->setIcon(look->standardIcon(QStyle::SP_FileIcon));
    DataSetDelete1->setIcon(look->standardIcon(QStyle::SP_TrashIcon));
    DataSetDeleteALL->setIcon(look->standardIcon(QStyle::SP_DialogResetButton));
    aDeletePrv->setIcon(look->standardIcon(QStyle::SP_DialogDiscardButton));
    DataSetPost1->setIcon(look->standardIcon(QStyle::SP_DialogSaveButton));
    DataSetCancel1->setIcon(look->standardIcon(QStyle::SP_DialogCancelButton));
    btEdit->setIcon(look->standardIcon(QStyle::SP_FileDialogDetailedView));
    btMemo->setIcon(look->standardIcon(QStyle::SP_FileDialogInfoView));
    for (QAction *action : {aOK, aSetClient, Action_focus_to_Memo})
        addAction(action);
}

// The frequent commands with their captions; the rarer ones as pictures.
QHBoxLayout *TfmMovePrv::buildBars()
{
    auto *toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->addActions({aGenerate, DataSetInsert1, DataSetDelete1, DataSetDeleteALL, btEdit});
    // The rarer commands as pictures with their hints.
    auto *sideBar = new QToolBar(this);
    sideBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    sideBar->addActions({DataSetPost1, DataSetCancel1, btMemo, aDeletePrv});
    auto *bars = new QHBoxLayout;
    bars->addWidget(toolBar);
    bars->addStretch(1);
    bars->addWidget(sideBar);
    return bars;
}

// The save's options, OK and cancel.
QHBoxLayout *TfmMovePrv::buildBottom()
{
    btOk = new QPushButton(QStringLiteral("ОК"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отменить"), this);
    btCancel->setAutoDefault(false);
    cbAutoGenerate = new QCheckBox(QStringLiteral("Генерировать автоматически"), this);
    cbAutoGenerate->setToolTip(QStringLiteral("Генерировать при сохранении пустой проводки"));
    cbCopyMemo = new QCheckBox(QStringLiteral("Копировать комментарий  в строки"), this);
    cbCopyMemo->setToolTip(QStringLiteral("Копировать комментарий проводки в строки"));
    cbKeepAccounts = new QCheckBox(QStringLiteral("Сохранять счет при регенерации"), this);
    cbKeepAccounts->setToolTip(QStringLiteral("Сохранять счет при регенерации проводки"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(cbAutoGenerate);
    bottom->addWidget(cbCopyMemo);
    bottom->addWidget(cbKeepAccounts);
    bottom->addStretch(1);
    bottom->addWidget(btOk);
    bottom->addWidget(btCancel);
    return bottom;
}

// The options and the window's place as they were left.
void TfmMovePrv::restoreOptions()
{
    const ini::IniFile ini(AppPaths::iniPath());
    const QString section = QString::fromLatin1(MovePrvSection);
    cbKeepDate->setChecked(ini.readBool(section, QStringLiteral("cbKeepDate_Checked"), false));
    cbAutoGenerate->setChecked(ini.readBool(section, QStringLiteral("cbAutoGenerate_Checked"), false));
    cbCopyMemo->setChecked(ini.readBool(section, QStringLiteral("cbCopyMemo_Checked"), false));
    cbKeepAccounts->setChecked(ini.readBool(section, QStringLiteral("cbKeepAccounts_Checked"), false));
    btMemo->setChecked(ini.readBool(section, QStringLiteral("btMemo_Down"), true));
    notePanel->setVisible(btMemo->isChecked());
    RestoreWindowPlacement(*this, MovePrvSection);
}

void TfmMovePrv::wireCommands()
{
    connect(aGenerate, &QAction::triggered, this, &TfmMovePrv::aGenerateExecute);
    connect(aOK, &QAction::triggered, this, [this] { btOkClick(); });
    connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
    connect(btCancel, &QPushButton::clicked, this, &TfmMovePrv::btCancelClick);
    connect(btEdit, &QAction::toggled, editPanel, &QWidget::setVisible);
    connect(DataSetInsert1, &QAction::triggered, this, &TfmMovePrv::DataSetInsert1Execute);
    connect(DataSetDelete1, &QAction::triggered, this, &TfmMovePrv::DataSetDelete1Execute);
    connect(DataSetDeleteALL, &QAction::triggered, this, &TfmMovePrv::DataSetDeleteALLExecute);
    connect(aDeletePrv, &QAction::triggered, this, [this] { aDeletePrvExecute(true); });
    connect(btMemo, &QAction::toggled, notePanel, &QWidget::setVisible);
    connect(DataSetPost1, &QAction::triggered, this, [this] {
        if (canChange() && m_rows->table().isEditing())
            m_rows->table().post();
    });
    connect(DataSetCancel1, &QAction::triggered, this, [this] {
        if (m_rows->table().isEditing())
            m_rows->table().cancel();
    });
    connect(aSelectPrv, &QAction::triggered, this, &TfmMovePrv::aSelectPrvExecute);
    connect(aSetClient, &QAction::triggered, this, &TfmMovePrv::aSetClientExecute);
    connect(Action_focus_to_Memo, &QAction::triggered, this, [this] {
        btMemo->setChecked(true);
        noteMemo->setFocus();
    });
    connect(grid, &QTableView::doubleClicked, btEdit, &QAction::toggle);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->addActions(
        {aGenerate, DataSetInsert1, DataSetDelete1, DataSetDeleteALL, DataSetPost1, DataSetCancel1});
}

void TfmMovePrv::applyEditLock()
{
    const moveprv::PostingHeader current = m_rows->header;
    m_readOnly = moveprv::IsLocked(m_dm, current.date);
    if (m_readOnly) {
        setWindowTitle(editnop::readOnlyCaption());
        btOk->setEnabled(false);
        aGenerate->setEnabled(false);
        DataSetPost1->setEnabled(false);
        aOK->setEnabled(false);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_rowSource->setAutoEdit(false);
        m_dm.ds_tPrvList->setAutoEdit(false);
    }
}

void TfmMovePrv::buildHeader(QWidget *area)
{
    m_headerBinder = new ui::FieldBinder(m_dm.ds_tPrvList, this);
    auto *form = new QGridLayout(area);
    form->setContentsMargins(0, 0, 0, 0);
    form->addLayout(buildDateRow(area), 0, 1);
    form->addWidget(new QLabel(QStringLiteral("Дата:"), area), 0, 0);
    form->addLayout(buildValueRow(area), 0, 3);
    form->addWidget(new QLabel(QStringLiteral("Значение:"), area), 0, 2);
    form->addLayout(buildScenarioRow(area), 1, 1);
    form->addWidget(new QLabel(QStringLiteral("Сценарий:"), area), 1, 0);
    form->addLayout(buildProjectRow(area), 1, 3);
    form->addWidget(new QLabel(QStringLiteral("Проект:"), area), 1, 2);
    form->addLayout(buildClientRow(area), 2, 1);
    form->addWidget(new QLabel(QStringLiteral("Клиент:"), area), 2, 0);
    planCheck = new QCheckBox(QStringLiteral("Планируемая проводка"), area);
    m_headerBinder->bind(planCheck, moveName("PrvPlan"));
    form->addWidget(planCheck, 2, 3);
    form->addWidget(buildNotePanel(area), 3, 0, 1, 4);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);

    for (auto signal : {&db::DataSource::scrolled, &db::DataSource::recordChanged})
        connect(m_dm.ds_tPrvList, signal, this, [this] { showHeader(); });
    connect(m_dm.ds_tPrvList, &db::DataSource::fieldChanged, this, [this] { showHeader(); });
    showHeader();
}

// The date with "today", "now" and keeping it for the next posting.
QHBoxLayout *TfmMovePrv::buildDateRow(QWidget *area)
{
    dateEdit = new ui::DateBox(area);
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    m_headerBinder->bind(dateEdit, moveName("PrvDate"));
    auto *today = new QToolButton(area);
    today->setText(QStringLiteral("Сегодня"));
    auto *now = new QToolButton(area);
    now->setText(QStringLiteral("Сейчас"));
    connect(today, &QToolButton::clicked, this, [this] {
        if (canChange())
            dateEdit->setDate(QDate::currentDate());
    });
    connect(now, &QToolButton::clicked, this, [this] {
        if (canChange())
            dateEdit->setDateTime(QDateTime::currentDateTime());
    });
    cbKeepDate = new QCheckBox(QStringLiteral("Сохранять"), area);
    cbKeepDate->setToolTip(QStringLiteral("Сохранять дату для новой проводки"));
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(dateEdit, 1);
    dateRow->addWidget(today);
    dateRow->addWidget(now);
    dateRow->addWidget(cbKeepDate);
    return dateRow;
}

// The input value and its currency.
QHBoxLayout *TfmMovePrv::buildValueRow(QWidget *area)
{
    valueEdit = postingwidgets::numberBox(area, 4);
    m_headerBinder->bind(valueEdit, moveName("PrvValue"));
    currencyBox = postingwidgets::currencyBox(m_dm, area);
    m_headerBinder->bind(currencyBox, moveName("PrvCurr"));
    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(valueEdit, 1);
    valueRow->addWidget(currencyBox);
    return valueRow;
}

// The scenario with its chooser and variables.
QHBoxLayout *TfmMovePrv::buildScenarioRow(QWidget *area)
{
    scenarioEdit = new QLineEdit(area);
    scenarioEdit->setReadOnly(true);
    m_headerBinder->bind(scenarioEdit, moveName("txtPrv"));
    auto *chooseScenario = new QToolButton(area);
    chooseScenario->setDefaultAction(aSelectPrv);
    auto *variables = new QToolButton(area);
    variables->setText(QStringLiteral("Переменные"));
    connect(variables, &QToolButton::clicked, this, &TfmMovePrv::variablesClick);
    auto *scenarioRow = new QHBoxLayout;
    scenarioRow->addWidget(scenarioEdit, 1);
    scenarioRow->addWidget(chooseScenario);
    scenarioRow->addWidget(variables);
    return scenarioRow;
}

// The project with its chooser and clearing.
QHBoxLayout *TfmMovePrv::buildProjectRow(QWidget *area)
{
    projectEdit = new QLineEdit(area);
    projectEdit->setReadOnly(true);
    m_headerBinder->bind(projectEdit, moveName("txt_defProject"));
    auto *chooseProject = new QToolButton(area);
    chooseProject->setText(QStringLiteral("..."));
    chooseProject->setToolTip(QStringLiteral("Выбрать проект"));
    auto *clearProject = new QToolButton(area);
    clearProject->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    clearProject->setToolTip(QStringLiteral("Очистить"));
    connect(chooseProject, &QToolButton::clicked, this, [this] { setProjectClick(false); });
    connect(clearProject, &QToolButton::clicked, this, [this] { setProjectClick(true); });
    // The projects' tree beside them: a project picked there at once.
    projectBox = ui::makeTreeLookup(area, m_dm.ds_tblDolg, moveName("Id_Dolg"), moveName("Dolg_Text_Thema"));
    projectBox->setNoKey(-1);
    projectBox->setFoldersSelectable(false);
    connect(projectBox, &ui::TreeComboBox::keyChosen, this, [this](int key) {
        if (!canChange())
            return;
        editPosting();
        posting().setValue(moveName("Id_Prj"), key);
    });
    auto *projectRow = new QHBoxLayout;
    projectRow->addWidget(projectEdit, 1);
    projectRow->addWidget(chooseProject);
    projectRow->addWidget(clearProject);
    projectRow->addWidget(projectBox, 1);
    return projectRow;
}

// The client box and its directory.
QHBoxLayout *TfmMovePrv::buildClientRow(QWidget *area)
{
    clientBox =
        ui::makeTreeLookup(area, m_dm.DS_NOP_Client, QStringLiteral("ID_CLIENT_NOP"), moveName("Name"));
    connect(clientBox, &ui::TreeComboBox::keyChosen, this, [this](int key) {
        if (!canChange())
            return;
        editPosting();
        posting().setValue(moveName("Id_Client"), key);
    });
    auto *clientButton = new QToolButton(area);
    clientButton->setDefaultAction(aSetClient);
    auto *clientRow = new QHBoxLayout;
    clientRow->addWidget(clientBox, 1);
    clientRow->addWidget(clientButton);
    return clientRow;
}

// The posting's note with the typical comments.
QWidget *TfmMovePrv::buildNotePanel(QWidget *area)
{
    notePanel = new QGroupBox(QStringLiteral(" Примечание к проводке "), area);
    auto *noteLayout = new QHBoxLayout(notePanel);
    noteMemo = new QPlainTextEdit(notePanel);
    noteMemo->setMaximumHeight(60);
    new postingwidgets::MemoBinding(noteMemo, m_dm.ds_tPrvList, moveName("PrvMemo"));
    mpComment = new TypicalCommentMenu(
        m_dm, 3, [this] { return noteMemo->toPlainText(); },
        [this](const QString &text) {
            if (!canChange())
                return;
            editPosting();
            posting().setValue(moveName("PrvMemo"), text);
        },
        this);
    auto *comments = new QToolButton(notePanel);
    comments->setText(QStringLiteral("Типовые\r\nкомментарии:  "));
    comments->setMenu(mpComment);
    comments->setPopupMode(QToolButton::InstantPopup);
    noteLayout->addWidget(comments);
    noteLayout->addWidget(noteMemo, 1);
    return notePanel;
}

void TfmMovePrv::showHeader()
{
    const db::Table &row = posting();
    if (!row.isActive() || (row.isEmpty() && !row.isEditing()))
        return;
    clientBox->setCurrentKey(row.fieldByName(moveName("Id_Client")).asInt());
    const int project = row.fieldByName(moveName("Id_Prj")).asInt();
    projectBox->setCurrentKey(project > 0 ? project : -1);
}

void TfmMovePrv::buildRows(QWidget *area)
{
    auto *layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildGrid(area), 1);
    layout->addWidget(buildEditPanel(area));

    connect(m_rowSource, &db::DataSource::scrolled, this, [this] { showRowState(); });
    connect(m_rowSource, &db::DataSource::recordChanged, this, [this] { showRowState(); });
    connect(m_rowSource, &db::DataSource::dataSetChanged, this, [this] { showRowState(); });
    connect(m_rowSource, &db::DataSource::fieldChanged, this, [this] { showRowState(); });
    connect(btEdit, &QAction::toggled, this, [this](bool) { showRowState(); });
    showRowState();
}

// The operation rows of the posting.
QTableView *TfmMovePrv::buildGrid(QWidget *area)
{
    m_rowModel = new ui::DatasetModel(m_rowSource, this);
    m_rowModel->setColumns({moveName("Image_Type"), moveName("SchetText"), moveName("NOpText"),
                            moveName("IN"), moveName("OUT"), moveName("ValutaText"), moveName("txtProject"),
                            moveName("MEMO"), moveName("Art_PrvDetail")});
    const QStringList headers{
        QStringLiteral("Тип"),    QStringLiteral("Счет"),       QStringLiteral("Статья"),
        QStringLiteral("Доход"),  QStringLiteral("Расход"),     QStringLiteral("Валюта"),
        QStringLiteral("Проект"), QStringLiteral("Примечание"), QStringLiteral("№")};
    for (int column = 0; column < headers.size(); ++column) {
        if (db::Field *field = m_rowModel->fieldAt(column)) {
            field->setDisplayLabel(headers[column]);
            if (field->name() == QLatin1String("IN") || field->name() == QLatin1String("OUT"))
                field->setDisplayFormat(QStringLiteral(",0.00"));
        }
    }
    grid = new QTableView(area);
    grid->setObjectName(QStringLiteral("cxGrid1"));
    grid->setModel(new RowsProxy(m_rowModel, this));
    m_rowModel->followCurrentRow(grid);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(false);
    grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    for (const auto &[column, width] :
         {std::pair{0, 64}, {1, 120}, {3, 90}, {4, 90}, {5, 55}, {6, 90}, {7, 80}, {8, 36}})
        grid->setColumnWidth(column, width);
    return grid;
}

// The current row's editors: its account, article, amounts, currency and
// project, and its note.
QWidget *TfmMovePrv::buildEditPanel(QWidget *area)
{
    editPanel = new QGroupBox(QStringLiteral("Панель редактирования"), area);
    editPanel->setVisible(false);
    m_rowBinder = new ui::FieldBinder(m_rowSource, this);
    auto *tabs = new QTabWidget(editPanel);
    tabs->addTab(buildRowInfoPage(tabs), QStringLiteral("Инф."));
    auto *rowMemo = new QPlainTextEdit(tabs);
    new postingwidgets::MemoBinding(rowMemo, m_rowSource, moveName("MEMO"));
    auto *memoPage = new QWidget(tabs);
    auto *memoLayout = new QVBoxLayout(memoPage);
    memoLayout->addWidget(new QLabel(QStringLiteral(" Примечание к строке проводки"), memoPage));
    memoLayout->addWidget(rowMemo, 1);
    tabs->addTab(memoPage, QStringLiteral("Прим."));
    auto *panelLayout = new QVBoxLayout(editPanel);
    panelLayout->addWidget(tabs);
    editPanel->setMinimumWidth(300);
    return editPanel;
}

QWidget *TfmMovePrv::buildRowInfoPage(QWidget *tabs)
{
    auto *info = new QWidget(tabs);
    auto *form = new QFormLayout(info);
    m_rowAccount = ui::makeTreeLookup(info, m_dm.DS_Schet, moveName("ID"), moveName("SchetName"));
    m_rowArticle = ui::makeTreeLookup(info, m_dm.DS_NOP, moveName("ID_NOP"), moveName("DESCR"));
    auto setRowKey = [this](const char *field, int key) {
        if (!canChange())
            return;
        db::MemTable &rows = m_rows->table();
        if (rows.isEmpty() && !rows.isEditing())
            return;
        if (!rows.isEditing())
            rows.edit();
        rows.setValue(moveName(field), key);
    };
    connect(m_rowAccount, &ui::TreeComboBox::keyChosen, this,
            [setRowKey](int key) { setRowKey("Schet", key); });
    connect(m_rowArticle, &ui::TreeComboBox::keyChosen, this,
            [setRowKey](int key) { setRowKey("ID_NOP", key); });
    form->addRow(QStringLiteral("Счет"), m_rowAccount);
    form->addRow(QStringLiteral("Статья"), m_rowArticle);
    auto *income = postingwidgets::numberBox(info, 4);
    auto *expense = postingwidgets::numberBox(info, 4);
    m_rowBinder->bind(income, moveName("IN"));
    m_rowBinder->bind(expense, moveName("OUT"));
    form->addRow(QStringLiteral("Доход"), income);
    form->addRow(QStringLiteral("Расход"), expense);
    auto *rowCurrency = postingwidgets::currencyBox(m_dm, info);
    m_rowBinder->bind(rowCurrency, moveName("Valuta"));
    connect(rowCurrency, &QComboBox::activated, this, [this] {
        db::MemTable &rows = m_rows->table();
        if (!canChange() || (rows.isEmpty() && !rows.isEditing()))
            return;
        if (!rows.isEditing())
            rows.edit();
        rows.setValue(moveName("Curs"), m_dm.GetRateOnDate(rows.fieldByName(moveName("Valuta")).asInt(),
                                                           rows.fieldByName(moveName("DATE_M")).asDate()));
        showRowState();
    });
    form->addRow(QStringLiteral("Валюта"), rowCurrency);
    rateEdit = postingwidgets::numberBox(info, 4);
    m_rowBinder->bind(rateEdit, moveName("Curs"));
    rateLabel = new QLabel(QStringLiteral("Курс"), info);
    form->addRow(rateLabel, rateEdit);
    m_rowOwnProject = new QCheckBox(QStringLiteral("Проект"), info);
    m_rowBinder->bind(m_rowOwnProject, moveName("CS"));
    m_rowProject =
        ui::makeTreeLookup(info, m_dm.ds_tblDolg, moveName("Id_Dolg"), moveName("Dolg_Text_Thema"));
    connect(m_rowProject, &ui::TreeComboBox::keyChosen, this,
            [setRowKey](int key) { setRowKey("SysTag1", key); });
    connect(m_rowOwnProject, &QCheckBox::toggled, m_rowProject, &QWidget::setVisible);
    form->addRow(m_rowOwnProject, m_rowProject);
    return info;
}

void TfmMovePrv::showRowState()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    const db::MemTable &rows = m_rows->table();
    const bool filled = rows.isActive() && (!rows.isEmpty() || rows.isEditing());
    const int currency = filled ? rows.fieldByName(moveName("Valuta")).asInt() : 0;
    rateLabel->setVisible(currency != 1 && currency != 0);
    rateEdit->setVisible(currency != 1 && currency != 0);
    m_rowAccount->setCurrentKey(filled ? rows.fieldByName(moveName("Schet")).asInt() : -1);
    m_rowArticle->setCurrentKey(filled ? rows.fieldByName(moveName("ID_NOP")).asInt() : -1);
    m_rowProject->setCurrentKey(filled ? rows.fieldByName(moveName("SysTag1")).asInt() : -1);
    m_rowProject->setVisible(filled && rows.fieldByName(moveName("CS")).asInt() == 1);
    m_refreshing = false;
}

void TfmMovePrv::syncHeader()
{
    // What the user typed and has not left yet counts; a blank date is
    // refused by the save itself, with its message.
    try {
        if (m_headerBinder)
            m_headerBinder->commit();
    } catch (const ui::Refusal &) {
    }
    const db::Table &row = posting();
    if (row.isActive() && (!row.isEmpty() || row.isEditing()))
        m_rows->header = moveprv::PostingHeader::fromRow(row);
}

bool TfmMovePrv::canChange() const
{
    return btOk && btOk->isEnabled();
}

void TfmMovePrv::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    mpComment->Fill();
}

void TfmMovePrv::locateOperation(qint64 operationId)
{
    m_rows->table().locate(moveName("ID_NOP_M"), operationId);
}

void TfmMovePrv::aGenerateExecute()
{
    if (!aGenerate->isEnabled() || !canChange())
        return;
    TSaveCursor busy;
    grid->setFocus();
    db::MemTable &rows = m_rows->table();
    if (rows.isEditing())
        rows.post();
    if (m_rows->hasRows() && msg::yesNo(moveprv::RegenerateQuestion()) != msg::PromptButton::Yes)
        return;
    syncHeader();
    const QList<moveprv::LineFailure> failures = m_rows->generate(cbKeepAccounts->isChecked(), tx::ClipPrv());
    if (!failures.isEmpty())
        msg::warning(moveprv::FailuresText(failures));
}

bool TfmMovePrv::btOkClick()
{
    btOk->setFocus();
    syncHeader();
    if (moveprv::IsLocked(m_dm, m_rows->header.date)) {
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Error, moveprv::LockedText(), msg::PromptButton::Ok);
        return false;
    }
    if (!btOk->isEnabled())
        return false;
    if (!m_rows->hasRows() && cbAutoGenerate->isChecked()) {
        aGenerateExecute();
        return false;
    }
    if (!m_rows->failures().isEmpty() &&
        msg::okCancel(moveprv::FailuresText(m_rows->failures()) +
                      QStringLiteral("\n\nСохранить проводку?")) != msg::PromptButton::Ok)
        return false;
    const bool saved = RunCommand(
        [this] {
            TSaveCursor busy;
            m_rows->save(cbCopyMemo->isChecked());
        },
        [](const std::exception &error) -> QString {
            return tx::lg_ErrorPost() + QStringLiteral("\n") + EngineText(error);
        });
    if (!saved)
        return false;
    moveprv::RefreshAfterChange(m_dm);
    if (m_dm.main)
        m_dm.main->RecalcAccountInfo();
    moveprv::KeepDateForNewPosting() = cbKeepDate->isChecked();
    accept();
    return true;
}

void TfmMovePrv::btCancelClick()
{
    if (posting().isEditing())
        posting().cancel();
    if (m_rows->table().isEditing())
        m_rows->table().cancel();
    m_rows->load();
    reject();
}

void TfmMovePrv::aDeletePrvExecute(bool ask)
{
    if (!canChange())
        return;
    syncHeader();
    if (ask && msg::okCancel(QStringLiteral("ВНИМАНИЕ! Удалить проводку: ") +
                             posting().fieldByName(moveName("txtPrv")).asString() + QStringLiteral("?")) !=
                   msg::PromptButton::Ok)
        return;
    try {
        TSaveCursor busy;
        moveprv::DeletePosting(m_dm, m_rows->header.id);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    if (m_dm.main)
        m_dm.main->RecalcAccountInfo();
    accept();
}

void TfmMovePrv::DataSetInsert1Execute()
{
    if (!canChange())
        return;
    syncHeader();
    btEdit->setChecked(true);
    m_rows->appendRow();
    m_rowArticle->setFocus();
}

void TfmMovePrv::DataSetDelete1Execute()
{
    if (!canChange())
        return;
    db::MemTable &rows = m_rows->table();
    if (rows.isEditing())
        rows.post();
    if (rows.isEmpty())
        return;
    if (msg::okCancel(QStringLiteral("ВНИМАНИЕ! Удалить позицию проводки: ") +
                      rows.fieldByName(moveName("NOpText")).asString() + QStringLiteral("?")) ==
        msg::PromptButton::Ok)
        m_rows->deleteCurrentRow();
}

void TfmMovePrv::DataSetDeleteALLExecute()
{
    if (!canChange())
        return;
    if (m_rows->table().isEditing())
        m_rows->table().post();
    if (msg::ask(tx::wrn_txt(), msg::PromptIcon::Warning, QStringLiteral("ВНИМАНИЕ! Очистить проводку?"),
                 msg::PromptButton::Ok | msg::PromptButton::Cancel) == msg::PromptButton::Ok)
        m_rows->deleteAllRows();
}

void TfmMovePrv::aSelectPrvExecute()
{
    if (!canChange())
        return;
    TfmProvide chooser(m_dm, this);
    chooser.setChooserMode(true);
    chooser.setWindowTitle(QStringLiteral("Выберите сценарий проводки"));
    if (runChooser(chooser) != QDialog::Accepted)
        return;
    const db::Table &scenario = *m_dm.tPrv;
    // The post-error rule shows a failed save.
    RunCommand(
        [&] {
            editPosting();
            posting().setValue(moveName("Id_Prv"), scenario.value(moveName("Prv_id")));
            posting().setValue(moveName("Id_Prj"), scenario.value(moveName("Id_DefProject")));
            posting().setValue(moveName("Id_Client"), scenario.value(moveName("Id_DefClient")));
            posting().setValue(moveName("PrvCurr"), scenario.value(moveName("Prv_def_Curr")));
            posting().post();
        },
        AlreadyShown);
    syncHeader();
}

void TfmMovePrv::variablesClick()
{
    const int scenarioId = posting().fieldByName(moveName("Id_Prv")).asInt();
    if (!m_dm.SafeLocate(m_dm.tPrv.get(), moveName("Prv_id"), scenarioId))
        return;
    TfmVar dialog(m_dm, this);
    m_dm.tPrv->edit();
    const int result = runChooser(dialog);
    try {
        if (result == QDialog::Accepted)
            m_dm.tPrv->post();
    } catch (const std::exception &) {
    }
    if (m_dm.tPrv->isEditing())
        m_dm.tPrv->cancel();
}

void TfmMovePrv::setProjectClick(bool clear)
{
    if (!canChange())
        return;
    std::optional<int> project = -1;
    if (!clear) {
        TSaveCursor busy;
        project = TfmSelectDolg::SelectProject(m_dm, this, false, runChooser);
    }
    if (!project)
        return;
    editPosting();
    posting().setValue(moveName("Id_Prj"), *project);
}

void TfmMovePrv::aSetClientExecute()
{
    if (!canChange())
        return;
    clientBox->setFocus();
    TfmNOpClient directory(m_dm, this);
    directory.AllowFolderSelect = 0;
    directory.DBTreeTag = posting().fieldByName(moveName("Id_Client")).asInt();
    if (runChooser(directory) != QDialog::Accepted)
        return;
    editPosting();
    posting().setValue(moveName("Id_Client"), m_dm.Table_NOP_Client->value(moveName("ID_CLIENT_NOP")));
}

db::Table &TfmMovePrv::posting() const
{
    return *m_dm.tPrvList;
}

void TfmMovePrv::editPosting()
{
    if (!posting().isEditing())
        posting().edit();
}

void TfmMovePrv::rememberOptions()
{
    try {
        ini::IniFile ini(AppPaths::iniPath());
        const QString section = QString::fromLatin1(MovePrvSection);
        ini.writeBool(section, QStringLiteral("cbKeepDate_Checked"), cbKeepDate->isChecked());
        ini.writeBool(section, QStringLiteral("cbAutoGenerate_Checked"), cbAutoGenerate->isChecked());
        ini.writeBool(section, QStringLiteral("cbCopyMemo_Checked"), cbCopyMemo->isChecked());
        ini.writeBool(section, QStringLiteral("cbKeepAccounts_Checked"), cbKeepAccounts->isChecked());
        ini.writeBool(section, QStringLiteral("btMemo_Down"), btMemo->isChecked());
        ini.save();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
    SaveWindowPlacement(*this, MovePrvSection);
}

void TfmMovePrv::done(int result)
{
    if (result != QDialog::Accepted) {
        if (posting().isEditing())
            posting().cancel();
    }
    rememberOptions();
    QDialog::done(result);
}

// ------------------------------------------------------------------ TfmVar

TfmVar::TfmVar(TDM &dm, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmVar"));
    setWindowTitle(QStringLiteral("Настройка переменных сценария проводки"));
    m_scenario = new ui::FieldBinder(dm.ds_tPrv, this);
    m_posting = new ui::FieldBinder(dm.ds_tPrvList, this);
    auto *grid = new QGridLayout;
    auto *scenarioName = new QLineEdit(this);
    scenarioName->setReadOnly(true);
    m_scenario->bind(scenarioName, moveName("Prv_Name"));
    grid->addWidget(new QLabel(QStringLiteral("Сценарий:"), this), 0, 0);
    grid->addWidget(scenarioName, 0, 1, 1, 3);
    auto *value = postingwidgets::numberBox(this, 4);
    m_posting->bind(value, moveName("PrvValue"));
    auto *currency = postingwidgets::currencyBox(dm, this);
    m_posting->bind(currency, moveName("PrvCurr"));
    grid->addWidget(new QLabel(QStringLiteral("Вх.значение:"), this), 1, 0);
    grid->addWidget(value, 1, 1);
    grid->addWidget(currency, 1, 2);
    for (int i = 0; i < 3; ++i) {
        names[i] = new QLineEdit(this);
        m_scenario->bind(names[i], QStringLiteral("Prv_Var%1_Name").arg(i + 1));
        formulas[i] = new QLineEdit(this);
        m_scenario->bind(formulas[i], QStringLiteral("Prv_Var%1_Val").arg(i + 1));
        const int row = 2 + i * 2;
        grid->addWidget(new QLabel(QStringLiteral("Переменная %1:").arg(i + 1), this), row, 0);
        grid->addWidget(names[i], row, 1);
        grid->addWidget(new QLabel(QStringLiteral("(наим. в формулах)"), this), row, 2);
        grid->addWidget(new QLabel(QStringLiteral("формула:"), this), row + 1, 0);
        grid->addWidget(formulas[i], row + 1, 1, 1, 3);
    }
    grid->setColumnStretch(1, 1);
    auto *ok = new QPushButton(QStringLiteral("ОК"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Отменить"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(520, 300);
}
