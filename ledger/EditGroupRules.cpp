/*
 * Edits many ledger operations at once, in two passes. The first reads the selected operations,
 * drops those a group edit may not touch and marks the fields whose values disagree with a
 * reference row. The resulting state holds the dialog's choices and comes back with the ids to the
 * second pass, which writes only the fields flagged as changed. That pass goes row by row through
 * its own table on NOpM with the data module's hooks attached, inside one transaction. Both passes
 * consult the edit lock: the first for stored dates, the second for a newly chosen date.
 */
#include "EditGroupRules.h"

#include "DataModule.h"
#include "EditNOpRules.h"
#include "Languageconst.h"

namespace editgroup {

// A field without an entry counts as Shared, so a fresh state applies nothing and the map holds
// only fields that were touched.
FieldState GroupEditState::state(GroupField field) const
{
    const auto it = m_states.find(field);
    return it == m_states.end() ? FieldState::Shared : it->second;
}

// Leaves the changed flag alone: rows that merely differ do not make Save ask for confirmation.
void GroupEditState::setDiffers(GroupField field)
{
    m_states[field] = FieldState::Differs;
}

void GroupEditState::change(GroupField field)
{
    m_states[field] = FieldState::Changed;
    m_changed = true;
}

void GroupEditState::revert(GroupField field)
{
    m_states[field] = FieldState::Shared;
}

// Clearing the box counts as a change too, so Save still asks after it was ticked and unticked.
void GroupEditState::setCommentChecked(bool checked)
{
    m_commentChecked = checked;
    m_changed = true;
}

namespace {

struct RowValues {
    qint64 id = 0;
    qint64 isMove = 0;
    qint64 posting = 0;
    GroupValues values;
};

// The fields a group edit compares, of one operation by its key.
db::Statement rowReader(TDM &dm)
{
    return db::Statement(
        dm.database(),
        QStringLiteral("SELECT \"ID_NOP_M\", \"IsMove\", \"id_PrvList\", \"Schet\", \"DATE_M\", "
                       "\"CLIENT\", \"SysTag1\", \"ID_NOP\", \"IN\", \"OUT\", \"ImageType\", \"Valuta\" "
                       "FROM \"NOpM\" WHERE \"ID_NOP_M\" = :I"));
}

// The column numbers follow the SELECT list in rowReader, so a column added or moved there has to
// be moved here as well. A key that is not in the table gives nullopt.
std::optional<RowValues> readRow(db::Statement &row, qint64 id)
{
    // The statement is reused from row to row. A lookup that found nothing returned without its
    // own reset, so the reset here has to come before the next key is bound.
    row.reset();
    row.bind(QStringLiteral("I"), id);
    if (!row.step())
        return std::nullopt;
    RowValues r;
    r.id = row.int64(0);
    r.isMove = row.int64(1);
    r.posting = row.int64(2);
    r.values.account = int(row.int64(3));
    r.values.date = db::dateTimeFromSql(row.text(4));
    r.values.client = int(row.int64(5));
    r.values.project = int(row.int64(6));
    r.values.article = int(row.int64(7));
    r.values.in = row.real(8);
    r.values.out = row.real(9);
    r.values.imageType = int(row.int64(10));
    r.values.currency = int(row.int64(11));
    row.reset(); // no read stays open between the rows (the progress window runs events)
    return r;
}

} // namespace

// Compares every accepted row with one reference and records only the disagreements. With accounts
// 1 and 2 in the rows and the focus on the first, Schet becomes Differs while the value offered
// stays 1.
GroupSelection collectRows(TDM &dm, const QList<qint64> &selected, qint64 focused, const RowsWalked &walked)
{
    GroupSelection selection;
    const editnop::EditLock lock = editnop::EditLock::read(dm);
    // One statement reads every row: a selection may hold a year of rows.
    db::Statement reader = rowReader(dm);
    // The focused row is read without the filter below, so a transfer or a locked row can still
    // supply the reference values although its id is not taken.
    std::optional<RowValues> reference = focused > 0 ? readRow(reader, focused) : std::nullopt;
    std::vector<RowValues> rows;
    const int total = int(selected.size());
    for (int i = 0; i < total; ++i) {
        const qint64 id = selected[i];
        if (walked)
            walked(i, total);
        std::optional<RowValues> row = readRow(reader, id);
        // Rows that vanished, transfers, posting rows and locked rows drop out here, so ids can be
        // shorter than the selection.
        if (!row || row->isMove > 0 || row->posting > 0 || lock.covers(row->values.date))
            continue;
        rows.push_back(*row);
        selection.ids.append(id);
    }
    if (!reference && !rows.empty())
        reference = rows.front();
    // No focused row and no accepted row: the result has no ids and keeps the default values.
    if (!reference)
        return selection;
    const GroupValues &ref = reference->values;
    selection.shared = ref;
    GroupEditState &state = selection.state;
    for (const RowValues &row : rows) {
        const GroupValues &v = row.values;
        if (v.account != ref.account)
            state.setDiffers(GroupField::Schet);
        if (v.date != ref.date)
            state.setDiffers(GroupField::DATE_M);
        if (v.client != ref.client)
            state.setDiffers(GroupField::CLIENT);
        if (v.project != ref.project)
            state.setDiffers(GroupField::SysTag1);
        if (v.article != ref.article)
            state.setDiffers(GroupField::ID_NOP);
        if (v.in != ref.in)
            state.setDiffers(GroupField::IN);
        if (v.out != ref.out)
            state.setDiffers(GroupField::OUT);
        if (v.imageType != ref.imageType)
            state.setDiffers(GroupField::ImageType);
        if (v.currency != ref.currency)
            state.setDiffers(GroupField::Valuta);
    }
    // The editors start from the reference values even for fields marked Differs; the state, not
    // the value, decides what gets written.
    state.values = ref;
    return selection;
}

QString groupCaption(int count)
{
    return tx::lg_GrougEditWarn1() + QStringLiteral(" ") + QString::number(count) + QStringLiteral(" ") +
           tx::lg_GrougEditWarn2();
}

QString saveQuestion()
{
    return QStringLiteral(
        "\nВНИМАНИЕ! Сохранение изменений для всех выбранных объектов!\n\n[Да] - сохранить "
        "изменения;\n[Нет] - не сохранять изменений;\n[Отмена] - вернуться к редактированию.\n");
}

QString lockedDateText()
{
    return QStringLiteral("Дата раньше даты запрета редактирования! Изменения не сохранены.");
}

// Expects ids already filtered by collectRows: the only lock test made here is on the new date.
// The count returned covers rows that were posted, so it is lower than the number of ids when some
// rows are gone.
ApplyResult applyGroupEdit(TDM &dm, const QList<qint64> &ids, const GroupEditState &state,
                           const RowsWalked &walked)
{
    ApplyResult result;
    const auto changed = [&](GroupField field) { return state.state(field) == FieldState::Changed; };
    const GroupValues &v = state.values;
    // Tested before the table and the transaction exist, so a refusal leaves nothing to undo.
    if (changed(GroupField::DATE_M) && editnop::EditLock::read(dm).covers(v.date)) {
        result.refusal = lockedDateText();
        return result;
    }

    // Our own view of the operations, with the data module's rules, so the
    // stamps and the project balances follow as for any edited operation.
    db::Table rows(dm.database(), QStringLiteral("NOpM"));
    rows.setName(QStringLiteral("Table1"));
    rows.beforeEdit = [&dm](db::Dataset &set) { dm.Table1BeforeEdit(set); };
    rows.beforePost = [&dm](db::Dataset &set) { dm.Table1BeforePost(set); };
    rows.afterPost = [&dm](db::Dataset &set) { dm.Table1AfterPost(set); };

    db::Transaction transaction(dm.database());
    // A project's balance is written once, for all its rows saved here.
    TDM::DeferredProjectBalances projectBalances(dm);
    const int total = int(ids.size());
    for (int i = 0; i < total; ++i) {
        const qint64 id = ids[i];
        if (walked)
            walked(i, total);
        // The open table reads the next row through the statement it has.
        rows.setFilter(QStringLiteral("ID_NOP_M = :I"), db::NamedParams{{QStringLiteral("I"), id}});
        rows.setFiltered(true);
        if (!rows.isActive())
            rows.open();
        if (rows.isEmpty())
            continue; // deleted meanwhile
        rows.edit();
        // The plan choice is independent of the field states: 1 sets the flag, 2 clears it and 0
        // leaves each row as it is.
        if (state.planItem == 1)
            rows.setValue(QStringLiteral("PLAN_IND"), 1);
        else if (state.planItem == 2)
            rows.setValue(QStringLiteral("PLAN_IND"), 0);
        if (changed(GroupField::Schet))
            rows.setValue(QStringLiteral("Schet"), v.account);
        // Has to come before the currency, whose rate is looked up for the DATE_M the row holds by
        // then. With both changed, the rate is that of the new date.
        if (changed(GroupField::DATE_M))
            rows.setValue(QStringLiteral("DATE_M"), v.date);
        if (changed(GroupField::ImageType))
            rows.setValue(QStringLiteral("ImageType"), v.imageType);
        if (changed(GroupField::Valuta)) {
            // The rate follows the new currency, on the row's own date.
            rows.setValue(QStringLiteral("Valuta"), v.currency);
            rows.setValue(QStringLiteral("Curs"),
                          dm.GetRateOnDate(v.currency, rows.fieldByName(QStringLiteral("DATE_M")).asDate()));
        }
        if (changed(GroupField::CLIENT))
            rows.setValue(QStringLiteral("CLIENT"), v.client);
        if (changed(GroupField::SysTag1))
            rows.setValue(QStringLiteral("SysTag1"), v.project);
        if (changed(GroupField::ID_NOP))
            rows.setValue(QStringLiteral("ID_NOP"), v.article);
        if (changed(GroupField::IN))
            rows.setValue(QStringLiteral("IN"), v.in);
        if (changed(GroupField::OUT))
            rows.setValue(QStringLiteral("OUT"), v.out);
        // An empty comment with the box ticked is written too and replaces the row's memo.
        if (state.commentChecked())
            rows.setValue(QStringLiteral("MEMO"), state.comment);
        // Both sides are read back from the row, so the side the user left alone takes part. A row
        // with IN 100 that is given OUT 30 ends as IN 70, OUT 0.
        if (changed(GroupField::IN) || changed(GroupField::OUT)) {
            const editnop::NettedAmounts netted = editnop::netAmounts(
                rows.fieldByName(QStringLiteral("IN")).asDouble(),
                rows.fieldByName(QStringLiteral("OUT")).asDouble(), editnop::NettingPolicy::DropNegative);
            rows.setValue(QStringLiteral("IN"), netted.in);
            rows.setValue(QStringLiteral("OUT"), netted.out);
        }
        rows.post();
        ++result.written;
    }
    // The deferred balances are written before the commit, so they belong to the same transaction
    // as the rows they sum up.
    projectBalances.write();
    transaction.commit();
    // The writes went through a separate table, so the module's own view is reread, unless an edit
    // is in progress there.
    if (dm.Table1 && dm.Table1->isActive() && !dm.Table1->isEditing())
        dm.Table1->refresh();
    return result;
}

} // namespace editgroup
