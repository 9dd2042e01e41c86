// The transfer dialog offscreen on its main path: a check refused, then a
// confirmed transfer writing both rows; a re-edit that keeps the comment.
#include "MoveToUnit.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "TreeComboBox.h"
#include "helper_operationentry.h"

#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QtTest>

class TestMoveToWindow : public QObject {
    Q_OBJECT
private slots:
    void newTransferAskedAndWritten();
    void reEditShowsCommentAlone();
};

void TestMoveToWindow::newTransferAskedAndWritten()
{
    OperationEntryFixture f;
    const int card = f.addAccount(QStringLiteral("Карта"));
    f.reopen();
    ui::ScriptedPrompt prompt;
    TfmMoveTo dialog;
    dialog.NewTransfer(1);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.CalcEdit->setValue(120);

    prompt.answer(ui::PromptButton::Ok);
    dialog.btOkClick();
    QCOMPARE(prompt.last().text, QStringLiteral("Целевой Счет не определен...!"));
    QVERIFY(dialog.isVisible());

    dialog.CBSchet->setCurrentKey(card);
    dialog.dxMemo1->setPlainText(QStringLiteral("Обед"));
    prompt.answer(ui::PromptButton::No);
    dialog.btOkClick();
    QVERIFY(prompt.last().text.endsWith(QStringLiteral("ВЫПОЛНИТЬ ПЕРЕВОД?")));
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 0);

    prompt.answer(ui::PromptButton::Yes);
    dialog.btOkClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 2);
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
    TfmMoveTo dialog;
    dialog.EditTransfer(expense);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.dxMemo1->toPlainText(), QStringLiteral("Кофе"));
    QCOMPARE(dialog.CBSchet->currentKey(), card);
    QCOMPARE(dialog.CalcEdit->value(), 15.0);
    dialog.reject();
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 2);
}

LEDGORA_TEST(TestMoveToWindow)
#include "tst_movetowindow.moc"
