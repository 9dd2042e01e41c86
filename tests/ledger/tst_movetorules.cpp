// Transfers on a real data folder: the conversion, the checks and texts,
// the stored pair, re-editing and duplicating a transfer.
#include "DbError.h"
#include "MoveToRules.h"
#include "Servis.h"
#include "TestRegistry.h"
#include "helper_operationentry.h"

#include <QtTest>

using namespace moveto;

// Takes transfers through the moveto functions in the order the application data flows. A
// TransferDraft is filled by hand, by newTransfer or from stored rows, judged by checkTransfer and
// transferLocked, worded by namesOf and confirmationText, and stored by writeTransfer as two
// "NOpM" rows. Those rows name each other in "IsMove"; writeTransfer returns the expense row's id,
// and the tests reach the income row through that link. Tests that store rows start from their own
// OperationEntryFixture. Qt Test pairs a slot with its "_data" slot by name, and the column names
// there must match the names fetched in the test.
class TestMoveToRules : public QObject {
    Q_OBJECT
private slots:
    void conversion_data();
    void conversion();
    void checks_data();
    void checks();
    void plainPairAndTexts();
    void convertedPairWithinOneAccount();
    void reEditFromIncomeRowKeepsExpenseRow();
    void duplicateWritesNewPair();
    void brokenLinkLeavesTheNamedRowAlone();
    void projectBalancesFollow();
    void lockedPeriodRefusesNewTransfer_data();
    void lockedPeriodRefusesNewTransfer();
};

// The lock itself is set in the test to 1 April 2024, 00:00. The rows stand on both sides of it
// and on it, because the bound is exclusive: only a moment earlier than the lock is refused.
void TestMoveToRules::lockedPeriodRefusesNewTransfer_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<bool>("refused");
    // 23:00 on 31 March is one hour short of the lock, so a time of day late in the last locked
    // day is still refused.
    QTest::newRow("a day before the lock") << QDateTime(QDate(2024, 3, 31), QTime(23, 0)) << true;
    QTest::newRow("on the lock moment") << QDateTime(QDate(2024, 4, 1), QTime(0, 0)) << false;
    QTest::newRow("after the lock") << QDateTime(QDate(2024, 4, 2), QTime(9, 0)) << false;
}

// Saving a new pair dated before the lock date is refused whoever asks,
// and nothing of it is written.
void TestMoveToRules::lockedPeriodRefusesNewTransfer()
{
    QFETCH(QDateTime, date);
    QFETCH(bool, refused);
    OperationEntryFixture f;
    const int card = f.addAccount(QStringLiteral("Карта"));
    f.reopen();
    f.setLock(QDateTime(QDate(2024, 4, 1), QTime(0, 0)));
    TransferDraft draft;
    draft.sourceAccount = 1;
    draft.targetAccount = card;
    draft.amount = 20;
    draft.date = date;
    // transferLocked only answers the question and writes nothing. writeTransfer has to refuse by
    // itself as well, so a caller that skips the question cannot get past the lock.
    QCOMPARE(transferLocked(f.dm(), draft), refused);
    if (refused)
        QVERIFY_THROWS_EXCEPTION(db::DbError, writeTransfer(f.dm(), draft));
    else
        writeTransfer(f.dm(), draft);
    // A transfer is two rows, so the count is 2 when it is saved and 0 when it is refused. A count
    // of 1 would mean that half a pair was left behind.
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), refused ? 0 : 2);
}

