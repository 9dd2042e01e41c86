// The operation editor's rules on a real data folder: netting, the input
// side, the account and currency rules, New and Repeat, the edit lock.
#include "EditNOpRules.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "helper_operationentry.h"

#include <QtTest>

using namespace editnop;

// Checks the editing rules without opening a window, by calling the netting functions directly and
// by driving an OperationEditSession over the fixture's data module. A session case prepares
// articles, accounts, projects or rates, puts the data module on a new or stored operation, and
// only then builds the session. Fields are written straight into session.row(), the same table the
// data module holds, and the rule under test is called by hand. The outcome is read from three
// places: the returned Result, the row still being edited, and SQL on the stored tables, which
// tells what was really saved from what is only pending.
class TestEditNOpRules : public QObject {
    Q_OBJECT
private slots:
    void netting_data();
    void netting();
    void okOnRow_data();
    void okOnRow();
    void okWithoutRequiredFieldChangesNothing_data();
    void okWithoutRequiredFieldChangesNothing();
    void okRemembersDateAndMarksFuturePlanned();
    void accountChosenTakesCurrencyAndRateOnDate();
    void newCarriesFieldsAndSavesCurrent();
    void repeatCopiesLinesAndCancelRemovesCopy();
    void repeatWithNewRateTakesRateOfCopyDate();
    void editLockRefusesChanges();
    void articlePickedRespectsPresetProject();
    void serviceArticleTakesPresetAmount();
};

void TestEditNOpRules::netting_data()
{
    QTest::addColumn<bool>("dropNegative");
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    QTest::addColumn<double>("expectedIn");
    QTest::addColumn<double>("expectedOut");
    // The side is a code: 1 for income, 77 for expense. Two empty amounts give 1, so income is the
    // fallback.
    QTest::addColumn<int>("side");
    QTest::newRow("income wins") << false << 100.0 << 30.0 << 70.0 << 0.0 << 1;
    QTest::newRow("expense wins") << false << 30.0 << 100.0 << 0.0 << 70.0 << 77;
    // An income of -50 is the same as an expense of 50: the amount changes side, loses its minus,
    // and the input side follows it to 77.
    QTest::newRow("negative income moves") << false << -50.0 << 0.0 << 0.0 << 50.0 << 77;
    QTest::newRow("negative expense moves") << false << 0.0 << -20.0 << 20.0 << 0.0 << 1;
    // Rounding to two decimals belongs to the subtraction: 10.004 - 0.001 = 10.003 becomes 10.0.
    // In the next row nothing is subtracted, so 10.005 passes through with its third decimal.
    QTest::newRow("netted rounds") << false << 10.004 << 0.001 << 10.0 << 0.0 << 1;
    QTest::newRow("alone keeps decimals") << false << 10.005 << 0.0 << 10.005 << 0.0 << 1;
    QTest::newRow("both empty") << false << 0.0 << 0.0 << 0.0 << 0.0 << 1;
    // Under DropNegative the -5 becomes 0 and does not turn up as an expense of 5, as it would
    // under the other policy.
    QTest::newRow("group: negative dropped") << true << -5.0 << 0.0 << 0.0 << 0.0 << 1;
    QTest::newRow("group: nets") << true << 100.0 << 30.0 << 70.0 << 0.0 << 1;
    // Once the -3 is dropped, the income stands alone and so is not rounded: 12.345 stays 12.345.
    QTest::newRow("group: negative out dropped, in kept") << true << 12.345 << -3.0 << 12.345 << 0.0 << 1;
}

void TestEditNOpRules::netting()
{
    QFETCH(bool, dropNegative);
    QFETCH(double, in);
    QFETCH(double, out);
    const NettedAmounts netted = netAmounts(
        in, out, dropNegative ? NettingPolicy::DropNegative : NettingPolicy::MoveNegativeToOtherSide);
    QTEST(netted.in, "expectedIn");
    QTEST(netted.out, "expectedOut");
    QTEST(inputSideAfterNetting(netted), "side");
}

