// Receipt lines on a real data folder: the total, adding to a new operation
// (saved with its first line), the comment, clearing, and the edit lock.
#include "EditNOpRules.h"
#include "Languageconst.h"
#include "Refusal.h"
#include "ScriptedPrompt.h"
#include "SplitRules.h"
#include "TestRegistry.h"
#include "helper_operationentry.h"

#include <QtTest>
#include <memory>

using namespace editnop;

// Each slot builds its own OperationEntryFixture, so checks that count a whole table, such as one
// row in NOpM, see only what that slot stored. The session is created after editOperation or
// newOperation has chosen the current operation, and ReceiptLines is then built on that session.
class TestSplitRules : public QObject {
    Q_OBJECT
private slots:
    void totalIntoExpense();
    void firstLineSavesNewOperationAndCancelRemovesBoth();
    void linesOfStoredOperationSurviveCancel();
    void addRefusesFolderAndDropsDeclinedLine();
    void commentAndClear();
    void lockedOperationKeepsItsLines();
};

void TestSplitRules::totalIntoExpense()
{
    OperationEntryFixture f;
    const int a = f.addArticle(QStringLiteral("Сыр"));
    const int b = f.addArticle(QStringLiteral("Чай"));
    OperationEntryFixture::Operation o;
    o.article = a;
    o.in = 5;
    const qint64 id = f.addOperation(o);
    // The lines come to 3.333 * 2 + 1.005 * 1 = 7.671, and the total is 7.67. Rounding each line
    // up to the cent first would give 6.67 + 1.01 = 7.68, so the figures tell the two ways apart.
    f.addLine(id, a, 3.333, 2);
    f.addLine(id, b, 1.005, 1);
    QCOMPARE(ReceiptTotal(f.database(), int(id)), 7.67);
    // An operation id without lines totals zero instead of failing.
    QCOMPARE(ReceiptTotal(f.database(), 999), 0.0);
    f.editOperation(id);
    OperationEditSession session(f.dm());
    ReceiptLines lines(f.dm(), session);
    // The operation starts as an income of 5. With false the total goes to OUT and the old income
    // must disappear, or the operation would count on both sides.
    QVERIFY(lines.TotalToAmount(false));
    QCOMPARE(session.row().value(QStringLiteral("OUT")).toDouble(), 7.67);
    QCOMPARE(session.row().value(QStringLiteral("IN")).toDouble(), 0.0);
    QVERIFY(lines.TotalToAmount(true));
    QCOMPARE(session.row().value(QStringLiteral("IN")).toDouble(), 7.67);
}

void TestSplitRules::firstLineSavesNewOperationAndCancelRemovesBoth()
{
    OperationEntryFixture f;
    // The 45.5 given to the article is what AddLine is expected to copy into the Pay field of the
    // new line, with a CountPay of 1.
    const int article = f.addArticle(QStringLiteral("Овощи"), 3, 45.5);
    f.reopen();
    f.newOperation();
    OperationEditSession session(f.dm());
    ReceiptLines lines(f.dm(), session);
    // A line refers to its operation by Id_NOP_M, which a new operation doesn't have yet. AddLine
    // therefore stores the operation first and puts the row back into Edit, so that the user can
    // go on filling it in.
    QCOMPARE(lines.AddLine(article), ReceiptLines::AddResult::Added);
    const int id = session.row().value(QStringLiteral("ID_NOP_M")).toInt();
    QVERIFY(id > 0);
    // SplitOwnerID remembers an operation that was stored only to carry its lines. It stays 0 for
    // one that was stored before the session began.
    QCOMPARE(session.SplitOwnerID, id);
    QCOMPARE(session.row().state(), db::DatasetState::Edit);
    QCOMPARE(f.dm().tSplit->recordCount(), 1);
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT \"Pay\" FROM \"Split\" WHERE \"Id_NOP_M\" = ?"), {id}).toDouble(),
        45.5);
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"CountPay\" FROM \"Split\" WHERE \"Id_NOP_M\" = ?"), {id})
                 .toDouble(),
             1.0);
    // The second line must reuse the operation saved by the first one, so NOpM still holds a
    // single row.
    QCOMPARE(lines.AddLine(article), ReceiptLines::AddResult::Added);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 1);

    // The operation is already in the database here, so dropping the edit buffer would not be
    // enough: Cancel has to delete the stored row and both of its lines.
    session.Cancel();
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Split\"")).toInt(), 0);
}

void TestSplitRules::linesOfStoredOperationSurviveCancel()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Хлеб"), 3, 30);
    OperationEntryFixture::Operation o;
    o.article = article;
    o.out = 30;
    const qint64 id = f.addOperation(o);
    f.reopen();
    f.editOperation(id);
    OperationEditSession session(f.dm());
    ReceiptLines lines(f.dm(), session);
    QCOMPARE(lines.AddLine(article), ReceiptLines::AddResult::Added);
    // This operation existed before the session, so it isn't marked for removal and Cancel must
    // leave both it and the new line in place.
    QCOMPARE(session.SplitOwnerID, 0);
    session.Cancel();
    session.row().cancel();
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Split\" WHERE \"Id_NOP_M\" = ?"), {id}).toInt(),
             1);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 1);
}

