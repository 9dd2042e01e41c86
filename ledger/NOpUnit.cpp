/*
 * Runs the article directory as a window over the data module's Table_NOP: the constructor sets up
 * the tree's columns, then builds the commands, the search results and the properties panel and
 * joins them in the layout. The table's current row is the shared state that the panel and the
 * article commands work on. Single fields are written through setArticleField, which opens an edit
 * and leaves posting to a later step, while signals from DS_NOP lead to dataChanged, which
 * refreshes the panel. The search runs on a second table, and a hit is carried back to the tree by
 * its key. TreeChanged gathers whether anything may have changed and decides at the close whether
 * articlesChanged is emitted.
 */
#include "NOpUnit.h"

#include "ColorNumbers.h"
#include "CreateMissingTables.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "FieldBinder.h"
#include "IconRegistry.h"
#include "Languageconst.h"
#include "Messages.h"
#include "NOpRules.h"
#include "SchemaCatalogue.h"
#include "Servis.h"
#include "Table.h"
#include "TreeComboBox.h"

#include <QAction>
#include <QColorDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

// Both hooks are static, so one installation serves every window of this class. They start out
// empty, and the callers test them before the call.
std::function<void()> TfmNOp::PrintArticlesHook;
std::function<std::optional<int>(QWidget *)> TfmNOp::SelectProjectHook;

namespace {

const QString Descr = QStringLiteral("DESCR");

// Turns a stored colour number into a QColor. An invalid value, and one that converts to 0, counts
// as "no colour set" and takes the palette's colour for the given role. The number is read as a
// double because the colour buttons store it that way.
QColor storedColour(const QVariant &value, QPalette::ColorRole fallback)
{
    const qint64 number = qint64(value.toDouble());
    if (!value.isValid() || number == 0)
        return QPalette().color(fallback);
    return toQColor(number);
}

} // namespace

TfmNOp::TfmNOp(TDM &dm, QWidget *parent)
    : DirectoryWindow(dm, parent, dm.DS_NOP, dir::articleTable(), QStringLiteral("TfmNOp"))
{
    setObjectName(QStringLiteral("fmNOp"));
    setWindowTitle(QStringLiteral("Статьи доходов и расходов"));
    // The service articles leave the view while the directory is open.
    m_dm.Table_NOP->setFiltered(true);

    m_model->setSortField(Descr);
    m_model->setFieldColumns({Descr, QStringLiteral("TYPE_NOP"), QStringLiteral("DefSumm"),
                              QStringLiteral("Tag1"), QStringLiteral("SysTag3")},
                             {QStringLiteral("Структура номенклатора"), QStringLiteral("Метка"),
                              QStringLiteral("Сумма"), QStringLiteral("Проект"), QStringLiteral("Ввод")});
    m_model->setEditableFields({Descr, QStringLiteral("TYPE_NOP"), QStringLiteral("DefSumm")});
    m_model->setBoldFields({Descr});
    m_model->setRoleProvider([this](const db::Dataset &set, int row, int column, int role) {
        return roleOf(set, row, column, role);
    });

    // The order counts from here on: createCommands makes Finder, which buildFinderResults
    // connects to.
    createCommands();
    FinderResults = buildFinderResults();
    gbColor = buildProperties();
    // Hidden to agree with the setColor action, which starts unchecked; its toggle shows the
    // panel.
    gbColor->setVisible(false);
    // Connected only now, because dataChanged uses SampleText and ProjectBox without a null check
    // and buildProperties has just made them.
    connect(m_dm.DS_NOP, &db::DataSource::scrolled, this, &TfmNOp::dataChanged);
    connect(m_dm.DS_NOP, &db::DataSource::recordChanged, this, &TfmNOp::dataChanged);
    connect(m_dm.DS_NOP, &db::DataSource::fieldChanged, this, &TfmNOp::dataChanged);

    // The search box has a row of its own: at the end of the tool bar it
    // went into the bar's overflow, where a box is not offered at all.
    auto *top = new QWidget(this);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addStretch(1);
    topLayout->addWidget(Finder);
    auto *bottom = new QWidget(this);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(gbColor);
    bottomLayout->addWidget(FinderResults);
    finishLayout(top, bottom);
    DBTree->header()->resizeSection(0, 260);
    // The signals report only later changes, so the panel is filled once by hand for the row that
    // is current now.
    dataChanged();
}

// Defaulted here, where Table.h is included: the header only declares db::Table, and the
// unique_ptr m_finder needs the complete type to delete it.
TfmNOp::~TfmNOp() = default;

