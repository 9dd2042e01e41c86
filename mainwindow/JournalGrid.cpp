/*
 * Shows the journal's operations in a tree view and serves the menus, selection, copying, grouping
 * and receipt lines around it. Data runs from the data module's dataset through a DataSource of
 * the grid's own, a dataset model and a grouping proxy to the view. Methods pass rows to each
 * other as source rows, that is journal records, and the proxy translates them to and from view
 * indexes. The constructor builds the view and its models first, because the bars, sums, layout
 * object and menus all hang on them. Switching multiple selection, receipt lines or the preview
 * also brings the view, and where they are concerned the proxy and the menu items, into step.
 */
#include "JournalGrid.h"

#include "DataModule.h"
#include "DataSource.h"
#include "DatasetModel.h"
#include "FormatFloat.h"
#include "GridFooter.h"
#include "GridLayoutFile.h"
#include "GridNavigator.h"
#include "GroupingProxyModel.h"
#include "IconRegistry.h"
#include "JournalColumnProvider.h"
#include "JournalGridClipboard.h"
#include "JournalGridDelegate.h"
#include "JournalGridFooter.h"
#include "Languageconst.h"
#include "Servis.h"
#include "Teardown.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMenu>
#include <QSet>
#include <QTreeView>
#include <QVBoxLayout>

using ui::GroupingProxyModel;

namespace {

// The amounts in the working currency the summaries add up; columns of the
// model that the view never shows and layouts never name.
const char *const kSummaryFields[] = {"IN_Currency", "OUT_Currency", "Ballance_Currency"};

// Sums are rounded to the kopeck before they are shown (never "-0.00").
QString roundedMoney(double value)
{
    return formatMoney(RoundDigits(value, 2));
}

} // namespace

JournalGrid::JournalGrid(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("JournalGrid"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Sets m_view, m_model and m_proxy, which the indicator, footer, navigator, sums and layout
    // object below are given, so it has to stay ahead of them.
    buildView();
    // The call also fills m_indicator, which the next line uses. Stretch 1 gives the view the
    // spare height, while the bars below keep their own.
    layout->addWidget(ui::withRowIndicator(m_view, &m_indicator), 1);
    m_indicator->setDataSource(m_dm.ds_Query1);
    layout->addWidget(buildFilterBar());

    m_footer = new ui::GridFooter(m_view, this);
    // The lambda reads m_sums when it is called, not now. m_sums is created only a few lines
    // below, so nothing may make the footer ask for data before that.
    m_footer->setDataProvider([this](int column, int role) { return m_sums->footerData(column, role); });
    layout->addWidget(m_footer);
    layout->addWidget(buildNavigator());
    // Group captions, group footers and the summaries behind the footer bar.
    m_sums = std::make_unique<JournalSums>(dm, m_model, m_proxy);
    m_sums->install();

    m_layout = std::make_unique<ui::GridLayoutFile>(m_view->header(), m_proxy, columnFields());
    // Called while the header still stands as buildView left it, before a layout is loaded or a
    // column is moved.
    m_layout->rememberDefault();
    // The footer gets its texts through the provider set above, so a repaint is enough to bring
    // new sums to the screen.
    auto repaintFooter = [this] { m_footer->update(); };
    connect(m_proxy, &GroupingProxyModel::footerChanged, this, repaintFooter);
    connect(m_proxy, &GroupingProxyModel::summariesChanged, this, repaintFooter);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, repaintFooter);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, repaintFooter);
    // This is tied to the selection model the view has now. Giving the view another model would
    // create a new selection model, and this connection and the summary selection would have to be
    // made again.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, repaintFooter);
    // New journal rows may bring receipt lines of their own.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // While the lines are hidden nothing is read here; setSplitLinesShown loads them when they
        // are switched on.
        if (splitLinesShown())
            reloadSplitLines();
    });
    // Lines added, changed or deleted anywhere (the operation editor saves
    // them as they are made, also when the operation itself is cancelled)
    // show under their operation at once.
    connect(&m_dm, &TDM::booksChanged, this, [this](const db::ChangeSet &changes) {
        if (splitLinesShown() && changes.touches(QStringLiteral("Split")))
            reloadSplitLines();
    });

    buildMenus();
    buildHeaderMenu();
}

