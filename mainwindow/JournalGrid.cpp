#include "JournalGrid.h"

#include "AppPaths.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "FormatFloat.h"
#include "GridFooter.h"
#include "GridLayoutFile.h"
#include "GroupingProxyModel.h"
#include "IconRegistry.h"
#include "JournalRules.h"
#include "JournalViewFilter.h"
#include "Languageconst.h"
#include "Messages.h"
#include "Servis.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSet>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

using ui::GroupingProxyModel;
using ui::SummaryItem;
using ui::SummaryKind;

namespace {

struct ColumnDef {
    const char *field;
    int width;
    bool hidden;
};

// The journal's columns in their built order.
constexpr ColumnDef kColumns[] = {
    {"PLAN_IND", 22, false},
    {"Image_Type", 22, false},
    {"DateOnly", 76, false},
    {"ImageType", 21, false},
    {"txt_GroupPay_copy", 167, true},
    {"NOPDESCR_Template", 187, false},
    {"IN", 87, false},
    {"OUT", 89, false},
    {"ValutaText", 46, false},
    {"Curs", 38, false},
    {"ClientName_copy", 137, false},
    {"SchetText", 124, false},
    {"MEMO", 328, false},
    {"fYear", 54, true},
    {"fMonth", 108, true},
    {"txtDolg", 250, false},
    {"txtDayWeek", 80, true},
    {"txtGroup_PR", 250, true},
    {"txtGroup_CL", 250, true},
    {"txtGroup_SH", 250, true},
    {"DATE_M", 125, false},
    {"tColor", 40, true},
    {"tColorFont", 40, true},
    {"txtPrv", 250, true},
};

// The amounts in the working currency the summaries add up; columns of the
// model that the view never shows and layouts never name.
const char *const kSummaryFields[] = {"IN_Currency", "OUT_Currency", "Ballance_Currency"};

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

QVariant valueOf(db::Dataset &set, int row, const QString &field)
{
    db::Field *f = set.findField(field);
    return f ? set.valueAt(row, f->index()) : QVariant();
}

bool isPlanned(db::Dataset &set, int row)
{
    return valueOf(set, row, QStringLiteral("PLAN_IND")).toInt() == 1;
}

// Sums are rounded to the kopeck before they are shown (never "-0.00").
QString money(double value)
{
    return QLocale().toString(RoundDigits(value, 2), 'f', 2);
}

// "#.00": no thousands separators, two places.
QString plain(double value)
{
    return QLocale().toString(RoundDigits(value, 2), 'f', 2).remove(QLocale().groupSeparator());
}

int lineHeight(const QFontMetrics &metrics)
{
    return metrics.height() + 6;
}

// Paints the journal's cells: styled columns keep their style, text columns
// take the row's article and type colours, dates show plan and weekend;
// with the preview on, a row's comment is written under its cells.
class JournalDelegate : public QStyledItemDelegate {
public:
    JournalDelegate(TDM &dm, ui::DatasetModel *model, GroupingProxyModel *proxy, const bool &preview,
                    QObject *parent)
        : QStyledItemDelegate(parent), m_dm(dm), m_model(model), m_proxy(proxy), m_preview(preview)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const int line = lineHeight(option.fontMetrics);
        size.setHeight(std::max(size.height(), line));
        if (m_preview && !previewText(index).isEmpty())
            size.setHeight(line * 2);
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem cell = option;
        if (m_preview)
            cell.rect.setHeight(std::min(option.rect.height(), lineHeight(option.fontMetrics)));
        QStyledItemDelegate::paint(painter, cell, index);
    }

