/*
 * Drives the data exchange widget, where operations are gathered in an OutBox buffer to be sent,
 * received into an InBox buffer from an exchange file, or handled on a separate import page. One
 * grid serves both buffer pages: a tab change runs ActivePage, which moves the grid into the page
 * in front and has OpenBufferTables open that page's folder. Data then flows from the buffer's
 * tables through the data source, the dataset model and the grouping proxy to the view and its
 * footer. The buffer and its tables are shared state that belongs to the page opened last, so
 * commands check them for null and close them before the file underneath is replaced or packed.
 * The enabled state of the commands is derived afresh in updateCommands after such changes.
 */
#include "uBuf.h"

#include "AppPaths.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "FormatFloat.h"
#include "GridFooter.h"
#include "GroupingProxyModel.h"
#include "IconRegistry.h"
#include "IniFile.h"
#include "Languageconst.h"
#include "Messages.h"
#include "ProgressUnit.h"
#include "Servis.h"
#include "Table.h"
#include "uBufRules.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

// Points to the instance constructed last; the destructor clears it only when it still points to
// the instance being destroyed.
TfmBuf *fmBuf = nullptr;

using namespace exchange;

namespace {

const QString BufSection = QStringLiteral("TfmBuf");
const QString FileFilter = QStringLiteral("Файлы Ледгора (*.chng)");

// The grid's columns in order, then the hidden sources of the footer sums.
const char *const GridColumns[] = {"PLAN_IND",   "Image_Type",  "DATE_M",      "ImageType",  "NOpText",
                                   "IN",         "OUT",         "ValutaText",  "Curs",       "ClientName",
                                   "SchetText",  "MEMO",        "fYear",       "fMonth",     "txtDolg",
                                   "txtDayWeek", "txtGroup_PR", "txtGroup_CL", "txtGroup_SH"};
// These columns stay in the model, so columnOf still finds them by name; OpenBufferTables hides
// them again at each successful opening.
const char *const HiddenByDefault[] = {"Image_Type", "ImageType",   "fYear",       "fMonth",
                                       "txtDayWeek", "txtGroup_PR", "txtGroup_CL", "txtGroup_SH"};
// Amounts already converted to the display currency. Rows may be in different currencies, so
// adding up IN or OUT directly would mix them; footerData shows the sums of these columns instead.
const char *const SummaryColumns[] = {"IN_Currency", "OUT_Currency", "Ballance_Currency"};

// The literals hold Cyrillic captions as well as field names, so they must be decoded as UTF-8;
// Latin-1 would garble the captions.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// The standard pixmap of the widget's style is used when the icon theme has no icon of that name.
QIcon themed(const char *name, QStyle::StandardPixmap fallback, const QWidget *widget)
{
    return QIcon::fromTheme(QString::fromLatin1(name), widget->style()->standardIcon(fallback));
}

QString money(double value)
{
    return formatFloat(value, QStringLiteral(",0.00"));
}

// A planned row shows a mark in the plan column; an actual one nothing.
// The journal's pictures, so that a row reads the same in both grids: a
// check for a done operation, a clock for a planned one.
class PlanMarkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base initStyleOption takes its text from here, so an empty result keeps the raw number
    // from being painted beside the picture.
    QString displayText(const QVariant &, const QLocale &) const override { return {}; }
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call comes first because it fills the option from the index and would overwrite
        // the settings made below.
        QStyledItemDelegate::initStyleOption(option, index);
        // Only the value 1 counts as planned; a null converts to 0 and gets picture 0 like any
        // other value.
        const bool planned = index.data(Qt::EditRole).toInt() == 1;
        option->icon = ui::icons().picture(ui::PictureList::PlanMark, planned ? 1 : 0);
        // Without this flag the style ignores the icon set above.
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(16, 16);
        option->decorationAlignment = Qt::AlignCenter;
        option->displayAlignment = Qt::AlignCenter;
    }
};

} // namespace

// Two initialisers read through m_importPage, so the class must declare it ahead of ImportFileName
// and HasOpIdColumn: members are initialised in declaration order, whatever the order of this
// list.
TfmBuf::TfmBuf(TDM &dm, QWidget *parent)
    : QWidget(parent), m_importPage(new TBufImportPage(dm, this)),
      ImportFileName(m_importPage->ImportFileName), HasOpIdColumn(m_importPage->HasOpIdColumn), m_dm(dm)
{
    fmBuf = this;
    setObjectName(QStringLiteral("fmBuf"));
    setWindowTitle(QStringLiteral("Буфер обмена данными"));
    InBoxPath = AppPaths::homeFile(QStringLiteral("InBox"));
    OutBoxPath = AppPaths::homeFile(QStringLiteral("OutBox"));
    QDir().mkpath(InBoxPath);
    QDir().mkpath(OutBoxPath);

    const ini::IniFile ini(AppPaths::iniPath());
    m_openDir = ini.readString(BufSection, QStringLiteral("OpenDialog_InitialDir"));
    m_saveDir = ini.readString(BufSection, QStringLiteral("SaveDialog_InitialDir"));

    // The order matters: buildPages makes the actions, the memo field and the page layouts,
    // buildGrid makes the data source and the models, and buildImportPage hands some of those
    // actions to the import page. CloseBufferTables and updateCommands below rely on all of them.
    buildPages();
    buildGrid();
    buildImportPage();
    {
        // Choosing the tab would emit currentChanged and make ActivePage open the OutBox buffer
        // before clearSendingBuffer has created it anew. The signal is held back here and
        // ActivePage is called by hand once the new buffer exists.
        const QSignalBlocker quiet(cxPageControl1);
        cxPageControl1->setCurrentWidget(cxTabSheet2);
    }
    // The start of the run emptied OutBox: the sending buffer starts anew.
    clearSendingBuffer();
    ActivePage();
    // The sending buffer carries the names of the directories as they are:
    // a renamed account, client, article, project or currency shows in its
    // grid at once and travels in the next exchange file under its new name.
    connect(&m_dm, &TDM::booksChanged, this, [this](const db::ChangeSet &changes) {
        if (changes.touchesAny({QStringLiteral("Schet"), QStringLiteral("NOpClient"), QStringLiteral("NOp"),
                                QStringLiteral("Money"), QStringLiteral("Dolg"), QStringLiteral("Split")}))
            followDirectories();
    });
}

