// The transfer dialog offscreen on its main path: a check refused, then a
// confirmed transfer writing both rows; a re-edit that keeps the comment.
#include "DecimalSpinBox.h"
#include "EditNOpRules.h"
#include "MoveToUnit.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "TreeComboBox.h"
#include "Typing.h"
#include "helper_operationentry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

class TestMoveToWindow : public QObject {
    Q_OBJECT
private slots:
    void newTransferAskedAndWritten();
    void reEditShowsCommentAlone();
    void conversionFollowsSourceAccount();
    void lockedTransferCannotBeMoved_data();
    void lockedTransferCannotBeMoved();
    void selectorButtonsReadDots();
    void typedConversionKeepsItsDigits_data();
    void typedConversionKeepsItsDigits();
    void minusRefusedInAmount();
    void sourceBalanceInAccountCurrency();
    void newTransferDatedIntoLockIsRefused();
    void transferIntoAnotherCurrencyConverts();
};

// The balance beside the source account is the account's own money: the
// sums are kept in the base currency and converted back at the account
// currency's rate. 100 USD opening + 10 USD in (at 30 the dollar: 3300 RUR)
// less 600 RUR out is 2700 RUR, 90 USD.
void TestMoveToWindow::sourceBalanceInAccountCurrency()
{
    OperationEntryFixture f;
    const int dollars = f.addAccount(QStringLiteral("Доллары"), 2);
    f.database().exec(QStringLiteral("UPDATE \"Money\" SET \"CurCurs\" = 30 WHERE \"ID\" = 2"));
    f.database().exec(QStringLiteral("UPDATE \"Schet\" SET \"Remainder\" = 100 WHERE \"ID\" = ?"), {dollars});
    f.addOperation({.article = 3, .account = dollars, .in = 10, .currency = 2, .rate = 30});
    f.addOperation({.article = 3, .account = dollars, .out = 600});
    const QString code =
        f.scalar(QStringLiteral("SELECT \"CODE\" FROM \"Money\" WHERE \"ID\" = 2")).toString();
    f.reopen();
    TfmMoveTo dialog(f.dm());
    dialog.NewTransfer(1);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.DBLookupComboBox3->choose(dialog.DBLookupComboBox3->indexOfKey(dollars)));
    QCOMPARE(dialog.CurrencyEdit1->text(), QStringLiteral("90,00") + code);
    // Opened on the account straight away, the same figure.
    TfmMoveTo again(f.dm());
    again.NewTransfer(dollars);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.CurrencyEdit1->text(), QStringLiteral("90,00") + code);
}

// A new transfer typed with a date before the lock date cannot be carried
// out: the dialog says it is read-only and "Перевести" is off; a date after
// the lock lets it through.
void TestMoveToWindow::newTransferDatedIntoLockIsRefused()
{
    OperationEntryFixture f;
    const int card = f.addAccount(QStringLiteral("Карта"));
    f.reopen();
    f.setLock(QDateTime(QDate(2024, 4, 1), QTime(0, 0)));
    ui::ScriptedPrompt prompt;
    TfmMoveTo dialog(f.dm());
    dialog.NewTransfer(1);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    testsupport::typeOver(dialog.CalcEdit, QStringLiteral("15"));
    dialog.CBSchet->setCurrentKey(card);
    const auto typeDate = [&dialog](const char *date) {
        dialog.DBDateEdit1->setFocus();
        QTest::keyClick(dialog.DBDateEdit1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog.DBDateEdit1, QString::fromLatin1(date));
        QTest::keyClick(dialog.DBDateEdit1, Qt::Key_Tab);
    };
    typeDate("05.03.2024");
    QCOMPARE(dialog.DBDateEdit1->date(), QDate(2024, 3, 5));
    QCOMPARE(dialog.windowTitle(), editnop::readOnlyCaption());
    QVERIFY(!dialog.btOk->isEnabled());
    QTest::mouseClick(dialog.btOk, Qt::LeftButton);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 0);

    typeDate("05.04.2024");
    QVERIFY(dialog.btOk->isEnabled());
    prompt.answer(ui::PromptButton::Yes);
    QTest::mouseClick(dialog.btOk, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 2);
}

