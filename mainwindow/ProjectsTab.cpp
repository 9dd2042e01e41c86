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
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>

using namespace projectstab;

namespace {

// The receipts grid: the receipt fields under their captions, the debt as
// money.
class ReceiptCaptions : public QIdentityProxyModel {
public:
    ReceiptCaptions(QAbstractItemModel *receipts, QObject *parent) : QIdentityProxyModel(parent)
    {
        setSourceModel(receipts);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char *const captions[] = {"Дата подписи", "Наименование", "Сумма долга", "Валюта",
                                               "Дата расчета"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5)
            return QString::fromUtf8(captions[section]);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.column() == SumColumn && role == Qt::DisplayRole) {
            const QVariant sum = QIdentityProxyModel::data(index, Qt::EditRole);
            return sum.isNull() ? QVariant() : QVariant(formatFloat(sum.toDouble(), QStringLiteral(",0.00")));
        }
        return QIdentityProxyModel::data(index, role);
    }
    static constexpr int SumColumn = 2;
};

const QString KeyField = QStringLiteral("Id_Dolg");
const QString FolderMark = QStringLiteral("F");

// The tree's columns: the title, three pictures, the balance, the
// counterparty (shown on demand).
enum TreeColumn { TitleColumn, MarkColumn, TypeColumn, StateColumn, SumColumn, ContragentColumn };

bool folder(const db::Dataset &set, int row)
{
    const db::Field *field = set.findField(QStringLiteral("ISFOLDER"));
    return field && set.valueAt(row, field->index()).toString() == FolderMark;
}

// The descriptions of the type and state pictures.
QString TypeName(int type)
{
    return type == 1 ? QStringLiteral("Бизнес") : QStringLiteral("Долги");
}

QString StateName(int state)
{
    static const char *const names[] = {"Пустой", "Работаем",  "Отвечаем",  "Ждем ответа", "Проблемы",
                                        "Ок",     "Непонятно", "Внимание!", "Закрыто"};
    return state >= 0 && state <= 8 ? QString::fromUtf8(names[state]) : QString();
}

// The deals' columns in order; the last ones are hidden and feed the sums.
struct DealColumn {
    const char *field;
    int width;
    bool hidden;
};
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

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

QString planText(const QVariant &value)
{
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
    DealsDelegate(ui::DatasetModel *model, ui::GroupingProxyModel *proxy, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model), m_proxy(proxy)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int row = m_proxy->sourceRowOf(index);
        if (row < 0)
            return;
        const QString field =
            m_model->fieldAt(index.column()) ? m_model->fieldAt(index.column())->name() : QString();
        auto value = [&](const char *name) {
            const int column = m_model->columnOf(str(name));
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
            option->text.clear();
            showPicture(option, ui::icons().picture(ui::PictureList::Marks, value("ImageType").toInt()));
        } else if (field == QLatin1String("DateOnly")) {
            option->backgroundBrush = QColor(Qt::gray);
            option->palette.setColor(QPalette::Text, Qt::white);
            if (planned) {
                const bool ahead = value("DateOnly").toDate() >= QDate::currentDate();
                option->backgroundBrush = ahead ? QColor(Qt::yellow) : QColor(Qt::red);
                option->palette.setColor(QPalette::Text, ahead ? QColor(Qt::gray) : QColor(Qt::yellow));
            }
        } else if (field == QLatin1String("NOPDESCR_Template") || field == QLatin1String("IN_OUT_abs") ||
                   field == QLatin1String("ClientName") || field == QLatin1String("SchetText")) {
            option->palette.setColor(QPalette::Text, planned ? QColor(Qt::gray) : QColor(Qt::black));
            if (value("Image_Type").toInt() == 1)
                option->backgroundBrush = QColor(0xCB, 0xFB, 0xC1); // 12712907
        }
    }

private:
    static void showPicture(QStyleOptionViewItem *option, const QIcon &picture)
    {
        if (picture.isNull())
            return;
        option->icon = picture;
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(16, 16);
    }

    ui::DatasetModel *m_model;
    ui::GroupingProxyModel *m_proxy;
};

QDateTimeEdit *dateEdit(QWidget *parent)
{
    auto *edit = new ui::DateBox(parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setMinimumDate(QDate(1900, 1, 1));
    return edit;
}

QDoubleSpinBox *moneyEdit(QWidget *parent)
{
    auto *edit = new ui::DecimalSpinBox(parent);
    edit->setRange(-1e12, 1e12);
    edit->setDecimals(2);
    edit->setGroupSeparatorShown(true);
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return edit;
}

} // namespace

