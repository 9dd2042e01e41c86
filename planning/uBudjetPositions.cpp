// The budget window's commands on positions: new groups and positions, the
// position dialog, delete, the copy buffer, the commands on the selection,
// "Назначить расчетные значения", the insertion wizard and printing.
#include "uBudjet.h"

#include "DataModule.h"
#include "DateTexts.h"
#include "DirectoryRules.h"
#include "Messages.h"
#include "Servis.h"
#include "Table.h"
#include "aBudMasterIns.h"
#include "uBudjetData.h"
#include "uBudjetView.h"
#include "uSelectNOPforB.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QLocale>
#include <QTabWidget>
#include <QTreeView>

namespace {

// Keeps "no value" apart from zero: null or invalid input comes back as an empty QVariant, so the
// column gets NULL and not 0. Anything else is rounded to two digits.
QVariant rounded(const QVariant &value)
{
    return value.isNull() || !value.isValid() ? QVariant() : QVariant(RoundDigits(value.toDouble(), 2));
}

// Like rounded(), but the rounded figure then passes through LimitOnSave, which has the last word
// on what is stored. An empty result becomes an empty QVariant, so both "no input" and "nothing to
// store" reach the database as NULL.
QVariant limit(const QVariant &value)
{
    const std::optional<double> stored = budgetrules::LimitOnSave(
        value.isNull() || !value.isValid() ? std::nullopt
                                           : std::optional<double>(RoundDigits(value.toDouble(), 2)));
    return stored ? QVariant(*stored) : QVariant();
}

} // namespace

// Called at the end of commands that change positions. The recalculation runs only while the box
// is ticked; otherwise the computed figures wait for a separate run.
void TfmBudjet::runIfAuto()
{
    if (cxCheckBox_RunAuto->isChecked())
        aRunVauesExecute(true);
}

// Shared body of the three "new" commands. The row is appended to the table first, the dialog then
// works on that unsaved row, and its result decides between post and cancel. nested matters for
// groups only.
void TfmBudjet::insertPosition(bool folder, bool nested)
{
    postPending();
    // Positions need a real budget to belong to: no current budget, or a folder in the budget
    // list, ends the command before a row is started.
    if (currentBudgetId() < 1 || currentBudgetIsFolder())
        return;
    const QModelIndex focused = DBTreeList->currentIndex();
    int parent = 0;
    if (focused.isValid()) {
        const bool focusedFolder = m_positions->isFolder(focused);
        // Example: group 7 lies in group 3 and has the focus. A new position or subgroup gets
        // parent 7, a plain new group gets 3. With a position inside 7 focused, all three get 7.
        // Without focus the parent stays 0.
        const bool inside = folder ? nested && focusedFolder : focusedFolder;
        parent = inside ? m_positions->keyOf(focused).toInt() : m_positions->keyOf(focused.parent()).toInt();
    }
    // The parent is handed over through NewParentID and not among the field values below, so it is
    // set before append() starts the row.
    m_dm.NewParentID = parent;
    db::Table &positions = *m_dm.tbl_b_lim;
    positions.append();
    positions.setValue(QStringLiteral("ISFOLDER"), folder ? dir::FolderMark : QStringLiteral("S"));
    positions.setValue(QStringLiteral("B_Name"),
                       folder ? QStringLiteral("Новая группа") : QStringLiteral("Новая позиция"));
    int result = QDialog::Rejected;
    try {
        TfmSelectNop_B dialog(m_dm, this);
        if (positionArticleChooser)
            dialog.chooseArticle = positionArticleChooser;
        // A position goes straight to the choice of its article before the dialog itself opens; a
        // group skips this step.
        if (!folder)
            dialog.aSelectNopExecute();
        result = runDialog(dialog);
    } catch (...) {
        // An exception must not leave the table with a half-made row in edit mode, so the row is
        // dropped before the error travels on. isEditing() is asked first because the edit may
        // have ended already.
        if (positions.isEditing())
            positions.cancel();
        throw;
    }
    if (result == QDialog::Accepted && positions.isEditing())
        positions.post();
    else if (positions.isEditing())
        positions.cancel();
    // The id is read after the post, when the row has been saved, and is then used to focus it in
    // the tree. The click handler is called by hand so the window follows the new focus.
    if (result == QDialog::Accepted) {
        const int id = currentPositionId();
        focusPosition(id);
        DBTreeListClick();
    }
}