    // The mark columns name what their pictures mean.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        const db::Field *field = m_model->fieldAt(index.column());
        const QString text = field && m_proxy->sourceRowOf(index) >= 0
                                 ? JournalGrid::markDescription(field->name(), index.data(Qt::EditRole).toInt())
                                 : QString();
        if (text.isEmpty())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QToolTip::showText(event->globalPos(), text, view);
        return true;
    }

    QString previewText(const QModelIndex &index) const
    {
        const int row = m_proxy->sourceRowOf(index);
        db::Dataset *set = m_model->dataset();
        if (row < 0 || !set || !set->isActive())
            return {};
        return valueOf(*set, row, QStringLiteral("MEMO")).toString().simplified();
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int row = m_proxy->sourceRowOf(index);
        db::Dataset *set = m_model->dataset();
        db::Field *field = m_model->fieldAt(index.column());
        if (row < 0 || !set || !field)
            return;
        const QString name = field->name();
        journalrules::CellColours colours;
        bool bold = false;
        if (name == QLatin1String("DateOnly") || name == QLatin1String("DATE_M")) {
            colours = journalrules::DateCellColours(
                isPlanned(*set, row), valueOf(*set, row, QStringLiteral("DATE_M")).toDate(), m_dm.Today);
            bold = true;
        } else if (name == QLatin1String("PLAN_IND") || name == QLatin1String("Image_Type") ||
                   name == QLatin1String("ImageType")) {
            colours = {option->palette.color(QPalette::Button), option->palette.color(QPalette::ButtonText)};
            // Pictures rather than numbers: planned or done; income, expense
            // or transfer; the operation's mark.
            const int value = index.data(Qt::EditRole).toInt();
            const ui::PictureList list = name == QLatin1String("PLAN_IND")     ? ui::PictureList::PlanMark
                                         : name == QLatin1String("Image_Type") ? ui::PictureList::OperationKind
                                                                               : ui::PictureList::Marks;
            const QIcon picture =
                list == ui::PictureList::PlanMark ? ui::icons().picture(list, value == 1 ? 1 : 0)
                                                  : ui::icons().picture(list, value);
            option->text.clear();
            if (!picture.isNull()) {
                option->icon = picture;
                option->features |= QStyleOptionViewItem::HasDecoration;
                option->decorationSize = QSize(16, 16);
                option->decorationAlignment = Qt::AlignCenter;
                option->displayAlignment = Qt::AlignCenter;
            }
        } else if (name == QLatin1String("IN")) {
            colours = {option->palette.color(QPalette::ToolTipBase),
                       option->palette.color(QPalette::ToolTipText)};
            bold = true;
        } else if (name == QLatin1String("OUT")) {
            colours = {QColor(240, 251, 255), Qt::black};
            bold = true;
        } else if (name == QLatin1String("ValutaText") || name == QLatin1String("Curs") ||
                   name == QLatin1String("MEMO")) {
            colours = {option->palette.color(QPalette::Midlight), option->palette.color(QPalette::Text)};
        } else {
            colours = journalrules::RowCellColours(
                isPlanned(*set, row), valueOf(*set, row, QStringLiteral("Image_Type")).toInt(),
                valueOf(*set, row, QStringLiteral("tColor")).toLongLong(),
                valueOf(*set, row, QStringLiteral("tColorFont")).toLongLong());
        }
        if (!(option->state & QStyle::State_Selected)) {
            option->backgroundBrush = colours.background;
            option->palette.setColor(QPalette::Text, colours.font);
        }
        option->font.setBold(bold);
    }

private:
    TDM &m_dm;
    ui::DatasetModel *m_model;
    GroupingProxyModel *m_proxy;
    const bool &m_preview;
};

// The tree that writes the comment preview across the row, under its cells.
class JournalTreeView : public QTreeView {
public:
    JournalTreeView(const bool &preview, QWidget *parent) : QTreeView(parent), m_preview(preview) {}
    JournalDelegate *delegate = nullptr;

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override
    {
        QTreeView::drawRow(painter, option, index);
        if (!m_preview || !delegate)
            return;
        const QString text = delegate->previewText(index);
        const int line = lineHeight(option.fontMetrics);
        if (text.isEmpty() || option.rect.height() < line * 2)
            return;
        QRect area = option.rect;
        area.setTop(option.rect.top() + line);
        area.setLeft(area.left() + indentation() * 2);
        const bool selected = selectionModel() && selectionModel()->isSelected(index);
        painter->save();
        painter->fillRect(QRect(option.rect.left(), area.top(), option.rect.width(), area.height()),
                          selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Base));
        painter->setPen(selected ? palette().color(QPalette::HighlightedText) : QColor(0, 0, 160));
        painter->drawText(area.adjusted(2, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(text, Qt::ElideRight, area.width() - 6));
        painter->restore();
    }

private:
    const bool &m_preview;
};

} // namespace

