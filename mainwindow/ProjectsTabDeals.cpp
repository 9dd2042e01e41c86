// The projects tab's deals: the journal rows of the clicked subtree with
// their pictures and colours, grouping, sums and layout file, and the
// deal's comment.
#include "ProjectsTab.h"

#include "AppPaths.h"
#include "BalanceRule.h"
#include "BandHeader.h"
#include "DataModule.h"
#include "DataSource.h"
#include "DatasetModel.h"
#include "DatasetTreeModel.h"
#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "FieldBinder.h"
#include "FormatFloat.h"
#include "GridFooter.h"
#include "GridLayoutFile.h"
#include "GroupingProxyModel.h"
#include "IconRegistry.h"
#include "JournalColumnProvider.h"
#include "Languageconst.h"
#include "MainFilterRules.h"
#include "Messages.h"
#include "PanelActions.h"
#include "Refusal.h"
#include "Servis.h"
#include "TreeDragView.h"
#include "TreeMoveRules.h"
#include "ViewContext.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>

using namespace projectstab;

namespace {

// The deals' columns in order; the last ones are hidden and feed the sums.
struct DealColumn {
    // The field name in the journal. The delegate picks its texts and colours by the same names.
    const char *field;
    // A width of 0 leaves the view's default width alone.
    int width;
    bool hidden;
};
// The position here becomes the model's column number, from PLAN_IND at 0 on. Code further down
// looks columns up by name, so a new row in this table doesn't shift it.
const DealColumn DealColumns[] = {
    {"PLAN_IND", 90, false},
    {"Image_Type", 80, false},
    {"DateOnly", 80, false},
    {"ImageType", 40, false},
    {"NOPDESCR_Template", 200, false},
    {"IN_OUT_abs", 90, false},
    {"ClientName", 120, false},
    {"ValutaText", 50, false},
    {"SchetText", 120, false},
    {"fYear", 50, false},
    {"fMonth", 70, false},
    {"MEMO", 200, false},
    {"DATE_M", 120, true},
    {"Ballance_Currency", 0, true},
    {"Ballance_Currency_Dolg", 0, true},
};

QString planText(const QVariant &value)
{
    // The null test must come first: toInt gives 0 for a null value, and an operation without a
    // mark would be shown as "Проведено".
    if (value.isNull() || !value.isValid())
        return QStringLiteral("не определено");
    switch (value.toInt()) {
    case 0:
        return QStringLiteral("Проведено");
    case 1:
        return tx::lg_PalaneRec();
    default:
        return QStringLiteral("не определено");
    }
}

// Gives an empty text for a kind outside 1 to 5, which includes a null field, read as 0. Kind 1 is
// also the one whose cells the delegate paints green.
QString kindText(int kind)
{
    switch (kind) {
    case 1:
        return tx::lg_IN();
    case 2:
        return QStringLiteral("Расход");
    case 3:
        return QStringLiteral("Перемещение");
    case 4:
        return QStringLiteral("Дебет (+)");
    case 5:
        return QStringLiteral("Кредит (-)");
    default:
        return {};
    }
}

// Texts for the mark columns, the date column's and the planned rows' colours.
class DealsDelegate : public QStyledItemDelegate {
public:
    // The delegate keeps plain pointers and owns neither model. It needs both: the proxy tells
    // which journal row is behind a cell, and the dataset model gives that row's other fields.
    DealsDelegate(ui::DatasetModel *model, ui::GroupingProxyModel *proxy, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model), m_proxy(proxy)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base class fills in the text, font and colours first; what follows overrides them.
        // In the reverse order the settings below would be lost.
        QStyledItemDelegate::initStyleOption(option, index);
        const int row = m_proxy->sourceRowOf(index);
        // A negative row means that no journal row is behind the cell, as with a group's heading,
        // so the default look is kept.
        if (row < 0)
            return;
        // The column number of the proxy is used directly on the source model, so the proxy has to
        // keep the columns one to one.
        const QString field =
            m_model->fieldAt(index.column()) ? m_model->fieldAt(index.column())->name() : QString();
        // Reads a field of the same journal row by name, whichever cell is being painted; that is
        // how PLAN_IND can colour the date. The edit role gives the raw value, and a field that is
        // not among the columns gives an empty variant, read as 0.
        auto value = [&](const char *name) {
            const int column = m_model->columnOf(QString::fromLatin1(name));
            return column >= 0 ? m_model->index(row, column).data(Qt::EditRole) : QVariant();
        };
        const bool planned = value("PLAN_IND").toInt() == 1;
        if (field == QLatin1String("PLAN_IND")) {
            option->text = planText(value("PLAN_IND"));
            showPicture(option, ui::icons().picture(ui::PictureList::PlanMark, planned ? 1 : 0));
        } else if (field == QLatin1String("Image_Type")) {
            option->text = kindText(value("Image_Type").toInt());
            showPicture(option,
                        ui::icons().picture(ui::PictureList::OperationKind, value("Image_Type").toInt()));
        } else if (field == QLatin1String("ImageType")) {
            // The number itself means nothing to the user, so the cell shows just the picture.
            option->text.clear();
            showPicture(option, ui::icons().picture(ui::PictureList::Marks, value("ImageType").toInt()));
        } else if (field == QLatin1String("DateOnly")) {
            // White on gray is the look of an operation that is not planned. The block below
            // replaces both colours for a planned one.
            option->backgroundBrush = QColor(Qt::gray);
            option->palette.setColor(QPalette::Text, Qt::white);
            if (planned) {
                // Today still counts as ahead: a planned deal dated today is gray on yellow, one
                // dated yesterday is yellow on red.
                const bool ahead = value("DateOnly").toDate() >= QDate::currentDate();
                option->backgroundBrush = ahead ? QColor(Qt::yellow) : QColor(Qt::red);
                option->palette.setColor(QPalette::Text, ahead ? QColor(Qt::gray) : QColor(Qt::yellow));
            }
        } else if (field == QLatin1String("NOPDESCR_Template") || field == QLatin1String("IN_OUT_abs") ||
                   field == QLatin1String("ClientName") || field == QLatin1String("SchetText")) {
            // Planned rows are printed in gray in these four columns. The green background depends
            // on the kind alone, so a planned income has gray text on green.
            option->palette.setColor(QPalette::Text, planned ? QColor(Qt::gray) : QColor(Qt::black));
            if (value("Image_Type").toInt() == 1)
                option->backgroundBrush = QColor(0xCB, 0xFB, 0xC1); // 12712907
        }
    }

private:
    static void showPicture(QStyleOptionViewItem *option, const QIcon &picture)
    {
        // Without a picture the option stays untouched, so no empty space is reserved in front of
        // the text.
        if (picture.isNull())
            return;
        option->icon = picture;
        // The style draws the icon and makes room for it only when this feature flag is set;
        // setting the icon alone would show nothing.
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(16, 16);
    }