ProjectsTab::ProjectsTab(TDM &dm, ViewContext &view, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_view(view)
{
    setObjectName(QStringLiteral("ProjectsTab"));
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    auto *side = new QGroupBox(splitter);
    side->setObjectName(QStringLiteral("GroupBox1"));
    buildTree(side);
    auto *right = new QSplitter(Qt::Vertical, splitter);
    right->addWidget(buildCard());
    right->addWidget(buildDeals());
    right->setStretchFactor(1, 1);
    right->setSizes({230, 600});
    splitter->addWidget(side);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    // Wide enough for the title beside the three pictures and the balance.
    splitter->setSizes({420, 860});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
}

ProjectsTab::~ProjectsTab() = default;

// ---------------------------------------------------------------- building

void ProjectsTab::buildTree(QWidget *side)
{
    Panel1 = new QLabel(QStringLiteral("    Долговые-Бизнес проекты "), side);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; padding: 3px; }"));

    InsertFolder =
        panelAction(this, "InsertFolder", QStringLiteral("Добавить папку"), QString(), "folder-new");
    InsertSubFolder = panelAction(this, "InsertSubFolder", QStringLiteral("Вложенная папка"),
                                  QStringLiteral("добавить Вложенную папку"), "folder-add");
    DataSetInsert1 =
        panelAction(this, "DataSetInsert1", QStringLiteral("Добавить проект"), QString(), "list-add");
    DataSetDelete1 = panelAction(this, "DataSetDelete1", QStringLiteral("Удалить"), QString(), "edit-delete");
    DataSetEdit1 =
        panelAction(this, "DataSetEdit1", tx::lg_CanEdit(), QStringLiteral("Редактировать"), "document-edit");
    DataSetPost1 =
        panelAction(this, "DataSetPost1", QStringLiteral("Сохранить изменения"), QString(), "document-save");
    DataSetCancel1 =
        panelAction(this, "DataSetCancel1", QStringLiteral("Отменить изменения"), QString(), "edit-undo");
    btnMove =
        panelAction(this, "btnMove", QStringLiteral("Разрешить перетаскивание"), QString(), "transform-move");
    btnMove->setCheckable(true);
    btnCloseView =
        panelAction(this, "btnCloseView", QStringLiteral("Показывать закрытые?"), QString(), "view-hidden");
    btnCloseView->setCheckable(true);
    btnMemo =
        panelAction(this, "btnMemo", QStringLiteral("Показывать контрагента"), QString(), "user-identity");
    btnMemo->setCheckable(true);
    connect(InsertFolder, &QAction::triggered, this, [this] { InsertFolderExecute(); });
    connect(InsertSubFolder, &QAction::triggered, this, [this] { InsertSubFolderExecute(); });
    connect(DataSetInsert1, &QAction::triggered, this, [this] { DataSetInsert1Execute(); });
    connect(DataSetDelete1, &QAction::triggered, this, [this] { DataSetDelete1Execute(); });
    connect(DataSetEdit1, &QAction::triggered, this, [this] { DataSetEdit1Execute(); });
    connect(DataSetPost1, &QAction::triggered, this, [this] { DataSetPost1Execute(); });
    connect(DataSetCancel1, &QAction::triggered, this, [this] { DataSetCancel1Execute(); });
    connect(btnCloseView, &QAction::triggered, this, [this] { btnCloseViewClick(); });
    connect(btnMemo, &QAction::triggered, this, [this] { btnMemoClick(); });

    treeBar = new QToolBar(QStringLiteral("Панель инструментов"), side);
    treeBar->setIconSize(QSize(16, 16));
    treeBar->addActions({InsertFolder, InsertSubFolder, DataSetInsert1});
    treeBar->addSeparator();
    treeBar->addActions({DataSetDelete1, DataSetPost1, DataSetCancel1});
    treeBar->addSeparator();
    treeBar->addActions({btnMove, btnCloseView, btnMemo});

    DBTree = new TreeDragView(side);
    DBTree->setObjectName(QStringLiteral("DBTree"));
    m_treeModel = new ui::DatasetTreeModel(m_dm.ds_tblDolg, KeyField, QStringLiteral("ID_PARENT"), DBTree);
    m_treeModel->setColumns({QStringLiteral("Dolg_Text_Thema"), QStringLiteral("ImageIndex"),
                             QStringLiteral("Dolg_Type"), QStringLiteral("Dolg_State"),
                             QStringLiteral("SUM_currency"), QStringLiteral("Dolg_Contragent")});
    m_treeModel->setSortField(QStringLiteral("Dolg_Text_Thema"));
    m_treeModel->setFolderField(QStringLiteral("ISFOLDER"), FolderMark);
    m_treeModel->setInPlaceEditing([this] { return editingAllowed(); });
    m_treeModel->setRoleProvider([this](const db::Dataset &set, int row, int column, int role) -> QVariant {
        const auto field = [&](const char *name) {
            return set.valueAt(row, set.fieldByName(str(name)).index());
        };
        if (role == Qt::FontRole && column == 0) {
            const QModelIndex index = m_treeModel->indexOfKey(field("Id_Dolg"));
            if (index.isValid() && m_treeModel->rowCount(index) > 0) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
        } else if (role == Qt::ForegroundRole && column == SumColumn) {
            const qint64 colour = field("tColor").toLongLong();
            return colour == 255 ? QColor(Qt::red) : colour == 8421504 ? QColor(Qt::gray) : QVariant();
        } else if (role == Qt::TextAlignmentRole && column == SumColumn) {
            return int(Qt::AlignRight | Qt::AlignVCenter);
        } else if (role == Qt::DecorationRole && column == 0) {
            const bool folder = field("ISFOLDER").toString() == FolderMark;
            return ui::icons().picture(ui::PictureList::ArticleTree, folder ? 0 : 2);
        } else if (column >= MarkColumn && column <= StateColumn && folder(set, row)) {
            return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
        } else if (column >= MarkColumn && column <= StateColumn &&
                   (role == Qt::DisplayRole || role == Qt::DecorationRole || role == Qt::ToolTipRole)) {
            // The mark, the type and the state are shown as pictures.
            static const char *const fields[] = {"ImageIndex", "Dolg_Type", "Dolg_State"};
            static const ui::PictureList lists[] = {ui::PictureList::Marks, ui::PictureList::ProjectType,
                                                    ui::PictureList::ProjectState};
            const QVariant value = field(fields[column - MarkColumn]);
            if (role == Qt::DisplayRole)
                return QString();
            if (role == Qt::ToolTipRole)
                return column == TypeColumn    ? QVariant(TypeName(value.toInt()))
                       : column == StateColumn ? QVariant(StateName(value.toInt()))
                                               : QVariant();
            return value.isNull() ? QVariant()
                                  : QVariant(ui::icons().picture(lists[column - MarkColumn], value.toInt()));
        }
        return {};
    });
    DBTree->setModel(m_treeModel);
    connect(&ui::icons(), &ui::IconRegistry::changed, DBTree->viewport(), qOverload<>(&QWidget::update));
    DBTree->setHeader(new ui::BandHeader(QStringLiteral("Структура номенклатора"), DBTree));
    DBTree->header()->setStretchLastSection(false);
    layoutTreeColumns();
    DBTree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    DBTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_treeModel->followCurrentRow(DBTree);
    DBTree->dragAllowed = [this] { return btnMove->isChecked(); };
    DBTree->dropRequested = [this](const QModelIndex &dragged, const QModelIndex &target) {
        const int node = m_treeModel->keyOf(dragged).toInt();
        int parent = 0;
        if (target.isValid()) {
            const int key = m_treeModel->keyOf(target).toInt();
            parent = IsProjectFolder(key) ? key : m_treeModel->keyOf(target.parent()).toInt();
        }
        moveProject(node, parent);
    };
    connect(DBTree, &QTreeView::clicked, this, [this] { TreeClick(); });
    connect(DBTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!m_clicking && (!isActiveTab || isActiveTab()))
            TreeClick();
    });
    DBTree->installEventFilter(this);
    DBTree->setContextMenuPolicy(Qt::ActionsContextMenu);

    bottomBar = new QToolBar(QStringLiteral("Нижняя панель"), side);
    bottomBar->setIconSize(QSize(16, 16));
    bottomBar->addActions({DataSetEdit1, DataSetPost1, DataSetCancel1});
    pbDolg = new QProgressBar(side);
    pbDolg->setObjectName(QStringLiteral("pbDolg"));
    pbDolg->setVisible(false);

    auto *layout = new QVBoxLayout(side);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(treeBar);
    layout->addWidget(DBTree, 1);
    layout->addWidget(bottomBar);
    layout->addWidget(pbDolg);
}

void ProjectsTab::cxPageControl2Change(int page)
{
    if (page < 0 || page >= m_panelSlots.size())
        return;
    m_panelSlots.at(page)->insertWidget(0, PanelX1);
    PanelX1->show();
}

