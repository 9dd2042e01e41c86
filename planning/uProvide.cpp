/*
 * Shows the posting scenarios as a tree beside an editor for the selected node: its fields, lines,
 * variables and note. Commands act on the current rows of the data module's shared tables tPrv and
 * tPrvDetail, which the tree and the lines grid follow. TreeClick() is the centre: it posts a
 * pending scenario edit and then sets up panels and pages for a group, a scenario or no row, and
 * most commands call it before or after their work. Construction has a fixed order, because the
 * bars, tree and pages use the actions and the splitter uses the finished panels. Closing goes
 * through done(), which posts what is pending and stores the window state.
 */
#include "uProvide.h"

#include "AppPaths.h"
#include "CommandBoundary.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "DirectoryRules.h"
#include "DirectoryWindow.h"
#include "FieldBinder.h"
#include "FormatFloat.h"
#include "IniFile.h"
#include "IntegerSpinBox.h"
#include "Languageconst.h"
#include "Messages.h"
#include "PostingWidgets.h"
#include "Refusal.h"
#include "Servis.h"
#include "ShetaUnit.h"
#include "TreeComboBox.h"
#include "TreeDragView.h"
#include "TreeLookup.h"
#include "TreeMoveRules.h"
#include "uEditPrvDetail.h"
#include "uProvideRules.h"
#include "uSelectDolg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The constructor and rememberState() must use the same section, or the saved state would not be
// found again.
const QString ProvideSection = QStringLiteral("TfmProvide");
const QString ProvideKeyField = QStringLiteral("Prv_id");

QString provideName(const char *text)
{
    return QString::fromLatin1(text);
}

using postingwidgets::command;

// The lines grid: the type as a picture on the line's colour, a faulty
// amount in red.
class LinesProxy : public QIdentityProxyModel {
public:
    // The source model is kept a second time under its own type, because dataset() and columnOf()
    // are not reachable through the general model interface.
    LinesProxy(ui::DatasetModel *lines, QObject *parent) : QIdentityProxyModel(parent), m_lines(lines)
    {
        setSourceModel(lines);
    }

    // Adds pictures and colours without touching the source model. Type and check result are read
    // from the dataset by field, so CalcValueS works although it is not a column of the grid.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const db::Dataset *set = m_lines->dataset();
        // While the dataset is being read again, the view can still ask for a row that is no
        // longer there; such requests go to the base class.
        if (!set || !index.isValid() || index.row() >= set->recordCount())
            return QIdentityProxyModel::data(index, role);
        const int typeColumn = m_lines->columnOf(provideName("PrvDet_Type"));
        const bool debit =
            set->valueAt(index.row(), set->fieldByName(provideName("PrvDet_Type")).index()).toInt() ==
            provide::DebitLine;
        // Anything but the exact CalcOk text counts as faulty, including an empty one.
        const bool faulty =
            set->valueAt(index.row(), set->fieldByName(provideName("CalcValueS")).index()).toString() !=
            QLatin1String(provide::CalcOk);
        // The stored type is a number, so its text is blanked and an arrow with a tooltip stands
        // in for it.
        if (index.column() == typeColumn) {
            if (role == Qt::DisplayRole)
                return QString();
            if (role == Qt::DecorationRole)
                return QApplication::style()->standardIcon(debit ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown);
            if (role == Qt::ToolTipRole)
                return debit ? QStringLiteral("Начислить (дебет)") : QStringLiteral("Списать (кредит)");
        }
        if (role == Qt::BackgroundRole)
            return debit ? QColor(230, 255, 230) : QColor(255, 224, 206);
        // The test does not look at the column, so the red applies to the text of the whole row.
        if (role == Qt::ForegroundRole && faulty)
            return QColor(Qt::red);
        return QIdentityProxyModel::data(index, role);
    }

private:
    ui::DatasetModel *m_lines;
};

// The lines grid: while "Показывать формулы" is down each line is two text
// lines high and its formula is written across the row under its cells.
class LinesView : public QTreeView {
public:
    LinesView(const QAction &formulas, QWidget *parent) : QTreeView(parent), m_formulas(formulas)
    {
        setRootIsDecorated(false);
        setItemsExpandable(false);
        // Rows with a formula are taller than rows without one, so the view has to ask for the
        // height of each row separately.
        setUniformRowHeights(false);
        setAllColumnsShowFocus(true);
        setItemDelegate(new Delegate(*this));
    }
    // -1 means that no formula column is known, and the preview then stays empty. buildLinesPage()
    // sets it once the model has its columns.
    int formulaColumn = -1;

    bool previewShown() const { return m_formulas.isChecked(); }
    // Goes from whichever cell it is given to the formula cell of the same row, so the delegate
    // can call it for any column.
    QString formulaOf(const QModelIndex &index) const
    {
        return formulaColumn < 0 ? QString()
                                 : index.siblingAtColumn(formulaColumn).data(Qt::DisplayRole).toString();
    }
    // The common measure for row height, cell height and the formula band, which must agree. A
    // font height of 16 gives 22, and a row with a formula is then 44 high.
    int lineHeight() const { return fontMetrics().height() + 6; }

protected:
    // Draws the cells first and then the formula band over the lower half. With a line height of
    // 22, a row at 100 that is 44 high gets its band from 122 to the bottom.
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override
    {
        QTreeView::drawRow(painter, option, index);
        const QString formula = formulaOf(index);
        // A row that is not two lines high has no room for the band, and painting it would cover
        // the cells.
        if (!previewShown() || formula.isEmpty() || option.rect.height() < 2 * lineHeight())
            return;
        const QRect area(option.rect.left(), option.rect.top() + lineHeight(), option.rect.width(),
                         option.rect.height() - lineHeight());
        const bool selected = selectionModel() && selectionModel()->isSelected(index);
        painter->save();
        // Filling the band covers the row colour under the formula, so the selection colour has to
        // be repeated here.
        painter->fillRect(area,
                          selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Base));
        painter->setPen(selected ? palette().color(QPalette::HighlightedText) : QColor(0, 0, 160));
        // The text starts after the tree's indentation and is shortened with an ellipsis when the
        // row is too narrow for it.
        const QRect text = area.adjusted(indentation() + 4, 0, -4, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          fontMetrics().elidedText(formula, Qt::ElideRight, text.width()));
        painter->restore();
    }

private:
    class Delegate : public QStyledItemDelegate {
    public:
        explicit Delegate(LinesView &view) : QStyledItemDelegate(&view), m_view(view) {}
        QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
        {
            QSize size = QStyledItemDelegate::sizeHint(option, index);
            // A single line is the minimum height. It grows to exactly two when the preview is on
            // and the row has a formula, which is what drawRow() tests for.
            size.setHeight(std::max(size.height(), m_view.lineHeight()));
            if (m_view.previewShown() && !m_view.formulaOf(index).isEmpty())
                size.setHeight(2 * m_view.lineHeight());
            return size;
        }
        void paint(QPainter *painter, const QStyleOptionViewItem &option,
                   const QModelIndex &index) const override
        {
            QStyleOptionViewItem cell = option;
            // Limits the cell to the upper line. Without this, its text would be centred over the
            // double height and the formula band would cover part of it.
            if (m_view.previewShown())
                cell.rect.setHeight(std::min(option.rect.height(), m_view.lineHeight()));
            QStyledItemDelegate::paint(painter, cell, index);
        }

    private:
        LinesView &m_view;
    };

    // The toggle itself is consulted at each paint and measurement, so the view keeps no copy of
    // its state. The action has to outlive the view.
    const QAction &m_formulas;
};