    ui::DatasetModel *m_model;
    ui::GroupingProxyModel *m_proxy;
};

} // namespace

// Builds the deals page. The grid with its models comes first, since the layout step needs them
// and creates m_footer, which is placed below.
QWidget *ProjectsTab::buildDeals()
{
    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    cxPageControl1->setTabPosition(QTabWidget::South);
    auto *page = new QWidget(cxPageControl1);
    page->setObjectName(QStringLiteral("cxTabSheet1"));

    buildDealsGrid(page);
    layoutDealsGrid(page);
    dealMemo = new QLabel(QStringLiteral("Комментарий: "), page);
    dealMemo->setObjectName(QStringLiteral("dealMemo"));
    cxCheckBox1 = new QCheckBox(QStringLiteral("Группировки"), page);
    cxCheckBox1->setObjectName(QStringLiteral("cxCheckBox1"));
    cxCheckBox1->setToolTip(QStringLiteral("Возможность группировок в таблице"));
    // Comes after the check box has been created, because the menu code connects to it.
    buildGroupingMenu();
    // The selection model exists once the grid has its model. Giving the grid another model later
    // would replace it and leave this connection on the old one.
    connect(cxGrid2->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { showDealMemo(); });

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(dealMemo, 1);
    bottom->addWidget(cxCheckBox1);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(cxGrid2, 1);
    layout->addWidget(m_footer);
    layout->addLayout(bottom);
    cxPageControl1->addTab(page, QStringLiteral("Сделки проекта"));
    return cxPageControl1;
}

