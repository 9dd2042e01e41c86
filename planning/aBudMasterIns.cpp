/*
 * Shows an article tree beside add and remove buttons and an empty panel, and turns the tree's
 * selection into budget positions. placePositions fills the panel with a page from the caller.
 * Adding runs from PanelLeftClick through chosenArticles, which puts the selection into tree
 * order; each article is then read from the database and the whole batch goes to the callback.
 * Removal is just a trigger of the action given to the constructor.
 */
#include "aBudMasterIns.h"

#include "DataModule.h"
#include "Database.h"
#include "NOpUnit.h"
#include "ProgressUnit.h"
#include "Table.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

TfmBudMaster::TfmBudMaster(QWidget *parent, TDM &dm, QAction *removePositions, AddPositions addPositions)
    : QDialog(parent), m_dm(dm), m_addPositions(std::move(addPositions))
{
    setObjectName(QStringLiteral("fmBudMaster"));
    setWindowTitle(QStringLiteral("Мастер формирования бюджета"));
    resize(1200, 700);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(splitter);

    cxPageControl1 = new QTabWidget(splitter);
    directory = new TfmNOp(m_dm, cxPageControl1);
    directory->StoreState = false;
    directory->AllowFolderSelect = 1;
    directory->setWindowFlags(Qt::Widget);
    directory->Select->setVisible(false);
    directory->ActionClose->setVisible(false);
    directory->DBTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (int column = 2; column < directory->DBTree->model()->columnCount(); ++column)
        directory->DBTree->setColumnHidden(column, true);
    cxPageControl1->addTab(directory, QStringLiteral("Статьи"));
    // A double click adds the article, as the first button does.
    connect(directory->DBTree, &QTreeView::doubleClicked, this, [this] { PanelLeftClick(); });

    auto *middle = new QWidget(splitter);
    auto *buttons = new QVBoxLayout(middle);
    addButton = new QPushButton(QStringLiteral("добавить выбранные в бюджет"), middle);
    removeButton = new QPushButton(QStringLiteral("удалить из бюджета"), middle);
    closeButton = new QPushButton(QStringLiteral("закрыть мастер"), middle);
    buttons->addStretch();
    buttons->addWidget(addButton);
    buttons->addWidget(removeButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    connect(addButton, &QPushButton::clicked, this, [this] { PanelLeftClick(); });
    connect(removeButton, &QPushButton::clicked, removePositions, &QAction::trigger);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *close = new QAction(QStringLiteral("Закрыть"), this);
    connect(close, &QAction::triggered, this, &QDialog::accept);
    addAction(close);

    auto *right = new QWidget(splitter);
    m_right = new QVBoxLayout(right);
    m_right->setContentsMargins(0, 0, 0, 0);
    splitter->setSizes({380, 180, 640});
    if (m_dm.Table_NOP)
        m_dm.Table_NOP->setFiltered(false);
}

TfmBudMaster::~TfmBudMaster() = default;

void TfmBudMaster::placePositions(QWidget *page)
{
    m_right->addWidget(page);
    // Qt hides a widget whose parent changes, as addWidget does here, so the page is shown
    // explicitly.
    page->show();
}

QList<int> TfmBudMaster::chosenArticles() const
{
    // The selection lists one index per selected cell; the set folds the cells of a row into one
    // article key.
    QSet<int> chosen;
    for (const QModelIndex &index : directory->DBTree->selectionModel()->selectedIndexes())
        chosen.insert(directory->treeModel()->keyOf(index.siblingAtColumn(0)).toInt());
    QList<int> ordered;
    // Walks the tree depth first and adds a row before its children, so a folder comes ahead of
    // what it holds. If article 9 was selected first and then its folder 5, the result is still 5,
    // 9. The type is spelled out because the lambda calls itself.
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        const QAbstractItemModel *model = directory->treeModel();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex child = model->index(row, 0, parent);
            const int key = directory->treeModel()->keyOf(child).toInt();
            if (chosen.contains(key))
                ordered << key;
            walk(child);
        }
    };
    walk({});
    return ordered;
}

void TfmBudMaster::PanelLeftClick()
{
    // Comes before the selection is looked at, so a pending edit is saved even when nothing is
    // chosen.
    if (m_dm.tbl_b_lim->isEditing())
        m_dm.tbl_b_lim->post();
    const QList<int> articles = chosenArticles();
    if (articles.isEmpty())
        return;
    TPauseProgress progress(int(articles.size()), QStringLiteral("Обработка данных..."));
    std::vector<budgetrules::CopiedPosition> rows;
    db::Statement read(m_dm.database(),
                       QStringLiteral("SELECT \"ID_PARENT\", \"DESCR\", \"ISFOLDER\" FROM \"NOp\" "
                                      "WHERE \"ID_NOP\" = ?"));
    for (int i = 0; i < articles.size(); ++i) {
        read.reset();
        read.bind(1, articles[i]);
        // An article that is in the tree but no longer in the table is left out, so there can be
        // fewer rows than articles.
        if (!read.step())
            continue;
        budgetrules::CopiedPosition row;
        // The node takes the article's key, its parent's key (0 when null) and its index in the
        // chosen list. A skipped article leaves a gap in the indexes, but they still rise.
        row.node = {articles[i], read.isNull(0) ? 0 : read.int64(0), i};
        row.name = read.text(1);
        row.folder = read.text(2);
        row.article = articles[i];
        row.check = 1;
        row.limitType = budgetrules::Constant;
        rows.push_back(row);
        progress.SetPosition(i);
    }
    // One call carries the whole batch, and the list is empty when no chosen article could be
    // read.
    m_addPositions(rows);
}