// The emptiness test comes first because without a row there is no field value to read.
bool isFolderRow(const db::Dataset &set)
{
    return !set.isEmpty() && set.fieldByName(provideName("ISFOLDER")).asString() == dir::FolderMark;
}

} // namespace

TfmProvide::TfmProvide(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmProvide"));
    setWindowTitle(QStringLiteral("Сценарии проводок"));
    ini::IniFile ini(AppPaths::iniPath());
    // The node selected when the window was last closed; showEvent() tries to return to it. 0
    // means none.
    DBTreeTag = ini.readInteger(ProvideSection, QStringLiteral("DBTree_Tag"), 0);
    // The remembered page counted from 1: 1 for the lines, 2 for the variables, 3 for the note.
    m_pageTag = ini.readInteger(ProvideSection, QStringLiteral("cxPageControl1_Tag"), 1);
    createCommands(ini);

    // The bars first: they come first in the focus chain.
    QToolBar *commandBar = buildCommandBar();
    QToolBar *editBar = buildEditBar();
    buildTree();
    buildDetail();
    buildPages();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(commandBar);
    layout->addWidget(editBar);
    layout->addWidget(buildSplitter(), 1);
    resize(1240, 700);

    // Wired last, because the handlers use the tree, the grid and the labels. The toggles already
    // have their stored states by now, so restoring them does not set off a handler.
    wireCommands();
    // runEditor() opens the line editor through this member, so another function can be put in its
    // place.
    runLineEditor = [](TfmEditPrvDetail &editor) { return editor.exec(); };
    setChooserMode(false);
}

TfmProvide::~TfmProvide() = default;

// The window's commands with their keys and pictures; the toggles as they
// were left.
void TfmProvide::createCommands(const ini::IniFile &ini)
{
    ActionClose =
        command(this, "ActionClose", QStringLiteral("Закрыть"), {}, QKeySequence(QStringLiteral("Alt+X")));
    InsertFolder =
        command(this, "InsertFolder", QStringLiteral("Добавить группу"),
                QStringLiteral("Добавить группу сценариев"), QKeySequence(QStringLiteral("Shift+Ins")));
    InsertSubFolder =
        command(this, "InsertSubFolder", QStringLiteral("Вложенная группа"),
                QStringLiteral("добавить Вложенную группу"), QKeySequence(QStringLiteral("Ctrl+Ins")));
    DataSetInsert1 = command(this, "DataSetInsert1", QStringLiteral("Новая проводка"));
    DataSetDelete1 = command(this, "DataSetDelete1", QStringLiteral("Удалить"));
    Select =
        command(this, "Select", QStringLiteral("Выбрать"), {}, QKeySequence(QStringLiteral("Ctrl+Return")));
    DataSetPost1 = command(this, "DataSetPost1", QStringLiteral("Сохранить изменения"));
    DataSetCancel1 = command(this, "DataSetCancel1", QStringLiteral("Отменить изменения"));
    CopyPrv = command(this, "CopyPrv", QStringLiteral("Создать копию"),
                      QStringLiteral("Создать копию проводки"), QKeySequence(Qt::Key_F5));
    newPosition = command(this, "newPosition", QStringLiteral("Новая строка"),
                          QStringLiteral("Новая строка сценария"), QKeySequence(Qt::Key_Insert));
    editPosition =
        command(this, "editPosition", QStringLiteral("Изменить"), QStringLiteral("Изменить строку проводки"),
                QKeySequence(QStringLiteral("Ctrl+E")));
    deletePosition = command(this, "deletePosition", QStringLiteral("Удалить"), {},
                             QKeySequence(QStringLiteral("Ctrl+Del")));
    CopyPrvDetail = command(this, "CopyPrvDetail", QStringLiteral("Создать копию"),
                            QStringLiteral("Создать копию строки"));
    MoveUp = command(this, "MoveUp", QStringLiteral("Вверх"));
    MoveDown = command(this, "MoveDown", QStringLiteral("Вниз"));
    btnEditing = command(this, "btnEditing", QStringLiteral("Разрешить изменения"));
    btnMove = command(this, "btnMove", QStringLiteral("Разрешить перетаскивание"));
    dxBarButton10 = command(this, "dxBarButton10", QStringLiteral("Калькулятор"));
    btFormul = command(this, "btFormul", QStringLiteral("Показывать формулы"));
    btSt = command(this, "btSt", QStringLiteral("Спрашивать счет и статью"),
                   QStringLiteral("Спрашивать счет и статью для новой строки"));
    btState = command(this, "btState", QStringLiteral("Состояние проводки"),
                      QStringLiteral("Показать состояние проводки"));
    // An action has to be checkable before a state is set on it. btnEditing and btnMove are not
    // restored from the settings, so each window opens with editing and dragging off.
    for (QAction *toggle : {btnEditing, btnMove, btFormul, btSt, btState})
        toggle->setCheckable(true);
    btFormul->setChecked(ini.readBool(ProvideSection, QStringLiteral("btFormul_Down"), true));
    btSt->setChecked(ini.readBool(ProvideSection, QStringLiteral("btSt_Down"), true));
    btState->setChecked(ini.readBool(ProvideSection, QStringLiteral("btState_Down"), true));
    const QStyle *look = style();
    ActionClose->setIcon(look->standardIcon(QStyle::SP_DialogCloseButton));
    InsertFolder->setIcon(look->standardIcon(QStyle::SP_DirIcon));
    InsertSubFolder->setIcon(look->standardIcon(QStyle::SP_FileDialogNewFolder));
    DataSetInsert1->setIcon(look->standardIcon(QStyle::SP_FileIcon));
    DataSetDelete1->setIcon(look->standardIcon(QStyle::SP_TrashIcon));
    Select->setIcon(look->standardIcon(QStyle::SP_DialogOkButton));
    DataSetPost1->setIcon(look->standardIcon(QStyle::SP_DialogSaveButton));
    DataSetCancel1->setIcon(look->standardIcon(QStyle::SP_DialogCancelButton));
    CopyPrv->setIcon(look->standardIcon(QStyle::SP_FileLinkIcon));
    newPosition->setIcon(look->standardIcon(QStyle::SP_FileIcon));
    editPosition->setIcon(look->standardIcon(QStyle::SP_FileDialogDetailedView));
    deletePosition->setIcon(look->standardIcon(QStyle::SP_TrashIcon));
    CopyPrvDetail->setIcon(look->standardIcon(QStyle::SP_FileLinkIcon));
    MoveUp->setIcon(look->standardIcon(QStyle::SP_ArrowUp));
    MoveDown->setIcon(look->standardIcon(QStyle::SP_ArrowDown));
}

