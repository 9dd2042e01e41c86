/*
 * These tests drive the exchange window through its visible buttons and tabs, on a book made anew
 * for each test in a temporary folder. File dialogs are replaced by functions set on the window,
 * and message boxes take the answers queued in the scripted prompt, so both must be prepared
 * before the press that needs them. Operations go from the book to the sending buffer in OutBox,
 * into a .chng file, through the receiving buffer in InBox and back into the book. Results are
 * read from the window's table, its footers, the recorded prompts and the database. The failure
 * tests check that a cancel, a full disk, a linked folder or a broken file leaves the data as it
 * was.
 */
#include "AppPaths.h"
#include "Commands.h"
#include "DataFolderFixture.h"
#include "DataModule.h"
#include "DataModuleFixture.h"
#include "GroupingProxyModel.h"
#include "HomeLinks.h"
#include "IconRegistry.h"
#include "ProgressUnit.h"
#include "ScriptedPrompt.h"
#include "ShownWindows.h"
#include "SmallDisk.h"
#include "Table.h"
#include "TestRegistry.h"
#include "helper_exchangefixture.h"
#include "uBuf.h"
#include "uBufRules.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace exchange;

namespace {

// The options a grid's delegate gives a cell (the picture it draws).
class CellOptions : public QStyledItemDelegate {
public:
    // initStyleOption() is protected in the base class. Naming it through this derived class makes
    // a member pointer that can be called on the view's own delegate, and as the method is
    // virtual, the delegate's override runs.
    static QStyleOptionViewItem of(QAbstractItemView *view, const QModelIndex &index)
    {
        QStyleOptionViewItem option;
        // The cast is unchecked, so the view's delegate for this cell must derive from
        // QStyledItemDelegate.
        auto *delegate = static_cast<QStyledItemDelegate *>(view->itemDelegateForIndex(index));
        (delegate->*(&CellOptions::initStyleOption))(&option, index);
        return option;
    }
};

} // namespace

class TestBufWindow : public QObject {
    Q_OBJECT
private:
    // Declared in order of dependence: the window uses the data module, whose files lie in the
    // folder. cleanup() takes them down explicitly in the opposite order.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<ui::ScriptedPrompt> prompt;
    std::unique_ptr<TfmBuf> window;