// Conversion switched on from a rouble account into euros (rate 12), then the
// source changed to a dollar account (rate 30): the converted amount follows
// the shown accounts, rate and amount — 30 USD = 900 RUR = 75 EUR.
void TestMoveToWindow::conversionFollowsSourceAccount()
{
    OperationEntryFixture f;
    const QDate today = QDate::currentDate();
    f.addRate(2, today.addDays(-1), 30);
    f.addRate(3, today.addDays(-1), 12);
    const int dollars = f.addAccount(QStringLiteral("Доллары"), 2);
    const int euros = f.addAccount(QStringLiteral("Евро"), 3);
    f.reopen();
    ui::ScriptedPrompt prompt;
    TfmMoveTo dialog(f.dm());
    dialog.NewTransfer(1);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The conversion's boxes and their caption "курс" only with conversion on.
    QVERIFY(!dialog.RateLabel->isVisible());
    dialog.CBSchet->setCurrentKey(euros);
    dialog.cxCheckBox1->setChecked(true);
    QVERIFY(dialog.RateLabel->isVisible());
    dialog.ComboBoxValuta1->setCurrentIndex(dialog.ComboBoxValuta1->findData(3));
    // 10 RUR at 12 the euro: 0.8333..., shown as ",0.###" but kept whole.
    dialog.CalcEdit->setValue(10);
    QCOMPARE(dialog.cxCalcEdit1->text(), QStringLiteral("0,833"));
    QVERIFY(qFuzzyCompare(dialog.cxCalcEdit1->value(), 10.0 / 12));
    // Read back as shown, the text keeps the decimals the mask hides.
    QVERIFY(qFuzzyCompare(dialog.cxCalcEdit1->valueFromText(dialog.cxCalcEdit1->text()), 10.0 / 12));
    dialog.CalcEdit->setValue(30);
    QCOMPARE(dialog.cxCalcEdit1->value(), 2.5);

    QVERIFY(dialog.DBLookupComboBox3->choose(dialog.DBLookupComboBox3->indexOfKey(dollars)));
    QCOMPARE(dialog.RxDBCalcEdit3->value(), 30.0);
    QCOMPARE(dialog.cxCalcEdit1->value(), 75.0);

    prompt.answer(ui::PromptButton::Yes);
    dialog.btOkClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT \"OUT\" FROM \"NOpM\" WHERE \"Schet\" = ?"), {dollars}).toDouble(),
        30.0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"IN\" FROM \"NOpM\" WHERE \"Schet\" = ?"), {euros}).toDouble(),
             75.0);
}

// The rate and the converted amount follow each other as they are typed;
// the box being typed in keeps what the user types, though the other one's
// rule sets its value back on every key: a grouping blank or a "0" put in
// front of the cursor once sent the next digits to the wrong place.
void TestMoveToWindow::typedConversionKeepsItsDigits_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("amountTyped");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("value");
    for (const char *locale : {"C", "ru_RU"}) {
        for (const bool amountTyped : {false, true}) {
            const char *box = amountTyped ? "converted amount" : "rate";
            QTest::addRow("%s, %s, point", box, locale) << locale << amountTyped << "1234.56" << 1234.56;
            QTest::addRow("%s, %s, comma", box, locale) << locale << amountTyped << "1234,56" << 1234.56;
            QTest::addRow("%s, %s, big", box, locale) << locale << amountTyped << "9999999,99" << 9999999.99;
            QTest::addRow("%s, %s, small", box, locale) << locale << amountTyped << "0,005" << 0.005;
        }
    }
}

void TestMoveToWindow::typedConversionKeepsItsDigits()
{
    QFETCH(QString, locale);
    QFETCH(bool, amountTyped);
    QFETCH(QString, typed);
    QFETCH(double, value);
    QLocale::setDefault(QLocale(locale));
    OperationEntryFixture f;
    f.addRate(3, QDate::currentDate().addDays(-1), 12);
    const int euros = f.addAccount(QStringLiteral("Евро"), 3);
    f.reopen();
    ui::ScriptedPrompt prompt;
    TfmMoveTo dialog(f.dm());
    dialog.NewTransfer(1);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.CBSchet->setCurrentKey(euros);
    testsupport::typeOver(dialog.CalcEdit, QStringLiteral("1000"));
    QTest::mouseClick(dialog.cxCheckBox1, Qt::LeftButton, {}, QPoint(4, dialog.cxCheckBox1->height() / 2));
    dialog.ComboBoxValuta1->setCurrentIndex(dialog.ComboBoxValuta1->findData(3));
    if (amountTyped)
        QTest::mouseClick(dialog.cxRadioButton1, Qt::LeftButton, {},
                          QPoint(4, dialog.cxRadioButton1->height() / 2));
    QDoubleSpinBox *box = amountTyped ? dialog.cxCalcEdit1 : dialog.CalcValuta1;
    testsupport::typeAndLeave(box, typed);
    QCOMPARE(box->value(), value);
    // 1000 roubles at the typed rate, or the rate of the typed amount.
    QDoubleSpinBox *other = amountTyped ? dialog.CalcValuta1 : dialog.cxCalcEdit1;
    QVERIFY(qFuzzyCompare(1 + other->value(), 1 + 1000 / value));

    prompt.answer(ui::PromptButton::Yes);
    dialog.btOkClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QVariant stored = f.scalar(
        QStringLiteral("SELECT \"%1\" FROM \"NOpM\" WHERE \"Schet\" = ?").arg(amountTyped ? "IN" : "Curs"),
        {euros});
    QCOMPARE(stored.toDouble(), value);
    QLocale::setDefault(QLocale::c());
}

