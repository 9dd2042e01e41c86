/*
 * Builds the postings tab, a tree of scenarios beside the read-only journal of postings, and runs
 * the commands that create, edit, copy and delete postings. The views share the data module's
 * tables: a command takes its scenario from the current row of tPrv and its posting from the
 * current row of qPrvList or Query1, not from the view. A new posting or a copy is written to the
 * tables first and edited afterwards, so a cancelled dialog is followed by a deletion. An accepted
 * one is followed by a refresh and a search for the posting by its id.
 */
#include "PostingsTab.h"

#include "AppPaths.h"
#include "CommandBoundary.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "DirectoryWindow.h"
#include "EditNOpRules.h"
#include "GridFooter.h"
#include "GridLayoutFile.h"
#include "GridNavigator.h"
#include "JournalCommands.h"
#include "JournalRules.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "Messages.h"
#include "PostingWidgets.h"
#include "Refusal.h"
#include "Servis.h"
#include "uMovePrv.h"
#include "uMovePrvRules.h"
#include "uProvide.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>

namespace {

QString name(const char *text)
{
    return QString::fromLatin1(text);
}

// The postings journal's look: the plan flag as its word, the date cell
// white on its colour, the value on the tool-tip colour, planned postings
// in the planning style.
class PostingsProxy : public QIdentityProxyModel {
public:
    PostingsProxy(ui::DatasetModel *postings, TDM &dm, QObject *parent)
        : QIdentityProxyModel(parent), m_postings(postings), m_dm(dm)
    {
        setSourceModel(postings);
    }

    // The tests run from the narrowest to the widest: the column's own look, then the planned
    // row's tint, then the striping, then the source model. A planned posting therefore keeps its
    // date and value colours and is tinted in its other cells.
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The row number is used directly as a record number below, so an index past the dataset's
        // current count has to go to the base class first.
        const db::Dataset *set = m_postings->dataset();
        if (!set || !index.isValid() || index.row() >= set->recordCount())
            return QIdentityProxyModel::data(index, role);
        const db::Field *field = m_postings->fieldAt(index.column());
        const QString column = field ? field->name() : QString();
        // The flag is read from the record, not from the cell asked about, because it tints the
        // whole row. Only the value 1 counts as planned.
        const bool planned =
            set->valueAt(index.row(), set->fieldByName(name("PrvPlan")).index()).toInt() == 1;
        if (column == QLatin1String("PrvPlan")) {
            if (role == Qt::DisplayRole)
                return planned ? QStringLiteral("Планируется") : QStringLiteral("Проведена");
        }
        if (column == QLatin1String("DateOnly")) {
            // The colour is worked out from "PrvDate", with its time cut off, though the cell
            // belongs to "DateOnly".
            const QDate date =
                set->valueAt(index.row(), set->fieldByName(name("PrvDate")).index()).toDateTime().date();
            // Without a valid date the cell falls through to the planned tint or the striping
            // below.
            if (role == Qt::BackgroundRole && date.isValid())
                return PostingsTab::dateColour(date, m_dm.Today);
            if (role == Qt::ForegroundRole)
                return QColor(Qt::white);
            if (role == Qt::FontRole) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
        }
        if (column == QLatin1String("PrvValue") && role == Qt::BackgroundRole)
            return QColor(255, 255, 225);
        if (role == Qt::BackgroundRole && planned)
            return QColor(234, 234, 255);
        // Rows 0, 2, 4 are painted white; odd rows keep what the source model answers. This stands
        // after the planned test, or the even planned rows would lose their tint.
        if (role == Qt::BackgroundRole && index.row() % 2 == 0)
            return QColor(Qt::white);
        return QIdentityProxyModel::data(index, role);
    }

private:
    ui::DatasetModel *m_postings;
    TDM &m_dm;
};

} // namespace

// Defined here, where ui::GridLayoutFile is a complete type, as m_layout needs in order to delete
// it.
PostingsTab::~PostingsTab() = default;

QString PostingsTab::layoutPath()
{
    return AppPaths::homeFile(QStringLiteral("PrvGrid.ini"));
}

// The path is remembered as well as read: shapeViews() loads the same file again whenever the
// columns come back after a disconnect.
void PostingsTab::loadLayout(const QString &path)
{
    m_layoutPath = path;
    m_layout->load(path, QStringLiteral("prv_storage"));
}