// Makes this window's own commands and connects them together with the actions inherited from
// DirectoryWindow. Finder is created here too, but the constructor places it in the layout and
// buildFinderResults connects its signals.
void TfmNOp::createCommands()
{
    SetImage = new QAction(QStringLiteral("Текущую метку для соотв. платежей"), this);
    SetImage->setObjectName(QStringLiteral("SetImage"));
    SetImage->setToolTip(QStringLiteral("Установить текущую метку для соответсвующих платежей"));
    setColor = new QAction(QStringLiteral("Настройка дополнительных свойств для статьи"), this);
    setColor->setObjectName(QStringLiteral("setColor"));
    setColor->setToolTip(QStringLiteral("Настройка цвета и дополнительных свойств статьи"));
    setColor->setCheckable(true);
    setColor->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    fClearTypeArt = new QAction(QStringLiteral("Очистить тип статьи"), this);
    fClearTypeArt->setObjectName(QStringLiteral("fClearTypeArt"));

    connect(DataSetEdit1, &QAction::triggered, this, &TfmNOp::DataSetEdit1Execute);
    connect(DataSetDelete1, &QAction::triggered, this, &TfmNOp::DataSetDelete1Execute);
    connect(SetImage, &QAction::triggered, this, &TfmNOp::SetImageExecute);
    connect(fClearTypeArt, &QAction::triggered, this, &TfmNOp::fClearTypeArtClick);
    // Connected to toggled and not to triggered, so the panel also follows when the action is
    // checked from code.
    connect(setColor, &QAction::toggled, this, &TfmNOp::setColorClick);
    connect(aPrint, &QAction::triggered, this, &TfmNOp::aPrintExecute);

    Finder = new QLineEdit(this);
    Finder->setObjectName(QStringLiteral("Finder"));
    Finder->setPlaceholderText(QStringLiteral("поиск"));
    Finder->setMaximumWidth(160);
    // Three rows, so that none hides behind a bar's "»" (the chooser's
    // "Выбрать" did): the tree's commands, editing, the article's own.
    for (QAction *action :
         {ActionClose, Select, InsertFolder, InsertSubFolder, DataSetInsert1, DataSetDelete1})
        ToolBar->addAction(action);
    for (QAction *action : {DataSetPost1, DataSetCancel1, DataSetEdit1, btnMove})
        toolBarRow(1)->addAction(action);
    for (QAction *action : {SetImage, setColor, aPrint})
        toolBarRow(2)->addAction(action);
    // The tree gets its own set of actions. fClearTypeArt is added here and to no tool bar row.
    for (QAction *action : {Select, InsertFolder, InsertSubFolder, DataSetInsert1, DataSetDelete1,
                            DataSetPost1, DataSetCancel1, DataSetEdit1, SetImage, fClearTypeArt})
        DBTree->addAction(action);
}

// Prepares the search page around a table of its own, so that the search has its own filter and
// current row and does not disturb Table_NOP. The table is only set up here; FinderChange opens it
// when the search text first changes.
QWidget *TfmNOp::buildFinderResults()
{
    // The finder looks through every article, the hidden ones too.
    m_finder = std::make_unique<db::Table>(m_dm.database(), QStringLiteral("NOp"));
    m_finder->setName(QStringLiteral("tblFinder"));
    m_finder->setIndexName(QStringLiteral("NameIndex"));
    // The filter reads the search box anew for each record it tests, so new text takes effect at
    // the next refresh of m_finder.
    m_finder->onFilterRecord = [this](db::Dataset &set) {
        return nop::finderMatches(Finder->text(), set.fieldByName(Descr).asString());
    };
    m_finder->setFiltered(true);
    m_finderSource = new db::DataSource(m_finder.get(), this);
    m_finderModel = new ui::DatasetModel(m_finderSource, this);
    m_finderModel->setColumns({Descr});
    auto *results = new QWidget(this);
    auto *resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->addWidget(new QLabel(QStringLiteral("Результаты поиска"), results));
    FinderGrid = new QTableView(results);
    FinderGrid->setModel(m_finderModel);
    FinderGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FinderGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FinderGrid->horizontalHeader()->setStretchLastSection(true);
    FinderGrid->verticalHeader()->hide();
    resultsLayout->addWidget(FinderGrid);
    results->setVisible(false);
    connect(Finder, &QLineEdit::textChanged, this, &TfmNOp::FinderChange);
    connect(FinderGrid, &QTableView::clicked, this,
            [this](const QModelIndex &index) { FinderLocate(index.row(), false); });
    // Qt reports the first click of a double click as clicked, so the row has been located once
    // before this call locates it again and chooses it.
    connect(FinderGrid, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { FinderLocate(index.row(), true); });
    // Enter in the search box moves on to the results, but only while they are shown. The refresh
    // applies the current text before the row number is read; with no hits, FinderLocate turns the
    // row down because the record count is 0.
    connect(Finder, &QLineEdit::returnPressed, this, [this] {
        if (!FinderResults->isVisible())
            return;
        FinderGrid->setFocus();
        m_finder->refresh();
        FinderLocate(m_finder->currentRow(), false);
    });
    return results;
}

