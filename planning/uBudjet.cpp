/*
 * Shows the tree of budgets beside the positions of the chosen one and keeps trees, dataset rows,
 * totals and details in step. Choosing a budget runs DBTreeClick, which has aRunVauesExecute
 * settle the period and either clear or recompute the facts. On its way out that method reads the
 * rows again, restores the position and refreshes details and footer. The data module's current
 * rows are shared state, so open edits are posted before a run. m_inClick and m_clickedBudget keep
 * these steps from setting each other off.
 */
#include "uBudjet.h"

#include "AppPaths.h"
#include "CommandBoundary.h"
#include "DataModule.h"
#include "DateTexts.h"
#include "DbError.h"
#include "DirectoryRules.h"
#include "FormatFloat.h"
#include "GridFooter.h"
#include "IniFile.h"
#include "Languageconst.h"
#include "Messages.h"
#include "Refusal.h"
#include "SQLModule.h"
#include "Servis.h"
#include "Subtree.h"
#include "Table.h"
#include "uBudgetProp.h"
#include "uBudjetCalc.h"
#include "uBudjetColumns.h"
#include "uBudjetData.h"
#include "uBudjetView.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <iterator>

// Points to the window made last, and is null before the first one and after that window is
// destroyed.
TfmBudjet *fmBudjet = nullptr;

// JournalFilterHook and BudgetPageActiveHook may stay unset: a run then uses an empty journal
// filter, and DBTreeListClick takes the budget page as active.
std::function<QString()> TfmBudjet::JournalFilterHook;
std::function<bool()> TfmBudjet::BudgetPageActiveHook;
std::function<void(QTreeView *, const QString &)> TfmBudjet::PrintHook;

using namespace budgetcolumns;

namespace {

const QString Section = QStringLiteral("TfmBudjet");

// Dates read the same whatever the machine's locale.
QString shortDate(const QDate &date)
{
    return ShortDateText(date);
}

} // namespace