    QString inbox() const { return AppPaths::homeFile(QStringLiteral("InBox")); }
    QString outbox() const { return AppPaths::homeFile(QStringLiteral("OutBox")); }
    // Hidden files are included so that a leftover temporary file shows in the comparisons.
    QStringList filesOf(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QString gridText(int row, const QString &field) const
    {
        // The table is asked for on each call, because loading and clearing can replace it or
        // leave none. The row is a row of the table, not of the grid, whose order comes from the
        // proxy.
        db::Table *ops = window->Query1();
        return ops->displayTextAt(row, ops->fieldByName(field).index());
    }
    // Returns -1 when the operation is not in the buffer. The number is good only until the rows
    // change, so the tests look it up again each time.
    int rowOf(qint64 id) const
    {
        db::Table *ops = window->Query1();
        const int column = ops->fieldByName(QStringLiteral("ID_NOP_M")).index();
        for (int row = 0; row < ops->recordCount(); ++row) {
            if (ops->valueAt(row, column).toLongLong() == id)
                return row;
        }
        return -1;
    }

    // The window's commands as the user reaches them: its buttons and page
    // tabs. False when the button or tab is not there, hidden or greyed.
    bool press(const char *caption) { return testsupport::click(window.get(), QString::fromUtf8(caption)); }
    bool showPage(const char *caption)
    {
        return testsupport::clickTab(window.get(), QString::fromUtf8(caption));
    }
    void openWindow()
    {
        // An assignment builds the new window before it destroys the old one. Tests that reopen
        // the window therefore reset it first, so that two are never open on the same folders.
        window = std::make_unique<TfmBuf>(*dm);
        // Stands in for the selection in the journal. These three grow to six rows once their
        // linked operations are added, which is the count the tests expect throughout.
        window->selectedOperations = [] { return QList<qint64>{7, 10, 21}; };
        window->resize(1200, 700);
        window->show();
    }

    // The selected operations put in the sending buffer and saved as an
    // exchange file; answers the file.
    QString saveSendingBuffer()
    {
        // An empty answer means that a button was missing or greyed. Callers must check it before
        // going on.
        if (!press("Добавить в буфер"))
            return {};
        const QString chosen = dir->filePath(QStringLiteral("обмен.chng"));
        // The path is captured by value because the function stays stored in the window after this
        // method has returned.
        window->saveFileDialog = [chosen](QWidget *, const QString &, const QString &, const QString &,
                                          const QString &) { return chosen; };
        // Queued before the press, since the completion message appears while the click is still
        // being handled.
        prompt->answer(ui::PromptButton::Ok);
        return press("Сохранить в файл") ? chosen : QString();
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        fixtures::makeDataFolder(dir->path());
        {
            // The block closes this connection before the data module opens the same book.
            auto d = fixtures::openDataFolder(dir->path());
            exchangefixture::fillSendingFolder(*d);
        }
        dm = fixtures::connectDataModule(dir->path());
        prompt = std::make_unique<ui::ScriptedPrompt>();
        openWindow();
        // The tests click real widgets, so the window has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        // The window goes first because it holds a reference to the data module, and the folder
        // last because the database file lies in it.
        window.reset();
        prompt.reset();
        dm->disconnect();
        dm.reset();
        dir.reset();
    }

    void startsWithAnEmptySendingBuffer()
    {
        QCOMPARE(window->cxPageControl1->currentWidget(), window->cxTabSheet2);
        // One grid serves both pages and moves to the current one. After a load the same check is
        // made against the receiving page.
        QVERIFY(window->cxGrid1->isVisibleTo(window->cxTabSheet2));
        QVERIFY(QFile::exists(QDir(outbox()).filePath(BufferFileName())));
        QVERIFY(window->Query1() && window->Query1()->isActive());
        QCOMPARE(window->Query1()->recordCount(), 0);
        // Nothing to save or clear in an empty buffer.
        QVERIFY(!window->Save_to_file_Buf->isEnabled());
        QVERIFY(!window->Clear_all_Buf->isEnabled());
        // The import page's tab is hidden, yet its layout must already exist.
        QVERIFY(!window->cxPageControl1->isTabVisible(window->cxPageControl1->indexOf(window->cxTabSheet3)));
        QVERIFY(window->importPageLayout());
        QCOMPARE(prompt->count(), 0);
    }

    void addingShowsTheRowsWithLookupsAndFooters()
    {
        int changed = 0;
        window->operationsChanged = [&changed] { ++changed; };
        {
            ShownWindows shown;
            QVERIFY(press("Добавить в буфер"));
            QVERIFY(shown.titles.contains(QStringLiteral("Экспорт данных...")));
        }
        QCOMPARE(window->Query1()->recordCount(), 6);
        // One notice for the whole addition, not one for each of the six rows.
        QCOMPARE(changed, 1);
        // The closed project shows no name; the open one does.
        QCOMPARE(gridText(rowOf(7), QStringLiteral("txtDolg")), QString());
        QCOMPARE(gridText(rowOf(20), QStringLiteral("txtDolg")), QStringLiteral("Ремонт"));
        QCOMPARE(gridText(rowOf(20), QStringLiteral("ValutaText")), QStringLiteral("USD"));
        QVERIFY(!gridText(rowOf(11), QStringLiteral("SchetText")).isEmpty());
        // Incomes 50 + 1000*90 + 5 = 90,055.00; expenses 150 + 50 + 10 = 210.00.
        QCOMPARE(window->footerText(QStringLiteral("IN")), QStringLiteral("90\u00A0055,00"));
        QCOMPARE(window->footerText(QStringLiteral("OUT")), QStringLiteral("210,00"));
        QCOMPARE(window->footerText(QStringLiteral("DATE_M")), QStringLiteral("6"));
        // The profit is the difference of the two footers: 90,055.00 - 210.00 = 89,845.00. The
        // thousands are parted by a no-break space, so an ordinary space here would fail.
        QCOMPARE(window->footerText(QStringLiteral("ClientName")), QStringLiteral("приб. = 89\u00A0845,00"));
        QVERIFY(window->Save_to_file_Buf->isEnabled());

        // An account renamed in the book shows under its new name at once,
        // and the buffer's own copy (what the exchange file carries) has it.
        const qint64 account =
            dm->database()
                .scalar(QStringLiteral("SELECT \"Schet\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = 11"))
                .toLongLong();
        // The change is made in the database behind the window's back, so the window has to notice
        // it without being told.
        dm->database().exec(
            QStringLiteral("UPDATE \"Schet\" SET \"SchetName\" = 'Кошелек жены' WHERE \"ID\" = ?"),
            {account});
        // Retried for a while, because the refresh may need the event loop to run.
        QTRY_COMPARE(gridText(rowOf(11), QStringLiteral("SchetText")), QStringLiteral("Кошелек жены"));
        QCOMPARE(
            window->bufferDatabase()
                ->scalar(QStringLiteral("SELECT \"SchetName\" FROM \"Schet\" WHERE \"ID\" = ?"), {account})
                .toString(),
            QStringLiteral("Кошелек жены"));

        // With "Выделенные" down the footer counts the selected rows only, and
        // the delete command takes them.
        QVERIFY(press("Выделенные"));
        QVERIFY(window->dxOnlySelect->isChecked());
        // Selection works on the proxy's rows, so the table row must be mapped first. With the
        // table's own index the selection would be meaningless to the grid.
        const QModelIndex row7 =
            window->proxy()->mapFromSource(window->proxy()->sourceModel()->index(rowOf(7), 0));
        window->cxGrid1->selectionModel()->select(row7,
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Operation 7 carries 150 of the 210 in expenses, so the footer must drop to that amount.
        QCOMPARE(window->footerText(QStringLiteral("OUT")), QStringLiteral("150,00"));
        QVERIFY(press("Удалить из буфера"));
        QCOMPARE(window->Query1()->recordCount(), 5);
        QCOMPARE(rowOf(7), -1);
    }

    // The plan column reads as the journal's: a check for a done operation,
    // a clock for a planned one.
    void planMarksReadAsInTheJournal()
    {
        // Set before the row is added, because the buffer holds a copy of the operation as it was
        // at that moment.
        dm->database().exec(QStringLiteral("UPDATE \"NOpM\" SET \"PLAN_IND\" = 1 WHERE \"ID_NOP_M\" = 21"));
        QVERIFY(press("Добавить в буфер"));
        QAbstractItemModel *source = window->proxy()->sourceModel();
        // Found by its heading rather than by a fixed number, so the test does not depend on the
        // order of the columns.
        int column = -1;
        for (int c = 0; c < source->columnCount(); ++c)
            if (source->headerData(c, Qt::Horizontal).toString() == QStringLiteral("План"))
                column = c;
        QVERIFY(column >= 0);
        auto cell = [&](qint64 id) {
            return CellOptions::of(window->cxGrid1,
                                   window->proxy()->mapFromSource(source->index(rowOf(id), column)));
        };
        // QIcon has no equality operator, so the cache keys are compared; they match when both are
        // copies of the same icon. Picture 1 is the planned mark and 0 the done one.
        QCOMPARE(cell(21).icon.cacheKey(), ui::icons().picture(ui::PictureList::PlanMark, 1).cacheKey());
        QCOMPARE(cell(7).icon.cacheKey(), ui::icons().picture(ui::PictureList::PlanMark, 0).cacheKey());
        // The mark stands in place of the value, so no number may be drawn beside it.
        QCOMPARE(cell(21).text, QString());
    }

    void saveLoadAndClearAcrossThePages()
    {
        QVERIFY(!press("Сохранить в файл")); // nothing to save yet
        QVERIFY(press("Добавить в буфер"));
        // Given without a suffix on purpose: the window itself must add ".chng".
        const QString chosen = dir->filePath(QStringLiteral("обмен"));
        QString proposed;
        window->saveFileDialog = [&](QWidget *, const QString &, const QString &, const QString &name,
                                     const QString &) {
            proposed = name;
            return chosen;
        };
        prompt->answer(ui::PromptButton::Ok);
        QVERIFY(press("Сохранить в файл"));
        QVERIFY(proposed.endsWith(QStringLiteral("г.chng")));
        QVERIFY(QFile::exists(chosen + QStringLiteral(".chng")));
        QCOMPARE(prompt->last().text, QStringLiteral(" Создание файла обмена данными успешно завершено! "));
        QCOMPARE(window->Query1()->recordCount(), 6); // the buffer is open again after packing

        window->openFileDialog = [&](QWidget *, const QString &, const QString &,
                                     const QString &) -> QString { return chosen + QStringLiteral(".chng"); };
        QVERIFY(showPage("Принимаем данные"));
        prompt->answer(ui::PromptButton::Ok);
        QVERIFY(press("Загрузить из файла"));
        QCOMPARE(window->cxPageControl1->currentWidget(), window->cxTabSheet1);
        QCOMPARE(prompt->last().text, QStringLiteral(" Загрузка буфера обмена данными успешно завершена! "));
        QCOMPARE(window->Query1()->recordCount(), 6);
        QVERIFY(window->cxGrid1->isVisibleTo(window->cxTabSheet1));

        // A hostile file is refused with the load-failure message; the received buffer stays.
        const QString hostile = dir->filePath(QStringLiteral("bad.chng"));
        exchangefixture::writeRawZip(hostile, {{QStringLiteral("../") + BufferFileName(), QByteArray("x")}});
        window->openFileDialog = [&](QWidget *, const QString &, const QString &, const QString &) {
            return hostile;
        };
        prompt->answer(ui::PromptButton::Ok);
        // press() tells only that the button could be clicked. The failed load shows in the
        // message and its icon, not in this result.
        QVERIFY(press("Загрузить из файла"));
        QVERIFY(prompt->last().text.startsWith(QStringLiteral(" Ошибка сохранения! Буфер не загружен! ")));
        QCOMPARE(prompt->last().icon, ui::PromptIcon::Error);
        QCOMPARE(window->Query1()->recordCount(), 6);

        // Clearing the receiving page empties InBox only.
        QVERIFY(press("Очистить"));
        QCOMPARE(filesOf(inbox()), QStringList());
        // A cleared receiving page has no table at all, while a cleared sending page gets a new,
        // open buffer with 0 rows. The greyed button is the same in both cases.
        QVERIFY(!window->Query1());
        QVERIFY(!press("Очистить"));
        QCOMPARE(filesOf(outbox()), QStringList{BufferFileName()});
        QVERIFY(showPage("Отправляем данные"));
        QCOMPARE(window->Query1()->recordCount(), 6);

        // Clearing the sending page leaves an empty buffer with fresh directory copies.
        QVERIFY(press("Очистить"));
        QCOMPARE(window->Query1()->recordCount(), 0);
        QVERIFY(!press("Очистить"));
        QVERIFY(window->bufferDatabase()->scalar(QStringLiteral("SELECT count(*) FROM \"Schet\"")).toInt() >
                0);
        // No answer was queued for the clear buttons, so this also shows that clearing asks
        // nothing.
        QCOMPARE(prompt->unscripted(), 0);
    }

    void aReceivedBufferImportsOnce()
    {
        const QString chosen = saveSendingBuffer();
        QVERIFY(!chosen.isEmpty());
        window->openFileDialog = [&](QWidget *, const QString &, const QString &, const QString &) {
            return chosen;
        };
        QVERIFY(showPage("Принимаем данные"));
        prompt->answer(ui::PromptButton::Ok);
        QVERIFY(press("Загрузить из файла"));
        QCOMPARE(window->Query1()->recordCount(), 6);
        // The receiving side does not have the operations yet.
        dm->database().exec(QStringLiteral("DELETE FROM \"NOpM\""));
        auto count = [this](const char *sql) {
            return dm->database().scalar(QString::fromUtf8(sql)).toInt();
        };
        int refreshed = 0;
        window->operationsChanged = [&refreshed] { ++refreshed; };
        // The second run meets operations that are already in the book and must leave the count at
        // 6 instead of making it 12.
        for (int run = 0; run < 2; ++run) {
            prompt->answer(ui::PromptButton::Ok);
            QVERIFY(press("Импортировать в базу"));
            QCOMPARE(prompt->last().text,
                     QStringLiteral("ВНИМАНИЕ! Импортировать буфер обмена данными в базу?"));
            QCOMPARE(count("SELECT COUNT(*) FROM \"NOpM\""), 6);
        }
        // The notice comes after each run, even the one that adds nothing.
        QCOMPARE(refreshed, 2);
        // The transfer arrives as two operations pointing at each other.
        QCOMPARE(count("SELECT COUNT(*) FROM \"NOpM\" A JOIN \"NOpM\" B ON A.\"IsMove\" = B.\"ID_NOP_M\" "
                       "AND B.\"IsMove\" = A.\"ID_NOP_M\""),
                 2);
        QCOMPARE(count("SELECT COUNT(*) FROM \"NOpM\" WHERE \"MEMO\" LIKE '% > импортировано %'"), 6);
        QCOMPARE(prompt->unscripted(), 0);
    }

    // "Отмена" while a received buffer goes in undoes its rows, the transfer's
    // both sides and the directory rows they brought.
    void cancelDuringTheImportOfABufferChangesNothing()
    {
        const QString chosen = saveSendingBuffer();
        QVERIFY(!chosen.isEmpty());
        window->openFileDialog = [&](QWidget *, const QString &, const QString &, const QString &) {
            return chosen;
        };
        QVERIFY(showPage("Принимаем данные"));
        prompt->answer(ui::PromptButton::Ok);
        QVERIFY(press("Загрузить из файла"));
        dm->database().exec(QStringLiteral("DELETE FROM \"NOpM\""));
        // Five counts are joined into one string, so a single comparison covers the operations,
        // the directories and the sums.
        const auto counts = [this] {
            return dm->database()
                .scalar(
                    QStringLiteral("SELECT (SELECT COUNT(*) FROM \"NOpM\") || '|' || (SELECT COUNT(*) FROM "
                                   "\"Schet\") || '|' || (SELECT COUNT(*) FROM \"NOp\") || '|' || "
                                   "(SELECT COUNT(*) FROM \"NOpClient\") || '|' || (SELECT COUNT(*) FROM "
                                   "\"ledgora_operation_sums\")"))
                .toString();
        };
        const QString before = counts();
        // The cancel comes part of the way through, when rows have already been handled and there
        // is something to undo.
        window->beforeImportRow = [](int row) {
            if (row != 3)
                return;
            // The progress window is made by the import and the test has no pointer to it, so it
            // is looked for among the visible top-level windows.
            for (QWidget *shown : QApplication::topLevelWidgets())
                if (auto *progress = qobject_cast<TProgressFormUsers *>(shown);
                    progress && progress->isVisible())
                    QTest::mouseClick(progress->btnCancel, Qt::LeftButton);
        };
        // Two answers: one for the import question and one for the message about the interruption.
        prompt->answer(ui::PromptButton::Ok).answer(ui::PromptButton::Ok);
        QVERIFY(press("Импортировать в базу"));
        QCOMPARE(prompt->last().text, QStringLiteral("Импорт данных прерван.\nДанные не изменены."));
        QCOMPARE(counts(), before);
        // With the hook gone the same window must import all six rows, which shows that the
        // cancelled run left nothing behind that would make them count as already present.
        window->beforeImportRow = nullptr;
        prompt->answer(ui::PromptButton::Ok);
        QVERIFY(press("Импортировать в базу"));
        QCOMPARE(dm->database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 6);
        QCOMPARE(prompt->unscripted(), 0);
    }

    // The disk fills up during "Импортировать в базу": the user reads it in
    // Russian, the window stays, and the book is as it was; with room again
    // the same import goes in whole.
    void aFullDiskDuringTheImportIsSaidAndChangesNothing()
    {
        // 16 shifted left by 20 bits is 16 MiB: room for the book, yet quickly filled.
        testsupport::SmallDisk disk(qint64(16) << 20);
        if (!disk.isMounted())
            QSKIP("needs a small file system of its own");
        // Made while the first book is still connected. The file stays in the ordinary folder, so
        // filling the small disk does not touch it.
        const QString chosen = saveSendingBuffer();
        QVERIFY(!chosen.isEmpty());
        // The receiving book lies on the small disk: this book without its
        // operations.
        dm->database().exec(QStringLiteral("DELETE FROM \"NOpM\""));
        // The window is closed and the book disconnected before its file is copied, so that
        // nothing is writing to it and the copy is complete.
        window.reset();
        dm->disconnect();
        QVERIFY(QFile::copy(dir->filePath(QStringLiteral("ledgora.sqlite")),
                            disk.filePath(QStringLiteral("ledgora.sqlite"))));
        dm = fixtures::connectDataModule(disk.path());
        openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->openFileDialog = [&](QWidget *, const QString &, const QString &, const QString &) {
            return chosen;
        };
        QVERIFY(showPage("Принимаем данные"));
        prompt->answer(ui::PromptButton::Ok);
        QVERIFY(press("Загрузить из файла"));
        QCOMPARE(window->Query1()->recordCount(), 6);
        const auto operations = [this] {
            return dm->database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt();
        };
        QCOMPARE(operations(), 0);

        // Filled only after the exchange file has been loaded, so that the import is the step that
        // runs out of room.
        disk.fill();
        prompt->answer(ui::PromptButton::Ok).answer(ui::PromptButton::Ok); // the question, the message
        QVERIFY(press("Импортировать в базу"));
        QVERIFY2(prompt->last().text.contains(QStringLiteral("Недостаточно места на диске")),
                 qPrintable(prompt->last().text));
        QVERIFY(prompt->last().text.contains(QStringLiteral("Ни одна запись не импортирована")));
        QVERIFY(dm->isConnected());
        // Depth 0 means that the failed import left no transaction open. A leftover one would hold
        // back the next import and later writes.
        QCOMPARE(dm->database().transactionDepth(), 0);
        QCOMPARE(operations(), 0);

        // The retry uses the same window and the buffer it already has, without loading the file
        // again.
        disk.release();
        prompt->answer(ui::PromptButton::Ok);
        QVERIFY(press("Импортировать в базу"));
        QCOMPARE(operations(), 6);
        QCOMPARE(prompt->unscripted(), 0);
    }

    // "InBox" turned into a link to another book's data folder: the received
    // page does not open that book as a buffer nor lock it, and loading an
    // exchange file does not replace its file.
    void aLinkedInBoxIsRefused()
    {
        const QString chosen = saveSendingBuffer();
        QVERIFY(!chosen.isEmpty());

        QTemporaryDir other;
        fixtures::makeDataFolder(other.path());
        const QString book = QDir(other.path()).filePath(QStringLiteral("ledgora.sqlite"));
        // Reads the whole file, or gives an empty array when it cannot be opened.
        const auto bytes = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = bytes(book);
        // The window is closed before its folder is replaced by the link, and opened again so that
        // it meets the link from the start.
        window.reset();
        QVERIFY(QDir(inbox()).removeRecursively());
        QVERIFY(QFile::link(other.path(), inbox()));
        openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Drops whatever was recorded while the window opened, so the loop below sees only prompts
        // from the receiving page and the load.
        prompt->clear();
        QVERIFY(showPage("Принимаем данные"));
        // Either no table or an inactive one is accepted. What matters is that the other book's
        // rows are not shown.
        QVERIFY(!window->Query1() || !window->Query1()->isActive());
        window->openFileDialog = [&](QWidget *, const QString &, const QString &, const QString &) {
            return chosen;
        };
        QVERIFY(press("Загрузить из файла"));
        // The number of messages is left open, but there must be at least one, or the loop below
        // would pass without checking anything.
        QVERIFY(prompt->count() >= 1);
        for (const ui::PromptRequest &request : prompt->requests())
            QVERIFY2(request.text.contains(homelinks::refusalText(inbox())), qPrintable(request.text));
        QCOMPARE(bytes(book), before);
        // A lock file beside the book would show that it had been opened as a database of this
        // program, even with its bytes unchanged.
        QVERIFY(!QFileInfo::exists(book + QStringLiteral(".lock")));
        window.reset();
        // Removing the path deletes the link itself and not the folder it points to. A real InBox
        // is then put back in its place.
        QVERIFY(QFile::remove(inbox()));
        QVERIFY(QDir().mkpath(inbox()));
    }

    void aBrokenReceivedBufferShowsAMessageAndStaysEmpty()
    {
        // Written straight into InBox, past the checks made when an exchange file is loaded. The
        // window starts on the sending page, so the file is first opened when the receiving tab is
        // chosen.
        QFile junk(QDir(inbox()).filePath(BufferFileName()));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(8192, 'j'));
        // Closed so that all the bytes are on disk before the window reads them.
        junk.close();
        prompt->answer(ui::PromptButton::Ok);
        QVERIFY(showPage("Принимаем данные"));
        // Exactly one message: the failed opening must not be reported again as the page
        // refreshes.
        QCOMPARE(prompt->count(), 1);
        QVERIFY(prompt->last().text.startsWith(QStringLiteral("Ошибка открытия файла данных!.. [")));
        QVERIFY(!window->Query1());
    }
};

LEDGORA_TEST(TestBufWindow)
#include "tst_bufwindow.moc"
