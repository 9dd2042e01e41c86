// The operation editor offscreen on its main path: a new expense typed and
// confirmed, and a receipt line added then dropped by closing the window.
#include "AppPaths.h"
#include "CalcDropDown.h"
#include "DatasetTreeModel.h"
#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "EditNOpUnit.h"
#include "GridFooter.h"
#include "IniFile.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "TreeComboBox.h"
#include "Typing.h"
#include "helper_operationentry.h"
#include "helper_ratesfixture.h"
#include "uEditGroup.h"
#include "uSetKol.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

namespace {

// Counts the paints a widget gets: what a footer shows is what it painted.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The amount of the one stored operation on its income (1) or expense side.
double storedAmount(OperationEntryFixture &f, int side)
{
    return f
        .scalar(side == 1 ? QStringLiteral("SELECT \"IN\" FROM \"NOpM\"")
                          : QStringLiteral("SELECT \"OUT\" FROM \"NOpM\""))
        .toDouble();
}

} // namespace

class TestEditNOpWindow : public QObject {
    Q_OBJECT
private slots:
    void typedAmountsAreNettedOnOk();
    void amountTypedWhereTheFocusIs();
    void downOpensTheAmountsCalculator();
    void figureOnTheCalculatorIsKeptByOk();
    void dayTypedOverTheShownDate();
    void nextOperationShowsWithoutTheRefusal();
    void noAccountKeepsEditorOpen();
    void noArticleKeepsEditorOpen();
    void closeButtonCancelsLinesOfNewOperation();
    void failedSaveKeepsEditorAndValues();
    void eachActionRecomputesThePanelOnce();
    void enterAndSpaceInArticleTreeAddLines_data();
    void enterAndSpaceInArticleTreeAddLines();
    void chooserRunsAfterEditorIsLaidOut();
    void newOperationInUnratedCurrencyOffersRates();
    void newOperationTakesTheRateOfItsCurrency();
    void receiptGridColumnsAndFooter();
    void keysMoveFocusAndOpenSelectors();
    void failedRepeatLeavesTheOriginal();
    void okGoesThroughTheClosingStep();
    void clearReceiptAsksFirst();
    void addNeedsAnItemOfTheTree_data();
    void addNeedsAnItemOfTheTree();
    void detailsButtonSetsTheSize();
    void placesAreRemembered();
    void articlePageKeepsItsHeight();
    void articleSignPaintsTheAmounts();
    void priceBeingTypedIsSavedWithTheOperation_data();
    void priceBeingTypedIsSavedWithTheOperation();
};

namespace {

// A stored operation of `count` x `price` with its one receipt line, open in
// the editor's row for editing. Answers its key.
qint64 editStoredWithLine(OperationEntryFixture &f, int article, double price, double count)
{
    OperationEntryFixture::Operation stored;
    stored.article = article;
    stored.out = price * count;
    const qint64 id = f.addOperation(stored);
    f.addLine(id, article, price, count);
    f.reopen();
    f.editOperation(id);
    return id;
}

} // namespace

// "Повторить" that fails half-way (the copy's receipt lines cannot be
// written, a trigger stands for a full disk) after the amount was changed:
// the file keeps the original as it was, the editor is back on it as the
// file holds it, and OK afterwards inserts no copy without its lines.
void TestEditNOpWindow::failedRepeatLeavesTheOriginal()
{
    OperationEntryFixture f;
    const qint64 id = editStoredWithLine(f, f.addArticle(QStringLiteral("Хлеб"), 3, 30), 30, 2);
    f.database().exec(QStringLiteral("CREATE TRIGGER full_disk BEFORE INSERT ON \"Split\" "
                                     "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    ui::ScriptedPrompt prompt;
    prompt.answer(ui::PromptButton::Ok);
    TfmEditNOp editor(f.dm());
    editor.setWindowTitle(QStringLiteral("Запись будет изменена"));
    editor.NCopySplit->setChecked(true);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.RxDBCalcEdit2->setValue(70);
    editor.aDouble->trigger();
    QCOMPARE(prompt.count(), 1);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 1);
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"OUT\" FROM \"NOpM\"")).toDouble(), 60.0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Split\"")).toInt(), 1);
    db::Table &row = *f.dm().Table1;
    QCOMPARE(row.state(), db::DatasetState::Edit);
    QCOMPARE(row.fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), id);
    QCOMPARE(row.fieldByName(QStringLiteral("OUT")).asDouble(), 60.0);
    QCOMPARE(editor.RxDBCalcEdit2->value(), 60.0);
    QCOMPARE(editor.windowTitle(), QStringLiteral("Запись будет изменена"));

    f.database().exec(QStringLiteral("DROP TRIGGER full_disk"));
    QTest::mouseClick(editor.btOk, Qt::LeftButton);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 1);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Split\" WHERE \"Id_NOP_M\" = ?"), {id}).toInt(),
             1);
    QCOMPARE(prompt.unscripted(), 0);
}

// OK closes through the editor's own closing step, as Esc and the close
// button do: an option changed in the editor is stored, and a receipt line
// still being edited is saved with the operation, not dropped.
void TestEditNOpWindow::okGoesThroughTheClosingStep()
{
    OperationEntryFixture f;
    const qint64 id = editStoredWithLine(f, f.addArticle(QStringLiteral("Кефир"), 3, 55), 55, 1);
    f.dm().ReopenDataSet(f.dm().tSplit.get());
    TfmEditNOp editor(f.dm());
    editor.btnSplit->setChecked(true);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const bool copyComment = editor.NCopyComent->isChecked();
    editor.NCopyComent->trigger();
    // The grid leaves a typed line in edit until the row is left.
    db::Table &lines = *f.dm().tSplit;
    QCOMPARE(lines.recordCount(), 1);
    lines.edit();
    lines.setValue(QStringLiteral("Pay"), 60.0);
    QTest::mouseClick(editor.btOk, Qt::LeftButton);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QVERIFY(!lines.isEditing());
    QCOMPARE(
        f.scalar(QStringLiteral("SELECT \"Pay\" FROM \"Split\" WHERE \"Id_NOP_M\" = ?"), {id}).toDouble(),
        60.0);
    const ini::IniFile ini(AppPaths::iniPath());
    QCOMPARE(ini.readBool(QStringLiteral("TfmEditNOp"), QStringLiteral("NCopyComent_Checked"), copyComment),
             !copyComment);
}