TfmBudjet::TfmBudjet(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmBudjet"));
    setWindowTitle(QStringLiteral("Бюджеты"));
    fmBudjet = this;
    // Kept as a replaceable function; the default runs the dialog modally and returns its result.
    runDialog = [](QDialog &dialog) { return dialog.exec(); };

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("budgetSplitter"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    btLeftPrv = new QToolButton(this);
    btLeftPrv->setObjectName(QStringLiteral("btLeftPrv"));
    btLeftPrv->setToolTip(QStringLiteral("Показать дерево бюджетов"));
    btLeftPrv->setIcon(
        QIcon::fromTheme(QStringLiteral("go-next"), style()->standardIcon(QStyle::SP_ArrowRight)));
    btLeftPrv->setAutoRaise(true);
    btLeftPrv->hide();
    layout->addWidget(btLeftPrv, 0, Qt::AlignTop);
    layout->addWidget(splitter);

    buildBudgetSide();
    buildPositionSide();
    splitter->addWidget(cxPageControl1);
    splitter->addWidget(cxPageControl2);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({360, 1000});

    connect(btLeftPrv, &QToolButton::clicked, this, [this] {
        btLeftPrv->hide();
        cxPageControl1->show();
    });
    // Sets check boxes and columns that the two build calls create, so it cannot move above them.
    readSettings();
    m_buffer.clear();
}

TfmBudjet::~TfmBudjet()
{
    // The trees go before this object does: nothing of theirs may call back.
    for (QTreeView *view : {DBTree, DBTreeList})
        if (view && view->selectionModel())
            disconnect(view->selectionModel(), nullptr, this, nullptr);
    // An exception must not leave a destructor, so a failed save is only logged. The widgets can
    // still be read here, because Qt deletes child widgets after this body has finished.
    try {
        writeSettings();
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
    // A window made later may have taken over the pointer, and then it must stay.
    if (fmBudjet == this)
        fmBudjet = nullptr;
}

// One switch swaps two sets of columns: with editing on, both limit columns and the limit type are
// shown and ColType is hidden; with editing off it is the reverse.
void TfmBudjet::applyTableEditing()
{
    const bool on = bEditToTable->isChecked();
    m_positions->setEditing(on);
    DBTreeList->setColumnHidden(ColLimitPlus, !on);
    DBTreeList->setColumnHidden(ColLimitMinus, !on);
    DBTreeList->setColumnHidden(ColLimitType, !on);
    DBTreeList->setColumnHidden(ColType, on);
}

// ------------------------------------------------------------------ settings

void TfmBudjet::readSettings()
{
    // An error stops the reading at that point and is only logged. The column calls after the
    // catch run either way, so the columns still match the check boxes.
    try {
        const ini::IniFile ini(AppPaths::iniPath());
        cxCheckBox_RunAuto->setChecked(
            ini.readBool(Section, QStringLiteral("cxCheckBox_RunAuto.Checked"), false));
        cxChFooter->setChecked(ini.readBool(Section, QStringLiteral("cxChFooter.Checked"), false));
        cbMove->setChecked(ini.readBool(Section, QStringLiteral("cbMove.Checked"), true));
        // The Tag property carries the id of the last budget; showEvent returns to it when the
        // window is first shown.
        DBTree->setProperty("Tag", ini.readInteger(Section, QStringLiteral("DBTree.Tag"), 0));
        // A width of 50 or less, which includes the 0 of a missing entry, keeps the constructor's
        // split. The right side gets the rest but at least 400: 700 stored for a splitter of 1000
        // asks for 700 and 400, and QSplitter scales the two to fit.
        const int width = ini.readInteger(Section, QStringLiteral("cxPageControl1.Width"), 0);
        if (auto *splitter = findChild<QSplitter *>(QStringLiteral("budgetSplitter")); splitter && width > 50)
            splitter->setSizes({width, std::max(400, splitter->width() - width)});
        for (int column = 0; column < PositionFields.size(); ++column) {
            // Widths are stored under the field name, not the column number, so they still fit
            // after PositionFields is reordered. A value of 10 or less keeps the default width.
            const int w = ini.readInteger(
                Section, QStringLiteral("DBTreeList.%1.Width").arg(PositionFields[column]), 0);
            if (w > 10)
                DBTreeList->setColumnWidth(column, w);
        }
        // The stored place is a visual index, while ColLimitType is a logical one. moveSection
        // takes visual indexes on both sides, so the column's present place is looked up first. A
        // missing entry gives -1 and moves nothing.
        const int typePosition =
            ini.readInteger(Section, QStringLiteral("DBTreeListcxB_lim_type.Position"), -1);
        if (typePosition >= 0 && typePosition < PositionFields.size())
            DBTreeList->header()->moveSection(DBTreeList->header()->visualIndex(ColLimitType), typePosition);
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
    DBTreeList->setColumnHidden(ColPlanPlus, !cxChFooter->isChecked());
    DBTreeList->setColumnHidden(ColPlanMinus, !cxChFooter->isChecked());
    applyTableEditing();
}

void TfmBudjet::writeSettings() const
{
    ini::IniFile ini(AppPaths::iniPath());
    ini.writeBool(Section, QStringLiteral("cxCheckBox_RunAuto.Checked"), cxCheckBox_RunAuto->isChecked());
    ini.writeBool(Section, QStringLiteral("cxChFooter.Checked"), cxChFooter->isChecked());
    ini.writeBool(Section, QStringLiteral("cbMove.Checked"), cbMove->isChecked());
    ini.writeInteger(Section, QStringLiteral("DBTree.Tag"), DBTree->property("Tag").toInt());
    ini.writeInteger(Section, QStringLiteral("cxPageControl1.Width"), cxPageControl1->width());
    // Qt reports a width of 0 for a hidden column, so hidden ones are skipped rather than stored
    // as 0.
    for (int column = 0; column < PositionFields.size(); ++column)
        if (!DBTreeList->isColumnHidden(column))
            ini.writeInteger(Section, QStringLiteral("DBTreeList.%1.Width").arg(PositionFields[column]),
                             DBTreeList->columnWidth(column));
    ini.writeInteger(Section, QStringLiteral("DBTreeListcxB_lim_type.Position"),
                     DBTreeList->header()->visualIndex(ColLimitType));
    ini.save();
}

// ------------------------------------------------------------------ showing

void TfmBudjet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The setup below runs once. m_shown is set only when there is a connection, so a window shown
    // too early does its setup at a later show.
    if (m_shown || !m_dm.isConnected())
        return;
    m_shown = true;
    // The positions are opened before a budget is focused, because the click rule reads their
    // current row and refreshes them.
    m_dm.ReopenDataSet(m_dm.tbl_b_lim.get());
    // m_shown is already true, so focusBudget runs the click rule itself. It returns false for a
    // remembered budget that is no longer in the tree, and the rule then runs for whichever row is
    // current.
    guarded([this] {
        if (!focusBudget(DBTree->property("Tag").toInt()))
            DBTreeClick();
    });
    // From now on the budget follows the focus in the tree.
    // Queued: the click rule rebuilds the trees, which must not happen while
    // the selection is still telling its views about the change.
    connect(
        DBTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this] {
            // Being queued, this can arrive after focusBudget has already run the click rule for
            // the same row. The comparison with m_clickedBudget stops a second run for that
            // budget.
            const QModelIndex current = DBTree->currentIndex();
            if (!current.isValid() || m_inClick || m_budgets->keyOf(current).toInt() == m_clickedBudget)
                return;
            DBTree->setProperty("Tag", m_budgets->keyOf(current).toInt());
            guarded([this] { DBTreeClick(); });
        },
        Qt::QueuedConnection);
    DBTreeList->setColumnHidden(ColPlanPlus, !cxChFooter->isChecked());
    DBTreeList->setColumnHidden(ColPlanMinus, !cxChFooter->isChecked());
    applyTableEditing();
}

bool TfmBudjet::eventFilter(QObject *watched, QEvent *event)
{
    // Left and Right fold and unfold a row with children, unless it is being edited.
    if (event->type() == QEvent::KeyPress && (watched == DBTree || watched == DBTreeList)) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *view = static_cast<QTreeView *>(watched);
        db::Dataset *set = watched == DBTree ? m_dm.tblBudget.get() : m_dm.tbl_b_lim.get();
        // By Qt's convention children hang on column 0, so the current cell is moved there before
        // its children are counted.
        const QModelIndex current = view->currentIndex().siblingAtColumn(0);
        if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) && current.isValid() &&
            view->model()->rowCount(current) > 0 && !(set && set->isEditing())) {
            view->setExpanded(current, key->key() == Qt::Key_Right);
            // Returning true keeps the key from the tree's own arrow handling; on a row without
            // children it passes through.
            return true;
        }
    }
    // The tree moves its current row on the press, so by the release the details can be taken from
    // the new row.
    if (event->type() == QEvent::KeyRelease && watched == DBTreeList) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            DBTreeListClick();
    }
    return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------------ helpers

