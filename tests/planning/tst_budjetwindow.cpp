#include "AppPaths.h"
#include "Commands.h"
#include "Database.h"
#include "NOpUnit.h"
#include "ScriptedPrompt.h"
#include "SilentButtons.h"
#include "Table.h"
#include "TestRegistry.h"
#include "Typing.h"
#include "aBudMasterIns.h"
#include "helper_budjetfixture.h"
#include "uBudgetProp.h"
#include "uBudjet.h"
#include "uBudjetColumns.h"
#include "uBudjetView.h"
#include "uSelectNOPforB.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>

// The budget window over the March budget of helper_budjetfixture.h: the
// budget tree and its commands, the position commands with the copy buffer,
// the two dialogs, the insertion wizard and the overrun cells.
class TestBudjetWindow : public QObject {
    Q_OBJECT
private:
    budgetfixture::Folder folder;
    std::unique_ptr<TfmBudjet> window;
    std::function<int(QDialog &)> answer; // what the next dialog does

    db::Database &db() { return folder.dm->database(); }
    QVariant scalar(const QString &sql, const db::Params &params = {}) { return db().scalar(sql, params); }
    int count(const QString &sql, const db::Params &params = {}) { return scalar(sql, params).toInt(); }

    // (name, parent's name) of a budget's positions, in key order.
    QStringList tree(int budget)
    {
        db::Statement rows(db(),
                           QStringLiteral("SELECT p.\"B_Name\", IFNULL(g.\"B_Name\", '') FROM \"b_lim\" p "
                                          "LEFT JOIN \"b_lim\" g ON g.\"B_id\" = p.\"Id_Parent\" "
                                          "WHERE p.\"Budget_id\" = ? ORDER BY p.\"B_id\""));
        rows.bind(1, budget);
        QStringList out;
        while (rows.step())
            out << rows.text(0) + QLatin1Char('<') + rows.text(1);
        return out;
    }

    // The item of a tool bar menu ("Буфер обмена", "Выделенному") as the
    // user picks it.
    QAction *menuItem(const QString &menu, const QString &item)
    {
        return testsupport::menuItem(window.get(), {menu, item});
    }
    bool pick(const QString &menu, const QString &item)
    {
        return testsupport::pick(window.get(), {menu, item});
    }
    // A button of the tool bar over the budget tree, or over the positions:
    // both have an "Удалить".
    bool pressOnBarOf(QAction *command, const QString &caption)
    {
        for (QObject *shown : command->associatedObjects())
            if (auto *bar = qobject_cast<QToolBar *>(shown))
                return testsupport::click(bar, caption);
        return false;
    }
    bool pressBudgetButton(const QString &caption) { return pressOnBarOf(window->aGenerateButget, caption); }
    bool pressPositionButton(const QString &caption) { return pressOnBarOf(window->b_newObject, caption); }

private Q_SLOTS:
    void init()
    {
        folder = budgetfixture::make();
        answer = nullptr;
        window = std::make_unique<TfmBudjet>(*folder.dm);
        window->runDialog = [this](QDialog &dialog) {
            return answer ? answer(dialog) : int(QDialog::Rejected);
        };
        window->resize(1400, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->focusBudget(1));
    }

    void cleanup()
    {
        // The switches are remembered; the next case starts from the defaults.
        window->cxCheckBox_RunAuto->setChecked(false);
        window.reset();
        folder.dm->disconnect();
        folder = {};
    }