QWidget *ProjectsTab::buildCard()
{
    auto *card = new QWidget(this);
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);

    // The balance panel at the left of the info, interest-payment and
    // interest-rate pages: it moves onto whichever of them is in front.
    PanelX1 = new QGroupBox(card);
    PanelX1->setObjectName(QStringLiteral("PanelX1"));
    LabelTypeOst = new QLabel(QStringLiteral("......"), PanelX1);
    LabelTypeOst->setObjectName(QStringLiteral("LabelTypeOst"));
    LabelTypeOst->setAlignment(Qt::AlignCenter);
    cxTextEdit1 = new QLineEdit(PanelX1);
    cxTextEdit1->setObjectName(QStringLiteral("cxTextEdit1"));
    cxTextEdit1->setReadOnly(true);
    cxTextEdit1->setAlignment(Qt::AlignCenter);
    ComboBoxValuta3 = new QComboBox(PanelX1);
    ComboBoxValuta3->setObjectName(QStringLiteral("ComboBoxValuta3"));
    connect(ComboBoxValuta3, &QComboBox::activated, this, [this] { SetCurrencyDolg(); });
    cxTextEdit2 = new QLineEdit(PanelX1);
    cxTextEdit2->setObjectName(QStringLiteral("cxTextEdit2"));
    cxTextEdit2->setReadOnly(true);
    cxTextEdit2->setAlignment(Qt::AlignCenter);
    cxTextEdit2->setToolTip(QStringLiteral("Абсолютное значение выплат по процентам (баллансовое)"));
    eventsBar = new QToolBar(QStringLiteral("События проектов"), PanelX1);
    eventsBar->setIconSize(QSize(16, 16));
    auto *x1 = new QGridLayout(PanelX1);
    x1->addWidget(LabelTypeOst, 0, 0, 1, 2);
    x1->addWidget(cxTextEdit1, 1, 0);
    x1->addWidget(ComboBoxValuta3, 1, 1);
    x1->addWidget(new QLabel(QStringLiteral("выплачено (по %)"), PanelX1), 2, 0);
    x1->addWidget(cxTextEdit2, 2, 1);
    x1->addWidget(eventsBar, 3, 0, 1, 2);
    PanelX1->setMaximumWidth(340);

    cxPageControl2 = new QTabWidget(card);
    cxPageControl2->setObjectName(QStringLiteral("cxPageControl2"));
    cardLayout->addWidget(cxPageControl2, 1);
    // A page that can carry the balance panel at its left.
    auto panelPage = [this](QWidget *content) {
        auto *page = new QWidget(cxPageControl2);
        auto *row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(content, 1);
        m_panelSlots << row;
        return page;
    };
    m_binder = new ui::FieldBinder(m_dm.ds_tblDolg, this);
    // The boxes every project page repeats: the project currency, the state
    // and the buttons that save, cancel and print a receipt.
    QList<QComboBox *> currencies;
    auto currencyBox = [this, &currencies](QWidget *parent) {
        auto *box = new QComboBox(parent);
        box->setToolTip(QStringLiteral("Валюта расчета остатков"));
        currencies << box;
        return box;
    };
    auto stateBox = [this](QWidget *parent) {
        auto *state = new QComboBox(parent);
        state->addItems({QStringLiteral("Пустой"), QStringLiteral("Работаем"), QStringLiteral("Отвечаем"),
                         QStringLiteral("Ждем ответа"), QStringLiteral("Проблемы"), QStringLiteral("Все ОК!"),
                         QStringLiteral("Непонятно..."), QStringLiteral("Внимание"),
                         QStringLiteral("Закрыто...")});
        for (int i = 0; i < state->count(); ++i)
            state->setItemIcon(i, ui::icons().picture(ui::PictureList::ProjectState, i));
        m_binder->bind(state, QStringLiteral("Dolg_State"), ui::ComboValue::Index);
        return state;
    };
    auto cardButtons = [this](QWidget *parent) {
        auto *row = new QHBoxLayout;
        for (QAction *action : {DataSetPost1, DataSetCancel1}) {
            auto *button = new QToolButton(parent);
            button->setDefaultAction(action);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            row->addWidget(button);
        }
        row->addStretch(1);
        cardButtonRows << row;
        return row;
    };

    // Info page.
    cxTabSheetInfo = new QWidget(cxPageControl2);
    PanelEditPr = new QWidget(cxTabSheetInfo);
    PanelEditPr->setObjectName(QStringLiteral("PanelEditPr"));
    auto *info = new QFormLayout(PanelEditPr);
    auto *type = new QComboBox(PanelEditPr);
    type->addItems({QStringLiteral("Долги"), QStringLiteral("Бизнес проект")});
    m_binder->bind(type, QStringLiteral("Dolg_Type"), ui::ComboValue::Index);
    auto *state = stateBox(PanelEditPr);
    for (int i = 0; i < type->count(); ++i)
        type->setItemIcon(i, ui::icons().picture(ui::PictureList::ProjectType, i));
    auto *opened = dateEdit(PanelEditPr);
    m_binder->bind(opened, QStringLiteral("Dolg_Date_Start"), ui::DateBlank::Allowed);
    auto *closed = dateEdit(PanelEditPr);
    m_binder->bind(closed, QStringLiteral("Dolg_Date_Finish"), ui::DateBlank::Allowed);
    auto *currency = currencyBox(PanelEditPr);
    currency->setObjectName(QStringLiteral("txtCurrency"));
    cxDBDateEdit3 = dateEdit(PanelEditPr);
    m_binder->bind(cxDBDateEdit3, QStringLiteral("ExpirationDate"), ui::DateBlank::Allowed);
    accountBox = new QComboBox(PanelEditPr);
    accountBox->setToolTip(QStringLiteral("Выборки по проектам"));
    auto *clearAccount = new QToolButton(PanelEditPr);
    clearAccount->setObjectName(QStringLiteral("btnClearSH_Dolg"));
    clearAccount->setText(QStringLiteral("×"));
    clearAccount->setToolTip(QStringLiteral("очистить счет по умолчанию"));
    connect(clearAccount, &QToolButton::clicked, this, [this] {
        allowEditing(true);
        db::Table &projects = *m_dm.tblDolg;
        if (projects.isActive() && !projects.isEmpty()) {
            if (!projects.isEditing())
                projects.edit();
            projects.setValue(QStringLiteral("fSys2"), 0);
            m_binder->refresh();
        }
    });
    auto *accountRow = new QHBoxLayout;
    accountRow->addWidget(accountBox, 1);
    accountRow->addWidget(clearAccount);
    info->addRow(QStringLiteral("Тип"), type);
    info->addRow(QStringLiteral("Состояние"), state);
    info->addRow(QStringLiteral("Открыт"), opened);
    info->addRow(QStringLiteral("Закрыт"), closed);
    info->addRow(QStringLiteral("Валюта"), currency);
    info->addRow(QStringLiteral("Дата погашения"), cxDBDateEdit3);
    info->addRow(QStringLiteral("Счет по умолчанию:"), accountRow);
    info->addRow(cardButtons(PanelEditPr));
    auto *infoLayout = new QVBoxLayout(cxTabSheetInfo);
    infoLayout->addWidget(PanelEditPr);
    infoLayout->addStretch(1);
    cxPageControl2->addTab(panelPage(cxTabSheetInfo), tx::lg_InfoProject());

    // Interest payments.
    auto *percent = new QWidget(cxPageControl2);
    Panel9 = new QWidget(percent);
    Panel9->setObjectName(QStringLiteral("Panel9"));
    auto *payments = new QFormLayout(Panel9);
    cxDBDateEdit2 = dateEdit(Panel9);
    m_binder->bind(cxDBDateEdit2, QStringLiteral("ExpirationDate"), ui::DateBlank::Allowed);
    auto *planned = moneyEdit(Panel9);
    m_binder->bind(planned, QStringLiteral("fPercent"));
    StaticTextRazPercent = new QLabel(Panel9);
    StaticTextRazPercent->setObjectName(QStringLiteral("StaticTextRazPercent"));
    StaticTextRazPercent->setToolTip(QStringLiteral("Нестыковка выплат по процентам"));
    auto *paymentsCurrency = currencyBox(Panel9);
    auto *paymentsState = stateBox(Panel9);
    payments->addRow(QStringLiteral("Дата погашения"), cxDBDateEdit2);
    payments->addRow(QStringLiteral("Сумма выплат по процентам"), planned);
    payments->addRow(QStringLiteral("Валюта"), paymentsCurrency);
    payments->addRow(QStringLiteral("Состояние"), paymentsState);
    payments->addRow(QStringLiteral("Осталось выплатить"), StaticTextRazPercent);
    payments->addRow(cardButtons(Panel9));
    auto *percentLayout = new QVBoxLayout(percent);
    percentLayout->addWidget(Panel9);
    percentLayout->addStretch(1);
    cxPageControl2->addTab(panelPage(percent), QStringLiteral("Процентные выплаты"));

    // Interest rates.
    auto *rates = new QWidget(cxPageControl2);
    auto *ratesForm = new QFormLayout(rates);
    ratesForm->addRow(new QLabel(QStringLiteral("Помощник при выплате процентов:"), rates));
    auto *debt = moneyEdit(rates);
    m_binder->bind(debt, QStringLiteral("fSys1"));
    auto *rate = moneyEdit(rates);
    rate->setRange(0, 1000);
    m_binder->bind(rate, QStringLiteral("Tag1"));
    auto *ratesCurrency = currencyBox(rates);
    auto *ratesDate = dateEdit(rates);
    m_binder->bind(ratesDate, QStringLiteral("ExpirationDate"), ui::DateBlank::Allowed);
    ratesForm->addRow(QStringLiteral("Сумма долга"), debt);
    ratesForm->addRow(QStringLiteral("Ставка %"), rate);
    ratesForm->addRow(QStringLiteral("Валюта"), ratesCurrency);
    ratesForm->addRow(QStringLiteral("Дата погашения"), ratesDate);
    ratesForm->addRow(cardButtons(rates));
    cxPageControl2->addTab(panelPage(rates), QStringLiteral("Процентные ставки"));
    m_panelSlots.first()->insertWidget(0, PanelX1);
    connect(cxPageControl2, &QTabWidget::currentChanged, this,
            [this](int page) { cxPageControl2Change(page); });

    // Note.
    auto *note = new QWidget(cxPageControl2);
    auto *noteLayout = new QFormLayout(note);
    contragentEdit = new QLineEdit(note);
    m_binder->bind(contragentEdit, QStringLiteral("Dolg_Contragent"));
    cxDBMemo1 = new QPlainTextEdit(note);
    cxDBMemo1->setObjectName(QStringLiteral("cxDBMemo1"));
    noteLayout->addRow(QStringLiteral("Контрагент"), contragentEdit);
    noteLayout->addRow(cxDBMemo1);
    connect(cxDBMemo1, &QPlainTextEdit::textChanged, this, [this] {
        db::Table &projects = *m_dm.tblDolg;
        if (m_showingMemo || !projects.isActive() || projects.isEmpty() || !editingAllowed())
            return;
        if (!projects.isEditing())
            projects.edit();
        projects.setValue(QStringLiteral("Dolg_Memo"), cxDBMemo1->toPlainText());
    });
    cxPageControl2->addTab(note, QStringLiteral("Примечание"));

    // Receipts.
    auto *receipts = new QWidget(cxPageControl2);
    receiptsBar = new QToolBar(QStringLiteral("Расписки"), receipts);
    receiptsBar->setIconSize(QSize(16, 16));
    auto *receiptsContragent = new QLineEdit(receipts);
    m_binder->bind(receiptsContragent, QStringLiteral("Dolg_Contragent"));
    auto *contragentRow = new QFormLayout;
    contragentRow->addRow(QStringLiteral("Контрагент"), receiptsContragent);
    receiptsGrid = new QTableView(receipts);
    receiptsGrid->setObjectName(QStringLiteral("receiptsGrid"));
    auto *receiptModel = new ui::DatasetModel(m_dm.ds_tblReceipt, receiptsGrid);
    receiptModel->setColumns({QStringLiteral("Date_receipt"), QStringLiteral("Name_receipt"),
                              QStringLiteral("Summ"), QStringLiteral("txt_Currency"),
                              QStringLiteral("Date_back")});
    receiptsGrid->setModel(new ReceiptCaptions(receiptModel, receiptsGrid));
    receiptModel->followCurrentRow(receiptsGrid);
    receiptsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    receiptsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    receiptsGrid->verticalHeader()->setVisible(false);
    receiptsGrid->horizontalHeader()->setStretchLastSection(true);
    auto *receiptsLayout = new QVBoxLayout(receipts);
    receiptsLayout->addLayout(contragentRow);
    receiptsLayout->addWidget(receiptsBar);
    receiptsLayout->addWidget(receiptsGrid, 1);
    cxPageControl2->addTab(receipts, QStringLiteral("Расписки"));

    // The editors of the card allow editing when the user goes into them.
    for (QWidget *editor : std::initializer_list<QWidget *>{
             type, state, opened, closed, cxDBDateEdit3, accountBox, cxDBDateEdit2, planned, debt, rate,
             contragentEdit, cxDBMemo1, paymentsCurrency, paymentsState, ratesCurrency, ratesDate,
             receiptsContragent})
        editor->installEventFilter(this);

    // The currency and account lists of the card.
    auto fillLists = [this, currencies] {
        std::vector<std::unique_ptr<QSignalBlocker>> quiet;
        for (QComboBox *box : currencies) {
            quiet.push_back(std::make_unique<QSignalBlocker>(box));
            box->clear();
        }
        const QSignalBlocker quietAccount(accountBox);
        accountBox->clear();
        if (!m_dm.isConnected())
            return;
        db::Database &base = m_dm.database();
        db::Statement money(base, QStringLiteral("SELECT \"ID\", \"CODE\" FROM \"Money\" ORDER BY \"ID\""));
        while (money.step())
            for (QComboBox *box : currencies)
                box->addItem(money.text(1), money.int64(0));
        accountBox->addItem(QString(), 0);
        db::Statement accounts(base, QStringLiteral("SELECT \"ID\", \"SchetName\" FROM \"Schet\" WHERE "
                                                    "IFNULL(\"ISFOLDER\", '') <> 'F' ORDER BY \"SchetName\" "
                                                    "COLLATE ru_nocase"));
        while (accounts.step())
            accountBox->addItem(accounts.text(1), double(accounts.int64(0)));
    };
    connect(this, &ProjectsTab::clicked, this, [this, fillLists, currency] {
        if (currency->count() == 0)
            fillLists();
        m_binder->refresh();
    });
    for (QComboBox *box : currencies)
        m_binder->bind(box, QStringLiteral("Dolg_id_Currency"), ui::ComboValue::ItemData);
    m_binder->bind(accountBox, QStringLiteral("fSys2"), ui::ComboValue::ItemData);
    return card;
}