QWidget *JournalGrid::buildNavigator()
{
    // The grid is read-only: the bar goes to the last operation and keeps a
    // bookmark, which finds its operation again after the journal is read anew.
    m_navigator = new ui::GridNavigator(
        m_view,
        {ui::NavigatorButton::Last, ui::NavigatorButton::SaveBookmark, ui::NavigatorButton::GotoBookmark},
        this);
    m_navigator->setObjectName(QStringLiteral("cxGrid1Navigator"));
    // The two functions translate between view indexes and journal rows. On a receipt line
    // sourceRowOf gives a negative number, so the owner's row is taken and the bookmark marks the
    // operation, not the line.
    m_navigator->setBookmarkField(
        m_model, QStringLiteral("ID_NOP_M"),
        [this](const QModelIndex &index) {
            const int row = m_proxy->sourceRowOf(index);
            return row >= 0 ? row : m_proxy->detailOwnerRow(index);
        },
        [this](int row) { return m_proxy->indexOfSourceRow(row, 0); });
    return m_navigator;
}

// Builds the chain from the dataset to the view and then dresses the header. The proxy gets its
// source model and its providers before the view gets the proxy, so the view's first questions are
// already answered from them. The header is set up last, because it has no sections until the view
// has a model.
void JournalGrid::buildView()
{
    auto *tree = new JournalTreeView(m_preview, this);
    m_view = tree;
    // A skin's marks show at once.
    connect(&ui::icons(), &ui::IconRegistry::changed, tree->viewport(), qOverload<>(&QWidget::update));
    m_view->setObjectName(QStringLiteral("cxGrid1"));
    // A source of its own lets setFollowing switch the grid off without disabling ds_Query1, which
    // the row indicator uses as well.
    m_source = new db::DataSource(m_dm.ds_Query1->dataset(), this);
    // A new connection brings a new journal.
    connect(m_dm.ds_Query1, &db::DataSource::dataSetChanged, this, [this] {
        // The signal is acted on only when the dataset really is another one, so the model is not
        // made to start over for nothing.
        if (m_source->dataset() != m_dm.ds_Query1->dataset())
            m_source->setDataset(m_dm.ds_Query1->dataset());
    });
    m_model = new ui::DatasetModel(m_source, m_view);
    // The summary fields are appended after the fields of columnFields(), so the positions of the
    // shown fields in the list do not move.
    QStringList fields = columnFields();
    for (const char *summary : kSummaryFields)
        fields << QString::fromLatin1(summary);
    m_model->setColumns(fields);
    m_proxy = new GroupingProxyModel(m_view);
    m_proxy->setSourceModel(m_model);
    // The journal's cells are never edited in place: their flags follow the
    // column (a million rows are laid out at every reload).
    m_proxy->setFlagsByColumn(true);
    // The amount columns behind the footers and group sums, and the day the
    // rows sort by, come in one typed pass over the journal, not by
    // computing every row's calculated fields.
    const JournalColumns columns = journalColumnProvider(m_dm, *m_model);
    m_proxy->setColumnValuesProvider(columns.values, columns.stamps, columns.changes, columns.sorted);
    // The first function tells how many lines stand under a journal row, the second gives one cell
    // of a line. Until the lines are loaded the count is 0 without looking up the operation's
    // number, which matters because it can be asked for each row of the journal.
    m_proxy->setDetailProvider(
        {[this](int row) { return m_lines.isLoaded() ? m_lines.countOf(operationIdAt(row)) : 0; },
         [this](int row, int line, int column, int role) { return splitLineData(row, line, column, role); }});
    m_view->setModel(m_proxy);
    m_proxy->bindView(m_view);
    m_proxy->followCurrentRow(m_view);
    auto *delegate = new JournalDelegate(m_dm, m_model, m_proxy, m_preview, m_view);
    tree->delegate = delegate;
    m_view->setItemDelegate(delegate);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // With uniform heights the view measures one row and uses the result for all, which suits a
    // long journal. NMemoClick turns this off while the comments make rows differ in height.
    m_view->setUniformRowHeights(true);
    // No row has children yet, so there are no branch marks. setGroupFields and setSplitLinesShown
    // turn them on when groups or receipt lines appear.
    m_view->setRootIsDecorated(false);
    m_view->setExpandsOnDoubleClick(false); // a double click edits the operation
    m_view->setAllColumnsShowFocus(true);
    m_view->setIndentation(14);
    m_view->header()->setSectionsMovable(true);
    m_view->header()->setStretchLastSection(false);
    applyBuiltColumns();
    for (const char *summary : kSummaryFields)
        m_view->setColumnHidden(columnOf(QString::fromLatin1(summary)), true);
    // The journal comes in date order from its index: the date sort is free.
    m_proxy->setSourceOrder({{columnOf(QStringLiteral("DateOnly")), Qt::AscendingOrder}});
    // The indicator is set before sorting is enabled because setSortingEnabled(true) sorts at once
    // by the section and direction it finds there. Here that is the ascending date, the very order
    // declared as the source's own above.
    m_view->header()->setSortIndicator(columnOf(QStringLiteral("DateOnly")), Qt::AscendingOrder);
    m_view->setSortingEnabled(true);
}