// Closing, choosing and the tree's commands.
QToolBar *TfmProvide::buildCommandBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->addActions({ActionClose, Select});
    m_toolBar->addSeparator();
    m_toolBar->addActions({InsertFolder, InsertSubFolder, DataSetInsert1, CopyPrv, DataSetDelete1});
    return m_toolBar;
}

// Saving, the edit and drag switches, the calculator.
QToolBar *TfmProvide::buildEditBar()
{
    auto *editBar = new QToolBar(this);
    editBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    editBar->addActions({DataSetPost1, DataSetCancel1, btnEditing, btnMove, dxBarButton10});
    return editBar;
}

// The tree on the left; the scenario's panel over its pages on the right.
QSplitter *TfmProvide::buildSplitter()
{
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(detailPanel);
    rightLayout->addWidget(cxPageControl1, 1);
    auto *splitter = new QSplitter(this);
    splitter->addWidget(DBTree);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({430, 800});
    return splitter;
}

void TfmProvide::wireCommands()
{
    // QDialog::reject() ends in done(), so closing this way also posts a pending edit and stores
    // the window state.
    connect(ActionClose, &QAction::triggered, this, &QDialog::reject);
    connect(InsertFolder, &QAction::triggered, this,
            [this] { InsertExecute(int(provide::InsertKind::Folder)); });
    connect(InsertSubFolder, &QAction::triggered, this,
            [this] { InsertExecute(int(provide::InsertKind::SubFolder)); });
    connect(DataSetInsert1, &QAction::triggered, this,
            [this] { InsertExecute(int(provide::InsertKind::Scenario)); });
    connect(DataSetDelete1, &QAction::triggered, this, &TfmProvide::DataSetDelete1Execute);
    connect(Select, &QAction::triggered, this, &TfmProvide::SelectExecute);
    connect(DataSetPost1, &QAction::triggered, this, &TfmProvide::DataSetPost1Execute);
    connect(DataSetCancel1, &QAction::triggered, this, [this] {
        // Cancelling is meaningful only while the table is in edit; otherwise the command does
        // nothing.
        if (m_dm.tPrv->isEditing())
            m_dm.tPrv->cancel();
    });
    connect(CopyPrv, &QAction::triggered, this, &TfmProvide::CopyPrvExecute);
    connect(newPosition, &QAction::triggered, this, [this] { newPositionExecute(); });
    connect(editPosition, &QAction::triggered, this, [this] { editPositionExecute(); });
    connect(deletePosition, &QAction::triggered, this, &TfmProvide::deletePositionExecute);
    connect(CopyPrvDetail, &QAction::triggered, this, &TfmProvide::CopyPrvDetailExecute);
    connect(MoveUp, &QAction::triggered, this, [this] { MoveLine(true); });
    connect(MoveDown, &QAction::triggered, this, [this] { MoveLine(false); });
    connect(btnEditing, &QAction::toggled, this, [this](bool on) {
        // A pending change is posted before the tree switches between editable and read-only, so
        // it does not hang over into the new mode.
        if (m_dm.tPrv->isEditing())
            m_dm.tPrv->post();
        m_tree->setEditable(on);
        DBTree->setEditTriggers(on ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                                   : QAbstractItemView::NoEditTriggers);
    });
    connect(dxBarButton10, &QAction::triggered, this, [] {
        // The calculator is reached through a hook; while none is installed the button does
        // nothing.
        if (TfmSchet::CalculatorHook)
            TfmSchet::CalculatorHook();
    });
    // The rows change height with the formula preview.
    connect(btFormul, &QAction::toggled, this, [this] { linesGrid->doItemsLayout(); });
    connect(btState, &QAction::toggled, this, [this] { showState(); });
}

void TfmProvide::buildTree()
{
    // The field and title lists run in parallel: the third field, txtCurrency, gets the third
    // title. Columns are addressed by these positions further down, so a new one must be added to
    // both lists and to the widths.
    m_tree = postingwidgets::scenarioTree(
        m_dm.ds_tPrv,
        {provideName("Prv_Name"), provideName("Img_ind"), provideName("txtCurrency"), provideName("Prv_Memo"),
         provideName("Prv_Sort"), provideName("Prv_def_Value")},
        {QStringLiteral("Наименование проводки"), QStringLiteral(":)"), QStringLiteral("Валюта"),
         QStringLiteral("Прим."), QStringLiteral("Сорт."), QStringLiteral("Значение")},
        this);
    // Even with editing on, only the name and the sort number can be changed in the tree; the
    // other columns are for display.
    m_tree->setEditableFields({provideName("Prv_Name"), provideName("Prv_Sort")});
    DBTree = new TreeDragView(this);
    DBTree->setObjectName(QStringLiteral("DBTree"));
    // setModel() gives the view a new selection model, so it must come before the connection to
    // currentChanged below.
    DBTree->setModel(m_tree);
    DBTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBTree->setSelectionMode(QAbstractItemView::SingleSelection);
    DBTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    DBTree->header()->setStretchLastSection(false);
    DBTree->setColumnWidth(1, 24);
    DBTree->setColumnWidth(2, 44);
    DBTree->setColumnWidth(3, 50);
    DBTree->setColumnWidth(4, 40);
    DBTree->setColumnWidth(5, 70);
    m_tree->followCurrentRow(DBTree);
    // TreeClick() reads the current row of tPrv and not the index, so it depends on
    // followCurrentRow() keeping table and tree together.
    connect(DBTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { TreeClick(); });
    connect(DBTree, &QTreeView::doubleClicked, this, [this] { SelectExecute(); });
    // Asked at each drag, so the toggle takes effect at once.
    DBTree->dragAllowed = [this] { return btnMove->isChecked(); };
    // Only a group takes a node; the empty area is the top level.
    DBTree->dropRequested = [this](const QModelIndex &dragged, const QModelIndex &target) {
        // An invalid target is the empty area and becomes parent 0. Whether the target may take
        // the node is decided in moveScenario().
        moveScenario(m_tree->keyOf(dragged).toInt(), target.isValid() ? m_tree->keyOf(target).toInt() : 0);
    };
    DBTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBTree->addActions({Select, InsertFolder, InsertSubFolder, DataSetInsert1, DataSetDelete1, CopyPrv,
                        DataSetPost1, DataSetCancel1});
}

void TfmProvide::buildDetail()
{
    detailPanel = new QGroupBox(QStringLiteral("Сценарий проводки"), this);
    detailPanel->setObjectName(QStringLiteral("detailPanel"));
    // Created before the panels, since both of them bind their boxes to it.
    m_binder = new ui::FieldBinder(m_dm.ds_tPrv, this);
    m_panels = new QStackedWidget(detailPanel);
    // The order is relied on by TreeClick(): index 0 is the scenario's panel and index 1 the
    // group's.
    m_panels->addWidget(buildScenarioPanel());
    m_panels->addWidget(buildGroupPanel());
    auto *layout = new QVBoxLayout(detailPanel);
    layout->addWidget(m_panels);
}