// Builds the panel that edits the current article. The note is tied to its field by the binder,
// the colours and the project are written through setArticleField, and dataChanged brings the
// sample and the project box up to date.
QWidget *TfmNOp::buildProperties()
{
    auto *box = new QGroupBox(QStringLiteral(" Цвет статьи "), this);
    box->setObjectName(QStringLiteral("gbColor"));
    auto *form = new QFormLayout(box);
    // Makes one button for a given colour field. The click handler holds its own copy of the field
    // name, since it runs long after this call has returned.
    auto colourButton = [this](const QString &field) {
        auto *button = new QPushButton(QStringLiteral("не определен"), this);
        connect(button, &QPushButton::clicked, this, [this, field] {
            db::Table &articles = *m_dm.Table_NOP;
            const QColor chosen =
                QColorDialog::getColor(storedColour(articles.value(field), QPalette::Window), this);
            // A cancelled dialog returns an invalid colour, and the article is then left untouched
            // and is not put into edit mode.
            if (chosen.isValid())
                setArticleField(field, double(toTColor(chosen)));
        });
        return button;
    };
    form->addRow(QStringLiteral("Фон:"), colourButton(QStringLiteral("tColor")));
    form->addRow(QStringLiteral("Шрифт:"), colourButton(QStringLiteral("tColorFont")));
    MemoEdit = new QLineEdit(box);
    MemoEdit->setObjectName(QStringLiteral("DESCR_MEMO"));
    form->addRow(QStringLiteral("Прим:"), MemoEdit);
    m_binder = new ui::FieldBinder(m_dm.DS_NOP, this);
    m_binder->bind(MemoEdit, QStringLiteral("DESCR_MEMO"));

    auto *projects = new ui::DatasetTreeModel(m_dm.ds_tblDolg, QStringLiteral("Id_Dolg"),
                                              QStringLiteral("ID_PARENT"), this);
    projects->setSortField(QStringLiteral("Dolg_Text_Thema"));
    projects->setColumns({QStringLiteral("Dolg_Text_Thema")});
    projects->setFolderField(QStringLiteral("ISFOLDER"), dir::FolderMark);
    ProjectBox = new ui::TreeComboBox(box);
    ProjectBox->setObjectName(QStringLiteral("cxDBButtonEdit1"));
    ProjectBox->setModel(projects);
    ProjectBox->setFolderField(QStringLiteral("ISFOLDER"), dir::FolderMark);
    // -1 stands for "no project" throughout: ClearProject writes it, and dataChanged passes it for
    // a null Tag1.
    ProjectBox->setNoKey(-1);
    // A choice in the box is written to the article at once, as a pending edit. dataChanged blocks
    // the box's signals, so filling the box does not come back through here.
    connect(ProjectBox, &ui::TreeComboBox::keyChosen, this,
            [this](int key) { setArticleField(QStringLiteral("Tag1"), key); });
    auto *choose = new QPushButton(QStringLiteral("..."), box);
    auto *clear = new QPushButton(QStringLiteral("X"), box);
    connect(choose, &QPushButton::clicked, this, &TfmNOp::ChooseProject);
    connect(clear, &QPushButton::clicked, this, &TfmNOp::ClearProject);
    auto *projectRow = new QHBoxLayout;
    projectRow->addWidget(ProjectBox, 1);
    projectRow->addWidget(choose);
    projectRow->addWidget(clear);
    form->addRow(QStringLiteral("Проект:"), projectRow);

    SampleText = new QLabel(QStringLiteral(" Тест текста "), box);
    // Without this the label would not paint its own background, and the colour that dataChanged
    // puts into the palette would not be seen.
    SampleText->setAutoFillBackground(true);
    auto *reset = new QPushButton(QStringLiteral("по умолчанию"), box);
    connect(reset, &QPushButton::clicked, this, &TfmNOp::btnClearClick);
    // The button borrows the caption of the post action, so the panel and the tool bar name the
    // command alike.
    auto *save = new QPushButton(DataSetPost1->text(), box);
    connect(save, &QPushButton::clicked, this, &TfmNOp::DataSetPostExecute);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SampleText, 1);
    buttons->addWidget(reset);
    buttons->addWidget(save);
    form->addRow(buttons);
    return box;
}

