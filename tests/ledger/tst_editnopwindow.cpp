// The operation editor offscreen on its main path: a new expense typed and
// confirmed, and a receipt line added then dropped by closing the window.
#include "EditNOpUnit.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "helper_operationentry.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

class TestEditNOpWindow : public QObject {
    Q_OBJECT
private slots:
    void typedAmountsAreNettedOnOk();
    void noAccountKeepsEditorOpen();
    void closeButtonCancelsLinesOfNewOperation();
};

void TestEditNOpWindow::typedAmountsAreNettedOnOk()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Зарплата"));
    f.reopen();
    f.newOperation();
    f.dm().Table1->setValue(QStringLiteral("ID_NOP"), article);
    TfmEditNOp editor;
    editor.setWindowTitle(QStringLiteral("Запись будет добавлена"));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.RxDBCalcEdit1->setValue(100);
    editor.RxDBCalcEdit2->setValue(30);
    QTest::mouseClick(editor.btOk, Qt::LeftButton);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    // The caller saves the row.
    f.dm().Table1->post();
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"IN\" FROM \"NOpM\"")).toDouble(), 70.0);
    QVERIFY(f.scalar(QStringLiteral("SELECT \"OUT\" FROM \"NOpM\"")).isNull());
    QCOMPARE(f.dm().GetArticleInputSide(article), 1);
}

void TestEditNOpWindow::noAccountKeepsEditorOpen()
{
    OperationEntryFixture f;
    f.newOperation();
    f.dm().Table1->setValue(QStringLiteral("Schet"), QVariant());
    ui::ScriptedPrompt prompt;
    prompt.answer(ui::PromptButton::Ok);
    TfmEditNOp editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.btOkClick();
    QVERIFY(editor.isVisible());
    QCOMPARE(prompt.last().text, QStringLiteral("Счет не определен!"));
    QCOMPARE(prompt.last().icon, ui::PromptIcon::Error);
    editor.reject();
}

void TestEditNOpWindow::closeButtonCancelsLinesOfNewOperation()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Кефир"), 3, 55);
    f.reopen();
    f.newOperation();
    TfmEditNOp::LineDialogHook = [](QWidget *) { return true; };
    TfmEditNOp editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *articles = editor.cxDBTreeList1;
    const QModelIndexList found =
        articles->model()->match(articles->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("Кефир"), 1,
                                 Qt::MatchRecursive | Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    articles->setCurrentIndex(found.first());
    QTest::mouseClick(editor.btnAddToSplit, Qt::LeftButton);
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Split\" WHERE \"Id_NOP\" = ?"), {article}).toInt(),
        1);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 1);
    editor.close(); // the window's close button
    QCOMPARE(editor.result(), int(QDialog::Rejected));
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Split\"")).toInt(), 0);
}

LEDGORA_TEST(TestEditNOpWindow)
#include "tst_editnopwindow.moc"