// Catches what the save throws and shows it, so the caller gets no exception. The path given here
// is not remembered; the one to reload from is set by loadLayout() alone.
void PostingsTab::saveLayout(const QString &path) const
{
    // Closing goes on whatever the disk says: the layout is a convenience,
    // but the user hears that it was not kept (the old file stays whole).
    try {
        m_layout->save(path, QStringLiteral("prv_storage"), true);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
    }
}

// Qt numbers the days from Monday as 1, so 6 and 7 are the weekend. With today a Wednesday, last
// Saturday gives (143, 137, 197), yesterday (128, 128, 128), today itself (96, 96, 96), because it
// is not before today, and next Sunday (133, 77, 166).
QColor PostingsTab::dateColour(const QDate &date, const QDate &today)
{
    const bool weekend = date.dayOfWeek() >= 6;
    if (date < today)
        return weekend ? QColor(143, 137, 197) : QColor(128, 128, 128);
    return weekend ? QColor(133, 77, 166) : QColor(96, 96, 96);
}

// The order of the build steps matters. The scenario panel puts the actions on its bar, so they
// come first; shapeViews() and the footer need the grid; the journal panel lays out the footer;
// and wireCommands() connects to all of these.
PostingsTab::PostingsTab(TDM &dm, TfmMain &main, QWidget *page) : QWidget(page), m_dm(dm), m_main(main)
{
    setObjectName(QStringLiteral("PostingsTab"));
    // Each dialog of the tab is run through this function, so replacing it lets a caller answer
    // the dialogs without showing them.
    runDialog = [](QDialog &dialog) { return dialog.exec(); };
    buildActions();
    buildScenarioPanel();
    btLeftPrv = new QToolButton(this);
    btLeftPrv->setObjectName(QStringLiteral("btLeftPrv"));
    btLeftPrv->setToolTip(QStringLiteral("Показать сценарии проводок"));
    btLeftPrv->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    btLeftPrv->setAutoRaise(true);
    // The button is the way back to a closed scenario panel, so it stays hidden while the panel
    // shows. closeScenarioPanel() and btLeftPrvClick() swap the two.
    btLeftPrv->setVisible(false);
    const QStringList columns = buildJournalGrid();
    shapeViews(columns);
    buildFooter();
    QWidget *journal = buildJournalPanel();
    auto *splitter = new QSplitter(this);
    splitter->addWidget(cxPageControlPrv);
    splitter->addWidget(journal);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({390, 910});
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(btLeftPrv, 0, Qt::AlignTop);
    layout->addWidget(splitter, 1);
    if (page->layout())
        page->layout()->addWidget(this);
    wireCommands();
    showFooter();
}

// The tab's commands, shared by the tree's bar and its menu.
void PostingsTab::buildActions()
{
    aNewPrvDetail = new QAction(QStringLiteral("Создать проводку"), this);
    aNewPrvDetail->setObjectName(QStringLiteral("aNewPrvDetail"));
    aNewPrvDetail->setToolTip(QStringLiteral("Создать проводку по сценарию"));
    aNewPrvDetail->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    editPrv = new QAction(QStringLiteral("Редактировать"), this);
    editPrv->setObjectName(QStringLiteral("editPrv"));
    editPrv->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    btnFilterPrv = new QAction(QStringLiteral("Фильтр"), this);
    btnFilterPrv->setObjectName(QStringLiteral("btnFilterPrv"));
    btnFilterPrv->setToolTip(QStringLiteral("Фильтр проводок"));
    // The checked state is the filter's only record: filterScenarioId(), treeClicked() and
    // aProvideExecute() all read it from here.
    btnFilterPrv->setCheckable(true);
    btnFilterPrv->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
}