void TestEditNOpRules::okOnRow_data()
{
    // The columns are variants because the row tells an empty amount from zero. Where netAmounts
    // gives 0 for the side that lost, the row must hold an empty value.
    QTest::addColumn<QVariant>("in");
    QTest::addColumn<QVariant>("out");
    QTest::addColumn<QVariant>("expectedIn");
    QTest::addColumn<QVariant>("expectedOut");
    QTest::addColumn<int>("side");
    QTest::newRow("100/30") << QVariant(100.0) << QVariant(30.0) << QVariant(70.0) << QVariant() << 1;
    QTest::newRow("30/100") << QVariant(30.0) << QVariant(100.0) << QVariant() << QVariant(70.0) << 77;
    QTest::newRow("-50/empty") << QVariant(-50.0) << QVariant() << QVariant() << QVariant(50.0) << 77;
    QTest::newRow("empty/empty") << QVariant() << QVariant() << QVariant() << QVariant() << 1;
}

void TestEditNOpRules::okOnRow()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Продукты"));
    f.reopen();
    f.newOperation();
    OperationEditSession session(f.dm());
    db::Table &row = session.row();
    row.setValue(QStringLiteral("ID_NOP"), article);
    QFETCH(QVariant, in);
    QFETCH(QVariant, out);
    row.setValue(QStringLiteral("IN"), in);
    row.setValue(QStringLiteral("OUT"), out);
    QCOMPARE(session.Ok(), OperationEditSession::Result::Done);
    QTEST(row.value(QStringLiteral("IN")), "expectedIn");
    QTEST(row.value(QStringLiteral("OUT")), "expectedOut");
    // OK writes nothing: the save stores the row and the input side together.
    QCOMPARE(row.state(), db::DatasetState::Insert);
    // 0 means that no side is remembered for the article yet. It becomes 1 or 77 only through Save
    // below.
    QCOMPARE(f.dm().GetArticleInputSide(article), 0);
    QVERIFY(session.Save());
    QTEST(f.dm().GetArticleInputSide(article), "side");
    // Holds for the empty/empty row too: an operation without amounts is still stored, as long as
    // it has an account and an article.
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 1);
}

// A row without an account or without an article is refused: OK, New and
// Repeat stop, and the row is neither changed nor stored. The account is
// named first when both are missing.
void TestEditNOpRules::okWithoutRequiredFieldChangesNothing_data()
{
    QTest::addColumn<QStringList>("emptied");
    // The result code travels as an int and is cast back in the test, so the enum needs no meta
    // type declaration of its own.
    QTest::addColumn<int>("refusal");
    QTest::newRow("no account") << QStringList{QStringLiteral("Schet")}
                                << int(OperationEditSession::Result::NoAccount);
    QTest::newRow("no article") << QStringList{QStringLiteral("ID_NOP")}
                                << int(OperationEditSession::Result::NoArticle);
    QTest::newRow("neither") << QStringList{QStringLiteral("Schet"), QStringLiteral("ID_NOP")}
                             << int(OperationEditSession::Result::NoAccount);
}

void TestEditNOpRules::okWithoutRequiredFieldChangesNothing()
{
    QFETCH(QStringList, emptied);
    QFETCH(int, refusal);
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Продукты"));
    f.reopen();
    f.newOperation();
    OperationEditSession session(f.dm());
    session.row().setValue(QStringLiteral("ID_NOP"), article);
    // The row is complete before this loop: newOperation supplies the account and the line above
    // the article. Each data row therefore lacks just the fields it names, and the refusal can
    // have no other cause.
    for (const QString &field : emptied)
        session.row().setValue(field, QVariant());
    // 100 against 30 would be netted to 70 and an empty expense. Finding both amounts unchanged
    // after Ok shows that the required fields are checked before any netting.
    session.row().setValue(QStringLiteral("IN"), 100.0);
    session.row().setValue(QStringLiteral("OUT"), 30.0);
    const auto expected = OperationEditSession::Result(refusal);
    QCOMPARE(session.Ok(), expected);
    QCOMPARE(session.row().value(QStringLiteral("IN")).toDouble(), 100.0);
    QCOMPARE(session.row().value(QStringLiteral("OUT")).toDouble(), 30.0);
    QCOMPARE(session.New(), expected);
    QCOMPARE(session.Repeat(), expected);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 0);
}