// A transfer moves no negative amount: the minus is refused as it is typed
// (the box turns red), where the amount once became 0 under the user's hands;
// the digits typed after it are refused too, so "-250" never moves 250 the
// other way. Erased, the box takes the amount.
void TestMoveToWindow::minusRefusedInAmount()
{
    OperationEntryFixture f;
    f.reopen();
    TfmMoveTo dialog(f.dm());
    dialog.NewTransfer(1);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *amount = qobject_cast<ui::DecimalSpinBox *>(dialog.CalcEdit);
    QVERIFY(amount);
    testsupport::typeOver(amount, QStringLiteral("-250"));
    QVERIFY(amount->isRefused());
    QCOMPARE(amount->toolTip(), QStringLiteral("Отрицательное число здесь не принимается."));
    QCOMPARE(amount->value(), 0.0);
    QTest::keyClick(amount, Qt::Key_Backspace);
    testsupport::typeText(amount, QStringLiteral("250"));
    QCOMPARE(amount->value(), 250.0);
}

void TestMoveToWindow::lockedTransferCannotBeMoved_data()
{
    QTest::addColumn<bool>("openIncomeSide");
    QTest::newRow("opened on the expense row") << false;
    QTest::newRow("opened on the income row") << true;
}

// A transfer dated before the lock date cannot be rewritten through the
// dialog, not even by moving its date past the lock: both rows stay.
void TestMoveToWindow::lockedTransferCannotBeMoved()
{
    QFETCH(bool, openIncomeSide);
    OperationEntryFixture f;
    const int card = f.addAccount(QStringLiteral("Карта"));
    f.reopen();
    moveto::TransferDraft draft;
    draft.sourceAccount = 1;
    draft.targetAccount = card;
    draft.amount = 15;
    draft.date = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
    const qint64 expense = moveto::writeTransfer(f.dm(), draft);
    const qint64 income =
        f.scalar(QStringLiteral("SELECT \"IsMove\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {expense})
            .toLongLong();
    f.setLock(QDateTime(QDate(2024, 4, 1), QTime(0, 0)));
    const auto rows = [&f] {
        return f
            .scalar(QStringLiteral("SELECT group_concat(\"ID_NOP_M\" || ':' || \"DATE_M\" || ':' || "
                                   "COALESCE(\"IN\", '') || ':' || COALESCE(\"OUT\", ''), ';') "
                                   "FROM (SELECT * FROM \"NOpM\" ORDER BY \"ID_NOP_M\")"))
            .toString();
    };
    const QString before = rows();

    ui::ScriptedPrompt prompt;
    TfmMoveTo dialog(f.dm());
    dialog.EditTransfer(openIncomeSide ? income : expense);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!dialog.btOk->isEnabled());
    dialog.DBDateEdit1->setDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
    QVERIFY(!dialog.btOk->isEnabled());
    dialog.CalcEdit->setValue(99);
    prompt.answer(ui::PromptButton::Ok);
    prompt.answer(ui::PromptButton::Yes);
    dialog.btOkClick();
    QVERIFY(dialog.result() != int(QDialog::Accepted));
    QCOMPARE(rows(), before);
    QVERIFY_THROWS_EXCEPTION(db::DbError, moveto::writeTransfer(f.dm(), dialog.draft()));
    QCOMPARE(rows(), before);
}

void TestMoveToWindow::newTransferAskedAndWritten()
{
    OperationEntryFixture f;
    const int card = f.addAccount(QStringLiteral("Карта"));
    f.reopen();
    ui::ScriptedPrompt prompt;
    TfmMoveTo dialog(f.dm());
    dialog.NewTransfer(1);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.dxDBLookupTreeView2->currentKey(), -1);
    QCOMPARE(dialog.dxDBLookupTreeView2->placeholderText(), QStringLiteral("<без проекта>"));
    dialog.CalcEdit->setValue(120);

    prompt.answer(ui::PromptButton::Ok);
    dialog.btOkClick();
    QCOMPARE(prompt.last().text, QStringLiteral("Целевой Счет не определен...!"));
    QVERIFY(dialog.isVisible());

    dialog.CBSchet->setCurrentKey(card);
    dialog.dxMemo1->setPlainText(QStringLiteral("Обед"));
    // "Планируемый перевод": both rows are planned ones.
    QTest::mouseClick(dialog.cxDBCheckBox1, Qt::LeftButton, {},
                      QPoint(4, dialog.cxDBCheckBox1->height() / 2));
    QVERIFY(dialog.cxDBCheckBox1->isChecked());
    prompt.answer(ui::PromptButton::No);
    dialog.btOkClick();
    QVERIFY(prompt.last().text.endsWith(QStringLiteral("ВЫПОЛНИТЬ ПЕРЕВОД?")));
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 0);

    prompt.answer(ui::PromptButton::Yes);
    dialog.btOkClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"PLAN_IND\" = 1")).toInt(), 2);
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"MEMO\" FROM \"NOpM\" WHERE \"Schet\" = ?"), {card}).toString(),
             QStringLiteral("Обед >>(Перевод средств со счета \"Основной счет\")"));
    QCOMPARE(prompt.unscripted(), 0);
}

