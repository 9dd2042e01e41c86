/*
 * Edits and offers the stored comments of the comment_list table. TfmCommentsList is a dialog with
 * a page per kind and a search box: a change of either posts the pending row and refreshes, and
 * the table's filter callback then decides which rows are shown. TypicalCommentMenu lists the
 * texts of one fixed kind, hands a chosen one to its owner through a callback, can store the
 * owner's current text and can open the dialog. Each class has its own db::Table, so the menu
 * reopens its table in Fill to see rows written elsewhere.
 */
#include "uCommentsList.h"

#include "GridNavigator.h"

#include "DataModule.h"
#include "DatasetModel.h"
#include "EntryDialogRules.h"
#include "Languageconst.h"
#include "Messages.h"
#include "Table.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString Kind = QStringLiteral("Type_comment");
const QString Text = QStringLiteral("Text");

} // namespace

TfmCommentsList::TfmCommentsList(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmCommentsList"));
    setWindowTitle(QStringLiteral("Редактор типовых комментариев"));

    // The order of these calls matters. buildGrid needs the model made here, and the commands and
    // the navigator need Grid. The filter reads editFindRecs, so createFinder must run before the
    // table is opened further down. The closing PageChanged sets CommentKind for the page shown
    // and loads its rows.
    openTable();
    auto *label = new QLabel(QStringLiteral(" Типовые комментарии к:"), this);
    cxPageControl1 = buildPages();
    Grid = buildGrid();
    createCommands();
    createFinder();

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(cxPageControl1, 1);
    layout->addLayout(top);
    layout->addWidget(Grid, 1);
    layout->addWidget(buildNavigator());
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(editFindRecs, 1);
    bottom->addWidget(btnFindRecs);
    bottom->addStretch(1);
    bottom->addWidget(btOk);
    bottom->addWidget(btCancel);
    layout->addLayout(bottom);
    resize(560, 420);

    m_table->open();
    m_model->setColumns({QStringLiteral("Id_Sort"), Text});
    m_table->fieldByName(QStringLiteral("Id_Sort")).setDisplayLabel(QStringLiteral("№"));
    m_table->fieldByName(Text).setDisplayLabel(QStringLiteral("Текст"));
    PageChanged(cxPageControl1->currentIndex());
}

void TfmCommentsList::openTable()
{
    m_table = std::make_unique<db::Table>(m_dm.database(), QStringLiteral("comment_list"));
    m_table->setName(QStringLiteral("Table1"));
    m_table->setIndexName(QStringLiteral("SortIndex"));
    // Reads CommentKind and the search text at the moment of filtering, so changing either needs
    // only a refresh and no new filter.
    m_table->onFilterRecord = [this](db::Dataset &set) {
        return entry::commentListed(CommentKind, set.fieldByName(Kind).asInt(), editFindRecs->text(),
                                    set.fieldByName(Text).asString());
    };
    // A new row takes its kind from the page being shown, as the grid has no column for it.
    m_table->onNewRecord = [this](db::Dataset &set) {
        set.setValue(Kind, entry::newCommentKind(CommentKind));
    };
    // The user gets a general message and the error's own text goes to the log. The cancel
    // matters: a row still being edited would be posted again, and fail again, at the next page
    // change or search. Fail makes post() end in the catch of postPending.
    m_table->onPostError = [](db::Dataset &set, const std::exception &error) {
        qWarning("comment_list: %s", error.what());
        msg::error(tx::lg_ErrorPost());
        set.cancel();
        return db::PostErrorAction::Fail;
    };
    m_table->setFiltered(true);
    m_source = new db::DataSource(m_table.get(), this);
    m_model = new ui::DatasetModel(m_source, this);
}

QTabBar *TfmCommentsList::buildPages()
{
    auto *pages = new QTabBar(this);
    pages->setObjectName(QStringLiteral("cxPageControl1"));
    // The position of a tab is the page number given to entry::commentKindOfPage and returned by
    // entry::pageOfCommentKind, so reordering the tabs means changing those rules as well.
    pages->addTab(QStringLiteral("Обычным платежам"));
    pages->addTab(QStringLiteral("Переводам"));
    pages->addTab(QStringLiteral("Проводкам"));
    pages->addTab(QStringLiteral("Все"));
    // The four kinds show whole side by side, "Все" too, however narrow
    // the window opens: the bar widens the window instead of scrolling.
    pages->setUsesScrollButtons(false);
    pages->setElideMode(Qt::ElideNone);
    // Chosen before createFinder connects currentChanged, so PageChanged does not run while the
    // dialog is still being built.
    pages->setCurrentIndex(3);
    return pages;
}