void PostingsTab::buildScenarioPanel()
{
    // The scenario panel.
    cxPageControlPrv = new QTabWidget(this);
    cxPageControlPrv->setObjectName(QStringLiteral("cxPageControlPrv"));
    // The close button only sends tabCloseRequested; QTabWidget removes nothing by itself.
    // closeScenarioPanel() answers by hiding the whole widget, so the tree and its state survive.
    cxPageControlPrv->setTabsClosable(true);
    auto *treePage = new QWidget(cxPageControlPrv);
    auto *treeLayout = new QVBoxLayout(treePage);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    auto *treeBar = new QToolBar(QStringLiteral("Проводки"), treePage);
    treeBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    treeBar->addActions({aNewPrvDetail, editPrv, btnFilterPrv});
    m_tree = postingwidgets::scenarioTree(
        m_dm.ds_tPrv, {name("Prv_Name"), name("Img_ind"), name("txtCurrency"), name("Prv_Sort")},
        {QStringLiteral("Наименование проводки"), QStringLiteral(":)"), QStringLiteral("Валюта"),
         QStringLiteral("Сорт.")},
        this);
    DBTreePrv = new QTreeView(treePage);
    DBTreePrv->setObjectName(QStringLiteral("DBTreePrv"));
    DBTreePrv->setModel(m_tree);
    // Double click and Enter are commands on this tree, so they must not open a cell editor.
    DBTreePrv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The first column takes the spare width in shapeViews(); a stretched last section would
    // compete with it.
    DBTreePrv->header()->setStretchLastSection(false);
    // The commands read the scenario from the current row of tPrv, so the tree and the table have
    // to stay on the same row.
    m_tree->followCurrentRow(DBTreePrv);
    DBTreePrv->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    DBTreePrv->addActions({aNewPrvDetail, separator, editPrv});
    treeLayout->addWidget(treeBar);
    treeLayout->addWidget(DBTreePrv, 1);
    cxPageControlPrv->addTab(treePage, QStringLiteral("Сценарии проводок"));
}

// Answers the journal's columns, in order.
QStringList PostingsTab::buildJournalGrid()
{
    // The journal.
    m_model = new ui::DatasetModel(m_dm.ds_qPrvList, this);
    // The positions matter twice: the headers below are matched to them by index, and shapeViews()
    // addresses columns 0, 2, 3 and 4 by number. Moving a name here means changing both places.
    const QStringList columns{name("PrvPlan"),           name("DateOnly"),       name("imd_Ind"),
                              name("txt_copyPrvParent"), name("txt_copy_Prv"),   name("PrvValue"),
                              name("txtCurrency"),       name("txt_defProject"), name("txt_defClient"),
                              name("PrvMemo"),           name("fYear"),          name("fMonth"),
                              name("txtDayWeek"),        name("PrvDate")};
    const QStringList headers{
        QStringLiteral("Статус"),      QStringLiteral("Дата"),        QStringLiteral(":)"),
        QStringLiteral("Группа"),      QStringLiteral("Проводка"),    QStringLiteral("Значение"),
        QStringLiteral("Валюта"),      QStringLiteral("Проект"),      QStringLiteral("Клиент"),
        QStringLiteral("Примечание"),  QStringLiteral("Год"),         QStringLiteral("Месяц"),
        QStringLiteral("День недели"), QStringLiteral("Дата и время")};
    m_model->setColumns(columns);
    for (int column = 0; column < headers.size(); ++column) {
        // A column can be without a field, and then it gets no label or format.
        if (db::Field *field = m_model->fieldAt(column)) {
            field->setDisplayLabel(headers[column]);
            if (field->name() == QLatin1String("DateOnly"))
                field->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
            else if (field->name() == QLatin1String("PrvValue"))
                field->setDisplayFormat(QStringLiteral(",0.00"));
        }
    }
    cxGridPrv = new QTableView(this);
    cxGridPrv->setObjectName(QStringLiteral("cxGridPrv"));
    // The view works on the proxy while the footer, the bookmark and columnOf() use m_model. That
    // holds because an identity proxy keeps row and column numbers unchanged.
    cxGridPrv->setModel(new PostingsProxy(m_model, m_dm, this));
    m_model->followCurrentRow(cxGridPrv);
    cxGridPrv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGridPrv->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGridPrv->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGridPrv->verticalHeader()->hide();
    return columns;
}