// A scenario's name, starting values, default project and client.
QWidget *TfmProvide::buildScenarioPanel()
{
    auto *panel1 = new QWidget(m_panels);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto *form1 = new QFormLayout(panel1);
    auto *scenarioName = new QLineEdit(panel1);
    m_binder->bind(scenarioName, provideName("Prv_Name"));
    form1->addRow(QStringLiteral("Наименование:"), scenarioName);
    auto *valueRow = new QHBoxLayout;
    auto *value = postingwidgets::numberBox(panel1, 4);
    m_binder->bind(value, provideName("Prv_def_Value"));
    auto *varName = new QLineEdit(panel1);
    m_binder->bind(varName, provideName("Prv_def_VarName"));
    auto *currency = postingwidgets::currencyBox(m_dm, panel1);
    m_binder->bind(currency, provideName("Prv_def_Curr"));
    valueRow->addWidget(value, 2);
    valueRow->addWidget(currency, 1);
    valueRow->addWidget(new QLabel(QStringLiteral("(наим. в формулах)"), panel1));
    valueRow->addWidget(varName, 2);
    form1->addRow(QStringLiteral("Нач. значения:"), valueRow);
    auto *projectRow = new QHBoxLayout;
    m_project = new QLineEdit(panel1);
    // This box shows the project's name, which belongs to the project. What the scenario stores is
    // Id_DefProject, set by the buttons and by the tree box beside it.
    m_project->setReadOnly(true);
    m_binder->bind(m_project, provideName("txt_defProject"));
    auto *chooseProject = new QToolButton(panel1);
    chooseProject->setText(QStringLiteral("..."));
    chooseProject->setToolTip(QStringLiteral("Выбрать проект"));
    auto *clearProject = new QToolButton(panel1);
    clearProject->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    clearProject->setToolTip(QStringLiteral("Очистить"));
    connect(chooseProject, &QToolButton::clicked, this, [this] { setProjectClick(false); });
    connect(clearProject, &QToolButton::clicked, this, [this] { setProjectClick(true); });
    // The projects' tree beside them: a project picked there at once.
    projectBox =
        ui::makeTreeLookup(panel1, m_dm.ds_tblDolg, provideName("Id_Dolg"), provideName("Dolg_Text_Thema"));
    // -1 stands for no project, the same value that setProjectClick() stores when clearing.
    projectBox->setNoKey(-1);
    projectBox->setFoldersSelectable(false);
    connect(projectBox, &ui::TreeComboBox::keyChosen, this, [this](int key) {
        db::Table &scenario = *m_dm.tPrv;
        // With no scenario to change, the choice is ignored.
        if (scenario.isEmpty() || scenario.fieldByName(provideName("Prv_id")).asInt() < 1)
            return;
        if (!scenario.isEditing())
            scenario.edit();
        // The change stays pending in tPrv until something posts it, such as TreeClick() on moving
        // to another node or done() on closing.
        scenario.setValue(provideName("Id_DefProject"), key);
    });
    projectRow->addWidget(m_project, 1);
    projectRow->addWidget(chooseProject);
    projectRow->addWidget(clearProject);
    projectRow->addWidget(projectBox, 1);
    form1->addRow(QStringLiteral("Проект:"), projectRow);
    m_client =
        ui::makeTreeLookup(panel1, m_dm.DS_NOP_Client, QStringLiteral("ID_CLIENT_NOP"), provideName("Name"));
    form1->addRow(QStringLiteral("Клиент:"), m_client);
    connect(m_client, &ui::TreeComboBox::keyChosen, this, [this](int key) {
        db::Table &scenario = *m_dm.tPrv;
        if (scenario.isEmpty())
            return;
        if (!scenario.isEditing())
            scenario.edit();
        scenario.setValue(provideName("Id_DefClient"), key);
    });
    // Copies the row's client and project into the two tree boxes, which are not bound through
    // m_binder. Without a row both show nothing. A project of 0 or less is passed on as -1, so a
    // missing project looks the same however it was stored.
    auto showClient = [this] {
        const db::Table &scenario = *m_dm.tPrv;
        const bool row = scenario.isActive() && !scenario.isEmpty();
        m_client->setCurrentKey(row ? scenario.fieldByName(provideName("Id_DefClient")).asInt() : -1);
        const int project = row ? scenario.fieldByName(provideName("Id_DefProject")).asInt() : -1;
        projectBox->setCurrentKey(project > 0 ? project : -1);
    };
    // Kept so that TreeClick() can run the same update directly.
    m_showClient = showClient;
    // m_client is the context object of these connections, so they end when that box is destroyed.
    connect(m_dm.ds_tPrv, &db::DataSource::scrolled, m_client, showClient);
    connect(m_dm.ds_tPrv, &db::DataSource::recordChanged, m_client, showClient);
    connect(m_dm.ds_tPrv, &db::DataSource::dataSetChanged, m_client, showClient);
    // The project chosen with "..." or cleared shows in the tree at once.
    connect(m_dm.ds_tPrv, &db::DataSource::fieldChanged, m_client, showClient);
    // A rename saved, or the rows read again after a write elsewhere: the
    // caption names the row as it now stands.
    connect(m_dm.ds_tPrv, &db::DataSource::recordChanged, this, [this] { showTitle(); });
    connect(m_dm.ds_tPrv, &db::DataSource::dataSetChanged, this, [this] { showTitle(); });
    return panel1;
}

// A group's name and place.
QWidget *TfmProvide::buildGroupPanel()
{
    auto *panel2 = new QWidget(m_panels);
    panel2->setObjectName(QStringLiteral("Panel2"));
    auto *form2 = new QFormLayout(panel2);
    auto *groupName = new QLineEdit(panel2);
    m_binder->bind(groupName, provideName("Prv_Name"));
    form2->addRow(QStringLiteral("Наименование:"), groupName);
    auto *sort = new ui::IntegerSpinBox(panel2);
    sort->setRange(-99999, 99999);
    m_binder->bind(sort, provideName("Prv_Sort"));
    form2->addRow(QStringLiteral("№"), sort);
    return panel2;
}

QString TfmProvide::ExplanationText()
{
    return QStringList{
        QStringLiteral("        Пояснения к применению формул:"),
        QStringLiteral("В качестве переменных могут быть последовательности латинских символов и цифр без "
                       "пробелов (первый символ не цифра). "),
        QStringLiteral("В качестве формулы может быть:"),
        QStringLiteral(" - константа, например 100.1 (Внимание, разделитель дробной части \".\"[точка]) "),
        QStringLiteral(" - выражение, с использованием переменных, например"),
        QStringLiteral("   VALUE * (1 - 18/100)"),
        QStringLiteral("   VALUE * RATE_VALUE / RATE , здесь использованы служебные слова:"),
        QStringLiteral("        RATE_VALUE - курс валюты входного значения проводки"),
        QStringLiteral("        RATE - курс валюты строки проводки"),
        QStringLiteral("        \"/\" - деление, \"*\" - умножение")}
        .join(QStringLiteral("\r\n"));
}