// Decides how a tree cell looks. It goes by field name and not by column number, so the column
// order set in the constructor can change without touching this method. Where it has nothing to
// give for a role, it returns an invalid value.
QVariant TfmNOp::roleOf(const db::Dataset &set, int row, int column, int role) const
{
    const QString field = m_model->fieldColumns().value(column);
    // Reads from the row being shown, not from the set's current record. A field the set does not
    // have gives an invalid value.
    auto value = [&](const QString &name) {
        const db::Field *f = set.findField(name);
        return f ? set.valueAt(row, f->index()) : QVariant();
    };
    if (field == Descr) {
        if (role == Qt::DecorationRole)
            return ui::icons().picture(ui::PictureList::ArticleTree,
                                       value(QStringLiteral("ISFOLDER")).toString() == dir::FolderMark ? 0
                                                                                                       : 2);
        // As in storedColour, 0 means no colour, but no palette colour is put in its place: the
        // method then runs on to the invalid value at its end.
        if (role == Qt::BackgroundRole || role == Qt::ForegroundRole) {
            const QVariant colour =
                value(role == Qt::BackgroundRole ? QStringLiteral("tColor") : QStringLiteral("tColorFont"));
            if (colour.isValid() && qint64(colour.toDouble()) != 0) {
                const QColor c = toQColor(qint64(colour.toDouble()));
                if (c.isValid())
                    return c;
            }
        }
    } else if (field == QStringLiteral("TYPE_NOP") &&
               (role == Qt::DecorationRole || role == Qt::DisplayRole)) {
        // The article's mark is shown as its picture.
        if (role == Qt::DisplayRole)
            return QString();
        // The mark's number is used directly as the position in the Marks pictures. Only a null
        // means no picture, so 0 is a mark like the others. The display text is empty, which keeps
        // the bare number out of the cell.
        const QVariant mark = value(field);
        return mark.isNull() ? QVariant()
                             : QVariant(ui::icons().picture(ui::PictureList::Marks, mark.toInt()));
    } else if (field == QStringLiteral("DefSumm") && role == Qt::TextAlignmentRole) {
        // Right aligned, as the journal's amounts.
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    } else if (field == QStringLiteral("Tag1") && role == Qt::DisplayRole) {
        // A null Tag1 reads as 0 and a cleared one is -1, so both skip the lookup and leave the
        // cell empty.
        const int project = value(field).toInt();
        return project > 0
                   ? m_dm.tblDolg
                         ->lookup(QStringLiteral("Id_Dolg"), project, QStringLiteral("Dolg_Text_Thema"))
                         .toString()
                   : QString();
    } else if (field == QStringLiteral("SysTag3") && role == Qt::DisplayRole) {
        // Only 1 and 77 have a caption. Other values show nothing, among them the 0 that
        // fClearTypeArtClick writes.
        switch (value(field).toInt()) {
        case 1:
            return QStringLiteral("доход");
        case 77:
            return QStringLiteral("расход");
        default:
            return QString();
        }
    }
    return {};
}

int TfmNOp::ArticleInUse(int articleId) const
{
    return nop::ArticleInUse(m_dm.database(), articleId);
}

// Gives a new row only its kind and a placeholder name. ISFOLDER takes the folder mark for a group
// and "T" for an article, and roleOf picks the picture by that mark.
void TfmNOp::fillNewRow(db::Dataset &set, bool folder)
{
    set.setValue(QStringLiteral("ISFOLDER"), folder ? dir::FolderMark : QStringLiteral("T"));
    set.setValue(Descr, folder ? QStringLiteral("Новая группа") : QStringLiteral("Новая статья"));
}

// An insert needs the same editable state as an edit, so it goes through the edit command.
void TfmNOp::allowEditingForInsert()
{
    TreeChanged = 1;
    DataSetEdit1Execute();
}

