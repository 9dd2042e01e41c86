// The journal's commands driven through the real main window the way a user
// drives them: after switching "Групповые обработки" on and off, on a group
// row, with a write the engine refuses, and after a transfer; the footer of
// a few rows selected over a journal read on demand.
#include "DataModule.h"
#include "EditNOpUnit.h"
#include "FormatFloat.h"
#include "GridTreeView.h"
#include "GroupingProxyModel.h"
#include "JournalCommands.h"
#include "JournalGrid.h"
#include "Main.h"
#include "MainActions.h"
#include "MainFilterStrip.h"
#include "MoveToUnit.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "TreeComboBox.h"
#include "helper_mainfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <sqlite3.h>

class TestJournalFaults : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<MainFixture> f;
    std::unique_ptr<QTemporaryDir> iniDir;
    std::unique_ptr<TfmMain> window;
    QList<qint64> ops;

    int count(const QString &table)
    {
        return f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).toInt();
    }
    bool exists(qint64 id)
    {
        return f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {id})
                   .toInt() == 1;
    }
    QAction *action(const char *name) { return window->actions().action(QString::fromLatin1(name)); }
    JournalGrid *grid() { return window->journalGrid(); }
    // Clicks the journal row of an operation, as a user would.
    void clickOperation(qint64 id)
    {
        db::Table &journal = *f->dm().Query1;
        const int column = journal.fieldByName(QStringLiteral("ID_NOP_M")).index();
        int row = -1;
        for (int r = 0; r < journal.recordCount(); ++r) {
            if (journal.valueAt(r, column).toLongLong() == id)
                row = r;
        }
        QVERIFY(row >= 0);
        QTreeView *view = grid()->view();
        const QModelIndex index = grid()->proxy()->indexOfSourceRow(row, 1);
        QVERIFY(index.isValid());
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        QCOMPARE(grid()->currentRow(), row);
    }

    // The operations the grid shows from the top, groups left out.
    QList<qint64> shownOperations()
    {
        db::Table &journal = *f->dm().Query1;
        const int column = journal.fieldByName(QStringLiteral("ID_NOP_M")).index();
        QList<qint64> shown;
        QTreeView *view = grid()->view();
        for (QModelIndex index = view->model()->index(0, 0); index.isValid();
             index = view->indexBelow(index)) {
            if (const int row = grid()->proxy()->sourceRowOf(index); row >= 0)
                shown << journal.valueAt(row, column).toLongLong();
        }
        return shown;
    }
    qint64 highlightedOperation()
    {
        const int row = grid()->focusedOperationRow();
        db::Table &journal = *f->dm().Query1;
        return row < 0 ? 0
                       : journal.valueAt(row, journal.fieldByName(QStringLiteral("ID_NOP_M")).index())
                             .toLongLong();
    }

    // 300 operations over a month's days at several times each (every third
    // on an account outside "Мои счета" when `otherAccount`), the journal
    // read on demand over the whole book of "Мои счета": its row count.
    int journalOfDays(bool otherAccount)
    {
        TDM &dm = f->dm();
        f->addAccount(5, QStringLiteral("Чужой счет"), false, 0, 1, 0);
        for (int i = 0; i < 300; ++i)
            f->addOperation(otherAccount && i % 3 == 0 ? 5 : 1, 0, 1 + i % 9, 1,
                            QDateTime(QDate(2024, 3, 1).addDays(i * 7 % 30), QTime(8 + i % 11, i % 60)));
        dm.Query1->setFetchOnDemand(4);
        if (!showMyAccountsWholeBook(*window))
            return -1;
        const int rows = dm.Query1->recordCount();
        return rows == (otherAccount ? 203 : 303) && dm.Query1->canFetchMore() ? rows : -1;
    }
    void clickDateHeader()
    {
        QHeaderView *header = grid()->view()->header();
        const int date = grid()->columnOf(QStringLiteral("DateOnly"));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(date) + header->sectionSize(date) / 2,
                                 header->height() / 2));
    }
    // The journal's operations by day, newest ("DESC") or oldest ("ASC")
    // first, each day's in the journal's order.
    QList<qint64> byDay(const char *days, bool otherAccount)
    {
        QList<qint64> ids;
        db::Statement ordered(
            f->dm().database(),
            QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" %1ORDER BY date(\"DATE_M\") %2, "
                           "\"DATE_M\", \"CLIENT\", rowid")
                .arg(otherAccount ? QStringLiteral("WHERE \"Schet\" = 1 ") : QString(), QLatin1String(days)));
        while (ordered.step())
            ids << ordered.int64(0);
        return ids;
    }

    // From now until the guard returned goes: the rows of passes over the
    // journal (a few columns of its operations, not the whole rows a grid
    // shows) that read `column`, and every row of them.
    struct PassRows {
        QByteArray column;
        int rows = 0;
        int every = 0;
    };
    [[nodiscard]] auto countPassRows(PassRows &reads)
    {
        sqlite3 *handle = f->dm().database().handle();
        sqlite3_trace_v2(
            handle, SQLITE_TRACE_ROW,
            [](unsigned, void *context, void *row, void *) {
                auto *r = static_cast<PassRows *>(context);
                auto *statement = static_cast<sqlite3_stmt *>(row);
                const int columns = sqlite3_column_count(statement);
                const bool journal = QByteArray(sqlite3_sql(statement)).contains("FROM \"NOpM\"");
                r->every += journal && columns < 10;
                for (int i = 0; i < columns && columns < 10 && journal; ++i)
                    r->rows += QByteArray(sqlite3_column_name(statement, i)) == r->column;
                return 0;
            },
            &reads);
        return qScopeGuard([handle] { sqlite3_trace_v2(handle, 0, nullptr, nullptr); });
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<MainFixture>();
        for (int article : {100, 101, 102})
            f->addArticle(article, false, 1);
        const QDate today = QDate::currentDate();
        ops.clear();
        for (int i = 0; i < 3; ++i)
            ops << f->addOperation(1, 0, 10 + i, 1, QDateTime(today, QTime(0, 0, 1 + i)), 0, 100 + i);
        f->reloadAll();
        iniDir = std::make_unique<QTemporaryDir>();
        window = std::make_unique<TfmMain>(
            f->dm(), MainOptions{false, false, iniDir->filePath(QStringLiteral("Ledgora.ini"))});
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        window.reset();
        iniDir.reset();
        f.reset();
    }

    // Switching group processing on and off once must not cut the grid off
    // from the journal's current row: Delete asks about and deletes exactly
    // the highlighted operation.
    void deleteActsOnHighlightedRowAfterGroupToggle()
    {
        auto *group = window->findChild<QCheckBox *>(QStringLiteral("cxCheckBoxGroup"));
        QVERIFY(group);
        group->click();
        QVERIFY(grid()->multiSelect());
        group->click();
        QVERIFY(!grid()->multiSelect());
        clickOperation(ops[0]);
        clickOperation(ops[2]);
        clickOperation(ops[1]);
        QCOMPARE(f->dm().Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), ops[1]);

        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes);
        action("Delete")->trigger();
        QCOMPARE(prompt.count(), 1);
        QVERIFY2(prompt.last().text.contains(QStringLiteral("статья 101")), qPrintable(prompt.last().text));
        QVERIFY(!exists(ops[1]));
        QVERIFY(exists(ops[0]) && exists(ops[2]));
    }

    // "Групповые обработки" ticked over a journal read on demand: the footer
    // adds up the current row, then the rows picked with Ctrl, and neither
    // reads the journal's amounts in a pass over every row; "Выделить все"
    // gives the whole journal's figures.
    void fewSelectedRowsReadNoWholeColumn()
    {
        TDM &dm = f->dm();
        for (int i = 0; i < 300; ++i)
            f->addOperation(1, i % 7 == 0 ? 3.5 : 0, 1.25 + i % 50, 1,
                            QDateTime(QDate(2024, 3, 12), QTime(9, 0)).addSecs(i));
        dm.Query1->setFetchOnDemand(40);
        QVERIFY(showMyAccountsWholeBook(*window));
        QCOMPARE(dm.Query1->recordCount(), 303);
        QVERIFY(dm.Query1->canFetchMore());
        PassRows amounts{"OUT"};
        const auto untraced = countPassRows(amounts);

        auto *group = window->findChild<QCheckBox *>(QStringLiteral("cxCheckBoxGroup"));
        QTest::mouseClick(group, Qt::LeftButton, {}, QPoint(6, group->height() / 2));
        QVERIFY(grid()->multiSelect());
        QCOMPARE(grid()->footerText(QStringLiteral("DateOnly")), QStringLiteral("1"));
        // A click on the first row shown, Ctrl+clicks on the third and fifth.
        QTreeView *view = grid()->view();
        QList<qint64> picked;
        for (const auto &[row, modifiers] :
             {std::pair(0, Qt::KeyboardModifiers()), std::pair(2, Qt::KeyboardModifiers(Qt::ControlModifier)),
              std::pair(4, Qt::KeyboardModifiers(Qt::ControlModifier))}) {
            const QModelIndex index = view->indexAt(QPoint(40, 4 + row * view->sizeHintForRow(0)));
            QVERIFY(index.isValid());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualRect(index).center());
            db::Table &journal = *dm.Query1;
            picked << journal
                          .valueAt(grid()->proxy()->sourceRowOf(index),
                                   journal.fieldByName(QStringLiteral("ID_NOP_M")).index())
                          .toLongLong();
        }
        QCOMPARE(grid()->selectedRows().size(), 3);
        const auto total = [this](const char *field, const QString &where) {
            return f
                ->scalar(
                    QStringLiteral("SELECT TOTAL(\"%1\") FROM \"NOpM\" %2").arg(QLatin1String(field), where))
                .toDouble();
        };
        const QString chosen =
            QStringLiteral("WHERE \"ID_NOP_M\" IN (%1, %2, %3)").arg(picked[0]).arg(picked[1]).arg(picked[2]);
        QCOMPARE(grid()->footerText(QStringLiteral("DateOnly")), QStringLiteral("3"));
        QCOMPARE(grid()->footerText(QStringLiteral("OUT")),
                 formatFloat(total("OUT", chosen), QStringLiteral(",0.00")));
        QCOMPARE(grid()->footerText(QStringLiteral("IN")),
                 formatFloat(total("IN", chosen), QStringLiteral(",0.00")));
        QCOMPARE(amounts.rows, 0);
        QVERIFY(dm.Query1->canFetchMore());

        grid()->NSelectALL->trigger();
        QCOMPARE(grid()->footerText(QStringLiteral("DateOnly")), QStringLiteral("303"));
        QCOMPARE(grid()->footerText(QStringLiteral("OUT")),
                 formatFloat(total("OUT", {}), QStringLiteral(",0.00")));
        QCOMPARE(grid()->footerText(QStringLiteral("IN")),
                 formatFloat(total("IN", {}), QStringLiteral(",0.00")));
    }

    // A click on "Дата" over a journal read in date order on demand, of
    // the whole book or of some accounts: the days come from the rows
    // counted by day beside the kept sums, with no pass over the journal's
    // rows, and the rows stand newest day first, each day's rows in the
    // journal's order, the highlighted one kept. After a delete they stay
    // so, still without a pass; a click again puts them back.
    void dateHeaderReadsTheDaysAlone_data()
    {
        QTest::addColumn<bool>("otherAccount");
        QTest::newRow("every row") << false;
        QTest::newRow("some accounts") << true;
    }
    void dateHeaderReadsTheDaysAlone()
    {
        QFETCH(bool, otherAccount);
        TDM &dm = f->dm();
        const int rows = journalOfDays(otherAccount);
        QVERIFY(rows > 0);
        QVERIFY(dm.Query1->orderIndexHolds({QStringLiteral("\"DATE_M\"")}));
        const qint64 highlighted = highlightedOperation();
        QVERIFY(highlighted != 0);
        QHeaderView *header = grid()->view()->header();
        PassRows amounts{"OUT"};
        {
            const auto untraced = countPassRows(amounts);
            clickDateHeader();
            QCOMPARE(header->sortIndicatorSection(), grid()->columnOf(QStringLiteral("DateOnly")));
            QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        }
        QCOMPARE(amounts.rows, 0);
        QCOMPARE(amounts.every, 0);
        QVERIFY(dm.Query1->canFetchMore());
        QCOMPARE(shownOperations(), byDay("DESC", otherAccount));
        QCOMPARE(highlightedOperation(), highlighted);

        // The newest day's first operation deleted (Ctrl+Del, "Да").
        const qint64 deleted = byDay("DESC", otherAccount).first();
        clickOperation(deleted);
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes);
        PassRows afterDelete{"DATE_M"};
        {
            const auto untraced = countPassRows(afterDelete);
            QTest::keyClick(grid()->view(), Qt::Key_Delete, Qt::ControlModifier);
            QTRY_VERIFY(!dm.Query1->isStale());
            QCoreApplication::processEvents();
            QCOMPARE(prompt.count(), 1);
            QVERIFY(!exists(deleted));
            QCOMPARE(shownOperations(), byDay("DESC", otherAccount));
            clickDateHeader();
            QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
            QCOMPARE(shownOperations(), byDay("ASC", otherAccount));
            clickDateHeader();
        }
        QCOMPARE(shownOperations(), byDay("DESC", otherAccount));
        QVERIFY2(afterDelete.rows < 10, QByteArray::number(afterDelete.rows));
    }

    // A save with OK over a journal read on demand and shown newest day
    // first: an amount changed leaves every day's rows where they were (the
    // saved row's day is counted, not every date read again); a date moved
    // to another day puts the rows in order again from the days counted
    // beside the kept sums, neither with a pass over the dates.
    void saveWhileNewestDayFirst_data()
    {
        QTest::addColumn<bool>("moveDay");
        QTest::newRow("amount") << false;
        QTest::newRow("day") << true;
    }
    void saveWhileNewestDayFirst()
    {
        QFETCH(bool, moveDay);
        TDM &dm = f->dm();
        const int rows = journalOfDays(false);
        QVERIFY(rows > 0);
        clickDateHeader();
        QCOMPARE(shownOperations(), byDay("DESC", false));
        // The third row from the top made current by the keys.
        QTreeView *view = grid()->view();
        QTest::keyClick(view, Qt::Key_Home);
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        const qint64 edited = highlightedOperation();
        QCOMPARE(edited, byDay("DESC", false).at(2));
        PassRows dates{"DATE_M"};
        {
            const auto untraced = countPassRows(dates);
            QTimer::singleShot(0, this, [moveDay] {
                auto *editor = qobject_cast<TfmEditNOp *>(QApplication::activeModalWidget());
                QVERIFY(editor);
                editor->RxDBCalcEdit2->setFocus();
                editor->RxDBCalcEdit2->selectAll();
                QTest::keyClicks(editor->RxDBCalcEdit2, QStringLiteral("77"));
                if (moveDay)
                    editor->DBDateEdit1->setDateTime(QDateTime(QDate(2024, 3, 2), QTime(12, 0)));
                QTest::mouseClick(editor->btOk, Qt::LeftButton);
            });
            QTest::keyClick(view, Qt::Key_F4);
            QTRY_COMPARE(
                f->scalar(QStringLiteral("SELECT \"OUT\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {edited})
                    .toDouble(),
                77.0);
            QTRY_VERIFY(!dm.Query1->isStale());
            QCoreApplication::processEvents();
        }
        QVERIFY(dm.Query1->canFetchMore());
        QVERIFY(dates.rows < 10);
        QCOMPARE(shownOperations(), byDay("DESC", false));
        QCOMPARE(highlightedOperation(), edited);
    }

    // An amount saved over a journal sorted by "Расход" moves its row to
    // the other end of the journal: the view goes with it, as it does when a
    // saved date moves a row, and the row stays highlighted.
    void savedRowStaysInSightWhenTheSortMovesIt_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::newRow("to the end") << QStringLiteral("9999");
        QTest::newRow("to the start") << QStringLiteral("0,01");
    }
    void savedRowStaysInSightWhenTheSortMovesIt()
    {
        QFETCH(QString, amount);
        TDM &dm = f->dm();
        QVERIFY(journalOfDays(false) > 0);
        QHeaderView *header = grid()->view()->header();
        const int out = grid()->columnOf(QStringLiteral("OUT"));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(out) + header->sectionSize(out) / 2,
                                 header->height() / 2));
        QCOMPARE(header->sortIndicatorSection(), out);
        QTreeView *view = grid()->view();
        QTest::keyClick(view, Qt::Key_Home);
        for (int page = 0; page < 3; ++page)
            QTest::keyClick(view, Qt::Key_PageDown);
        const qint64 edited = highlightedOperation();
        QVERIFY(view->viewport()->rect().intersects(view->visualRect(view->currentIndex())));
        QTimer::singleShot(0, this, [amount] {
            auto *editor = qobject_cast<TfmEditNOp *>(QApplication::activeModalWidget());
            QVERIFY(editor);
            editor->RxDBCalcEdit2->setFocus();
            editor->RxDBCalcEdit2->selectAll();
            QTest::keyClicks(editor->RxDBCalcEdit2, amount);
            QTest::mouseClick(editor->btOk, Qt::LeftButton);
        });
        QTest::keyClick(view, Qt::Key_F4);
        QTRY_VERIFY(!dm.Query1->isStale());
        QCoreApplication::processEvents();
        QCOMPARE(highlightedOperation(), edited);
        const QList<qint64> shown = shownOperations();
        QCOMPARE(amount == QLatin1String("9999") ? shown.last() : shown.first(), edited);
        QVERIFY(view->viewport()->rect().intersects(view->visualRect(view->currentIndex())));
    }

    void deleteTakesOutOnlyItsRow_data()
    {
        QTest::addColumn<QString>("groupField");
        QTest::addColumn<int>("deleted");
        for (int deleted : {0, 1}) {
            const char *which = deleted == 0 ? "first" : "middle";
            QTest::addRow("%s, flat", which) << QString() << deleted;
            QTest::addRow("%s, grouped by account", which) << QStringLiteral("SchetText") << deleted;
            QTest::addRow("%s, grouped by article: its group goes too", which)
                << QStringLiteral("NOPDESCR_Template") << deleted;
        }
    }
    // Ctrl+Del and "Да" on an operation with two rows after it (first) or
    // one (middle): the grid shows the others in their places, the very next
    // one highlighted, the footer without the deleted expense, and it has not
    // laid out every row again.
    void deleteTakesOutOnlyItsRow()
    {
        QFETCH(QString, groupField);
        QFETCH(int, deleted);
        if (!groupField.isEmpty()) {
            grid()->setGroupFields({groupField});
            grid()->view()->expandAll();
        }
        const int groups = int(grid()->proxy()->groupIndexes().size());
        QCOMPARE(shownOperations(), (QList<qint64>{ops[0], ops[1], ops[2]}));
        clickOperation(ops[deleted]);
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(window.get()));
        auto *view = dynamic_cast<ui::GridTreeView *>(grid()->view());
        QVERIFY(view);
        const int layouts = view->fullLayoutCount();

        // The journal's rows are not read again, whole, after the delete.
        QSignalSpy reread(grid()->model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(grid()->model(), &QAbstractItemModel::modelReset);
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes);
        QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
        QCoreApplication::processEvents(); // the window follows the write

        QCOMPARE(reread.count() + reset.count(), 0);
        QCOMPARE(prompt.count(), 1);
        QVERIFY(!exists(ops[deleted]));
        QList<qint64> left = ops;
        left.removeAt(deleted);
        QCOMPARE(shownOperations(), left);
        QCOMPARE(highlightedOperation(), ops[deleted + 1]);
        QCOMPARE(grid()->footerText(QStringLiteral("DateOnly")), QStringLiteral("2"));
        QCOMPARE(grid()->footerText(QStringLiteral("OUT")),
                 deleted == 0 ? QStringLiteral("23,00") : QStringLiteral("22,00"));
        QCOMPARE(int(grid()->proxy()->groupIndexes().size()),
                 groupField == QLatin1String("NOPDESCR_Template") ? groups - 1 : groups);
        QCOMPARE(view->fullLayoutCount(), layouts);
        // The keys move through what is shown, over group and footer rows.
        for (int step = 0; step < 4 && highlightedOperation() != left.first(); ++step)
            QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(highlightedOperation(), left.first());
        for (int step = 0; step < 4 && highlightedOperation() != left.last(); ++step)
            QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(highlightedOperation(), left.last());
    }

    void deleteInAGroupStaysInTheGroup_data()
    {
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("highlighted");
        QTest::newRow("the next row of the group") << 0 << 2;
        QTest::newRow("the group's last row: the one above") << 2 << 0;
    }
    // Grouped by article, the journal's next operation lies in another
    // group: after Ctrl+Del and "Да" the highlight stays in the group the
    // user works in, where the view moved it.
    void deleteInAGroupStaysInTheGroup()
    {
        QFETCH(int, deleted);
        QFETCH(int, highlighted);
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"ID_NOP\" = 100 WHERE \"ID_NOP_M\" = ?"), {ops[2]});
        f->reloadAll();
        window->FilterChange();
        grid()->setGroupFields({QStringLiteral("NOPDESCR_Template")});
        grid()->view()->expandAll();
        QCOMPARE(shownOperations(), (QList<qint64>{ops[0], ops[2], ops[1]}));
        clickOperation(ops[deleted]);
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(window.get()));

        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes);
        QTest::keyClick(grid()->view(), Qt::Key_Delete, Qt::ControlModifier);
        QCoreApplication::processEvents();

        QCOMPARE(prompt.count(), 1);
        QVERIFY(!exists(ops[deleted]));
        QCOMPARE(highlightedOperation(), ops[highlighted]);
        QCOMPARE(f->dm().Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), ops[highlighted]);
    }

    // On a group row no operation is highlighted: Edit, Delete and
    // Duplicate do nothing at all.
    void commandsOnGroupRowDoNothing()
    {
        grid()->setGroupFields({QStringLiteral("SchetText")});
        const QModelIndexList groups = grid()->proxy()->groupIndexes();
        QVERIFY(!groups.isEmpty());
        clickOperation(ops[2]);
        grid()->view()->setCurrentIndex(groups.first());
        QCOMPARE(grid()->focusedOperationRow(), -1);
        ui::ScriptedPrompt prompt;
        bool editorOpened = false;
        for (const char *name : {"Edit", "Delete", "DoubleRec"})
            action(name)->trigger();
        QTimer::singleShot(0, this, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                editorOpened = true;
                modal->close();
            }
        });
        QTest::qWait(1);
        QVERIFY(!editorOpened);
        QCOMPARE(prompt.count(), 0);
        QCOMPARE(count(QStringLiteral("NOpM")), 3);
    }

    void failedDeleteIsReportedAndChangesNothing_data()
    {
        QTest::addColumn<bool>("several");
        QTest::newRow("one row") << false;
        QTest::newRow("selected rows") << true;
    }
    // A delete the engine refuses (a trigger stands for a disk error or a
    // lock): the command reports it with the engine's words, the program
    // goes on, and every row is still there.
    void failedDeleteIsReportedAndChangesNothing()
    {
        QFETCH(bool, several);
        f->exec(
            QStringLiteral("INSERT INTO \"Split\" (\"Id_NOP_M\", \"Pay\", \"CountPay\") VALUES (?, 1, 1)"),
            {ops[0]});
        f->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON \"NOpM\" "
                               "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
        clickOperation(ops[0]);
        if (several) {
            window->findChild<QCheckBox *>(QStringLiteral("cxCheckBoxGroup"))->click();
            grid()->selectAll();
        }
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes);
        prompt.answer(ui::PromptButton::Ok);
        action("Delete")->trigger();
        QCOMPARE(prompt.count(), 2);
        QCOMPARE(prompt.last().icon, ui::PromptIcon::Error);
        QVERIFY2(prompt.last().text.contains(QStringLiteral("database or disk is full")),
                 qPrintable(prompt.last().text));
        QCOMPARE(count(QStringLiteral("NOpM")), 3);
        QCOMPARE(count(QStringLiteral("Split")), 1);
        QVERIFY(window->isVisible());
    }

    void brokenTransferLinkTouchesOneRow_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::newRow("Ctrl+Del and Да") << true;
        QTest::newRow("F4 and ОК") << false;
    }
    // A book made elsewhere whose transfer row names operation 1, which does
    // not name it back (an early generator linked every transfer row to 1):
    // Delete and Edit act on the transfer row alone and say so; operation 1
    // stays as it was. The dialog of a transfer would have taken operation 1
    // for the old income row and deleted it.
    void brokenTransferLinkTouchesOneRow()
    {
        QFETCH(bool, deleting);
        f->addAccount(50, QStringLiteral("Карта"), false, 2, 1, 0);
        const qint64 broken =
            f->addOperation(1, 0, 40, 1, QDateTime(QDate::currentDate(), QTime(0, 0, 9)), 0, 4);
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ?, \"SysTag2\" = 50 WHERE \"ID_NOP_M\" = ?"),
                {ops[0], broken});
        f->reloadAll();
        window->FilterChange();
        const auto rowText = [&](qint64 id) {
            return f
                ->scalar(QStringLiteral("SELECT \"ID_NOP\" || '|' || \"OUT\" || '|' || \"Schet\" || '|' || "
                                        "\"DATE_M\" || '|' || IFNULL(\"MEMO\", '') FROM \"NOpM\" "
                                        "WHERE \"ID_NOP_M\" = ?"),
                         {id})
                .toString();
        };
        const QString untouched = rowText(ops[0]);
        QVERIFY(!untouched.isEmpty());
        clickOperation(broken);
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(window.get()));

        ui::ScriptedPrompt prompt;
        QString editorShown;
        if (deleting) {
            prompt.answer(ui::PromptButton::Yes).answer(ui::PromptButton::Ok);
            QTest::keyClick(grid()->view(), Qt::Key_Delete, Qt::ControlModifier);
        } else {
            prompt.answer(ui::PromptButton::Ok);
            // Whichever dialog opens is accepted as the user would.
            QTimer::singleShot(0, this, [&] {
                QWidget *modal = QApplication::activeModalWidget();
                editorShown = modal ? QString::fromLatin1(modal->metaObject()->className()) : QString();
                if (auto *editor = qobject_cast<TfmEditNOp *>(modal))
                    QTest::mouseClick(editor->btOk, Qt::LeftButton);
                if (auto *transfer = qobject_cast<TfmMoveTo *>(modal)) {
                    prompt.clear();
                    prompt.answer(ui::PromptButton::Yes);
                    transfer->btOkClick();
                }
                if (modal && modal->isVisible())
                    QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            });
            QTest::keyClick(grid()->view(), Qt::Key_F4);
        }
        QCOMPARE(rowText(ops[0]), untouched);
        QCOMPARE(exists(broken), !deleting);
        QCOMPARE(count(QStringLiteral("NOpM")), deleting ? 3 : 4);
        if (!deleting)
            QCOMPARE(editorShown, QStringLiteral("TfmEditNOp"));
        QCOMPARE(prompt.unscripted(), 0);
        QCOMPARE(prompt.count(), deleting ? 2 : 1);
        QVERIFY2(prompt.last().text.contains(QStringLiteral("связь нарушена")),
                 qPrintable(prompt.last().text));
    }