void TfmBudjet::guarded(const std::function<void()> &command)
{
    RunCommand(command, EngineText);
}

void TfmBudjet::postPending()
{
    // An editor left open in a tree is finished first: what it holds is
    // saved, and no rebuild of the tree happens under it.
    for (QTreeView *view : {DBTree, DBTreeList}) {
        if (!view)
            continue;
        // Open cell editors are direct children of the viewport, which is why only that level is
        // searched.
        for (QWidget *editor : view->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!editor->isVisible())
                continue;
            // commitData must come first: it hands the typed value to the model, while closeEditor
            // lets the view drop the editor and whatever is still in it.
            Q_EMIT view->itemDelegate()->commitData(editor);
            Q_EMIT view->itemDelegate()->closeEditor(editor);
        }
    }
    // Follows the editors, since committing one may itself put a dataset into editing. An error in
    // post goes to the caller, so a run does not start over an unsaved row.
    for (db::Table *set : {m_dm.tblBudget.get(), m_dm.tbl_b_lim.get()})
        if (set && set->isEditing())
            set->post();
}

// Returns 0 when the table is missing, closed or empty; callers test for this before they read
// other fields.
int TfmBudjet::currentBudgetId() const
{
    if (!m_dm.tblBudget || !m_dm.tblBudget->isActive() || m_dm.tblBudget->isEmpty())
        return 0;
    return m_dm.tblBudget->fieldByName(QStringLiteral("Budget_id")).asInt();
}