void TestSplitRules::addRefusesFolderAndDropsDeclinedLine()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Сахар"), 3, 80);
    OperationEntryFixture::Operation o;
    o.article = article;
    const qint64 id = f.addOperation(o);
    f.reopen();
    f.editOperation(id);
    OperationEditSession session(f.dm());
    ReceiptLines lines(f.dm(), session);
    QCOMPARE(lines.AddLine(3), ReceiptLines::AddResult::NotAnItem); // the folder "Расходы"
    // Id 0 matches no article and gets the same answer as a folder.
    QCOMPARE(lines.AddLine(0), ReceiptLines::AddResult::NotAnItem);
    int asked = 0;
    // The callback has the last word on the line. When it returns false the result is Dropped, and
    // the count below proves that no row stays behind in Split.
    QCOMPARE(lines.AddLine(article,
                           [&] {
                               ++asked;
                               return false;
                           }),
             ReceiptLines::AddResult::Dropped);
    QCOMPARE(asked, 1);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Split\"")).toInt(), 0);
}

void TestSplitRules::commentAndClear()
{
    OperationEntryFixture f;
    const int a = f.addArticle(QStringLiteral("Яблоки"));
    const int b = f.addArticle(QStringLiteral("Груши"));
    OperationEntryFixture::Operation o;
    o.article = a;
    const qint64 id = f.addOperation(o);
    f.editOperation(id);
    OperationEditSession session(f.dm());
    ReceiptLines lines(f.dm(), session);
    // The text is set before there are any lines, to show that GenerateComment returns false and
    // keeps what the user wrote when it has nothing to list.
    session.row().setValue(QStringLiteral("MEMO"), QStringLiteral("было"));
    QVERIFY(!lines.GenerateComment());
    QCOMPARE(session.row().value(QStringLiteral("MEMO")).toString(), QStringLiteral("было"));
    f.addLine(id, a, 10, 1);
    f.addLine(id, b, 20, 1);
    QVERIFY(lines.GenerateComment());
    // Every article name is followed by "; ", the last one included, so the trailing blank is part
    // of the expected text.
    QCOMPARE(session.row().value(QStringLiteral("MEMO")).toString(),
             QStringLiteral("Состав платежа: Яблоки; Груши; "));
    QVERIFY(lines.Clear());
    // Clear must empty the table and also the open tSplit dataset, hence the two counts.
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Split\"")).toInt(), 0);
    QCOMPARE(f.dm().tSplit->recordCount(), 0);
}

void TestSplitRules::lockedOperationKeepsItsLines()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Газ"), 3, 10);
    f.setLock(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    OperationEntryFixture::Operation o;
    o.article = article;
    o.out = 40;
    // The operation is dated 1 February 2024, before the lock of 1 March 2024, which makes it
    // read-only.
    o.date = QDateTime(QDate(2024, 2, 1), QTime(9, 0));
    const qint64 id = f.addOperation(o);
    f.addLine(id, article, 10, 4);
    f.reopen();
    f.editOperation(id);
    db::Table &split = *f.dm().tSplit;
    // The session is held by pointer so that the test can end it while the fixture and its tables
    // live on. The lines object was built on it and isn't used after the reset.
    auto session = std::make_unique<OperationEditSession>(f.dm());
    ReceiptLines lines(f.dm(), *session);
    // The rules refuse without a box: the refusal carries the text.
    ui::ScriptedPrompt prompt;
    QCOMPARE(lines.AddLine(article), ReceiptLines::AddResult::ReadOnly);
    QVERIFY(!lines.Clear());
    QVERIFY(!lines.TotalToAmount(true));
    QVERIFY(!lines.DeleteLine());

    // Editing a line in place (the grid) is refused by the data rules too,
    // as long as the session lives.
    QCOMPARE(split.recordCount(), 1);
    // The forbidden box's caption, then its text; empty when nothing refused.
    const auto refused = [](const std::function<void()> &write) -> QString {
        try {
            write();
        } catch (const ui::Refusal &refusal) {
            return refusal.request().caption + QLatin1Char('|') + refusal.text();
        }
        return QString();
    };
    // Editing and setting the value go through; the refusal comes only at post().
    split.edit();
    split.setValue(QStringLiteral("Pay"), 99.0);
    const QString box = tx::wrn_stop_txt() + QLatin1Char('|') + readOnlyCaption();
    QCOMPARE(refused([&] { split.post(); }), box);
    // A refused post also leaves edit mode. The 99 is thrown away and Pay is still 10 in the
    // database.
    QCOMPARE(split.state(), db::DatasetState::Browse);
    QCOMPARE(refused([&] { split.deleteRecord(); }), box);
    QCOMPARE(prompt.count(), 0);
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT \"Pay\" FROM \"Split\" WHERE \"Id_NOP_M\" = ?"), {id}).toDouble(),
        10.0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Split\"")).toInt(), 1);

    // The lock is the session's: once it is gone, the lines may change.
    session.reset();
    split.edit();
    split.setValue(QStringLiteral("Pay"), 12.0);
    split.post();
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT \"Pay\" FROM \"Split\" WHERE \"Id_NOP_M\" = ?"), {id}).toDouble(),
        12.0);
}

LEDGORA_TEST(TestSplitRules)
#include "tst_splitrules.moc"