// The deals follow the journal through their own data source and the
// grouping proxy.
void ProjectsTab::buildDealsGrid(QWidget *page)
{
    // Links the chain from the journal to the view: data source, dataset model, grouping proxy,
    // tree view. The later build steps use these objects, so this one runs first.
    cxGrid2 = new QTreeView(page);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    // A separate source on the same dataset as ds_Query1, held by the tab.
    m_dealsSource = new db::DataSource(m_dm.ds_Query1->dataset(), this);
    // A new connection brings a new journal.
    connect(m_dm.ds_Query1, &db::DataSource::dataSetChanged, this, [this] {
        // The signal may come without a change of dataset. The comparison avoids setting the same
        // one again, which would be needless work for the model.
        if (m_dealsSource->dataset() != m_dm.ds_Query1->dataset())
            m_dealsSource->setDataset(m_dm.ds_Query1->dataset());
    });
    m_dealsModel = new ui::DatasetModel(m_dealsSource, cxGrid2);
    QStringList fields;
    for (const DealColumn &column : DealColumns)
        fields << QString::fromLatin1(column.field);
    // The columns are set before the provider is asked for, as it is built from this model.
    m_dealsModel->setColumns(fields);
    m_proxy = new ui::GroupingProxyModel(cxGrid2);
    m_proxy->setSourceModel(m_dealsModel);
    // The deals sort by the day and sum the balances over the whole journal:
    // those columns come in one typed pass, not from every row's calculated
    // fields.
    const JournalColumns columns = journalColumnProvider(m_dm, *m_dealsModel);
    m_proxy->setColumnValuesProvider(columns.values, columns.stamps, columns.changes, columns.sorted);
    cxGrid2->setModel(m_proxy);
    // Binding and row following need the view to have the proxy as its model, so both come after
    // setModel.
    m_proxy->bindView(cxGrid2);
    m_proxy->followCurrentRow(cxGrid2);
}

// The deals' columns, their order, sums and footer, and the layout file.
void ProjectsTab::layoutDealsGrid(QWidget *page)
{
    cxGrid2->setItemDelegate(new DealsDelegate(m_dealsModel, m_proxy, cxGrid2));
    cxGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view measure one row and use that height for the rest, which matters with a long
    // journal. It holds only while the rows are equally high.
    cxGrid2->setUniformRowHeights(true);
    cxGrid2->setRootIsDecorated(false);
    cxGrid2->setExpandsOnDoubleClick(false);
    cxGrid2->setAllColumnsShowFocus(true);
    cxGrid2->header()->setSectionsMovable(true);
    cxGrid2->header()->setStretchLastSection(false);
    for (const DealColumn &column : DealColumns) {
        const int index = m_dealsModel->columnOf(QString::fromLatin1(column.field));
        // The width is set before the column is hidden, so DATE_M has its 120 ready if it is made
        // visible later.
        if (column.width > 0)
            cxGrid2->setColumnWidth(index, column.width);
        cxGrid2->setColumnHidden(index, column.hidden);
    }
    const int date = m_dealsModel->columnOf(QStringLiteral("DateOnly"));
    const int article = m_dealsModel->columnOf(QStringLiteral("NOPDESCR_Template"));
    const int amount = m_dealsModel->columnOf(QStringLiteral("IN_OUT_abs"));
    const int moment = m_dealsModel->columnOf(QStringLiteral("DATE_M"));
    const int balance = m_dealsModel->columnOf(QStringLiteral("Ballance_Currency"));
    const int inProject = m_dealsModel->columnOf(QStringLiteral("Ballance_Currency_Dolg"));
    // The source order is given as ascending by day, while the grid itself shows the latest day
    // first.
    m_proxy->setSourceOrder({{date, Qt::AscendingOrder}});
    m_proxy->setSortKeys({{date, Qt::DescendingOrder}});
    // The indicator is set before sorting is switched on, because setSortingEnabled sorts at once
    // by the section and direction the header shows at that moment.
    cxGrid2->header()->setSortIndicator(date, Qt::DescendingOrder);
    cxGrid2->setSortingEnabled(true);
    // A starting mask without a currency. The first click on a project or folder replaces it with
    // one that carries the tab's code.
    m_footerMask = QStringLiteral("'>> '# ''");
    // An entry names the column to total, the kind of total, the column it is shown under and the
    // formatter. So the sum of the hidden Ballance_Currency_Dolg appears under the article and the
    // count of DATE_M under the date. The lambda captures the tab and not the mask, so it picks up
    // later changes of m_footerMask.
    m_proxy->setFooterSummaries({{inProject, ui::SummaryKind::Sum, article,
                                  [this](double v) { return formatFloat(v, m_footerMask); }},
                                 {moment, ui::SummaryKind::Count, date, {}}});
    // The group totals use Ballance_Currency with a fixed mask, so they don't follow the tab's
    // currency as the footer does.
    m_proxy->setGroupFooterSummaries(
        {{balance, ui::SummaryKind::Sum, amount,
          [](double v) { return formatFloat(v, QStringLiteral("'баланс = '#.00'p.'")); }},
         {moment, ui::SummaryKind::Count, moment, {}}});
    m_proxy->setGroupFootersShown(true);
    m_footer = new ui::GridFooter(cxGrid2, page);
    m_footer->setModel(m_proxy);
    m_layout = std::make_unique<ui::GridLayoutFile>(cxGrid2->header(), m_proxy);
    // Must stay the last step: what the header and the proxy hold now is the state that a reset
    // goes back to.
    m_layout->rememberDefault();
}