JournalGrid::JournalGrid(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("JournalGrid"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *tree = new JournalTreeView(m_preview, this);
    m_view = tree;
    // A skin's marks show at once.
    connect(&ui::icons(), &ui::IconRegistry::changed, tree->viewport(), qOverload<>(&QWidget::update));
    m_view->setObjectName(QStringLiteral("cxGrid1"));
    m_model = new ui::DatasetModel(dm.ds_Query1, m_view);
    QStringList fields = columnFields();
    for (const char *summary : kSummaryFields)
        fields << str(summary);
    m_model->setColumns(fields);
    m_proxy = new GroupingProxyModel(m_view);
    m_proxy->setSourceModel(m_model);
    // The amount columns behind the footers and group sums come in one typed
    // pass over the journal, not by computing every row's calculated fields.
    m_proxy->setColumnValuesProvider(
        [this](int column, std::vector<double> &values, std::vector<char> &present) {
            const db::Field *field = m_model->fieldAt(column);
            if (!field || !m_dm.JournalColumnValues(field->name(), values))
                return false;
            present.assign(values.size(), 1);
            return true;
        });
    m_proxy->setDetailProvider(
        {[this](int row) { return m_lines.isLoaded() ? m_lines.countOf(operationIdAt(row)) : 0; },
         [this](int row, int line, int column, int role) { return splitLineData(row, line, column, role); }});
    m_view->setModel(m_proxy);
    m_proxy->bindView(m_view);
    m_proxy->followCurrentRow(m_view);
    auto *delegate = new JournalDelegate(dm, m_model, m_proxy, m_preview, m_view);
    tree->delegate = delegate;
    m_view->setItemDelegate(delegate);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setUniformRowHeights(true);
    m_view->setRootIsDecorated(false);
    m_view->setExpandsOnDoubleClick(false); // a double click edits the operation
    m_view->setAllColumnsShowFocus(true);
    m_view->setIndentation(14);
    m_view->header()->setSectionsMovable(true);
    m_view->header()->setStretchLastSection(false);
    // The widths were chosen for a small font; a date must still fit.
    const int dateWidth = m_view->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000")) + 16;
    const int momentWidth =
        m_view->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 16;
    for (const ColumnDef &def : kColumns) {
        const int column = columnOf(str(def.field));
        if (column < 0)
            continue;
        int width = def.width;
        if (str(def.field) == QLatin1String("DateOnly"))
            width = std::max(width, dateWidth);
        else if (str(def.field) == QLatin1String("DATE_M"))
            width = std::max(width, momentWidth);
        m_view->setColumnWidth(column, width);
        m_view->setColumnHidden(column, def.hidden);
    }
    for (const char *summary : kSummaryFields)
        m_view->setColumnHidden(columnOf(str(summary)), true);
    // The journal comes in date order from its index: the date sort is free.
    m_proxy->setSourceOrder({{columnOf(QStringLiteral("DateOnly")), Qt::AscendingOrder}});
    m_view->header()->setSortIndicator(columnOf(QStringLiteral("DateOnly")), Qt::AscendingOrder);
    m_view->setSortingEnabled(true);
    layout->addWidget(m_view, 1);

    // The filter bar: what the view's own filter holds, with a way out.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("JournalFilterBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 1, 4, 1);
    auto *clear = new QToolButton(bar);
    clear->setText(QStringLiteral("×"));
    clear->setToolTip(QStringLiteral("Сбросить фильтр"));
    connect(clear, &QToolButton::clicked, this, [this] { clearViewFilter(); });
    m_filterBar = new QLabel(bar);
    barLayout->addWidget(clear);
    barLayout->addWidget(m_filterBar, 1);
    bar->setVisible(false);
    layout->addWidget(bar);

    m_footer = new ui::GridFooter(m_view, this);
    m_footer->setDataProvider([this](int column, int role) { return footerData(column, role); });
    layout->addWidget(m_footer);

    // Group captions, group footers and the summaries behind the footer bar.
    const int in = columnOf(QStringLiteral("IN_Currency"));
    const int out = columnOf(QStringLiteral("OUT_Currency"));
    const int balance = columnOf(QStringLiteral("Ballance_Currency"));
    const int inShown = columnOf(QStringLiteral("IN"));
    const int outShown = columnOf(QStringLiteral("OUT"));
    const int client = columnOf(QStringLiteral("ClientName_copy"));
    const int date = columnOf(QStringLiteral("DateOnly"));
    const int id = columnOf(QStringLiteral("DATE_M"));
    // The footer bar's sums, kept by the proxy and recomputed only when the
    // rows, the filter or the selection change.
    m_proxy->setFooterSummaries({{in, SummaryKind::Sum, inShown, {}},
                                 {out, SummaryKind::Sum, outShown, {}},
                                 {balance, SummaryKind::Sum, client, {}},
                                 {id, SummaryKind::Count, date, {}}});
    m_proxy->setGroupFooterSummaries(
        {{in, SummaryKind::Sum, inShown, plain},
         {out, SummaryKind::Sum, outShown, plain},
         {balance, SummaryKind::Sum, client, [this](double v) { return balanceText(v); }},
         {id, SummaryKind::Count, date, {}}});
    m_proxy->setGroupRowSummaries({{in, SummaryKind::Sum, inShown,
                                    [](double v) { return QString(QStringLiteral("(+) = ") + plain(v)); }},
                                   {out, SummaryKind::Sum, outShown,
                                    [](double v) { return QString(QStringLiteral("(-) = ") + plain(v)); }},
                                   {balance, SummaryKind::Sum, client,
                                    [](double v) { return QString(QStringLiteral("ост. = ") + plain(v)); }},
                                   {balance, SummaryKind::Sum, client,
                                    [](double v) { return QString(QStringLiteral("приб. = ") + plain(v)); }}});
    // Rows grouped by the client show the profit of each client; every other
    // grouping shows income, expense and balance.
    m_proxy->setGroupCaptionFormatter([client](const GroupingProxyModel::GroupInfo &info) {
        QString caption = info.header + QStringLiteral(": ") + info.valueText + QStringLiteral(" (") +
                          QString::number(info.count) + QLatin1Char(')');
        const QStringList shown = info.column == client ? info.summaryTexts.mid(3) : info.summaryTexts.mid(0, 3);
        for (const QString &summary : shown)
            caption += QStringLiteral("   ") + summary;
        return caption;
    });

    m_layout = std::make_unique<ui::GridLayoutFile>(m_view->header(), m_proxy, columnFields());
    m_layout->rememberDefault();
    auto repaintFooter = [this] { m_footer->update(); };
    connect(m_proxy, &GroupingProxyModel::footerChanged, this, repaintFooter);
    connect(m_proxy, &GroupingProxyModel::summariesChanged, this, repaintFooter);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, repaintFooter);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, repaintFooter);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, repaintFooter);
    // New journal rows may bring receipt lines of their own.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (splitLinesShown())
            reloadSplitLines();
    });

    buildMenus();
    buildHeaderMenu();
}