void TfmBudjet::b_newFolderExecute()
{
    insertPosition(true, false);
}

void TfmBudjet::b_newSubFolderExecute()
{
    insertPosition(true, true);
}

// Passing false for nested does not keep the position out of a focused group: for positions
// insertPosition() looks only at whether the focused row is a folder.
void TfmBudjet::b_newObjectExecute()
{
    insertPosition(false, false);
}

// Opens the same dialog as insertPosition(), but on the existing current row, so cancelling gives
// back its old values instead of removing a row.
void TfmBudjet::b_EditPosExecute()
{
    if (currentPositionId() < 1)
        return;
    db::Table &positions = *m_dm.tbl_b_lim;
    // The row may already be in edit mode, for instance from typing in the tree; that edit is then
    // carried on in the dialog.
    if (!positions.isEditing())
        positions.edit();
    int result = QDialog::Rejected;
    try {
        TfmSelectNop_B dialog(m_dm, this);
        if (positionArticleChooser)
            dialog.chooseArticle = positionArticleChooser;
        result = runDialog(dialog);
    } catch (...) {
        if (positions.isEditing())
            positions.cancel();
        throw;
    }
    if (result == QDialog::Accepted && positions.isEditing())
        positions.post();
    // A successful post has ended the edit, so this branch serves the rejected dialog.
    if (positions.isEditing())
        positions.cancel();
    runIfAuto();
    DBTreeListClick();
}

void TfmBudjet::b_Delete_tbl_b_limExecute()
{
    if (currentPositionId() < 1)
        return;
    postPending();
    const QList<int> ids = selectedPositionIds();
    QString question;
    // With none or one row selected the command speaks of the focused row by name; from two on it
    // gives only the count. The key list below uses the same threshold, so what is deleted matches
    // what was asked.
    if (ids.size() < 2) {
        question = currentPositionIsFolder()
                       ? QString(QStringLiteral("ВНИМАНИЕ! Удалить группу: ") + positionText("txtFullName") +
                                 QStringLiteral("?\nВложенные объекты НЕ УДАЛЯЮТСЯ."))
                       : QString(QStringLiteral("ВНИМАНИЕ! Удалить позицию: ") + positionText("txtFullName") +
                                 QLatin1Char('?'));
    } else {
        question = QStringLiteral("Удалить выделенные объекты? Выделено [") + QString::number(ids.size()) +
                   QLatin1Char(']');
    }
    if (msg::okCancel(question) != ui::PromptButton::Ok)
        return;
    {
        TSaveCursor busy;
        QList<qint64> keys;
        // Below two selected rows the key comes from the focused row, not from the selection list,
        // just as in the question.
        for (const int id : ids.size() < 2 ? QList<int>{currentPositionId()} : ids)
            keys << id;
        // The deletion goes straight to the database, past the table object, so the table has to
        // be refreshed before the tree can show the result.
        budgetdata::DeletePositions(m_dm.database(), keys);
        m_dm.tbl_b_lim->refresh();
    }
    // One row or several: the figures follow when they are kept current.
    runIfAuto();
    DBTreeListClick();
    updateFooter();
}

// ------------------------------------------------------------------ copy buffer