QWidget *ProjectsTab::buildDeals()
{
    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    cxPageControl1->setTabPosition(QTabWidget::South);
    auto *page = new QWidget(cxPageControl1);
    page->setObjectName(QStringLiteral("cxTabSheet1"));

    cxGrid2 = new QTreeView(page);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    m_dealsSource = new db::DataSource(m_dm.ds_Query1->dataset(), this);
    // A new connection brings a new journal.
    connect(m_dm.ds_Query1, &db::DataSource::dataSetChanged, this, [this] {
        if (m_dealsSource->dataset() != m_dm.ds_Query1->dataset())
            m_dealsSource->setDataset(m_dm.ds_Query1->dataset());
    });
    m_dealsModel = new ui::DatasetModel(m_dealsSource, cxGrid2);
    QStringList fields;
    for (const DealColumn &column : DealColumns)
        fields << str(column.field);
    m_dealsModel->setColumns(fields);
    m_proxy = new ui::GroupingProxyModel(cxGrid2);
    m_proxy->setSourceModel(m_dealsModel);
    // The deals sort by the day and sum the balances over the whole journal:
    // those columns come in one typed pass, not from every row's calculated
    // fields.
    m_proxy->setColumnValuesProvider(journalColumnProvider(m_dm, *m_dealsModel));
    cxGrid2->setModel(m_proxy);
    m_proxy->bindView(cxGrid2);
    m_proxy->followCurrentRow(cxGrid2);
    cxGrid2->setItemDelegate(new DealsDelegate(m_dealsModel, m_proxy, cxGrid2));
    cxGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid2->setUniformRowHeights(true);
    cxGrid2->setRootIsDecorated(false);
    cxGrid2->setExpandsOnDoubleClick(false);
    cxGrid2->setAllColumnsShowFocus(true);
    cxGrid2->header()->setSectionsMovable(true);
    cxGrid2->header()->setStretchLastSection(false);
    for (const DealColumn &column : DealColumns) {
        const int index = m_dealsModel->columnOf(str(column.field));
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
    m_proxy->setSourceOrder({{date, Qt::AscendingOrder}});
    m_proxy->setSortKeys({{date, Qt::DescendingOrder}});
    cxGrid2->header()->setSortIndicator(date, Qt::DescendingOrder);
    cxGrid2->setSortingEnabled(true);
    m_footerMask = QStringLiteral("'>> '# ''");
    m_proxy->setFooterSummaries({{inProject, ui::SummaryKind::Sum, article,
                                  [this](double v) { return formatFloat(v, m_footerMask); }},
                                 {moment, ui::SummaryKind::Count, date, {}}});
    m_proxy->setGroupFooterSummaries(
        {{balance, ui::SummaryKind::Sum, amount,
          [](double v) { return formatFloat(v, QStringLiteral("'баланс = '#.00'p.'")); }},
         {moment, ui::SummaryKind::Count, moment, {}}});
    m_proxy->setGroupFootersShown(true);
    m_footer = new ui::GridFooter(cxGrid2, page);
    m_footer->setModel(m_proxy);
    m_layout = std::make_unique<ui::GridLayoutFile>(cxGrid2->header(), m_proxy);
    m_layout->rememberDefault();

    dealMemo = new QLabel(QStringLiteral("Комментарий: "), page);
    dealMemo->setObjectName(QStringLiteral("dealMemo"));
    cxCheckBox1 = new QCheckBox(QStringLiteral("Группировки"), page);
    cxCheckBox1->setObjectName(QStringLiteral("cxCheckBox1"));
    cxCheckBox1->setToolTip(QStringLiteral("Возможность группировок в таблице"));
    // The group panel: with grouping on, the header's menu groups by a column.
    cxGrid2->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxGrid2->header(), &QHeaderView::customContextMenuRequested, this, [this](const QPoint &at) {
        if (!cxCheckBox1->isChecked())
            return;
        const int column = cxGrid2->header()->logicalIndexAt(at);
        QMenu menu;
        QAction *group = menu.addAction(QStringLiteral("Группировать по этой колонке"));
        QAction *ungroup = menu.addAction(QStringLiteral("Снять группировку"));
        group->setEnabled(column >= 0);
        ungroup->setEnabled(!m_proxy->groupColumns().isEmpty());
        QAction *chosen = menu.exec(cxGrid2->header()->mapToGlobal(at));
        if (chosen == group) {
            QList<int> columns = m_proxy->groupColumns();
            if (!columns.contains(column))
                columns << column;
            m_proxy->setGroupColumns(columns);
            m_proxy->expandAll();
        } else if (chosen == ungroup) {
            m_proxy->setGroupColumns({});
        }
    });
    connect(cxCheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            m_proxy->setGroupColumns({});
    });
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