void TfmProvide::buildPages()
{
    // The order of the tabs is part of the logic: 0 lines, 1 variables, 2 note, 3 explanation.
    // TreeClick() shows and hides them by number, and the page tag is derived from it.
    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    cxPageControl1->addTab(buildLinesPage(), QStringLiteral("Сценарий проводки"));
    cxPageControl1->addTab(buildVariablesPage(), QStringLiteral(" Переменные "));

    m_memo = new QPlainTextEdit(cxPageControl1);
    new postingwidgets::MemoBinding(m_memo, m_dm.ds_tPrv, provideName("Prv_Memo"));
    cxPageControl1->addTab(m_memo, QStringLiteral("Примечания"));

    auto *explanation = new QPlainTextEdit(ExplanationText(), cxPageControl1);
    explanation->setReadOnly(true);
    cxPageControl1->addTab(explanation, QStringLiteral("Пояснения"));

    // Connected after the tabs are added, because adding the first one already reports a change of
    // page and would overwrite the restored tag.
    connect(cxPageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        // A page is remembered only when picked on a scenario, since a group shows the note
        // whatever was open before. The explanation, index 3, is not remembered.
        if (!m_dm.tPrv->isActive() || m_dm.tPrv->isEmpty() || isFolderRow(*m_dm.tPrv) || index > 2)
            return;
        m_pageTag = index + 1;
    });
}

// The scenario's state and its lines with their commands.
QWidget *TfmProvide::buildLinesPage()
{
    auto *linesPage = new QWidget(cxPageControl1);
    auto *linesLayout = new QVBoxLayout(linesPage);
    stateText = new QLabel(linesPage);
    stateText->setObjectName(QStringLiteral("TxtState"));
    stateText->setAutoFillBackground(true);
    stateText->setMargin(3);
    QFont bold = stateText->font();
    bold.setBold(true);
    stateText->setFont(bold);
    auto *lineBar = new QToolBar(linesPage);
    lineBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    lineBar->addActions({newPosition, editPosition, deletePosition, CopyPrvDetail, MoveUp, MoveDown});
    auto *toggles = new QToolBar(linesPage);
    toggles->addActions({btFormul, btSt, btState});
    m_lines = new ui::DatasetModel(m_dm.ds_tPrvDetail, this);
    m_lines->setColumns({provideName("PrvDet_Type"), provideName("PrvDet_Sort"), provideName("txt_Shet"),
                         provideName("txt_Nop"), provideName("PrvDet_Formula"), provideName("txtCurrency"),
                         provideName("CalcValue"), provideName("txtProject")});
    const QStringList headers{QStringLiteral("Тип"),      QStringLiteral("№"),       QStringLiteral("Счет"),
                              QStringLiteral("Статья"),   QStringLiteral("Формула"), QStringLiteral("Валюта"),
                              QStringLiteral("Значение"), QStringLiteral("Проект")};
    for (int column = 0; column < headers.size(); ++column) {
        // The label is set on the dataset's field, not in the view. A column without a field is
        // passed over.
        if (db::Field *field = m_lines->fieldAt(column))
            field->setDisplayLabel(headers[column]);
    }
    auto *lines = new LinesView(*btFormul, linesPage);
    // Asked for by field name, so the preview still finds its formula if the columns are
    // rearranged.
    lines->formulaColumn = m_lines->columnOf(provideName("PrvDet_Formula"));
    linesGrid = lines;
    linesGrid->setObjectName(QStringLiteral("cxGrid1"));
    // The grid shows the proxy, while followCurrentRow() is called on the source model. This fits
    // because an identity proxy keeps rows and columns where they are.
    linesGrid->setModel(new LinesProxy(m_lines, this));
    m_lines->followCurrentRow(linesGrid);
    linesGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    linesGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    linesGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    linesGrid->header()->setStretchLastSection(true);
    linesGrid->setColumnWidth(0, 40);
    linesGrid->setColumnWidth(1, 36);
    linesGrid->setColumnWidth(4, 180);
    connect(linesGrid, &QTreeView::doubleClicked, this, [this] { editPositionExecute(); });
    linesGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    linesGrid->addActions({newPosition, editPosition, deletePosition, CopyPrvDetail, MoveUp, MoveDown});
    auto *stateRow = new QHBoxLayout;
    stateRow->addWidget(stateText, 1);
    stateRow->addWidget(toggles);
    linesLayout->addLayout(stateRow);
    linesLayout->addWidget(lineBar);
    linesLayout->addWidget(linesGrid, 1);
    return linesPage;
}

// The three variables with their formulas and current values.
QWidget *TfmProvide::buildVariablesPage()
{
    auto *variablesPage = new QWidget(cxPageControl1);
    auto *grid = new QGridLayout(variablesPage);
    // Each variable takes three grid rows: the name, the formula with its value, and the reason
    // for a failure. For i = 1 these are rows 3, 4 and 5, bound to Prv_Var2_Name and Prv_Var2_Val.
    for (int i = 0; i < 3; ++i) {
        auto *varName = new QLineEdit(variablesPage);
        m_binder->bind(varName, QStringLiteral("Prv_Var%1_Name").arg(i + 1));
        auto *varFormula = new QLineEdit(variablesPage);
        m_binder->bind(varFormula, QStringLiteral("Prv_Var%1_Val").arg(i + 1));
        // Recalculates when the user leaves the formula. showVariables() takes the text from the
        // scenario row and not from this box.
        connect(varFormula, &QLineEdit::editingFinished, this, [this] { showVariables(); });
        variableValues[i] = new QLineEdit(QStringLiteral("0"), variablesPage);
        variableValues[i]->setReadOnly(true);
        variableValues[i]->setAlignment(Qt::AlignRight);
        // "Ошибка!" alone does not say what to mend in the formula.
        variableReasons[i] = new QLabel(variablesPage);
        variableReasons[i]->setStyleSheet(QStringLiteral("color: red;"));
        variableReasons[i]->setWordWrap(true);
        // Hidden until showVariables() finds a failure, so a correct formula leaves no gap in the
        // page.
        variableReasons[i]->hide();
        const int row = i * 3;
        grid->addWidget(new QLabel(QStringLiteral("Переменная %1:").arg(i + 1), variablesPage), row, 0);
        grid->addWidget(varName, row, 1);
        grid->addWidget(new QLabel(QStringLiteral("(наим. в формулах)"), variablesPage), row, 2);
        grid->addWidget(new QLabel(QStringLiteral("формула:"), variablesPage), row + 1, 0);
        grid->addWidget(varFormula, row + 1, 1, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral(" = "), variablesPage), row + 1, 3);
        grid->addWidget(variableValues[i], row + 1, 4);
        grid->addWidget(variableReasons[i], row + 2, 1, 1, 4);
    }
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(4, 1);
    // Rows 0 to 8 are in use; the empty row 9 takes the spare height and keeps them together at
    // the top.
    grid->setRowStretch(9, 1);
    return variablesPage;
}