void PostingsTab::shapeViews(const QStringList &columns)
{
    // The columns exist only while a data folder is connected: their look
    // is set whenever they come back (not on every reload, which keeps the
    // header's sections and so what the user or the layout file made of them).
    auto shapeTree = [this] {
        // Guards the calls below while the tree has no columns: a resize mode can be set only for
        // a section that exists.
        if (DBTreePrv->header()->count() > 1) {
            DBTreePrv->header()->setSectionResizeMode(0, QHeaderView::Stretch);
            DBTreePrv->setColumnWidth(1, 28);
            DBTreePrv->setColumnWidth(2, 48);
            DBTreePrv->setColumnWidth(3, 40);
        }
    };
    auto shapeGrid = [this] {
        // Section 4, the posting's name, is the highest one touched here, so at least five
        // sections are needed.
        if (cxGridPrv->horizontalHeader()->count() <= 4)
            return;
        cxGridPrv->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
        cxGridPrv->setColumnHidden(3, true);
        cxGridPrv->setColumnWidth(0, 90);
        cxGridPrv->setColumnWidth(2, 28);
        // The file is read after the default widths, so what it holds wins over them. During
        // construction the path is normally still empty and the defaults stay until loadLayout().
        if (!m_layoutPath.isEmpty())
            m_layout->load(m_layoutPath, QStringLiteral("prv_storage"));
    };
    connect(m_tree, &QAbstractItemModel::modelReset, this, shapeTree);
    // Only growth from nothing counts: 0 to 14 sections shapes the grid again, while a change
    // between two non-zero counts leaves the header as it is.
    connect(cxGridPrv->horizontalHeader(), &QHeaderView::sectionCountChanged, this,
            [shapeGrid](int before, int) {
                if (before == 0)
                    shapeGrid();
            });
    // The tables may be connected already, in which case no reset or count signal would come, so
    // both views are also shaped once directly.
    shapeTree();
    // Made before shapeGrid() is called, since that function loads through m_layout when a path is
    // known.
    m_layout = std::make_unique<ui::GridLayoutFile>(cxGridPrv->horizontalHeader(), nullptr, columns);
    shapeGrid();
}

// The journal's footer counts its rows under the date columns.
void PostingsTab::buildFooter()
{
    footer = new ui::GridFooter(cxGridPrv, this);
    footer->setObjectName(QStringLiteral("footer"));
    // An empty answer leaves the cell blank. Both date columns carry the count, so it can still be
    // seen when one of them is hidden or scrolled away.
    footer->setDataProvider([this](int column, int role) -> QVariant {
        const db::Field *field = m_model->fieldAt(column);
        if (!field ||
            (field->name() != QLatin1String("DateOnly") && field->name() != QLatin1String("PrvDate")))
            return {};
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        // A journal reading on demand has counted its rows in the engine: the
        // count needs none of the rows not read yet.
        const db::Table *journal = m_dm.qPrvList.get();
        return QString::number(journal && journal->isActive() ? journal->recordCount() : 0);
    });
}

QWidget *PostingsTab::buildJournalPanel()
{
    auto *journal = new QWidget(this);
    auto *journalLayout = new QVBoxLayout(journal);
    journalLayout->setContentsMargins(0, 0, 0, 0);
    journalLayout->addWidget(cxGridPrv, 1);
    journalLayout->addWidget(footer);
    // The journal is read-only: its navigator moves and keeps a bookmark.
    auto *navigator = new ui::GridNavigator(
        cxGridPrv,
        ui::GridNavigator::movingButtons() +
            QList<ui::NavigatorButton>{ui::NavigatorButton::SaveBookmark, ui::NavigatorButton::GotoBookmark},
        journal);
    navigator->setObjectName(QStringLiteral("cxGridPrvNavigator"));
    // The bookmark is kept by the value of "Id_PrvList", not by row number, so it can be found
    // again after the rows move. The two functions translate between grid index and dataset row,
    // which are the same number under the identity proxy.
    navigator->setBookmarkField(
        m_model, QStringLiteral("Id_PrvList"), [](const QModelIndex &index) { return index.row(); },
        [this](int row) { return cxGridPrv->model()->index(row, 0); });
    journalLayout->addWidget(navigator);
    return journal;
}