QTableView *TfmCommentsList::buildGrid()
{
    auto *grid = new QTableView(this);
    grid->setModel(m_model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    m_model->followCurrentRow(grid);
    m_model->showNewRow(true);
    // A new row, however it is added, is typed into from its text: the
    // number is what a user sorts by later, if at all.
    connect(m_model, &QAbstractItemModel::rowsInserted, grid, [this, grid](const QModelIndex &, int first) {
        // Other insertions leave the cursor alone. The text column is looked up when the signal
        // comes, because the constructor sets the columns only after this grid is built.
        if (first == m_model->newRow())
            grid->setCurrentIndex(m_model->index(first, m_model->columnOf(Text)));
    });
    return grid;
}

void TfmCommentsList::createCommands()
{
    auto action = [this](const QString &caption, auto handler) {
        auto *a = new QAction(caption, this);
        connect(a, &QAction::triggered, this, handler);
        Grid->addAction(a);
        return a;
    };
    // This policy makes the grid's context menu out of the actions added to it, so each command
    // created below appears there in order of creation.
    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    aAdd = action(QStringLiteral("Добавить"), [this] {
        try {
            m_table->append();
        } catch (const std::exception &error) {
            // The append failed, so the focus stays put and typing does not land in an existing
            // row.
            qWarning("%s", error.what());
            return;
        }
        Grid->setFocus(); // what the user types next goes into the new row
    });
    aDelete = action(QStringLiteral("Удалить"), [this] {
        try {
            if (m_table->isEditing())
                m_table->cancel();
            if (!m_table->isEmpty())
                m_table->deleteRecord();
        } catch (const std::exception &error) {
            msg::error(QString::fromUtf8(error.what()));
        }
    });
    aPost = action(QStringLiteral("Сохранить"), [this] { postPending(); });
    aCancel = action(QStringLiteral("Отменить"), [this] {
        if (m_table->isEditing())
            m_table->cancel();
    });
}

void TfmCommentsList::createFinder()
{
    editFindRecs = new QLineEdit(this);
    editFindRecs->setObjectName(QStringLiteral("editFindRecs"));
    btnFindRecs = new QPushButton(QStringLiteral("Найти"), this);
    btOk = new QPushButton(QStringLiteral("Выбрать"), this);
    btCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    btOk->setDefault(true);
    auto *findAction = new QAction(this);
    findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(findAction, &QAction::triggered, editFindRecs, [this] { editFindRecs->setFocus(); });
    addAction(findAction);

    connect(cxPageControl1, &QTabBar::currentChanged, this, &TfmCommentsList::PageChanged);
    // The list narrows with each character typed; Enter and the button run the same search again.
    connect(editFindRecs, &QLineEdit::textChanged, this, &TfmCommentsList::FindRecs);
    connect(editFindRecs, &QLineEdit::returnPressed, this, &TfmCommentsList::FindRecs);
    connect(btnFindRecs, &QPushButton::clicked, this, &TfmCommentsList::FindRecs);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget *TfmCommentsList::buildNavigator()
{
    auto *navigator = new ui::GridNavigator(
        Grid,
        ui::GridNavigator::movingButtons() +
            QList<ui::NavigatorButton>{ui::NavigatorButton::Insert, ui::NavigatorButton::Delete,
                                       ui::NavigatorButton::Edit, ui::NavigatorButton::Post,
                                       ui::NavigatorButton::Cancel, ui::NavigatorButton::Refresh},
        this);
    navigator->setObjectName(QStringLiteral("Navigator"));
    navigator->setDataSource(m_source);
    return navigator;
}

TfmCommentsList::~TfmCommentsList() = default;

void TfmCommentsList::setActivePage(int page)
{
    // setCurrentIndex sends no signal when the page stays the same, so the work is then done
    // directly. A request for page 3 on a fresh dialog, which opens there, takes this way.
    if (cxPageControl1->currentIndex() == page)
        PageChanged(page);
    else
        cxPageControl1->setCurrentIndex(page);
}

int TfmCommentsList::activePage() const
{
    return cxPageControl1->currentIndex();
}

void TfmCommentsList::PageChanged(int page)
{
    // The pending row is saved while the old kind is still in force; changing CommentKind first
    // would switch the filter under a row still being edited.
    postPending();
    CommentKind = entry::commentKindOfPage(page);
    refresh();
}

void TfmCommentsList::FindRecs()
{
    postPending();
    refresh();
}

void TfmCommentsList::refresh()
{
    try {
        m_table->refresh();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
    // Yellow marks a search without a hit. A page that is simply empty, with nothing typed, stays
    // white. After a failed refresh the colour follows whatever the table still holds.
    m_nothingFound = m_table->isEmpty() && !editFindRecs->text().isEmpty();
    QPalette palette = editFindRecs->palette();
    palette.setColor(QPalette::Base, m_nothingFound ? QColor(Qt::yellow) : QColor(Qt::white));
    editFindRecs->setPalette(palette);
}

void TfmCommentsList::postPending()
{
    // Runs before each change of page, search or end of the dialog, and does nothing unless a row
    // is being edited. Failures stay inside, so the caller goes on.
    if (!m_table->isEditing())
        return;
    try {
        // A row added and left untouched is no comment: it is dropped, not
        // kept as an empty text the menus would offer.
        if (m_table->state() == db::DatasetState::Insert && !m_table->isModified()) {
            m_table->cancel();
            return;
        }
        m_table->post();
    } catch (const std::exception &error) {
        // The save-error rule has told the user and dropped the change.
        qWarning("%s", error.what());
    }
}

QString TfmCommentsList::Table1Text() const
{
    return m_table->isActive() && !m_table->isEmpty() ? m_table->fieldByName(Text).asString() : QString();
}

void TfmCommentsList::done(int result)
{
    // accept() and reject() both end here, so a pending edit is saved even when the dialog is
    // closed without choosing. Saving first also lets Table1Text return the row as stored.
    postPending();
    QDialog::done(result);
}

// ---------------------------------------------------------------- menu

TypicalCommentMenu::TypicalCommentMenu(TDM &dm, int kind, std::function<QString()> currentText,
                                       std::function<void(const QString &)> applyText, QWidget *parent)
    : QMenu(parent), m_dm(dm), m_kind(kind), m_currentText(std::move(currentText)),
      m_applyText(std::move(applyText))
{
    setObjectName(QStringLiteral("mpComment"));
    m_table = std::make_unique<db::Table>(m_dm.database(), QStringLiteral("comment_list"));
    m_table->setName(QStringLiteral("TableCommentList"));
    m_table->setIndexName(QStringLiteral("SortIndex"));
    // The kind is fixed for the life of the menu, so a bound parameter does here what the dialog
    // does with a callback.
    m_table->setFilter(QStringLiteral("Type_comment = :K"), db::NamedParams{{QStringLiteral("K"), kind}});
    m_table->setFiltered(true);
    m_table->onPostError = [](db::Dataset &set, const std::exception &error) {
        qWarning("comment_list: %s", error.what());
        msg::error(tx::lg_ErrorPost());
        set.cancel();
        return db::PostErrorAction::Fail;
    };
    EditListItem = new QAction(QStringLiteral("Редактировать список (Выбрать)..."), this);
    SaveItem = new QAction(QStringLiteral("Сохранить текущий комментарий как типовой?"), this);
    connect(EditListItem, &QAction::triggered, this, &TypicalCommentMenu::EditList);
    connect(SaveItem, &QAction::triggered, this, [this] { SaveCurrent(); });
    // Each opening lists the stored texts as they are now: a text kept from
    // another window of the same kind (the line dialog beside the operation
    // editor) is offered at once.
    connect(this, &QMenu::aboutToShow, this, &TypicalCommentMenu::Fill);
    addAction(EditListItem);
    addAction(SaveItem);
    addSeparator();
    // Calls currentText at once, so the owner's callback must already work while the menu is being
    // constructed. Both fixed items must exist by now, as Fill shows or hides SaveItem.
    Fill();
}

TypicalCommentMenu::~TypicalCommentMenu() = default;

// Deleting an action also takes it out of the menu. Fill is reached from the constructor,
// aboutToShow, SaveCurrent and EditList; the handler of a text item does not call it itself, which
// would delete the action still sending its signal.
void TypicalCommentMenu::Fill()
{
    // The first three items stay; the stored texts are made afresh.
    qDeleteAll(m_textItems);
    m_textItems.clear();
    SaveItem->setVisible(entry::canSaveAsTypical(m_currentText()));
    // If the table cannot be read, the menu opens with its fixed items only.
    if (!m_dm.ReopenDataSet(m_table.get()))
        return;
    for (const QString &text : storedTexts()) {
        QAction *item = addAction(text);
        m_textItems.append(item);
        // The text is captured by value, so the item applies the stored comment itself and does
        // not depend on its caption or the table's current row.
        connect(item, &QAction::triggered, this, [this, text] { m_applyText(text); });
    }
}

QStringList TypicalCommentMenu::storedTexts() const
{
    QStringList texts;
    if (!m_table->isActive())
        return texts;
    const int field = m_table->fieldByName(Text).index();
    for (int row = 0; row < m_table->recordCount(); ++row)
        texts.append(m_table->valueAt(row, field).toString());
    return texts;
}

bool TypicalCommentMenu::SaveCurrent()
{
    const QString text = m_currentText();
    // Tested again although Fill hides the item for such texts, because the owner's text may have
    // changed since.
    if (!entry::canSaveAsTypical(text))
        return false;
    try {
        if (!m_table->isActive())
            m_table->open();
        m_table->append();
        // Set by hand, since this table has no onNewRecord rule to supply the kind.
        m_table->setValue(Kind, m_kind);
        m_table->setValue(Text, text);
        m_table->post();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
        return false;
    }
    Fill();
    return true;
}

void TypicalCommentMenu::EditList()
{
    TfmCommentsList list(m_dm, parentWidget());
    list.setActivePage(entry::pageOfCommentKind(m_kind));
    const int result = runList(list);
    // The text is read while the dialog object still exists, after done() has posted any pending
    // edit.
    if (result == QDialog::Accepted)
        m_applyText(list.Table1Text());
    // Needed after a cancel too, since rows may have been added, changed or deleted before the
    // dialog was closed.
    Fill();
}