void TestEditNOpRules::okRemembersDateAndMarksFuturePlanned()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Продукты"));
    f.reopen();
    f.newOperation();
    OperationEditSession session(f.dm());
    // The session asks this function for the time, so a fixed clock makes "future" repeatable. The
    // operation dated 6 March 9:00 lies ahead of 5 March 15:30, the one dated 5 March 10:00 behind
    // it.
    session.now = [] { return QDateTime(QDate(2024, 3, 5), QTime(15, 30)); };
    session.options.NPlanCheck = true;
    session.options.cbSaveData = true;
    session.options.nCurrTime = false;
    db::Table &row = session.row();
    row.setValue(QStringLiteral("ID_NOP"), article);
    row.setValue(QStringLiteral("DATE_M"), QDateTime(QDate(2024, 3, 6), QTime(9, 0)));
    row.setValue(QStringLiteral("OUT"), 10.0);
    QCOMPARE(session.Ok(), OperationEditSession::Result::Done);
    QCOMPARE(row.value(QStringLiteral("PLAN_IND")).toInt(), 1);
    QCOMPARE(f.dm().SavedOperationDate, QDateTime(QDate(2024, 3, 6), QTime(9, 0)));
    // "Сохранять только дату, назначать текущее время": the day, at the time now.
    session.options.nCurrTime = true;
    row.setValue(QStringLiteral("DATE_M"), QDateTime(QDate(2024, 3, 6), QTime(9, 0)));
    // Ok does not post the row, so the same session can confirm it again with other options.
    QCOMPARE(session.Ok(), OperationEditSession::Result::Done);
    QCOMPARE(f.dm().SavedOperationDate, QDateTime(QDate(2024, 3, 6), QTime(15, 30)));
    session.options.nCurrTime = false;

    // Today's operation keeps its flag; without the option nothing is remembered.
    row.setValue(QStringLiteral("PLAN_IND"), 0);
    row.setValue(QStringLiteral("DATE_M"), QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    session.options.cbSaveData = false;
    QCOMPARE(session.Ok(), OperationEditSession::Result::Done);
    // The first Ok had left the flag at 1 and the test put it back to 0 by hand. It stays 0
    // because this date is no longer ahead of the clock.
    QCOMPARE(row.value(QStringLiteral("PLAN_IND")).toInt(), 0);
    // With cbSaveData off, Ok also clears the date remembered by the calls before, so the next
    // operation cannot pick up 6 March.
    QVERIFY(!f.dm().SavedOperationDate.isValid());
}

void TestEditNOpRules::accountChosenTakesCurrencyAndRateOnDate()
{
    OperationEntryFixture f;
    const int usd = f.addAccount(QStringLiteral("Карта USD"), 2);
    // A rate holds from its date until the next one. 10 February falls between the two and takes
    // 30.0; 2 March comes after the second and takes 32.5.
    f.addRate(2, QDate(2024, 1, 1), 30.0);
    f.addRate(2, QDate(2024, 3, 1), 32.5);
    f.reopen();
    f.newOperation();
    OperationEditSession session(f.dm());
    db::Table &row = session.row();
    row.setValue(QStringLiteral("DATE_M"), QDateTime(QDate(2024, 2, 10), QTime(12, 0)));
    row.setValue(QStringLiteral("Schet"), usd);
    // Writing the account into the row does not bring its currency along; this call does. It looks
    // the rate up by the row's date, so both the date and the account must be set first.
    session.AccountChosen();
    QCOMPARE(row.value(QStringLiteral("Valuta")).toInt(), 2);
    QCOMPARE(row.value(QStringLiteral("Curs")).toDouble(), 30.0);
    // A new date alone leaves the rate; the currency rule takes the new date's.
    row.setValue(QStringLiteral("DATE_M"), QDateTime(QDate(2024, 3, 2), QTime(12, 0)));
    QCOMPARE(row.value(QStringLiteral("Curs")).toDouble(), 30.0);
    session.CurrencyRule();
    QCOMPARE(row.value(QStringLiteral("Curs")).toDouble(), 32.5);
}