// Members such as m_sums, m_lines and m_layout are destroyed right after this body, but QWidget
// deletes the child widgets only later, in its own destructor. Without releasing the children
// here, the view and proxy would outlive the members their callbacks use.
JournalGrid::~JournalGrid()
{
    // The view's models call back into this grid's members on their way out.
    ui::releaseChildren(this);
}

void JournalGrid::buildMenus()
{
    auto action = [this](const QString &caption, const char *name) {
        auto *created = new QAction(caption, this);
        created->setObjectName(QString::fromLatin1(name));
        return created;
    };
    aGridDefalt = action(QStringLiteral("Сохранить настройки таблицы по умолчанию"), "aGridDefalt");
    connect(aGridDefalt, &QAction::triggered, this, [this] { aGridDefaltExecute(true); });
    aGridTools = action(QStringLiteral("Настроить вид таблицы"), "aGridTools");
    connect(aGridTools, &QAction::triggered, this, [this] { aGridToolsExecute(); });
    aGridToolsClear = action(QStringLiteral("Сбросить настройки таблиц"), "aGridToolsClear");
    connect(aGridToolsClear, &QAction::triggered, this, [this] { aGridToolsClearExecute(); });
    NGridToFile = action(QStringLiteral("Сохранить в файл"), "NGridToFile");
    connect(NGridToFile, &QAction::triggered, this, [this] { NGridToFileClick(); });
    NGridRestoreFromFile = action(QStringLiteral("Восстановить из файла"), "NGridRestoreFromFile");
    connect(NGridRestoreFromFile, &QAction::triggered, this, [this] { NGridRestoreFromFileClick(); });
    NSpilitInGrid = action(QStringLiteral("Показывать состав платежа"), "NSpilitInGrid");
    NSpilitInGrid->setCheckable(true);
    // Unlike triggered, toggled also fires when code calls setChecked, and setSplitLinesShown
    // relies on that to do its work through the menu item.
    connect(NSpilitInGrid, &QAction::toggled, this, [this](bool on) { setSplitLinesShown(on); });
    aExpandSplit = action(QStringLiteral("Развернуть составные платежи"), "aExpandSplit");
    connect(aExpandSplit, &QAction::triggered, this, [this] { expandSplitLines(); });
    aCollapseSplit = action(QStringLiteral("Свернуть составные платежи"), "aCollapseSplit");
    connect(aCollapseSplit, &QAction::triggered, this, [this] { collapseSplitLines(); });
    // Both commands make sense only with receipt lines on screen, so they stay hidden until
    // setSplitLinesShown(true).
    aExpandSplit->setVisible(false);
    aCollapseSplit->setVisible(false);

    pmGrid = new QMenu(this);
    pmGrid->setObjectName(QStringLiteral("pmGrid"));
    NpmGridTools = new QMenu(QStringLiteral("Настройки таблицы"), pmGrid);
    NpmGridTools->setObjectName(QStringLiteral("NpmGridTools"));
    NpmGridTools->addActions(
        {NGridToFile, NGridRestoreFromFile, aGridDefalt, aGridTools, NSpilitInGrid, aGridToolsClear});
    pmGrid->addMenu(NpmGridTools);
    pmGrid->addSeparator();
    NQSumm = pmGrid->addAction(QStringLiteral("Суммы по выделенному"));
    NQSumm->setObjectName(QStringLiteral("NQSumm"));
    NQSumm->setCheckable(true);
    NEditGroup = pmGrid->addAction(QStringLiteral("Редактировать выделенное"));
    NEditGroup->setObjectName(QStringLiteral("NEditGroup"));
    MInvertSelected =
        pmGrid->addAction(QStringLiteral("Инвертировать выделенное"), this, [this] { invertSelection(); });
    MInvertSelected->setObjectName(QStringLiteral("MInvertSelected"));
    pmGrid->addActions({aExpandSplit, aCollapseSplit});
    NSelectALL = pmGrid->addAction(QStringLiteral("Выделить все"), this, [this] { selectAll(); });
    NSelectALL->setObjectName(QStringLiteral("NSelectALL"));
    // These three appear only in multiple selection; setMultiSelect shows and hides them together.
    for (QAction *item : {NEditGroup, MInvertSelected, NSelectALL})
        item->setVisible(false);
    connect(NQSumm, &QAction::toggled, this, [this](bool on) { setMultiSelect(on); });
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the position in this signal is relative to the viewport, not to the whole
    // widget. Mapping it through m_view would shift the menu by the height of the header.
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmGrid->popup(m_view->viewport()->mapToGlobal(pos)); });
}

