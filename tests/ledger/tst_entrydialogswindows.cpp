// The entry dialogs offscreen on a real data folder: the cash counter's
// counting, verdict and save questions; the receipt-line dialog keeping
// price, quantity and total in step and saving or dropping the line; the
// typical-comments editor's pages, search and new rows, and the menu.
#include "CassaUnit.h"
#include "ScriptedPrompt.h"
#include "Table.h"
#include "TestRegistry.h"
#include "helper_directories.h"
#include "uCommentsList.h"
#include "uSetKol.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// An operation in the data module's Table1, saved, with the lines dataset on it.
int addEditedOperation(DirectoryFixture &f)
{
    // The helper works on the data module's own table, not a private copy, so the new operation is
    // the current row that the lines dataset then belongs to.
    db::Table &operation = *f.dm().Table1;
    operation.setFiltered(false);
    operation.append();
    operation.setValue(QStringLiteral("ID_NOP"), 3);
    operation.setValue(QStringLiteral("Schet"), 1);
    operation.setValue(QStringLiteral("OUT"), 10.0);
    // The row is posted before its key is read. The tests use that key as Id_NOP_M to find the
    // operation's lines.
    operation.post();
    return operation.fieldByName(QStringLiteral("ID_NOP_M")).asInt();
}

int lineCount(DirectoryFixture &f, int operation)
{
    // Counts with SQL instead of asking the dataset, so a line still being edited and not yet
    // posted is not included.
    return f.scalar(QStringLiteral("SELECT COUNT(*) FROM Split WHERE Id_NOP_M = ?"), {operation}).toInt();
}

void addComment(DirectoryFixture &f, int kind, const QString &text)
{
    // Writes straight to the table, past any dataset. The tests call this before they build the
    // list or menu, which therefore finds the rows when it loads.
    f.database().exec(QStringLiteral("INSERT INTO comment_list (Type_comment, Text) VALUES (?, ?)"),
                      {kind, text});
}

} // namespace

