// The account directory, offscreen, on a real data folder: balances at a
// date in two currencies (figures worked out by hand), deleting with its
// refusals and the children of a deleted group, the manual order, the
// re-sort at show, the selector and new rows, the opening balance typed,
// the window's place and widths.
#include "DecimalSpinBox.h"
#include "DirectoryRules.h"
#include "FormatFloat.h"
#include "InputRefusal.h"
#include "Languageconst.h"
#include "ScriptedPrompt.h"
#include "ShetaRules.h"
#include "ShetaUnit.h"
#include "Table.h"
#include "TestRegistry.h"
#include "Typing.h"
#include "helper_directories.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

struct HideCounter : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            ++count;
        return false;
    }
};

QVariant accountValue(DirectoryFixture &f, int id, const QString &field)
{
    db::Table &accounts = *f.dm().Table_Schet;
    return accounts.lookup(QStringLiteral("ID"), id, field);
}

// "Новый счет" in the group "Мои счета" of the shown window: answers the new
// account's key and the editor of its name, its text selected.
QLineEdit *newAccount(DirectoryFixture &f, TfmSchet &window, int &added)
{
    if (!window.focusKey(2))
        return nullptr;
    window.DataSetInsert1->trigger();
    added = f.dm().Table_Schet->fieldByName(QStringLiteral("ID")).asInt();
    auto *editor = qobject_cast<QLineEdit *>(window.DBTree->indexWidget(window.DBTree->currentIndex()));
    if (editor)
        editor->selectAll();
    return editor;
}

int sortNumber(DirectoryFixture &f, int id)
{
    return f.scalar(QStringLiteral("SELECT SysTag1 FROM Schet WHERE ID = ?"), {id}).toInt();
}

} // namespace

class TestSchetWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The first opening (nothing remembered yet) shows the balances whole:
    // at 640 x 520 they read "15 000,75(R…".
    void firstOpeningShowsTheBalancesWhole()
    {
        DirectoryFixture f;
        f.addAccount(QStringLiteral("Вклад в долларах"), 2, false, 2, 15000.75);
        f.reopen();
        TfmSchet window(f.dm());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.width() >= 900);
        for (int column = 1; column <= 3; ++column)
            QVERIFY2(window.DBTree->header()->sectionSize(column) >=
                         static_cast<QAbstractItemView *>(window.DBTree)->sizeHintForColumn(column),
                     qPrintable(QString::number(column)));
    }

    // Sizes remembered from smaller balances and a narrower window come
    // back: every balance shows whole ("667 790 654,…" was cut), a column the
    // user made wider stays so, and every command stands on a bar, none
    // behind a bar's "»" ("Печать" was).
    void rememberedSizesKeepBalancesAndCommandsWhole()
    {
        DirectoryFixture f;
        f.addAccount(QStringLiteral("Вклад"), 2, false, 1, 667790654.12);
        f.reopen();
        {
            TfmSchet window(f.dm());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.setMinimumWidth(0);
            window.resize(500, 400);
            window.DBTree->header()->resizeSection(2, 60);
            window.DBTree->header()->resizeSection(3, 400);
            window.ActionClose->trigger();
        }
        TfmSchet again(f.dm());
        // Small enough letters that the commands fit the test's screen.
        QFont small = again.font();
        small.setPixelSize(8);
        again.setFont(small);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        auto *view = static_cast<QAbstractItemView *>(again.DBTree);
        QVERIFY(again.DBTree->header()->sectionSize(2) >= view->sizeHintForColumn(2));
        QCOMPARE(again.DBTree->header()->sectionSize(3), 400);
        QTRY_VERIFY(again.width() > 500);
        for (QToolBar *bar : again.toolBarRows()) {
            for (QAction *action : bar->actions()) {
                if (action->isVisible())
                    QVERIFY2(bar->widgetForAction(action)->isVisible(), qPrintable(action->text()));
            }
        }
    }

    void balancesAtADate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("workCurrency");
        QTest::addColumn<double>("roubles");     // account A in the working currency
        QTest::addColumn<double>("dollars");     // account B in the working currency
        QTest::addColumn<QString>("dollarsOwn"); // account B in its own currency
        // A (RUR): opening 1000, +500 on 10.03, -200 on 31.03 at 23:59, +50 on
        // 01.04, a planned +999 that never counts. B (USD): opening 100, -10
        // on 20.03; the dollar costs 30 from 01.03 and 35 from 01.04.
        QTest::newRow("31 March, roubles") << QDate(2009, 3, 31) << 1 << 1300.0 << 2700.0 << "90,00(USD)";
        QTest::newRow("31 March, dollars") << QDate(2009, 3, 31) << 2 << 1300.0 / 30 << 90.0 << "90,00(USD)";
        QTest::newRow("1 April, roubles") << QDate(2009, 4, 1) << 1 << 1350.0 << 3150.0 << "90,00(USD)";
        QTest::newRow("9 March, roubles") << QDate(2009, 3, 9) << 1 << 1000.0 << 3000.0 << "100,00(USD)";
    }
    void balancesAtADate()
    {
        QFETCH(QDate, date);
        QFETCH(int, workCurrency);
        QFETCH(double, roubles);
        QFETCH(double, dollars);
        QFETCH(QString, dollarsOwn);
        QLocale::setDefault(QLocale::c());
        DirectoryFixture f;
        const int group = f.addAccount(QStringLiteral("Семья"), 0, true);
        const int a = f.addAccount(QStringLiteral("Кошелек"), group, false, 1, 1000);
        const int b = f.addAccount(QStringLiteral("Доллары"), group, false, 2, 100);
        f.addRate(2, QDate(2009, 3, 1), 30);
        f.addRate(2, QDate(2009, 4, 1), 35);
        DirectoryFixture::Operation op;
        op.account = a;
        op.in = 500;
        op.date = QDateTime(QDate(2009, 3, 10), QTime(12, 0));
        f.addOperation(op);
        op.in = 0;
        op.out = 200;
        op.date = QDateTime(QDate(2009, 3, 31), QTime(23, 59));
        f.addOperation(op);
        op.out = 0;
        op.in = 999;
        op.plan = 1;
        op.date = QDateTime(QDate(2009, 3, 15), QTime(12, 0));
        f.addOperation(op);
        op.plan = 0;
        op.in = 50;
        op.date = QDateTime(QDate(2009, 4, 1), QTime(9, 0));
        f.addOperation(op);
        op = DirectoryFixture::Operation();
        op.account = b;
        op.currency = 2;
        op.out = 10;
        op.date = QDateTime(QDate(2009, 3, 20), QTime(12, 0));
        f.addOperation(op);
        f.reopen();
        f.dm().WorkCurrencyID = workCurrency;

        TfmSchet window(f.dm());
        window.show();
        window.DateEdit1->setDate(date);
        QCOMPARE(f.dm().BalanceDate, date.addDays(1));
        QVERIFY(qAbs(accountValue(f, a, QStringLiteral("OST_currency")).toDouble() - roubles) < 1e-9);
        QVERIFY(qAbs(accountValue(f, b, QStringLiteral("OST_currency")).toDouble() - dollars) < 1e-9);
        QCOMPARE(accountValue(f, b, QStringLiteral("OST_MAIN_currence_TXT")).toString(), dollarsOwn);
        QVERIFY(qAbs(window.balanceTotal() - (roubles + dollars)) < 1e-9);
        if (workCurrency == 1) {
            // The group shows the sum of its accounts (openings included).
            const QString groupText = accountValue(f, group, QStringLiteral("OST_currence_TXT")).toString();
            QVERIFY2(groupText.startsWith(formatFloat(roubles + dollars, QStringLiteral(",0.00"))),
                     qPrintable(groupText));
        }
        QLocale::setDefault(QLocale::system());
    }

    void deleteRefusesAndKeepsChildren_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("lastText");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("account 1") << "first" << 1 << tx::wrn_txt() << "Эту запись удалить нельзя!" << false;
        QTest::newRow("used by a planned operation")
            << "used" << 2 << tx::wrn_stop_txt()
            << "Данная запись участвует в документообороте и не может быть удалена!" << false;
        QTest::newRow("group with accounts")
            << "group" << 1 << tx::wrn_txt()
            << "ВНИМАНИЕ! Удалить группу счетов: Семья?\nВложенные счета НЕ УДАЛЯЮТСЯ." << true;
        QTest::newRow("free account")
            << "free" << 1 << tx::wrn_txt() << "ВНИМАНИЕ! Удалить счет: Карта?" << true;
    }
    void deleteRefusesAndKeepsChildren()
    {
        QFETCH(QString, which);
        QFETCH(int, prompts);
        QFETCH(QString, caption);
        QFETCH(QString, lastText);
        QFETCH(bool, deleted);
        DirectoryFixture f;
        const int group = f.addAccount(QStringLiteral("Семья"), 0, true);
        const int card = f.addAccount(QStringLiteral("Карта"), group, false);
        const int cash = f.addAccount(QStringLiteral("Наличные"), group, false);
        int id = which == QLatin1String("group") ? group : card;
        if (which == QLatin1String("first"))
            id = 1;
        if (which == QLatin1String("used")) {
            DirectoryFixture::Operation op;
            op.account = card;
            op.plan = 1;
            op.out = 1;
            f.addOperation(op);
        }
        f.reopen();
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok).answer(ui::PromptButton::Ok);
        TfmSchet window(f.dm());
        window.show();
        QVERIFY(window.focusKey(id));
        window.DataSetDelete1->trigger();
        QCOMPARE(prompt.count(), prompts);
        QCOMPARE(prompt.last().caption, caption);
        QCOMPARE(prompt.last().text, lastText);
        QCOMPARE(!f.scalar(QStringLiteral("SELECT 1 FROM Schet WHERE ID = ?"), {id}).isValid(), deleted);
        if (which == QLatin1String("group")) {
            // The accounts stay and show at the top of the tree.
            for (int child : {card, cash}) {
                QCOMPARE(dir::parentOf(f.database(), dir::accountTable(), child), 0);
                const QModelIndex index = window.treeModel()->indexOfKey(child);
                QVERIFY(index.isValid());
                QVERIFY(!index.parent().isValid());
            }
        }
    }

    void manualOrderSwapsPastAccountsOnly()
    {
        DirectoryFixture f;
        // In group 2 ("Мои счета", number 1): account 1 gets 2, then these.
        f.database().exec(QStringLiteral("UPDATE Schet SET SysTag1 = ID"));
        const int sub = f.addAccount(QStringLiteral("Вклады"), 2, true, 1, 0, 10);
        const int x = f.addAccount(QStringLiteral("Икс"), 2, false, 1, 0, 11);
        const int y = f.addAccount(QStringLiteral("Игрек"), 2, false, 1, 0, 12);
        f.reopen();
        TfmSchet window(f.dm());
        window.show();
        QVERIFY(window.focusKey(y));
        window.OrderUp->trigger(); // past "Икс": the numbers change hands
        QCOMPARE(sortNumber(f, y), 11);
        QCOMPARE(sortNumber(f, x), 12);
        QCOMPARE(window.focusedKey(), y);
        const QModelIndex above = window.DBTree->indexAbove(window.treeModel()->indexOfKey(y));
        QCOMPARE(window.treeModel()->keyOf(above).toInt(), 1);
        QVERIFY(window.focusKey(1));
        window.OrderUp->trigger(); // the group "Вклады" lies above: only the focus moves
        QCOMPARE(sortNumber(f, 1), 1);
        QCOMPARE(sortNumber(f, sub), 10);
        QCOMPARE(window.focusedKey(), sub);
    }

    // The directory opens where and as large as it was left, with the
    // column widths the user gave it.
    void placeAndColumnWidthsComeBack()
    {
        DirectoryFixture f;
        QPoint place;
        {
            TfmSchet window(f.dm());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // As wide as the test's screen: no narrower than the commands.
            window.setGeometry(QRect(QPoint(2, 40), QSize(800, 430)));
            place = window.pos();
            window.DBTree->header()->resizeSection(0, 300);
            window.DBTree->header()->resizeSection(1, 90);
            window.ActionClose->trigger();
        }
        TfmSchet again(f.dm());
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.size(), QSize(800, 430));
        QCOMPARE(again.pos(), place);
        QCOMPARE(again.DBTree->header()->sectionSize(0), 300);
        QCOMPARE(again.DBTree->header()->sectionSize(1), 90);
    }

    void unnumberedPresetRowRenumbersAtShow()
    {
        DirectoryFixture f; // the seed's accounts carry no numbers
        const int z = f.addAccount(QStringLiteral("Заначка"), 2, false);
        f.reopen();
        TfmSchet window(f.dm());
        window.DBTreeTag = 1;
        window.show();
        QCOMPARE(sortNumber(f, 2), 1); // the group first
        QCOMPARE(sortNumber(f, z), 2); // "Заначка" before "Основной счет"
        QCOMPARE(sortNumber(f, 1), 3);
        QCOMPARE(window.focusedKey(), 1);
    }

    void selectorAndNewRows()
    {
        DirectoryFixture f;
        ui::ScriptedPrompt prompt;
        TfmSchet window(f.dm());
        window.setWindowTitle(QStringLiteral("Выберите счет"));
        window.show();
        QVERIFY(window.focusKey(2));
        window.SelectExecute(); // a group is no account
        QVERIFY(window.isVisible());
        QVERIFY(window.focusKey(1));
        QTest::keyClick(window.DBTree, Qt::Key_Return); // Enter never chooses
        QVERIFY(window.isVisible());
        QVERIFY(window.btEdit->isChecked()); // it switches editing instead
        QVERIFY(window.focusKey(2));
        window.DataSetInsert1->trigger();
        db::Table &accounts = *f.dm().Table_Schet;
        const int added = accounts.fieldByName(QStringLiteral("ID")).asInt();
        QCOMPARE(accounts.value(QStringLiteral("SchetName")).toString(), QStringLiteral("Новый счет"));
        QCOMPARE(accounts.value(QStringLiteral("ISFOLDER")).toString(), QStringLiteral("S"));
        QCOMPARE(accounts.fieldByName(QStringLiteral("ID_PARENT")).asInt(), 2);
        QCOMPARE(accounts.fieldByName(QStringLiteral("img_Tree")).asInt(), 4);
        QVERIFY(accounts.fieldByName(QStringLiteral("SysTag1")).asInt() >= 1);
        QVERIFY(f.dm().AccountsChanged);
        window.Select->trigger();
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE(f.dm().Table_Schet->fieldByName(QStringLiteral("ID")).asInt(), added);
        // The only question: the book's first own account offered as its default.
        QCOMPARE(prompt.count(), 1);
        QVERIFY(prompt.last().text.startsWith(QStringLiteral("Сделать счет «")));
    }

    // An opening balance typed while editing is allowed is stored; once
    // Enter on the tree has ended editing, the box takes no keys, so what it
    // shows is always what is stored (it used to take an amount and drop it
    // as the focus left).
    void openingBalanceShowsWhatIsStored()
    {
        DirectoryFixture f;
        ui::ScriptedPrompt prompt;
        TfmSchet window(f.dm());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.focusKey(1));
        QTest::mouseClick(window.cxCheckBox1, Qt::LeftButton); // allows editing
        QVERIFY(window.OpeningPage->isVisible());
        testsupport::typeAndLeave(window.RemainderEdit, QStringLiteral("1234,56"));
        // Once editing ends the amount shows in the program's form.
        QCOMPARE(window.RemainderEdit->text(), formatFloat(1234.56, QStringLiteral(",0.00")));
        QTest::mouseClick(window.OpeningPage->findChildren<QPushButton *>().value(0), Qt::LeftButton);
        QCOMPARE(accountValue(f, 1, QStringLiteral("Remainder")).toDouble(), 1234.56);

        window.DBTree->setFocus();
        QTest::keyClick(window.DBTree, Qt::Key_Return); // ends editing
        QVERIFY(!window.btEdit->isChecked());
        const QString shown = window.RemainderEdit->text();
        testsupport::typeOver(window.RemainderEdit, QStringLiteral("99"));
        QCOMPARE(window.RemainderEdit->text(), shown);
        QTest::keyClick(window.RemainderEdit, Qt::Key_Tab);
        QCOMPARE(window.RemainderEdit->text(), shown);
        QCOMPARE(accountValue(f, 1, QStringLiteral("Remainder")).toDouble(), 1234.56);
        QCOMPARE(prompt.count(), 0);
    }

    // The opening balance as a user types it: clicked at the end of the
    // shown "0,00", the amount replaces it and is stored; while the window
    // does not allow changes (Enter in the tree switched them off), the box
    // takes no key and says why, where it showed the amount and dropped it
    // at the save.
    void openingBalanceTyped_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::newRow("ru_RU comma") << "ru_RU"
                                     << "1234,56" << 1234.56;
        QTest::newRow("C point") << "C"
                                 << "1234.56" << 1234.56;
        QTest::newRow("C grouped") << "C"
                                   << "9 999 999,99" << 9999999.99;
    }
    void openingBalanceTyped()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QLocale::setDefault(QLocale(locale));
        DirectoryFixture f;
        TfmSchet window(f.dm());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(window.focusKey(1));
        window.cxCheckBox1->setChecked(true); // the page allows changes
        QVERIFY(window.btEdit->isChecked());
        auto *line = window.RemainderEdit->findChild<QLineEdit *>();
        QVERIFY(line);
        QCOMPARE(line->text(), QStringLiteral("0,00"));
        const auto clickAtTheEnd = [line] {
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() - 4, line->height() / 2));
            QCOMPARE(line->cursorPosition(), line->text().size());
        };
        const auto save = [&window] {
            for (auto *button : window.OpeningPage->findChildren<QPushButton *>())
                if (button->text() == window.DataSetPost1->text())
                    button->click();
        };

        window.DataSetEdit1Execute(); // changes off
        clickAtTheEnd();
        testsupport::typeText(window.RemainderEdit, typed);
        QCOMPARE(line->text(), QStringLiteral("0,00"));
        auto *reason = qobject_cast<QLabel *>(ui::InputRefusal::reasonShown());
        QVERIFY(reason);
        QCOMPARE(reason->text(), QStringLiteral("Изменения не разрешены: нажмите «Разрешить изменения»."));
        save();
        QCOMPARE(f.scalar(QStringLiteral("SELECT coalesce(Remainder, 0) FROM Schet WHERE ID = 1")).toDouble(),
                 0.0);

        window.DataSetEdit1Execute(); // changes on
        clickAtTheEnd();
        testsupport::typeText(window.RemainderEdit, typed);
        QVERIFY(!qobject_cast<ui::DecimalSpinBox *>(window.RemainderEdit)->isRefused());
        save();
        QCOMPARE(f.scalar(QStringLiteral("SELECT Remainder FROM Schet WHERE ID = 1")).toDouble(), stored);
        QLocale::setDefault(QLocale::system());
    }

    // A name typed into the tree takes no more characters than the field
    // holds, so what the name's editor shows is what is stored (a longer
    // name was shown whole and stored cut to its first 128 characters).
    void aNameTypedInTheTreeIsStoredAsShown()
    {
        DirectoryFixture f;
        ui::ScriptedPrompt prompt;
        TfmSchet window(f.dm());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int added = 0;
        QLineEdit *editor = newAccount(f, window, added);
        QVERIFY(editor);
        const QString typed = QStringLiteral("Счёт в банке ") + QString(130, QLatin1Char('x'));
        testsupport::typeText(editor, typed);
        const QString shown = editor->text();
        QCOMPARE(shown, typed.left(128));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(f.scalar(QStringLiteral("SELECT SchetName FROM Schet WHERE ID = ?"), {added}).toString(),
                     shown);
        // The only question: the book's first own account offered as its default.
        QCOMPARE(prompt.count(), 1);
        QVERIFY(prompt.last().text.startsWith(QStringLiteral("Сделать счет «")));
    }

    // A new account is named, and Enter goes on to its opening balance and
    // currency, still editable (the currency stayed grey until "Разрешить
    // изменения" was found). The first account of a book whose default
    // account was never booked to is offered as the default account.
    void newAccountTakesItsCurrencyAndBalanceInOneStep()
    {
        DirectoryFixture f;
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes);
        TfmSchet window(f.dm());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        int added = 0;
        QLineEdit *editor = newAccount(f, window, added);
        QVERIFY(editor);
        testsupport::typeText(editor, QStringLiteral("Карта"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(f.scalar(QStringLiteral("SELECT SchetName FROM Schet WHERE ID = ?"), {added}).toString(),
                     QStringLiteral("Карта"));
        QVERIFY(window.OpeningPage->isVisible());
        QVERIFY(window.RemainderCurrency->isEnabled());
        QCOMPARE(prompt.count(), 1);
        QVERIFY(prompt.requests().first().text.contains(QStringLiteral("«Карта»")));
        QCOMPARE(f.scalar(QStringLiteral("SELECT Shet FROM Family")).toInt(), added);

        QTRY_VERIFY(window.RemainderEdit->hasFocus());
        testsupport::typeText(window.RemainderEdit, QStringLiteral("15000,75"));
        window.RemainderCurrency->setFocus();
        QTest::keyClick(window.RemainderCurrency, Qt::Key_Down); // RUR to USD
        QCOMPARE(window.RemainderCurrency->currentText(), QStringLiteral("USD"));
        for (auto *button : window.OpeningPage->findChildren<QPushButton *>())
            if (button->text() == window.DataSetPost1->text())
                QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(f.scalar(QStringLiteral("SELECT Remainder || ':' || Remainder_Curr || ':' || ID_Currency "
                                         "FROM Schet WHERE ID = ?"),
                          {added})
                     .toString(),
                 QStringLiteral("15000.75:2:2"));
        window.close();
        QCOMPARE(prompt.count(), 1); // asked once
    }

    // Two accounts added before the first is named: the offer is for the one
    // the user names (it was lost once a second account existed).
    void theAccountNamedIsOffered()
    {
        DirectoryFixture f;
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes);
        TfmSchet window(f.dm());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        int first = 0;
        QVERIFY(newAccount(f, window, first));
        int added = 0;
        QLineEdit *editor = newAccount(f, window, added);
        QVERIFY(editor);
        testsupport::typeText(editor, QStringLiteral("Карта"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(prompt.count(), 1);
        QVERIFY(prompt.last().text.contains(QStringLiteral("«Карта»")));
        QCOMPARE(f.scalar(QStringLiteral("SELECT Shet FROM Family")).toInt(), added);
        window.close();
        QCOMPARE(prompt.count(), 1);
    }

    void printTitleNamesTheDate()
    {
        // The program's own short date, whatever the locale.
        QCOMPARE(sheta::printTitle(QDate(2009, 3, 31)), QStringLiteral("План счетов, остатки на 31.03.2009"));
    }

    // The picture column names each row's picture; the pop-up "Рисунок"
    // offers the twenty choices and gives the focused account one.
    void pictureColumnChoices()
    {
        DirectoryFixture f;
        const int wallet = f.addAccount(QStringLiteral("Кошелек"), 0, false, 1, 10);
        f.database().exec(QStringLiteral("UPDATE Schet SET img_Tree = 9 WHERE ID = ?"), db::Params{wallet});
        f.reopen();
        TfmSchet window(f.dm());
        window.show();
        QVERIFY(window.focusKey(wallet));
        const QModelIndex row = window.DBTree->currentIndex();
        int pictureColumn = -1;
        for (int column = 0; column < window.DBTree->model()->columnCount(); ++column)
            if (window.DBTree->model()->headerData(column, Qt::Horizontal).toString() ==
                QStringLiteral("Рисунок"))
                pictureColumn = column;
        QVERIFY(pictureColumn >= 0);
        QCOMPARE(row.siblingAtColumn(pictureColumn).data().toString(), QStringLiteral("Кошелек"));
        auto *menu = window.findChild<QMenu *>(QStringLiteral("PictureMenu"));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 20);
        QCOMPARE(menu->actions().at(14)->text(), QStringLiteral("14  $"));
        QVERIFY(!menu->actions().at(14)->icon().isNull());
        menu->actions().at(14)->trigger();
        QCOMPARE(f.scalar(QStringLiteral("SELECT img_Tree FROM Schet WHERE ID = ?"), {wallet}).toInt(), 14);
        QCOMPARE(window.DBTree->currentIndex().siblingAtColumn(pictureColumn).data().toString(),
                 QStringLiteral("$"));
        QCOMPARE(dir::pictureName(dir::clientPictureNames(), 14), QStringLiteral("Закрыт"));
        QCOMPARE(dir::pictureName(dir::clientPictureNames(), 15), QString());
    }

    // Print, "Отчет по счетам" and "Калькулятор" are disabled while nothing
    // stands behind them; the report runs over the directory, which stays
    // open (a modal directory must not end when the report shows).
    void reportPrintAndCalculatorCommands()
    {
        DirectoryFixture f;
        f.addAccount(QStringLiteral("Кошелек"), 0, false, 1, 10);
        f.reopen();
        const auto print = TfmSchet::PrintAccountsHook;
        const auto report = TfmSchet::AccountReportHook;
        const auto calculator = TfmSchet::CalculatorHook;
        TfmSchet::PrintAccountsHook = nullptr;
        TfmSchet::AccountReportHook = nullptr;
        TfmSchet::CalculatorHook = nullptr;
        {
            TfmSchet window(f.dm());
            QVERIFY(!window.aPrint->isEnabled());
            QVERIFY(!window.aCopyToClipboard->isEnabled());
            QVERIFY(!window.aCalc->isEnabled());
        }
        int reports = 0;
        bool shownDuringReport = false;
        TfmSchet::AccountReportHook = [&](QWidget *owner, const QDate &, const QDate &) {
            ++reports;
            shownDuringReport = owner->isVisible();
        };
        {
            TfmSchet window(f.dm());
            QVERIFY(window.aCopyToClipboard->isEnabled());
            window.show();
            // Hiding a modal directory would end it: the report must not.
            HideCounter hides;
            window.installEventFilter(&hides);
            window.aCopyToClipboard->trigger();
            QCOMPARE(reports, 1);
            QVERIFY(shownDuringReport);
            QCOMPARE(hides.count, 0);
            QVERIFY(window.isVisible());
        }
        TfmSchet::PrintAccountsHook = print;
        TfmSchet::AccountReportHook = report;
        TfmSchet::CalculatorHook = calculator;
    }
};

LEDGORA_TEST(TestSchetWindow)
#include "tst_schetwindow.moc"