void TfmBudjet::aCopyToBufferExecute()
{
    if (currentPositionId() < 1)
        return;
    TSaveCursor busy;
    const QList<int> ids = selectedPositionIds();
    // The chosen rows as text, as the tree shows them.
    QStringList lines;
    // The map holds each row's place in the whole tree from top to bottom, starting at 0, and not
    // its depth: the third row gets 2. It travels with each copy as part of its node for
    // PasteCopies.
    const QList<QModelIndex> order = m_positions->rowsInTreeOrder();
    QHash<QString, int> levels;
    for (int i = 0; i < order.size(); ++i)
        levels.insert(m_positions->keyOf(order[i]).toString(), i);
    m_buffer.clear();
    // Read from the database and not from the tree cells, so the copies carry stored values. The
    // column numbers used below, 0 to 12, follow the order of this SELECT.
    db::Statement row(
        m_dm.database(),
        QStringLiteral("SELECT \"Id_Parent\", \"ISFOLDER\", \"B_check\", \"B_Name\", \"B_id_Nop\", "
                       "\"B_lim_type\", \"B_lim_ValuePlus\", \"B_lim_ValueMinus\", \"B_fact_ValuePlus\", "
                       "\"B_fact_ValueMinus\", \"B_fact_PercentPlus\", \"B_fact_PercentMinus\", \"B_memo\" "
                       "FROM \"b_lim\" WHERE \"B_id\" = ?"));
    for (const int id : ids) {
        row.reset();
        row.bind(1, id);
        // An id without a row in the table adds neither a copy nor a line of text, which keeps
        // buffer and clipboard in step.
        if (!row.step())
            continue;
        CopiedPosition copy;
        // A NULL parent is taken as 0, the same number the paste uses for the top level.
        copy.node = {id, row.isNull(0) ? 0 : row.int64(0), levels.value(QString::number(id), 0)};
        copy.folder = row.text(1);
        copy.check = row.isNull(2) ? 0 : int(row.int64(2));
        copy.name = row.text(3);
        copy.article = row.isNull(4) ? 0 : int(row.int64(4));
        copy.limitType = row.isNull(5) ? 0 : int(row.int64(5));
        copy.limitPlus = row.value(6);
        copy.limitMinus = row.value(7);
        copy.factPlus = row.value(8);
        copy.factMinus = row.value(9);
        // Percentages are rounded already here, limits only when they are inserted, and the
        // computed amounts are carried over unrounded.
        copy.percentPlus = rounded(row.value(10));
        copy.percentMinus = rounded(row.value(11));
        copy.memo = row.text(12);
        m_buffer.push_back(copy);
        const QModelIndex index = m_positions->indexOfKey(id);
        QStringList cells;
        // Hidden columns are left out. Cells are joined by tabs and rows by line breaks, so the
        // text can be pasted into a spreadsheet as a table.
        for (int column = 0; column < m_positions->columnCount(); ++column)
            if (!DBTreeList->isColumnHidden(column))
                cells << index.siblingAtColumn(column).data().toString();
        lines << cells.join(QLatin1Char('\t'));
    }
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    selectPositions(ids);
    aPasteRec->setEnabled(!m_buffer.empty());
    aClearBuf->setEnabled(!m_buffer.empty());
}