// A new operation in dollars while the rate history holds no dollar rate:
// once saved, the user is told it counts at 1 and offered the download.
void TestEditNOpWindow::newOperationInUnratedCurrencyOffersRates()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Поездка"));
    const int dollars = f.addAccount(QStringLiteral("Доллары"), 2);
    f.reopen();
    f.newOperation();
    f.dm().Table1->setValue(QStringLiteral("ID_NOP"), article);
    f.dm().Table1->setValue(QStringLiteral("Schet"), dollars);
    f.dm().Table1->setValue(QStringLiteral("Valuta"), 2);
    ui::ScriptedPrompt prompt;
    prompt.answer(ui::PromptButton::No);
    TfmEditNOp editor(f.dm());
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.RxDBCalcEdit2->setValue(500);
    QTest::mouseClick(editor.btOk, Qt::LeftButton);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"OUT\" FROM \"NOpM\"")).toDouble(), 500.0);
    QCOMPARE(prompt.count(), 1);
    QVERIFY2(prompt.last().text.contains(QStringLiteral("USD")), qPrintable(prompt.last().text));

    // With a rate on record nothing is asked.
    f.addRate(2, QDate(2024, 1, 1), 90);
    f.newOperation();
    f.dm().Table1->setValue(QStringLiteral("ID_NOP"), article);
    f.dm().Table1->setValue(QStringLiteral("Schet"), dollars);
    f.dm().Table1->setValue(QStringLiteral("Valuta"), 2);
    TfmEditNOp second(f.dm());
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    second.RxDBCalcEdit2->setValue(5);
    QTest::mouseClick(second.btOk, Qt::LeftButton);
    QCOMPARE(second.result(), int(QDialog::Accepted));
    QCOMPARE(prompt.count(), 1);
}

// Every command that opens the editor on a new row (the journal's insert,
// a project's deal, a planned payment) runs the currency rule before the
// editor shows: a dollar operation gets the dollar rate of its date, not the
// new row's 1.
void TestEditNOpWindow::newOperationTakesTheRateOfItsCurrency()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Поездка"));
    const int dollars = f.addAccount(QStringLiteral("Доллары"), 2);
    f.addRate(2, QDate(2024, 1, 1), 90);
    f.reopen();
    f.newOperation();
    f.dm().Table1->setValue(QStringLiteral("ID_NOP"), article);
    f.dm().Table1->setValue(QStringLiteral("Schet"), dollars);
    f.dm().Table1->setValue(QStringLiteral("Valuta"), 2);
    TfmEditNOp editor(f.dm());
    editor.setWindowTitle(QStringLiteral("Запись будет добавлена"));
    editor.DBLookupComboBox2Click();
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QCOMPARE(editor.RxDBCalcEdit3->value(), 90.0);
    editor.RxDBCalcEdit2->setFocus();
    editor.RxDBCalcEdit2->selectAll();
    QTest::keyClicks(editor.RxDBCalcEdit2, QStringLiteral("100"));
    QTest::mouseClick(editor.btOk, Qt::LeftButton);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"OUT\" || ':' || \"Curs\" FROM \"NOpM\"")).toString(),
             QStringLiteral("100.0:90.0"));
}

// A save the engine refuses (a trigger stands for a full disk or a lock):
// the editor stays open with what was typed, the row stays in edit, nothing
// reaches the file; once the cause is gone OK saves the same values.
void TestEditNOpWindow::failedSaveKeepsEditorAndValues()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Продукты"));
    f.reopen();
    f.database().exec(QStringLiteral("CREATE TRIGGER fail_insert BEFORE INSERT ON \"NOpM\" "
                                     "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    f.newOperation();
    f.dm().Table1->setValue(QStringLiteral("ID_NOP"), article);
    ui::ScriptedPrompt prompt;
    prompt.answer(ui::PromptButton::Ok);
    TfmEditNOp editor(f.dm());
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.RxDBCalcEdit2->setValue(42.5);
    QTest::mouseClick(editor.btOk, Qt::LeftButton);
    QVERIFY(editor.isVisible());
    QCOMPARE(prompt.count(), 1);
    QVERIFY2(prompt.last().text.contains(QStringLiteral("disk I/O error")), qPrintable(prompt.last().text));
    QVERIFY(f.dm().Table1->isEditing());
    QCOMPARE(editor.RxDBCalcEdit2->value(), 42.5);
    QCOMPARE(f.dm().Table1->fieldByName(QStringLiteral("OUT")).asDouble(), 42.5);
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 0);
    // The article's remembered input side is part of the same write.
    QCOMPARE(f.dm().GetArticleInputSide(article), 0);

    f.database().exec(QStringLiteral("DROP TRIGGER fail_insert"));
    QTest::mouseClick(editor.btOk, Qt::LeftButton);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"OUT\" FROM \"NOpM\"")).toDouble(), 42.5);
    QCOMPARE(f.dm().GetArticleInputSide(article), 77);
    QCOMPARE(prompt.unscripted(), 0);
}

// One user action, one recompute of the account panel, after its write:
// "Новая" saves and recomputes once; OK leaves the recompute to the command
// that opened the editor, which runs it once the editor has closed.
void TestEditNOpWindow::eachActionRecomputesThePanelOnce()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Продукты"));
    f.reopen();
    f.newOperation();
    f.dm().Table1->setValue(QStringLiteral("ID_NOP"), article);
    RecordingMainServices main;
    f.dm().main = &main;
    const auto detach = qScopeGuard([&f] { f.dm().main = nullptr; });
    TfmEditNOp editor(f.dm());
    // "Новая" opens the article chooser for the next row: the same article.
    editor.pickArticle = [article](QWidget *, int) { return article; };
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.RxDBCalcEdit2->setValue(10);
    editor.aNew->trigger();
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 1);
    QCOMPARE(main.recalcs, 1);
    editor.RxDBCalcEdit2->setValue(20);
    QTest::mouseClick(editor.btOk, Qt::LeftButton);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 2);
    QCOMPARE(main.recalcs, 1);
}