// Copies the directories of the base into the open buffer and rereads the grid's tables. It acts
// only with the sending page in front: on the receiving page m_buffer is the InBox one, whose
// directories belong to the received operations and must not be replaced by those of this base.
void TfmBuf::followDirectories()
{
    if (!sendingPageActive() || !m_buffer || !m_operations || !m_dm.isConnected())
        return;
    try {
        CopyDirectoryTables(m_dm.database(), *m_buffer);
    } catch (const std::exception &error) {
        // The copies stay as they were; "Обновить" tries again and says why.
        qWarning("%s", error.what());
        return;
    }
    // The operations come last because their lookup fields take names from the directories, which
    // must be reread before them.
    for (db::Table *set : {m_articles.get(), m_clients.get(), m_accounts.get(), m_currencies.get(),
                           m_projects.get(), m_operations.get()})
        if (set && set->isActive())
            set->refresh();
}

TfmBuf::~TfmBuf()
{
    // The tables are closed here while the child widgets still exist: CloseBufferTables detaches
    // ds_Query1 and calls updateCommands, which touches the actions and the tabs. QWidget's own
    // destructor deletes those children only after this body ends.
    CloseImportTable();
    CloseBufferTables();
    // A later instance may have taken over the global pointer, and it must not be cleared from
    // here.
    if (fmBuf == this)
        fmBuf = nullptr;
}

// ---------------------------------------------------------------- building

void TfmBuf::buildImportPage()
{
    // Gathers what the import page shares with this widget. The import command, the selection
    // toggle and the memo field are single objects used from both sides, so buildPages must have
    // created them already.
    TBufImportPage::Shared shared;
    shared.importCommand = Add_to_BASE;
    shared.onlySelected = dxOnlySelect;
    shared.memoSuffix = dxBarEditMemo;
    // Evaluated at each call, so the import page can tell at that moment whether it is in front
    // and the shared commands are meant for it.
    shared.inFront = [this] { return cxPageControl1->currentWidget() == cxTabSheetImport; };
    // Addresses are passed rather than copies, so a dialog callback assigned to this widget after
    // construction reaches the import page too.
    shared.saveFileDialog = &saveFileDialog;
    shared.openFileDialog = &openFileDialog;
    m_importPage->build(shared);
    m_importLayout->addWidget(m_importPage);
    // These members are shortcuts to objects of the import page and are read after build() so that
    // they take the pointers it leaves. dxOnlySelectClick relies on cxGrid2 being set.
    impNewFile = m_importPage->impNewFile;
    impNewFileXLS = m_importPage->impNewFileXLS;
    impOpenBase = m_importPage->impOpenBase;
    aFromQIF = m_importPage->aFromQIF;
    btImportFromXLS = m_importPage->btImportFromXLS;
    Delete_from_Imp = m_importPage->Delete_from_Imp;
    cxGrid2 = m_importPage->cxGrid2;
}

// Builds one of the two bars. An action may sit in both of them and keeps a single enabled and
// checked state, but dxBarEditMemo is one widget and can live in one bar only, so withMemo may be
// true for just one call.
QToolBar *TfmBuf::makeToolBar(const QString &name, const QList<QAction *> &actions, bool withMemo)
{
    auto *bar = new QToolBar(name, this);
    bar->setObjectName(name);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    for (QAction *action : actions)
        bar->addAction(action);
    if (withMemo) {
        bar->addSeparator();
        bar->addWidget(new QLabel(QStringLiteral(" + к комментарию "), bar));
        bar->addWidget(dxBarEditMemo);
    }
    return bar;
}

