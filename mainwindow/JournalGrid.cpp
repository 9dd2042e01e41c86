#include "JournalGrid.h"

#include "DataModule.h"
#include "DatasetModel.h"
#include "GridFooter.h"
#include "GridLayoutFile.h"
#include "JournalRules.h"
#include "Languageconst.h"
#include "Messages.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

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

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

bool isPlanned(db::Dataset &set, int row)
{
    db::Field *plan = set.findField(QStringLiteral("PLAN_IND"));
    return plan && set.valueAt(row, plan->index()).toInt() == 1;
}

QVariant valueOf(db::Dataset &set, int row, const QString &field)
{
    db::Field *f = set.findField(field);
    return f ? set.valueAt(row, f->index()) : QVariant();
}

// Paints the journal's cells: styled columns keep their style, text columns
// take the row's article and type colours, dates show plan and weekend.
class JournalDelegate : public QStyledItemDelegate {
public:
    JournalDelegate(TDM &dm, ui::DatasetModel *model, QObject *parent)
        : QStyledItemDelegate(parent), m_dm(dm), m_model(model)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        db::Dataset *set = m_model->dataset();
        db::Field *field = m_model->fieldAt(index.column());
        if (!set || !field)
            return;
        const QString name = field->name();
        const int row = index.row();
        journalrules::CellColours colours;
        bool bold = false;
        if (name == QLatin1String("DateOnly") || name == QLatin1String("DATE_M")) {
            colours = journalrules::DateCellColours(
                isPlanned(*set, row), valueOf(*set, row, QStringLiteral("DATE_M")).toDate(), m_dm.Today);
            bold = true;
        } else if (name == QLatin1String("PLAN_IND") || name == QLatin1String("Image_Type")) {
            colours = {option->palette.color(QPalette::Button), option->palette.color(QPalette::ButtonText)};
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
};

QString money(double value)
{
    return QLocale().toString(value, 'f', 2);
}

} // namespace

JournalGrid::JournalGrid(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("JournalGrid"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("cxGrid1"));
    m_model = new ui::DatasetModel(dm.ds_Query1, m_view);
    m_model->setColumns(columnFields());
    m_view->setModel(m_model);
    m_model->followCurrentRow(m_view);
    m_view->setItemDelegate(new JournalDelegate(dm, m_model, m_view));
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setShowGrid(false);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setSectionsMovable(true);
    for (const ColumnDef &def : kColumns) {
        const int column = columnOf(str(def.field));
        if (column < 0)
            continue;
        m_view->setColumnWidth(column, def.width);
        m_view->setColumnHidden(column, def.hidden);
    }
    layout->addWidget(m_view, 1);
    m_footer = new ui::GridFooter(m_view, this);
    m_footer->setDataProvider([this](int column, int role) { return footerData(column, role); });
    layout->addWidget(m_footer);
    m_layout = std::make_unique<ui::GridLayoutFile>(m_view->horizontalHeader(), nullptr, columnFields());
    m_layout->rememberDefault();
    auto repaintFooter = [this] { m_footer->update(); };
    connect(m_model, &QAbstractItemModel::modelReset, this, repaintFooter);
    connect(m_model, &QAbstractItemModel::dataChanged, this, repaintFooter);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, repaintFooter);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, repaintFooter);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, repaintFooter);

    pmGrid = new QMenu(this);
    pmGrid->setObjectName(QStringLiteral("pmGrid"));
    QMenu *tools = new QMenu(QStringLiteral("Настройки таблицы"), pmGrid);
    tools->setObjectName(QStringLiteral("NpmGridTools"));
    tools->addAction(QStringLiteral("Сохранить в файл"), this, [this] { NGridToFileClick(); });
    tools->addAction(QStringLiteral("Восстановить из файла"), this, [this] { NGridRestoreFromFileClick(); });
    tools->addAction(QStringLiteral("Сохранить настройки таблицы по умолчанию"), this,
                     [this] { aGridDefaltExecute(true); });
    tools->addAction(QStringLiteral("Сбросить настройки таблиц"), this, [this] { aGridToolsClearExecute(); });
    pmGrid->addMenu(tools);
    pmGrid->addSeparator();
    NQSumm = pmGrid->addAction(QStringLiteral("Суммы по выделенному"));
    NQSumm->setObjectName(QStringLiteral("NQSumm"));
    NQSumm->setCheckable(true);
    MInvertSelected =
        pmGrid->addAction(QStringLiteral("Инвертировать выделенное"), this, [this] { invertSelection(); });
    NSelectALL = pmGrid->addAction(QStringLiteral("Выделить все"), this, [this] { selectAll(); });
    MInvertSelected->setVisible(false);
    NSelectALL->setVisible(false);
    connect(NQSumm, &QAction::toggled, this, [this](bool on) { setMultiSelect(on); });
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmGrid->popup(m_view->viewport()->mapToGlobal(pos)); });
}