bool TfmBudjet::currentBudgetIsFolder() const
{
    // The id test comes first and cuts the expression short, so ISFOLDER is not read from a closed
    // or empty table.
    return currentBudgetId() > 0 &&
           m_dm.tblBudget->fieldByName(QStringLiteral("ISFOLDER")).asString() == dir::FolderMark;
}

int TfmBudjet::currentPositionId() const
{
    if (!m_dm.tbl_b_lim || !m_dm.tbl_b_lim->isActive() || m_dm.tbl_b_lim->isEmpty())
        return 0;
    return m_dm.tbl_b_lim->fieldByName(QStringLiteral("B_id")).asInt();
}

bool TfmBudjet::currentPositionIsFolder() const
{
    return currentPositionId() > 0 &&
           m_dm.tbl_b_lim->fieldByName(QStringLiteral("ISFOLDER")).asString() == dir::FolderMark;
}

// The caller must make sure that a position is current, as DBTreeListClick does with its
// positionId test.
QString TfmBudjet::positionText(const char *field) const
{
    return m_dm.tbl_b_lim->fieldByName(QString::fromLatin1(field)).asString();
}

// Returns false and moves nothing when the id is not in the tree. Otherwise the tree moves first
// and the dataset second, and only then does the click rule run, because it reads the dataset's
// current row. Before the first show, or inside a running click, the rule is left out.
bool TfmBudjet::focusBudget(int budgetId)
{
    const QModelIndex index = m_budgets->indexOfKey(budgetId);
    if (!index.isValid())
        return false;
    DBTree->setCurrentIndex(index);
    const bool located = m_dm.SafeLocate(m_dm.tblBudget.get(), QStringLiteral("Budget_id"), budgetId);
    DBTree->setProperty("Tag", budgetId);
    if (m_shown && !m_inClick)
        DBTreeClick();
    return located;
}

bool TfmBudjet::focusPosition(int positionId)
{
    const QModelIndex index = m_positions->indexOfKey(positionId);
    if (!index.isValid())
        return false;
    DBTreeList->setCurrentIndex(index);
    return m_dm.SafeLocate(m_dm.tbl_b_lim.get(), QStringLiteral("B_id"), positionId);
}

QList<int> TfmBudjet::selectedPositionIds() const
{
    QSet<QString> chosen;
    for (const QModelIndex &index : DBTreeList->selectionModel()->selectedIndexes())
        chosen.insert(m_positions->keyOf(index.siblingAtColumn(0)).toString());
    QList<int> ids;
    // Going through the tree instead of the selection gives the ids from top to bottom, whatever
    // order the rows were picked in.
    for (const QModelIndex &index : m_positions->rowsInTreeOrder())
        if (chosen.contains(m_positions->keyOf(index).toString()))
            ids << m_positions->keyOf(index).toInt();
    // With nothing selected the current position stands in, so the list is empty only when there
    // is no such position either.
    if (ids.isEmpty() && currentPositionId() > 0)
        ids << currentPositionId();
    return ids;
}

