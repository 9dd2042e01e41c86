#include "DataModule.h"
#include "DatasetModel.h"
#include "FindPanel.h"
#include "JournalCommands.h"
#include "JournalGrid.h"
#include "JournalRules.h"
#include "Main.h"
#include "MainActions.h"
#include "MainContext.h"
#include "MainRefresh.h"
#include "SQLModule.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "helper_mainfixture.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

// Deleting from the journal, relocating it and the find panel's search over
// a real data folder. Period: March 2024.
class TestJournalCommands : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<MainFixture> f;
    std::unique_ptr<MainContext> context;
    std::unique_ptr<MainRefresh> refresh;

    void addProject(int id, const QString &name, double balance)
    {
        f->exec(QStringLiteral("INSERT INTO \"Dolg\" (\"Id_Dolg\", \"ID_PARENT\", \"ISFOLDER\", "
                               "\"Dolg_Text_Thema\", \"SUM_Value\") VALUES (?, 0, 'S', ?, ?)"),
                {id, name, balance});
    }
    double projectBalance(int id)
    {
        return f->scalar(QStringLiteral("SELECT \"SUM_Value\" FROM \"Dolg\" WHERE \"Id_Dolg\" = ?"), {id})
            .toDouble();
    }
    int count(const QString &table)
    {
        return f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).toInt();
    }
    bool exists(qint64 id)
    {
        return f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {id})
                   .toInt() == 1;
    }
    void addSplit(qint64 op)
    {
        f->exec(
            QStringLiteral("INSERT INTO \"Split\" (\"Id_NOP_M\", \"Pay\", \"CountPay\") VALUES (?, 1, 1)"),
            {op});
    }
    void lockBefore(const QDateTime &moment)
    {
        f->exec(QStringLiteral("UPDATE \"Family\" SET \"P7\" = 1, \"LastModif\" = ?"), {moment});
        f->reloadAll();
    }
    void showJournal() { QVERIFY(refresh->run()); }
    QList<qint64> journalIds()
    {
        QList<qint64> ids;
        db::Table &journal = *f->dm().Query1;
        const int column = journal.fieldByName(QStringLiteral("ID_NOP_M")).index();
        for (int row = 0; row < journal.recordCount(); ++row)
            ids << journal.valueAt(row, column).toLongLong();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    QDateTime march(int day) const { return QDateTime(QDate(2024, 3, day), QTime(10, 0)); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<MainFixture>();
        context = std::make_unique<MainContext>();
        context->view.DateEdit1 = QDate(2024, 3, 1);
        context->view.DateEdit2 = QDate(2024, 3, 31);
        refresh = std::make_unique<MainRefresh>(*context, f->dm());
    }
    void cleanup()
    {
        refresh.reset();
        context.reset();
        f.reset();
    }

    // Several rows go in one transaction: a transfer with its partner, the
    // receipt lines, locked and posting rows stay; the touched projects'
    // balances are recomputed (project 901: +100 -30 -> only +100 remains).
    void deleteSeveralRecomputesProjects()
    {
        addProject(901, QStringLiteral("Ремонт"), 0);
        addProject(902, QStringLiteral("Отпуск"), 0);
        const qint64 keep = f->addOperation(1, 100, 0, 1, march(5), 0, 4, 1, 901);
        const qint64 gone = f->addOperation(1, 0, 30, 1, march(6), 0, 4, 1, 901);
        const qint64 out = f->addOperation(1, 0, 50, 1, march(7), 0, 4, 1, 902);
        const qint64 in = f->addOperation(2, 50, 0, 1, march(7), 0, 4, 1, 0);
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ? WHERE \"ID_NOP_M\" = ?"), {in, out});
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ? WHERE \"ID_NOP_M\" = ?"), {out, in});
        const qint64 posting = f->addOperation(1, 0, 9, 1, march(8));
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"Id_PrvList\" = 3 WHERE \"ID_NOP_M\" = ?"), {posting});
        const qint64 locked = f->addOperation(1, 0, 4, 1, march(1));
        addSplit(gone);
        addSplit(keep);
        lockBefore(march(2));

        const journalrules::DeleteOutcome outcome =
            journalrules::DeleteOperations(f->dm(), {gone, out, posting, locked});
        QCOMPARE(outcome.deleted.size(), 3); // gone, out and its partner in
        QCOMPARE(outcome.skipped, (QList<qint64>{posting, locked}));
        QCOMPARE(outcome.projects, (QList<int>{901, 902}));
        QVERIFY(exists(keep) && exists(posting) && exists(locked));
        QVERIFY(!exists(gone) && !exists(out) && !exists(in));
        QCOMPARE(count(QStringLiteral("Split")), 1);
        QCOMPARE(projectBalance(901), 100.0);
        QCOMPARE(projectBalance(902), 0.0);
    }

    // The command asks once and removes the selected rows.
    void deleteSelectedFromTheGrid()
    {
        const qint64 a = f->addOperation(1, 10, 0, 1, march(5));
        const qint64 b = f->addOperation(1, 20, 0, 1, march(6));
        const qint64 c = f->addOperation(1, 30, 0, 1, march(7));
        showJournal();
        JournalGrid grid(f->dm());
        JournalCommands commands(f->dm(), &grid, nullptr);
        grid.setMultiSelect(true);
        grid.selectAll();
        grid.view()->selectionModel()->select(grid.model()->index(1, 0),
                                              QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes);
        QCOMPARE(commands.DeleteExecute(), 2);
        QVERIFY(prompt.requests().first().text.contains(QStringLiteral("выделено [2]")));
        QCOMPARE(journalIds(), (QList<qint64>{b}));
        Q_UNUSED(a);
        Q_UNUSED(c);
    }

    void deleteOne_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("posting");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QString>("message");
        QTest::newRow("yes") << false << false << int(ui::PromptButton::Yes) << 1
                             << QStringLiteral("Удалить платеж");
        QTest::newRow("no") << false << false << int(ui::PromptButton::No) << 0
                            << QStringLiteral("Удалить платеж");
        QTest::newRow("locked") << true << false << int(ui::PromptButton::Ok) << 0
                                << QStringLiteral("Удаление запрещено");
        QTest::newRow("posting") << false << true << int(ui::PromptButton::Ok) << 0
                                 << QStringLiteral("проводкой");
    }
    void deleteOne()
    {
        QFETCH(bool, locked);
        QFETCH(bool, posting);
        QFETCH(int, answer);
        QFETCH(int, deleted);
        QFETCH(QString, message);
        const qint64 id = f->addOperation(1, 10, 0, 1, march(5));
        if (posting) {
            f->exec(QStringLiteral("INSERT INTO \"tPrvList\" (\"Id_PrvList\", \"PrvMemo\") VALUES (4, 'x')"));
            f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"Id_PrvList\" = 4 WHERE \"ID_NOP_M\" = ?"), {id});
        }
        if (locked)
            lockBefore(march(20));
        showJournal();
        JournalGrid grid(f->dm());
        JournalCommands commands(f->dm(), &grid, nullptr);
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton(answer));
        QCOMPARE(commands.DeleteExecute(), deleted);
        QCOMPARE(prompt.count(), 1);
        QVERIFY2(prompt.last().text.contains(message), qPrintable(prompt.last().text));
        QCOMPARE(exists(id), deleted == 0);
    }

    void deleteLast_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("posting");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("message");
        QTest::newRow("free") << false << false << true << QStringLiteral("Удалить платеж:");
        QTest::newRow("under the edit lock")
            << true << false << false << QStringLiteral("Удаление запрещено");
        QTest::newRow("a posting's row") << false << true << false << QStringLiteral("проводкой");
    }
    void deleteLast()
    {
        QFETCH(bool, locked);
        QFETCH(bool, posting);
        QFETCH(bool, removed);
        QFETCH(QString, message);
        const qint64 first = f->addOperation(1, 10, 0, 1, march(20));
        const qint64 last = f->addOperation(1, 0, 5, 1, march(3));
        if (posting)
            f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"Id_PrvList\" = 2 WHERE \"ID_NOP_M\" = ?"), {last});
        if (locked)
            lockBefore(march(10));
        addSplit(last);
        JournalCommands commands(f->dm(), nullptr, nullptr);
        ui::ScriptedPrompt prompt;
        prompt.answer(removed ? ui::PromptButton::Yes : ui::PromptButton::Ok);
        QCOMPARE(commands.aDeleteEndRecExecute(), removed ? 1 : 0);
        QVERIFY2(prompt.requests().first().text.contains(message),
                 qPrintable(prompt.requests().first().text));
        QCOMPARE(exists(last), !removed);
        QCOMPARE(count(QStringLiteral("Split")), removed ? 0 : 1);
        QVERIFY(exists(first));
    }

    void deleteLastOnAnEmptyBase()
    {
        JournalCommands commands(f->dm(), nullptr, nullptr);
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok);
        QCOMPARE(commands.aDeleteEndRecExecute(), 0);
        QCOMPARE(prompt.last().text, QStringLiteral("Нет записей для удаления! База пуста..."));
    }

    void locateJournalRecord()
    {
        f->addOperation(1, 10, 0, 1, march(5));
        showJournal();
        JournalGrid grid(f->dm());
        JournalCommands commands(f->dm(), &grid, nullptr);
        // A row written after the journal opened is found after the refresh.
        const qint64 late = f->addOperation(1, 20, 0, 1, march(9));
        QVERIFY(commands.LocateJournalRecord(int(late)));
        QCOMPARE(f->dm().Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), late);
        QCOMPARE(grid.view()->currentIndex().row(), f->dm().Query1->currentRow());
        QVERIFY(!commands.LocateJournalRecord(999999));
    }

    void findKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hit"); // index of the expected operation, -1 none
        QTest::newRow("comment, other case") << 0 << QStringLiteral("кварТИРА") << 0;
        QTest::newRow("article") << 1 << QStringLiteral("продукты") << 1;
        QTest::newRow("project") << 2 << QStringLiteral("ремонт") << 2;
        QTest::newRow("client") << 3 << QStringLiteral("магазин") << 1;
        QTest::newRow("posting note") << 4 << QStringLiteral("зарплата") << 3;
        QTest::newRow("no match") << 0 << QStringLiteral("ёлка") << -1;
    }
    void findKinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(int, hit);
        TSQLM sqlm(&f->database());
        f->addArticle(50, false, 0);
        f->exec(QStringLiteral("UPDATE \"NOp\" SET \"DESCR\" = 'ПРОДУКТЫ' WHERE \"ID_NOP\" = 50"));
        f->exec(QStringLiteral("INSERT INTO \"NOpClient\" (\"ID_CLIENT_NOP\", \"Name\", \"ISFOLDER\") "
                               "VALUES (60, 'Магазин', 'S')"));
        addProject(901, QStringLiteral("РЕМОНТ кухни"), 0);
        f->exec(
            QStringLiteral("INSERT INTO \"tPrvList\" (\"Id_PrvList\", \"PrvMemo\") VALUES (5, 'Зарплата')"));
        QList<qint64> ops;
        ops << f->addOperation(1, 0, 10, 1, march(5));
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"MEMO\" = 'Оплата Квартира' WHERE \"ID_NOP_M\" = ?"),
                {ops.last()});
        ops << f->addOperation(1, 0, 20, 1, march(6), 0, 50, 60);
        ops << f->addOperation(1, 0, 30, 1, march(7), 0, 4, 1, 901);
        ops << f->addOperation(1, 40, 0, 1, march(8));
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"Id_PrvList\" = 5 WHERE \"ID_NOP_M\" = ?"),
                {ops.last()});
        // Outside the period: never found.
        f->addOperation(1, 0, 10, 1, QDateTime(QDate(2024, 4, 2), QTime(9, 0)));
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"MEMO\" = 'квартира' WHERE \"ID_NOP_M\" = ?"),
                {f->database().lastInsertId()});

        const journalrules::FindScope scope =
            journalrules::BuildFindScope(QString(), true, true, QDate(2024, 3, 1), QDate(2024, 3, 31));
        const QString condition = journalrules::RunFind(scope, kind, text);
        QCOMPARE(condition, sqlm.SearchCondition());
        QVERIFY(!condition.isEmpty());
        refresh->searchCondition = [] { return SQLM ? SQLM->SearchCondition() : QString(); };
        showJournal();
        QCOMPARE(journalIds(), hit < 0 ? QList<qint64>{} : QList<qint64>{ops[hit]});

        // An empty text or one blank ends the search; two blanks search.
        QVERIFY(journalrules::RunFind(scope, kind, QStringLiteral(" ")).isEmpty());
        QVERIFY(sqlm.SearchCondition().isEmpty());
        QVERIFY(journalrules::IsSearchText(QStringLiteral("  ")));
    }

    void editExecute_data()
    {
        QTest::addColumn<bool>("transfer");
        QTest::addColumn<int>("result");
        QTest::addColumn<double>("stored");
        QTest::newRow("ok saves") << false << int(QDialog::Accepted) << 77.0;
        QTest::newRow("cancel keeps") << false << int(QDialog::Rejected) << 10.0;
        QTest::newRow("transfer goes to the transfer dialog") << true << int(QDialog::Accepted) << 10.0;
    }
    void editExecute()
    {
        QFETCH(bool, transfer);
        QFETCH(int, result);
        QFETCH(double, stored);
        const qint64 id = f->addOperation(1, 10, 0, 1, march(5));
        if (transfer)
            f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = 99 WHERE \"ID_NOP_M\" = ?"), {id});
        f->reloadAll();
        showJournal();
        JournalGrid grid(f->dm());
        JournalCommands commands(f->dm(), &grid, nullptr);
        int opened = 0;
        commands.runEditor = [&](QWidget *, const QString &caption, bool) {
            ++opened;
            if (caption != QStringLiteral("Запись будет изменена"))
                return int(QDialog::Rejected);
            f->dm().Table1->setValue(QStringLiteral("IN"), 77.0);
            return result;
        };
        qint64 transferOpened = 0;
        commands.runTransferEditor = [&](QWidget *, qint64 rowId) { transferOpened = rowId; };
        QCOMPARE(commands.EditExecute(), !transfer && result == QDialog::Accepted);
        QCOMPARE(opened, transfer ? 0 : 1);
        QCOMPARE(transferOpened, transfer ? id : 0);
        QVERIFY(!f->dm().Table1->isEditing());
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT \"IN\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {id}).toDouble(),
            stored);
        QCOMPARE(f->dm().Query1->fieldByName(QStringLiteral("IN")).asDouble(), stored);
    }

    void insertExecute_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("planned");
        QTest::addColumn<int>("result");
        QTest::newRow("ok, default account") << 0 << false << int(QDialog::Accepted);
        QTest::newRow("ok, planning tab") << 0 << true << int(QDialog::Accepted);
        QTest::newRow("cancel") << 0 << false << int(QDialog::Rejected);
    }
    void insertExecute()
    {
        QFETCH(int, filter);
        QFETCH(bool, planned);
        QFETCH(int, result);
        showJournal();
        JournalGrid grid(f->dm());
        JournalCommands commands(f->dm(), &grid, nullptr);
        const int before = count(QStringLiteral("NOpM"));
        const int defaultAccount =
            f->scalar(QStringLiteral("SELECT \"Shet\" FROM \"Family\" LIMIT 1")).toInt();
        commands.runEditor = [&](QWidget *, const QString &caption, bool isNew) {
            if (caption != QStringLiteral("Запись будет добавлена") || !isNew)
                return int(QDialog::Rejected);
            f->dm().Table1->setValue(QStringLiteral("IN"), 15.0);
            f->dm().Table1->setValue(QStringLiteral("DATE_M"), march(10));
            return result;
        };
        const JournalCommands::Inserted inserted = commands.InsertExecute(nullptr, filter, planned);
        QVERIFY(!f->dm().Table1->isEditing());
        QCOMPARE(inserted.date, march(10));
        if (result != QDialog::Accepted) {
            QCOMPARE(inserted.id, 0);
            QCOMPARE(count(QStringLiteral("NOpM")), before);
            return;
        }
        QVERIFY(inserted.id > 0);
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT \"Schet\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {inserted.id})
                .toInt(),
            defaultAccount);
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT IFNULL(\"PLAN_IND\", 0) FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"),
                      {inserted.id})
                .toInt(),
            planned ? 1 : 0);
        QCOMPARE(f->dm().Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), inserted.id);
    }

    void periodEndAfterInsert_data()
    {
        QTest::addColumn<QDateTime>("row");
        QTest::addColumn<QDate>("moved");
        const QDate end(2024, 3, 31);
        QTest::newRow("exactly two days") << QDateTime(QDate(2024, 4, 2), QTime(0, 0)) << QDate(2024, 4, 2);
        QTest::newRow("two days and a minute") << QDateTime(QDate(2024, 4, 2), QTime(0, 1)) << QDate();
        QTest::newRow("inside the period") << QDateTime(QDate(2024, 3, 20), QTime(10, 0)) << QDate();
        QTest::newRow("the next morning") << QDateTime(QDate(2024, 3, 31), QTime(9, 0)) << QDate(2024, 3, 31);
    }
    void periodEndAfterInsert()
    {
        QFETCH(QDateTime, row);
        QFETCH(QDate, moved);
        const std::optional<QDate> end = journalrules::PeriodEndAfterInsert(row, QDate(2024, 3, 31));
        QCOMPARE(end.value_or(QDate()), moved);
    }

    // The window carries the grid, the commands and the find panel.
    void windowWiring()
    {
        TSQLM sqlm(&f->database());
        const QDateTime today(QDate::currentDate(), QTime(0, 0, 1));
        const qint64 first = f->addOperation(1, 25, 0, 1, today);
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"MEMO\" = 'Хлеб' WHERE \"ID_NOP_M\" = ?"), {first});
        const qint64 second = f->addOperation(1, 0, 5, 1, today);
        QTemporaryDir iniDir;
        TfmMain window(f->dm(), {false, false, iniDir.filePath(QStringLiteral("Ledgora.ini"))});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.cxGrid1, window.journalGrid()->view());
        for (const char *name :
             {"Insert", "Edit", "Delete", "aDeleteEndRec", "aCopyToCB", "aFindPanel", "aToFindPanel"})
            QVERIFY2(window.actions().action(QString::fromLatin1(name))->isEnabled(), name);
        QCOMPARE(journalIds(), (QList<qint64>{first, second}));

        window.LocateJournalRecord(int(second));
        QCOMPARE(f->dm().Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), second);

        window.actions().action(QStringLiteral("aToFindPanel"))->trigger();
        FindPanel *panel = window.findPanel();
        QVERIFY(panel->isVisible());
        panel->dxFindText->setText(QStringLiteral("хЛЕБ"));
        panel->dxRunFindClick();
        QCOMPARE(journalIds(), (QList<qint64>{first}));
        // Closing the panel ends the search.
        window.actions().action(QStringLiteral("aFindPanel"))->trigger();
        QVERIFY(!panel->isVisible());
        QVERIFY(sqlm.SearchCondition().isEmpty());
        QCOMPARE(journalIds(), (QList<qint64>{first, second}));
    }
};

LEDGORA_TEST(TestJournalCommands)
#include "tst_journalcommands.moc"