// Switches the tree from browsing to editing. The source's autoEdit doubles as the sign that this
// has already happened, so it must be tested before it is set below; later calls then skip
// setTreeEditable. Entering this state is enough to set TreeChanged, even if no field is altered
// afterwards.
void TfmNOp::DataSetEdit1Execute()
{
    if (!m_source->autoEdit())
        setTreeEditable(true);
    DataSetEdit1->setVisible(false);
    m_source->setAutoEdit(true);
    TreeChanged = 1;
}

// Enter first posts what is pending, then has two meanings: it chooses the article while the
// Select action is visible, and otherwise starts editing.
void TfmNOp::enterPressed()
{
    postPending();
    TreeClick();
    if (Select->isVisible())
        SelectExecute();
    else
        DataSetEdit1Execute();
}

// Deletes the current article after a chain of checks that runs from the cheap to the costly: an
// open and filled table, the id, the two reserved articles, the user's consent, and last the
// database's own reasons to refuse.
void TfmNOp::DataSetDelete1Execute()
{
    TreeChanged = 1;
    db::Table &articles = *m_dm.Table_NOP;
    if (!articles.isActive() || articles.isEmpty())
        return;
    const int id = articles.fieldByName(QStringLiteral("ID_NOP")).asInt();
    // An id below 1 stops here before anything is posted. Otherwise pending edits must go through
    // first, and the delete is dropped if they cannot be posted.
    if (id < 1 || !postPending())
        return;
    // These two articles are refused by id alone, before the user is asked anything.
    if (id == datastore::RootArticleId || id == datastore::TransferArticleId) {
        msg::info(nop::refusalText(id == datastore::RootArticleId ? nop::DeleteRefusal::Root
                                                                  : nop::DeleteRefusal::Transfers));
        return;
    }
    const bool folder = articles.fieldByName(QStringLiteral("ISFOLDER")).asString() == dir::FolderMark;
    if (msg::okCancel(nop::deleteQuestion(folder, articles.fieldByName(Descr).asString())) !=
        ui::PromptButton::Ok)
        return;
    // Redraws the window at once where the prompt stood, because the check below runs before
    // control returns to the event loop.
    repaint();
    TSaveCursor hourglass;
    const nop::DeleteRefusal refusal = nop::deleteRefusal(m_dm.database(), id);
    if (refusal != nop::DeleteRefusal::None) {
        msg::forbidden(nop::refusalText(refusal));
        return;
    }
    if (focusedKey() == 0)
        return;
    // The parent has to be read before the delete, while the article is still the current record.
    // With a parent above 0 the focus moves there.
    const int parent = articles.fieldByName(QStringLiteral("ID_PARENT")).asInt();
    guarded([&] { articles.deleteRecord(); });
    if (parent > 0)
        focusKey(parent);
}

// Copies the article's mark to its operations. Posting comes first so that the mark handed over is
// the stored one and not a pending value.
void TfmNOp::SetImageExecute()
{
    if (!postPending())
        return;
    db::Table &articles = *m_dm.Table_NOP;
    if (!articles.isActive() || articles.isEmpty())
        return;
    if (msg::ask(tx::wrn_txt(), ui::PromptIcon::Warning,
                 QStringLiteral("Назначить текущую метку всем соответствующим сделкам?"),
                 ui::PromptButton::Yes | ui::PromptButton::No) != ui::PromptButton::Yes)
        return;
    TSaveCursor hourglass;
    guarded([&] {
        nop::SetMarkToOperations(m_dm.database(), articles.fieldByName(QStringLiteral("ID_NOP")).asInt(),
                                 articles.fieldByName(QStringLiteral("TYPE_NOP")).asInt());
        // The operations were changed past Table1, so it is reloaded to show the new marks,
        // provided it exists and is open.
        if (m_dm.Table1 && m_dm.Table1->isActive())
            m_dm.Table1->refresh();
    });
}

// Writes one field of the current article. Edit mode is entered only if the record is not in it
// yet, so calls in a row share one edit. Nothing is posted here: the value stays pending until the
// caller or the user posts it.
void TfmNOp::setArticleField(const QString &field, const QVariant &value)
{
    db::Table &articles = *m_dm.Table_NOP;
    if (!articles.isActive() || articles.isEmpty())
        return;
    guarded([&] {
        if (!articles.isEditing())
            articles.edit();
        articles.setValue(field, value);
    });
    TreeChanged = 1;
}