// Writes copied rows into the current budget under target; both the paste and the wizard end here.
// The budget comes from the window and not from the copies, so rows copied in one budget can be
// inserted into another.
void TfmBudjet::insertCopies(const std::vector<CopiedPosition> &rows, int target)
{
    const int budgetId = currentBudgetId();
    if (budgetId < 1 || rows.empty())
        return;
    // The map points into rows, so the vector must stay alive and unchanged until PasteCopies has
    // returned.
    QHash<qint64, const CopiedPosition *> byId;
    std::vector<budgetrules::CopiedNode> nodes;
    for (const CopiedPosition &row : rows) {
        byId.insert(row.node.id, &row);
        nodes.push_back(row.node);
    }
    db::Database &database = m_dm.database();
    int last = 0;
    {
        // All copies go into one transaction and the commit follows the last insert, so an error
        // on the way does not commit part of a group.
        db::Transaction transaction(database);
        db::Statement insert(
            database,
            QStringLiteral(
                "INSERT INTO \"b_lim\" (\"Id_Parent\", \"Budget_id\", \"ISFOLDER\", \"B_check\", \"B_Name\", "
                "\"B_id_Nop\", \"B_lim_type\", \"B_lim_ValuePlus\", \"B_lim_ValueMinus\", "
                "\"B_fact_ValuePlus\", \"B_fact_ValueMinus\", \"B_fact_PercentPlus\", "
                "\"B_fact_PercentMinus\", \"B_memo\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // PasteCopies supplies the parent for each row and gets the new key back, which lets
        // children follow their copied group: if group 5 is stored as 40, its child can be
        // inserted with parent 40.
        budgetrules::PasteCopies(nodes, target, [&](const budgetrules::CopiedNode &node, qint64 parent) {
            const CopiedPosition &row = *byId.value(node.id);
            insert.reset();
            // The fourteen values must stay in the order of the column list above. Limits pass
            // through limit(), so the saving rule holds for copies too.
            insert.bindAll(db::Params{parent, budgetId, row.folder, row.check, row.name, row.article,
                                      row.limitType, limit(row.limitPlus), limit(row.limitMinus),
                                      row.factPlus, row.factMinus, rounded(row.percentPlus),
                                      rounded(row.percentMinus), row.memo});
            insert.step();
            last = int(database.lastInsertId());
            return qint64(last);
        });
        transaction.commit();
    }
    m_dm.tbl_b_lim->refresh();
    // last is the key of the row inserted last; it stays 0 when nothing was inserted, and the
    // focus is then left alone.
    if (last > 0)
        focusPosition(last);
}

void TfmBudjet::aPasteRecExecute()
{
    if (m_buffer.empty())
        return;
    postPending();
    const QModelIndex focused = DBTreeList->currentIndex();
    int target = 0;
    // A focused group receives the copies; a focused position gets them beside it, under its own
    // parent. With no focus they go to the top level, 0. The buffer is kept, so the same rows can
    // be pasted again.
    if (focused.isValid())
        target = m_positions->isFolder(focused) ? m_positions->keyOf(focused).toInt()
                                                : m_positions->keyOf(focused.parent()).toInt();
    {
        // Covers only the insertion and its refresh; the block ends before the recalculation and
        // the footer update.
        db::ControlsDisabler quiet(*m_dm.tbl_b_lim);
        insertCopies(m_buffer, target);
    }
    runIfAuto();
    DBTreeListClick();
    updateFooter();
}

void TfmBudjet::aClearBufExecute()
{
    // Empties the window's own buffer only; the text placed on the system clipboard remains.
    m_buffer.clear();
    aPasteRec->setEnabled(false);
    aClearBuf->setEnabled(false);
}

// ------------------------------------------------------------------ the selection

void TfmBudjet::changeSelection(SelectionChange change)
{
    if (currentPositionId() < 1)
        return;
    postPending();
    TSaveCursor busy;
    // Selection and focus are noted before the write, because both are set again after the table
    // has been refreshed.
    const QList<int> ids = selectedPositionIds();
    const int current = currentPositionId();
    QString field;
    int value = 0;
    // Each change comes down to one column and one number, so a single UPDATE serves them all. The
    // limit types are written as 0 computed, 1 constant and 2 percent.
    switch (change) {
    case SelectionChange::Computed:
    case SelectionChange::Constant:
    case SelectionChange::Percent:
        field = QStringLiteral("B_lim_type");
        value = change == SelectionChange::Computed ? 0 : change == SelectionChange::Constant ? 1 : 2;
        break;
    // value keeps its initial 0, so a cleared article is stored as 0 and not NULL.
    // aPasteOnlyValueExecute() skips such rows through its "B_id_Nop" > 0 condition.
    case SelectionChange::ClearArticle:
        field = QStringLiteral("B_id_Nop");
        break;
    case SelectionChange::CheckOn:
    case SelectionChange::CheckOff:
        field = QStringLiteral("B_check");
        value = change == SelectionChange::CheckOn ? 1 : 0;
        break;
    }
    {
        db::Transaction transaction(m_dm.database());
        // A column name cannot be bound as a parameter, so it is put into the text; it comes only
        // from the fixed strings above.
        db::Statement write(m_dm.database(),
                            QStringLiteral("UPDATE \"b_lim\" SET \"%1\" = ? WHERE \"B_id\" = ?").arg(field));
        for (const int id : ids) {
            write.reset();
            write.bindAll(db::Params{value, id});
            write.step();
        }
        transaction.commit();
    }
    m_dm.tbl_b_lim->refresh();
    focusPosition(current);
    selectPositions(ids);
    DBTreeListClick();
}

// Turns the computed figures of the selected positions into their limits, then recalculates
// whether or not the automatic box is ticked.
void TfmBudjet::aPasteOnlyValueExecute()
{
    if (currentPositionId() < 1)
        return;
    postPending();
    const QList<int> ids = selectedPositionIds();
    const int current = currentPositionId();
    {
        TSaveCursor busy;
        db::Database &database = m_dm.database();
        db::Transaction transaction(database);
        db::Statement read(
            database, QStringLiteral("SELECT \"B_lim_type\", \"B_fact_ValuePlus\", \"B_fact_ValueMinus\", "
                                     "\"B_fact_PercentPlus\", \"B_fact_PercentMinus\" FROM \"b_lim\" "
                                     "WHERE \"B_id\" = ? AND \"B_id_Nop\" > 0"));
        db::Statement write(database, QStringLiteral("UPDATE \"b_lim\" SET \"B_lim_ValuePlus\" = ?, "
                                                     "\"B_lim_ValueMinus\" = ? WHERE \"B_id\" = ?"));
        for (const int id : ids) {
            read.reset();
            read.bind(1, id);
            // No result means the row has no article, as with groups or cleared positions, and its
            // limits stay as they are.
            if (!read.step())
                continue;
            // A NULL type counts as 0, which is neither of the two types accepted next, so the row
            // is passed over.
            const int type = read.isNull(0) ? 0 : int(read.int64(0));
            if (type != budgetrules::Constant && type != budgetrules::PercentOfGroup)
                continue;
            // Points at the first of two neighbouring result columns: a constant limit takes the
            // amounts in 1 and 2, a percentage limit the percentages in 3 and 4.
            const int first = type == budgetrules::Constant ? 1 : 3;
            const QVariant plus = limit(read.value(first));
            const QVariant minus = limit(read.value(first + 1));
            write.reset();
            write.bindAll(db::Params{plus, minus, id});
            write.step();
        }
        transaction.commit();
    }
    // The figures follow the new limits; a second run would give the same.
    aRunVauesExecute(true);
    focusPosition(current);
    selectPositions(ids);
}

// ------------------------------------------------------------------ wizard and print

void TfmBudjet::aMasterInsertExecute()
{
    postPending();
    if (currentBudgetId() < 1 || currentBudgetIsFolder())
        return;
    // Index and caption are noted while the page is still in the tab control; they are needed to
    // put it back in the same place.
    const int pageIndex = cxPageControl2->indexOf(positionPage);
    const QString pageText = cxPageControl2->tabText(pageIndex);
    {
        // The wizard hands its rows to this callback, which looks up the focus at that moment, so
        // they land where the user stands in the tree then. The target rule is the one used for
        // pasting.
        TfmBudMaster wizard(this, m_dm, b_Delete_tbl_b_lim, [this](const std::vector<CopiedPosition> &rows) {
            if (currentBudgetId() < 1)
                return;
            const QModelIndex focused = DBTreeList->currentIndex();
            int target = 0;
            if (focused.isValid())
                target = positionModel()->isFolder(focused)
                             ? positionModel()->keyOf(focused).toInt()
                             : positionModel()->keyOf(focused.parent()).toInt();
            db::ControlsDisabler quiet(*m_dm.tbl_b_lim);
            insertCopies(rows, target);
        });
        // Made after the wizard, so it ends first: the page comes home
        // before the wizard and its panels are gone, also on failure.
        struct PutBack {
            TfmBudjet *window;
            int index;
            QString text;
            ~PutBack()
            {
                // The page must be inserted before its index can be made current.
                window->cxPageControl2->insertTab(index, window->positionPage, text);
                window->cxPageControl2->setCurrentIndex(index);
                window->aMasterInsert->setVisible(true);
            }
        } putBack{this, pageIndex, pageText};
        // The wizard's own command is hidden while it runs, and PutBack shows it again. PutBack
        // exists before the page is moved, so a failure in placePositions() also brings the page
        // back.
        aMasterInsert->setVisible(false);
        wizard.placePositions(positionPage);
        runDialog(wizard);
    }
    // Runs after the block, when the page is home again and the wizard is gone, whatever the
    // dialog's result was.
    runIfAuto();
}

void TfmBudjet::aPrintExecute()
{
    // Without an installed hook, or without a current budget, the command quietly does nothing.
    if (!PrintHook || currentBudgetId() < 1)
        return;
    // Builds a heading of the form "Бюджет: type (currency), date", with today's date and not one
    // from the budget.
    const QString title =
        QStringLiteral("Бюджет: ") + m_dm.tblBudget->fieldByName(QStringLiteral("txtTypeBudget")).asString() +
        QStringLiteral(" (") + m_dm.tblBudget->fieldByName(QStringLiteral("txtCurrency")).asString() +
        QStringLiteral("), ") + ShortDateText(QDate::currentDate());
    PrintHook(DBTreeList, title);
}