void TestEditNOpWindow::enterAndSpaceInArticleTreeAddLines_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// In the receipt panel's article tree Enter and Space add the focused
// article as a line; Enter does not close the editor with OK.
void TestEditNOpWindow::enterAndSpaceInArticleTreeAddLines()
{
    QFETCH(int, key);
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Хлеб"));
    f.reopen();
    f.newOperation();
    f.dm().Table1->setValue(QStringLiteral("ID_NOP"), article);
    TfmEditNOp editor(f.dm());
    editor.lineDialog = [](QWidget *) { return true; };
    editor.btnSplit->setChecked(true);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.activateWindow();
    QTreeView *tree = editor.cxDBTreeList1;
    tree->expandAll();
    QModelIndex found;
    for (const QModelIndex &index :
         tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("Хлеб"), 1,
                              Qt::MatchRecursive | Qt::MatchExactly))
        found = index;
    QVERIFY(found.isValid());
    tree->setFocus();
    tree->setCurrentIndex(found);
    QTest::keyClick(tree, Qt::Key(key));
    QVERIFY(editor.isVisible());
    QCOMPARE(f.dm().tSplit->recordCount(), 1);
    QCOMPARE(f.dm().tSplit->fieldByName(QStringLiteral("Id_NOP")).asInt(), article);
    editor.reject();
}

// Insert opens the article chooser at once: it runs after the editor has
// been shown at the size of its layout, not from inside the first show.
void TestEditNOpWindow::chooserRunsAfterEditorIsLaidOut()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Аренда"));
    f.reopen();
    f.newOperation();
    TfmEditNOp editor(f.dm());
    QSize sizeWhenAsked;
    editor.pickArticle = [&](QWidget *owner, int) {
        sizeWhenAsked = owner->window()->size();
        return article;
    };
    editor.PickArticleOnActivate = true;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QTRY_VERIFY(sizeWhenAsked.isValid());
    QVERIFY(sizeWhenAsked.width() >= editor.minimumSizeHint().width());
    QVERIFY(sizeWhenAsked.height() >= editor.minimumSizeHint().height());
    QCOMPARE(f.dm().Table1->fieldByName(QStringLiteral("ID_NOP")).asInt(), article);
    editor.reject();
}

void TestEditNOpWindow::typedAmountsAreNettedOnOk()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Зарплата"));
    f.reopen();
    f.newOperation();
    f.dm().Table1->setValue(QStringLiteral("ID_NOP"), article);
    TfmEditNOp editor(f.dm());
    editor.setWindowTitle(QStringLiteral("Запись будет добавлена"));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.RxDBCalcEdit1->setValue(100);
    editor.RxDBCalcEdit2->setValue(30);
    QTest::mouseClick(editor.btOk, Qt::LeftButton);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    // The editor saved the row before it closed.
    QVERIFY(!f.dm().Table1->isEditing());
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"IN\" FROM \"NOpM\"")).toDouble(), 70.0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"OUT\" FROM \"NOpM\"")), QVariant(0.0));
    QCOMPARE(f.dm().GetArticleInputSide(article), 1);
}

// The editor puts the focus on the article's usual side; what the user then
// types is the amount, not digits put before the "0" the box showed. An
// article never booked to ("Зарплата" made in "Доходы") takes its folder's
// side: income.
void TestEditNOpWindow::amountTypedWhereTheFocusIs()
{
    struct Case {
        int remembered; // 0: none yet
        int folder;     // 2 "Доходы", 3 "Расходы"
        int side;
    };
    for (const Case c : {Case{1, 3, 1}, Case{77, 2, 77}, Case{0, 2, 1}, Case{0, 3, 77}}) {
        const int side = c.side;
        OperationEntryFixture f;
        const int article = f.addArticle(QStringLiteral("Зарплата"), c.folder);
        if (c.remembered)
            f.dm().SetArticleInputSide(article, c.remembered);
        f.reopen();
        f.newOperation();
        TfmEditNOp editor(f.dm());
        // "Добавить": the article chooser first, then the amount. The
        // chooser is a window of its own, which takes the activation while
        // it runs: the keys typed after it must reach the editor.
        bool picked = false;
        editor.pickArticle = [&](QWidget *owner, int) {
            QDialog chooser(owner);
            QTimer::singleShot(0, &chooser, &QDialog::accept);
            chooser.exec();
            picked = true;
            return article;
        };
        editor.PickArticleOnActivate = true;
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTRY_VERIFY(picked);
        QDoubleSpinBox *box = side == 1 ? editor.RxDBCalcEdit1 : editor.RxDBCalcEdit2;
        QTRY_COMPARE(QApplication::focusWidget(), box);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&editor));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("300"));
        QTest::mouseClick(editor.btOk, Qt::LeftButton);
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(storedAmount(f, side), 300.0);
    }
}

// Down in an amount opens its calculator, which starts from what was typed:
// Enter puts the result into the amount, Escape closes the calculator only
// (the editor stays open and the amount as it was).
void TestEditNOpWindow::downOpensTheAmountsCalculator()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Еда"));
    f.reopen();
    f.newOperation();
    f.dm().Table1->setValue(QStringLiteral("ID_NOP"), article);
    TfmEditNOp editor(f.dm());
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    for (QDoubleSpinBox *box : {editor.RxDBCalcEdit1, editor.RxDBCalcEdit2}) {
        auto *amount = qobject_cast<ui::DecimalSpinBox *>(box);
        QVERIFY(amount);
        ui::CalcDropDown *calculator = ui::CalcDropDown::of(amount);
        QVERIFY(calculator);
        amount->setFocus();
        amount->selectAll();
        QTest::keyClicks(amount, QStringLiteral("1200"));
        QTest::keyClick(amount, Qt::Key_Down);
        QVERIFY(calculator->isVisible());
        QCOMPARE(calculator->displayText(), QStringLiteral("1200"));
        QTest::keyClicks(calculator, QStringLiteral("*2"));
        QTest::keyClick(calculator, Qt::Key_Escape);
        QVERIFY(!calculator->isVisible());
        QVERIFY(editor.isVisible());
        QCOMPARE(amount->value(), 1200.0);
        QTest::keyClick(amount, Qt::Key_Down);
        QTest::keyClicks(calculator, QStringLiteral("/3+0,5"));
        QTest::keyClick(calculator, Qt::Key_Return);
        QVERIFY(!calculator->isVisible());
        QVERIFY(editor.isVisible());
        QCOMPARE(amount->value(), 400.5);
    }
    editor.RxDBCalcEdit1->setFocus();
    QTest::keyClick(editor.RxDBCalcEdit1, Qt::Key_Down);
    QWidget *calculator = QApplication::activePopupWidget();
    QVERIFY(calculator);
    QTest::keyClicks(calculator, QStringLiteral("+99,5"));
    QTest::keyClick(calculator, Qt::Key_Return);
    QTest::mouseClick(editor.btOk, Qt::LeftButton);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    // 500 income against 400,5 expense nets to an income of 99,5.
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"IN\" FROM \"NOpM\"")).toDouble(), 99.5);
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"OUT\" FROM \"NOpM\"")), QVariant(0.0));
}

