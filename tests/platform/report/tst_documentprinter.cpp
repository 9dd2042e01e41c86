// Document templates and the page printer: bands with details, escaping,
// and a table long enough for two pages whose header row repeats, read back
// from the PDF with pdftotext.
#include "DocumentPrinter.h"
#include "DocumentTemplate.h"
#include "GridPrinter.h"
#include "GroupingProxyModel.h"
#include "OfficeTools.h"
#include "ReportData.h"
#include "TestRegistry.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

using report::ReportData;

namespace {

// A file that keeps what it is given and how, and refuses every write
// once `room` bytes are in.
class PieceDevice : public QIODevice {
public:
    // A negative room, the default, means no limit. The device opens itself here, so a test can
    // hand it straight to the code that writes.
    explicit PieceDevice(qint64 room = -1) : m_room(room) { open(QIODevice::WriteOnly); }
    QByteArray bytes;
    int pieces = 0;
    qint64 largest = 0;

protected:
    // QIODevice declares this pure virtual, so it has to exist. Returning -1 makes a read fail
    // instead of looking like an empty file.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // A write that would pass the limit is refused whole, not cut to fit, so `bytes` never
        // grows beyond `m_room`. With a room of 100 and 90 bytes held, a write of 10 is taken and
        // one of 11 fails, leaving `bytes`, `pieces` and `largest` as they were.
        if (m_room >= 0 && bytes.size() + size > m_room)
            return -1;
        bytes.append(data, size);
        ++pieces;
        largest = std::max(largest, size);
        return size;
    }

private:
    qint64 m_room;
};

// A grid of `rows` rows grouped by account with a footer under each group:
// texts to escape, a character outside the basic plane, amounts aligned.
std::unique_ptr<QStandardItemModel> journalLike(int rows)
{
    auto model = std::make_unique<QStandardItemModel>(0, 3);
    model->setHorizontalHeaderLabels({"Счет", "Комментарий <&>", "Сумма"});
    for (int i = 0; i < rows; ++i) {
        auto *amount = new QStandardItem(QStringLiteral("%1,50").arg(i));
        amount->setData(i + 0.5, Qt::EditRole);
        amount->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
        // The accounts take turns (row 0 has account 0, row 1 account 1, row 3 account 0 again),
        // so the rows of one account are never neighbours in the source and grouping has to gather
        // them. The model takes ownership of the appended items.
        model->appendRow({new QStandardItem(QStringLiteral("Счет \"%1\"").arg(i % 3)),
                          new QStandardItem(QStringLiteral("<b>чек</b> & сдача %1 \U0001F4B0").arg(i)),
                          amount});
    }
    return model;
}

} // namespace