// Connects what lies inside the tab and its tables. The overload taking MainActions and
// JournalCommands adds the main window's commands and is called separately.
void PostingsTab::wireCommands()
{
    connect(aNewPrvDetail, &QAction::triggered, this, [this] { aNewPrvDetailExecute(true); });
    connect(editPrv, &QAction::triggered, this, [this] { aProvideExecute(); });
    // triggered comes from the user's click and not from setChecked(), so code that changes the
    // button must call FilterChange() itself.
    connect(btnFilterPrv, &QAction::triggered, this, [this] { m_main.FilterChange(); });
    connect(DBTreePrv, &QTreeView::doubleClicked, this, [this] { aNewPrvDetailExecute(true); });
    connect(DBTreePrv->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { treeClicked(); });
    // Return and the keypad's Enter are different keys in Qt, so each gets a shortcut, active only
    // while the tree itself has the focus. They pass false where the double click passes true: on
    // a row that is no scenario, Enter edits the current posting and the double click opens the
    // chooser.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *enter = new QShortcut(QKeySequence(key), DBTreePrv, nullptr, nullptr, Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, [this] { aNewPrvDetailExecute(false); });
    }
    connect(cxPageControlPrv, &QTabWidget::tabCloseRequested, this, [this] { closeScenarioPanel(); });
    connect(btLeftPrv, &QToolButton::clicked, this, &PostingsTab::btLeftPrvClick);
    // The footer's count is fetched while painting, so these signals only have to ask for a
    // repaint.
    connect(m_dm.ds_qPrvList, &db::DataSource::dataSetChanged, this, [this] { showFooter(); });
    for (auto signal : {&db::DataSource::rowInserted, &db::DataSource::rowRemoved})
        connect(m_dm.ds_qPrvList, signal, this, [this] { showFooter(); });
}

int PostingsTab::columnOf(const QString &field) const
{
    return m_model->columnOf(field);
}

// Answers 0, meaning no restriction by scenario, when the button is up or the scenario table is
// missing, closed or empty.
int PostingsTab::filterScenarioId() const
{
    if (!btnFilterPrv->isChecked() || !m_dm.tPrv || !m_dm.tPrv->isActive() || m_dm.tPrv->isEmpty())
        return 0;
    return m_dm.tPrv->fieldByName(name("Prv_id")).asInt();
}

// Answers 0 when the journal has no current posting; DeleteExecute(), DoubleRecExecute() and
// EditPosting() treat ids of 0 or less as nothing to do.
qint64 PostingsTab::currentPostingId() const
{
    const db::Table *journal = m_dm.qPrvList.get();
    if (!journal || !journal->isActive() || journal->isEmpty())
        return 0;
    return journal->fieldByName(name("Id_PrvList")).asInt64();
}

void PostingsTab::showFooter()
{
    footer->update();
}

// Runs at each change of the tree's current row, by keyboard as well as by mouse. treeTag keeps
// its last id when the table is closed or empty.
void PostingsTab::treeClicked()
{
    if (btnFilterPrv->isChecked())
        m_main.FilterChange();
    if (m_dm.tPrv && m_dm.tPrv->isActive() && !m_dm.tPrv->isEmpty())
        treeTag = m_dm.tPrv->fieldByName(name("Prv_id")).asInt();
}

void PostingsTab::closeScenarioPanel()
{
    cxPageControlPrv->setVisible(false);
    btLeftPrv->setVisible(true);
}

void PostingsTab::btLeftPrvClick()
{
    cxPageControlPrv->setVisible(true);
    btLeftPrv->setVisible(false);
}

void PostingsTab::aProvideExecute()
{
    if (!m_dm.ParserLoaded)
        return;
    const bool filtered = btnFilterPrv->isChecked();
    if (filtered) {
        // setChecked() sends no triggered signal, so the filter has to be lifted by an explicit
        // call before the editor opens.
        btnFilterPrv->setChecked(false);
        m_main.FilterChange();
    }
    {
        // The outer block destroys the editor before the journal is refreshed; the inner one ends
        // the busy cursor before the dialog waits for the user.
        std::unique_ptr<TfmProvide> editor;
        {
            TSaveCursor busy;
            editor = std::make_unique<TfmProvide>(m_dm, &m_main);
            editor->setChooserMode(false);
        }
        runDialog(*editor);
    }
    if (filtered)
        btnFilterPrv->setChecked(true);
    if (m_dm.qPrvList && m_dm.qPrvList->isActive())
        m_dm.qPrvList->refresh();
}