void TfmBuf::buildPages()
{
    auto action = [this](const char *name, const char *caption, const char *hint, QIcon icon) {
        auto *a = new QAction(icon, str(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        // An empty hint falls back to the caption, as for "Удалить из буфера".
        a->setToolTip(str(hint[0] ? hint : caption));
        return a;
    };
    Add_to_Buf = action("Add_to_Buf", "Добавить в буфер", "Добавить в буфер выделенные записи",
                        themed("list-add", QStyle::SP_ArrowDown, this));
    Delete_from_Buf =
        action("Delete_from_Buf", "Удалить из буфера", "", themed("list-remove", QStyle::SP_TrashIcon, this));
    dxOnlySelect = action("dxOnlySelect", "Выделенные", "обработка только Выделенных записей",
                          themed("edit-select-all", QStyle::SP_DialogApplyButton, this));
    dxOnlySelect->setCheckable(true);
    aCopyFile_Refresh =
        action("aCopyFile_Refresh", "Обновить", "", themed("view-refresh", QStyle::SP_BrowserReload, this));
    Save_to_file_Buf = action("Save_to_file_Buf", "Сохранить в файл", "Сохранить в файл (для обмена данными)",
                              themed("document-save", QStyle::SP_DialogSaveButton, this));
    Clear_all_Buf = action("Clear_all_Buf", "Очистить", "Очистить буфер",
                           themed("edit-clear", QStyle::SP_DialogResetButton, this));
    Load_from_file_Buf = action("Load_from_file_Buf", "Загрузить из файла", "",
                                themed("document-open", QStyle::SP_DialogOpenButton, this));
    Add_to_BASE = action("Add_to_BASE", "Импортировать в базу", "Импортировать данные в базу",
                         themed("document-import", QStyle::SP_ArrowRight, this));
    connect(Add_to_BASE, &QAction::triggered, this, [this] { Add_to_BASEExecute(); });

    connect(Add_to_Buf, &QAction::triggered, this, [this] { Add_to_BufExecute(); });
    connect(Delete_from_Buf, &QAction::triggered, this, [this] { Delete_from_BufExecute(); });
    // triggered fires on a click or trigger(), not on setChecked(). Code that changes the toggle
    // with setChecked must call dxOnlySelectClick itself, or the grids keep their old selection
    // mode.
    connect(dxOnlySelect, &QAction::triggered, this, [this] { dxOnlySelectClick(); });
    connect(aCopyFile_Refresh, &QAction::triggered, this, [this] { aCopyFile_RefreshExecute(); });
    connect(Save_to_file_Buf, &QAction::triggered, this, [this] { Save_to_file_BufExecute(); });
    connect(Clear_all_Buf, &QAction::triggered, this, [this] { Clear_all_BufExecute(); });
    connect(Load_from_file_Buf, &QAction::triggered, this, [this] { Load_from_file_BufExecute(); });

    dxBarEditMemo = new QLineEdit(this);
    dxBarEditMemo->setObjectName(QStringLiteral("dxBarEditMemo"));
    dxBarEditMemo->setFixedWidth(200);
    // Only a starting text, which the user can edit; the date is taken when the widget is built.
    dxBarEditMemo->setText(QStringLiteral(" > импортировано ") +
                           QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    cxPageControl1->setTabPosition(QTabWidget::South);
    layout->addWidget(cxPageControl1);

    auto page = [this](const char *name, const char *caption) {
        // Created without a parent because addTab gives it one, and with it an owner.
        auto *widget = new QWidget;
        widget->setObjectName(QString::fromLatin1(name));
        auto *pageLayout = new QVBoxLayout(widget);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->setSpacing(0);
        cxPageControl1->addTab(widget, str(caption));
        return widget;
    };
    cxTabSheet1 = page("cxTabSheet1", "Принимаем данные");
    cxTabSheet2 = page("cxTabSheet2", "Отправляем данные");
    cxTabSheetImport = page("cxTabSheetImport", "Импорт данных");
    // The cast holds because page() gives each page a QVBoxLayout.
    m_importLayout = static_cast<QVBoxLayout *>(cxTabSheetImport->layout());
    cxTabSheet3 = page("cxTabSheet3", "");
    Memo1 = new QPlainTextEdit(cxTabSheet3);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    cxTabSheet3->layout()->addWidget(Memo1);
    // The tab is hidden but keeps its index and its Memo1.
    cxPageControl1->setTabVisible(cxPageControl1->indexOf(cxTabSheet3), false);

    m_importPanel =
        makeToolBar(QStringLiteral("Import panel"),
                    {Load_from_file_Buf, Delete_from_Buf, dxOnlySelect, Clear_all_Buf, Add_to_BASE}, true);
    m_exportPanel = makeToolBar(
        QStringLiteral("Export panel"),
        {Add_to_Buf, Delete_from_Buf, dxOnlySelect, aCopyFile_Refresh, Save_to_file_Buf, Clear_all_Buf},
        false);
    cxTabSheet1->layout()->addWidget(m_importPanel);
    cxTabSheet2->layout()->addWidget(m_exportPanel);

    // Connected after the tabs are added: the first addTab makes its page current and emits
    // currentChanged, and ActivePage would then run before the grid exists.
    connect(cxPageControl1, &QTabWidget::currentChanged, this, [this] { ActivePage(); });
}

void TfmBuf::buildGrid()
{
    m_gridPanel = new QWidget(this);
    auto *gridLayout = new QVBoxLayout(m_gridPanel);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    cxGrid1 = new QTreeView(m_gridPanel);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setRootIsDecorated(false);
    cxGrid1->setUniformRowHeights(true);
    cxGrid1->setAllColumnsShowFocus(true);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->header()->setStretchLastSection(false);
    gridLayout->addWidget(cxGrid1, 1);

    // The source starts without a dataset and stays bound to the model for good. Opening and
    // closing a buffer only swaps the dataset behind it, so the model, the proxy and their
    // connections survive.
    ds_Query1 = new db::DataSource(nullptr, this);
    m_model = new ui::DatasetModel(ds_Query1, this);
    QStringList columns;
    for (const char *name : GridColumns)
        columns << str(name);
    for (const char *name : SummaryColumns)
        columns << str(name);
    m_model->setColumns(columns);
    m_proxy = new ui::GroupingProxyModel(cxGrid1);
    m_proxy->setSourceModel(m_model);
    cxGrid1->setModel(m_proxy);
    m_proxy->bindView(cxGrid1);
    m_proxy->followCurrentRow(cxGrid1);

    m_footer = new ui::GridFooter(cxGrid1, m_gridPanel);
    // The footer holds no values of its own; it asks footerData for each column and role.
    m_footer->setDataProvider([this](int column, int role) { return footerData(column, role); });
    gridLayout->addWidget(m_footer);
    // A change of rows alters the totals and may also empty or fill the buffer, so the commands
    // are reviewed together with the footer.
    auto repaint = [this] {
        m_footer->update();
        updateCommands();
    };
    connect(m_proxy, &ui::GroupingProxyModel::footerChanged, this, repaint);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, repaint);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, repaint);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, repaint);
    // setModel gives the view a new selection model, so this connection has to be made after it.
    connect(cxGrid1->selectionModel(), &QItemSelectionModel::selectionChanged, this, repaint);
}