void TestEditNOpRules::newCarriesFieldsAndSavesCurrent()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Кафе"));
    const int account = f.addAccount(QStringLiteral("Кошелек"), 2);
    // Dated far back so that it covers whatever date the new operations get.
    f.addRate(2, QDate(2020, 1, 1), 40.0);
    const int project = f.addProject(QStringLiteral("Отпуск"));
    f.reopen();
    f.newOperation();
    OperationEditSession session(f.dm());
    // In the editor, New goes on to the article chooser for the next row. With the picker off, the
    // article found below is the one carried over.
    session.pickerEnabled = false;
    db::Table &row = session.row();
    row.setValue(QStringLiteral("Schet"), account);
    row.setValue(QStringLiteral("Valuta"), 2);
    row.setValue(QStringLiteral("ID_NOP"), article);
    row.setValue(QStringLiteral("SysTag1"), project);
    row.setValue(QStringLiteral("ImageType"), 7);
    row.setValue(QStringLiteral("CLIENT"), 2);
    row.setValue(QStringLiteral("OUT"), 12.5);
    row.setValue(QStringLiteral("MEMO"), QStringLiteral("обед"));
    QCOMPARE(session.New(), OperationEditSession::Result::Done);

    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 1);
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"OUT\" FROM \"NOpM\"")).toDouble(), 12.5);
    // The same table object now stands on the second, unsaved operation, so the reference taken
    // before New stays usable and the checks below read the new row.
    QCOMPARE(row.state(), db::DatasetState::Insert);
    QCOMPARE(row.value(QStringLiteral("Schet")).toInt(), account);
    QCOMPARE(row.value(QStringLiteral("Valuta")).toInt(), 2);
    // The test never sets Curs or calls the currency rule, so the 40 comes from New, which looks
    // up the rate for the carried currency.
    QCOMPARE(row.value(QStringLiteral("Curs")).toDouble(), 40.0);
    QCOMPARE(row.value(QStringLiteral("ID_NOP")).toInt(), article);
    QCOMPARE(row.value(QStringLiteral("SysTag1")).toInt(), project);
    QCOMPARE(row.value(QStringLiteral("ImageType")).toInt(), 7);
    QCOMPARE(row.value(QStringLiteral("CLIENT")).toInt(), 2);
    // New carries neither the amounts nor the comment.
    QVERIFY(row.value(QStringLiteral("OUT")).isNull());
    QVERIFY(row.value(QStringLiteral("MEMO")).toString().isEmpty());
    // The first row's project balance followed its save.
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"SUM_Value\" FROM \"Dolg\" WHERE \"Id_Dolg\" = ?"), {project})
                 .toDouble(),
             -12.5);
}

void TestEditNOpRules::repeatCopiesLinesAndCancelRemovesCopy()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Магазин"));
    const int bread = f.addArticle(QStringLiteral("Хлеб"));
    const int milk = f.addArticle(QStringLiteral("Молоко"));
    OperationEntryFixture::Operation o;
    o.article = article;
    o.in = 100;
    o.out = 30;
    o.date = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
    // Stored with both sides filled, 100 and 30, so that the netting done by Repeat can be seen in
    // the file afterwards.
    const qint64 original = f.addOperation(o);
    f.addLine(original, bread, 2.5, 2);
    f.addLine(original, milk, 1.2, 1);
    f.reopen();
    f.editOperation(original);
    // This comment is only pending in the row when Repeat runs. The copy must take it from the row
    // being edited, not from the file.
    f.dm().Table1->setValue(QStringLiteral("MEMO"), QStringLiteral("чек"));

    OperationEditSession session(f.dm());
    session.now = [] { return QDateTime(QDate(2024, 4, 1), QTime(18, 45)); };
    session.options.NCopyComent = true;
    QCOMPARE(session.Repeat(), OperationEditSession::Result::Done);
    db::Table &row = session.row();
    // The copy has its key at once because its receipt lines must point to a stored operation. It
    // is in the file before the user confirms it, and SplitOwnerID holds its key.
    const int copy = row.value(QStringLiteral("ID_NOP_M")).toInt();
    QVERIFY(copy > int(original));
    QCOMPARE(session.SplitOwnerID, copy);
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Split\" WHERE \"Id_NOP_M\" = ?"), {copy}).toInt(), 2);
    // 2.5 x 2 + 1.2 x 1 = 6.2, so both price and quantity were copied. SQLite's TOTAL gives 0.0
    // instead of NULL when there are no lines.
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT TOTAL(\"Pay\" * \"CountPay\") FROM \"Split\" WHERE \"Id_NOP_M\" = ?"),
                 {copy})
            .toDouble(),
        6.2);
    // The day of the original with the time of now; amounts before netting.
    QCOMPARE(row.value(QStringLiteral("DATE_M")).toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(18, 45)));
    QCOMPARE(row.value(QStringLiteral("IN")).toDouble(), 100.0);
    QCOMPARE(row.value(QStringLiteral("OUT")).toDouble(), 30.0);
    QCOMPARE(row.value(QStringLiteral("MEMO")).toString(), QStringLiteral("чек"));
    // The original was netted and saved.
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT \"IN\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {original}).toDouble(),
        70.0);

    // Since the copy and its lines are already stored, Cancel has to delete them by the copy's
    // key. The original and its two lines must survive.
    session.Cancel();
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {copy}).toInt(),
             0);
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Split\" WHERE \"Id_NOP_M\" = ?"), {copy}).toInt(), 0);
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Split\" WHERE \"Id_NOP_M\" = ?"), {original}).toInt(),
        2);
}

