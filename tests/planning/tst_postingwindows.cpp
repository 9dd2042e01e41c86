/*
 * Opens the planning windows over a temporary set of postings data, works them by clicks, key
 * presses or direct handler calls, and compares what the widgets show with what SQL reads back
 * from the tables. The tests and the windows share one data module, reached through f->dm(), so
 * the row on which tPrv, tPrvDetail or tPrvList stands is a link between them. A test therefore
 * adds or edits its rows first, constructs the window next, and then focuses a key or presses a
 * button. Replies to message boxes come from a ScriptedPrompt, and the choosers are replaced
 * through runChooser, so no test waits for a person.
 */
#include "Commands.h"
#include "DatasetTreeModel.h"
#include "DecimalSpinBox.h"
#include "Languageconst.h"
#include "MemTable.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "TreeDragView.h"
#include "helper_postings.h"
#include "uEditPrvDetail.h"
#include "uMovePrv.h"
#include "uProvide.h"
#include "uProvideRules.h"
#include "uSelectDolg.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <cmath>
#include <limits>

// The scenario editor, the line editor and the posting editor on a real
// data folder, driven through their commands.
class TestPostingWindows : public QObject {
    Q_OBJECT
private:
    // Rebuilt for every test, so no row carries over. The windows work on its data module and are
    // locals of the test functions, which means they are gone before cleanup() drops the fixture.
    std::unique_ptr<PostingsFixture> f;