JournalGrid::~JournalGrid() = default;

QStringList JournalGrid::columnFields()
{
    QStringList names;
    for (const ColumnDef &def : kColumns)
        names << str(def.field);
    return names;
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

void JournalGrid::setMultiSelect(bool on)
{
    m_multi = on;
    if (NQSumm && NQSumm->isChecked() != on)
        NQSumm->setChecked(on);
    if (NSelectALL) {
        NSelectALL->setVisible(on);
        MInvertSelected->setVisible(on);
    }
    m_view->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    if (!on) {
        const QModelIndex current = m_view->currentIndex();
        m_view->clearSelection();
        if (current.isValid())
            m_view->selectionModel()->select(current,
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    m_footer->update();
}

QList<int> JournalGrid::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_view->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty() && m_view->currentIndex().isValid())
        rows << m_view->currentIndex().row();
    return rows;
}

void JournalGrid::selectAll()
{
    if (m_multi)
        m_view->selectAll();
}

void JournalGrid::invertSelection()
{
    if (!m_multi || m_model->rowCount() == 0)
        return;
    const QItemSelection all(m_model->index(0, 0),
                             m_model->index(m_model->rowCount() - 1, m_model->columnCount() - 1));
    m_view->selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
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
    QList<int> rows;
    if (m_multi) {
        rows = selectedRows();
    } else {
        for (int row = 0; row < set->recordCount(); ++row)
            rows << row;
    }
    auto sum = [&](const char *source) {
        double total = 0.0;
        for (int row : rows)
            total += valueOf(*set, row, str(source)).toDouble();
        return total;
    };
    if (name == QLatin1String("ClientName_copy")) {
        const double balance = sum("Ballance_Currency");
        if (role == Qt::ForegroundRole && balance < -0.004)
            return QColor(Qt::red);
        if (role == Qt::BackgroundRole && balance < -0.004)
            return QColor(Qt::white);
        if (role == Qt::DisplayRole)
            return QString(QStringLiteral("баланс = ") + money(balance) + QStringLiteral("p."));
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    if (name == QLatin1String("DateOnly"))
        return QString::number(rows.size());
    return QString(money(sum(name == QLatin1String("IN") ? "IN_Currency" : "OUT_Currency")) +
                   QStringLiteral(" p."));
}

QString JournalGrid::footerText(const QString &field) const
{
    const int column = columnOf(field);
    return column < 0 ? QString() : footerData(column, Qt::DisplayRole).toString();
}

void JournalGrid::collectRows(QStringList &header, QList<QStringList> &rows) const
{
    db::Dataset *set = m_model->dataset();
    if (!set || !set->isActive())
        return;
    QHeaderView *head = m_view->horizontalHeader();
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

QString JournalGrid::layoutSection()
{
    return QStringLiteral("grid_storage");
}

QString JournalGrid::defaultLayoutPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Настройки таблиц.ini"));
}

QString JournalGrid::factoryLayoutPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Default.dat"));
}

void JournalGrid::saveLayout(const QString &path) const
{
    m_layout->save(path, layoutSection(), true);
}

bool JournalGrid::loadLayout(const QString &path)
{
    return m_layout->load(path, layoutSection());
}

bool JournalGrid::resetToFactory(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
    m_layout->restoreDefault();
    m_layout->load(path, layoutSection());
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
        msg::info(QStringLiteral("Настройки сохранены!"));
}

bool JournalGrid::aGridToolsClearExecute(const QString &path)
{
    if (!resetToFactory(path)) {
        msg::error(QStringLiteral("Не найден файл [") + QFileInfo(path).fileName() + QStringLiteral("]!"));
        return false;
    }
    msg::info(QStringLiteral("Все изменения настроек таблицы отменены!"));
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