void TestEditNOpRules::repeatWithNewRateTakesRateOfCopyDate()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Билеты"));
    f.addRate(3, QDate(2024, 1, 1), 90.0);
    f.addRate(3, QDate(2024, 4, 1), 99.5);
    OperationEntryFixture::Operation o;
    o.article = article;
    o.out = 10;
    o.currency = 3;
    o.rate = 90.0;
    const qint64 original = f.addOperation(o);
    f.editOperation(original);
    OperationEditSession session(f.dm());
    session.now = [] { return QDateTime(QDate(2024, 4, 2), QTime(8, 0)); };
    // The copy takes the whole of now, day and time, where the test above kept the original's day.
    // With NNewRateForDuble the rate follows that date: 2 April gives 99.5, not the 90.0 of the
    // original.
    session.options.NSetToDay = true;
    session.options.NNewRateForDuble = true;
    session.options.NCopySplit = false;
    QCOMPARE(session.Repeat(), OperationEditSession::Result::Done);
    // Without lines to copy there is no need for a stored owner: the copy stays an unsaved insert
    // and SplitOwnerID is 0.
    QCOMPARE(session.row().state(), db::DatasetState::Insert);
    QCOMPARE(session.row().value(QStringLiteral("DATE_M")).toDateTime(),
             QDateTime(QDate(2024, 4, 2), QTime(8, 0)));
    QCOMPARE(session.row().value(QStringLiteral("Curs")).toDouble(), 99.5);
    QCOMPARE(session.SplitOwnerID, 0);
    // Without the option the copy keeps the repeated rate.
    session.options.NNewRateForDuble = false;
    session.row().setValue(QStringLiteral("Schet"), 1);
    QCOMPARE(session.Repeat(), OperationEditSession::Result::Done);
    // The second Repeat starts from the first copy, so the rate it carries on is 99.5 and not the
    // 90.0 of the stored original.
    QCOMPARE(session.row().value(QStringLiteral("Curs")).toDouble(), 99.5);
}