namespace {

// The buffer's operations show names through the buffer's own directories.
void addBufferLookups(db::Table &ops, db::Dataset &articles, db::Dataset &clients, db::Dataset &accounts,
                      db::Dataset &currencies, db::Dataset &projects)
{
    using db::FieldType;
    // The key is a field of the operations, matched against fromKey in the directory; result names
    // the directory field whose value is shown. Texts get a size of 128, integers 0.
    auto lookup = [&ops](const char *name, FieldType type, const char *key, db::Dataset &from,
                         const char *fromKey, const char *result) {
        ops.addLookupField(str(name), type, type == FieldType::String ? 128 : 0, str(key), from, str(fromKey),
                           str(result));
    };
    lookup("NOpText", FieldType::String, "ID_NOP", articles, "ID_NOP", "DESCR");
    // Group names take two steps. An operation with ID_NOP 7 finds article 7 and takes its
    // ID_PARENT, say 3, as nopParent; NOpGroupText then uses 3 as its key and shows the DESCR of
    // article 3. Clients, accounts and projects follow the same pattern, with the parent field
    // added ahead of the group that is keyed on it.
    lookup("nopParent", FieldType::Integer, "ID_NOP", articles, "ID_NOP", "ID_PARENT");
    lookup("NOpGroupText", FieldType::String, "nopParent", articles, "ID_NOP", "DESCR");
    lookup("ClientName", FieldType::String, "CLIENT", clients, "ID_CLIENT_NOP", "Name");
    lookup("clParent", FieldType::Integer, "CLIENT", clients, "ID_CLIENT_NOP", "ID_PARENT");
    lookup("clGroup", FieldType::String, "clParent", clients, "ID_CLIENT_NOP", "Name");
    lookup("SchetText", FieldType::String, "Schet", accounts, "ID", "SchetName");
    lookup("shParent", FieldType::Integer, "Schet", accounts, "ID", "ID_PARENT");
    lookup("shGroup", FieldType::String, "shParent", accounts, "ID", "SchetName");
    lookup("ValutaText", FieldType::String, "Valuta", currencies, "ID", "CODE");
    lookup("txtDolg", FieldType::String, "SysTag1", projects, "Id_Dolg", "Dolg_Text_Thema");
    lookup("prParent", FieldType::Integer, "SysTag1", projects, "Id_Dolg", "ID_PARENT");
    lookup("prGroup", FieldType::String, "prParent", projects, "Id_Dolg", "Dolg_Text_Thema");
}

void addBufferCalculatedFields(db::Table &ops)
{
    using db::FieldType;
    // Each name here has a matching put() in BufferCalcFields. A field added in one place needs
    // its counterpart in the other: put() looks the field up by name, and a field without a put()
    // gets no value.
    const struct {
        const char *name;
        FieldType type;
    } calculated[] = {{"Image_Type", FieldType::Integer},
                      {"txtTypeInOut", FieldType::String},
                      {"InRUS", FieldType::Float},
                      {"OutRus", FieldType::Float},
                      {"IN_OUT_abs", FieldType::Float},
                      {"CompleteImage", FieldType::Integer},
                      {"In_Out_rus", FieldType::Float},
                      {"IN_Currency", FieldType::Float},
                      {"OUT_Currency", FieldType::Float},
                      {"Ballance_Currency", FieldType::Float},
                      {"Ballance_Currency_Dolg", FieldType::Float},
                      {"fYear", FieldType::String},
                      {"fMonth", FieldType::String},
                      {"txt_GroupPay_copy", FieldType::String},
                      {"txtGroup_SH", FieldType::String},
                      {"txtGroup_CL", FieldType::String},
                      {"txtGroup_PR", FieldType::String},
                      {"txtDayWeek", FieldType::String}};
    for (const auto &def : calculated)
        ops.addCalculatedField(str(def.name), def.type, def.type == FieldType::String ? 128 : 0);
}

// Has to run after the lookup and calculated fields are added, since it fetches many of them by
// name.
void labelBufferFields(db::Table &ops)
{
    const QString mask = tx::lg_mask_currency();
    ops.fieldByName(QStringLiteral("IN")).setDisplayFormat(mask);
    ops.fieldByName(QStringLiteral("OUT")).setDisplayFormat(mask);
    ops.fieldByName(QStringLiteral("Curs")).setDisplayFormat(QStringLiteral(",0.####"));
    const struct {
        const char *field;
        const QString &label;
    } labels[] = {{"MEMO", tx::lg_Memo()},
                  {"DATE_M", tx::lg_DATE_M()},
                  {"IN", tx::lg_IN()},
                  {"OUT", tx::lg_OUT()},
                  {"ClientName", tx::lg_ClientName()},
                  {"Curs", tx::lg_Rate()},
                  {"ValutaText", tx::lg_Curr()},
                  {"NOpText", tx::lg_Article()},
                  {"SchetText", tx::lg_Acc()},
                  {"fYear", tx::lg_fYear()},
                  {"fMonth", tx::lg_Month()},
                  {"txtDolg", tx::lg_txtDolg()},
                  {"txtDayWeek", tx::lg_txtDayWeek()},
                  {"txtGroup_PR", tx::lg_txtGroup_PR()},
                  {"txtGroup_CL", tx::lg_txtGroup_CL()},
                  {"txtGroup_SH", tx::lg_txtGroup_SH()}};
    for (const auto &label : labels)
        ops.fieldByName(str(label.field)).setDisplayLabel(label.label);
    ops.fieldByName(QStringLiteral("PLAN_IND")).setDisplayLabel(QStringLiteral("План"));
    ops.fieldByName(QStringLiteral("Image_Type")).setDisplayLabel(QStringLiteral("Тип"));
    ops.fieldByName(QStringLiteral("ImageType")).setDisplayLabel(QStringLiteral("Вид"));
}

} // namespace