// Sets a type above 0 back to 0, so an article with 77 loses its caption in the tree. With no type
// set, the record is only put into edit mode. Neither case posts.
void TfmNOp::fClearTypeArtClick()
{
    db::Table &articles = *m_dm.Table_NOP;
    if (!articles.isActive() || articles.isEmpty())
        return;
    if (articles.fieldByName(QStringLiteral("SysTag3")).asInt() > 0)
        setArticleField(QStringLiteral("SysTag3"), 0);
    else
        guarded([&] {
            if (!articles.isEditing())
                articles.edit();
        });
}

// Opening the panel also starts editing. Closing it only hides it and neither posts nor cancels a
// pending edit.
void TfmNOp::setColorClick(bool down)
{
    gbColor->setVisible(down);
    if (down)
        DataSetEdit1Execute();
}

// Both colours go into the same edit and are posted together right away, unlike a colour picked
// with the buttons, which stays pending.
void TfmNOp::btnClearClick()
{
    setArticleField(QStringLiteral("tColor"), datastore::WindowColour);
    setArticleField(QStringLiteral("tColorFont"), datastore::WindowTextColour);
    postPending();
}

void TfmNOp::ChooseProject()
{
    if (!SelectProjectHook)
        return;
    // Declared outside the block so that the block limits the hourglass to the selector call and
    // the result outlives it. An empty result means nothing was chosen and leaves Tag1 as it is.
    std::optional<int> project;
    {
        TSaveCursor hourglass;
        project = SelectProjectHook(this);
    }
    if (project)
        setArticleField(QStringLiteral("Tag1"), *project);
    repaint();
}

void TfmNOp::ClearProject()
{
    setArticleField(QStringLiteral("Tag1"), -1);
}

// Brings the sample text and the project box in line with the current article. With a closed or
// empty table both keep what they last showed.
void TfmNOp::dataChanged()
{
    db::Table &articles = *m_dm.Table_NOP;
    if (!articles.isActive() || articles.isEmpty())
        return;
    // Starts from the label's own palette to keep its other roles. Both colours are set on every
    // call, so a row without colours does not inherit those of the row before it.
    QPalette palette = SampleText->palette();
    palette.setColor(QPalette::Window,
                     storedColour(articles.value(QStringLiteral("tColor")), QPalette::Window));
    palette.setColor(QPalette::WindowText,
                     storedColour(articles.value(QStringLiteral("tColorFont")), QPalette::WindowText));
    SampleText->setPalette(palette);
    // Without the blocker, setting the key could emit keyChosen, which writes Tag1, and merely
    // moving through the tree would open an edit.
    const QSignalBlocker quiet(ProjectBox);
    ProjectBox->setCurrentKey(articles.fieldByName(QStringLiteral("Tag1")).isNull()
                                  ? -1
                                  : articles.fieldByName(QStringLiteral("Tag1")).asInt());
}

void TfmNOp::aPrintExecute()
{
    TSaveCursor hourglass;
    if (PrintArticlesHook)
        PrintArticlesHook();
}

// Runs at each change of the search text. The first one opens the finder's table, so a window that
// is never searched does not open it; the field's label can be set only after that.
void TfmNOp::FinderChange()
{
    if (!m_finder->isActive()) {
        m_finder->open();
        m_finder->fieldByName(Descr).setDisplayLabel(QStringLiteral("Наименование статьи"));
    }
    // The text must sort after a single space. An empty box and one space do not, so the results
    // stay hidden; "ab" does, and so do two spaces.
    const bool searching = QString::compare(Finder->text(), QStringLiteral(" "), Qt::CaseSensitive) > 0;
    FinderResults->setVisible(searching);
    m_finder->refresh();
}

// Takes a search result back to the tree by its ID_NOP. It returns false for a row out of range
// and for an article the tree cannot focus. Choosing comes only after a successful focus;
// otherwise the row that was current before would be chosen.
bool TfmNOp::FinderLocate(int resultRow, bool choose)
{
    if (!m_finder->isActive() || resultRow < 0 || resultRow >= m_finder->recordCount())
        return false;
    const QVariant id = m_finder->valueAt(resultRow, m_finder->fieldByName(QStringLiteral("ID_NOP")).index());
    if (!focusKey(id.toInt()))
        return false;
    if (choose)
        SelectExecute();
    return true;
}

// Undoes the filter set in the constructor. Table_NOP belongs to the data module and outlives this
// window, so its other users would go on missing the service articles.
void TfmNOp::beforeClose()
{
    m_dm.Table_NOP->setFiltered(false);
}

void TfmNOp::afterClose()
{
    if (TreeChanged)
        emit articlesChanged();
}