void TfmBudjet::selectPositions(const QList<int> &ids)
{
    // Ids that are not in the tree are skipped, and each range spans all columns so that the whole
    // row is marked. An empty list clears the selection.
    QItemSelection selection;
    for (const int id : ids) {
        const QModelIndex index = m_positions->indexOfKey(id);
        if (index.isValid())
            selection.select(index, index.siblingAtColumn(m_positions->columnCount() - 1));
    }
    DBTreeList->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TfmBudjet::updateFooter()
{
    if (footer)
        footer->update();
    showTotals();
}

void TfmBudjet::showTotals()
{
    if (!TotalsGrid)
        return;
    // A folder, a closed table or a lost connection leaves the totals at zero, hides the grid and
    // turns the caption into a request to choose a budget.
    const bool budget = m_dm.isConnected() && currentBudgetId() > 0 && !currentBudgetIsFolder() &&
                        m_dm.tbl_b_lim && m_dm.tbl_b_lim->isActive();
    budgetrules::BudgetTotals totals;
    if (budget) {
        // The top level: groups already hold the sums of their rows.
        db::Dataset &set = *m_dm.tbl_b_lim;
        // Adds up one field over the top rows, reading by dataset row number instead of stepping
        // the current record. With a group of 300 (rows of 100 and 200) beside a single position
        // of 200 the sum is 500; counting the inner rows too would give 800.
        const auto sum = [&](const char *name) {
            const int field = set.fieldByName(QString::fromLatin1(name)).index();
            double total = 0;
            for (int row = 0; row < m_positions->rowCount(); ++row)
                total += set.valueAt(m_positions->datasetRowOf(m_positions->index(row, 0)), field).toDouble();
            return total;
        };
        totals = {sum("PlanPlus"), sum("PlanMinus"), sum("B_fact_ValuePlus"), sum("B_fact_ValueMinus")};
    }
    const QString name =
        budget ? m_dm.tblBudget->fieldByName(QStringLiteral("Budget_NAME")).asString() : QString();
    const QString currency =
        budget ? m_dm.tblBudget->fieldByName(QStringLiteral("txtCurrency")).asString() : QString();
    totalsCaption->setText(
        budget ? QStringLiteral("Бюджет «%1» (%2). %3").arg(name, currency, LabelPeriod->text())
               : QStringLiteral("Выберите бюджет в журнале бюджетов."));
    TotalsGrid->setVisible(budget);
    const QList<budgetrules::TotalsLine> lines = budgetrules::TotalsLines(totals);
    for (int row = 0; row < int(lines.size()) && row < TotalsGrid->rowCount(); ++row) {
        const budgetrules::TotalsLine &line = lines.at(row);
        const QString cells[] = {line.caption, line.plan, line.fact, line.rest, line.percent};
        for (int column = 0; column < 5; ++column) {
            // The table owns the item once setItem has it and deletes the one it replaces, so the
            // cells can be refilled at each call.
            auto *item = new QTableWidgetItem(cells[column]);
            if (column > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            TotalsGrid->setItem(row, column, item);
        }
    }
}

// ------------------------------------------------------------------ recompute

void TfmBudjet::aRunVauesExecute(bool compute)
{
    if (!m_dm.isConnected())
        return;
    // The run works on the database, so edits still held in the datasets have to be stored first.
    postPending();
    const int budgetId = currentBudgetId();
    // For a folder or no budget the method leaves before Restore exists, so period, label and
    // position rows stay as they were.
    if (budgetId < 1 || currentBudgetIsFolder())
        return;
    db::Table &budget = *m_dm.tblBudget;
    auto date = [&](const char *field) {
        return budget.fieldByName(QString::fromLatin1(field)).value().toDate();
    };
    const std::optional<budgetrules::Period> period = budgetrules::BudgetPeriod(
        budget.fieldByName(QStringLiteral("Budget_Type")).asInt(), QDate::currentDate(),
        budget.fieldByName(QStringLiteral("Budget_Tag02")).asInt(), date("Budget_Start"),
        date("Budget_Finish"));
    if (period)
        m_period = *period;
    // The text table pads its entries with blanks; one blank between the parts.
    LabelPeriod->setText(tx::lg_Move1().trimmed() + QLatin1Char(' ') + shortDate(m_period.first) +
                         QLatin1Char(' ') + tx::lg_MovePo().trimmed() + QLatin1Char(' ') +
                         shortDate(m_period.last));

    budgetcalc::RunInput input;
    input.budgetId = budgetId;
    input.period = m_period;
    // The rate is taken for the last day of the period, so m_period must be settled by now.
    input.rate =
        m_dm.GetRateOnDate(budget.fieldByName(QStringLiteral("Budget_Tag04")).asInt(), m_period.last);
    input.withTransfers = cbMove->isChecked();
    input.withPlanned = cbPlan->isChecked();
    input.filterCondition = JournalFilterHook ? JournalFilterHook() : QString();
    input.articleSubtree = [this](qint64 article) {
        return datastore::SubtreeIds(m_dm.database(), datastore::TreeKind::Article, article);
    };
    // Noted before the positions are read again, since the refresh may not keep the current row.
    const int remembered = currentPositionId();

    // The destructor does the closing work on each way out below: the early return, the throw for
    // a missing SQLM, a failed Recompute and the normal end. It catches errors itself, because an
    // exception leaving it during unwinding would end the program. The order inside counts:
    // refresh the rows, find the position, show its details, then add up the footer.
    struct Restore {
        TfmBudjet *window;
        int position;
        ~Restore()
        {
            // The rows on screen are read again also when the run failed.
            try {
                TDM &dm = window->m_dm;
                dm.tbl_b_lim->refresh();
                if (position > 0)
                    dm.SafeLocate(dm.tbl_b_lim.get(), QStringLiteral("B_id"), position);
                window->DBTreeListClick();
                window->updateFooter();
            } catch (const std::exception &error) {
                qWarning("%s", error.what());
            }
        }
    } restore{this, remembered};

    // DBTreeClick passes false, so with the box off a change of budget only clears the facts. With
    // compute true the facts are recalculated whatever the box says.
    if (!compute && !cxCheckBox_RunAuto->isChecked()) {
        budgetcalc::ResetFacts(m_dm.database(), budgetId);
        return;
    }
    if (!SQLM)
        throw db::DbError(QStringLiteral("Нет подключения к базе данных"));
    // Declared after restore and therefore destroyed before it, so it has ended when the rows are
    // read again.
    TSaveCursor busy;
    budgetcalc::Recompute(m_dm.database(), *SQLM, input);
}

// ------------------------------------------------------------------ clicks

void TfmBudjet::DBTreeClick()
{
    if (!m_dm.isConnected())
        return;
    // A budget row left in editing is stored before its name and type are used for the captions.
    if (m_dm.tblBudget->isEditing())
        m_dm.tblBudget->post();
    const int budgetId = currentBudgetId();
    // Set this early so that the queued handler in showEvent sees the budget as dealt with.
    m_clickedBudget = budgetId;
    const QString name =
        budgetId > 0 ? m_dm.tblBudget->fieldByName(QStringLiteral("Budget_NAME")).asString() : QString();
    if (budgetId > 0) {
        const bool folder = currentBudgetIsFolder();
        positionTabs->show();
        positionTabs->setCurrentWidget(folder ? cxTabFolder : cxTabBudget);
        folderCaption->setText(name);
    } else {
        // No budget is current (the tree is empty, or a new one was cancelled):
        // the page shows no positions of a budget that is gone.
        positionTabs->hide();
    }
    // A budget saved without a name leaves no empty "[]" in either caption.
    const QString named = NameBetween(QStringLiteral(" ["), name, QStringLiteral("]"));
    cxPageControl2->setTabText(0, QStringLiteral("Составляющие бюджета") + named);
    suiPanel_B->setTitle(QStringLiteral("Бюджет") + named);
    const QString currency =
        budgetId > 0 ? m_dm.tblBudget->fieldByName(QStringLiteral("txtCurrency")).asString() : QString();
    currencyPlus->setText(currency);
    currencyMinus->setText(currency);

    const int remembered = currentPositionId();
    // Covers the run and the search for the row after it, and ends with the method, also when an
    // error leaves it.
    db::ControlsDisabler quiet(*m_dm.tbl_b_lim);
    aRunVauesExecute(false);
    if (remembered > 0)
        m_dm.SafeLocate(m_dm.tbl_b_lim.get(), QStringLiteral("B_id"), remembered);
}

// Stores the focused position in its budget and fills the detail panel. It serves clicks, arrow
// keys and the end of a run alike, so it has to cope with having no current position.
void TfmBudjet::DBTreeListClick()
{
    if (!m_dm.isConnected())
        return;
    db::Table &positions = *m_dm.tbl_b_lim;
    const bool pageActive = BudgetPageActiveHook ? BudgetPageActiveHook() : true;
    const int positionId = currentPositionId();
    if (pageActive && positions.isActive() && !positions.isEditing() && positionId > 0 && !m_inClick) {
        db::Table &budget = *m_dm.tblBudget;
        // Budget_Tag03 is written only when it differs, so landing on the same position again
        // causes no edit of the budget row.
        if (currentBudgetId() > 0 &&
            budget.fieldByName(QStringLiteral("Budget_Tag03")).asInt() != positionId) {
            // Saving the budget row may set off the tree's handlers; while the flag is set,
            // focusBudget, the handler in showEvent and this block leave the click rule alone.
            m_inClick = true;
            try {
                budget.edit();
                budget.setValue(QStringLiteral("Budget_Tag03"), positionId);
                budget.post();
            } catch (...) {
                // Without this reset a failed save would leave the flag set and the budget tree
                // would stop reacting to a change of row.
                m_inClick = false;
                throw;
            }
            m_inClick = false;
        }
        GroupBox1->setTitle(QStringLiteral(" информация по позиции [") + positionText("txtFullName") +
                            QStringLiteral("] "));
    }
    // Gives 0 when no position is current, so the labels and bars below fall back to zero without
    // reading a field.
    auto real = [&](const char *field) {
        return positionId > 0 ? positions.fieldByName(QString::fromLatin1(field)).asDouble() : 0.0;
    };
    // The labels compare the facts with B_PlanPlus and B_PlanMinus, while the plan boxes further
    // down show PlanPlus and PlanMinus; these are separate fields.
    const budgetrules::BalanceLabel income =
        budgetrules::IncomeLabel(real("B_PlanPlus"), real("B_fact_ValuePlus"));
    const budgetrules::BalanceLabel expense =
        budgetrules::ExpenseLabel(real("B_PlanMinus"), real("B_fact_ValueMinus"));
    LabelPlus->setText(income.text);
    LabelMinus->setText(expense.text);
    LabelPlus->setStyleSheet(income.over ? QStringLiteral("color: red;") : QString());
    LabelMinus->setStyleSheet(expense.over ? QStringLiteral("color: red;") : QString());

    const double plus = real("ispolnPlusPercent");
    const double minus = real("ispolnMinusPercent");
    cxDBTextEdit1->setText(positionId > 0 ? formatMoney(real("ispolnPlus")) : QString());
    cxDBTextEdit2->setText(positionId > 0 ? formatMoney(real("ispolnMinus")) : QString());
    // Going over the plan is welcome for income and a warning for expenses, hence lime and red.
    // Exactly 100 keeps the plain look.
    cxDBTextEdit1->setStyleSheet(plus > 100 ? QStringLiteral("background: lime; color: black;") : QString());
    cxDBTextEdit2->setStyleSheet(minus > 100 ? QStringLiteral("background: red; color: yellow;") : QString());
    // A plan of zero leaves the box blank, unlike the two boxes above, which show a zero while a
    // position is current.
    planPlusEdit->setText(real("PlanPlus") != 0 ? formatMoney(real("PlanPlus")) : QString());
    planMinusEdit->setText(real("PlanMinus") != 0 ? formatMoney(real("PlanMinus")) : QString());
    auto bar = [](QProgressBar *progress, double percent) {
        // The maximum has to grow first, because QProgressBar ignores a value outside its range.
        // At 150 percent both become 150 and the bar is full; at -5 the value is 0. Fractions are
        // cut off, so 99.9 shows as 99.
        progress->setMaximum(int(std::max(100.0, percent)));
        progress->setValue(int(std::max(0.0, percent)));
        // Above 100 % the bar says how far, not a share of its length.
        progress->setFormat(percent > 100 ? QStringLiteral("%v") : QStringLiteral("%p%"));
    };
    bar(cxProgressBar1, plus);
    bar(cxProgressBar2, minus);
}