QString ProjectsTab::dealsLayoutPath()
{
    return AppPaths::homeFile(tx::lg_FileNameGrid2());
}

QString ProjectsTab::footerText(const QString &field) const
{
    const int column = m_dealsModel->columnOf(field);
    return column >= 0 ? m_proxy->footerText(column) : QString();
}

// ---------------------------------------------------------------- state

bool ProjectsTab::editingAllowed() const
{
    return m_dm.ds_tblDolg->autoEdit();
}

void ProjectsTab::allowEditing(bool on)
{
    m_dm.ds_tblDolg->setAutoEdit(on);
    DataSetEdit1->setText(on ? tx::lg_NotCanEdit() : tx::lg_CanEdit());
}

void ProjectsTab::postPending()
{
    db::Table *projects = m_dm.tblDolg.get();
    if (projects && projects->isActive() && projects->isEditing()) {
        try {
            projects->post();
        } catch (const std::exception &) {
            // The save-error rule has shown it and cancelled.
        }
    }
}

void ProjectsTab::fillCurrencies()
{
    const QSignalBlocker quiet(ComboBoxValuta3);
    const int chosen = CurrencyIds.value(ComboBoxValuta3->currentIndex(), 1);
    ComboBoxValuta3->clear();
    CurrencyIds.clear();
    if (!m_dm.isConnected())
        return;
    db::Statement money(m_dm.database(),
                        QStringLiteral("SELECT \"ID\", \"CODE\" FROM \"Money\" ORDER BY \"ID\""));
    while (money.step()) {
        CurrencyIds << int(money.int64(0));
        ComboBoxValuta3->addItem(money.text(1));
    }
    ComboBoxValuta3->setCurrentIndex(std::max(0, int(CurrencyIds.indexOf(chosen))));
}