    void recomputeFillsAndAGroupShowsAnEmptyPage()
    {
        // The period reads in Russian dates whatever the machine's locale.
        const QLocale machine;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        window->aRunVaues->trigger();
        QLocale::setDefault(machine);
        QCOMPARE(count(QStringLiteral("SELECT \"B_fact_ValueMinus\" FROM \"b_lim\" WHERE \"B_id\" = 1")),
                 650);
        QCOMPARE(window->LabelPeriod->text(),
                 QStringLiteral("Движение средств за период с 01.03.2024 по 31.03.2024"));
        QCOMPARE(window->positionTabs->currentWidget(), window->cxTabBudget);
        QVERIFY(window->focusPosition(1));
        window->DBTreeListClick();
        QCOMPARE(window->LabelMinus->text(), QStringLiteral("ПереРасход"));
        QCOMPARE(window->LabelPlus->text(), QStringLiteral("Доход"));
        // The remembered position of the budget.
        QCOMPARE(count(QStringLiteral("SELECT \"Budget_Tag03\" FROM \"Budget\" WHERE \"Budget_id\" = 1")), 1);

        // A group: its name over an empty page, and no recompute.
        QVERIFY(window->focusBudget(3));
        window->DBTreeClick();
        QCOMPARE(window->positionTabs->currentWidget(), window->cxTabFolder);
        QVERIFY(window->cxPageControl2->tabText(0).contains(QStringLiteral("[Группа]")));
        // Choosing a budget without "Расчитывать автоматически" empties its facts.
        QVERIFY(window->focusBudget(1));
        window->DBTreeClick();
        QVERIFY(scalar(QStringLiteral("SELECT \"B_fact_ValueMinus\" FROM \"b_lim\" WHERE \"B_id\" = 1"))
                    .isNull());
        // No budget left: the page no longer names or shows the one that was.
        db().exec(QStringLiteral("DELETE FROM \"Budget\""));
        folder.dm->tblBudget->refresh();
        window->DBTreeClick();
        QVERIFY(window->positionTabs->isHidden());
        QCOMPARE(window->cxPageControl2->tabText(0), QStringLiteral("Составляющие бюджета"));
    }

    // "Итоговые суммы, Анализ" after "Пересчитать": the budget's income and
    // expense, plan against fact (the page stayed blank). March: salary
    // 5 000 of 6 000 planned; expense 650 in "Расходы" and 600 for "Еда".
    void totalsPageAfterARecompute()
    {
        window->aRunVaues->trigger();
        QTabBar *tabs = window->cxPageControl2->tabBar();
        QCOMPARE(tabs->tabText(1), QStringLiteral("Итоговые суммы, Анализ"));
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QCOMPARE(window->cxPageControl2->currentWidget(), window->totalsPage);
        QVERIFY(window->TotalsGrid->isVisible());
        const auto cell = [this](int row, int column) {
            const QTableWidgetItem *item = window->TotalsGrid->item(row, column);
            return item ? item->text() : QString();
        };
        const QString nbsp(QChar(0x00A0));
        QCOMPARE(cell(0, 0), QStringLiteral("Доходы"));
        QCOMPARE(cell(0, 1), QStringLiteral("6") + nbsp + QStringLiteral("000,00"));
        QCOMPARE(cell(0, 2), QStringLiteral("5") + nbsp + QStringLiteral("000,00"));
        QCOMPARE(cell(0, 3), QStringLiteral("1") + nbsp + QStringLiteral("000,00"));
        QCOMPARE(cell(0, 4), QStringLiteral("83%"));
        QCOMPARE(cell(1, 0), QStringLiteral("Расходы"));
        QCOMPARE(cell(1, 2), QStringLiteral("1") + nbsp + QStringLiteral("250,00"));
        QVERIFY(window->totalsCaption->text().contains(QStringLiteral("«Март»")));
    }