// An income changed by a figure typed on the expense's calculator (its
// button clicked, not the box): the user types 1000 and clicks OK. The click
// beside the keypad used to close it and drop the figure, so OK saved the
// old amounts; now the figure goes into the box and is netted on OK.
void TestEditNOpWindow::figureOnTheCalculatorIsKeptByOk()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Проценты по вкладу"), 2);
    OperationEntryFixture::Operation income;
    income.article = article;
    income.in = 5000;
    const qint64 id = f.addOperation(income);
    f.reopen();
    f.editOperation(id);
    TfmEditNOp editor(f.dm());
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *field = editor.RxDBCalcEdit2->findChild<QLineEdit *>();
    QVERIFY(field);
    QToolButton *calculatorButton = field->findChild<QToolButton *>();
    QVERIFY(calculatorButton && calculatorButton->isVisible());
    QTest::mouseClick(calculatorButton, Qt::LeftButton);
    QWidget *calculator = QApplication::activePopupWidget();
    QVERIFY(calculator);
    QTest::keyClicks(calculator, QStringLiteral("1000"));
    // The press on OK reaches the keypad first, as it does on screen.
    const QPoint ok = editor.btOk->mapToGlobal(editor.btOk->rect().center());
    QTest::mouseClick(calculator, Qt::LeftButton, {}, calculator->mapFromGlobal(ok));
    QVERIFY(!calculator->isVisible());
    QCOMPARE(editor.RxDBCalcEdit2->value(), 1000.0);
    QTest::mouseClick(editor.btOk, Qt::LeftButton);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"IN\" FROM \"NOpM\"")).toDouble(), 4000.0);
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"OUT\" FROM \"NOpM\"")), QVariant(0.0));
}

// "15" typed at the start of the shown date makes it the 15th, as the user
// typed it; before, the text became no date and the old one came back.
void TestEditNOpWindow::dayTypedOverTheShownDate()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Еда"));
    f.reopen();
    f.newOperation();
    f.dm().Table1->setValue(QStringLiteral("ID_NOP"), article);
    f.dm().Table1->setValue(QStringLiteral("DATE_M"), QDateTime(QDate(2026, 12, 16), QTime(4, 13)));
    TfmEditNOp editor(f.dm());
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.DBDateEdit1->setFocus();
    QTest::keyClick(editor.DBDateEdit1, Qt::Key_Home);
    QTest::keyClicks(editor.DBDateEdit1, QStringLiteral("15"));
    QVERIFY(!qobject_cast<ui::DateBox *>(editor.DBDateEdit1)->isRefused());
    testsupport::typeOver(editor.RxDBCalcEdit2, QStringLiteral("80"));
    QTest::mouseClick(editor.btOk, Qt::LeftButton);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QVERIFY(f.scalar(QStringLiteral("SELECT \"DATE_M\" FROM \"NOpM\"")).toString().startsWith("2026-12-15"));
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"OUT\" FROM \"NOpM\"")).toDouble(), 80.0);
}

// The expense typed again as it stands, with a refused key after it, turns
// red; "Новый" saves the operation and shows the next one, whose expense is
// not red for that old key.
void TestEditNOpWindow::nextOperationShowsWithoutTheRefusal()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Еда"));
    f.reopen();
    f.newOperation();
    f.dm().Table1->setValue(QStringLiteral("ID_NOP"), article);
    f.dm().Table1->setValue(QStringLiteral("OUT"), 12.3);
    TfmEditNOp editor(f.dm());
    editor.pickArticle = [&](QWidget *, int) { return article; };
    editor.show();
    QApplication::setActiveWindow(&editor);
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    auto *expense = qobject_cast<ui::DecimalSpinBox *>(editor.RxDBCalcEdit2);
    testsupport::typeOver(expense, QStringLiteral("12,3.4"));
    QVERIFY(expense->isRefused());
    QTest::keyClick(expense, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(f.scalar(QStringLiteral("SELECT \"OUT\" FROM \"NOpM\"")).toDouble(), 12.3);
    QVERIFY(editor.isVisible());
    QVERIFY(!expense->isRefused());
    editor.reject();
}

void TestEditNOpWindow::noAccountKeepsEditorOpen()
{
    OperationEntryFixture f;
    f.newOperation();
    f.dm().Table1->setValue(QStringLiteral("Schet"), QVariant());
    ui::ScriptedPrompt prompt;
    prompt.answer(ui::PromptButton::Ok);
    TfmEditNOp editor(f.dm());
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.btOkClick();
    QVERIFY(editor.isVisible());
    QCOMPARE(prompt.last().text, QStringLiteral("Счет не определен!"));
    QCOMPARE(prompt.last().icon, ui::PromptIcon::Error);
    editor.reject();
}