QString ProjectsTab::tabCurrencyCode() const
{
    return ComboBoxValuta3->currentText();
}

double ProjectsTab::tabRate() const
{
    const int currency = CurrencyIds.value(ComboBoxValuta3->currentIndex(), 1);
    double rate = 1.0;
    if (currency > 1)
        rate = m_dm.GetRateOnDate(currency, QDate::currentDate());
    return rate > 1e-9 ? rate : 1.0;
}

void ProjectsTab::refreshStep(bool active)
{
    // Coming to the front, the deals follow the journal only once it holds
    // the clicked project's deals: before, it still holds what the other
    // tabs chose (the whole book, perhaps), which the deals' sort and sums
    // would read row by row.
    if (!active)
        m_dealsSource->setEnabled(false);
    if (!m_dm.isConnected() || !m_dm.tblDolg->isActive()) {
        m_dealsSource->setEnabled(active);
        return;
    }
    db::Table &projects = *m_dm.tblDolg;
    if (!active) {
        // Other windows see closed projects too.
        if (projects.isFiltered())
            projects.setFiltered(false);
        return;
    }
    postPending();
    projects.setFiltered(!btnCloseView->isChecked());
    if (ComboBoxValuta3->count() == 0)
        fillCurrencies();
    layoutTreeColumns();
    if (!m_layoutRead) {
        m_layoutRead = true;
        DBTree->expandAll();
        // Columns the journal does not name.
        for (auto [field, label] : {std::pair{"Image_Type", "Тип"}, std::pair{"ImageType", "Метка"}}) {
            db::Field *column = m_dm.Query1->findField(str(field));
            if (column && column->displayLabel() == column->name())
                column->setDisplayLabel(QString::fromUtf8(label));
        }
        m_layout->load(dealsLayoutPath(), dealsLayoutSection());
    }
    DBTree->setFocus();
    if (DBTreeTag > 0)
        focusProject(DBTreeTag);
    else if (!DBTree->currentIndex().isValid() && m_treeModel->rowCount() > 0)
        DBTree->setCurrentIndex(m_treeModel->index(0, 0));
    TreeClick();
    m_dealsSource->setEnabled(true);
}

bool ProjectsTab::focusProject(int id)
{
    const QModelIndex index = m_treeModel->indexOfKey(id);
    if (id <= 0 || !index.isValid())
        return false;
    m_clicking = true;
    DBTree->setCurrentIndex(index);
    DBTree->scrollTo(index);
    m_clicking = false;
    return true;
}

ProjectNode ProjectsTab::focusedNode() const
{
    ProjectNode node;
    const QModelIndex index = DBTree->currentIndex();
    const db::Dataset *set = m_treeModel->dataset();
    const int row = m_treeModel->datasetRowOf(index);
    if (!set || !set->isActive() || row < 0 || row >= set->recordCount())
        return node;
    node.present = true;
    node.id = set->valueAt(row, set->fieldByName(KeyField).index()).toInt();
    node.parent = set->valueAt(row, set->fieldByName(QStringLiteral("ID_PARENT")).index()).toInt();
    node.folder =
        set->valueAt(row, set->fieldByName(QStringLiteral("ISFOLDER")).index()).toString() == FolderMark;
    return node;
}

int ProjectsTab::focusedProject() const
{
    return focusedNode().id;
}

bool ProjectsTab::focusedIsFolder() const
{
    return focusedNode().folder;
}

bool ProjectsTab::IsProjectFolder(int id) const
{
    if (!m_dm.isConnected() || id <= 0)
        return false;
    return m_dm.database()
               .scalar(QStringLiteral("SELECT \"ISFOLDER\" FROM \"Dolg\" WHERE \"Id_Dolg\" = ?"), {id})
               .toString() == FolderMark;
}

bool ProjectsTab::ProjectHasChildren(int id) const
{
    if (!m_dm.isConnected())
        return false;
    return m_dm.database()
        .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"Dolg\" WHERE \"ID_PARENT\" = ?)"), {id})
        .toBool();
}

// ---------------------------------------------------------------- click rule

void ProjectsTab::setTone(QWidget *edit, Tone tone)
{
    QString sheet;
    switch (tone) {
    case Tone::Window:
        break;
    case Tone::LightRed:
        sheet = QStringLiteral("background: #FFAFAC; color: black;");
        break;
    case Tone::LightYellow:
        sheet = QStringLiteral("background: #F5F888; color: maroon;");
        break;
    case Tone::Caption:
        sheet = QStringLiteral("background: palette(highlight); color: white;");
        break;
    case Tone::Highlight:
        sheet = QStringLiteral("background: #3399FF; color: white;");
        break;
    case Tone::Warning:
        sheet = QStringLiteral("background: yellow; color: red;");
        break;
    case Tone::Alarm:
        sheet = QStringLiteral("background: red; color: yellow;");
        break;
    }
    edit->setStyleSheet(sheet);
    edit->setProperty("tone", int(tone));
}

void ProjectsTab::TreeClick()
{
    // Runs from signals: a failure is shown, never thrown into Qt.
    try {
        clickRule();
    } catch (const db::SilentAbort &abort) {
        ui::showIfRefusal(abort);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
    }
}