void TestEditNOpRules::editLockRefusesChanges()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Связь"));
    f.setLock(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    OperationEntryFixture::Operation o;
    o.article = article;
    o.out = 50;
    o.date = QDateTime(QDate(2024, 2, 20), QTime(10, 0));
    const qint64 old = f.addOperation(o);
    f.editOperation(old);
    OperationEditSession session(f.dm());
    QVERIFY(session.lock().on);
    QVERIFY(session.isLocked());
    // Netting would turn an expense of -5 into an income of 5, so finding -5 after Ok shows that
    // the lock is checked first.
    session.row().setValue(QStringLiteral("OUT"), -5.0);
    QCOMPARE(session.Ok(), OperationEditSession::Result::Locked);
    QCOMPARE(session.row().value(QStringLiteral("OUT")).toDouble(), -5.0); // untouched by netting
    QCOMPARE(session.New(), OperationEditSession::Result::Locked);
    QCOMPARE(session.Repeat(), OperationEditSession::Result::Locked);
    // Moving a stored operation's date past the lock does not unlock it.
    session.row().setValue(QStringLiteral("DATE_M"), QDateTime(QDate(2024, 3, 10), QTime(10, 0)));
    QVERIFY(session.isLocked());
    // Drops the pending amount and date before the data module moves on to a new row.
    session.row().cancel();

    // A new operation is locked by its own date only.
    f.newOperation();
    session.row().setValue(QStringLiteral("DATE_M"), QDateTime(QDate(2024, 2, 1), QTime(10, 0)));
    QVERIFY(session.isLocked());
    // The lock's own moment is already open: only dates before 1 March 0:00 are locked.
    session.row().setValue(QStringLiteral("DATE_M"), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    QVERIFY(!session.isLocked());
    // An invalid date means no lock at all, so even the year 2000 is open. The session built
    // earlier sees the change, as it also followed the move to the new row.
    f.setLock(QDateTime());
    session.row().setValue(QStringLiteral("DATE_M"), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    QVERIFY(!session.isLocked());
}

void TestEditNOpRules::articlePickedRespectsPresetProject()
{
    OperationEntryFixture f;
    const int home = f.addProject(QStringLiteral("Дом"));
    const int car = f.addProject(QStringLiteral("Машина"));
    // As the checks below show, the article carries a price of 1500, the project "Машина" and the
    // image type 9. Picking it copies these into the row, the price as an expense.
    const int fuel = f.addArticle(QStringLiteral("Бензин"), 3, 1500.0, car, 0, 0, 9);
    f.reopen();
    f.newOperation();
    OperationEditSession session(f.dm());
    db::Table &row = session.row();

    // With the caller's preset project chosen, the article's project stays out.
    f.dm().PresetProjectForEditor = home;
    row.setValue(QStringLiteral("SysTag1"), home);
    session.ArticlePicked(fuel);
    QCOMPARE(row.value(QStringLiteral("SysTag1")).toInt(), home);
    QCOMPARE(row.value(QStringLiteral("ImageType")).toInt(), 9);
    QCOMPARE(row.value(QStringLiteral("OUT")).toDouble(), 1500.0);
    // Without a preset the article's project is taken.
    f.dm().PresetProjectForEditor = 0;
    session.ArticlePicked(fuel);
    QCOMPARE(row.value(QStringLiteral("SysTag1")).toInt(), car);
    // The drop-down tree always takes it.
    row.setValue(QStringLiteral("SysTag1"), home);
    session.ArticleChosenInTree(fuel);
    QCOMPARE(row.value(QStringLiteral("SysTag1")).toInt(), car);
}

void TestEditNOpRules::serviceArticleTakesPresetAmount()
{
    OperationEntryFixture f;
    // The article has the sign -1 and the tag 77. This 77 is a code for finding the article and
    // has nothing to do with the 77 that marks the expense side.
    const int writeOff = f.addArticle(QStringLiteral("Списание"), 5, 0, 0, -1, 77);
    f.reopen();
    f.newOperation();
    OperationEditSession session(f.dm());
    session.PresetArticleByTag(77, 500.0);
    QCOMPARE(session.row().value(QStringLiteral("ID_NOP")).toInt(), writeOff);
    // The sign -1 stands for an article that takes expenses only, which is why the preset 500 is
    // found in OUT.
    QCOMPARE(session.ApplyArticleSign(), -1);
    QCOMPARE(session.row().value(QStringLiteral("OUT")).toDouble(), 500.0);
    // A code no article carries gives article 0.
    session.SelectArticleByTag(11);
    // A failed search does not keep the article selected before: the field goes from the
    // write-off's key to 0.
    QCOMPARE(session.row().value(QStringLiteral("ID_NOP")).toInt(), 0);
}

// The class is declared in a .cpp file, so the moc output has to be included after it; without
// that its Q_OBJECT members would have no definitions.
LEDGORA_TEST(TestEditNOpRules)
#include "tst_editnoprules.moc"