// Drives the real dialogs through their public widgets. Dialogs are opened with show(), not
// exec(), so control returns to the test, which types, clicks and then reads result(). What was
// saved is checked with SQL against the fixture's database, independently of the dialog's own
// state. Each database test builds its own DirectoryFixture, so rows do not carry over from one
// test to the next. Questions to the user are answered by a ScriptedPrompt declared before the
// dialog that asks.
class TestEntryDialogsWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::system()); }

    void cashCounterCountsAndJudges()
    {
        TfmCASSA cassa;
        // The amount is set before show(), and the edit is expected to carry it as soon as the
        // window is up.
        cassa.RequiredAmount = 2000;
        cassa.show();
        QCOMPARE(cassa.windowTitle(), QStringLiteral("Счетчик банкнот"));
        QCOMPARE(cassa.editTreb->value(), 2000.0);
        cassa.Counters[1]->setValue(2); // two notes of 1000
        cassa.Counters[9]->setValue(3); // three coins of 50 kopecks
        // 2 x 1000 + 3 x 0.50 = 2001.50, which is 1.50 more than required, hence change in green.
        QCOMPARE(cassa.CalcEdit->value(), 2001.5);
        QCOMPARE(cassa.RxLabelTitle->text(), QStringLiteral("Сдача:"));
        QCOMPARE(cassa.RxLabelSD->text(), QStringLiteral("1,5"));
        QCOMPARE(cassa.RxLabelSD->palette().color(QPalette::WindowText), QColor(Qt::darkGreen));
        QVERIFY(!cassa.Image1->isVisible());
        // Only the required amount changes here. The verdict has to follow it without a counter
        // being touched: 2500 - 2001.50 = 498.50 still to pay.
        cassa.editTreb->setValue(2500);
        QCOMPARE(cassa.RxLabelTitle->text(), QStringLiteral("Доплатить:"));
        QCOMPARE(cassa.RxLabelSD->text(), QStringLiteral("498,5"));
        QCOMPARE(cassa.RxLabelSD->palette().color(QPalette::WindowText), QColor(Qt::red));
        // Coins that add up exactly agree, whatever binary fractions say.
        cassa.btClearClick();
        // The counters were cleared just before; otherwise the earlier 2001.50 would still be part
        // of the sum. Now 3 x 0.10 meets 0.30.
        cassa.editTreb->setValue(0.3);
        cassa.Counters[10]->setValue(3);
        // On agreement the picture takes the place of the words: the title is emptied and the
        // difference label is hidden.
        QVERIFY(cassa.Image1->isVisible());
        QVERIFY(!cassa.RxLabelSD->isVisible());
        QVERIFY(cassa.RxLabelTitle->text().isEmpty());
        // Down on a counter at 0 keeps it at 0.
        cassa.Counters[0]->setFocus();
        QTest::keyClick(cassa.Counters[0], Qt::Key_Down);
        QCOMPARE(cassa.Counters[0]->value(), 0);
        QTest::keyClick(cassa.Counters[0], Qt::Key_Up);
        QCOMPARE(cassa.Counters[0]->value(), 1);
    }

    void cashCounterSave_data()
    {
        // The answer travels as an int and is cast back to a PromptButton in the test.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<double>("handedBack");
        QTest::newRow("Yes makes them equal") << int(ui::PromptButton::Yes) << true << 2000.0;
        QTest::newRow("No keeps the count") << int(ui::PromptButton::No) << true << 1990.0;
        // Cancel keeps the window open, yet PaidAmount is still expected to hold the counted 1990.
        QTest::newRow("Cancel stays open") << int(ui::PromptButton::Cancel) << false << 1990.0;
    }
    void cashCounterSave()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(double, handedBack);
        ui::ScriptedPrompt prompt;
        // The answer has to be ready before the click, because the question is asked and answered
        // inside mouseClick.
        prompt.answer(ui::PromptButton(answer));
        TfmCASSA cassa;
        cassa.RequiredAmount = 2000;
        cassa.show();
        cassa.Counters[1]->setValue(1);
        cassa.Counters[2]->setValue(1);
        cassa.Counters[3]->setValue(4);
        cassa.Counters[3]->setValue(4);
        cassa.Counters[4]->setValue(1);
        cassa.Counters[5]->setValue(4); // 1000 + 500 + 400 + 50 + 40 = 1990
        QTest::mouseClick(cassa.btOk, Qt::LeftButton);
        // Exactly one question is allowed: 1990 counted against 2000 required is a single
        // mismatch, whichever answer follows.
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().text,
                 QStringLiteral("ВНИМАНИЕ! Не совпадает СУММА с ОПЛАТОЙ!\nУравнять суммы?"));
        QCOMPARE(cassa.isVisible(), !closes);
        QCOMPARE(cassa.PaidAmount, handedBack);
    }

    void cashCounterRefusesANegativePayment()
    {
        ui::ScriptedPrompt prompt;
        TfmCASSA cassa;
        cassa.RequiredAmount = 10;
        cassa.show();
        // Counters stop at 0, so a negative payment can only be set up through the sum's own edit.
        cassa.CalcEdit->setValue(-5);
        // The action is called directly so that its return value can be checked: false means the
        // payment was refused and the window stays.
        QVERIFY(!cassa.ActionSELECTExecute());
        QCOMPARE(prompt.last().text, QStringLiteral(" Отрицательные платежи не принимаются! "));
        QVERIFY(cassa.isVisible());
        // The kept window has no Save and Close.
        cassa.setKeptMode();
        QVERIFY(!cassa.btOk->isVisible());
        QVERIFY(!cassa.btCancel->isVisible());
    }

    void lineDialogKeepsTheEditsInStepAndSaves()
    {
        DirectoryFixture f;
        const int operation = addEditedOperation(f);
        db::Table &line = *f.dm().tSplit;
        // The dialog is given only the data module and works on the current row of tSplit, so the
        // line has to be appended before the dialog is built.
        line.append();
        TfmSetKol dialog(f.dm());
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Введите сумму и количество"));
        dialog.cxDBCalcEdit1->clear();
        // Keys are sent instead of setting a value, so the recalculation runs as it does for a
        // user. The edit is cleared first so that the digits do not join the text shown.
        QTest::keyClicks(dialog.cxDBCalcEdit1, QStringLiteral("3.50"));
        dialog.cxDBCalcEdit2->clear();
        QTest::keyClicks(dialog.cxDBCalcEdit2, QStringLiteral("4"));
        QCOMPARE(dialog.cxDBCalcEdit3->text(), QStringLiteral("14"));
        dialog.cxDBCalcEdit2->clear();
        QTest::keyClicks(dialog.cxDBCalcEdit2, QStringLiteral("3"));
        dialog.cxDBCalcEdit3->clear();
        // The last edit typed into decides which value follows: a total of 10 over a quantity of 3
        // changes the price to 3.333 and leaves the quantity alone.
        QTest::keyClicks(dialog.cxDBCalcEdit3, QStringLiteral("10"));
        QCOMPARE(dialog.cxDBCalcEdit1->text(), QStringLiteral("3,333"));
        typeText(dialog.cxDBTextEdit1, QStringLiteral("пакет"));
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(lineCount(f, operation), 1);
        // The stored price is the rounded one, so Pay x CountPay gives 9.999 here, not the 10 that
        // was typed.
        QCOMPARE(f.scalar(QStringLiteral("SELECT Pay FROM Split WHERE Id_NOP_M = ?"), {operation}).toDouble(),
                 3.333);
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT CountPay FROM Split WHERE Id_NOP_M = ?"), {operation}).toDouble(),
            3.0);
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT Descript FROM Split WHERE Id_NOP_M = ?"), {operation}).toString(),
            QStringLiteral("пакет"));
    }

    // A line opened again to change its price: what is typed replaces the
    // price shown, it is not added to its digits.
    void priceTypedOverTheShownOne()
    {
        DirectoryFixture f;
        const int operation = addEditedOperation(f);
        db::Table &line = *f.dm().tSplit;
        line.append();
        line.setValue(QStringLiteral("Pay"), 3.5);
        line.setValue(QStringLiteral("CountPay"), 4.0);
        // Posting first makes this a stored line, so the dialog opens on existing values, unlike
        // the tests that leave a fresh line unposted.
        line.post();
        TfmSetKol dialog(f.dm());
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // focusWidget() is null while no window is active, so the test waits before it checks
        // where the focus is.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.cxDBCalcEdit1));
        // There is no clear() here on purpose: the key goes to the focused edit as it opens, and 5
        // has to replace 3.5. The total then shows 5 x 4 = 20.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
        QCOMPARE(dialog.cxDBCalcEdit3->text(), QStringLiteral("20"));
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(f.scalar(QStringLiteral("SELECT Pay FROM Split WHERE Id_NOP_M = ?"), {operation}).toDouble(),
                 5.0);
    }

    // The quantity takes no minus and no letter: each is refused as it is
    // typed, with the reason, and the line keeps the quantity typed after.
    // (A −12,5 was stored as 1 without a word.)
    void quantityRefusesMinusAndLetters()
    {
        DirectoryFixture f;
        const int operation = addEditedOperation(f);
        f.dm().tSplit->append();
        TfmSetKol dialog(f.dm());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QWidget *quantity = dialog.cxDBCalcEdit2;
        quantity->setFocus();
        // Ctrl+A selects the text so that the typing below replaces it. The same is done before
        // the second attempt, which would otherwise extend the first.
        QTest::keyClick(quantity, Qt::Key_A, Qt::ControlModifier);
        typeText(quantity, QStringLiteral("-12,5"));
        // The reason for the refused minus has to remain readable after the accepted characters
        // that follow it.
        QCOMPARE(quantity->toolTip(), QStringLiteral("Отрицательное число здесь не принимается."));
        QTest::keyClick(quantity, Qt::Key_A, Qt::ControlModifier);
        typeText(quantity, QStringLiteral("12,5ш"));
        QVERIFY(!quantity->toolTip().isEmpty());
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The letter at the end was dropped while the digits and the comma before it stayed, so
        // 12.5 is stored.
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT CountPay FROM Split WHERE Id_NOP_M = ?"), {operation}).toDouble(),
            12.5);
    }

    void cancellingANewLineDropsIt()
    {
        DirectoryFixture f;
        const int operation = addEditedOperation(f);
        f.dm().tSplit->append();
        TfmSetKol dialog(f.dm());
        dialog.show();
        // A price is typed first so that the line has something to lose; Escape must drop it even
        // so.
        QTest::keyClicks(dialog.cxDBCalcEdit1, QStringLiteral("7"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // tSplit belongs to the data module and outlives the dialog, so it must not be left in an
        // unfinished insert.
        QVERIFY(!f.dm().tSplit->isEditing());
        QCOMPARE(lineCount(f, operation), 0);
    }

    void commentsEditorPagesSearchAndNewRows()
    {
        DirectoryFixture f;
        addComment(f, 1, QStringLiteral("ОБЕД в кафе"));
        addComment(f, 2, QStringLiteral("На карту"));
        addComment(f, 2, QStringLiteral("С карты"));
        addComment(f, 3, QStringLiteral("Проводка"));
        TfmCommentsList list(f.dm());
        // Pages count from 0 and stored kinds from 1, so page 1 shows kind 2: two of the four
        // comments added above.
        list.setActivePage(1); // "Переводам"
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Every kind's page shows whole, "Все" too, with no scrolling.
        for (int page = 0; page < list.cxPageControl1->count(); ++page)
            QVERIFY2(list.cxPageControl1->rect().contains(list.cxPageControl1->tabRect(page)),
                     qPrintable(list.cxPageControl1->tabText(page)));
        QCOMPARE(list.CommentKind, 2);
        QCOMPARE(list.Table1().recordCount(), 2);
        // The test sets only the text. The kind of the new row has to come from the open page, and
        // the query below finds 2.
        list.aAdd->trigger();
        list.Table1().setValue(QStringLiteral("Text"), QStringLiteral("Новый перевод"));
        list.aPost->trigger();
        QCOMPARE(f.scalar(QStringLiteral("SELECT Type_comment FROM comment_list WHERE Text = ?"),
                          {QStringLiteral("Новый перевод")})
                     .toInt(),
                 2);
        list.cxPageControl1->setCurrentIndex(3); // "Все"
        // Kind 0 stands for every kind and filters nothing: the four comments added at the start
        // and the new one make 5.
        QCOMPARE(list.CommentKind, 0);
        QCOMPARE(list.Table1().recordCount(), 5);
        list.aAdd->trigger();
        list.Table1().setValue(QStringLiteral("Text"), QStringLiteral("Общий"));
        list.aPost->trigger();
        // 0 is not a kind to store, so a row added on this page is saved as kind 1.
        QCOMPARE(f.scalar(QStringLiteral("SELECT Type_comment FROM comment_list WHERE Text = ?"),
                          {QStringLiteral("Общий")})
                     .toInt(),
                 1);
        typeText(list.editFindRecs, QStringLiteral("обед"));
        QCOMPARE(list.Table1().recordCount(), 1);
        QCOMPARE(list.Table1Text(), QStringLiteral("ОБЕД в кафе"));
        QVERIFY(!list.searchShowsNothingFound());
        // These keys are added to the search already typed, so no text can match and the list runs
        // empty.
        QTest::keyClicks(list.editFindRecs, QStringLiteral("zzz"));
        QCOMPARE(list.Table1().recordCount(), 0);
        QVERIFY(list.searchShowsNothingFound());
        QCOMPARE(list.editFindRecs->palette().color(QPalette::Base), QColor(Qt::yellow));
        list.editFindRecs->clear();
        QVERIFY(!list.searchShowsNothingFound());
        QCOMPARE(list.editFindRecs->palette().color(QPalette::Base), QColor(Qt::white));
        // Clearing the search brings back all rows: four from the start and the two added here.
        QCOMPARE(list.Table1().recordCount(), 6);
        QTest::mouseClick(list.btOk, Qt::LeftButton);
        QCOMPARE(list.result(), int(QDialog::Accepted));
    }

    void commentsEditorTakesATextTypedIntoItsNewRow()
    {
        DirectoryFixture f;
        addComment(f, 1, QStringLiteral("Обед"));
        TfmCommentsList list(f.dm());
        list.setActivePage(0); // "Обычным платежам"
        list.show();
        QVERIFY(QTest::qWaitForWindowActive(&list));
        QAbstractItemModel *model = list.Grid->model();
        // Shows the table as "kind:text" pairs in key order. IFNULL matters: in SQLite joining
        // with NULL gives NULL, and group_concat skips it, so a comment without text would go
        // unnoticed.
        auto stored = [&] {
            return f
                .scalar(QStringLiteral("SELECT group_concat(Type_comment || ':' || IFNULL(Text, ''), ',') "
                                       "FROM (SELECT * FROM comment_list ORDER BY Id_comment)"))
                .toString();
        };
        // Item views take mouse events on their viewport, and visualRect() is in viewport
        // coordinates, so the click is sent there. Column 1 holds the text.
        auto clickRow = [&](int row) {
            QTest::mouseClick(list.Grid->viewport(), Qt::LeftButton, {},
                              list.Grid->visualRect(model->index(row, 1)).center());
        };
        QCOMPARE(model->rowCount(), 1);

        // "Добавить", nothing typed, a click back on the stored row: nothing kept.
        list.aAdd->trigger();
        // The new row is in the grid at once, before anything is stored, and its text cell is
        // current, ready for typing.
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(list.Grid->currentIndex(), model->index(1, 1));
        // Moving to another row ends the insert. Nothing was typed, so the row disappears instead
        // of being saved empty.
        clickRow(0);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(stored(), QStringLiteral("1:Обед"));

        // "Добавить" and typing: the text is the new comment's, the stored
        // one keeps its own.
        list.aAdd->trigger();
        typeText(list.Grid, QStringLiteral("Т"));
        // The first letter opened an editor inside the cell, and that editor now has the focus.
        // The remaining letters must go to it, not to the grid.
        QVERIFY(QApplication::focusWidget() != list.Grid);
        typeText(QApplication::focusWidget(), QStringLiteral("акси"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // commits once events run
        // The commit waits for the event loop, so this comparison is retried while events are
        // processed; a plain one could run too early.
        QTRY_COMPARE(stored(), QStringLiteral("1:Обед,1:Такси"));
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(list.Table1Text(), QStringLiteral("Такси"));
        QCOMPARE(model->index(list.Grid->currentIndex().row(), 1).data().toString(), QStringLiteral("Такси"));

        // The navigator's "+" takes no focus; the grid does, so typing goes
        // into the new row even from the search box.
        // It starts on the text, though the grid stood on the number.
        list.Grid->setCurrentIndex(model->index(0, 0));
        // With the focus in the search box, letters would land in the search if the button did not
        // move the focus to the grid.
        list.editFindRecs->setFocus();
        QTest::mouseClick(list.findChild<QToolButton *>(QStringLiteral("NavigatorInsert")), Qt::LeftButton);
        QCOMPARE(list.Grid->currentIndex().column(), 1);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list.Grid));
        typeText(QApplication::focusWidget(), QStringLiteral("К"));
        typeText(QApplication::focusWidget(), QStringLiteral("офе"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(stored(), QStringLiteral("1:Обед,1:Такси,1:Кофе"));

        // "Добавить", then "Закрыть" with nothing typed: no empty comment.
        list.aAdd->trigger();
        // Closing ends the pending insert in the same way as moving off the row does: an untouched
        // row is dropped.
        QTest::mouseClick(list.btCancel, Qt::LeftButton);
        QCOMPARE(stored(), QStringLiteral("1:Обед,1:Такси,1:Кофе"));
    }

    // The navigator's buttons take no focus: a text typed into the new row
    // and never confirmed with Enter is still what its save button writes,
    // and what its cancel button drops.
    void navigatorButtonsEndTheCellBeingTyped()
    {
        DirectoryFixture f;
        TfmCommentsList list(f.dm());
        list.setActivePage(0); // "Обычным платежам"
        list.show();
        QVERIFY(QTest::qWaitForWindowActive(&list));
        // Buttons are looked up by object name, so renaming one in the dialog makes this return
        // null.
        auto button = [&](const char *name) {
            return list.findChild<QToolButton *>(QString::fromLatin1(name));
        };
        // An empty comment appears as "<empty>" here, so a row saved without its text cannot pass
        // unnoticed.
        auto stored = [&] {
            return f
                .scalar(QStringLiteral("SELECT group_concat(IFNULL(Text, '<empty>'), ',') FROM comment_list"))
                .toString();
        };
        QTest::mouseClick(button("NavigatorInsert"), Qt::LeftButton);
        // focusWidget() is asked again for each piece: the first letter goes to the grid, the
        // others to the cell editor it opened.
        typeText(QApplication::focusWidget(), QStringLiteral("Т"));
        typeText(QApplication::focusWidget(), QStringLiteral("акси"));
        QTest::mouseClick(button("NavigatorPost"), Qt::LeftButton);
        // Compared at once, without retrying: the click itself has to end the cell editor and
        // write the text before it returns.
        QCOMPARE(stored(), QStringLiteral("Такси"));
        QCOMPARE(list.Table1().state(), db::DatasetState::Browse);

        QTest::mouseClick(button("NavigatorInsert"), Qt::LeftButton);
        typeText(QApplication::focusWidget(), QStringLiteral("К"));
        typeText(QApplication::focusWidget(), QStringLiteral("офе"));
        QTest::mouseClick(button("NavigatorCancel"), Qt::LeftButton);
        // The dialog is closed as well before the check, so that a cancelled text cannot be
        // written on the way out.
        QTest::mouseClick(list.btCancel, Qt::LeftButton);
        QCOMPARE(stored(), QStringLiteral("Такси"));
    }

    void commentMenuOffersAndKeepsTypicalTexts()
    {
        DirectoryFixture f;
        addComment(f, 1, QStringLiteral("Обед"));
        addComment(f, 2, QStringLiteral("На карту"));
        QString memo = QStringLiteral(" ");
        // The menu reads and writes the comment through these two functions, so later changes to
        // memo are seen. They capture memo by reference, so it has to outlive the menu.
        TypicalCommentMenu menu(
            f.dm(), 1, [&] { return memo; }, [&](const QString &text) { memo = text; });
        // Only kind 1 is offered; the transfer comment added above stays out.
        QCOMPARE(menu.storedTexts(), QStringList{QStringLiteral("Обед")});
        QVERIFY(!menu.SaveItem->isVisible()); // a blank is nothing to keep
        QVERIFY(!menu.SaveCurrent());
        memo = QStringLiteral("Такси");
        QVERIFY(menu.SaveCurrent());
        QCOMPARE(menu.storedTexts().size(), 2);
        QCOMPARE(f.scalar(QStringLiteral("SELECT Type_comment FROM comment_list WHERE Text = ?"),
                          {QStringLiteral("Такси")})
                     .toInt(),
                 1);
        // Choosing a stored text puts it into the comment.
        for (QAction *action : menu.actions()) {
            if (action->text() == QStringLiteral("Обед"))
                action->trigger();
        }
        QCOMPARE(memo, QStringLiteral("Обед"));
        // The list editor opens on this kind's page and hands back its choice.
        menu.runList = [](TfmCommentsList &list) {
            // This function receives the editor and returns the dialog result itself, so no user
            // has to close a window. Page 0 is the page of kind 1.
            if (list.activePage() != 0 || list.Table1().isEmpty())
                return int(QDialog::Rejected);
            return int(QDialog::Accepted);
        };
        menu.EditList();
        // Which text comes back depends on the row that is current in the editor, so either stored
        // text is accepted.
        QVERIFY(memo == QStringLiteral("Обед") || memo == QStringLiteral("Такси"));
    }

    // The operation editor's menu and its line dialog's, both of payments:
    // a text kept through one is offered by the other the next time it
    // opens, without closing the editor.
    void aTextKeptElsewhereIsOfferedAtOnce()
    {
        DirectoryFixture f;
        QString memo;
        QString note = QStringLiteral("Молоко");
        // The owner is declared before the menus so that they are destroyed first. In the other
        // order it would delete its children, which live on the stack.
        QWidget owner;
        TypicalCommentMenu editorMenu(
            f.dm(), 1, [&] { return memo; }, [&](const QString &text) { memo = text; }, &owner);
        TypicalCommentMenu lineMenu(
            f.dm(), 1, [&] { return note; }, [&](const QString &text) { note = text; }, &owner);
        QVERIFY(lineMenu.SaveCurrent());
        // Storing through one menu does not alter the other at once: its texts are still those
        // from when it was built, and opening it has to refresh them.
        QVERIFY(editorMenu.storedTexts().isEmpty());

        owner.show();
        // exec() blocks until the menu closes, so the closing is queued beforehand and runs inside
        // the menu's own event loop.
        QTimer::singleShot(0, &editorMenu, [&] { editorMenu.close(); });
        editorMenu.exec(owner.mapToGlobal(QPoint(0, 0)));
        QStringList offered;
        for (QAction *action : editorMenu.actions()) {
            // The two fixed items and the separators are left out, so only the typical texts
            // remain to compare.
            if (action != editorMenu.EditListItem && action != editorMenu.SaveItem && !action->isSeparator())
                offered << action->text();
        }
        QCOMPARE(offered, QStringList{QStringLiteral("Молоко")});
        for (QAction *action : editorMenu.actions()) {
            if (action->text() == QStringLiteral("Молоко"))
                action->trigger();
        }
        // The refreshed item must work as well as show: choosing it passes the text to this menu's
        // own setter.
        QCOMPARE(memo, QStringLiteral("Молоко"));
    }
};

LEDGORA_TEST(TestEntryDialogsWindows)
#include "tst_entrydialogswindows.moc"