// In chooser mode the window serves to pick a scenario: Select appears and the detail panel goes.
// The visibility of Select also decides whether a double click in the tree accepts the dialog.
void TfmProvide::setChooserMode(bool chooser)
{
    m_chooser = chooser;
    Select->setVisible(chooser);
    detailPanel->setVisible(!chooser);
}

// Answers 0 when the tree has no current node, which callers treat as nothing selected.
int TfmProvide::focusedKey() const
{
    const QModelIndex current = DBTree->currentIndex();
    return current.isValid() ? m_tree->keyOf(current).toInt() : 0;
}

// Makes the node current, and the tree's currentChanged then runs TreeClick() if this is a change.
// An unknown or non-positive key leaves the selection as it was and answers false.
bool TfmProvide::focusKey(int key)
{
    const QModelIndex index = m_tree->indexOfKey(key);
    if (key <= 0 || !index.isValid())
        return false;
    DBTree->setCurrentIndex(index);
    DBTree->scrollTo(index);
    return true;
}

// Hangs a node under another group, or under the top level for 0. It answers false and leaves the
// node in place when dragging is off, the move is refused, the row is not found or the save fails.
bool TfmProvide::moveScenario(int node, int newParent)
{
    if (!btnMove->isChecked())
        return false;
    db::Table &scenario = *m_dm.tPrv;
    // Posts a pending edit first, because CheckMove() works on the database and the table is about
    // to move to another row.
    TreeClick();
    // The row is looked up only after the check has passed, so a refused move does not shift the
    // table.
    if (treemove::CheckMove(m_dm.database(), treemove::TreeTable::Scenarios, node, newParent) !=
            treemove::Refusal::None ||
        !m_dm.SafeLocate(&scenario, ProvideKeyField, node))
        return false;
    try {
        scenario.edit();
        scenario.setValue(provideName("Id_Parent"), newParent);
        scenario.post();
    } catch (const std::exception &error) {
        ui::showIfRefusal(error);
        // A failed post can leave the table in edit. Cancelling brings back the old parent and
        // leaves the table ready for other commands.
        if (scenario.isEditing())
            scenario.cancel();
        return false;
    }
    focusKey(node);
    // The view does not open collapsed groups for the current item while a
    // drop is under way; open the way down to the moved node.
    for (QModelIndex up = DBTree->currentIndex().parent(); up.isValid(); up = up.parent())
        DBTree->expand(up);
    // Called again because focusKey() reports no change when the node was already current, and the
    // panels still have to match the row.
    TreeClick();
    return true;
}

void TfmProvide::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The stored position is restored on the first show only. Later shows keep what the user has
    // selected since.
    if (m_shown)
        return;
    m_shown = true;
    // If the remembered node no longer exists, the lookup fails and the tree stays where it is.
    if (m_dm.SafeLocate(m_dm.tPrv.get(), ProvideKeyField, DBTreeTag))
        focusKey(DBTreeTag);
    DBTree->setFocus();
    TreeClick();
}

// Brings the right-hand side into line with the current row of tPrv. Commands also call it for its
// first step, which saves a pending edit before they go on.
void TfmProvide::TreeClick()
{
    db::Table &scenario = *m_dm.tPrv;
    postScenario();
    // Switched off first and on again only in the scenario branch, so neither a group nor an empty
    // tree can be chosen.
    Select->setEnabled(false);
    const int id =
        scenario.isActive() && !scenario.isEmpty() ? scenario.fieldByName(ProvideKeyField).asInt() : 0;
    // Without a usable row the pages are hidden. DBTreeTag keeps its last value, so the remembered
    // node is not lost.
    if (id < 1) {
        detailPanel->setTitle(QStringLiteral("Сценарий проводки"));
        cxPageControl1->setVisible(false);
        showState();
        return;
    }
    cxPageControl1->setVisible(true);
    // Hiding tabs and switching pages would report page changes and overwrite the page the user
    // last picked.
    const QSignalBlocker quiet(cxPageControl1);
    if (isFolderRow(scenario)) {
        // A group has neither lines nor variables. Its note, index 2, is opened instead.
        cxPageControl1->setTabVisible(0, false);
        cxPageControl1->setTabVisible(1, false);
        m_panels->setCurrentIndex(1);
        cxPageControl1->setCurrentIndex(2);
    } else {
        Select->setEnabled(true);
        cxPageControl1->setTabVisible(0, true);
        cxPageControl1->setTabVisible(1, true);
        m_panels->setCurrentIndex(0);
        // Turns the tag, counted from 1, into a tab index: 2 gives 1, 3 gives 2, and other values,
        // such as a damaged setting, give the lines page.
        cxPageControl1->setCurrentIndex(m_pageTag == 2 ? 1 : m_pageTag == 3 ? 2 : 0);
        showVariables();
    }
    showTitle();
    if (m_showClient)
        m_showClient();
    // Groups are remembered as well as scenarios; rememberState() writes this to the settings on
    // closing.
    DBTreeTag = id;
    showState();
}

// Puts the node's name in the caption: a scenario "Rent" gives "Сценарий проводки [Rent]". Without
// a row it does nothing, since TreeClick() sets the plain caption in that case.
void TfmProvide::showTitle()
{
    const db::Table &scenario = *m_dm.tPrv;
    if (!scenario.isActive() || scenario.isEmpty() || scenario.fieldByName(ProvideKeyField).asInt() < 1)
        return;
    const QString title = scenario.fieldByName(provideName("Prv_Name")).asString();
    detailPanel->setTitle((isFolderRow(scenario) ? QStringLiteral("Группа проводок [")
                                                 : QStringLiteral("Сценарий проводки [")) +
                          title + QLatin1Char(']'));
}

// Evaluates the three variables with the scenario's default value, as a preview; nothing is
// stored.
void TfmProvide::showVariables()
{
    const db::Table &scenario = *m_dm.tPrv;
    if (!scenario.isActive() || scenario.isEmpty())
        return;
    const provide::ScriptVariables vars = provide::ScriptVariables::fromScenario(scenario);
    // The preview has no posting date, so it takes today's rate of the default currency.
    // Generating a posting uses the rate on the posting's date, so its amounts can differ from the
    // values here.
    const double rate =
        m_dm.GetRateOnDate(scenario.fieldByName(provideName("Prv_def_Curr")).asInt(), QDate::currentDate());
    for (int i = 0; i < 3; ++i) {
        // A script gets the input name and value, the rate and its own formula. The other two
        // variables are not passed, so one cannot be built on another in this preview.
        const QString script =
            provide::VariableScript(vars.inputName, vars.inputValue, rate, vars.formulas[i]);
        const formula::FormulaResult result = provide::Evaluate(script);
        // A value is rounded to 3 decimals for display: 12.3456 appears as 12.346. A failure shows
        // the general error word, and the label below gives the reason.
        variableValues[i]->setText(
            result.ok ? formatFloat(RoundDigits(result.value, 3), QStringLiteral(",0.###")) : tx::err_txt());
        // The style is reset on success too, or a formula that has been put right would stay red.
        variableValues[i]->setStyleSheet(result.ok ? QString() : QStringLiteral("color: red;"));
        const QString reason = provide::FaultText(result, script);
        variableValues[i]->setToolTip(reason);
        variableReasons[i]->setText(reason);
        variableReasons[i]->setVisible(!result.ok);
    }
}