void TestMoveToRules::conversion_data()
{
    // amountTyped chooses the mode, typedRate and typedConverted are what the user entered, and
    // converted and rate are the expected results. An entry of 0 stands for a field left empty.
    QTest::addColumn<bool>("amountTyped");
    QTest::addColumn<double>("typedRate");
    QTest::addColumn<double>("typedConverted");
    QTest::addColumn<double>("converted");
    QTest::addColumn<double>("rate");
    // 100 USD at 30 into EUR at 40: 3000 / 40 = 75.
    QTest::newRow("rate typed: target rate") << false << 40.0 << 0.0 << 75.0 << 40.0;
    // A typed rate replaces the target currency's own 40: 100 * 30 / 37.5 = 80.
    QTest::newRow("rate typed: own rate") << false << 37.5 << 0.0 << 80.0 << 37.5;
    QTest::newRow("rate typed: empty falls back") << false << 0.0 << 0.0 << 75.0 << 40.0;
    // Here the amount is given and the rate follows from it: 100 * 30 / 80 = 37.5.
    QTest::newRow("amount typed: 80 gives 37.5") << true << 0.0 << 80.0 << 80.0 << 37.5;
    // With no amount to divide by, the result is the one from the target currency's rate: 3000 /
    // 40 = 75.
    QTest::newRow("amount typed: empty falls back") << true << 0.0 << 0.0 << 75.0 << 40.0;
}

void TestMoveToRules::conversion()
{
    QCOMPARE(fromTargetRate(100, 30, 40).converted, 75.0);
    // A target rate of 0 cannot be divided by, so the rate comes back as 1.
    QCOMPARE(fromTargetRate(100, 30, 0).rate, 1.0);
    QFETCH(bool, amountTyped);
    QFETCH(double, typedRate);
    QFETCH(double, typedConverted);
    // The fixed arguments are the amount 100, the source rate 30 and the target rate 40, the same
    // figures the data rows are worked out from.
    const Conversion c = fromTyped(amountTyped ? ConversionMode::AmountTyped : ConversionMode::RateTyped, 100,
                                   30, 40, typedRate, typedConverted);
    // QTEST compares with the column of that name in the current data row, so the expected values
    // need no QFETCH.
    QTEST(c.converted, "converted");
    QTEST(c.rate, "rate");
}

void TestMoveToRules::checks_data()
{
    // Apart from the two rows that should pass, each row spoils one thing in an otherwise valid
    // draft. An empty message means that the draft passes.
    QTest::addColumn<double>("amount");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("convert");
    QTest::addColumn<double>("converted");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("message");
    QTest::newRow("no amount") << 0.0 << 1 << 2 << false << 0.0 << 1.0
                               << QStringLiteral("Не определена сумма перевода...!");
    QTest::newRow("source 0") << 10.0 << 0 << 2 << false << 0.0 << 1.0
                              << QStringLiteral("Счет-Источник не определен...!");
    // Both -1 and 0 count as no target account, and both get the same message.
    QTest::newRow("no target") << 10.0 << 1 << -1 << false << 0.0 << 1.0
                               << QStringLiteral("Целевой Счет не определен...!");
    QTest::newRow("target 0") << 10.0 << 1 << 0 << false << 0.0 << 1.0
                              << QStringLiteral("Целевой Счет не определен...!");
    QTest::newRow("same account") << 10.0 << 1 << 1 << false << 0.0 << 1.0
                                  << QStringLiteral("Целевой Счет совпадает с источником...!");
    // One account on both sides is allowed when the transfer converts, since the money then
    // changes currency within the account.
    QTest::newRow("same account converted") << 10.0 << 1 << 1 << true << 5.0 << 2.0 << QString();
    // The converted amount and the exchange rate matter only when convert is set: the last row has
    // a converted amount of 0 and still passes, because it does not convert.
    QTest::newRow("no converted amount") << 10.0 << 1 << 2 << true << 0.0 << 2.0
                                         << QStringLiteral("Не определено значение конвертации валюты...!");
    QTest::newRow("no exchange rate")
        << 10.0 << 1 << 2 << true << 5.0 << 0.0
        << QStringLiteral("Не определено значение курса конвертации валюты...!");
    QTest::newRow("fine") << 10.0 << 1 << 2 << false << 0.0 << 1.0 << QString();
}