private:
    // Each group of the grouped journal against the rows: how many it holds,
    // the sum of their expenses and the sum its caption shows; and the footer.
    void groupsShowWhatTheRowsHold()
    {
        ui::GroupingProxyModel &proxy = *grid()->proxy();
        const int out = grid()->columnOf("OUT_Currency");
        const auto sum = [this](const QString &where) {
            return f->scalar(QStringLiteral("SELECT TOTAL(\"OUT\") FROM \"NOpM\"") + where).toDouble();
        };
        QCOMPARE(proxy.footerValue(out, ui::SummaryKind::Sum), sum({}));
        QCOMPARE(proxy.rowCount(), 3);
        for (int at = 0; at < proxy.rowCount(); ++at) {
            const QModelIndex group = proxy.index(at, 0);
            QList<int> rows;
            for (int row = 0; row < proxy.rowCount(group); ++row)
                if (const int source = proxy.sourceRowOf(proxy.index(row, 0, group)); source >= 0)
                    rows << source; // not the group's footer
            const QString caption = group.data().toString();
            const int account = caption.contains(QStringLiteral("карта"))   ? 3
                                : caption.contains(QStringLiteral("вклад")) ? 4
                                                                            : 1;
            const QString where = QStringLiteral(" WHERE \"Schet\" = %1").arg(account);
            const qint64 count =
                f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"") + where).toLongLong();
            QCOMPARE(qint64(rows.size()), count);
            QCOMPARE(proxy.summarize(rows, out, ui::SummaryKind::Sum), sum(where));
            QVERIFY2(caption.contains(QStringLiteral(" (%1)").arg(count)), qPrintable(caption));
            QVERIFY2(caption.contains(QStringLiteral("(-) = ") +
                                      QLocale(QLocale::Russian).toString(sum(where), 'f', 2)),
                     qPrintable(caption));
            // The group footer row sums the same rows.
            const QModelIndex footer = proxy.index(proxy.rowCount(group) - 1, grid()->columnOf("OUT"), group);
            QCOMPARE(proxy.rowKind(footer), ui::GroupingProxyModel::GroupFooterRow);
            QCOMPARE(footer.data().toString(), QLocale(QLocale::Russian).toString(sum(where), 'f', 2));
        }
    }

    // 150 operations more over "Основной счет", "карта" and "вклад", the
    // journal showing all three ("Мои счета") grouped by "Счет" and reading
    // on demand.
    void groupedJournalOnDemand()
    {
        TDM &dm = f->dm();
        f->addAccount(3, QStringLiteral("карта"), false, 2, 1, 0);
        f->addAccount(4, QStringLiteral("вклад"), false, 2, 1, 0);
        const QDate today = QDate::currentDate();
        for (int i = 0; i < 120; ++i)
            f->addOperation(i % 3 == 0 ? 3 : 1, 0, 1 + i % 7, 1, QDateTime(today, QTime(1, i % 60, i / 60)));
        for (int i = 0; i < 30; ++i)
            f->addOperation(4, 0, 0.1 * (i + 1), 1, QDateTime(today, QTime(2, i, 0)));
        dm.Query1->setFetchOnDemand(40);
        Q_EMIT window->filterStrip()->shList->keyChosen(2);
        QTRY_COMPARE(dm.Query1->recordCount(), 153);
        QVERIFY(dm.Query1->canFetchMore());
        grid()->setGroupFields({QStringLiteral("SchetText")});
        grid()->view()->expandAll();
    }

    // The next transfer dialog filled in and confirmed: `amount` at `when`,
    // and, for a new transfer (`made`), from the main account to "карта".
    void scriptTransfer(ui::ScriptedPrompt &prompt, double amount, const QDateTime &when, bool made)
    {
        prompt.answer(ui::PromptButton::Yes);
        QTimer::singleShot(0, this, [=] {
            auto *dialog = qobject_cast<TfmMoveTo *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->CalcEdit->setValue(amount);
            dialog->DBDateEdit1->setDateTime(when);
            if (made) {
                dialog->DBLookupComboBox3->setCurrentKey(1);
                dialog->CBSchet->setCurrentKey(3);
            }
            QTest::mouseClick(dialog->btOk, Qt::LeftButton);
        });
    }

    // The next operation's editor as the user has it: the article and
    // "карта" chosen in their lists, the expense "7,25" typed key by key
    // with a decimal comma, dated `when`, then OK.
    void scriptTypedExpense(const QDateTime &when)
    {
        window->journalCommands()->runEditor = [this, when](QWidget *, const QString &caption, bool isNew,
                                                            bool duplicate) {
            TfmEditNOp editor(f->dm());
            JournalCommands::prepareEditor(editor, caption, isNew, duplicate);
            editor.show();
            Q_EMIT editor.dxDBLookupTreeView3->keyChosen(100);
            Q_EMIT editor.DBLookupComboBox3->keyChosen(3);
            editor.DBDateEdit1->setDateTime(when);
            editor.RxDBCalcEdit2->setFocus();
            editor.RxDBCalcEdit2->selectAll();
            QTest::keyClicks(editor.RxDBCalcEdit2, QStringLiteral("7,25"));
            QTest::mouseClick(editor.btOk, Qt::LeftButton);
            return editor.result();
        };
    }

