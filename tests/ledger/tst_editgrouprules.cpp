// Group edit on a real data folder: shared and differing fields, which rows
// take part, the confirmation rule, and applying the changes.
#include "EditGroupRules.h"
#include "TestRegistry.h"
#include "helper_operationentry.h"

#include <QtTest>
#include <sqlite3.h>

using namespace editgroup;

// Most tests follow the command's path: collectRows() sorts out the rows and marks each field
// Shared or Differs, change() marks a field for writing, and applyGroupEdit() writes the marked
// fields to the given rows.
class TestEditGroupRules : public QObject {
    Q_OBJECT
private slots:
    void confirmationRule();
    void collectSkipsTransfersPostingsAndLockedRows();
    void applyNetsAndKeepsUnchangedFields();
    void currencyChangeRatesEachRowOnItsDate();
    void dateBeforeLockIsRefused();
    void projectBalancesWrittenOncePerProject();
    void collectPreparesOneReadForAllRows();
};

void TestEditGroupRules::confirmationRule()
{
    GroupEditState untouched;
    QVERIFY(!untouched.needsConfirmation());
    GroupEditState plan;
    plan.planItem = 1;
    QVERIFY(plan.needsConfirmation());
    // Taking a change back restores the field's state but not the need to ask: once touched, the
    // group still needs confirmation. The comment box below behaves the same way when checked and
    // unchecked.
    GroupEditState reverted;
    reverted.change(GroupField::Schet);
    reverted.revert(GroupField::Schet);
    QVERIFY(reverted.needsConfirmation());
    QCOMPARE(reverted.state(GroupField::Schet), FieldState::Shared);
    GroupEditState comment;
    comment.setCommentChecked(true);
    comment.setCommentChecked(false);
    QVERIFY(comment.needsConfirmation());
    QVERIFY(!comment.commentChecked());
    QCOMPARE(groupCaption(3), QStringLiteral("Свойства группы из 3 сделок (назначение параметров)"));
}

void TestEditGroupRules::collectSkipsTransfersPostingsAndLockedRows()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Еда"));
    const int card = f.addAccount(QStringLiteral("Карта"));
    // Operations dated before this moment are locked. The rows added with the fixture's default
    // date lie after it.
    f.setLock(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    OperationEntryFixture::Operation o;
    o.article = article;
    o.out = 10;
    const qint64 a = f.addOperation(o);
    o.account = card;
    const qint64 b = f.addOperation(o);
    // Each of the next three rows has exactly one reason to be left out: a transfer link, a
    // posting number, then a date before the lock. The previous reason is reset each time, so that
    // one rule can't hide another.
    o.isMove = a;
    const qint64 transfer = f.addOperation(o);
    o.isMove = 0;
    o.posting = 5;
    const qint64 posting = f.addOperation(o);
    o.posting = 0;
    o.date = QDateTime(QDate(2023, 12, 1), QTime(9, 0));
    const qint64 locked = f.addOperation(o);

    // All five rows are offered, with the first as the focused row; the order of those kept is
    // preserved.
    const GroupSelection selection = collectRows(f.dm(), {a, b, transfer, posting, locked}, a);
    QCOMPARE(selection.ids, (QList<qint64>{a, b}));
    // The two kept rows differ only in account, so just that field is marked Differs.
    QCOMPARE(selection.state.state(GroupField::Schet), FieldState::Differs);
    QCOMPARE(selection.state.state(GroupField::ID_NOP), FieldState::Shared);
    QCOMPARE(selection.state.state(GroupField::OUT), FieldState::Shared);
    QCOMPARE(selection.shared.out, 10.0);
    QCOMPARE(selection.shared.article, article);
    // Rows that differ are not an edit, so a freshly collected state needs no confirmation.
    QVERIFY(!selection.state.needsConfirmation());
}