// Creates the table objects over m_buffer, which must be set already, and describes the fields of
// the operations. Nothing is opened here; OpenBufferTables does that, in an order that suits the
// lookups.
void TfmBuf::makeDatasets()
{
    using db::FieldType;
    db::Database &buffer = *m_buffer;
    auto table = [&buffer](const char *name, const char *tableName) {
        auto set = std::make_unique<db::Table>(buffer, QString::fromLatin1(tableName));
        // This name is what OpenBufferTables puts into its warning when the table fails to open.
        set->setName(QString::fromLatin1(name));
        return set;
    };
    m_articles = table("Table_NOP", "NOp");
    m_clients = table("Table_NOP_Client", "NOpClient");
    m_accounts = table("Table_Schet", "Schet");
    m_currencies = table("Table_Money", "Money");
    m_projects = table("tblDolg", "Dolg");
    // A closed project is hidden, so its name looks up as empty.
    m_projects->setFilter(QStringLiteral("Dolg_State <> 8"));
    m_projects->setFiltered(true);
    m_operations = table("Query1", "NOpM");
    m_operations->setIndexName(QStringLiteral("DateIndex"));

    db::Table &ops = *m_operations;
    // The lookups take the directories by reference, so those tables must not be destroyed before
    // the operations; CloseBufferTables resets them in that order.
    addBufferLookups(ops, *m_articles, *m_clients, *m_accounts, *m_currencies, *m_projects);
    addBufferCalculatedFields(ops);
    // The dataset argument can be ignored because this handler is installed on m_operations alone,
    // and BufferCalcFields works on that table.
    ops.onCalcFields = [this](db::Dataset &) { BufferCalcFields(); };
    labelBufferFields(ops);
}

// Fills the calculated fields of the current row: it reads the stored fields, has
// ComputeBufferRowDisplay work out amounts and texts at the current rates, and writes the results
// back by name.
void TfmBuf::BufferCalcFields()
{
    db::Table &ops = *m_operations;
    auto value = [&ops](const char *name) -> db::Field & { return ops.fieldByName(str(name)); };
    // The journal's rule: a display currency that makes no sense falls back
    // to the base currency.
    if (m_dm.WorkCurrencyID < 1 || m_dm.WorkCurrencyRate <= 1e-9) {
        m_dm.WorkCurrencyID = 1;
        m_dm.WorkCurrencyText = QStringLiteral("ед.");
        m_dm.WorkCurrencyRate = 1.0;
    }
    const BufferRowDisplay d = ComputeBufferRowDisplay(
        value("IN").asDouble(), value("OUT").asDouble(), value("Curs").asDouble(), value("IsMove").asInt(),
        value("Complete").asBool(), value("DATE_M").asDateTime().date(), m_dm.WorkCurrencyRate,
        m_dm.ProjectCurrencyRate);
    auto put = [&ops](const char *name, const QVariant &v) { ops.fieldByName(str(name)).setValue(v); };
    put("Image_Type", d.imageType);
    put("txtTypeInOut", d.typeText);
    put("InRUS", d.inBase);
    put("OutRus", d.outBase);
    put("IN_OUT_abs", d.inOutAbs);
    put("CompleteImage", d.completeImage);
    put("In_Out_rus", d.inOutBase);
    put("IN_Currency", d.inDisplay);
    put("OUT_Currency", d.outDisplay);
    put("Ballance_Currency", d.balanceDisplay);
    put("Ballance_Currency_Dolg", d.balanceProject);
    put("fYear", d.year);
    put("fMonth", d.month);
    put("txt_GroupPay_copy", QStringLiteral("..."));
    // The group texts are copies of the two-step lookups set up in addBufferLookups.
    put("txtGroup_SH", value("shGroup").asString());
    put("txtGroup_CL", value("clGroup").asString());
    put("txtGroup_PR", value("prGroup").asString());
    put("txtDayWeek", d.dayOfWeek);
}

// ---------------------------------------------------------------- buffer tables

void TfmBuf::CloseBufferTables()
{
    ds_Query1->setDataset(nullptr);
    m_operations.reset();
    m_articles.reset();
    m_clients.reset();
    m_accounts.reset();
    m_currencies.reset();
    m_projects.reset();
    m_buffer.reset();
    updateCommands();
}