private Q_SLOTS:
    // A key typed in the journal reads no row and moves nowhere: Qt's own
    // search asked every row for its text, a million rows read on demand.
    void typingInTheJournalReadsNoRows()
    {
        TDM &dm = f->dm();
        const QDate today = QDate::currentDate();
        for (int i = 0; i < 300; ++i)
            f->addOperation(1, 0, 1 + i % 7, 1, QDateTime(today, QTime(1, i % 60, i / 60)));
        dm.Query1->setFetchOnDemand(40);
        Q_EMIT window->filterStrip()->shList->keyChosen(1);
        QTRY_COMPARE(dm.Query1->recordCount(), 303);
        QVERIFY(dm.Query1->canFetchMore());
        QTreeView *view = grid()->view();
        const QModelIndex first = view->model()->index(0, 1);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
        const int current = grid()->currentRow();
        const int held = dm.Query1->heldRowCount();
        QTest::keyClicks(view, QStringLiteral("7z"));
        QCOMPARE(dm.Query1->heldRowCount(), held);
        QCOMPARE(grid()->currentRow(), current);
    }

    void saveInGroupedJournal_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("accountReads"); // -1: any
        // Rows summed again: those of the groups the edited row was or is
        // in ("Основной счет" holds 83 rows, "карта" 40, "вклад" 30), -1: any.
        QTest::addColumn<int>("summed");
        QTest::newRow("amount") << QStringLiteral("amount") << QStringLiteral("250") << 1 << 83;
        QTest::newRow("same amount") << QStringLiteral("amount") << QStringLiteral("11") << 1 << 0;
        QTest::newRow("later in the day") << QStringLiteral("date") << QStringLiteral("250") << -1 << -1;
        QTest::newRow("another account")
            << QStringLiteral("account") << QStringLiteral("250") << 1 << 82 + 41;
    }

    // A save with OK in a journal grouped by "Счет" over rows not read yet
    // reads the edited row again, not every row's account and amounts (it
    // took as long as grouping the whole book), and sums again only the
    // group that holds it; a row moved in the order or to another group is
    // placed anew. The row, the groups and the footer show what the rows
    // hold.
    void saveInGroupedJournal()
    {
        QFETCH(QString, change);
        QFETCH(QString, amount);
        QFETCH(int, accountReads);
        QFETCH(int, summed);
        groupedJournalOnDemand();
        const qint64 edited = ops[1]; // on the main account
        clickOperation(edited);
        const qint64 summedBefore = grid()->proxy()->groupRowsSummed();
        PassRows accounts{"Schet"};
        const auto untraced = countPassRows(accounts);
        QTimer::singleShot(0, this, [change, amount] {
            auto *editor = qobject_cast<TfmEditNOp *>(QApplication::activeModalWidget());
            QVERIFY(editor);
            editor->RxDBCalcEdit2->setFocus();
            editor->RxDBCalcEdit2->selectAll();
            QTest::keyClicks(editor->RxDBCalcEdit2, amount);
            if (change == QLatin1String("date"))
                editor->DBDateEdit1->setDateTime(QDateTime(QDate::currentDate(), QTime(23, 0)));
            if (change == QLatin1String("account"))
                Q_EMIT editor->DBLookupComboBox3->keyChosen(3); // "карта" chosen in the list
            QTest::mouseClick(editor->btOk, Qt::LeftButton);
        });
        QTest::keyClick(grid()->view(), Qt::Key_F4);
        QTRY_COMPARE(
            f->scalar(QStringLiteral("SELECT \"OUT\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {edited})
                .toDouble(),
            amount.toDouble());
        QTRY_VERIFY(!f->dm().Query1->isStale());
        QCoreApplication::processEvents();
        if (accountReads >= 0)
            QCOMPARE(accounts.rows, accountReads); // the whole book is 153
        if (summed >= 0)
            QCOMPARE(grid()->proxy()->groupRowsSummed() - summedBefore, qint64(summed));
        QCOMPARE(f->dm().Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), edited);
        const QModelIndex shown =
            grid()->proxy()->indexOfSourceRow(grid()->currentRow(), grid()->columnOf("OUT"));
        QCOMPARE(shown.data().toString(), amount + QStringLiteral(",00"));
        QCOMPARE(shown.parent().data().toString().contains(QStringLiteral("карта")), change == "account");
        groupsShowWhatTheRowsHold();
    }

    void rowsComeAndGoInGroupedJournal_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<int>("accountReads");
        QTest::addColumn<QLocale>("locale"); // the default one while the amount is typed
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        QTest::newRow("transfer saved anew in its place") << QStringLiteral("transfer") << 2 << russian;
        QTest::newRow("transfer saved anew earlier") << QStringLiteral("transfer earlier") << 2 << russian;
        QTest::newRow("operation added among the rows, C") << QStringLiteral("added") << 1 << QLocale::c();
        QTest::newRow("operation added among the rows, Russian") << QStringLiteral("added") << 1 << russian;
        QTest::newRow("operation added last, C") << QStringLiteral("added last") << 1 << QLocale::c();
        QTest::newRow("operation added last, Russian") << QStringLiteral("added last") << 1 << russian;
    }

    // A save that gives a row a new id (a transfer's income row is saved
    // anew) or adds one, in a journal grouped by "Счет" over rows not read
    // yet, reads the accounts of the rows written alone, not every row's:
    // it took as long as grouping the whole book. The saved row is the
    // current one, in its group; the groups and the footer show what the
    // rows hold.
    void rowsComeAndGoInGroupedJournal()
    {
        QFETCH(QString, write);
        QFETCH(int, accountReads);
        QFETCH(QLocale, locale);
        const QLocale previous;
        QLocale::setDefault(locale);
        const auto restored = qScopeGuard([previous] { QLocale::setDefault(previous); });
        groupedJournalOnDemand();
        const QDate today = QDate::currentDate();
        ui::ScriptedPrompt prompt;
        // From the main account to "карта", among the rows of the day.
        scriptTransfer(prompt, 5, QDateTime(today, QTime(1, 30, 0)), true);
        action("Move")->trigger();
        QTRY_VERIFY(!f->dm().Query1->isStale());
        const qint64 income =
            f->scalar(QStringLiteral("SELECT MAX(\"ID_NOP_M\") FROM \"NOpM\" WHERE \"Schet\" = 3"))
                .toLongLong();
        clickOperation(income);
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(window.get()));
        PassRows accounts{"Schet"};
        const auto untraced = countPassRows(accounts);
        QSignalSpy resets(grid()->proxy(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(grid()->proxy(), &QAbstractItemModel::rowsInserted);
        const bool added = write.startsWith(QLatin1String("added"));
        if (!added) {
            scriptTransfer(
                prompt, 7,
                QDateTime(today, write.endsWith(QLatin1String("earlier")) ? QTime(0, 30) : QTime(1, 30)),
                false);
            QTest::keyClick(grid()->view(), Qt::Key_F4);
        } else {
            scriptTypedExpense(
                QDateTime(today, write.endsWith(QLatin1String("last")) ? QTime(23, 0) : QTime(1, 20, 30)));
            action("Insert")->trigger();
        }
        QTRY_VERIFY(!f->dm().Query1->isStale());
        QCoreApplication::processEvents();
        QCOMPARE(prompt.unscripted(), 0);
        QCOMPARE(accounts.rows, accountReads); // the whole book is 155 or more
        const qint64 saved =
            f->scalar(QStringLiteral("SELECT MAX(\"ID_NOP_M\") FROM \"NOpM\" WHERE \"Schet\" = 3"))
                .toLongLong();
        QVERIFY(saved > income);
        const QString typed = added ? QStringLiteral("7,25") : QStringLiteral("7,00");
        if (added) {
            QCOMPARE(f->scalar(QStringLiteral("SELECT \"OUT\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {saved})
                         .toDouble(),
                     7.25);
            QCOMPARE(
                f->scalar(QStringLiteral("SELECT \"ID_NOP\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {saved})
                    .toInt(),
                100);
        }
        // A transfer shows its expense row, on the main account.
        const qint64 current =
            added
                ? saved
                : f->scalar(QStringLiteral("SELECT \"IsMove\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {saved})
                      .toLongLong();
        QCOMPARE(f->dm().Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), current);
        const QModelIndex shown =
            grid()->proxy()->indexOfSourceRow(grid()->currentRow(), grid()->columnOf("OUT"));
        QCOMPARE(shown.data().toString(), typed);
        QCOMPARE(shown.parent().data().toString().contains(QStringLiteral("карта")), added);
        if (added) {
            // Put in its place: the grid lays out no other row again.
            QCOMPARE(resets.count(), 0);
            QCOMPARE(inserts.count(), 1);
        }
        groupsShowWhatTheRowsHold();
    }

    // A transfer made from the main window shows in the journal at once,
    // without any change of the filter.
    void transferShowsInJournal()
    {
        f->addAccount(50, QStringLiteral("Карта"), false, 2, 1, 0);
        f->reloadAll();
        const int before = f->dm().Query1->recordCount();
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes);
        QTimer::singleShot(0, this, [] {
            auto *dialog = qobject_cast<TfmMoveTo *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->CalcEdit->setValue(5);
            dialog->CBSchet->setCurrentKey(50);
            dialog->btOkClick();
        });
        action("Move")->trigger();
        QCOMPARE(count(QStringLiteral("NOpM")), 5);
        // The journal shows the default account: the transfer's expense row.
        QCOMPARE(f->dm().Query1->recordCount(), before + 1);
        QVERIFY(f->dm().SafeLocate(f->dm().Query1.get(), QStringLiteral("ID_NOP"), 4));
    }

    // "Перевести" (F6) opens the transfer dialog whatever tab is in front;
    // off the journal tabs it did nothing, though the tool bar and the
    // postings grid's menu offered it.
    void transferOpensFromEveryTab()
    {
        using mainrules::MainTab;
        for (const MainTab tab : {MainTab::Postings, MainTab::Projects, MainTab::Charts, MainTab::Budget}) {
            window->setActiveTab(tab);
            window->activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(window.get()));
            bool shown = false;
            QTimer::singleShot(0, this, [&shown] {
                if (auto *dialog = qobject_cast<TfmMoveTo *>(QApplication::activeModalWidget())) {
                    shown = true;
                    dialog->reject();
                }
            });
            QTest::keyClick(window.get(), Qt::Key_F6);
            QVERIFY2(shown, qPrintable(QStringLiteral("tab %1").arg(int(tab))));
        }
        QCOMPARE(count(QStringLiteral("NOpM")), 3);
    }
};

LEDGORA_TEST(TestJournalFaults)
#include "tst_journalfaults.moc"