void TestEditGroupRules::applyNetsAndKeepsUnchangedFields()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Прочее"));
    const int card = f.addAccount(QStringLiteral("Карта"));
    OperationEntryFixture::Operation o;
    o.article = article;
    o.out = 30;
    const qint64 a = f.addOperation(o);
    o.out = 45;
    const qint64 b = f.addOperation(o);

    GroupEditState state;
    // Setting a value alone does not mark it; change() does. The value may therefore stay in the
    // state without being written, as with the account below.
    state.values.in = 100;
    state.change(GroupField::IN);
    state.values.account = card;
    state.change(GroupField::Schet);
    state.revert(GroupField::Schet); // chosen, then taken back: not applied
    state.planItem = 1;
    state.comment = QStringLiteral("общий");
    state.setCommentChecked(true);
    const ApplyResult result = applyGroupEdit(f.dm(), {a, b}, state);
    QVERIFY(!result.refusal);
    QCOMPARE(result.written, 2);
    // A column name can't be bound as an SQL parameter, so it is put into the text, while the row
    // ID is bound.
    const auto value = [&](const char *field, qint64 id) {
        return f.scalar(
            QStringLiteral("SELECT \"%1\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?").arg(QLatin1String(field)),
            {id});
    };
    // The new income is netted against each row's own expense: 100 - 30 = 70 here and 100 - 45 =
    // 55 for the second row. The expense becomes 0.
    QCOMPARE(value("IN", a).toDouble(), 70.0);
    QCOMPARE(value("OUT", a), QVariant(0.0));
    QCOMPARE(value("IN", b).toDouble(), 55.0);
    // Both rows keep account 1, although the card's ID is still held in the state's values.
    QCOMPARE(value("Schet", a).toInt(), 1);
    QCOMPARE(value("PLAN_IND", b).toInt(), 1);
    QCOMPARE(value("MEMO", b).toString(), QStringLiteral("общий"));
    QVERIFY(!value("GUID", a).toString().isEmpty()); // stamped by the operation rules

    // A negative income is dropped, not moved to the expense.
    GroupEditState negative;
    // This row now has an income of 70. Had the -5 been moved across, the expense would read 5.
    negative.values.in = -5;
    negative.change(GroupField::IN);
    applyGroupEdit(f.dm(), {a}, negative);
    QCOMPARE(value("IN", a), QVariant(0.0));
    QCOMPARE(value("OUT", a), QVariant(0.0));
}

void TestEditGroupRules::currencyChangeRatesEachRowOnItsDate()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Поездки"));
    // A row takes the latest rate dated on or before its own day. 15 January gets 30 from 1
    // January, and 29 February gets 31.25, since the rate of 1 March is still ahead.
    f.addRate(2, QDate(2024, 1, 1), 30.0);
    f.addRate(2, QDate(2024, 2, 1), 31.25);
    f.addRate(2, QDate(2024, 3, 1), 33.0);
    OperationEntryFixture::Operation o;
    o.article = article;
    o.out = 10;
    o.date = QDateTime(QDate(2024, 1, 15), QTime(10, 0));
    const qint64 january = f.addOperation(o);
    o.date = QDateTime(QDate(2024, 2, 29), QTime(23, 0));
    const qint64 february = f.addOperation(o);
    GroupEditState state;
    state.values.currency = 2;
    state.change(GroupField::Valuta);
    applyGroupEdit(f.dm(), {january, february}, state);
    const auto rate = [&](qint64 id) {
        return f.scalar(QStringLiteral("SELECT \"Curs\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {id})
            .toDouble();
    };
    QCOMPARE(rate(january), 30.0);
    QCOMPARE(rate(february), 31.25);
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"Valuta\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {february})
                 .toInt(),
             2);

    // Changing the date and the currency together rates on the new date.
    state.values.date = QDateTime(QDate(2024, 3, 2), QTime(9, 0));
    // The currency is still marked as changed from the first pass, so both fields apply. On 2
    // March the latest rate is 33, where the row's old January date would give 30 again.
    state.change(GroupField::DATE_M);
    applyGroupEdit(f.dm(), {january}, state);
    QCOMPARE(rate(january), 33.0);
}

void TestEditGroupRules::dateBeforeLockIsRefused()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Налоги"));
    f.setLock(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    OperationEntryFixture::Operation o;
    o.article = article;
    o.out = 10;
    const qint64 a = f.addOperation(o);
    const qint64 b = f.addOperation(o);
    GroupEditState state;
    state.values.date = QDateTime(QDate(2024, 2, 1), QTime(9, 0));
    state.change(GroupField::DATE_M);
    // This change would be acceptable by itself. It is added to show that a refused date stops the
    // whole edit, not only the date field.
    state.values.out = 99;
    state.change(GroupField::OUT);
    const ApplyResult result = applyGroupEdit(f.dm(), {a, b}, state);
    QVERIFY(result.refusal);
    QCOMPARE(result.written, 0);
    // The two expenses of 10 remain. Had the new expense been written, the total would be 198.
    QCOMPARE(f.scalar(QStringLiteral("SELECT TOTAL(\"OUT\") FROM \"NOpM\"")).toDouble(), 20.0);
}