// Shows the balance text that the row supplies in TxtState. The state is recognised by comparing
// that text with StateBalanced(), so both must come from the same wording; any other text, an
// empty one included, gets the warning colours.
void TfmProvide::showState()
{
    const db::Table &scenario = *m_dm.tPrv;
    const QString state = scenario.isActive() && !scenario.isEmpty()
                              ? scenario.fieldByName(provideName("TxtState")).asString()
                              : QString();
    stateText->setText(state);
    stateText->setVisible(btState->isChecked());
    QPalette colours = stateText->palette();
    const bool balanced = state == provide::StateBalanced();
    colours.setColor(QPalette::WindowText, balanced ? QColor(0, 0, 128) : QColor(Qt::red));
    colours.setColor(QPalette::Window,
                     balanced ? palette().color(QPalette::Window) : palette().color(QPalette::ToolTipBase));
    stateText->setPalette(colours);
}

// Adds a group, a subgroup or a scenario near the current node and opens its name for editing.
void TfmProvide::InsertExecute(int kind)
{
    db::Table &scenario = *m_dm.tPrv;
    // The name editor opened at the end needs an editable tree. Switching the toggle on also posts
    // a pending scenario edit.
    btnEditing->setChecked(true);
    const auto insertKind = provide::InsertKind(kind);
    int focused = 0;
    int parent = 0;
    bool folder = false;
    // The table can have a row while the tree has no current node. In that case the zeros stand,
    // and the new row is placed as if nothing were selected.
    if (scenario.isActive() && !scenario.isEmpty() && focusedKey() > 0) {
        focused = scenario.fieldByName(ProvideKeyField).asInt();
        parent = scenario.fieldByName(provideName("Id_Parent")).asInt();
        folder = isFolderRow(scenario);
    }
    // Id_Parent is not set among the fields below. The parent is handed over through the data
    // module, so this has to come before append().
    m_dm.NewParentID = provide::ParentForInsert(insertKind, focused, parent, folder);
    try {
        // Ends with the try block, so the views are updated again before focusKey() looks for the
        // new node.
        db::ControlsDisabler quiet(scenario);
        scenario.append();
        const bool isScenario = insertKind == provide::InsertKind::Scenario;
        // ISFOLDER tells the two kinds apart everywhere in this window: "P" for a scenario, the
        // folder mark for a group.
        scenario.setValue(provideName("ISFOLDER"), isScenario ? QStringLiteral("P") : dir::FolderMark);
        scenario.setValue(provideName("Prv_Name"),
                          isScenario ? QStringLiteral("Новая проводка") : QStringLiteral("Новая группа"));
        if (isScenario)
            scenario.setValue(provideName("Img_ind"), 0);
        scenario.post();
    } catch (const db::SilentAbort &abort) {
        // This handler stands before the general one, which would show its own message and leave
        // the method. Here the method goes on below with the current row.
        ui::showIfRefusal(abort);
    } catch (const std::exception &error) {
        if (scenario.isEditing())
            scenario.cancel();
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    // Read after the post, when the row has its key.
    const int created = scenario.fieldByName(ProvideKeyField).asInt();
    focusKey(created);
    TreeClick();
    DBTree->edit(DBTree->currentIndex());
}

void TfmProvide::DataSetDelete1Execute()
{
    db::Table &scenario = *m_dm.tPrv;
    // Saves a pending rename first, so the question below names the node as it is stored.
    TreeClick();
    if (!scenario.isActive() || scenario.isEmpty())
        return;
    const int id = scenario.fieldByName(ProvideKeyField).asInt();
    // A row without a positive key is not a stored scenario, and there is nothing to delete.
    if (id <= 0)
        return;
    const QString title = scenario.fieldByName(provideName("Prv_Name")).asString();
    const QString question =
        isFolderRow(scenario) ? QStringLiteral("ВНИМАНИЕ! Удалить группу проводок: ") + title +
                                    QStringLiteral("?\nВложенные проводки НЕ УДАЛЯЮТСЯ.")
                              : QStringLiteral("ВНИМАНИЕ! Удалить проводку: ") + title + QStringLiteral("?");
    if (msg::okCancel(question) != msg::PromptButton::Ok)
        return;
    TSaveCursor busy;
    try {
        // A scenario that is in use is not an error but an answer of its own, with its own
        // warning; exceptions are shown with their text.
        if (provide::DeleteScenario(m_dm, id) == provide::DeleteResult::InUse) {
            msg::ask(tx::wrn_txt(), msg::PromptIcon::Error, tx::lg_WarnDelStopBusy(), msg::PromptButton::Ok);
            return;
        }
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    // The table is read again before TreeClick(), which would otherwise describe the deleted row.
    scenario.refresh();
    TreeClick();
}

void TfmProvide::SelectExecute()
{
    // Two conditions meet here: Select is visible only in chooser mode and enabled only on a
    // scenario. This makes a double click on a group, or in the ordinary window, do nothing.
    if (Select->isEnabled() && Select->isVisible())
        accept();
}

// The post-error rule shows a failed save and drops the change.
void TfmProvide::postScenario()
{
    RunCommand(
        [this] {
            if (m_dm.tPrv->isEditing())
                m_dm.tPrv->post();
        },
        AlreadyShown);
}

void TfmProvide::DataSetPost1Execute()
{
    postScenario();
    TreeClick();
}

void TfmProvide::CopyPrvExecute()
{
    btnEditing->setChecked(true);
    db::Table &scenario = *m_dm.tPrv;
    if (!scenario.isActive() || scenario.isEmpty() || scenario.fieldByName(ProvideKeyField).asInt() < 1)
        return;
    std::optional<int> copy;
    try {
        copy = provide::CopyScenario(m_dm, scenario.fieldByName(ProvideKeyField).asInt());
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    // No copy was made, so the selection stays on the original.
    if (!copy)
        return;
    // The table must be read again before the copy can be located in it, and the node must be
    // current before its name can be opened for editing.
    scenario.refresh();
    m_dm.SafeLocate(&scenario, ProvideKeyField, *copy);
    focusKey(*copy);
    TreeClick();
    DBTree->edit(DBTree->currentIndex());
}

// The common path for adding and editing a line. The dialog works on the current row of
// tPrvDetail, which is put into insert or edit state first and is out of it again when this method
// returns. Answers the dialog's result, or Rejected when the dialog could not be opened.
int TfmProvide::runEditor(bool isNew)
{
    db::Table &scenario = *m_dm.tPrv;
    db::Table &lines = *m_dm.tPrvDetail;
    if (!scenario.isActive() || scenario.isEmpty() || isFolderRow(scenario))
        return QDialog::Rejected;
    try {
        // The scenario is posted before its lines are touched. If that fails the editor does not
        // open.
        if (scenario.isEditing())
            scenario.post();
    } catch (const std::exception &) {
        return QDialog::Rejected;
    }
    // Editing needs an existing line, while adding also works on an empty scenario.
    if (!isNew && lines.isEmpty())
        return QDialog::Rejected;
    TfmEditPrvDetail editor(m_dm, this);
    editor.setWindowTitle(isNew ? tx::lg_RecAdd() : tx::lg_Edit());
    // The account and article are asked for only on a new line and only while the toggle is down.
    editor.AskAccountAndArticle = isNew && btSt->isChecked();
    if (isNew)
        lines.append();
    else
        lines.edit();
    const int result = runLineEditor(editor);
    try {
        if (result == QDialog::Accepted && lines.isEditing())
            lines.post();
    } catch (const std::exception &) {
    }
    // Covers both a dismissed dialog and a post that failed: the line is dropped from edit so that
    // the table is free for the next command.
    if (lines.isEditing())
        lines.cancel();
    // Brings the variables, the caption and the state text up to date with the changed lines.
    TreeClick();
    return result;
}

int TfmProvide::newPositionExecute()
{
    return runEditor(true);
}

int TfmProvide::editPositionExecute()
{
    return runEditor(false);
}

void TfmProvide::deletePositionExecute()
{
    db::Table &scenario = *m_dm.tPrv;
    db::Table &lines = *m_dm.tPrvDetail;
    // Posts a pending scenario edit before the question, so that the edit() further down starts
    // from a stored row.
    DataSetPost1Execute();
    if (!lines.isActive() || lines.isEmpty())
        return;
    if (msg::okCancel(QStringLiteral("ВНИМАНИЕ! Удалить позицию проводки: ") +
                      lines.fieldByName(provideName("txt_Nop")).asString() + QStringLiteral("?")) !=
        msg::PromptButton::Ok)
        return;
    RunCommand(
        [&] {
            // The scenario is edited and posted without a field being set, after the deletion, so
            // whatever is attached to posting it sees the remaining lines.
            lines.deleteRecord();
            scenario.edit();
            scenario.post();
        },
        EngineText);
    TreeClick();
}

// The copy is stored first and then opened in the editor. Cancelling the editor therefore undoes
// the changes made there but leaves the copy itself in place.
void TfmProvide::CopyPrvDetailExecute()
{
    db::Table &lines = *m_dm.tPrvDetail;
    if (!lines.isActive() || lines.isEmpty() || lines.fieldByName(provideName("PrvDet_id")).asInt() < 1)
        return;
    // The key and the sort number are not in the list, because a copy must not share the identity
    // or the place of its original.
    const QStringList copied{provideName("PrvDet_Type"),        provideName("Id_Nop"),
                             provideName("Id_Schet"),           provideName("PrvDet_ConvertInd"),
                             provideName("PrvDet_ConvertCurr"), provideName("PrvDet_Formula"),
                             provideName("CalcValueN"),         provideName("CalcValueS")};
    // The values are read before append(), which makes the new empty line the current one.
    QVariantList values;
    for (const QString &field : copied)
        values << lines.value(field);
    try {
        lines.append();
        for (int i = 0; i < copied.size(); ++i)
            lines.setValue(copied[i], values[i]);
        lines.post();
    } catch (const std::exception &error) {
        // The half-filled line is dropped, so the table does not stay in insert state after the
        // message.
        if (lines.isEditing())
            lines.cancel();
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    editPositionExecute();
}

// Moves a line by exchanging its sort number with that of its neighbour in the displayed order.
void TfmProvide::MoveLine(bool up)
{
    db::Table &lines = *m_dm.tPrvDetail;
    if (!lines.isActive() || lines.isEmpty())
        return;
    const int id = lines.fieldByName(provideName("PrvDet_id")).asInt();
    const int row = lines.currentRow();
    // For row 2 the neighbour is 1 when moving up and 3 when moving down. The first row moving up
    // gives -1 and the last one moving down gives the record count; both are rejected below.
    const int other = up ? row - 1 : row + 1;
    if (id < 1 || other < 0 || other >= lines.recordCount())
        return;
    // Reads the neighbour's key without moving the cursor off the line being moved.
    const int otherId = lines.valueAt(other, lines.fieldByName(provideName("PrvDet_id")).index()).toInt();
    TSaveCursor busy;
    try {
        // When no exchange took place there is nothing new to read.
        if (!provide::SwapLineSort(m_dm.database(), id, otherId))
            return;
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    // The exchange is written straight to the database, so the table has to be opened again to
    // show the new order. The cursor then returns to the same line, and repeated clicks keep
    // moving it.
    m_dm.ReopenDataSet(&lines);
    m_dm.SafeLocate(&lines, provideName("PrvDet_id"), id);
}

void TfmProvide::setProjectClick(bool clear)
{
    db::Table &scenario = *m_dm.tPrv;
    if (!scenario.isActive() || scenario.isEmpty() || scenario.fieldByName(ProvideKeyField).asInt() < 1 ||
        isFolderRow(scenario))
        return;
    // Three outcomes meet here: -1 stays when clearing, a chosen project replaces it, and an empty
    // answer from the selection leaves the scenario as it was.
    std::optional<int> project = -1;
    if (!clear)
        project = TfmSelectDolg::SelectProject(m_dm, this);
    if (!project)
        return;
    // The table may already be in edit from another box. The project then joins that pending
    // change and is posted with it.
    if (!scenario.isEditing())
        scenario.edit();
    scenario.setValue(provideName("Id_DefProject"), *project);
}

void TfmProvide::rememberState()
{
    try {
        // Opened anew here, since the object in the constructor existed only while the settings
        // were read.
        ini::IniFile ini(AppPaths::iniPath());
        ini.writeInteger(ProvideSection, QStringLiteral("DBTree_Tag"), DBTreeTag);
        ini.writeInteger(ProvideSection, QStringLiteral("cxPageControl1_Tag"), m_pageTag);
        ini.writeBool(ProvideSection, QStringLiteral("btFormul_Down"), btFormul->isChecked());
        ini.writeBool(ProvideSection, QStringLiteral("btSt_Down"), btSt->isChecked());
        ini.writeBool(ProvideSection, QStringLiteral("btState_Down"), btState->isChecked());
        ini.save();
    } catch (const std::exception &error) {
        // A settings file that cannot be written is only logged, so it does not keep the window
        // from closing.
        qWarning("%s", error.what());
    }
}

// QDialog leads accept(), reject() and the close button here, so this one place covers the ways of
// closing. The scenario is posted and the state stored before the base class hides the window and
// reports the result.
void TfmProvide::done(int result)
{
    postScenario();
    rememberState();
    QDialog::done(result);
}