void TestMoveToRules::checks()
{
    QFETCH(double, amount);
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(bool, convert);
    QFETCH(double, converted);
    QFETCH(double, rate);
    TransferDraft draft;
    draft.amount = amount;
    draft.sourceAccount = source;
    draft.targetAccount = target;
    draft.convert = convert;
    draft.convertedAmount = converted;
    draft.exchangeRate = rate;
    const std::optional<CheckFailure> failure = checkTransfer(draft);
    QFETCH(QString, message);
    // No failure is turned into an empty string, so passing drafts and refused ones are compared
    // in the same way.
    QCOMPARE(failure ? failure->message : QString(), message);
}

void TestMoveToRules::plainPairAndTexts()
{
    OperationEntryFixture f;
    const int card = f.addAccount(QStringLiteral("Карта"));
    // With "P4" at 1 the new draft keeps the time of day it was given, 14:00.
    f.database().exec(QStringLiteral("UPDATE \"Family\" SET \"P4\" = 1"));
    QCOMPARE(newTransfer(f.dm(), false, QDateTime(QDate(2024, 3, 5), QTime(14, 0))).date,
             QDateTime(QDate(2024, 3, 5), QTime(14, 0)));
    f.database().exec(QStringLiteral("UPDATE \"Family\" SET \"P4\" = 0"));
    TransferDraft draft = newTransfer(f.dm(), false, QDateTime(QDate(2024, 3, 5), QTime(14, 0)));
    QCOMPARE(draft.date, QDateTime(QDate(2024, 3, 5), QTime(0, 0))); // "P4" 0: the date alone
    // "Сохранять": the remembered transfer moment, time of day included.
    f.dm().LastTransferDate = QDateTime(QDate(2024, 2, 1), QTime(18, 45));
    QCOMPARE(newTransfer(f.dm(), true, QDateTime(QDate(2024, 3, 5), QTime(14, 0))).date,
             QDateTime(QDate(2024, 2, 1), QTime(18, 45)));
    draft.sourceAccount = 1;
    draft.targetAccount = card;
    draft.amount = 250.5;
    // A comment of one space counts as no comment: the "MEMO" texts checked below hold the
    // generated sentence alone, without the " >>(...)" form used after a real comment.
    draft.comment = QStringLiteral(" ");
    const TransferNames names = namesOf(f.database(), draft);
    // The amount is written with a decimal comma, and the currency code and client come from the
    // database through names, so the expected text does not fix them.
    QCOMPARE(confirmationText(draft, names),
             QStringLiteral("ВНИМАНИЕ! Перевод 250,5(") + names.sourceCurrencyCode +
                 QStringLiteral(") с [Основной счет] на [Карта];\nДата перевода: ") +
                 LongDateText(QDate(2024, 3, 5)) + QStringLiteral("\nКлиент: ") + names.client +
                 QStringLiteral(".\nВЫПОЛНИТЬ ПЕРЕВОД?"));
    const qint64 expense = writeTransfer(f.dm(), draft);
    const qint64 income =
        f.scalar(QStringLiteral("SELECT \"IsMove\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {expense})
            .toLongLong();
    // A missing link would read as 0 here, so this must hold before the income row is looked up by
    // that id.
    QVERIFY(income > 0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"IsMove\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {income})
                 .toLongLong(),
             expense);
    // A column name cannot be bound as an SQL parameter, so it is put into the text with arg,
    // while the id is bound.
    const auto value = [&](const char *field, qint64 id) {
        return f.scalar(
            QStringLiteral("SELECT \"%1\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?").arg(QLatin1String(field)),
            {id});
    };
    QCOMPARE(value("ID_NOP", expense).toInt(), 4);
    QCOMPARE(value("ID_NOP", income).toInt(), 4);
    QCOMPARE(value("OUT", expense).toDouble(), 250.5);
    // The unused side is 0, not empty: a sum of "IN" - "OUT" in SQL reads a number.
    QCOMPARE(value("IN", expense), QVariant(0.0));
    QCOMPARE(value("IN", income).toDouble(), 250.5);
    QCOMPARE(value("OUT", income), QVariant(0.0));
    // The expense row keeps the target account in "SysTag2", while the income row stands on that
    // account in "Schet" and has -1 in "SysTag1".
    QCOMPARE(value("SysTag2", expense).toInt(), card);
    QCOMPARE(value("Schet", income).toInt(), card);
    QCOMPARE(value("SysTag1", income).toInt(), -1);
    QCOMPARE(value("MEMO", expense).toString(), QStringLiteral("Перевод средств на счет \"Карта\""));
    QCOMPARE(value("MEMO", income).toString(), QStringLiteral("Перевод средств со счета \"Основной счет\""));
    QVERIFY(!value("UIN", expense).toString().isEmpty());
    // The two rows of a pair are linked by "IsMove", not by a shared "UIN": each row has its own.
    QVERIFY(value("UIN", income).toString() != value("UIN", expense).toString());
}

void TestMoveToRules::convertedPairWithinOneAccount()
{
    OperationEntryFixture f;
    const int wallet = f.addAccount(QStringLiteral("Кошелек"), 2);
    TransferDraft draft;
    draft.sourceAccount = wallet;
    draft.targetAccount = wallet;
    draft.amount = 100;
    draft.currency = 2;
    draft.rate = 30;
    draft.date = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    draft.convert = true;
    draft.targetCurrency = 3;
    // The figures agree with each other: 100 at 30 is 3000, and 3000 / 40 = 75.
    draft.convertedAmount = 75;
    draft.exchangeRate = 40;
    draft.comment = QStringLiteral("Обмен");
    QVERIFY(!checkTransfer(draft));
    const TransferNames names = namesOf(f.database(), draft);
    QVERIFY(confirmationText(draft, names)
                .startsWith(QStringLiteral("ВНИМАНИЕ! Перевод+конвертацию в [") + names.targetCurrencyCode +
                            QStringLiteral("] 100(")));
    QVERIFY(confirmationText(draft, names).endsWith(QStringLiteral(".\nВЫПОЛНИТЬ ПЕРЕВОД+КОНВЕРТАЦИЮ?")));
    // The user's comment comes first and the generated part follows in " >>(...)". The two memos
    // differ in direction: the expense names the currency converted into, the income the one
    // converted from.
    const TransferMemos memos = transferMemos(draft, names);
    QCOMPARE(memos.expense,
             QStringLiteral("Обмен >>(Конвертация в [") + names.targetCurrencyCode + QStringLiteral("])"));
    QCOMPARE(memos.income,
             QStringLiteral("Обмен >>(Конвертация из [") + names.sourceCurrencyCode + QStringLiteral("])"));
    // Different accounts: the expense names the target, the income does not.
    draft.targetAccount = 1;
    QCOMPARE(transferMemos(draft, namesOf(f.database(), draft)).expense,
             QStringLiteral("Обмен >>(Перевод+Конвертация в [") + names.targetCurrencyCode +
                 QStringLiteral("] средств на счет \"Основной счет\")"));

    // The draft goes back to one account before it is stored, so the rows below belong to a
    // conversion within the wallet.
    draft.targetAccount = wallet;
    const qint64 expense = writeTransfer(f.dm(), draft);
    const qint64 income =
        f.scalar(QStringLiteral("SELECT \"IsMove\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {expense})
            .toLongLong();
    // The income row carries the target side of the draft: its currency 3, the exchange rate 40
    // and the converted amount 75.
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT \"Valuta\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {income}).toInt(),
        3);
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT \"Curs\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {income}).toDouble(),
        40.0);
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT \"IN\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {income}).toDouble(),
        75.0);

    // Reopened: the comment alone, the conversion restored.
    const TransferDraft again = loadTransfer(f.database(), income);
    // The draft was loaded by the income row's id, yet it carries the expense's id, so either row
    // of a pair opens the same transfer.
    QCOMPARE(again.expenseId, expense);
    // The generated " >>(...)" part is cut off on loading. Left in, it would become part of the
    // user's comment at the next save.
    QCOMPARE(again.comment, QStringLiteral("Обмен"));
    QVERIFY(again.convert);
    QCOMPARE(again.targetCurrency, 3);
    QCOMPARE(again.convertedAmount, 75.0);
    QCOMPARE(again.exchangeRate, 40.0);
}

void TestMoveToRules::reEditFromIncomeRowKeepsExpenseRow()
{
    OperationEntryFixture f;
    const int card = f.addAccount(QStringLiteral("Карта"));
    const int deposit = f.addAccount(QStringLiteral("Вклад"));
    TransferDraft draft;
    draft.sourceAccount = 1;
    draft.targetAccount = card;
    draft.amount = 40;
    draft.date = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    const qint64 expense = writeTransfer(f.dm(), draft);
    // The "UIN" is noted before the edit to show later that the expense row was updated in place
    // and not replaced.
    const QString uin =
        f.scalar(QStringLiteral("SELECT \"UIN\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {expense}).toString();
    const qint64 oldIncome =
        f.scalar(QStringLiteral("SELECT \"IsMove\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {expense})
            .toLongLong();

    TransferDraft edit = loadTransfer(f.database(), oldIncome);
    QCOMPARE(edit.expenseId, expense);
    QCOMPARE(edit.targetAccount, card);
    edit.targetAccount = deposit;
    edit.amount = 45;
    // A draft with an expenseId rewrites that transfer and returns the same id.
    QCOMPARE(writeTransfer(f.dm(), edit), expense);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 2);
    // The old income row is deleted and a new one written, so an income id kept from before an
    // edit is no longer valid. The total stays at two rows.
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {oldIncome}).toInt(),
        0);
    const qint64 income =
        f.scalar(QStringLiteral("SELECT \"IsMove\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {expense})
            .toLongLong();
    QVERIFY(income != oldIncome);
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"IsMove\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {income})
                 .toLongLong(),
             expense);
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT \"UIN\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {expense}).toString(),
        uin);
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT \"Schet\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {income}).toInt(),
        deposit);
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT \"IN\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {income}).toDouble(),
        45.0);
}