// Rows moved from one project to another leave each with the balance of the
// rows it holds after the edit, and each project's balance is written once
// for the whole group, not once for every row saved; the operations' table
// is opened once, each row read through it in turn.
void TestEditGroupRules::projectBalancesWrittenOncePerProject()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Прочее"));
    const int repair = f.addProject(QStringLiteral("Ремонт"));
    const int dacha = f.addProject(QStringLiteral("Дача"));
    OperationEntryFixture::Operation o;
    o.article = article;
    o.project = repair;
    QList<qint64> moved;
    for (const double out : {10.0, 20.0, 30.0, 40.0}) {
        o.out = out;
        moved << f.addOperation(o);
    }
    // This income row is not in the moved list, so the first project keeps something to balance
    // after the edit.
    o.out = 0;
    o.in = 500; // stays with "Ремонт"
    f.addOperation(o);
    o.project = dacha;
    o.in = 0;
    o.out = 7;
    f.addOperation(o);

    // Statements run: the projects' balances written, and the lookups of a
    // table's layout (made as a table is opened).
    struct Counts {
        int balanceWrites = 0;
        int layoutLookups = 0;
    } counts;
    // Tracing starts after the setup, so the fixture's own inserts aren't counted. The callback is
    // a plain C function pointer and the lambda can't capture; the counters reach it through the
    // context pointer.
    sqlite3_trace_v2(
        f.database().handle(), SQLITE_TRACE_STMT,
        [](unsigned, void *counts, void *statement, void *) {
            const QByteArray sql(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
            auto *c = static_cast<Counts *>(counts);
            // The comparison adds 1 when true and 0 when false.
            c->balanceWrites += sql.startsWith("UPDATE \"Dolg\"");
            c->layoutLookups += sql.contains("sqlite_master");
            return 0;
        },
        &counts);
    GroupEditState state;
    state.values.project = dacha;
    // The project is changed through this field.
    state.change(GroupField::SysTag1);
    const ApplyResult result = applyGroupEdit(f.dm(), moved, state);
    // Tracing stops before the queries below, so they don't add to the counts, and before the
    // local counters go out of scope.
    sqlite3_trace_v2(f.database().handle(), 0, nullptr, nullptr);
    QCOMPARE(result.written, 4);
    // One write for the project left and one for the project joined, however many rows moved.
    QCOMPARE(counts.balanceWrites, 2);
    QCOMPARE(counts.layoutLookups, 1); // the operations' table opened once for the group
    const auto balance = [&](int project) {
        return f.scalar(QStringLiteral("SELECT \"SUM_Value\" FROM \"Dolg\" WHERE \"Id_Dolg\" = ?"), {project})
            .toDouble();
    };
    // A balance is income less expense. The first project had 500 - 100 and keeps 500; the second
    // had -7 and takes over expenses of 10 + 20 + 30 + 40, giving -107.
    QCOMPARE(balance(repair), 500.0);
    QCOMPARE(balance(dacha), -107.0);
}

// A selection may hold a year of rows: they are read by one prepared
// statement, run once for each (the focused row's included), and compared
// as before.
void TestEditGroupRules::collectPreparesOneReadForAllRows()
{
    OperationEntryFixture f;
    OperationEntryFixture::Operation o;
    o.article = f.addArticle(QStringLiteral("Прочее"));
    QList<qint64> ids;
    // The comma operator sets the expense before the row is added. Only the fourth row, at 8,
    // differs from the others.
    for (const double out : {5.0, 5.0, 5.0, 8.0, 5.0})
        ids << (o.out = out, f.addOperation(o));

    int prepared = 0;
    sqlite3_trace_v2(
        f.database().handle(), SQLITE_TRACE_STMT,
        [](unsigned, void *prepared, void *statement, void *) {
            auto *handle = static_cast<sqlite3_stmt *>(statement);
            // The column name picks out the row reads. SQLite traces a statement before raising
            // its run counter, so 0 marks a first run: a statement reused for five rows counts
            // once, five separately prepared ones would count five times. The last argument, 0,
            // leaves the counter as it is.
            if (QByteArray(sqlite3_sql(handle)).contains("\"id_PrvList\"") &&
                sqlite3_stmt_status(handle, SQLITE_STMTSTATUS_RUN, 0) == 0)
                ++*static_cast<int *>(prepared);
            return 0;
        },
        &prepared);
    // The focused row is one of the five, and its read must go through the same statement.
    const GroupSelection selection = collectRows(f.dm(), ids, ids.first());
    sqlite3_trace_v2(f.database().handle(), 0, nullptr, nullptr);
    QCOMPARE(prepared, 1);
    QCOMPARE(selection.ids, ids);
    QCOMPARE(selection.state.state(GroupField::OUT), FieldState::Differs);
    QCOMPARE(selection.state.state(GroupField::ID_NOP), FieldState::Shared);
    // Although the field differs, the value held is that of the focused row, 5, and not the 8.
    QCOMPARE(selection.shared.out, 5.0);
}

LEDGORA_TEST(TestEditGroupRules)
#include "tst_editgrouprules.moc"