// Does two jobs. With withSender false it edits the posting of the current row; with true it lets
// the user choose a scenario and creates a new posting from it.
void PostingsTab::aProvideNewExecute(bool withSender)
{
    if (!m_dm.ParserLoaded)
        return;
    if (!withSender) {
        qint64 posting = 0;
        qint64 operation = 0;
        // On the postings tab the journal names the posting; on the other tabs the current row of
        // Query1 does, together with its operation. If neither has a row, posting stays 0 and
        // EditPosting() ends at once.
        if (m_main.activeTab() == mainrules::MainTab::Postings) {
            posting = currentPostingId();
        } else if (m_dm.Query1 && m_dm.Query1->isActive() && !m_dm.Query1->isEmpty()) {
            posting = m_dm.Query1->fieldByName(name("id_PrvList")).asInt64();
            operation = m_dm.Query1->fieldByName(name("ID_NOP_M")).asInt64();
        }
        EditPosting(posting, false, operation);
        return;
    }
    int scenario = 0;
    {
        TfmProvide chooser(m_dm, &m_main);
        chooser.setChooserMode(true);
        chooser.setWindowTitle(QStringLiteral("Выберите сценарий проводки"));
        if (runDialog(chooser) != QDialog::Accepted)
            return;
        // The choice comes back as the current row of tPrv, so it is read right after the chooser
        // is accepted.
        scenario = m_dm.tPrv->fieldByName(name("Prv_id")).asInt();
    }
    NewPostingOn(scenario);
}

// Only a row marked "P" in "ISFOLDER" is a scenario that can be used directly. A folder, or an
// empty or closed table, is handed to aProvideNewExecute() with the same flag.
void PostingsTab::aNewPrvDetailExecute(bool withSender)
{
    if (!m_dm.ParserLoaded)
        return;
    const db::Table &scenario = *m_dm.tPrv;
    const bool isScenario = scenario.isActive() && !scenario.isEmpty() &&
                            scenario.fieldByName(name("ISFOLDER")).asString() == QLatin1String("P");
    if (!isScenario) {
        aProvideNewExecute(withSender);
        return;
    }
    NewPostingOn(scenario.fieldByName(name("Prv_id")).asInt());
}

// Creates the posting from the scenario, then opens the editor on it. Answers the new id when the
// editor is accepted; otherwise the posting is deleted again and the answer is 0.
qint64 PostingsTab::NewPostingOn(int scenarioId)
{
    std::optional<qint64> created;
    // If the creation fails, created stays empty; there is then nothing to edit or delete.
    RunCommand([&] { created = moveprv::CreatePosting(m_dm, scenarioId); }, EngineText);
    if (!created)
        return 0;
    const qint64 id = *created;
    // Starts as Rejected, so an exception from the editor leads to the same deletion as a cancel.
    int result = QDialog::Rejected;
    QDateTime date;
    try {
        TfmMovePrv editor(m_dm, &m_main);
        result = runDialog(editor);
        // Copied out here because the editor is gone when the result is handled.
        date = editor.rows().header.date;
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
    }
    if (result == QDialog::Accepted) {
        moveprv::RefreshAfterChange(m_dm);
        locatePosting(id);
        // Kept only for an accepted posting with a valid date, so a cancelled one leaves the last
        // date alone.
        if (date.isValid())
            m_dm.LastPostingDate = date.date();
        return id;
    }
    try {
        moveprv::DeletePosting(m_dm, id);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
    }
    return 0;
}

// The editor is given no id: SafeLocate() puts tPrvList on the posting first, and a posting not
// found ends the call with false. True means the dialog was accepted. With duplicate set, the
// posting is a fresh copy that a cancel must remove.
bool PostingsTab::EditPosting(qint64 postingId, bool duplicate, qint64 operationId)
{
    if (!m_dm.ParserLoaded || postingId <= 0 ||
        !m_dm.SafeLocate(m_dm.tPrvList.get(), name("Id_PrvList"), postingId))
        return false;
    int result = QDialog::Rejected;
    try {
        TfmMovePrv editor(m_dm, &m_main);
        if (duplicate)
            editor.setWindowTitle(QStringLiteral("Дубликат проводки"));
        // An operation of 0 means the caller knows none, and the editor opens without moving to a
        // row.
        if (operationId > 0)
            editor.locateOperation(operationId);
        result = runDialog(editor);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
    }
    if (result == QDialog::Accepted) {
        moveprv::RefreshAfterChange(m_dm);
        locatePosting(postingId);
        return true;
    }
    // A cancelled edit of an existing posting changes nothing here; only a copy is deleted, and
    // the account figures are recalculated because it was already in the tables.
    if (duplicate) {
        try {
            moveprv::DeletePosting(m_dm, postingId);
            m_main.RecalcAccountInfo();
        } catch (const std::exception &error) {
            msg::error(QString::fromUtf8(error.what()));
        }
    }
    return false;
}