void ProjectsTab::clickRule()
{
    db::Table *projects = m_dm.tblDolg.get();
    if (!m_dm.isConnected() || !projects || !projects->isActive() ||
        projects->state() == db::DatasetState::Insert)
        return;
    const ProjectNode node = focusedNode();
    if (!node.present)
        return;
    if (node.id <= 0) {
        LabelTypeOst->setText(QStringLiteral("......"));
        cxTextEdit1->clear();
        cxTextEdit2->clear();
        return;
    }
    TSaveCursor busy;
    const int id = node.id;
    const bool folder = IsProjectFolder(id);
    DBTreeTag = id;
    cxPageControl2->setProperty("Tag", id);
    const double rate = tabRate();
    m_dm.ProjectCurrencyRate = rate;
    m_dm.ProjectCurrencyID = CurrencyIds.value(ComboBoxValuta3->currentIndex(), 1);
    if (folder)
        showFolder(id, rate);
    else
        showProject(rate);
    applyDealsFilter(id);
    DataSetDelete1->setEnabled(id >= 1);
    showMemo();
    Q_EMIT clicked(id, folder);
}

void ProjectsTab::showFolder(int id, double rate)
{
    setTone(cxTextEdit1, Tone::Caption);
    setTone(cxTextEdit2, Tone::Highlight);
    setTone(cxDBDateEdit2, Tone::Window);
    setTone(cxDBDateEdit3, Tone::Window);
    db::Table &projects = *m_dm.tblDolg;
    cxPageControl2->setTabText(0, QStringLiteral(" ") + tx::lg_Folder() + QStringLiteral(" [") +
                                      projects.fieldByName(QStringLiteral("Dolg_Text_Thema")).asString() +
                                      QStringLiteral("] "));
    PanelEditPr->setVisible(false);
    Panel9->setVisible(false);
    for (QAction *action : std::as_const(projectOnlyCommands))
        action->setVisible(false);
    LabelTypeOst->setText(QStringLiteral("......"));
    cxTextEdit1->clear();
    cxTextEdit2->clear();
    m_footerMask = tx::lg_Profit() + QStringLiteral("# '") + tabCurrencyCode() + QStringLiteral("'");
    // The subtree's sum: actual operations outside the interest articles.
    const QString subtree = mainrules::SubtreeCondition(m_dm.database(), mainrules::TreeKind::Project,
                                                        QStringLiteral("N.SysTag1"), id);
    db::Statement sums(m_dm.database(), datastore::projectSumsSql(datastore::ProjectPart::Balance, subtree));
    const double sum = sums.step() ? RoundDigits((sums.real(0) - sums.real(1)) / rate, 2) : 0.0;
    cxTextEdit1->setText(formatFloat(std::abs(sum), tx::lg_mask_currency()));
    LabelTypeOst->setText(
        BalanceTypeText(true, projects.fieldByName(QStringLiteral("Dolg_Type")).asInt(), sum));
    InterestDue = 0;
    StaticTextRazPercent->clear();
    m_proxy->setFooterSummaries(m_proxy->footerSummaries()); // the mask changed
}

void ProjectsTab::showProject(double rate)
{
    db::Table &projects = *m_dm.tblDolg;
    const int id = projects.fieldByName(KeyField).asInt();
    cxPageControl2->setTabText(0, QStringLiteral(" ") + tx::lg_InfoProject() + QStringLiteral(" [") +
                                      projects.fieldByName(QStringLiteral("Dolg_Text_Thema")).asString() +
                                      QStringLiteral("] "));
    PanelEditPr->setVisible(true);
    Panel9->setVisible(true);
    for (QAction *action : std::as_const(projectOnlyCommands))
        action->setVisible(true);
    const double sumValue = projects.fieldByName(QStringLiteral("SUM_Value")).asDouble();
    LabelTypeOst->setText(
        BalanceTypeText(false, projects.fieldByName(QStringLiteral("Dolg_Type")).asInt(), sumValue));
    m_footerMask = QStringLiteral("'>> '# '") + tabCurrencyCode() + QStringLiteral("'");
    m_proxy->setFooterSummaries(m_proxy->footerSummaries());
    cxTextEdit1->setText(formatFloat(std::abs(RoundDigits(sumValue / rate, 2)), tx::lg_mask_currency()));

    // The interest paid: the two interest articles alone.
    db::Statement paidSums(m_dm.database(), datastore::projectSumsSql(datastore::ProjectPart::Interest,
                                                                      QStringLiteral("N.\"SysTag1\" = ?")));
    paidSums.bind(1, id);
    const double paidSum = paidSums.step() ? paidSums.real(0) - paidSums.real(1) : 0.0;
    const double paid = std::abs(RoundDigits(paidSum / rate, 2));
    cxTextEdit2->setText(formatFloat(paid, tx::lg_mask_currency()));
    const double planned = projects.fieldByName(QStringLiteral("fPercent")).asDouble();
    const projectstab::InterestDue due =
        InterestDueFor(planned, projects.fieldByName(QStringLiteral("rate_currency")).asDouble(), rate, paid,
                       tabCurrencyCode());
    InterestDue = due.due;
    StaticTextRazPercent->setText(due.text);
    cxTextEdit2->setToolTip(due.hint.isEmpty()
                                ? QStringLiteral("Абсолютное значение выплат по процентам (баллансовое)")
                                : due.hint);

    QDate expiration = projects.fieldByName(QStringLiteral("ExpirationDate")).asDate();
    if (expiration.isValid() && expiration <= QDate(1899, 12, 31))
        expiration = QDate();
    const CardTones tones = ProjectCardTones(expiration, QDate::currentDate(), sumValue, planned, paid);
    setTone(cxDBDateEdit2, tones.dates);
    setTone(cxDBDateEdit3, tones.dates);
    setTone(cxTextEdit1, tones.balance);
    setTone(cxTextEdit2, tones.interest);

    // The stored balance follows the operations; the row is saved only when
    // it changed, so a click alone leaves the project's stamp alone.
    const double balance = m_dm.ProjectBalance(id);
    const double rateStored = projects.fieldByName(QStringLiteral("Dolg_Cur_Rate")).asDouble();
    if (balance != sumValue || rateStored < 1e-8) {
        try {
            if (!projects.isEditing())
                projects.edit();
            projects.setValue(QStringLiteral("SUM_Value"), balance);
            projects.post();
        } catch (const std::exception &) {
            if (projects.isEditing())
                projects.cancel();
        }
    }
}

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
    db::ControlsDisabler quiet(journal);
    journal.setFilter(filter.text, filter.params);
    journal.setFiltered(true);
    if (!journal.isActive())
        journal.open();
}

void ProjectsTab::showMemo()
{
    db::Table &projects = *m_dm.tblDolg;
    m_showingMemo = true;
    cxDBMemo1->setPlainText(projects.isActive() && !projects.isEmpty()
                                ? projects.fieldByName(QStringLiteral("Dolg_Memo")).asString()
                                : QString());
    m_showingMemo = false;
}