// The article chooser over a new operation taken with Return and nothing
// chosen, then Return again in the editor: the operation is not saved
// without its article; the editor says so and waits in the article box.
void TestEditNOpWindow::noArticleKeepsEditorOpen()
{
    OperationEntryFixture f;
    f.newOperation();
    ui::ScriptedPrompt prompt;
    prompt.answer(ui::PromptButton::Ok);
    TfmEditNOp editor(f.dm());
    bool chooserRan = false;
    editor.pickArticle = [&](QWidget *, int) {
        chooserRan = true;
        return 0;
    };
    editor.PickArticleOnActivate = true;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QTRY_VERIFY(chooserRan);
    editor.activateWindow();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &editor, Qt::Key_Return);
    QVERIFY(editor.isVisible());
    QCOMPARE(editor.result(), int(QDialog::Rejected));
    QCOMPARE(prompt.count(), 1);
    QCOMPARE(prompt.last().text, QStringLiteral("Статья не определена!"));
    QCOMPARE(prompt.last().icon, ui::PromptIcon::Error);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(editor.dxDBLookupTreeView3));
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 0);
    editor.reject();
}

void TestEditNOpWindow::closeButtonCancelsLinesOfNewOperation()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Кефир"), 3, 55);
    f.reopen();
    f.newOperation();
    TfmEditNOp editor(f.dm());
    editor.lineDialog = [](QWidget *) { return true; };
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

// The receipt grid shows the article, price, quantity, amount and note under
// their captions (never field names); its footer counts the lines and sums
// the amounts (2 x 3.333 + 1 x 1.005 = 7.67) under "Сумма" and the
// quantities (3) under "Кол-во".
void TestEditNOpWindow::receiptGridColumnsAndFooter()
{
    OperationEntryFixture f;
    const int bread = f.addArticle(QStringLiteral("Хлеб"));
    const int milk = f.addArticle(QStringLiteral("Молоко"));
    f.reopen();
    f.dm().SetJournalTexts();
    f.newOperation();
    f.dm().Table1->setValue(QStringLiteral("ID_NOP"), bread);
    f.dm().Table1->post();
    const qint64 operation = f.dm().Table1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
    f.database().exec(
        QStringLiteral("INSERT INTO \"Split\" (\"Id_NOP_M\", \"Id_NOP\", \"Pay\", \"CountPay\") "
                       "VALUES (?, ?, 3.333, 2), (?, ?, 1.005, 1)"),
        db::Params{operation, bread, operation, milk});
    f.dm().Table1->edit();
    f.dm().ReopenDataSet(f.dm().tSplit.get());
    TfmEditNOp editor(f.dm());
    editor.btnSplit->setChecked(true);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QAbstractItemModel *lines = editor.cxGrid1DBTableView1->model();
    QStringList captions;
    for (int column = 0; column < lines->columnCount(); ++column)
        captions << lines->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(captions,
             (QStringList{QStringLiteral("Статья"), QStringLiteral("Цена"), QStringLiteral("Кол-во"),
                          QStringLiteral("Сумма"), QStringLiteral("Примечание")}));
    QCOMPARE(lines->rowCount(), 2);
    QCOMPARE(editor.lineFooterText(QStringLiteral("txtNop")), QStringLiteral("2"));
    QCOMPARE(editor.lineFooterText(QStringLiteral("Pay")), QString());
    QCOMPARE(editor.lineFooterText(QStringLiteral("CountPay")), QStringLiteral("3,00"));
    QCOMPARE(editor.lineFooterText(QStringLiteral("Pay_and_Kol")), QStringLiteral("7,67"));
    // A quantity typed into the bread's line: the footer shows the new sums
    // at once (3005 x 3.333 + 1.005 = 10 016.67), the total read whole under
    // the narrower prices, not cut to "10 01...".
    auto *footer = editor.findChild<ui::GridFooter *>();
    QVERIFY(footer);
    QApplication::processEvents();
    PaintCounter footerPaints(footer);
    QTableView *grid = editor.cxGrid1DBTableView1;
    grid->setFocus();
    const int breadRow = lines->index(0, 1).data(Qt::EditRole).toDouble() == 3.333 ? 0 : 1;
    grid->setCurrentIndex(lines->index(breadRow, 2));
    testsupport::typeText(grid, QStringLiteral("3")); // opens the cell's editor
    testsupport::typeText(QApplication::focusWidget(), QStringLiteral("005"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    QCOMPARE(f.database().scalar(QStringLiteral("SELECT SUM(\"CountPay\") FROM \"Split\"")).toDouble(),
             3006.0);
    // Each total stands under its own caption: the amounts under "Сумма",
    // none under "Цена".
    QCOMPARE(footer->text(1), QString());
    QCOMPARE(footer->text(2), QStringLiteral("3\u00A0006,00"));
    QCOMPARE(footer->text(3), QStringLiteral("10\u00A0016,67"));
    QHeaderView *captionsBar = grid->horizontalHeader();
    const QRect total = footer->textArea(3);
    QVERIFY(total.width() >= footer->fontMetrics().horizontalAdvance(footer->text(3)));
    QVERIFY(total.right() <= captionsBar->sectionViewportPosition(3) + captionsBar->sectionSize(3));
    QVERIFY(total.left() >= captionsBar->sectionViewportPosition(3) - 1);
    QVERIFY(footerPaints.paints > 0);
    // The articles sit on the page "Статьи" above the lines' page "по статьям";
    // a click on the box "Статьи" hides the article page, the lines stay.
    QCOMPARE(editor.ArticlePage->tabText(editor.ArticlePage->indexOf(editor.cxDBTreeList1)),
             QStringLiteral("Статьи"));
    QVERIFY(editor.LinesPage->isAncestorOf(grid));
    QCOMPARE(editor.LinesPage->tabText(editor.LinesPage->currentIndex()), QStringLiteral("по статьям"));
    QVERIFY(editor.ArticlePage->isVisible() && editor.LinesPage->isVisible());
    QTest::mouseClick(editor.cbArticles, Qt::LeftButton, {}, QPoint(8, editor.cbArticles->height() / 2));
    QVERIFY(!editor.cbArticles->isChecked());
    QVERIFY(!editor.ArticlePage->isVisible());
    QVERIFY(!editor.cxDBTreeList1->isVisible());
    QVERIFY(grid->isVisible());
    // "Генерировать комментарий" writes the lines' articles into the comment.
    auto *generate = editor.findChild<QPushButton *>(QStringLiteral("btnGenerateComment"));
    QVERIFY(generate);
    generate->click();
    QVERIFY2(editor.DBMemo1->text().startsWith(QStringLiteral("Состав платежа: ")),
             qPrintable(editor.DBMemo1->text()));
    editor.reject();
}

// Alt+1 and Alt+2 move the focus to the amounts and type nothing; F3 and
// F4 open the account and client selectors, F11 the project selector, and
// the clear button leaves the operation without a project.
void TestEditNOpWindow::keysMoveFocusAndOpenSelectors()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Хлеб"));
    const int second = f.addAccount(QStringLiteral("Карта"));
    f.reopen();
    f.newOperation();
    f.dm().Table1->setValue(QStringLiteral("ID_NOP"), article);
    f.dm().Table1->setValue(QStringLiteral("SysTag1"), 5);
    TfmEditNOp editor(f.dm());
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.activateWindow();
    editor.DBMemo1->setFocus();
    QTest::keyClick(&editor, Qt::Key_1, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(editor.RxDBCalcEdit1));
    QCOMPARE(editor.RxDBCalcEdit1->value(), 0.0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(editor.RxDBCalcEdit2));
    QCOMPARE(editor.RxDBCalcEdit1->value(), 0.0);
    QCOMPARE(editor.RxDBCalcEdit2->value(), 0.0);

    QStringList asked;
    editor.selectors.account = [&](QWidget *) {
        asked << QStringLiteral("account");
        return std::optional<std::pair<int, QString>>({second, QStringLiteral("Карта")});
    };
    editor.selectors.client = [&](QWidget *) {
        asked << QStringLiteral("client");
        return std::optional<std::pair<int, QString>>();
    };
    editor.selectors.project = [&](QWidget *) {
        asked << QStringLiteral("project");
        return std::optional<std::pair<int, QString>>();
    };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F11);
    QCOMPARE(asked,
             (QStringList{QStringLiteral("account"), QStringLiteral("client"), QStringLiteral("project")}));
    QCOMPARE(f.dm().Table1->fieldByName(QStringLiteral("Schet")).asInt(), second);
    // The buttons beside the boxes read "..." and open the same selectors.
    asked.clear();
    for (QAction *command : {editor.aSetAcc, editor.aSetClient, editor.SelectProject}) {
        QToolButton *button = nullptr;
        for (QToolButton *candidate : editor.findChildren<QToolButton *>())
            if (candidate->defaultAction() == command)
                button = candidate;
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("..."));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(asked,
             (QStringList{QStringLiteral("account"), QStringLiteral("client"), QStringLiteral("project")}));
    editor.aClearProject->trigger();
    QCOMPARE(f.dm().Table1->fieldByName(QStringLiteral("SysTag1")).asInt(), -1);
    editor.reject();
}