// The slots share no members: each builds its own data, so they can run alone or in any order.
class TestDocumentPrinter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fillsBandsDetailsFormatsAndEscapes()
    {
        ReportData data;
        data.setParameter(QStringLiteral("Заголовок"), QStringLiteral("Отчет <за> январь"));
        data.setParameter(QStringLiteral("Курс"), 92.5);
        auto &a = data.addTable(QStringLiteral("A"), {"ID", "DATE_M", "MEMO", "OUT"});
        a.appendRow({1, QDate(2026, 1, 5), QStringLiteral("<script>x</script> & co"), 1234.5});
        a.appendRow({2, QDate(2026, 1, 6), QStringLiteral("Такси"), -12.0});
        auto &lines = data.addTable(QStringLiteral("L"), {"ID_NOP_M", "text"});
        // Both lines carry the key 2, so the second row of A has two details and the first has
        // none. That covers a nested band that repeats and one that comes out empty.
        lines.appendRow({2, QStringLiteral("поездка")});
        lines.appendRow({2, QStringLiteral("чаевые")});
        // The link ties ID in A to ID_NOP_M in L. Without it the inner band would have nothing to
        // say which lines belong to the current row of A.
        data.linkDetail(QStringLiteral("L"), QStringLiteral("A"), QStringLiteral("ID"),
                        QStringLiteral("ID_NOP_M"));

        const QString html = report::fillDocumentTemplate(
            QStringLiteral("<h1>{{Заголовок}}</h1>{{ Курс|2 }}"
                           "{{#A}}[{{A.DATE_M|dd.MM}} {{A.MEMO}} {{A.OUT|2}}{{#L}}({{L.text}}){{/L}}]{{/A}}"
                           "{{Нет}} {{A.Нет}}"),
            data);
        QCOMPARE(html, QStringLiteral("<h1>Отчет &lt;за&gt; январь</h1>92,50"
                                      "[05.01 &lt;script&gt;x&lt;/script&gt; &amp; co 1\u00A0234,50]"
                                      "[06.01 Такси -12,00(поездка)(чаевые)]"
                                      "{{Нет}} {{A.Нет}}"));
        QVERIFY_THROWS_EXCEPTION(report::ReportError,
                                 report::fillDocumentTemplate(QStringLiteral("{{#A}} no end"), data));
    }

    void twoPagePdfRepeatsTheHeaderRowAndNumbersPages()
    {
        ReportData data;
        data.setParameter(QStringLiteral("Title"), QStringLiteral("Журнал операций"));
        auto &rows = data.addTable(QStringLiteral("A"), {"N", "Text"});
        // Ninety rows are chosen to overflow one page and end on the second; a change of row
        // height, margins or font can move the page count checked below.
        for (int i = 1; i <= 90; ++i)
            rows.appendRow({i, QStringLiteral("Строка номер %1").arg(i)});
        const QString html = report::fillDocumentTemplate(
            QStringLiteral("<p>{{Title}}</p><table border=\"1\" cellspacing=\"0\"><thead><tr><th>Номер</th>"
                           "<th>КолонкаЗаголовка</th></tr></thead>{{#A}}<tr><td>{{A.N}}</td><td>{{A.Text}}</"
                           "td></tr>{{/A}}"
                           "</table>"),
            data);
        QTextDocument document;
        document.setHtml(html);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("doc.pdf"));
        report::PageSetup setup;
        const int pages = report::DocumentPrinter(document, setup).printToPdf(pdf);
        QCOMPARE(pages, 2);

        const QString text = fixtures::pdfText(pdf);
        // pdftotext ends each page with a form feed, so splitting leaves an empty last part, which
        // is dropped here.
        const QStringList pageTexts = text.split(QChar(u'\f'), Qt::SkipEmptyParts);
        QVERIFY2(pageTexts.size() >= 2, qPrintable(text.left(500)));
        // Two in the whole text, together with one found on each page below, means exactly one
        // header row per page.
        QCOMPARE(text.count(QStringLiteral("КолонкаЗаголовка")), 2);
        QVERIFY(pageTexts.at(0).contains(QStringLiteral("КолонкаЗаголовка")));
        QVERIFY(pageTexts.at(1).contains(QStringLiteral("КолонкаЗаголовка")));
        QVERIFY(pageTexts.at(0).contains(QStringLiteral("Страница 1 из 2")));
        QVERIFY(pageTexts.at(1).contains(QStringLiteral("Страница 2 из 2")));
        QVERIFY(pageTexts.at(1).contains(QStringLiteral("Строка номер 90")));
        QVERIFY(pageTexts.at(0).contains(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));

        // A footer of its own: the date with the time, and the page text.
        setup.footerTime = true;
        setup.pageFormat = QStringLiteral("Стр. %1 из %2");
        report::DocumentPrinter(document, setup).printToPdf(pdf);
        const QString own = fixtures::pdfText(pdf);
        QVERIFY2(own.contains(QStringLiteral("Стр. 2 из 2")), qPrintable(own.left(500)));
        QVERIFY(own.contains(QRegularExpression(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d"))));
        QVERIFY(!own.contains(QStringLiteral("Страница")));
    }

    void gridHtmlPrintsGroupsAcrossAndDetailsIndented()
    {
        QStandardItemModel model(0, 3);
        model.setHorizontalHeaderLabels({"Дата", "Статья", "Сумма"});
        auto *group = new QStandardItem(QStringLiteral("Счет: Кошелек <1>"));
        model.appendRow({group, new QStandardItem(), new QStandardItem()});
        auto *amount = new QStandardItem(QStringLiteral("1 500,00"));
        amount->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
        group->appendRow({new QStandardItem(QStringLiteral("05.01.2026")),
                          new QStandardItem(QStringLiteral("Зарплата")), amount});
        // Columns in the order given: the amount first, the date left out.
        const QString html = report::gridHtml(model, {2, 1}, QStringLiteral("Печать: 14.12.2026"));
        QVERIFY(html.contains(QStringLiteral("<th>Сумма</th><th>Статья</th>")));
        QVERIFY(html.contains(QStringLiteral(
            "<td class=\"group\" colspan=\"2\" style=\"padding-left:4px\">Счет: Кошелек &lt;1&gt;</td>")));
        // The indent goes on the first printed cell only, here the amount, and grows from 4px at
        // the top level to 16px one level down.
        QVERIFY(html.contains(QStringLiteral(
            "<tr><td align=\"right\" style=\"padding-left:16px\">1 500,00</td><td>Зарплата</td></tr>")));
        QVERIFY(!html.contains(QStringLiteral("05.01.2026")));

        // The shared look reaches the laid-out document: shaded header and
        // group cells, bold group captions, collapsed grey rules; the HTML
        // carries the same style block for a browser.
        QVERIFY(html.contains(report::documentStyleSheet()));
        QTextDocument document;
        report::setDocumentHtml(document, html);
        QTextTable *table = nullptr;
        for (QTextFrame *frame : document.rootFrame()->childFrames()) {
            if ((table = qobject_cast<QTextTable *>(frame)))
                break;
        }
        // `table` is null when no child frame is a table, so this must come before the first use
        // of it.
        QVERIFY(table);
        QVERIFY(table->format().borderCollapse());
        QCOMPARE(table->format().borderBrush().color(), QColor(0x80, 0x80, 0x80));
        QCOMPARE(table->cellAt(0, 0).format().background().color(), QColor(0xd9, 0xd9, 0xd9));
        const QTextTableCell groupCell = table->cellAt(1, 0);
        QCOMPARE(groupCell.format().background().color(), QColor(0xe4, 0xe4, 0xe4));
        QCOMPARE(groupCell.firstCursorPosition().charFormat().fontWeight(), int(QFont::Bold));
        // Row 0 is the header, row 1 the group and row 2 the data row, which must stay unshaded.
        QCOMPARE(table->cellAt(2, 0).format().background().style(), Qt::NoBrush);
    }

    // Saved to a file, a grid is written in pieces as its rows are read,
    // each piece a bounded size however many rows there are, and the bytes
    // are those of the whole HTML; a file that refuses a write stops the
    // reading of rows there.
    void gridHtmlIsWrittenInBoundedPieces()
    {
        // The proxy does not own its source, so the source is declared first and outlives it.
        const auto source = journalLike(3000);
        ui::GroupingProxyModel grid;
        grid.setSourceModel(source.get());
        grid.setGroupColumns({0});
        grid.setGroupFooterSummaries({ui::SummaryItem(2, ui::SummaryKind::Sum)});
        grid.setGroupFootersShown(true);
        int cellsRead = 0;
        // An empty optional leaves the grid's own text in place, so the hook counts the cells read
        // without changing the output.
        const report::CellText counted = [&cellsRead](const QModelIndex &) {
            ++cellsRead;
            return std::optional<QString>();
        };
        const QString whole = report::gridHtml(grid, {2, 1, 0}, QString(), counted);
        QVERIFY(whole.contains(QStringLiteral("&lt;b&gt;чек&lt;/b&gt; &amp; сдача 2999 \U0001F4B0")));
        QVERIFY(whole.contains(QStringLiteral("<td class=\"group\"")));
        const int cellsOfAll = cellsRead;

        PieceDevice file;
        QList<int> shown;
        QVERIFY(report::writeGridHtml(file, grid, {2, 1, 0}, QString(), counted, {},
                                      [&shown](int done, int total) {
                                          // The total matches the three accounts made by `i % 3`,
                                          // not the 3000 rows. A failed compare leaves only the
                                          // lambda, but the test is still marked as failed.
                                          QCOMPARE(total, 3);
                                          shown << done;
                                      }));
        // The character outside the basic plane is two UTF-16 units but four UTF-8 bytes, so a
        // piece cut between its halves would show up as a difference here.
        QCOMPARE(file.bytes, whole.toUtf8());
        QVERIFY2(file.pieces > 5, qPrintable(QString::number(file.pieces)));
        QVERIFY2(file.largest < 256 * 1024, qPrintable(QString::number(file.largest)));
        QVERIFY(!shown.isEmpty());

        // The counter has been adding up over both earlier runs, so it starts again from zero to
        // measure the refused write alone.
        cellsRead = 0;
        PieceDevice full(100 * 1024);
        QVERIFY(!report::writeGridHtml(full, grid, {2, 1, 0}, QString(), counted));
        QVERIFY(full.bytes.size() <= 100 * 1024);
        // The comparison is with one full reading, taken before the first write to a device.
        // Building all the HTML before writing would read every cell and fail here, even though
        // the refusal itself was reported.
        QVERIFY2(cellsRead < cellsOfAll / 2,
                 qPrintable(QStringLiteral("%1 of %2").arg(cellsRead).arg(cellsOfAll)));
    }
};

LEDGORA_TEST(TestDocumentPrinter)
#include "tst_documentprinter.moc"