// A book made elsewhere whose second transfer's expense names the first
// transfer's income, which does not name it back: re-editing the second
// transfer writes its own new income row, and the first pair stays whole.
void TestMoveToRules::brokenLinkLeavesTheNamedRowAlone()
{
    OperationEntryFixture f;
    const int card = f.addAccount(QStringLiteral("Карта"));
    const auto link = [&](qint64 id) {
        return f.scalar(QStringLiteral("SELECT \"IsMove\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {id})
            .toLongLong();
    };
    const auto in = [&](qint64 id) {
        return f.scalar(QStringLiteral("SELECT \"IN\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {id});
    };
    TransferDraft draft;
    draft.sourceAccount = 1;
    draft.targetAccount = card;
    draft.amount = 10;
    draft.date = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    const qint64 first = writeTransfer(f.dm(), draft);
    // The draft carries no expenseId, so writing it again stores a second pair instead of changing
    // the first.
    draft.amount = 20;
    const qint64 second = writeTransfer(f.dm(), draft);
    const qint64 firstIncome = link(first);
    const qint64 secondOldIncome = link(second);
    // From here second names firstIncome, firstIncome still names first, and secondOldIncome still
    // names second. Only the first pair agrees in both directions.
    f.database().exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ? WHERE \"ID_NOP_M\" = ?"),
                      {firstIncome, second});

    TransferDraft edit = loadTransfer(f.database(), second);
    QCOMPARE(edit.expenseId, second);
    QCOMPARE(edit.amount, 20.0);
    edit.amount = 25;
    writeTransfer(f.dm(), edit);
    // If writeTransfer followed the expense's link without checking that it is returned, this row
    // would be replaced by the new income of 25 and the first transfer would lose its other half.
    QCOMPARE(in(firstIncome), QVariant(10.0));
    QCOMPARE(link(firstIncome), first);
    const qint64 secondIncome = link(second);
    QVERIFY(secondIncome != firstIncome);
    QCOMPARE(link(secondIncome), second);
    QCOMPARE(in(secondIncome), QVariant(25.0));
    // first and firstIncome name each other, so the link still yields a partner.
    QCOMPARE(transferLink(f.database(), first).partner, firstIncome);
    // The second's own old income row was out of its reach; it stays, unpaired.
    QVERIFY(transferLink(f.database(), secondOldIncome).broken());
}

void TestMoveToRules::duplicateWritesNewPair()
{
    OperationEntryFixture f;
    const int card = f.addAccount(QStringLiteral("Карта"));
    TransferDraft draft;
    draft.sourceAccount = 1;
    draft.targetAccount = card;
    draft.amount = 10;
    draft.comment = QStringLiteral("Обед");
    draft.date = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    const qint64 expense = writeTransfer(f.dm(), draft);
    const TransferDraft copy = duplicateTransfer(f.database(), expense);
    // An expenseId of 0 is what makes writeTransfer store a new pair and leave the original alone.
    QCOMPARE(copy.expenseId, 0);
    QCOMPARE(copy.comment, QStringLiteral("Обед"));
    const qint64 second = writeTransfer(f.dm(), copy);
    QVERIFY(second != expense);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 4);
    // The copy must not bring along the "UIN" values of the original pair: four rows, four values.
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(DISTINCT \"UIN\") FROM \"NOpM\"")).toInt(), 4);
    // The generated part appears once. Had the copy kept the whole stored "MEMO", it would be
    // there twice.
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT \"MEMO\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {second}).toString(),
        QStringLiteral("Обед >>(Перевод средств на счет \"Карта\")"));
}