void ProjectsTab::showDealMemo()
{
    db::Table &journal = *m_dm.Query1;
    const QString memo = journal.isActive() && !journal.isEmpty()
                             ? journal.fieldByName(QStringLiteral("MEMO")).asString()
                             : QString();
    dealMemo->setText(QStringLiteral("Комментарий: ") + memo);
}

void ProjectsTab::SetCurrencyDolg()
{
    if (!isActiveTab || isActiveTab()) {
        m_dm.ProjectCurrencyRate = tabRate();
        TreeClick();
    }
    if (m_dm.isConnected() && m_dm.Query1->isActive())
        m_dm.Query1->recalculate();
}

// ---------------------------------------------------------------- tree editing

bool ProjectsTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBTree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !DBTree->isEditing()) {
            postPending();
            TreeClick();
            if (!editingAllowed())
                allowEditing(true);
            return true;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            postPending();
    } else if (watched != DBTree && event->type() == QEvent::FocusIn) {
        // Going into an editor of the card allows editing.
        if (!editingAllowed())
            allowEditing(true);
        db::Table &projects = *m_dm.tblDolg;
        if (projects.isActive() && !projects.isEmpty() && !projects.isEditing())
            projects.edit();
    } else if (watched == cxDBMemo1 && event->type() == QEvent::FocusOut) {
        postPending();
    }
    return QWidget::eventFilter(watched, event);
}

void ProjectsTab::DataSetEdit1Execute()
{
    allowEditing(!editingAllowed());
}

void ProjectsTab::insertRow(const InsertTarget &target, const QString &name, int type)
{
    db::Table &projects = *m_dm.tblDolg;
    if (!target.insert || !projects.isActive())
        return;
    m_dm.NewParentID = target.parent;
    try {
        projects.append();
        projects.setValue(QStringLiteral("ISFOLDER"),
                          target.folder ? QStringLiteral("F") : QStringLiteral("T"));
        projects.setValue(QStringLiteral("Dolg_Text_Thema"), name);
        if (!target.folder) {
            projects.setValue(QStringLiteral("Dolg_Type"), type);
            projects.setValue(QStringLiteral("Dolg_Contragent"), QString());
        }
        projects.post();
    } catch (const std::exception &) {
        if (projects.isEditing())
            projects.cancel();
        return;
    }
    if (focusProject(projects.fieldByName(KeyField).asInt())) {
        TreeClick();
        DBTree->edit(DBTree->currentIndex());
    }
}

void ProjectsTab::InsertFolderExecute()
{
    if (!editingAllowed())
        allowEditing(true);
    postPending();
    insertRow(ResolveInsert(InsertCommand::Folder, focusedNode()), tx::lg_NewGroup(), 0);
}

void ProjectsTab::InsertSubFolderExecute()
{
    if (!editingAllowed())
        allowEditing(true);
    postPending();
    insertRow(ResolveInsert(InsertCommand::SubFolder, focusedNode()), tx::lg_NewGroup(), 0);
}

void ProjectsTab::DataSetInsert1Execute()
{
    if (!editingAllowed())
        allowEditing(true);
    postPending();
    const InsertTarget target = ResolveInsert(InsertCommand::Project, focusedNode());
    // A new project is of its folder's kind.
    const QVariant type =
        target.parent > 0
            ? m_dm.database().scalar(
                  QStringLiteral("SELECT \"Dolg_Type\" FROM \"Dolg\" WHERE \"Id_Dolg\" = ?"), {target.parent})
            : QVariant();
    insertRow(target, tx::lg_NewProject(), type.isValid() ? type.toInt() : 0);
}

void ProjectsTab::DataSetDelete1Execute()
{
    db::Table &projects = *m_dm.tblDolg;
    if (!projects.isActive() || projects.isEmpty())
        return;
    const int id = projects.fieldByName(KeyField).asInt();
    if (id < 1)
        return;
    postPending();
    const bool folder = projects.fieldByName(QStringLiteral("ISFOLDER")).asString() == FolderMark;
    if (msg::okCancel(
            DeleteQuestion(folder, projects.fieldByName(QStringLiteral("Dolg_Text_Thema")).asString())) !=
        msg::PromptButton::Ok)
        return;
    TSaveCursor busy;
    // Closed projects count as children too.
    if (ProjectHasChildren(id)) {
        msg::forbidden(tx::lg_DelFolderStop());
        return;
    }
    if (!focusedNode().present)
        return;
    const int parent = projects.fieldByName(QStringLiteral("ID_PARENT")).asInt();
    try {
        projects.deleteRecord();
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    if (parent > 0)
        focusProject(parent);
    // The operations keep the project's number; their lookups show it gone.
    m_dm.ReopenDataSet(m_dm.Table1.get());
    TreeClick();
}

void ProjectsTab::DataSetPost1Execute()
{
    postPending();
    if (!isActiveTab || isActiveTab())
        TreeClick();
}

void ProjectsTab::DataSetCancel1Execute()
{
    db::Table &projects = *m_dm.tblDolg;
    if (projects.isActive() && projects.isEditing())
        projects.cancel();
    m_binder->refresh();
    if (!isActiveTab || isActiveTab())
        TreeClick();
}

void ProjectsTab::btnCloseViewClick()
{
    db::Table &projects = *m_dm.tblDolg;
    if (!projects.isActive())
        return;
    const int id = focusedProject();
    postPending();
    projects.setFiltered(!btnCloseView->isChecked());
    focusProject(id);
}

void ProjectsTab::btnMemoClick()
{
    layoutTreeColumns();
}

void ProjectsTab::layoutTreeColumns()
{
    // Without a connection the tree has no columns yet.
    QHeaderView *header = DBTree->header();
    if (header->count() <= ContragentColumn)
        return;
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = MarkColumn; column <= StateColumn; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, 20);
    }
    header->setSectionResizeMode(SumColumn, QHeaderView::ResizeToContents);
    DBTree->setColumnHidden(ContragentColumn, !btnMemo->isChecked());
}

bool ProjectsTab::moveProject(int node, int newParent)
{
    if (!m_dm.isConnected())
        return false;
    const treemove::Refusal refusal =
        treemove::CheckMove(m_dm.database(), treemove::TreeTable::Projects, node, newParent);
    if (refusal == treemove::Refusal::IntoOwnBranch) {
        msg::forbidden(QStringLiteral("Папку нельзя переместить в ее собственную ветку!"));
        return false;
    }
    if (refusal != treemove::Refusal::None)
        return false;
    db::Table &projects = *m_dm.tblDolg;
    if (!m_dm.SafeLocate(&projects, KeyField, node))
        return false;
    try {
        projects.edit();
        projects.setValue(QStringLiteral("ID_PARENT"), newParent);
        projects.post();
    } catch (const std::exception &) {
        if (projects.isEditing())
            projects.cancel();
        return false;
    }
    focusProject(node);
    return true;
}