JournalGrid::~JournalGrid() = default;

void JournalGrid::buildMenus()
{
    auto action = [this](const QString &caption, const char *name) {
        auto *created = new QAction(caption, this);
        created->setObjectName(str(name));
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
    connect(NSpilitInGrid, &QAction::toggled, this, [this](bool on) { setSplitLinesShown(on); });
    aExpandSplit = action(QStringLiteral("Развернуть составные платежи"), "aExpandSplit");
    connect(aExpandSplit, &QAction::triggered, this, [this] { expandSplitLines(); });
    aCollapseSplit = action(QStringLiteral("Свернуть составные платежи"), "aCollapseSplit");
    connect(aCollapseSplit, &QAction::triggered, this, [this] { collapseSplitLines(); });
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
    for (QAction *item : {NEditGroup, MInvertSelected, NSelectALL})
        item->setVisible(false);
    connect(NQSumm, &QAction::toggled, this, [this](bool on) { setMultiSelect(on); });
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmGrid->popup(m_view->viewport()->mapToGlobal(pos)); });
}

void JournalGrid::buildHeaderMenu()
{
    QHeaderView *header = m_view->header();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint &pos) {
        const int column = header->logicalIndexAt(pos);
        db::Field *field = m_model->fieldAt(column);
        QMenu menu(this);
        if (field) {
            const QString name = field->name();
            const bool grouped = m_proxy->groupIndexOf(column) >= 0;
            menu.addAction(grouped ? QStringLiteral("Убрать из группировки")
                                   : QStringLiteral("Группировать по этой колонке"),
                           this, [this, name, grouped] {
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

QStringList JournalGrid::columnFields()
{
    QStringList names;
    for (const ColumnDef &def : kColumns)
        names << str(def.field);
    return names;
}

QString JournalGrid::markText(const QString &field, int value)
{
    if (field == QLatin1String("PLAN_IND"))
        return value == 1 ? QStringLiteral("◷") : QStringLiteral("✓");
    if (field == QLatin1String("Image_Type")) {
        static const char *const marks[] = {"", "▲", "▼", "⇄", "△", "▽"};
        return QString::fromUtf8(marks[value >= 0 && value <= 5 ? value : 0]);
    }
    return {};
}

QString JournalGrid::markDescription(const QString &field, int value)
{
    if (field == QLatin1String("PLAN_IND"))
        return value == 0 ? tx::lg_ComleteRec() : value == 1 ? tx::lg_PalaneRec() : QStringLiteral("<???>");
    if (field == QLatin1String("Image_Type")) {
        switch (value) {
        case 1: return tx::lg_IN();
        case 2: return tx::lg_OUT();
        case 3: return tx::MOVE();
        case 4: return QStringLiteral("Дебет (+)");
        case 5: return QStringLiteral("Кредит (-)");
        default: return QString();
        }
    }
    return {};
}

QStringList JournalGrid::hiddenFields()
{
    QStringList names;
    for (const ColumnDef &def : kColumns)
        if (def.hidden)
            names << str(def.field);
    return names;
}

int JournalGrid::columnOf(const QString &field) const
{
    return m_model->columnOf(field);
}

qint64 JournalGrid::operationIdAt(int row) const
{
    db::Dataset *set = m_model->dataset();
    if (!set || !set->isActive() || row < 0 || row >= set->recordCount())
        return 0;
    return valueOf(*set, row, QStringLiteral("ID_NOP_M")).toLongLong();
}

// ---------------------------------------------------------------- selection

void JournalGrid::setMultiSelect(bool on)
{
    m_multi = on;
    if (NQSumm && NQSumm->isChecked() != on)
        NQSumm->setChecked(on);
    for (QAction *item : {NSelectALL, MInvertSelected, NEditGroup}) {
        if (item)
            item->setVisible(on);
    }
    m_view->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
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
    QItemSelection selection;
    for (int row : rows) {
        const QModelIndex first = m_proxy->indexOfSourceRow(row, 0);
        if (first.isValid())
            selection.select(first, first.siblingAtColumn(m_proxy->columnCount() - 1));
    }
    m_view->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void JournalGrid::selectAll()
{
    if (!m_multi)
        return;
    // Every journal row, also those inside closed groups.
    QList<int> all;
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
    const QList<int> chosen = m_proxy->sourceRowsOf(m_view->selectionModel()->selectedRows());
    const QSet<int> was(chosen.begin(), chosen.end());
    QList<int> inverted;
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
    double sum = 0.0;
    for (int row : selectedRows())
        sum += valueOf(*set, row, field).toDouble();
    return sum;
}

// ---------------------------------------------------------------- footer

QVariant JournalGrid::footerData(int column, int role) const
{
    db::Field *field = m_model->fieldAt(column);
    db::Dataset *set = m_model->dataset();
    if (!field || !set || !set->isActive())
        return {};
    const QString name = field->name();
    const bool sumColumn = name == QLatin1String("IN") || name == QLatin1String("OUT") ||
                           name == QLatin1String("ClientName_copy") || name == QLatin1String("DateOnly");
    if (!sumColumn)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // Over the shown rows (the view's filter applies), or the selection.
    auto sum = [&](const char *source) {
        return m_proxy->footerValue(columnOf(str(source)), SummaryKind::Sum);
    };
    if (name == QLatin1String("ClientName_copy")) {
        const double balance = RoundDigits(sum("Ballance_Currency"), 2);
        if (role == Qt::ForegroundRole && balance < 0)
            return QColor(Qt::red);
        if (role == Qt::BackgroundRole && balance < 0)
            return QColor(Qt::white);
        if (role == Qt::DisplayRole)
            return balanceText(balance);
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    if (name == QLatin1String("DateOnly"))
        return QString::number(
            qint64(m_proxy->footerValue(columnOf(QStringLiteral("DATE_M")), SummaryKind::Count)));
    // The sums are in the panel's display currency (the "_Currency" fields).
    return formatFloat(RoundDigits(sum(name == QLatin1String("IN") ? "IN_Currency" : "OUT_Currency"), 2),
                       tx::lg_mask_currency());
}

QString JournalGrid::balanceText(double balance) const
{
    return formatFloat(RoundDigits(balance, 2), tx::lg_Profit() + tx::lg_mask_currency() + QStringLiteral(" '") +
                                                    m_dm.WorkCurrencyText + QLatin1Char('\''));
}

QString JournalGrid::footerText(const QString &field) const
{
    const int column = columnOf(field);
    return column < 0 ? QString() : footerData(column, Qt::DisplayRole).toString();
}

// ---------------------------------------------------------------- copy

void JournalGrid::collectRows(QStringList &header, QList<QStringList> &rows) const
{
    db::Dataset *set = m_model->dataset();
    if (!set || !set->isActive())
        return;
    QHeaderView *head = m_view->header();
    QList<int> columns;
    for (int visual = 0; visual < head->count(); ++visual) {
        const int column = head->logicalIndex(visual);
        if (!head->isSectionHidden(column))
            columns << column;
    }
    for (int column : columns)
        header << m_model->headerData(column, Qt::Horizontal).toString();
    for (int row : selectedRows()) {
        QStringList cells;
        for (int column : columns) {
            db::Field *field = m_model->fieldAt(column);
            const QString name = field ? field->name() : QString();
            if (name == QLatin1String("IN") || name == QLatin1String("OUT"))
                cells << journalrules::CopyNumber(set->valueAt(row, field->index()), 2);
            else if (name == QLatin1String("Curs"))
                cells << journalrules::CopyNumber(set->valueAt(row, field->index()), -4);
            else
                cells << m_model->data(m_model->index(row, column)).toString();
        }
        rows << cells;
    }
}

QString JournalGrid::copyText() const
{
    QStringList header;
    QList<QStringList> rows;
    collectRows(header, rows);
    return journalrules::CopyText(header, rows);
}

QString JournalGrid::copyHtml() const
{
    QStringList header;
    QList<QStringList> rows;
    collectRows(header, rows);
    return journalrules::CopyHtml(header, rows);
}

void JournalGrid::copyToClipboard() const
{
    auto *mime = new QMimeData;
    mime->setText(copyText());
    mime->setHtml(copyHtml());
    QApplication::clipboard()->setMimeData(mime);
}

// ---------------------------------------------------------------- groups

void JournalGrid::setGroupFields(const QStringList &fields)
{
    QList<int> columns;
    for (const QString &field : fields) {
        const int column = columnOf(field);
        if (column >= 0 && columnFields().contains(field))
            columns << column;
    }
    m_proxy->setGroupColumns(columns);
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
    if (NSpilitInGrid && NSpilitInGrid->isChecked() != shown) {
        NSpilitInGrid->setChecked(shown); // comes back here through its signal
        return;
    }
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
    return m_proxy->detailsShown();
}

void JournalGrid::reloadSplitLines()
{
    if (!m_dm.isConnected()) {
        m_lines.clear();
        return;
    }
    try {
        m_lines.load(m_dm.database());
    } catch (const std::exception &error) {
        m_lines.clear();
        qWarning("receipt lines: %s", error.what());
    }
    m_proxy->invalidateDetails();
}

void JournalGrid::expandSplitLines()
{
    if (!splitLinesShown())
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_lines.countOf(operationIdAt(row)) > 0) {
            const QModelIndex index = m_proxy->indexOfSourceRow(row, 0);
            if (index.isValid())
                m_view->expand(index);
        }
    }
}

void JournalGrid::collapseSplitLines()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_proxy->indexOfSourceRow(row, 0);
        if (index.isValid() && m_view->isExpanded(index))
            m_view->collapse(index);
    }
}

QVariant JournalGrid::splitLineData(int row, int line, int column, int role) const
{
    const std::vector<JournalSplitLine> &lines = m_lines.linesOf(operationIdAt(row));
    if (line < 0 || size_t(line) >= lines.size())
        return {};
    const JournalSplitLine &item = lines[size_t(line)];
    db::Field *field = m_model->fieldAt(column);
    const QString name = field ? field->name() : QString();
    db::Dataset *set = m_model->dataset();
    // The line's amount stands on the side its operation uses.
    const bool income = set && valueOf(*set, row, QStringLiteral("IN")).toDouble() > 0;
    const QString amountColumn = income ? QStringLiteral("IN") : QStringLiteral("OUT");
    if (role == Qt::DisplayRole) {
        if (name == QLatin1String("NOPDESCR_Template"))
            return item.group.isEmpty() ? item.article : item.group + QStringLiteral(" >> ") + item.article;
        if (name == amountColumn)
            return money(item.amount());
        if (name == QLatin1String("MEMO")) {
            QString text = QLocale().toString(item.count, 'g', 10) + QStringLiteral(" × ") + money(item.pay);
            if (!item.note.isEmpty())
                text += QStringLiteral(" — ") + item.note;
            return text;
        }
        return {};
    }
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
    if (role == Qt::ForegroundRole)
        return QColor(70, 70, 70);
    return {};
}

// ---------------------------------------------------------------- preview

void JournalGrid::NMemoClick()
{
    m_preview = !m_preview;
    m_view->setUniformRowHeights(!m_preview);
    // Row heights change: the view lays its rows out again.
    m_view->doItemsLayout();
    m_view->viewport()->update();
    Q_EMIT previewToggled(m_preview);
}

// ---------------------------------------------------------------- view filter

void JournalGrid::setViewFilter(const QList<JournalViewCriterion> &criteria)
{
    QList<JournalViewCriterion> known;
    for (const JournalViewCriterion &c : criteria) {
        if (columnFields().contains(c.field, Qt::CaseInsensitive) && columnOf(c.field) >= 0)
            known << c;
    }
    if (known == m_viewFilter && m_proxy->hasRowFilter() == !known.isEmpty())
        return;
    m_viewFilter = known;
    applyFilter();
}

void JournalGrid::applyFilter()
{
    m_filterColumns.clear();
    for (const JournalViewCriterion &c : m_viewFilter)
        m_filterColumns.push_back(columnOf(c.field));
    auto *bar = m_filterBar->parentWidget();
    if (m_viewFilter.isEmpty()) {
        m_proxy->setRowFilter({});
        bar->setVisible(false);
        return;
    }
    m_proxy->setRowFilter([this](int row) {
        db::Dataset *set = m_model->dataset();
        if (!set || !set->isActive())
            return true;
        for (size_t i = 0; i < m_filterColumns.size(); ++i) {
            db::Field *field = m_model->fieldAt(m_filterColumns[i]);
            if (field && !journalrules::CriterionMatches(set->valueAt(row, field->index()),
                                                         m_viewFilter[qsizetype(i)]))
                return false;
        }
        return true;
    });
    m_filterBar->setText(QStringLiteral("Фильтр: ") +
                         journalrules::ViewFilterText(m_viewFilter, [this](const QString &field) {
                             return m_model->headerData(columnOf(field), Qt::Horizontal).toString();
                         }));
    bar->setVisible(true);
}

QStringList JournalGrid::distinctValues(int column, int limit) const
{
    QStringList values;
    QSet<QString> seen;
    for (int row = 0; row < m_model->rowCount() && values.size() < limit; ++row) {
        const QString text = m_model->index(row, column).data().toString();
        if (!text.isEmpty() && !seen.contains(text)) {
            seen.insert(text);
            values << text;
        }
    }
    values.sort(Qt::CaseInsensitive);
    return values;
}

void JournalGrid::addColumnFilter(const QString &field)
{
    const int column = columnOf(field);
    if (column < 0)
        return;
    const QString caption = m_model->headerData(column, Qt::Horizontal).toString();
    const auto criterion = TfmJournalColumnFilter::Run(this, field, caption, distinctValues(column, 20));
    if (!criterion)
        return;
    QList<JournalViewCriterion> criteria;
    for (const JournalViewCriterion &c : std::as_const(m_viewFilter)) {
        if (c.field.compare(field, Qt::CaseInsensitive) != 0)
            criteria << c;
    }
    criteria << *criterion;
    setViewFilter(criteria);
}

// ---------------------------------------------------------------- layouts

QString JournalGrid::layoutSection()
{
    return QStringLiteral("grid_storage");
}

QString JournalGrid::defaultLayoutPath()
{
    return AppPaths::homeFile(tx::lg_ToolsGrig() + QStringLiteral(".ini"));
}

QString JournalGrid::factoryLayoutPath()
{
    const QString shipped = AppPaths::findShipped(QStringLiteral("Default.dat"));
    return shipped.isEmpty() ? AppPaths::homeFile(QStringLiteral("Default.dat")) : shipped;
}

void JournalGrid::saveLayout(const QString &path) const
{
    m_layout->save(path, layoutSection(), true);
}

bool JournalGrid::loadLayout(const QString &path)
{
    const bool loaded = m_layout->load(path, layoutSection());
    m_view->setRootIsDecorated(!m_proxy->groupColumns().isEmpty() || splitLinesShown());
    return loaded;
}

bool JournalGrid::resetToFactory(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
    m_layout->restoreDefault();
    loadLayout(path);
    return true;
}

void JournalGrid::aGridDefaltExecute(bool withNotice)
{
    try {
        saveLayout(defaultLayoutPath());
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    if (withNotice)
        msg::info(tx::lg_SaveTools());
}

bool JournalGrid::aGridToolsClearExecute(const QString &path)
{
    if (!resetToFactory(path)) {
        msg::error(tx::lg_NotExistFile() + QStringLiteral(" [") + QFileInfo(path).fileName() +
                   QStringLiteral("]!"));
        return false;
    }
    msg::info(tx::lg_CancelTollsGrid());
    return true;
}

namespace {
const char *const GridFilter = "Файл настроек (*.grid)";
}

void JournalGrid::NGridToFileClick()
{
    QString path = QFileDialog::getSaveFileName(this, QString(), QStringLiteral("Настройки.grid"),
                                                QString::fromUtf8(GridFilter));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".grid");
    try {
        saveLayout(path);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
    }
}

void JournalGrid::NGridRestoreFromFileClick()
{
    const QString path = QFileDialog::getOpenFileName(this, QString(), QStringLiteral("Настройки.grid"),
                                                      QString::fromUtf8(GridFilter));
    if (!path.isEmpty())
        loadLayout(path);
}

QWidget *JournalGrid::aGridToolsExecute()
{
    // The customisation stays open beside the grid, a little see-through,
    // and shows or hides the columns as they are ticked.
    auto *form = findChild<QDialog *>(QStringLiteral("GridCustomization"));
    if (!form) {
        form = new QDialog(this, Qt::Tool);
        form->setObjectName(QStringLiteral("GridCustomization"));
        form->setWindowTitle(QStringLiteral("Настроить вид таблицы"));
        form->setWindowOpacity(200.0 / 255.0);
        auto *layout = new QVBoxLayout(form);
        auto *list = new QListWidget(form);
        list->setObjectName(QStringLiteral("columns"));
        layout->addWidget(list);
        connect(list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
            const int column = item->data(Qt::UserRole).toInt();
            const bool shown = item->checkState() == Qt::Checked;
            m_view->setColumnHidden(column, !shown);
        });
    }
    auto *list = form->findChild<QListWidget *>(QStringLiteral("columns"));
    const QSignalBlocker quiet(list);
    list->clear();
    for (const QString &field : columnFields()) {
        const int column = columnOf(field);
        if (column < 0)
            continue;
        auto *item = new QListWidgetItem(m_model->headerData(column, Qt::Horizontal).toString(), list);
        item->setData(Qt::UserRole, column);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(m_view->isColumnHidden(column) ? Qt::Unchecked : Qt::Checked);
    }
    form->show();
    form->raise();
    return form;
}