// Replaces whatever is open with the buffer in the given folder. It ends either with all six
// tables open or with none and m_buffer null, so elsewhere a test of m_buffer is enough to know
// that the tables exist.
void TfmBuf::OpenBufferTables(const QString &folder)
{
    const TSaveCursor hourglass;
    CloseBufferTables();
    if (!QFileInfo::exists(QDir(folder).filePath(BufferFileName())))
        return; // nothing received yet: the grid stays empty
    // Keeps track of the step in progress for the warning below: "DB" while the buffer itself is
    // opened, then the name of each table in turn. If the accounts fail, the message ends in
    // [Table_Schet].
    QString failed = QStringLiteral("DB");
    try {
        m_buffer = OpenBuffer(folder);
        makeDatasets();
        // The directories are opened before the operations, whose lookups read from them.
        for (db::Table *set : {m_articles.get(), m_clients.get(), m_accounts.get(), m_currencies.get(),
                               m_projects.get(), m_operations.get()}) {
            failed = set->name();
            set->open();
        }
        // Attached only after every table has opened, so the grid doesn't show a half-opened
        // buffer.
        ds_Query1->setDataset(m_operations.get());
        {
            // Dates with their time and the texts must fit without cuts; the
            // columns start anew whenever the buffer is opened.
            const QFontMetrics metrics = cxGrid1->fontMetrics();
            const struct {
                const char *field;
                const char *sample;
            } widths[] = {{"PLAN_IND", "План"},
                          {"DATE_M", "00.00.0000 00:00:00"},
                          {"NOpText", "Статья расхода.."},
                          {"IN", "000 000,00"},
                          {"OUT", "000 000,00"},
                          {"ValutaText", "Валюта"},
                          {"Curs", "00,0000"},
                          {"ClientName", "Клиент клиентович"},
                          {"SchetText", "Наличные деньги"},
                          {"MEMO", "Комментарий к операции"},
                          {"txtDolg", "Проект проект"}};
            for (const auto &w : widths)
                cxGrid1->setColumnWidth(m_model->columnOf(str(w.field)),
                                        metrics.horizontalAdvance(str(w.sample)) + 16);
            // Made once and reused at later openings. The view doesn't take ownership of a column
            // delegate, so the grid is also its parent and deletes it.
            if (!m_planMark)
                m_planMark = new PlanMarkDelegate(cxGrid1);
            cxGrid1->setItemDelegateForColumn(m_model->columnOf(QStringLiteral("PLAN_IND")), m_planMark);
        }
        for (const char *name : HiddenByDefault)
            cxGrid1->setColumnHidden(m_model->columnOf(str(name)), true);
        for (const char *name : SummaryColumns)
            cxGrid1->setColumnHidden(m_model->columnOf(str(name)), true);
        // These are the totals that footerData reads back: three sums over the hidden display
        // currency columns and a count on DATE_M that gives the number of rows.
        m_proxy->setFooterSummaries(
            {{m_model->columnOf(QStringLiteral("IN_Currency")), ui::SummaryKind::Sum, -1, {}},
             {m_model->columnOf(QStringLiteral("OUT_Currency")), ui::SummaryKind::Sum, -1, {}},
             {m_model->columnOf(QStringLiteral("Ballance_Currency")), ui::SummaryKind::Sum, -1, {}},
             {m_model->columnOf(QStringLiteral("DATE_M")), ui::SummaryKind::Count, -1, {}}});
    } catch (const ExchangeError &error) {
        // The tables are dropped before the message appears, so the grid behind the box has no
        // dataset to read while the box is open.
        CloseBufferTables();
        msg::error(error.message());
    } catch (const std::exception &error) {
        // The buffer stays empty; the program goes on.
        CloseBufferTables();
        msg::warning(QStringLiteral("Ошибка открытия файла данных!.. [") + failed + QLatin1Char(']'));
        qWarning("%s", error.what());
    }
    updateCommands();
}

// Creates an empty buffer in OutBox and, given a connection, fills its directories. The tables are
// left closed, so a caller that wants to see the result must call OpenBufferTables afterwards. A
// failure is reported here and isn't passed on.
void TfmBuf::clearSendingBuffer()
{
    const TSaveCursor hourglass;
    CloseBufferTables();
    try {
        // Held in a local variable, so the new buffer is released at the end of the try block,
        // before a caller opens the same file again through m_buffer.
        auto buffer = CreateEmptyBuffer(OutBoxPath);
        if (m_dm.isConnected())
            CopyDirectoryTables(m_dm.database(), *buffer);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
    }
}

bool TfmBuf::sendingPageActive() const
{
    return cxPageControl1->currentWidget() == cxTabSheet2;
}

QString TfmBuf::currentFolder() const
{
    // Every page other than the sending one maps to InBox, the import page included.
    return sendingPageActive() ? OutBoxPath : InBoxPath;
}

// Brings the widget in line with the tab in front. The import page has its own grid, so the buffer
// opened last stays open behind it; a buffer page is opened anew from disk at each visit.
void TfmBuf::ActivePage()
{
    QWidget *page = cxPageControl1->currentWidget();
    if (page == cxTabSheetImport) {
        updateCommands();
        m_importPage->updateImportCommands();
        return;
    }
    // The grid travels to the buffer page in front.
    if (m_gridPanel->parentWidget() != page) {
        // The panel leaves the layout of its old page before it joins the new one. On the first
        // call its parent is this widget, whose layout doesn't hold the panel, so nothing is
        // removed.
        if (QWidget *old = m_gridPanel->parentWidget(); old && old->layout())
            old->layout()->removeWidget(m_gridPanel);
        page->layout()->addWidget(m_gridPanel);
    }
    // Qt hides a widget when its parent changes, so the panel has to be shown again.
    m_gridPanel->show();
    OpenBufferTables(currentFolder());
}