// With "Группировки" on, the header's menu groups by a column.
void ProjectsTab::buildGroupingMenu()
{
    cxGrid2->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxGrid2->header(), &QHeaderView::customContextMenuRequested, this, [this](const QPoint &at) {
        // With the check box off the click is ignored and no menu opens.
        if (!cxCheckBox1->isChecked())
            return;
        // Gives the model's column even after the user has dragged columns around, and -1 to the
        // right of the last one, where the grouping item is then disabled.
        const int column = cxGrid2->header()->logicalIndexAt(at);
        QMenu menu;
        QAction *group = menu.addAction(QStringLiteral("Группировать по этой колонке"));
        QAction *ungroup = menu.addAction(QStringLiteral("Снять группировку"));
        group->setEnabled(column >= 0);
        ungroup->setEnabled(!m_proxy->groupColumns().isEmpty());
        // Waits until the menu closes, so the menu can live on the stack. A menu dismissed without
        // a choice gives null, which matches neither action.
        QAction *chosen = menu.exec(cxGrid2->header()->mapToGlobal(at));
        if (chosen == group) {
            QList<int> columns = m_proxy->groupColumns();
            // A column enters the list once, at the end. Grouping by fYear and then by fMonth
            // gives the columns 9 and 10 in that order.
            if (!columns.contains(column))
                columns << column;
            m_proxy->setGroupColumns(columns);
            m_proxy->expandAll();
        } else if (chosen == ungroup) {
            m_proxy->setGroupColumns({});
        }
    });
    connect(cxCheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        // Switching the box off also removes the grouping. The menu no longer opens then, so the
        // user would have no way to undo it there.
        if (!on)
            m_proxy->setGroupColumns({});
    });
}

QString ProjectsTab::dealsLayoutPath()
{
    return AppPaths::homeFile(tx::lg_FileNameGrid2());
}

// Looks the footer up by field name; a field that is not among the columns gives an empty text and
// no error.
QString ProjectsTab::footerText(const QString &field) const
{
    const int column = m_dealsModel->columnOf(field);
    return column >= 0 ? m_proxy->footerText(column) : QString();
}

// Limits the journal to the clicked subtree and to the period of the view, where the start and the
// end bound are switched on separately.
void ProjectsTab::applyDealsFilter(int id)
{
    db::Table &journal = *m_dm.Query1;
    const QString subtree = mainrules::SubtreeCondition(m_dm.database(), mainrules::TreeKind::Project,
                                                        QStringLiteral("SysTag1"), id);
    const mainrules::SqlFilter filter =
        DealsFilter(subtree, m_view.startBoundOn, m_view.endBoundOn, m_view.DateEdit1, m_view.DateEdit2);
    // An unchanged filter does not reload the journal.
    if (journal.filter() == filter.text && journal.filterParams() == filter.params && journal.isFiltered() &&
        journal.isActive())
        return;
    // Holds the attached controls back until the method returns, so the new filter and the opening
    // reach the grid as one change.
    db::ControlsDisabler quiet(journal);
    journal.setFilter(filter.text, filter.params);
    journal.setFiltered(true);
    // Opened after the filter is in place, so the journal is not first read in full.
    if (!journal.isActive())
        journal.open();
}

// Reads the comment from the journal's current row and not from the grid's index, so it relies on
// the grid and the journal moving together. A closed or empty journal leaves just the caption.
void ProjectsTab::showDealMemo()
{
    db::Table &journal = *m_dm.Query1;
    const QString memo = journal.isActive() && !journal.isEmpty()
                             ? journal.fieldByName(QStringLiteral("MEMO")).asString()
                             : QString();
    dealMemo->setText(QStringLiteral("Комментарий: ") + memo);
}