// The lock on the posting's date is tested before the question, so the user is not asked to
// confirm a deletion that will be refused. Account figures are recalculated only after a deletion
// that succeeded.
void PostingsTab::DeleteExecute()
{
    const qint64 id = currentPostingId();
    if (id <= 0)
        return;
    const db::Table &journal = *m_dm.qPrvList;
    if (moveprv::IsLocked(m_dm, journal.fieldByName(name("PrvDate")).asDateTime())) {
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Error,
                 QStringLiteral("Удаление запрещено (Запрет на редактирование)!"), msg::PromptButton::Ok);
        return;
    }
    if (msg::okCancel(QStringLiteral("ВНИМАНИЕ! Удалить проводку: ") +
                      journal.fieldByName(name("txtPrv")).asString() + QStringLiteral("?")) !=
        msg::PromptButton::Ok)
        return;
    try {
        // Unwinding destroys this before the handler runs, so the error message is not shown under
        // the busy cursor.
        TSaveCursor busy;
        moveprv::DeletePosting(m_dm, id);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    m_main.RecalcAccountInfo();
}

void PostingsTab::locatePosting(qint64 id)
{
    db::Table *journal = m_dm.qPrvList.get();
    if (!journal || !journal->isActive())
        return;
    // The refresh comes first, because a posting just created is not among the rows read earlier.
    journal->refresh();
    m_dm.SafeLocate(journal, name("Id_PrvList"), id);
}

// Ties the tab to the main window: its two posting actions get their captions and handlers, and
// the journal's commands open postings through EditPosting().
void PostingsTab::wireCommands(MainActions &actions, JournalCommands &journal)
{
    QAction *newPosting = actions.action(QStringLiteral("aProvideNew"));
    QAction *scenarios = actions.action(QStringLiteral("aProvide"));
    newPosting->setText(QStringLiteral("Проводка"));
    newPosting->setToolTip(QStringLiteral("Создать проводку по сценарию"));
    scenarios->setText(QStringLiteral("Сценарии"));
    scenarios->setToolTip(QStringLiteral("Сценарии проводок"));
    actions.wire(QStringLiteral("aProvideNew"), [this] { aProvideNewExecute(true); });
    actions.wire(QStringLiteral("aProvide"), [this] { aProvideExecute(); });
    journal.runPostingEditor = [this](QWidget *, qint64 postingId, bool freshCopy) {
        // For a fresh copy the operation stays 0, so the editor is not sent to an operation of the
        // row in Query1.
        qint64 operation = 0;
        if (!freshCopy && m_dm.Query1 && m_dm.Query1->isActive() && !m_dm.Query1->isEmpty())
            operation = m_dm.Query1->fieldByName(name("ID_NOP_M")).asInt64();
        EditPosting(postingId, freshCopy, operation);
    };
    // False makes the double click edit the current posting instead of offering the scenarios.
    connect(cxGridPrv, &QTableView::doubleClicked, this, [this] { aProvideNewExecute(false); });
    cxGridPrv->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const char *command : {"aProvideNew", "Edit", "Move", "Delete"}) {
        if (QAction *action = actions.action(QString::fromLatin1(command)))
            cxGridPrv->addAction(action);
    }
    // The grid's print preview comes from the main window's reports.
    aPrintGrid =
        new QAction(QIcon::fromTheme(QStringLiteral("document-print")), QStringLiteral("Печать"), this);
    aPrintGrid->setObjectName(QStringLiteral("aPrintGridPrv"));
    aPrintGrid->setEnabled(false);
    cxGridPrv->addAction(aPrintGrid);
}

// Copies the current posting, shows the copy in the journal and opens it in the editor. The copy
// exists before the dialog does, so the current row must already stand on it when EditPosting()
// runs.
void PostingsTab::DoubleRecExecute()
{
    const qint64 id = currentPostingId();
    if (id <= 0)
        return;
    std::optional<journalrules::PostingCopy> copy;
    try {
        copy = journalrules::DuplicatePosting(m_dm, id);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    // An empty answer means the posting was not found, which is told apart from an exception and
    // gets its own message.
    if (!copy) {
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Error, journalrules::PostingNotFoundText(),
                 msg::PromptButton::Ok);
        return;
    }
    moveprv::RefreshAfterChange(m_dm);
    m_main.FilterChange();
    locatePosting(copy->postingId);
    // Passing true makes a cancel delete the copy; the original posting is left as it was.
    EditPosting(copy->postingId, true);
}