// "Очистить чек" asks first: No keeps every line, Yes drops all of this
// operation's lines (and no other operation's) and the grid shows none.
void TestEditNOpWindow::clearReceiptAsksFirst()
{
    OperationEntryFixture f;
    const int bread = f.addArticle(QStringLiteral("Хлеб"));
    const int milk = f.addArticle(QStringLiteral("Молоко"));
    f.reopen();
    f.dm().SetJournalTexts();
    f.newOperation();
    f.dm().Table1->setValue(QStringLiteral("ID_NOP"), bread);
    f.dm().Table1->post();
    const qint64 other = f.dm().Table1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
    f.newOperation();
    f.dm().Table1->setValue(QStringLiteral("ID_NOP"), bread);
    f.dm().Table1->post();
    const qint64 operation = f.dm().Table1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
    f.database().exec(
        QStringLiteral("INSERT INTO \"Split\" (\"Id_NOP_M\", \"Id_NOP\", \"Pay\", \"CountPay\") "
                       "VALUES (?, ?, 3.333, 2), (?, ?, 1.005, 1), (?, ?, 5, 1)"),
        db::Params{operation, bread, operation, milk, other, milk});
    f.dm().Table1->edit();
    f.dm().ReopenDataSet(f.dm().tSplit.get());
    const auto linesOf = [&f](qint64 id) {
        return f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Split\" WHERE \"Id_NOP_M\" = ?"), {id})
            .toInt();
    };
    TfmEditNOp editor(f.dm());
    editor.btnSplit->setChecked(true);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QCOMPARE(editor.cxGrid1DBTableView1->model()->rowCount(), 2);

    ui::ScriptedPrompt prompt;
    prompt.answer(ui::PromptButton::No);
    editor.btnClearSplit->trigger();
    QCOMPARE(prompt.count(), 1);
    QCOMPARE(prompt.last().text, QStringLiteral("Очистить чек?"));
    QCOMPARE(prompt.last().caption, QStringLiteral("Предупреждение!"));
    QCOMPARE(prompt.last().icon, ui::PromptIcon::Question);
    QCOMPARE(prompt.last().buttons, ui::PromptButton::Yes | ui::PromptButton::No);
    QCOMPARE(editor.cxGrid1DBTableView1->model()->rowCount(), 2);
    QCOMPARE(linesOf(operation), 2);

    prompt.answer(ui::PromptButton::Yes);
    editor.btnClearSplit->trigger();
    QCOMPARE(prompt.count(), 2);
    QCOMPARE(editor.cxGrid1DBTableView1->model()->rowCount(), 0);
    QCOMPARE(editor.lineFooterText(QStringLiteral("txtNop")), QStringLiteral("0"));
    QCOMPARE(linesOf(operation), 0);
    QCOMPARE(linesOf(other), 1);
    QCOMPARE(prompt.unscripted(), 0);
    editor.reject();
}

namespace {

QModelIndex treeNode(QTreeView *tree, const QString &text)
{
    const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, text, 1,
                                                       Qt::MatchRecursive | Qt::MatchExactly);
    return found.value(0);
}

} // namespace

void TestEditNOpWindow::addNeedsAnItemOfTheTree_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("articlesShown");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("an article") << "Кефир" << true << true;
    QTest::newRow("a folder") << "Продукты" << true << false;
    QTest::newRow("nothing focused") << "" << true << false;
    QTest::newRow("article page hidden") << "Кефир" << false << false;
}