    // Shows `window` and waits until the user could click in it.
    static bool shown(QWidget &window)
    {
        // show() only asks for the window; exposure arrives later through the event loop. The wait
        // returns false on a timeout, so callers wrap this helper in QVERIFY.
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    // A shown button of `window`, clicked; false when not shown or greyed.
    static bool press(QWidget &window, const char *caption)
    {
        // The captions are Cyrillic literals in UTF-8, so they must be decoded as such to match
        // the button texts.
        return testsupport::click(&window, QString::fromUtf8(caption));
    }

private Q_SLOTS:
    // QtTest calls init() and cleanup() around each test function and also around each data row,
    // so every row of typedFormulaWithDecimalComma starts on a fresh fixture.
    void init() { f = std::make_unique<PostingsFixture>(); }
    void cleanup() { f.reset(); }

    void variablesShowTheirValues()
    {
        // The last two arguments are the scenario's currency and its value. With 100 here, "Value"
        // in a formula stands for 100.
        const int id = f->addScenario(QStringLiteral("s"), {{1, "Value"}}, 0, 1, 100);
        db::Table &scenario = *f->dm().tPrv;
        // edit() takes the row on which the table stands, here the scenario just added, so this
        // comes before the group is created.
        scenario.edit();
        // The comma is a decimal sign: 100 * 2,0 gives the "200" expected below.
        scenario.setValue(QStringLiteral("Prv_Var1_Val"), QStringLiteral("Value * 2,0"));
        scenario.setValue(QStringLiteral("Prv_Var2_Val"), QStringLiteral("RATE * 2"));
        scenario.post();
        const int group = f->addGroup(QStringLiteral("g"));

        TfmProvide window(f->dm());
        // Select is checked in this mode: enabled on the scenario, disabled on the group.
        window.setChooserMode(true);
        QVERIFY(window.focusKey(id));
        // The window is never shown in this test, so the click handler is called directly once the
        // key has the focus.
        window.TreeClick();
        QCOMPARE(window.variableValues[0]->text(), QStringLiteral("200"));
        // RATE belongs to the line script only, and the window says so.
        QCOMPARE(window.variableValues[1]->text(), tx::err_txt());
        QCOMPARE(window.variableReasons[1]->text(),
                 QStringLiteral("Неизвестная переменная \"RATE\": \"RATE * 2\""));
        // isHidden() reports whether the label itself was hidden. isVisible() would be false for
        // both labels, because their window is not on screen.
        QVERIFY(!window.variableReasons[1]->isHidden());
        QVERIFY(window.variableReasons[0]->isHidden());
        // This test gives the third variable no formula, and it shows 0 instead of an error.
        QCOMPARE(window.variableValues[2]->text(), QStringLiteral("0"));
        QVERIFY(window.Select->isEnabled());
        // A group can never be chosen.
        QVERIFY(window.focusKey(group));
        window.TreeClick();
        QVERIFY(!window.Select->isEnabled());
    }

    // "Показывать формулы" keeps the column "Формула" and writes each
    // line's formula under it, so the rows grow to two text lines.
    void formulaPreviewUnderEachLine()
    {
        const int id = f->addScenario(QStringLiteral("s"), {{1, "Value"}, {255, "Value / 2"}}, 0, 1, 100);
        TfmProvide window(f->dm());
        window.resize(900, 600);
        QVERIFY(shown(window));
        QVERIFY(window.focusKey(id));
        window.TreeClick();
        QTreeView *grid = window.linesGrid;
        const QModelIndex first = grid->model()->index(0, 0);
        QCOMPARE(grid->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Формула"));
        // The button may start out pressed. It is released first so that the plain row height can
        // be measured before the formulas appear.
        if (window.btFormul->isChecked())
            QVERIFY(press(window, "Показывать формулы"));
        QVERIFY(!window.btFormul->isChecked());
        // Row heights settle while events are handled, so both measurements are taken after the
        // queue has run.
        QCoreApplication::processEvents();
        const int plain = grid->visualRect(first).height();
        // The column is checked in both states, since the button changes the text under the lines
        // and not the column.
        QVERIFY(!grid->isColumnHidden(4));
        QVERIFY(press(window, "Показывать формулы"));
        QVERIFY(window.btFormul->isChecked());
        QCoreApplication::processEvents();
        QVERIFY(!grid->isColumnHidden(4));
        // Two text lines should double the row, with two pixels of tolerance: a plain height of 20
        // requires at least 38.
        QVERIFY2(grid->visualRect(first).height() >= 2 * plain - 2,
                 qPrintable(QStringLiteral("%1 / %2").arg(grid->visualRect(first).height()).arg(plain)));
    }

    void newScenarioGoesIntoTheFocusedGroup()
    {
        const int group = f->addGroup(QStringLiteral("g"));
        TfmProvide window(f->dm());
        QVERIFY(shown(window));
        QVERIFY(window.focusKey(group));
        QVERIFY(press(window, "Новая проводка"));
        // The test itself adds only a group, whose row is no 'P' row, so the row read here is the
        // one made by the button. Joining the three columns checks parent, name and state at once:
        // for group 7 the text starts with "7:".
        QCOMPARE(f->scalar(QStringLiteral(
                               "SELECT \"Id_Parent\" || ':' || \"Prv_Name\" || ':' || \"TxtState\" FROM "
                               "\"tPrv\" WHERE \"ISFOLDER\" = 'P'"))
                     .toString(),
                 QStringLiteral("%1:Новая проводка:Проводка пуста...").arg(group));
    }

    void draggingMovesIntoGroupsOnlyWhileAllowed()
    {
        // The starting tree has outer, other and the two scenarios at the top level, and inner
        // inside outer.
        const int outer = f->addGroup(QStringLiteral("outer"));
        const int inner = f->addGroup(QStringLiteral("inner"), outer);
        const int other = f->addGroup(QStringLiteral("other"));
        const int scenario = f->addScenario(QStringLiteral("s"), {}, 0);
        const int beside = f->addScenario(QStringLiteral("b"), {}, 0);
        TfmProvide window(f->dm());
        // Reads the parent from the database, so a move that changed only the tree on screen would
        // not pass.
        auto parentOf = [&](int id) {
            return f
                ->scalar(QStringLiteral("SELECT \"Id_Parent\" FROM \"tPrv\" WHERE \"Prv_id\" = %1").arg(id))
                .toInt();
        };
        // What the view hands over when `node` is dropped on `target` (0: the
        // empty area).
        auto drop = [&](int node, int target) {
            // Left invalid when the target is 0, which is how the empty area is expressed.
            QModelIndex onto;
            if (target > 0) {
                QVERIFY(window.focusKey(target));
                onto = window.DBTree->currentIndex();
            }
            // The dragged node is focused last, because its index is then taken from the view's
            // current index. The target's index was saved before that.
            QVERIFY(window.focusKey(node));
            // Raises the request directly in place of a mouse drag, so what is tested is the
            // window's answer to it.
            window.DBTree->dropRequested(window.DBTree->currentIndex(), onto);
        };
        // btnMove has not been checked yet, so the drop is ignored and the scenario keeps parent
        // 0.
        drop(scenario, outer);
        QCOMPARE(parentOf(scenario), 0);

        window.btnMove->setChecked(true);
        drop(scenario, inner);
        QCOMPARE(parentOf(scenario), inner);
        // The tree shows it inside the group, still focused.
        const auto *tree = static_cast<const ui::DatasetTreeModel *>(window.DBTree->model());
        QCOMPARE(window.focusedKey(), scenario);
        // Goes up from the focused row to its parent in the model, which proves that the tree
        // itself was rearranged and not just the table.
        QCOMPARE(tree->keyOf(window.DBTree->currentIndex().parent()).toInt(), inner);

        // The cases run in order on one tree, each starting from what the previous one left. The
        // scenario already lies in inner, so the refused first drop must leave it there, and the
        // last one takes it out to 0.
        const struct {
            int node;
            int target;
            // The key of the parent after the drop. For a refused drop it is the parent the node
            // had before.
            int parent;
        } cases[] = {
            {scenario, beside, inner}, // a scenario holds nothing
            {outer, outer, 0},         // a group into itself
            {outer, inner, 0},         // a group into its own subtree
            {inner, other, other},     // a group into another group
            {scenario, 0, 0},          // the empty area is the top level
        };
        for (const auto &move : cases) {
            drop(move.node, move.target);
            QCOMPARE(parentOf(move.node), move.parent);
        }
    }

    // "Вниз" and "Вверх" swap the focused line with its neighbour, keep the
    // focus on it, and change nothing at either end.
    void linesMoveUpAndDown()
    {
        const int id = f->addScenario(QStringLiteral("s"), {{1, "10"}, {255, "20"}, {255, "30"}});
        // Returns the stored formulas in PrvDet_Sort order, joined by blanks. The inner query
        // sorts the rows before group_concat joins them.
        const auto order = [&] {
            return f
                ->scalar(
                    QStringLiteral("SELECT group_concat(\"PrvDet_Formula\", ' ') FROM (SELECT "
                                   "\"PrvDet_Formula\" FROM \"tPrvDetail\" WHERE \"Prv_id\" = ?1 ORDER BY "
                                   "\"PrvDet_Sort\")"),
                    {id})
                .toString();
        };
        QCOMPARE(order(), QStringLiteral("10 20 30"));
        TfmProvide window(f->dm());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.focusKey(id));
        window.TreeClick();
        window.btFormul->setChecked(true);
        QTreeView *grid = window.linesGrid;
        QCOMPARE(grid->model()->rowCount(), 3);
        // From here on this name means the column reader and hides the static helper that waits
        // for a window.
        const auto shown = [grid](int column) {
            QStringList texts;
            for (int row = 0; row < grid->model()->rowCount(); ++row)
                texts << grid->model()->index(row, column).data().toString();
            return texts.join(QLatin1Char(' '));
        };
        const auto clickRow = [grid](int row) {
            // visualRect() gives viewport coordinates, so the click goes to the viewport and not
            // to the view.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(row, 2)).center());
            QCOMPARE(grid->currentIndex().row(), row);
        };
        // The steps build on each other. From "10 20 30", moving row 0 down gives "20 10 30", and
        // moving the same line from row 1 gives "20 30 10". The next two presses are at the ends
        // and change nothing; moving row 2 up then gives "20 10 30" with the focus on row 1.
        const struct {
            int row;     // the line clicked first
            bool up;     // "Вверх" or "Вниз"
            int focused; // the row of the moved line afterwards
            const char *order;
        } steps[] = {
            {0, false, 1, "20 10 30"}, {1, false, 2, "20 30 10"},
            {2, false, 2, "20 30 10"}, // the last line stays
            {0, true, 0, "20 30 10"},  // the first line stays
            {2, true, 1, "20 10 30"},
        };
        for (const auto &step : steps) {
            clickRow(step.row);
            QVERIFY(press(window, step.up ? "Вверх" : "Вниз"));
            // The same text is expected from the database and from the grid, so neither can lag
            // behind the other.
            QCOMPARE(order(), QString::fromLatin1(step.order));
            QCOMPARE(shown(4), QString::fromLatin1(step.order));
            QCOMPARE(grid->currentIndex().row(), step.focused);
            // The numbers stay 1, 2, 3 from the top: only the lines swapped places.
            QCOMPARE(shown(1), QStringLiteral("1 2 3"));
        }
    }

    void lineEditorPreviewAndSave()
    {
        const int id = f->addScenario(QStringLiteral("s"), {}, 0, 1, 100);
        // The editor works on the detail table's current row, so the new line is appended before
        // the editor is constructed.
        f->dm().tPrvDetail->append();
        TfmEditPrvDetail editor(f->dm());
        QVERIFY(shown(editor));
        // A new line already offers "Value" as its formula, which evaluates to the scenario's 100.
        QCOMPARE(editor.formulaMemo->toPlainText(), QStringLiteral("Value"));
        QTest::mouseClick(editor.btEvaluate, Qt::LeftButton);
        QVERIFY(!editor.previewFailed());
        QCOMPARE(editor.resultBox->text(), QStringLiteral("100"));

        // Two presses put the name twice, with nothing between.
        editor.formulaMemo->clear();
        QTest::mouseClick(editor.btInput, Qt::LeftButton);
        QTest::mouseClick(editor.btInput, Qt::LeftButton);
        // Read before any save: inserted text reaches the field of the row being edited at once.
        // The joined name is unknown to the evaluator, so the preview fails.
        QCOMPARE(f->dm().tPrvDetail->fieldByName(QStringLiteral("PrvDet_Formula")).asString(),
                 QStringLiteral("ValueValue"));
        QTest::mouseClick(editor.btEvaluate, Qt::LeftButton);
        QVERIFY(editor.previewFailed());
        QCOMPARE(editor.resultBox->text(), tx::err_txt());

        ui::ScriptedPrompt prompt;
        QVERIFY(press(editor, "Сохранить"));
        // The account is checked before the formula: although the formula is faulty too, the only
        // message is the one about the account.
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().text, QStringLiteral("Счет не определен!"));
        QCOMPARE(editor.result(), int(QDialog::Rejected));

        // With an account the faulty formula is saved after the question.
        f->dm().tPrvDetail->setValue(QStringLiteral("Id_Schet"), 2);
        // Queued before the click, because the question is answered while press() is still
        // running. The prompt count goes on from the first attempt, hence 2 below.
        prompt.answer(ui::PromptButton::Ok);
        QVERIFY(press(editor, "Сохранить"));
        QCOMPARE(prompt.count(), 2);
        QVERIFY(prompt.last().text.startsWith(QStringLiteral("Формула содержит ошибки! Сохранить?")));
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        // The save stores the error mark in place of a result, and the scenario's state then
        // reports errors.
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT \"CalcValueS\" FROM \"tPrvDetail\" WHERE \"Prv_id\" = ?1"), {id})
                .toString(),
            QStringLiteral("<ERROR>"));
        QCOMPARE(f->state(id), QStringLiteral("Проводка содержит ошибки!"));
    }

    // A formula typed as numbers are written here, with a decimal comma and
    // thousands grouped by blanks, is evaluated and stored; one that fails says why under "Ошибка!".
    void typedFormulaWithDecimalComma_data()
    {
        QTest::addColumn<QString>("typed");
        // One column serves both kinds of row: a number is the expected result, NaN marks a
        // formula that must be refused for the given reason.
        QTest::addColumn<double>("value"); // NaN: the formula fails
        QTest::addColumn<QString>("reason");
        const double fails = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("comma") << "12,5*Value" << 1250.0 << QString();
        QTest::newRow("comma in parentheses") << "(Value + 1,5) * 2" << 203.0 << QString();
        QTest::newRow("point") << "Value * 0.5" << 50.0 << QString();
        // The blank groups thousands and does not separate operands: 100 * 0,18 + 1234,5 = 18 +
        // 1234,5 = 1252,5.
        QTest::newRow("grouped thousands") << "Value*0,18 + 1 234,5" << 1252.5 << QString();
        QTest::newRow("operand missing") << "12,5 *" << fails << "Ожидалось выражение";
        // The first comma makes 1,18 and the number ends there, so ",5" is left over and named in
        // the reason.
        QTest::newRow("two commas") << "Value * 1,18,5" << fails << "Ожидался конец выражения: \",5\"";
    }
    void typedFormulaWithDecimalComma()
    {
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(QString, reason);
        const int id = f->addScenario(QStringLiteral("s"), {}, 0, 1, 100);
        f->dm().tPrvDetail->append();
        // With an account set, saving a valid formula has nothing to ask, which the prompt count
        // of 0 checks further down.
        f->dm().tPrvDetail->setValue(QStringLiteral("Id_Schet"), 2);
        TfmEditPrvDetail editor(f->dm());
        editor.show();
        // Keyboard focus needs an active window; being exposed is not enough for setFocus() to
        // take effect.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        editor.formulaMemo->setFocus();
        // The memo starts with the default formula, so it is selected for the first key to replace
        // it.
        editor.formulaMemo->selectAll();
        QTest::keyClicks(editor.formulaMemo, typed);
        QTest::mouseClick(editor.btEvaluate, Qt::LeftButton);
        // NaN is unequal even to itself, so the marker has to be tested with isnan() and not by
        // comparison.
        const bool fails = std::isnan(value);
        QCOMPARE(editor.previewFailed(), fails);
        QCOMPARE(editor.formulaReason->isVisible(), fails);
        if (fails) {
            QCOMPARE(editor.resultBox->text(), tx::err_txt());
            QCOMPARE(editor.formulaReason->text(), reason);
            // The reason is given twice, in the label and as the tooltip of the result box. Rows
            // that must fail end here without saving.
            QCOMPARE(editor.resultBox->toolTip(), reason);
            return;
        }
        // Reads the displayed text back as a number. Text that cannot be read becomes -1, which no
        // row expects, so the comparison fails.
        QCOMPARE(ui::readDecimal(editor.resultBox->text()).value_or(-1), value);
        ui::ScriptedPrompt prompt;
        QVERIFY(press(editor, "Сохранить"));
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(prompt.count(), 0);
        // The formula is stored exactly as typed, with its commas and blanks; only the calculated
        // value is kept as a number.
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT \"PrvDet_Formula\" FROM \"tPrvDetail\" WHERE \"Prv_id\" = ?1"),
                      {id})
                .toString(),
            typed);
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT \"CalcValueN\" FROM \"tPrvDetail\" WHERE \"Prv_id\" = ?1"), {id})
                .toDouble(),
            value);
        // The scenario has just this one line, so there is nothing to balance it, even though the
        // formula is correct.
        QCOMPARE(f->state(id), QStringLiteral("Проводка не сбалансирована!"));
    }

    void lockedPostingIsReadOnly()
    {
        const int id = f->addScenario(QStringLiteral("s"), {{1, "Value"}, {255, "Value"}});
        f->exec(QStringLiteral("UPDATE \"Family\" SET \"P7\" = 1, \"LastModif\" = '2026-03-10 12:00:00'"));
        // The SQL above goes past the table object, which has to be read again before the editor
        // looks at it.
        f->dm().Table_FirmInfo->refresh();
        // Returns the key of the new posting, or nothing on failure. tPrvList then stands on the
        // new row, which is edited next.
        const std::optional<qint64> posting = moveprv::CreatePosting(f->dm(), id);
        QVERIFY(posting);
        db::Table &row = *f->dm().tPrvList;
        row.edit();
        // One day before the LastModif value set above, so the posting falls into the locked
        // period. The date is posted before the editor is constructed.
        row.setValue(QStringLiteral("PrvDate"), QDateTime(QDate(2026, 3, 9), QTime(12, 0)));
        row.post();

        ui::ScriptedPrompt prompt;
        TfmMovePrv editor(f->dm());
        QVERIFY(shown(editor));
        QVERIFY(editor.isReadOnly());
        QCOMPARE(editor.windowTitle(), QStringLiteral("Только чтение (Запрет на редактирование)"));
        QVERIFY(!press(editor, "ОК"));
        // Each change is greyed or, clicked, changes nothing.
        for (const char *caption :
             {"Новая строка", "Генерировать проводку", "Очистить", "Удалить проводку"}) {
            // Makes sure the button is there at all; otherwise a missing one would look like one
            // that changes nothing.
            QVERIFY2(testsupport::shownButton(&editor, QString::fromUtf8(caption)), caption);
            // The result is ignored on purpose, since a greyed button and a click without effect
            // are both accepted. The counts after the loop decide.
            press(editor, caption);
        }
        QCOMPARE(editor.rows().table().recordCount(), 0);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"tPrvList\"")).toInt(), 1);
        prompt.answer(ui::PromptButton::Ok);
        // The button cannot be clicked, so its handler is called directly: saving must refuse by
        // itself and not rely on the greyed button.
        QVERIFY(!editor.btOkClick());
        QCOMPARE(prompt.last().text,
                 QStringLiteral("Сохранение задним числом запрещено (Запрет на редактирование)!"));
        // Proves that no message box came up without a prepared answer, including during the
        // clicks in the loop.
        QCOMPARE(prompt.unscripted(), 0);
    }

    void anotherScenarioKeepsValueAndRows()
    {
        // The scenarios differ in what the test watches: the first has two lines, the second has
        // one line, currency 3, and a default project and client.
        const int first = f->addScenario(QStringLiteral("a"), {{1, "Value"}, {255, "Value"}});
        const int second = f->addScenario(QStringLiteral("b"), {{1, "Value"}}, 0, 3);
        f->exec(QStringLiteral(
                    "UPDATE \"tPrv\" SET \"Id_DefProject\" = 51, \"Id_DefClient\" = 2 WHERE \"Prv_id\" = ?1"),
                {second});
        f->dm().tPrv->refresh();
        const std::optional<qint64> posting = moveprv::CreatePosting(f->dm(), first);
        QVERIFY(posting);
        db::Table &row = *f->dm().tPrvList;
        row.edit();
        row.setValue(QStringLiteral("PrvValue"), 42.0);
        row.post();

        TfmMovePrv editor(f->dm());
        QVERIFY(shown(editor));
        QVERIFY(press(editor, "Генерировать проводку"));
        QCOMPARE(editor.rows().table().recordCount(), 2);
        // Stands in for the dialog: it moves tPrv to the second scenario and reports acceptance,
        // as a user's choice would.
        editor.runChooser = [&](QDialog &) {
            f->dm().SafeLocate(f->dm().tPrv.get(), QStringLiteral("Prv_id"), second);
            return int(QDialog::Accepted);
        };
        QVERIFY(press(editor, "Выбрать проводку"));
        // Project, client and currency follow the new scenario, while the value of 42 stays. Two
        // rows remain, although the second scenario has only one line, so the rows were not
        // generated again.
        QCOMPARE(row.fieldByName(QStringLiteral("Id_Prv")).asInt(), second);
        QCOMPARE(row.fieldByName(QStringLiteral("Id_Prj")).asInt(), 51);
        QCOMPARE(row.fieldByName(QStringLiteral("Id_Client")).asInt(), 2);
        QCOMPARE(row.fieldByName(QStringLiteral("PrvCurr")).asInt(), 3);
        QCOMPARE(row.fieldByName(QStringLiteral("PrvValue")).asDouble(), 42.0);
        QCOMPARE(editor.rows().table().recordCount(), 2);

        // OK writes the rows with the new posting values.
        QVERIFY(press(editor, "ОК"));
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        // Both written rows must carry client 2 and project 51, which come from the second
        // scenario and not from the one that generated them.
        QCOMPARE(f->scalar(QStringLiteral(
                               "SELECT COUNT(*) FROM \"NOpM\" WHERE \"id_PrvList\" = ?1 AND \"CLIENT\" = 2 "
                               "AND \"SysTag1\" = 51"),
                           {*posting})
                     .toInt(),
                 2);
    }

    // The posting's note takes every key typed into it, the first one too:
    // putting the row into edit once refilled the note from the row, which
    // dropped that key and put the caret back at the start.
    void noteTakesEveryKey()
    {
        const std::optional<qint64> posting =
            moveprv::CreatePosting(f->dm(), f->addScenario(QStringLiteral("a"), {{1, "Value"}}));
        QVERIFY(posting);
        db::Table &row = *f->dm().tPrvList;
        row.edit();
        row.setValue(QStringLiteral("PrvMemo"), QStringLiteral("аванс"));
        row.post();

        TfmMovePrv editor(f->dm());
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QCOMPARE(editor.noteMemo->toPlainText(), QStringLiteral("аванс"));
        editor.noteMemo->setFocus();
        // The caret goes to the end so that the typed text follows the old note. The leading blank
        // of " 15" is the first key, the one at stake here.
        editor.noteMemo->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor.noteMemo, QStringLiteral(" 15"));
        QCOMPARE(editor.noteMemo->toPlainText(), QStringLiteral("аванс 15"));
        QVERIFY(press(editor, "ОК"));
        // Checks the stored note as well, since the memo alone would not show that the keys
        // reached the row.
        QCOMPARE(f->scalar(QStringLiteral("SELECT \"PrvMemo\" FROM \"tPrvList\" WHERE \"Id_PrvList\" = ?1"),
                           {*posting})
                     .toString(),
                 QStringLiteral("аванс 15"));
    }

    // The project picked with "..." shows in the header at once (it is a
    // look-up of the posting's project key), and so does clearing it.
    void chosenProjectShowsAtOnce()
    {
        const std::optional<qint64> posting =
            moveprv::CreatePosting(f->dm(), f->addScenario(QStringLiteral("a"), {{1, "Value"}}));
        QVERIFY(posting);
        TfmMovePrv editor(f->dm());
        QVERIFY(shown(editor));
        // The selector is operated without being run: focus project 51, press its OK handler,
        // return its result. A wrong dialog or a missing key gives Rejected, and the checks below
        // then fail.
        editor.runChooser = [](QDialog &dialog) {
            auto *selector = qobject_cast<TfmSelectDolg *>(&dialog);
            if (!selector || !selector->focusKey(51))
                return int(QDialog::Rejected);
            selector->btnOKClick();
            return selector->result();
        };
        // The buttons are found by tooltip. "Очистить" is not specific enough, so the clearing
        // button must also share its parent widget with the project field.
        QToolButton *choose = nullptr;
        QToolButton *clear = nullptr;
        for (QToolButton *button : editor.findChildren<QToolButton *>()) {
            if (button->toolTip() == QStringLiteral("Выбрать проект"))
                choose = button;
            else if (button->toolTip() == QStringLiteral("Очистить") &&
                     button->parentWidget() == editor.projectEdit->parentWidget())
                clear = button;
        }
        QVERIFY(choose && clear);
        QTest::mouseClick(choose, Qt::LeftButton);
        QCOMPARE(editor.projectEdit->text(), QStringLiteral("проект 51"));
        QCOMPARE(editor.projectBox->currentKey(), 51);
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(editor.projectEdit->text(), QString());
        // A key of -1 means that no project is chosen.
        QCOMPARE(editor.projectBox->currentKey(), -1);
        // The projects' tree beside the buttons picks one as well.
        QVERIFY(editor.projectBox->choose(editor.projectBox->indexOfKey(50)));
        QCOMPARE(editor.projectEdit->text(), QStringLiteral("проект 50"));
        // Saves the last of the three changes, so the posting must end with project 50 and not
        // with 51 or none.
        QVERIFY(press(editor, "ОК"));
        QCOMPARE(f->scalar(QStringLiteral("SELECT \"Id_Prj\" FROM \"tPrvList\" WHERE \"Id_PrvList\" = ?1"),
                           {*posting})
                     .toInt(),
                 50);
    }

    // The scenario's project: its tree follows "..." and the clearing, and
    // a project picked in it is the scenario's default project.
    void scenarioProjectTree()
    {
        const int id = f->addScenario(QStringLiteral("s"), {{1, "Value"}});
        TfmProvide window(f->dm());
        QVERIFY(shown(window));
        QVERIFY(window.focusKey(id));
        QCOMPARE(window.projectBox->currentKey(), -1);
        QVERIFY(window.projectBox->choose(window.projectBox->indexOfKey(51)));
        // Picking in the tree is followed by an explicit save before the stored default is read.
        QVERIFY(press(window, "Сохранить изменения"));
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT \"Id_DefProject\" FROM \"tPrv\" WHERE \"Prv_id\" = ?1"), {id})
                .toInt(),
            51);
        QToolButton *clear = nullptr;
        // Tooltips repeat across the window, so hidden buttons are skipped; if several visible
        // ones match, the last one found is used.
        for (QToolButton *button : window.findChildren<QToolButton *>())
            if (button->isVisible() && button->toolTip() == QStringLiteral("Очистить"))
                clear = button;
        QVERIFY(clear);
        QTest::mouseClick(clear, Qt::LeftButton);
        // Only the tree is checked after clearing. Nothing is saved again, so the stored default
        // is not compared.
        QCOMPARE(window.projectBox->currentKey(), -1);
    }
};

// Registers the class with the test runner. The moc output is included after it because a Q_OBJECT
// class defined in a source file needs its generated code in the same translation unit.
LEDGORA_TEST(TestPostingWindows)
#include "tst_postingwindows.moc"