    void budgetTreeCommands()
    {
        ui::ScriptedPrompt prompt;
        // "Вложенная группа" on a budget makes a group beside it.
        QVERIFY(window->focusBudget(4));
        QVERIFY(pressBudgetButton(QStringLiteral("Вложенная группа")));
        QCOMPARE(count(QStringLiteral(
                     "SELECT \"ID_PARENT\" FROM \"Budget\" WHERE \"Budget_NAME\" = 'Новая группа'")),
                 3);
        // A cancelled new budget leaves nothing behind.
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM \"Budget\""));
        QVERIFY(pressBudgetButton(QStringLiteral("Создать бюджет")));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"Budget\"")), before);
        // Deleting a budget takes its positions; a group leaves its budgets at the top.
        QVERIFY(window->focusBudget(1));
        prompt.answer(ui::PromptButton::Ok);
        QVERIFY(pressBudgetButton(QStringLiteral("Удалить")));
        QCOMPARE(prompt.last().text, QStringLiteral("ВНИМАНИЕ! Удалить бюджет: Март?"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"b_lim\" WHERE \"Budget_id\" = 1")), 0);
        QVERIFY(window->focusBudget(3));
        prompt.answer(ui::PromptButton::Ok);
        QVERIFY(pressBudgetButton(QStringLiteral("Удалить")));
        QVERIFY(prompt.last().text.endsWith(QStringLiteral("Вложенные бюджеты НЕ УДАЛЯЮТСЯ.")));
        QCOMPARE(count(QStringLiteral("SELECT \"ID_PARENT\" FROM \"Budget\" WHERE \"Budget_id\" = 4")), 0);
        QVERIFY(window->budgetModel()->indexOfKey(4).isValid());
    }

    // With every budget deleted by "Удалить", no budget is chosen: the
    // panel is headed "Бюджет", with no empty "[]" after it.
    void panelTitleWithoutABudget()
    {
        QCOMPARE(window->suiPanel_B->title(), QStringLiteral("Бюджет [Март]"));
        ui::ScriptedPrompt prompt;
        for (int left = count(QStringLiteral("SELECT COUNT(*) FROM \"Budget\"")); left > 0; --left) {
            prompt.answer(ui::PromptButton::Ok);
            QVERIFY(pressBudgetButton(QStringLiteral("Удалить")));
            if (count(QStringLiteral("SELECT COUNT(*) FROM \"Budget\"")) == 0)
                break;
        }
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"Budget\"")), 0);
        QCOMPARE(window->suiPanel_B->title(), QStringLiteral("Бюджет"));
    }

    // A new budget whose name the user erases in its dialog is saved without
    // a name: neither the positions' page nor the panel shows an empty "[]".
    void budgetWithoutANameHasNoEmptyBrackets()
    {
        answer = [](QDialog &dialog) {
            auto &properties = static_cast<TfmBudgetPropertis &>(dialog);
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog))
                return int(QDialog::Rejected);
            properties.nameEdit->setFocus();
            QTest::keyClick(properties.nameEdit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(properties.nameEdit, Qt::Key_Backspace);
            QTest::mouseClick(properties.btnOK, Qt::LeftButton);
            return dialog.result();
        };
        QVERIFY(pressBudgetButton(QStringLiteral("Создать бюджет")));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"Budget\" WHERE \"Budget_NAME\" IS NULL "
                                      "OR \"Budget_NAME\" = ''")),
                 1);
        QCOMPARE(window->cxPageControl2->tabText(0), QStringLiteral("Составляющие бюджета"));
        QCOMPARE(window->suiPanel_B->title(), QStringLiteral("Бюджет"));
    }

    void propertiesDialog()
    {
        // A new budget opens with this month; type 7 with its end before its
        // start is refused before anything is saved.
        QVERIFY(window->focusBudget(2));
        {
            TfmBudgetPropertis dialog(*folder.dm, window.get());
            QCOMPARE(dialog.startEdit->date(),
                     QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
            QCOMPARE(dialog.finishEdit->date(), QDate::currentDate());
            dialog.setTypeItem(3);
            QCOMPARE(folder.dm->tblBudget->fieldByName(QStringLiteral("Budget_Type")).asInt(), 4);
            // Only the page of the chosen type is there, and the other one is
            // not drawn over it.
            dialog.setTypeItem(6);
            QVERIFY(dialog.daysPage->isVisibleTo(&dialog));
            QVERIFY(!dialog.periodPage->isVisibleTo(&dialog));
            dialog.setTypeItem(7);
            QVERIFY(dialog.pages->isVisibleTo(&dialog));
            QVERIFY(dialog.periodPage->isVisibleTo(&dialog));
            QVERIFY(!dialog.daysPage->isVisibleTo(&dialog));
            // "Метка" is the list of label pictures.
            QCOMPARE(dialog.labelEdit->count(), 51);
            QVERIFY(!dialog.labelEdit->itemIcon(50).isNull());
            dialog.labelEdit->setCurrentIndex(5);
            emit dialog.labelEdit->activated(5); // as a user's choice
            dialog.startEdit->setDate(QDate(2024, 5, 10));
            dialog.finishEdit->setDate(QDate(2024, 5, 1));
            ui::ScriptedPrompt prompt;
            prompt.answer(ui::PromptButton::Ok);
            dialog.okClick();
            QCOMPARE(prompt.last().text, QStringLiteral("Не верный диапазон дат!"));
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QVERIFY(scalar(QStringLiteral("SELECT \"Budget_Start\" FROM \"Budget\" WHERE \"Budget_id\" = 2"))
                        .isNull());
            dialog.SetPeriod(budgetrules::PeriodPreset::MonthOfYear, 2);
            QCOMPARE(dialog.finishEdit->date(), QDate(2024, 2, 29));
            dialog.okClick();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        QCOMPARE(scalar(QStringLiteral("SELECT \"Budget_Finish\" FROM \"Budget\" WHERE \"Budget_id\" = 2"))
                     .toString(),
                 QStringLiteral("2024-02-29"));
        QCOMPARE(count(QStringLiteral("SELECT \"Budget_Type\" FROM \"Budget\" WHERE \"Budget_id\" = 2")), 7);
        QCOMPARE(count(QStringLiteral("SELECT \"Budget_Label\" FROM \"Budget\" WHERE \"Budget_id\" = 2")), 5);
    }

    void positionDialogAndNewPositions()
    {
        // "Новая позиция" chooses the article first; the group 110 is a fine choice.
        window->positionArticleChooser = [](QWidget *, int) { return 110; };
        QVERIFY(window->focusPosition(2)); // inside the group "Расходы"
        answer = [](QDialog &dialog) {
            auto &position = static_cast<TfmSelectNop_B &>(dialog);
            if (position.nameEdit->text() != QStringLiteral("Еда"))
                return int(QDialog::Rejected);
            position.clearArticle();
            position.okClick();
            return position.result();
        };
        QVERIFY(pressPositionButton(QStringLiteral("Новая позиция")));
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM \"b_lim\" WHERE \"B_Name\" = 'Еда' AND \"Id_Parent\" = 1 "
                     "AND \"B_id_Nop\" = 0")),
                 1);
        // A new folder closed without OK leaves nothing.
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM \"b_lim\""));
        answer = nullptr;
        QVERIFY(pressPositionButton(QStringLiteral("Новая папка")));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"b_lim\"")), before);
        // "Вложенная папка" on a position that is no group makes a group beside it.
        answer = [](QDialog &dialog) {
            static_cast<TfmSelectNop_B &>(dialog).okClick();
            return dialog.result();
        };
        QVERIFY(window->focusPosition(2));
        QVERIFY(pressPositionButton(QStringLiteral("Вложенная папка")));
        QCOMPARE(
            count(QStringLiteral("SELECT \"Id_Parent\" FROM \"b_lim\" WHERE \"B_Name\" = 'Новая группа'")),
            1);
    }

    void copyAGroupIntoAnotherBudgetTwice()
    {
        const QString buffer = QStringLiteral("Буфер обмена");
        const QString paste = QStringLiteral("Вставить");
        QVERIFY(menuItem(buffer, paste) && !menuItem(buffer, paste)->isEnabled());
        QVERIFY(pressPositionButton(QStringLiteral("Групповые обработки")));
        window->selectPositions({1, 2, 3, 4, 5});
        QVERIFY(pick(buffer, QStringLiteral("Скопировать в буфер обмена")));
        QCOMPARE(int(window->copyBuffer().size()), 5);
        QVERIFY(window->focusBudget(2));
        window->DBTreeClick();
        QVERIFY(pick(buffer, paste));
        QVERIFY(pick(buffer, paste));
        const QStringList once = {QStringLiteral("Расходы<"), QStringLiteral("Продукты<Расходы"),
                                  QStringLiteral("Транспорт<Расходы"), QStringLiteral("Кафе<Расходы"),
                                  QStringLiteral("Кафе сверх<Расходы")};
        // The second paste lands under the first copy's group, which is focused.
        QStringList twice = once;
        for (const QString &row : once)
            twice << (row == QStringLiteral("Расходы<") ? QStringLiteral("Расходы<Расходы") : row);
        twice.sort();
        QStringList pasted = tree(2);
        pasted.sort();
        QCOMPARE(pasted, twice);
        // A child copied without its group goes under the target.
        window->focusBudget(1);
        window->DBTreeClick();
        window->selectPositions({3});
        QVERIFY(pick(buffer, QStringLiteral("Скопировать в буфер обмена")));
        window->focusBudget(2);
        window->DBTreeClick();
        window->focusPosition(window->positionModel()->keyOf(window->positionModel()->index(0, 0)).toInt());
        QVERIFY(pick(buffer, paste));
        QCOMPARE(tree(2).last(), QStringLiteral("Транспорт<Расходы"));
        QVERIFY(pick(buffer, QStringLiteral("Очистить буфер обмена")));
        QVERIFY(!menuItem(buffer, paste)->isEnabled());
    }

    void selectionCommandsAndAssignedValues()
    {
        const QString selection = QStringLiteral("Выделенному");
        window->aRunVaues->trigger();
        QVERIFY(pressPositionButton(QStringLiteral("Групповые обработки")));
        QVERIFY(window->btnMultiSelect->isChecked());
        QVERIFY(window->focusPosition(2));
        window->selectPositions({2, 3, 4});
        QVERIFY(pick(selection, QStringLiteral("Назначить тип \"Процент в группе\"")));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"b_lim\" WHERE \"B_lim_type\" = 2")), 3);
        QList<int> kept = window->selectedPositionIds();
        std::sort(kept.begin(), kept.end());
        QCOMPARE(kept, QList<int>({2, 3, 4}));
        QVERIFY(pick(selection, QStringLiteral("Назначить тип \"Постоянное значение\"")));
        // Limits take the facts: 400 for "Продукты"; "Расходы" (computed) stays.
        // Nothing was copied, so the buffer's paste is greyed and writes nothing.
        window->selectPositions({1, 2, 6});
        const int positions = count(QStringLiteral("SELECT COUNT(*) FROM \"b_lim\""));
        QVERIFY(!pick(QStringLiteral("Буфер обмена"), QStringLiteral("Вставить")));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"b_lim\"")), positions);
        QVERIFY(pick(selection, QStringLiteral("Назначить расчетные значения")));
        QCOMPARE(scalar(QStringLiteral("SELECT \"B_lim_ValueMinus\" FROM \"b_lim\" WHERE \"B_id\" = 2"))
                     .toDouble(),
                 400.0);
        QVERIFY(
            scalar(QStringLiteral("SELECT \"B_lim_ValuePlus\" FROM \"b_lim\" WHERE \"B_id\" = 2")).isNull());
        QCOMPARE(
            scalar(QStringLiteral("SELECT \"B_lim_ValuePlus\" FROM \"b_lim\" WHERE \"B_id\" = 6")).toDouble(),
            5000.0);
        QVERIFY(
            scalar(QStringLiteral("SELECT \"B_lim_ValueMinus\" FROM \"b_lim\" WHERE \"B_id\" = 1")).isNull());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"b_lim\"")), positions);
    }

    void deletingSeveralRecomputesAndKeepsChildrenInSight()
    {
        ui::ScriptedPrompt prompt;
        window->cxCheckBox_RunAuto->setChecked(true);
        QVERIFY(pressPositionButton(QStringLiteral("Групповые обработки")));
        QVERIFY(window->btnMultiSelect->isChecked());
        QVERIFY(window->focusPosition(1));
        window->selectPositions({1, 7});
        prompt.answer(ui::PromptButton::Ok);
        QVERIFY(pressPositionButton(QStringLiteral("Удалить")));
        QCOMPARE(prompt.last().text, QStringLiteral("Удалить выделенные объекты? Выделено [2]"));
        // The group's children moved to the top and the figures are fresh.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"b_lim\" WHERE \"Id_Parent\" = 0")), 5);
        QCOMPARE(count(QStringLiteral("SELECT \"B_fact_ValueMinus\" FROM \"b_lim\" WHERE \"B_id\" = 2")),
                 400);
        QVERIFY(window->positionModel()->indexOfKey(2).parent() == QModelIndex());
    }

    void wizardKeepsTheArticleTree()
    {
        QVERIFY(window->focusPosition(1));
        int added = 0;
        answer = [&added](QDialog &dialog) {
            auto &wizard = static_cast<TfmBudMaster &>(dialog);
            QItemSelection selection;
            for (const int key : {110, 111, 112, 120}) {
                const QModelIndex index = wizard.directory->treeModel()->indexOfKey(key);
                selection.select(index, index);
            }
            wizard.directory->DBTree->selectionModel()->select(selection,
                                                               QItemSelectionModel::ClearAndSelect);
            added = int(wizard.chosenArticles().size());
            wizard.PanelLeftClick();
            return int(QDialog::Accepted);
        };
        QVERIFY(pressPositionButton(QStringLiteral("Мастер вставки")));
        QCOMPARE(added, 4);
        QStringList rows = tree(1).mid(7);
        rows.sort();
        QStringList expected = {QStringLiteral("Еда<Расходы"), QStringLiteral("Продукты<Еда"),
                                QStringLiteral("Кафе<Еда"), QStringLiteral("Зарплата<Расходы")};
        expected.sort();
        QCOMPARE(rows, expected);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"b_lim\" WHERE \"ISFOLDER\" = 'F'")), 2);
        // The position page is back in the window.
        QCOMPARE(window->cxPageControl2->indexOf(window->positionPage), 0);
        QVERIFY(window->aMasterInsert->isVisible());
    }

    void overrunCellIsSplit()
    {
        // 250 % of the income plan: 40 % of the cell green, the rest lime.
        db().exec(QStringLiteral("UPDATE \"b_lim\" SET \"B_fact_ValuePlus\" = 15000 WHERE \"B_id\" = 6"));
        folder.dm->tbl_b_lim->refresh();
        QTreeView *view = window->DBTreeList;
        const QModelIndex cell = window->positionModel()->indexOfKey(6).siblingAtColumn(11);
        QCOMPARE(cell.data(Qt::EditRole).toDouble(), 250.0);
        view->scrollTo(cell);
        view->setColumnWidth(11, 200);
        QApplication::processEvents();
        const QRect rect = view->visualRect(cell);
        QVERIFY(!rect.isEmpty());
        const QImage image = view->viewport()->grab().toImage();
        const int y = rect.top() + 1; // above the centred text
        QCOMPARE(image.pixelColor(rect.left() + int(rect.width() * 0.2), y), QColor(0, 128, 0));
        QCOMPARE(image.pixelColor(rect.left() + int(rect.width() * 0.8), y), QColor(Qt::green));
    }

    // A limit typed into the grid's cell is stored as typed, with a comma or
    // a point, under any locale of the machine.
    void limitTypedIntoTheGrid_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        for (const char *locale : {"C", "ru_RU"}) {
            QTest::addRow("%s comma", locale) << locale << "1234,56" << 1234.56;
            QTest::addRow("%s point", locale) << locale << "1234.56" << 1234.56;
            QTest::addRow("%s grouped", locale) << locale << "9 999 999,99" << 9999999.99;
            QTest::addRow("%s whole", locale) << locale << "750" << 750.0;
        }
    }
    void limitTypedIntoTheGrid()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QLocale::setDefault(QLocale(locale));
        QVERIFY(pressPositionButton(QStringLiteral("Редактировать в таблице")));
        QVERIFY(window->bEditToTable->isChecked());
        QTreeView *view = window->DBTreeList;
        const QModelIndex cell =
            window->positionModel()->indexOfKey(6).siblingAtColumn(budgetcolumns::ColLimitPlus);
        view->setFocus();
        view->setCurrentIndex(cell);
        QTest::keyClick(view, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor && editor != view);
        testsupport::typeOver(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents(); // the grid commits the cell after the editor took the key
        QLocale::setDefault(QLocale::c());
        QCOMPARE(
            scalar(QStringLiteral("SELECT \"B_lim_ValuePlus\" FROM \"b_lim\" WHERE \"B_id\" = 6")).toDouble(),
            stored);
    }

    // Every button that shows an icon alone names its command in its tip.
    void everyIconButtonNamesItsCommand()
    {
        QVERIFY2(silentButtons(*window).isEmpty(),
                 qPrintable(silentButtons(*window).join(QStringLiteral(", "))));
    }

    void helpPageShowsWhenShipped()
    {
        QVERIFY(window->cxPageControl1->indexOf(window->helpText) >= 0);
        QVERIFY(window->helpText->toPlainText().contains(QStringLiteral("Пересчитать")));
        // Without the file the page is not offered.
        QTemporaryDir empty;
        const QByteArray saved = qgetenv("LEDGORA_RESOURCES");
        const QByteArray home = qgetenv("LEDGORA_HOME");
        qputenv("LEDGORA_RESOURCES", empty.path().toLocal8Bit());
        qputenv("LEDGORA_HOME", empty.path().toLocal8Bit());
        AppPaths::reset();
        {
            TfmBudjet bare(*folder.dm);
            QCOMPARE(bare.cxPageControl1->indexOf(bare.helpText), -1);
            QCOMPARE(bare.cxPageControl1->count(), 1);
        }
        qputenv("LEDGORA_RESOURCES", saved);
        qputenv("LEDGORA_HOME", home);
        AppPaths::reset();
    }
};

LEDGORA_TEST(TestBudjetWindow)
#include "tst_budjetwindow.moc"
