// The receipt and the PD-4 invoice of one operation: the receipt workbook read
// back cell by cell (lines under a parent article in print order; no lines
// leaves the operation alone), the invoice's sum text, the invoice of an
// operation without a client, and the receipt printed from the operation
// editor while the journal shows nothing.
#include "DataModule.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainPrintCommands.h"
#include "ReceiptReportRules.h"
#include "ScriptedPrompt.h"
#include "Table.h"
#include "TestRegistry.h"
#include "XlsxReader.h"
#include "helper_reportsession.h"

#include <QAction>
#include <QtTest>

using ui::PromptButton;

// The printing tests put rows into the book by SQL, call reloadAll so that the datasets hold them,
// open the March 2026 window and queue the answer before the print command runs. The file is then
// found through session->opened and read back, so the checks cover the workbook itself and not the
// code that fills it.
class TestReceiptPrints : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ReportSession> session;
    // Borrowed from session: init() sets it again for each test, and after cleanup() it points at
    // nothing usable until the next init().
    MainFixture *f = nullptr;

    // The period is fixed to March 2026, so the result does not depend on the day the test runs.
    // FilterChange comes after both dates are set; an operation dated outside the month is then
    // absent from the journal, which the editor test relies on.
    std::unique_ptr<TfmMain> window()
    {
        auto w = session->window();
        w->view().DateEdit1 = QDate(2026, 3, 1);
        w->view().DateEdit2 = QDate(2026, 3, 31);
        w->FilterChange(nullptr);
        return w;
    }
    // A failed QVERIFY returns from this helper only. The calling test is marked as failed but
    // carries on with whatever row was current.
    void focus(qint64 id)
    {
        QVERIFY(f->dm().SafeLocate(f->dm().Query1.get(), QStringLiteral("ID_NOP_M"), id));
    }
    // Writes past the datasets, so the tests call it before reloadAll. The price is for one unit:
    // 17.75 with a count of 2 prints as a line sum of 35.5.
    void addLine(qint64 operation, int article, double price, double count, const QString &text)
    {
        f->exec(QStringLiteral("INSERT INTO \"Split\" (\"Id_NOP_M\", \"Id_NOP\", \"Pay\", \"CountPay\", "
                               "\"Descript\") VALUES (?, ?, ?, ?, ?)"),
                {operation, article, price, count, text});
    }
    // Articles: folder 200 "Продукты" with 201 "Хлеб" and 202 "Молоко".
    void addArticles()
    {
        f->addArticle(200, true, 0);
        f->addArticle(201, false, 200);
        f->addArticle(202, false, 200);
        // The order must match the ids given above: the loop below writes names.at(i) to article
        // 200 + i, so index 2 names article 202.
        const QStringList names{QStringLiteral("Продукты"), QStringLiteral("Хлеб"), QStringLiteral("Молоко")};
        for (int i = 0; i < 3; ++i)
            f->exec(QStringLiteral("UPDATE \"NOp\" SET \"DESCR\" = ? WHERE \"ID_NOP\" = ?"),
                    {names.at(i), 200 + i});
    }

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<ReportSession>();
        // The fixture belongs to the new session, so the pointer has to be taken again here.
        f = &session->fixture();
    }
    void cleanup() { session.reset(); }

    void sumText_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("kopecks with a leading zero") << 1234.05 << QStringLiteral("1234 руб. 05 коп.");
        // 10.29 has no exact binary form. Cutting off the fraction instead of rounding it could
        // print 28 kopecks.
        QTest::newRow("rounded, not truncated") << 10.29 << QStringLiteral("10 руб. 29 коп.");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0 руб. 00 коп.");
        // The rounding has to carry into the rubles: 99.5 kopecks become 100, which must read as 1
        // ruble 00 and not as 0 rubles 100 kopecks.
        QTest::newRow("half a kopeck up") << 0.995 << QStringLiteral("1 руб. 00 коп.");
    }
    void sumText()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(receiptrules::SumText(amount), text);
    }

    void receiptWorkbookHoldsTheOperationAndItsLinesInOrder()
    {
        addArticles();
        // The expense equals its lines: 60 × 1 + 17.75 × 2 = 95.5. Its own article is 201, while
        // the lines use both 202 and 201.
        const qint64 id = f->addOperation(1, 0, 95.5, 1, QDateTime(QDate(2026, 3, 5), QTime(18, 30)), 0, 201);
        // Milk has the higher article id, so lines sorted by article id would put bread first and
        // miss the order expected below.
        addLine(id, 202, 60, 1, QStringLiteral("пакет"));
        addLine(id, 201, 17.75, 2, QStringLiteral("батон"));
        const qint64 bare = f->addOperation(1, 0, 10, 1, QDateTime(QDate(2026, 3, 6), QTime(9, 0)), 0, 201);
        f->reloadAll();
        auto w = window();
        focus(id);

        ui::ScriptedPrompt prompt;
        // The command asks its question inside trigger(), so the answer must be queued beforehand.
        prompt.answer(PromptButton::Yes);
        w->actions().action(QStringLiteral("aSplitToExcel"))->trigger();
        QCOMPARE(prompt.requests().first().text, tx::lg_aToExcelRepExecute());
        QCOMPARE(session->opened.size(), 1);
        QVERIFY(QFileInfo(session->opened.first()).fileName().startsWith(QStringLiteral("Чек ")));
        const report::XlsxBook book = report::XlsxBook::read(session->opened.first());
        const QString s = QStringLiteral("Чек");
        // The book has no family name: no empty brackets before the date.
        QVERIFY(book.cell(s, QStringLiteral("A2")).text.startsWith(QStringLiteral("от ")));
        QCOMPARE(book.cell(s, QStringLiteral("B5")).text, QStringLiteral("Хлеб")); // the operation's article
        QCOMPARE(book.cell(s, QStringLiteral("B10")).number, 95.5);                // "Расход"
        // Lines by their text: "Продукты >> Молоко" before "Продукты >> Хлеб".
        QCOMPARE(book.cell(s, QStringLiteral("A15")).text, QStringLiteral("Продукты >> Молоко"));
        QCOMPARE(book.cell(s, QStringLiteral("D15")).number, 60.0);
        QCOMPARE(book.cell(s, QStringLiteral("E15")).text, QStringLiteral("пакет"));
        QCOMPARE(book.cell(s, QStringLiteral("A16")).text, QStringLiteral("Продукты >> Хлеб"));
        QCOMPARE(book.cell(s, QStringLiteral("B16")).number, 17.75);
        QCOMPARE(book.cell(s, QStringLiteral("C16")).number, 2.0);
        QCOMPARE(book.cell(s, QStringLiteral("D16")).number, 35.5);
        QCOMPARE(book.cell(s, QStringLiteral("A17")).text, QStringLiteral("Итого по чеку"));
        // The range follows the number of lines: they start at row 15, so two lines end at row 16
        // and the total lands on row 17.
        QCOMPARE(book.cell(s, QStringLiteral("D17")).formula, QStringLiteral("SUM(D15:D16)"));
        // The journal was not moved by the print.
        QCOMPARE(f->dm().Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), id);

        // No lines: the operation alone.
        focus(bare);
        prompt.answer(PromptButton::Yes);
        w->actions().action(QStringLiteral("aSplitToExcel"))->trigger();
        // The list of opened files grows through the test, so the second workbook is the last
        // entry and not the first.
        QCOMPARE(session->opened.size(), 2);
        const report::XlsxBook alone = report::XlsxBook::read(session->opened.last());
        QCOMPARE(alone.cell(s, QStringLiteral("B10")).number, 10.0);
        // With no lines the total moves up to row 15, the place of the first line, and nothing may
        // follow it.
        QCOMPARE(alone.cell(s, QStringLiteral("A15")).text, QStringLiteral("Итого по чеку"));
        QVERIFY(alone.cell(s, QStringLiteral("A16")).text.isEmpty());
    }

    void invoiceSumsAndAMissingClient()
    {
        // This is an UPDATE, so client 2 must already be in the fixture's book. The last argument
        // of the paid operation below points at it.
        f->exec(QStringLiteral(
            "UPDATE \"NOpClient\" SET \"Name\" = 'ООО Вода', \"INNBANK\" = '7700', "
            "\"BIK\" = '044525', \"MFO\" = '12', \"PC\" = '40702810' WHERE \"ID_CLIENT_NOP\" = 2"));
        const qint64 paid =
            f->addOperation(1, 0, 10.29, 1, QDateTime(QDate(2026, 3, 5), QTime(10, 0)), 0, 4, 2);
        // Client 999 has no row in the client table, which stands for a client removed after the
        // operation was entered.
        const qint64 orphan =
            f->addOperation(1, 0, 5, 1, QDateTime(QDate(2026, 3, 6), QTime(10, 0)), 0, 4, 999);
        f->reloadAll();
        auto w = window();
        focus(paid);
        ui::ScriptedPrompt prompt;
        prompt.answer(PromptButton::Yes);
        w->actions().action(QStringLiteral("aPrintPD4"))->trigger();
        QCOMPARE(session->opened.size(), 1);
        const report::XlsxBook book = report::XlsxBook::read(session->opened.first());
        const QString s = QStringLiteral("ПД-4");
        QCOMPARE(book.cell(s, QStringLiteral("C3")).text, QStringLiteral("ООО Вода"));
        QCOMPARE(book.cell(s, QStringLiteral("C5")).text, QStringLiteral("40702810"));
        // One cell joins three columns of the client: INNBANK, BIK and MFO.
        QCOMPARE(book.cell(s, QStringLiteral("C8")).text,
                 QStringLiteral("ИНН банка 7700, БИК 044525, код МФО 12"));
        QCOMPARE(book.cell(s, QStringLiteral("C12")).text, QStringLiteral("10 руб. 29 коп."));
        QCOMPARE(book.cell(s, QStringLiteral("C24")).text,
                 QStringLiteral("10 руб. 29 коп.")); // the receipt half

        // A client that is no longer there: nothing after the question.
        focus(orphan);
        prompt.answer(PromptButton::Yes);
        w->actions().action(QStringLiteral("aPrintPD4"))->trigger();
        // The count is still 1, so the second command opened no file. The two checks after it show
        // that the question was asked again and that each question had a queued answer.
        QCOMPARE(session->opened.size(), 1);
        QCOMPARE(prompt.count(), 2);
        QCOMPARE(prompt.unscripted(), 0);
    }

    void receiptFromTheEditorUsesTheEditorsRowWithAnEmptyJournal()
    {
        addArticles();
        const qint64 id = f->addOperation(1, 0, 20, 1, QDateTime(QDate(2025, 1, 5), QTime(10, 0)), 0, 201);
        addLine(id, 202, 20, 1, QString());
        f->reloadAll();
        auto w = window(); // March 2026: the journal shows nothing
        // The journal has to be empty here; otherwise the workbook could take its data from Query1
        // and the test would prove nothing about the editor's row.
        QCOMPARE(f->dm().Query1->recordCount(), 0);
        db::Table &operation = *f->dm().Table1;
        QVERIFY(f->dm().SafeLocate(&operation, QStringLiteral("ID_NOP_M"), id));
        operation.edit();
        // The value stays in the edit buffer because post() is not called. Finding it in cell B12
        // shows that the print reads the buffer and not the stored row.
        operation.setValue(QStringLiteral("MEMO"), QStringLiteral("набрано, не сохранено"));

        auto *commands = w->findChild<MainPrintCommands *>();
        QVERIFY(commands);
        ui::ScriptedPrompt prompt;
        prompt.answer(PromptButton::Yes);
        // Called directly, with true, to print the row held in Table1. The journal has no current
        // row to offer.
        commands->aSplitToExcelExecute(true);
        QCOMPARE(session->opened.size(), 1);
        const report::XlsxBook book = report::XlsxBook::read(session->opened.first());
        QCOMPARE(book.cell(QStringLiteral("Чек"), QStringLiteral("B12")).text,
                 QStringLiteral("набрано, не сохранено"));
        QCOMPARE(book.cell(QStringLiteral("Чек"), QStringLiteral("A15")).text,
                 QStringLiteral("Продукты >> Молоко"));
        // The editor keeps its row in edit; nothing typed was saved.
        QVERIFY(operation.isEditing());
        QVERIFY(
            f->scalar(QStringLiteral("SELECT \"MEMO\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {id}).isNull());
        // Drops the typed memo, so Table1 does not stay in edit when the session is torn down.
        operation.cancel();
    }
};

LEDGORA_TEST(TestReceiptPrints)
#include "tst_receiptprints.moc"