// The menu is built anew at each request, so its captions and enabled items follow the groups and
// the filter of that moment.
void JournalGrid::buildHeaderMenu()
{
    QHeaderView *header = m_view->header();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint &pos) {
        // This is the model's column, however the user has dragged the sections about, and -1 to
        // the right of the last one. With no field behind it, only the commands that need no
        // column are offered.
        const int column = header->logicalIndexAt(pos);
        db::Field *field = m_model->fieldAt(column);
        QMenu menu(this);
        if (field) {
            const QString name = field->name();
            const bool grouped = m_proxy->groupIndexOf(column) >= 0;
            menu.addAction(grouped ? QStringLiteral("Убрать из группировки")
                                   : QStringLiteral("Группировать по этой колонке"),
                           this, [this, name, grouped] {
                               // The groups are read when the command is chosen. A new field goes
                               // to the end and so becomes the innermost level: grouping by MEMO
                               // while DateOnly is grouped gives DateOnly, then MEMO.
                               QStringList groups = groupFields();
                               if (grouped)
                                   groups.removeAll(name);
                               else
                                   groups << name;
                               setGroupFields(groups);
                           });
            menu.addAction(QStringLiteral("Фильтр по колонке..."), this,
                           [this, name] { addColumnFilter(name); });
        }
        QAction *ungroup =
            menu.addAction(QStringLiteral("Разгруппировать все"), this, [this] { setGroupFields({}); });
        ungroup->setEnabled(!m_proxy->groupColumns().isEmpty());
        QAction *unfilter =
            menu.addAction(QStringLiteral("Сбросить фильтр"), this, [this] { clearViewFilter(); });
        unfilter->setEnabled(!m_viewFilter.isEmpty());
        menu.addSeparator();
        menu.addAction(aGridTools);
        menu.exec(header->mapToGlobal(pos));
    });
}

QString JournalGrid::markText(const QString &field, int value)
{
    // Any value other than 1 gets the tick, not just 0.
    if (field == QLatin1String("PLAN_IND"))
        return value == 1 ? QStringLiteral("◷") : QStringLiteral("✓");
    if (field == QLatin1String("Image_Type")) {
        static const char *const marks[] = {"", "▲", "▼", "⇄", "△", "▽"};
        // The value is the index into the marks, and anything outside 0 to 5 falls back to the
        // empty first entry: 3 gives "⇄", 7 gives no mark.
        return QString::fromUtf8(marks[value >= 0 && value <= 5 ? value : 0]);
    }
    return {};
}

QString JournalGrid::markDescription(const QString &field, int value)
{
    if (field == QLatin1String("PLAN_IND"))
        return value == 0 ? tx::lg_ComleteRec() : value == 1 ? tx::lg_PalaneRec() : QStringLiteral("<??\?>");
    if (field == QLatin1String("Image_Type")) {
        switch (value) {
        case 1:
            return tx::lg_IN();
        case 2:
            return tx::lg_OUT();
        case 3:
            return tx::MOVE();
        case 4:
            return QStringLiteral("Дебет (+)");
        case 5:
            return QStringLiteral("Кредит (-)");
        default:
            return QString();
        }
    }
    return {};
}