// Derives the enabled states from what is open now. CloseBufferTables calls it with no tables at
// all, so m_operations has to be tested for null first.
void TfmBuf::updateCommands()
{
    const bool open = m_operations && m_operations->isActive();
    const bool rows = open && !m_operations->isEmpty();
    Delete_from_Buf->setEnabled(rows);
    Save_to_file_Buf->setEnabled(rows);
    Clear_all_Buf->setEnabled(rows);
    // Needs no open buffer: Add_to_BufExecute switches to the sending page and creates the buffer
    // if there is none.
    Add_to_Buf->setEnabled(m_dm.isConnected());
    aCopyFile_Refresh->setEnabled(open && m_dm.isConnected());
    // Add_to_BASE is shared by two pages, so with the import page in front that page decides its
    // state; otherwise it depends on the rows of the buffer.
    if (cxPageControl1->currentWidget() == cxTabSheetImport)
        m_importPage->updateImportCommands();
    else
        Add_to_BASE->setEnabled(rows && m_dm.isConnected());
}

// ---------------------------------------------------------------- commands

void TfmBuf::Add_to_BufExecute()
{
    // selectedOperations is a callback supplied from outside; while it isn't set, there is nothing
    // to take rows from.
    if (!m_dm.isConnected() || !selectedOperations)
        return;
    const QList<qint64> selected = selectedOperations();
    if (selected.isEmpty())
        return;
    const TSaveCursor hourglass;
    // The tab change runs ActivePage, which opens OutBox. From here on m_buffer is the sending
    // buffer, so the rows can't end up in the received one.
    if (!sendingPageActive())
        cxPageControl1->setCurrentWidget(cxTabSheet2);
    // There is no buffer if its file is absent or failed to open. One attempt is made to create
    // and open a new one; if that fails too, the command stops, the error having been reported on
    // the way.
    if (!m_buffer) {
        clearSendingBuffer();
        OpenBufferTables(OutBoxPath);
    }
    if (!m_buffer)
        return;
    // The identifiers may be stored even when the buffer then refuses the
    // rows: after a failure the journal reads them anew all the same.
    bool identifiersGiven = true;
    try {
        // Transfers and postings bring their other rows along: the bar
        // counts every row written.
        TPauseProgress progress(int(selected.size()), QStringLiteral("Экспорт данных..."));
        identifiersGiven =
            AddOperationsToBuffer(m_dm.database(), *m_buffer, selected, {},
                                  [&progress, rows = int(selected.size())](int done, int total) {
                                      // Scales the rows written to the range of the bar, which is
                                      // the number of selected rows. With 3 selected and 8 of 12
                                      // rows written it shows 8 * 3 / 12 = 2. The product is taken
                                      // in 64 bits so that large counts don't overflow, and a
                                      // total of 0 gives position 0 instead of a division by zero.
                                      progress.SetPosition(total > 0 ? int(qint64(done) * rows / total) : 0);
                                  })
                .newUins > 0;
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
    }
    // Runs after a failure as well, so the grid shows what the buffer really holds. The pointers
    // need no test, because a buffer that is open has all its tables.
    for (db::Table *set : {m_articles.get(), m_clients.get(), m_accounts.get(), m_currencies.get(),
                           m_projects.get(), m_operations.get()})
        set->refresh();
    updateCommands();
    if (identifiersGiven && operationsChanged)
        operationsChanged();
}

// Returns the identifiers a command should act on: the selected rows while the toggle is down,
// otherwise just the current row. The list is empty when nothing is open or no row is current.
QList<qint64> TfmBuf::selectedBufferIds() const
{
    QList<qint64> ids;
    if (!m_operations || !m_operations->isActive())
        return ids;
    const int id = m_operations->fieldByName(QStringLiteral("ID_NOP_M")).index();
    if (dxOnlySelect->isChecked()) {
        // The proxy may group or reorder rows, so the view's rows are translated into dataset rows
        // before valueAt is used.
        for (int row : m_proxy->sourceRowsOf(cxGrid1->selectionModel()->selectedRows()))
            ids << m_operations->valueAt(row, id).toLongLong();
    } else if (m_operations->currentRow() >= 0) {
        ids << m_operations->valueAt(m_operations->currentRow(), id).toLongLong();
    }
    // A null identifier converts to 0. Such rows are left out, so 15, 0, 22 becomes 15, 22 and
    // nothing is deleted by the key 0.
    ids.removeAll(0);
    return ids;
}

void TfmBuf::Delete_from_BufExecute()
{
    const QList<qint64> ids = selectedBufferIds();
    if (ids.isEmpty() || !m_buffer)
        return;
    try {
        DeleteFromBuffer(*m_buffer, ids);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
    }
    // A non-empty list of identifiers means that m_operations exists. The table is reread even
    // after an error, so that the grid agrees with the buffer.
    m_operations->refresh();
    updateCommands();
}

void TfmBuf::dxOnlySelectClick()
{
    const bool on = dxOnlySelect->isChecked();
    cxGrid1->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // Changing the mode doesn't by itself drop rows already selected, so several could stay marked
    // in single selection mode.
    if (!on)
        cxGrid1->clearSelection();
    // The footer counts the selected rows only while the toggle is down.
    m_proxy->setSummarySelection(on ? cxGrid1->selectionModel() : nullptr);
    m_footer->update();
    // The toggle is shared with the import page, so its grid has to follow in step.
    cxGrid2->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    if (!on)
        cxGrid2->clearSelection();
}

void TfmBuf::aCopyFile_RefreshExecute()
{
    if (!m_buffer || !m_dm.isConnected())
        return;
    const TSaveCursor hourglass;
    try {
        CopyDirectoryTables(m_dm.database(), *m_buffer);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
    }
    // The buffer is reopened rather than refreshed, so column widths and hidden columns return to
    // their defaults as well. This happens after a failed copy too.
    OpenBufferTables(currentFolder());
}