// "Добавить" is enabled only while an article that is an item is focused in
// the shown tree; a folder never becomes a line, even through the button.
void TestEditNOpWindow::addNeedsAnItemOfTheTree()
{
    QFETCH(QString, focused);
    QFETCH(bool, articlesShown);
    QFETCH(bool, enabled);
    OperationEntryFixture f;
    f.database().exec(QStringLiteral("INSERT INTO \"NOp\" (\"DESCR\", \"ID_PARENT\", \"ISFOLDER\") "
                                     "VALUES ('Продукты', 3, 'F')"));
    const int folder = int(f.database().lastInsertId());
    f.addArticle(QStringLiteral("Кефир"), folder);
    f.reopen();
    f.newOperation();
    TfmEditNOp editor(f.dm());
    editor.lineDialog = [](QWidget *) { return true; };
    editor.btnSplit->setChecked(true);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.cxDBTreeList1->expandAll();
    editor.cxDBTreeList1->setCurrentIndex(focused.isEmpty() ? QModelIndex()
                                                            : treeNode(editor.cxDBTreeList1, focused));
    editor.cbArticles->setChecked(articlesShown);
    QCOMPARE(editor.btnAddToSplit->isEnabled(), enabled);
    editor.btnAddToSplitClick();
    QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Split\"")).toInt(), focused == "Кефир" ? 1 : 0);
    editor.reject();
}

// "Детали" opens and closes the receipt panel by the window's width: up, the
// window ends at the left side; down, the panel is added to its right. The
// left side keeps its width both ways. The window is as tall as what it
// shows: up, it ends under the buttons (it kept the panel's height, a grey
// band under the fields); down, it grows to show the panel whole.
void TestEditNOpWindow::detailsButtonSetsTheSize()
{
    OperationEntryFixture f;
    f.reopen();
    f.newOperation();
    QWidget main;
    main.setGeometry(100, 100, 1200, 700);
    main.show();
    TfmEditNOp editor(f.dm(), &main);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // A new operation has no lines: the panel is closed at show.
    QVERIFY(!editor.btnSplit->isChecked());
    QVERIFY(!editor.SplitPanel->isVisible());
    const int narrow = editor.width();
    const int leftSide = editor.btCancel->mapTo(&editor, QPoint(editor.btCancel->width(), 0)).x();
    QVERIFY2(narrow - leftSide < 40, qPrintable(QStringLiteral("%1 %2").arg(narrow).arg(leftSide)));
    const int low = editor.height();
    const auto bottomOf = [&editor](const QWidget *widget) {
        return widget->mapTo(&editor, QPoint(0, widget->height())).y();
    };
    QVERIFY2(low - bottomOf(editor.btCancel) < 40,
             qPrintable(QStringLiteral("%1 %2").arg(low).arg(bottomOf(editor.btCancel))));

    QTest::mouseClick(editor.btnSplit, Qt::LeftButton);
    QVERIFY(editor.SplitPanel->isVisible());
    QVERIFY2(editor.width() >= narrow + editor.SplitPanel->minimumSizeHint().width(),
             qPrintable(QStringLiteral("%1 %2 %3")
                            .arg(editor.width())
                            .arg(narrow)
                            .arg(editor.SplitPanel->minimumSizeHint().width())));
    QCOMPARE(editor.btCancel->mapTo(&editor, QPoint(editor.btCancel->width(), 0)).x(), leftSide);
    auto *generate = editor.SplitPanel->findChild<QWidget *>(QStringLiteral("btnGenerateComment"));
    QVERIFY(generate && generate->isVisible());
    QVERIFY2(editor.height() > low && bottomOf(generate) <= editor.height() &&
                 editor.SplitPanel->height() >= editor.SplitPanel->minimumSizeHint().height(),
             qPrintable(QStringLiteral("%1 %2 %3")
                            .arg(editor.height())
                            .arg(bottomOf(generate))
                            .arg(editor.SplitPanel->height())));
    // The user's click centres the editor across the main window.
    const int middle = editor.frameGeometry().center().x();
    QVERIFY2(qAbs(middle - main.frameGeometry().center().x()) <= 2, qPrintable(QString::number(middle)));

    QTest::mouseClick(editor.btnSplit, Qt::LeftButton);
    QVERIFY(!editor.SplitPanel->isVisible());
    QCOMPARE(editor.width(), narrow);
    QCOMPARE(editor.height(), low);
    editor.reject();
}

// What the editor remembers between runs besides its checks: the drop-down
// sizes of its three trees, the article last clicked in the receipt's tree
// (the tree opens on it again) and, in the section "DM", "nCurrTime".
void TestEditNOpWindow::placesAreRemembered()
{
    OperationEntryFixture f;
    const int article = f.addArticle(QStringLiteral("Кефир"));
    f.reopen();
    f.newOperation();
    {
        TfmEditNOp editor(f.dm());
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.dxDBLookupTreeView1->setDropDownWidth(310);
        editor.dxDBLookupTreeView3->setDropDownRows(9);
        editor.btnSplit->setChecked(true);
        editor.cxDBTreeList1->expandAll();
        editor.cxDBTreeList1->setCurrentIndex(treeNode(editor.cxDBTreeList1, QStringLiteral("Кефир")));
        editor.nCurrTime->setChecked(false);
        editor.reject();
    }
    ini::IniFile ini(AppPaths::iniPath());
    QCOMPARE(
        ini.readInteger(QStringLiteral("TfmEditNOp"), QStringLiteral("dxDBLookupTreeView1_DropDownWidth")),
        310);
    QCOMPARE(
        ini.readInteger(QStringLiteral("TfmEditNOp"), QStringLiteral("dxDBLookupTreeView3_DropDownRows")), 9);
    QCOMPARE(ini.readInteger(QStringLiteral("TfmEditNOp"), QStringLiteral("cxDBTreeList1_Tag")), article);
    QVERIFY(ini.readInteger(QStringLiteral("TfmEditNOp"), QStringLiteral("cxPageControl_NOP_Height")) > 0);
    QCOMPARE(ini.readString(QStringLiteral("DM"), QStringLiteral("nCurrTime")), QStringLiteral("OFF"));

    f.newOperation();
    TfmEditNOp again(f.dm());
    QCOMPARE(again.dxDBLookupTreeView1->dropDownWidth(), 310);
    QCOMPARE(again.dxDBLookupTreeView3->dropDownRows(), 9);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    const auto *articles = static_cast<ui::DatasetTreeModel *>(again.cxDBTreeList1->model());
    QCOMPARE(articles->keyOf(again.cxDBTreeList1->currentIndex()).toInt(), article);
    QCOMPARE(f.dm().Table_NOP->fieldByName(QStringLiteral("ID_NOP")).asInt(), article);
    again.reject();
}