void TestMoveToWindow::reEditShowsCommentAlone()
{
    OperationEntryFixture f;
    const int card = f.addAccount(QStringLiteral("Карта"));
    f.reopen();
    moveto::TransferDraft draft;
    draft.sourceAccount = 1;
    draft.targetAccount = card;
    draft.amount = 15;
    draft.comment = QStringLiteral("Кофе");
    draft.date = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    const qint64 expense = moveto::writeTransfer(f.dm(), draft);
    TfmMoveTo dialog(f.dm());
    dialog.EditTransfer(expense);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.dxMemo1->toPlainText(), QStringLiteral("Кофе"));
    QCOMPARE(dialog.CBSchet->currentKey(), card);
    QCOMPARE(dialog.CalcEdit->value(), 15.0);
    dialog.reject();
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 2);
}

// The buttons beside the source account and the client read "..." and open
// their directories.
void TestMoveToWindow::selectorButtonsReadDots()
{
    OperationEntryFixture f;
    f.reopen();
    TfmMoveTo dialog(f.dm());
    dialog.NewTransfer(1);
    QStringList asked;
    dialog.selectors.account = [&](QWidget *) {
        asked << QStringLiteral("account");
        return std::optional<std::pair<int, QString>>();
    };
    dialog.selectors.client = [&](QWidget *) {
        asked << QStringLiteral("client");
        return std::optional<std::pair<int, QString>>();
    };
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (QAction *command : {dialog.RxSpeedButton2, dialog.aSetClient}) {
        QToolButton *button = nullptr;
        for (QToolButton *candidate : dialog.findChildren<QToolButton *>())
            if (candidate->defaultAction() == command)
                button = candidate;
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("..."));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(asked, (QStringList{QStringLiteral("account"), QStringLiteral("client")}));
    dialog.reject();
}

// 30 000 from the rouble account to a dollar deposit (80 the dollar): the
// conversion switches itself on with the deposit's currency, the amount
// shows without decimals it does not have, and the question names the
// 30 000 that leave and the 375 $ that arrive. A rouble target again takes
// the conversion back.
void TestMoveToWindow::transferIntoAnotherCurrencyConverts()
{
    OperationEntryFixture f;
    f.addRate(2, QDate::currentDate().addDays(-1), 80);
    const int deposit = f.addAccount(QStringLiteral("Вклад"), 2);
    const int card = f.addAccount(QStringLiteral("Карта"));
    f.reopen();
    ui::ScriptedPrompt prompt;
    TfmMoveTo dialog(f.dm());
    dialog.NewTransfer(1);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.CalcEdit->setFocus();
    QTest::keyClicks(dialog.CalcEdit, QStringLiteral("30000"));
    QTest::keyClick(dialog.CalcEdit, Qt::Key_Tab);
    QCOMPARE(dialog.CalcEdit->text(), QStringLiteral("30\u00A0000"));

    QVERIFY(dialog.CBSchet->choose(dialog.CBSchet->indexOfKey(deposit)));
    QVERIFY(dialog.cxCheckBox1->isChecked());
    QCOMPARE(dialog.ComboBoxValuta1->currentData().toInt(), 2);
    QCOMPARE(dialog.cxCalcEdit1->value(), 375.0);
    QCOMPARE(dialog.CalcValuta1->text(), QStringLiteral("80"));

    prompt.answer(ui::PromptButton::No);
    QTest::mouseClick(dialog.btOk, Qt::LeftButton);
    const QString question = prompt.last().text;
    const QString dollars = dialog.ComboBoxValuta1->currentText();
    const QString roubles = dialog.DBLookupComboBox2->currentText();
    QVERIFY2(question.contains(QStringLiteral("Списывается: 30\u00A0000 ") + roubles), qPrintable(question));
    QVERIFY2(
        question.contains(QStringLiteral("Зачисляется: 375 ") + dollars + QStringLiteral(" по курсу 80")),
        qPrintable(question));

    QVERIFY(dialog.CBSchet->choose(dialog.CBSchet->indexOfKey(card)));
    QVERIFY(!dialog.cxCheckBox1->isChecked());
    QCOMPARE(prompt.unscripted(), 0);
}

LEDGORA_TEST(TestMoveToWindow)
#include "tst_movetowindow.moc"