void TfmBuf::Clear_all_BufExecute()
{
    // A received buffer is cleared by deleting the files in InBox, so its tables must be closed
    // first; the grid then stays without data. The sending buffer is instead created anew with its
    // directories and opened again, ready for more operations.
    if (!sendingPageActive()) {
        CloseBufferTables();
        m_dm.DeleteFilesByMask(InBoxPath, QStringLiteral("*.*"));
        return;
    }
    clearSendingBuffer();
    OpenBufferTables(OutBoxPath);
}

// Packs the buffer of the page in front into a file chosen by the user. Once the tables have been
// closed, each way out reopens the same folder, so the grid comes back whether or not saving
// succeeded.
void TfmBuf::Save_to_file_BufExecute()
{
    const QString folder = currentFolder();
    const QString proposed = QDir(m_saveDir.isEmpty() ? QDir::homePath() : m_saveDir)
                                 .filePath(ProposedExchangeFileName(QDate::currentDate()));
    QString chosen;
    // A callback, if set, takes the place of the file dialog; an empty answer from either means
    // cancel.
    if (saveFileDialog) {
        chosen = saveFileDialog(this, QString(), m_saveDir, proposed, FileFilter);
    } else {
        QFileDialog dialog(this, QString(), QFileInfo(proposed).absolutePath(), FileFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("chng"));
        dialog.selectFile(QFileInfo(proposed).fileName());
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    if (chosen.isEmpty())
        return;
    // The dialog's default suffix doesn't cover a path returned by the callback, so the suffix is
    // settled here for both.
    chosen = WithExchangeSuffix(chosen);
    // Draws the widget at once where the dialog covered it, since the work that follows keeps the
    // event loop from doing so.
    repaint();
    const TSaveCursor hourglass;
    // The file is packed closed, so it holds exactly what was committed.
    CloseBufferTables();
    try {
        SaveExchangeFile(folder, chosen);
    } catch (const ExchangeError &error) {
        OpenBufferTables(folder);
        msg::error(error.message());
        return;
    } catch (const std::exception &error) {
        OpenBufferTables(folder);
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    // The folder is remembered only after a successful save. Failing to write it to the ini file
    // is merely logged, because the exchange file is already complete.
    m_saveDir = QFileInfo(chosen).absolutePath();
    try {
        ini::IniFile ini(AppPaths::iniPath());
        ini.writeString(BufSection, QStringLiteral("SaveDialog_InitialDir"), m_saveDir);
        ini.save();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
    OpenBufferTables(folder);
    msg::info(QStringLiteral(" Создание файла обмена данными успешно завершено! "));
}

void TfmBuf::Load_from_file_BufExecute()
{
    QString chosen;
    if (openFileDialog)
        chosen = openFileDialog(this, QString(), m_openDir, FileFilter);
    else
        chosen = QFileDialog::getOpenFileName(this, QString(), m_openDir, FileFilter);
    if (chosen.isEmpty())
        return;
    repaint();
    const TSaveCursor hourglass;
    // The tab change makes ActivePage open the present InBox buffer; CloseBufferTables below
    // releases it again before the file is unpacked over it.
    if (sendingPageActive())
        cxPageControl1->setCurrentWidget(cxTabSheet1);
    // Unlike when saving, the folder is remembered before the work starts, so it is kept even if
    // loading fails.
    m_openDir = QFileInfo(chosen).absolutePath();
    try {
        ini::IniFile ini(AppPaths::iniPath());
        ini.writeString(BufSection, QStringLiteral("OpenDialog_InitialDir"), m_openDir);
        ini.save();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
    CloseBufferTables();
    try {
        LoadExchangeFile(chosen, InBoxPath);
    } catch (const ExchangeError &error) {
        // Shows whatever InBox holds after the failure, before the message appears.
        OpenBufferTables(InBoxPath);
        msg::error(QStringLiteral(" Ошибка сохранения! Буфер не загружен! ") + QLatin1Char('\n') +
                   error.message());
        return;
    }
    OpenBufferTables(InBoxPath);
    msg::info(QStringLiteral(" Загрузка буфера обмена данными успешно завершена! "));
}

// ---------------------------------------------------------------- footer

QVariant TfmBuf::footerData(int column, int role) const
{
    db::Field *field = m_model->fieldAt(column);
    if (!field || !m_operations || !m_operations->isActive())
        return {};
    const QString name = field->name();
    const bool shown = name == QLatin1String("IN") || name == QLatin1String("OUT") ||
                       name == QLatin1String("ClientName") || name == QLatin1String("DATE_M");
    if (!shown)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    auto sum = [this](const char *source) {
        return m_proxy->footerValue(m_model->columnOf(str(source)), ui::SummaryKind::Sum);
    };
    // The count arrives as a number that may be floating point. Formatted as a double, 1234567
    // would read 1.23457e+06, so it is turned into an integer first.
    if (name == QLatin1String("DATE_M"))
        return QString::number(qint64(m_proxy->footerValue(column, ui::SummaryKind::Count)));
    // The balance has no visible column of its own, so its sum is shown under the client name with
    // a prefix.
    if (name == QLatin1String("ClientName"))
        return QString(QStringLiteral("приб. = ") + money(sum("Ballance_Currency")));
    return money(sum(name == QLatin1String("IN") ? "IN_Currency" : "OUT_Currency"));
}

// Gives the text shown under a field looked up by name, or an empty string if the model has no
// such column.
QString TfmBuf::footerText(const QString &field) const
{
    const int column = m_model->columnOf(field);
    return column < 0 ? QString() : footerData(column, Qt::DisplayRole).toString();
}