// The article page above the receipt lines opens at the height it was left
// at, run after run, instead of shrinking a little at every opening.
void TestEditNOpWindow::articlePageKeepsItsHeight()
{
    OperationEntryFixture f;
    f.addArticle(QStringLiteral("Кефир"));
    f.reopen();
    {
        ini::IniFile ini(AppPaths::iniPath());
        ini.writeInteger(QStringLiteral("TfmEditNOp"), QStringLiteral("cxPageControl_NOP_Height"), 150);
        ini.save();
    }
    for (int run = 0; run < 3; ++run) {
        f.newOperation();
        TfmEditNOp editor(f.dm());
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.btnSplit->click();
        QTRY_COMPARE(editor.ArticlePage->height(), 150);
        editor.reject();
        QCOMPARE(ini::IniFile(AppPaths::iniPath())
                     .readInteger(QStringLiteral("TfmEditNOp"), QStringLiteral("cxPageControl_NOP_Height")),
                 150);
    }
}

// An expense-signed article: the income box is disabled in the button-face
// colour and the expense box painted in the info colour; an income-signed
// one the other way round. With no side remembered for the article yet (a
// project's "Мы Берем в долг!" takes income only), the open box has the
// focus, so the amount the user types right away is what is stored.
void TestEditNOpWindow::articleSignPaintsTheAmounts()
{
    for (const int sign : {-1, 1}) {
        OperationEntryFixture f;
        const int article = f.addArticle(QStringLiteral("Налог"), 3, 0, 0, sign);
        f.reopen();
        f.newOperation();
        f.dm().Table1->setValue(QStringLiteral("ID_NOP"), article);
        TfmEditNOp editor(f.dm());
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QDoubleSpinBox *closed = sign == -1 ? editor.RxDBCalcEdit1 : editor.RxDBCalcEdit2;
        QDoubleSpinBox *open = sign == -1 ? editor.RxDBCalcEdit2 : editor.RxDBCalcEdit1;
        QVERIFY(!closed->isEnabled());
        QVERIFY(open->isEnabled());
        // A pixel inside the box, right of its text.
        auto fill = [](QWidget *box) {
            return box->grab().toImage().pixelColor(box->width() - 8, box->height() / 2);
        };
        QCOMPARE(fill(closed), editor.palette().color(QPalette::Button));
        QCOMPARE(fill(open), editor.palette().color(QPalette::ToolTipBase));
        QTRY_COMPARE(QApplication::focusWidget(), open);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("250,5"));
        QTest::mouseClick(editor.btOk, Qt::LeftButton);
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(storedAmount(f, sign), 250.5);
    }
}

void TestEditNOpWindow::priceBeingTypedIsSavedWithTheOperation_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("OK") << QStringLiteral("OK");
    QTest::newRow("Новый") << QStringLiteral("Новый");
    QTest::newRow("Повторить") << QStringLiteral("Повторить");
}

// A double-click on the first line's price opens the line dialog on that
// line, though the lines stood on the last one; after "Отмена" there the
// cell is open for typing. Nothing made the editor
// the active window again (a bare X server has no window manager to do it),
// so no focus moves when OK is clicked or "Новый" or "Повторить" is picked
// from the menu. What was typed into the cell belongs to the line whichever
// way the operation is saved.
void TestEditNOpWindow::priceBeingTypedIsSavedWithTheOperation()
{
    QFETCH(QString, command);
    OperationEntryFixture f;
    const int bread = f.addArticle(QStringLiteral("Хлеб"));
    const int milk = f.addArticle(QStringLiteral("Молоко"));
    OperationEntryFixture::Operation stored;
    stored.article = bread;
    stored.out = 777;
    const qint64 id = f.addOperation(stored);
    f.addLine(id, bread, 700, 1);
    f.addLine(id, milk, 77, 1);
    f.reopen();
    f.editOperation(id);
    // As after adding the lines in the editor: the last one is current.
    f.dm().tSplit->setCurrentRow(1);
    ui::ScriptedPrompt prompt;
    TfmEditNOp editor(f.dm());
    editor.pickArticle = [](QWidget *, int current) { return current; };
    double priceInDialog = 0;
    editor.lineDialog = [&f, &priceInDialog](QWidget *owner) {
        priceInDialog = f.dm().tSplit->fieldByName(QStringLiteral("Pay")).asDouble();
        TfmSetKol dialog(f.dm(), owner);
        dialog.show();
        QTest::mouseClick(dialog.btCancel, Qt::LeftButton);
        return dialog.result() == QDialog::Accepted;
    };
    editor.btnSplit->setChecked(true);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QTableView *grid = editor.cxGrid1DBTableView1;
    const QModelIndex price = grid->model()->index(0, 1);
    QCOMPARE(price.data(Qt::EditRole).toDouble(), 700.0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(price).center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(price).center());
    QCOMPARE(priceInDialog, 700.0); // the line double-clicked
    QWidget *cell = grid->indexWidget(price);
    QVERIFY(cell);
    QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(cell, QStringLiteral("444"));

    if (command == QStringLiteral("OK"))
        QTest::mouseClick(editor.btOk, Qt::LeftButton);
    else if (command == QStringLiteral("Новый"))
        editor.aNew->trigger();
    else
        editor.aDouble->trigger();
    const QString linesOf = QStringLiteral(
        "SELECT group_concat(\"Pay\", ',') FROM (SELECT \"Pay\" FROM \"Split\" WHERE \"Id_NOP_M\" = ? "
        "ORDER BY \"Id_Split\")");
    QCOMPARE(f.scalar(linesOf, {id}).toString(), QStringLiteral("444.0,77.0"));
    QCOMPARE(prompt.unscripted(), 0);
    if (command == QStringLiteral("OK"))
        QCOMPARE(editor.result(), int(QDialog::Accepted));
    else
        editor.reject();
}

LEDGORA_TEST(TestEditNOpWindow)
#include "tst_editnopwindow.moc"