int JournalGrid::columnOf(const QString &field) const
{
    return m_model->columnOf(field);
}

qint64 JournalGrid::operationIdAt(int row) const
{
    db::Dataset *set = m_model->dataset();
    // Callers may pass the -1 of a group row or ask while the journal is closed. They get 0, which
    // stands for no operation.
    if (!set || !set->isActive() || row < 0 || row >= set->recordCount())
        return 0;
    return journalgrid::cellValue(*set, row, QStringLiteral("ID_NOP_M")).toLongLong();
}

// ---------------------------------------------------------------- selection

void JournalGrid::setMultiSelect(bool on)
{
    // The flag is set before the menu item is touched, because switching the item calls this
    // method again with the same value. The inner call finds the item already in step and goes on;
    // the outer one then repeats the same settings, which changes nothing.
    m_multi = on;
    if (NQSumm && NQSumm->isChecked() != on)
        NQSumm->setChecked(on);
    // The items are null until buildMenus has run, hence the test.
    for (QAction *item : {NSelectALL, MInvertSelected, NEditGroup}) {
        if (item)
            item->setVisible(on);
    }
    m_view->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // Changing the mode does not drop rows that are already selected. The selection is therefore
    // cleared and only the current row taken back, since clearSelection leaves the current index
    // in place.
    if (!on) {
        const QModelIndex current = m_view->currentIndex();
        m_view->clearSelection();
        if (current.isValid())
            m_view->selectionModel()->select(current,
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The summaries count the selection only while it is on.
    m_proxy->setSummarySelection(on ? m_view->selectionModel() : nullptr);
    m_footer->update();
}

QList<int> JournalGrid::selectedRows() const
{
    // Falls back to the current row when nothing is selected. The list can still be empty, as
    // currentRow() is -1 on a group or receipt line, so callers must cope with no rows.
    QList<int> rows = m_proxy->sourceRowsOf(m_view->selectionModel()->selectedRows());
    if (rows.isEmpty() && currentRow() >= 0)
        rows << currentRow();
    return rows;
}

int JournalGrid::currentRow() const
{
    return m_proxy->sourceRowOf(m_view->currentIndex());
}

int JournalGrid::focusedOperationRow() const
{
    const QModelIndex current = m_view->currentIndex();
    const int row = m_proxy->sourceRowOf(current);
    return row >= 0 ? row : m_proxy->detailOwnerRow(current);
}

void JournalGrid::selectRows(const QList<int> &rows)
{
    // The ranges are gathered first and applied in one call, so selectionChanged goes out once and
    // not for each row.
    QItemSelection selection;
    for (int row : rows) {
        const QModelIndex first = m_proxy->indexOfSourceRow(row, 0);
        // Rows the proxy has no index for are passed over.
        if (first.isValid())
            selection.select(first, first.siblingAtColumn(m_proxy->columnCount() - 1));
    }
    // Adds to the present selection; a caller that wants to replace it clears first, as
    // invertSelection does.
    m_view->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void JournalGrid::selectAll()
{
    if (!m_multi)
        return;
    // Every journal row, also those inside closed groups.
    QList<int> all;
    // Counts the rows of the source model, because the proxy's own top level holds just the group
    // rows once grouping is on.
    for (int row = 0; row < m_model->rowCount(); ++row)
        all << row;
    selectRows(all);
    for (const QModelIndex &group : m_proxy->groupIndexes())
        m_view->selectionModel()->select(group, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void JournalGrid::invertSelection()
{
    if (!m_multi || m_model->rowCount() == 0)
        return;
    // Asks the selection model directly, not selectedRows(), whose fallback to the current row
    // would leave that row out when nothing is selected. A selected group counts as its rows here.
    const QList<int> chosen = m_proxy->sourceRowsOf(m_view->selectionModel()->selectedRows());
    const QSet<int> was(chosen.begin(), chosen.end());
    QList<int> inverted;
    // With five rows and 1 and 3 selected, this collects 0, 2 and 4.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (!was.contains(row))
            inverted << row;
    }
    m_view->clearSelection();
    selectRows(inverted);
}

double JournalGrid::selectionSum(const QString &field) const
{
    db::Dataset *set = m_model->dataset();
    if (!set || !set->isActive())
        return 0.0;
    // The sum is not rounded here. With no selected and no current row it stays 0.
    double sum = 0.0;
    for (int row : selectedRows())
        sum += journalgrid::cellValue(*set, row, field).toDouble();
    return sum;
}

// ---------------------------------------------------------------- footer

QString JournalGrid::balanceText(double balance) const
{
    return m_sums->balanceText(balance);
}

QString JournalGrid::footerText(const QString &field) const
{
    const int column = columnOf(field);
    // A field the model does not have gives an empty text.
    return column < 0 ? QString() : m_sums->footerData(column, Qt::DisplayRole).toString();
}

// ---------------------------------------------------------------- copy

QString JournalGrid::copyText() const
{
    // Text, HTML and the clipboard all start from the same collect call with the same rows, so a
    // change to what is copied belongs there and not in one of the three methods.
    return journalclipboard::text(journalclipboard::collect(*m_view->header(), *m_model, selectedRows()));
}

QString JournalGrid::copyHtml() const
{
    return journalclipboard::html(journalclipboard::collect(*m_view->header(), *m_model, selectedRows()));
}

void JournalGrid::copyToClipboard() const
{
    journalclipboard::put(journalclipboard::collect(*m_view->header(), *m_model, selectedRows()));
}

// ---------------------------------------------------------------- groups

void JournalGrid::setFollowing(bool following)
{
    if (m_source->isEnabled() != following)
        m_source->setEnabled(following);
}

bool JournalGrid::isFollowing() const
{
    return m_source->isEnabled();
}

void JournalGrid::setGroupFields(const QStringList &fields)
{
    QList<int> columns;
    for (const QString &field : fields) {
        const int column = columnOf(field);
        // columnOf also finds the hidden summary fields, because buildView puts them into the
        // model. The second test keeps them from becoming groups, and unknown fields are dropped
        // silently.
        if (column >= 0 && columnFields().contains(field))
            columns << column;
    }
    m_proxy->setGroupColumns(columns);
    // Branch marks are needed while there are groups or receipt lines, so neither switch may turn
    // them off on its own; setSplitLinesShown keeps the same rule.
    m_view->setRootIsDecorated(!columns.isEmpty() || splitLinesShown());
}

QStringList JournalGrid::groupFields() const
{
    QStringList fields;
    for (int column : m_proxy->groupColumns()) {
        if (db::Field *field = m_model->fieldAt(column))
            fields << field->name();
    }
    return fields;
}

// ---------------------------------------------------------------- receipt lines

void JournalGrid::setSplitLinesShown(bool shown)
{
    // The menu item is switched first so that it always agrees with the grid. Its signal makes the
    // inner call that does the work once, and the outer call ends here.
    if (NSpilitInGrid && NSpilitInGrid->isChecked() != shown) {
        NSpilitInGrid->setChecked(shown); // comes back here through its signal
        return;
    }
    // The lines are loaded before the details are shown, so the proxy finds the counts ready when
    // it asks.
    if (shown && !m_lines.isLoaded())
        reloadSplitLines();
    if (!shown)
        m_lines.clear();
    m_proxy->setDetailsShown(shown);
    m_view->setRootIsDecorated(shown || !m_proxy->groupColumns().isEmpty());
    aExpandSplit->setVisible(shown);
    aCollapseSplit->setVisible(shown);
}

bool JournalGrid::splitLinesShown() const
{
    // The proxy holds this state; the grid keeps no flag of its own that could drift from it.
    return m_proxy->detailsShown();
}

void JournalGrid::reloadSplitLines()
{
    if (!m_dm.isConnected()) {
        m_lines.clear();
        return;
    }
    try {
        // For a filtered journal the lines are read through its own select, together with the
        // parameters of that filter. Otherwise they are loaded without a restriction.
        const db::Table *journal = m_dm.Query1.get();
        if (journal && journal->isActive() && journal->isFiltered())
            m_lines.load(m_dm.database(), journal->selectSql(), journal->filterParams());
        else
            m_lines.load(m_dm.database());
    } catch (const std::exception &error) {
        // A failed read leaves no lines at all rather than a partial set. The error goes to the
        // log and no further, because this method also runs from signal handlers, which must not
        // throw.
        m_lines.clear();
        qWarning("receipt lines: %s", error.what());
    }
    // Reached after a failure too, so the proxy does not keep line counts from the previous load.
    m_proxy->invalidateDetails();
}

void JournalGrid::expandSplitLines()
{
    if (!splitLinesShown())
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        // Operations without lines are skipped before the proxy is asked for their index.
        if (m_lines.countOf(operationIdAt(row)) > 0) {
            const QModelIndex index = m_proxy->indexOfSourceRow(row, 0);
            if (index.isValid())
                m_view->expand(index);
        }
    }
}

void JournalGrid::collapseSplitLines()
{
    // Only indexes of journal rows are collapsed, so the groups around them stay open.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_proxy->indexOfSourceRow(row, 0);
        if (index.isValid() && m_view->isExpanded(index))
            m_view->collapse(index);
    }
}

// Receipt lines share the journal's columns, so each cell is chosen by the name of the field in
// that column. A column or role with nothing to say returns an empty QVariant and stays blank.
QVariant JournalGrid::splitLineData(int row, int line, int column, int role) const
{
    // This is a reference into m_lines and must not be kept past a reload or clear.
    const std::vector<JournalSplitLine> &lines = m_lines.linesOf(operationIdAt(row));
    // The lines can be gone while the proxy still has rows for them: setSplitLinesShown(false)
    // clears them before it hides the details.
    if (line < 0 || size_t(line) >= lines.size())
        return {};
    const JournalSplitLine &item = lines[size_t(line)];
    db::Field *field = m_model->fieldAt(column);
    const QString name = field ? field->name() : QString();
    db::Dataset *set = m_model->dataset();
    // The line's amount stands on the side its operation uses.
    const bool income = set && journalgrid::cellValue(*set, row, QStringLiteral("IN")).toDouble() > 0;
    // An operation with IN of 500 shows its lines' amounts under IN; with IN of 0 they go under
    // OUT.
    const QString amountColumn = income ? QStringLiteral("IN") : QStringLiteral("OUT");
    if (role == Qt::DisplayRole) {
        // Group "Food" and article "Bread" give "Food >> Bread"; without a group just "Bread" is
        // shown.
        if (name == QLatin1String("NOPDESCR_Template"))
            return item.group.isEmpty() ? item.article : item.group + QStringLiteral(" >> ") + item.article;
        if (name == amountColumn)
            return roundedMoney(item.amount());
        if (name == QLatin1String("MEMO")) {
            // The 'g' format drops trailing zeros and keeps at most ten significant digits, so a
            // count of 2.0 reads 2.
            QString text = programLocale().toString(item.count, 'g', 10) + QStringLiteral(" × ") +
                           roundedMoney(item.pay);
            if (!item.note.isEmpty())
                text += QStringLiteral(" — ") + item.note;
            return text;
        }
        return {};
    }
    // The number itself, unrounded, for callers that want the value and not the shown text.
    if (role == Qt::EditRole && name == amountColumn)
        return item.amount();
    if (role == Qt::BackgroundRole && name == amountColumn)
        return QApplication::palette().color(QPalette::ToolTipBase);
    if (role == Qt::FontRole && name == amountColumn) {
        QFont font;
        font.setBold(true);
        return font;
    }
    if (role == Qt::TextAlignmentRole && name == amountColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // Applies to each column of the line, unlike the roles above, which concern the amount column
    // alone.
    if (role == Qt::ForegroundRole)
        return QColor(70, 70, 70);
    return {};
}

// ---------------------------------------------------------------- preview

void JournalGrid::NMemoClick()
{
    m_preview = !m_preview;
    // With comments shown the rows differ in height, so the view has to measure each one; one
    // height for all would cut comments off or leave gaps.
    m_view->setUniformRowHeights(!m_preview);
    // Row heights change: the view lays its rows out again.
    m_view->doItemsLayout();
    m_view->viewport()->update();
    // Sent last, when the flag and the layout are already in their new state for whoever listens.
    Q_EMIT previewToggled(m_preview);
}