void TestMoveToRules::projectBalancesFollow()
{
    OperationEntryFixture f;
    const int wallet = f.addAccount(QStringLiteral("Кошелек"), 2);
    const int trip = f.addProject(QStringLiteral("Поездка"));
    const int home = f.addProject(QStringLiteral("Дом"));
    // These current rates are what the project balance is counted at: 30 for the currency paid
    // out, 40 for the one received.
    f.database().exec(QStringLiteral("UPDATE \"Money\" SET \"CurCurs\" = 30 WHERE \"ID\" = 2"));
    f.database().exec(QStringLiteral("UPDATE \"Money\" SET \"CurCurs\" = 40 WHERE \"ID\" = 3"));
    TransferDraft draft;
    draft.sourceAccount = wallet;
    draft.targetAccount = wallet;
    draft.amount = 100; // 3000 out
    draft.currency = 2;
    draft.rate = 30;
    draft.project = trip;
    draft.convert = true;
    draft.targetCurrency = 3;
    draft.convertedAmount = 70; // 2800 in
    // 3000 / 70 is about 42.86, on purpose not the current 40. At the rates of the transfer both
    // sides would be 3000 and the balance 0.
    draft.exchangeRate = 3000.0 / 70;
    draft.date = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    const qint64 expense = writeTransfer(f.dm(), draft);
    // This reads the stored sum and computes nothing, so it changes only if writeTransfer has
    // brought the project up to date.
    const auto balance = [&](int project) {
        return f.scalar(QStringLiteral("SELECT \"SUM_Value\" FROM \"Dolg\" WHERE \"Id_Dolg\" = ?"), {project})
            .toDouble();
    };
    // 70 * 40 - 100 * 30 = 2800 - 3000 = -200.
    QCOMPARE(balance(trip), -200.0);
    // Moving the pair to another project clears the old one's balance.
    TransferDraft edit = loadTransfer(f.database(), expense);
    edit.project = home;
    writeTransfer(f.dm(), edit);
    // An edit has to recompute the project the pair has left as well as the one it joins;
    // otherwise the -200 would be counted in both.
    QCOMPARE(balance(trip), 0.0);
    QCOMPARE(balance(home), -200.0);
}

// The Q_OBJECT class is declared in a .cpp, so its moc output has to be included at the end, after
// the class is complete.
LEDGORA_TEST(TestMoveToRules)
#include "tst_movetorules.moc"
