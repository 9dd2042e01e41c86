// The projects tab's frame and state: the tree beside the card and the
// deals, the tab's currency, the refresh when it comes to the front, the
// focused node and the editing switch.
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
#include "DirectoryRules.h"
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
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>
#include <cmath>

using namespace projectstab;

ProjectsTab::ProjectsTab(TDM &dm, ViewContext &view, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_view(view)
{
    setObjectName(QStringLiteral("ProjectsTab"));
    // The tab's currency box and the card's currency and account lists
    // name a currency or account added, renamed or deleted anywhere at once.
    connect(&m_dm, &TDM::booksChanged, this, [this](const db::ChangeSet &changes) {
        // The connection is made before the widgets are built, hence the null test. An empty box
        // has not been filled yet and is left to refreshStep, which fills it when the tab first
        // comes to the front.
        if (changes.touches(QStringLiteral("Money")) && ComboBoxValuta3 && ComboBoxValuta3->count() > 0)
            fillCurrencies();
        // The first currency box stands for all the card's lists: while it is empty they have not
        // been loaded, and there is nothing to renew.
        if (changes.touchesAny({QStringLiteral("Money"), QStringLiteral("Schet")}) &&
            !m_cardCurrencies.isEmpty() && m_cardCurrencies.first()->count() > 0) {
            fillCardLists();
            m_binder->refresh();
        }
    });
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    auto *side = new QGroupBox(splitter);
    side->setObjectName(QStringLiteral("GroupBox1"));
    buildTree(side);
    auto *right = new QSplitter(Qt::Vertical, splitter);
    right->addWidget(buildCard());
    right->addWidget(buildDeals());
    // Index 1 is the deals list, so extra height goes to it rather than to the card.
    right->setStretchFactor(1, 1);
    right->setSizes({230, 600});
    // Adding both explicitly fixes the order, tree first and card with deals second. The stretch
    // factor and the sizes below count on it.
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

bool ProjectsTab::editingAllowed() const
{
    // The data source's auto-edit flag is the only record of the switch; the tab keeps no copy
    // that could drift from it.
    return m_dm.ds_tblDolg->autoEdit();
}

void ProjectsTab::allowEditing(bool on)
{
    m_dm.ds_tblDolg->setAutoEdit(on);
    // The caption names what the next click will do, so it is the opposite of the state just set.
    DataSetEdit1->setText(on ? tx::lg_NotCanEdit() : tx::lg_CanEdit());
}

// Does nothing unless the project table is open and in edit, so callers need no test of their own.
// A failed save does not reach them either: they carry on after the edit was cancelled.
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
    // Clearing and refilling would otherwise announce index changes as if the user had picked
    // another currency.
    const QSignalBlocker quiet(ComboBoxValuta3);
    // Taken before ListCurrencies replaces the ids. With ids 1, 3, 5 and position 2 the choice is
    // 5; if the new ids are 1, 5 it is found at position 1, and if 5 is gone the search gives -1
    // and position 0 is used. An empty list falls back to id 1.
    const int chosen = CurrencyIds.value(ComboBoxValuta3->currentIndex(), 1);
    ComboBoxValuta3->clear();
    QStringList codes;
    m_dm.ListCurrencies(codes, CurrencyIds);
    ComboBoxValuta3->addItems(codes);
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
    // Id 1 counts as the base currency and needs no lookup; a box without a selection is treated
    // the same way.
    if (currency > 1)
        rate = m_dm.GetRateOnDate(currency, QDate::currentDate());
    // Callers get a positive rate in every case: 92.5 is returned as it is, while zero, a negative
    // or a tiny rate becomes 1.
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
    // With no open project table there is nothing to focus or filter, so the deals source just
    // follows whether the tab is in front.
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
    // Pending edits are saved before the filter and the focused node change under them.
    postPending();
    projects.setFiltered(!btnCloseView->isChecked());
    if (ComboBoxValuta3->count() == 0)
        fillCurrencies();
    layoutTreeColumns();
    // First visit only: later visits keep the branches the user has collapsed and the layout
    // already in use.
    if (!m_layoutRead) {
        m_layoutRead = true;
        DBTree->expandAll();
        // Columns the journal does not name.
        for (auto [field, label] : {std::pair{"Image_Type", "Тип"}, std::pair{"ImageType", "Метка"}}) {
            db::Field *column = m_dm.Query1->findField(QString::fromLatin1(field));
            // A label still equal to the field name means nobody has set one; other labels are
            // kept.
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

// False means the id is not positive or not in the tree, and the current node then stays as it
// was.
bool ProjectsTab::focusProject(int id)
{
    const QModelIndex index = m_treeModel->indexOfKey(id);
    if (id <= 0 || !index.isValid())
        return false;
    // The flag is up only while the code moves the current node, which tells this move from a
    // user's. The click rule is not run here; refreshStep calls TreeClick itself afterwards.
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
    // The row may be missing or beyond the data, for instance when nothing is current. The node is
    // then returned as constructed, without present being set.
    if (!set || !set->isActive() || row < 0 || row >= set->recordCount())
        return node;
    node.present = true;
    // Values are read by row number, so the table's own current record does not have to be on the
    // focused node.
    node.id = set->valueAt(row, set->fieldByName(KeyField).index()).toInt();
    node.parent = set->valueAt(row, set->fieldByName(QStringLiteral("ID_PARENT")).index()).toInt();
    node.folder =
        set->valueAt(row, set->fieldByName(QStringLiteral("ISFOLDER")).index()).toString() == dir::FolderMark;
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
    // Asks the database rather than the tree, so the answer does not depend on which projects the
    // filter shows.
    return m_dm.database()
               .scalar(QStringLiteral("SELECT \"ISFOLDER\" FROM \"Dolg\" WHERE \"Id_Dolg\" = ?"), {id})
               .toString() == dir::FolderMark;
}

bool ProjectsTab::ProjectHasChildren(int id) const
{
    if (!m_dm.isConnected())
        return false;
    // EXISTS answers as soon as one child is found, without counting them.
    return m_dm.database()
        .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"Dolg\" WHERE \"ID_PARENT\" = ?)"), {id})
        .toBool();
}

bool ProjectsTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBTree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // While a cell is being edited, Enter is left to its editor. Otherwise it saves, runs the
        // click rule and allows editing, and the event is consumed so the tree does not act on it
        // too.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !DBTree->isEditing()) {
            postPending();
            TreeClick();
            if (!editingAllowed())
                allowEditing(true);
            return true;
        }
        // Saves before the tree moves to the next node. The event is not consumed, so the move
        // itself still happens.
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            postPending();
    } else if (watched != DBTree && event->type() == QEvent::FocusIn) {
        // Going into an editor of the card allows editing.
        if (!editingAllowed())
            allowEditing(true);
        db::Table &projects = *m_dm.tblDolg;
        // Editing starts on focus, not on the first keystroke. An empty table has no record to
        // edit, and a record already in edit is left alone.
        if (projects.isActive() && !projects.isEmpty() && !projects.isEditing())
            projects.edit();
    } else if (watched == cxDBMemo1 && event->type() == QEvent::FocusOut) {
        postPending();
    }
    return QWidget::eventFilter(watched, event);
}
