// A template whose rows are one table band prints as table pages: the
// split into heading, columns, the band's cells, totals and trailer; each
// cell the text the whole document would show for it; rows filled only for
// the pages painted; columns sized from the rows where the template gives
// no widths; and every other template laid out whole.
#include "DocumentPrinter.h"
#include "DocumentTemplate.h"
#include "ReportData.h"
#include "TablePages.h"
#include "TemplatePages.h"
#include "TestRegistry.h"
#include "TextDocumentPages.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

using report::ReportData;

namespace {

std::shared_ptr<const report::BandSource> bandOf(const std::shared_ptr<ReportData> &data)
{
    return std::make_shared<report::ReportTableSource>(data, *data->table(QStringLiteral("A")));
}

// A journal's band that counts the rows it is asked for.
class CountingBand : public report::ReportTableSource {
public:
    explicit CountingBand(const std::shared_ptr<ReportData> &data)
        : report::ReportTableSource(data, *data->table(QStringLiteral("A")))
    {
    }
    void values(int row, QVariant *out) const override
    {
        ++asked;
        report::ReportTableSource::values(row, out);
    }
    mutable int asked = 0;
};

const QString ShortTemplate = QStringLiteral(
    "<html><body>\n<p class=\"title\">{{Заголовок}}</p>\n<p>Счет: {{AName}}.</p>\n"
    "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n"
    "<thead><tr>\n<th>Дата</th><th>Статья</th><th>Сумма</th><th>Комментарий</th>\n</tr></thead>\n<tbody>\n"
    "{{#A}}<tr><td>{{A.DATE_M|dd.MM.yyyy}}</td><td>№{{A.N}} {{A.NAME}}</td>\n"
    "<td align=\"right\">{{A.OUT|2}}</td><td>{{A.MEMO}} {{A.Нет}}</td></tr>\n"
    "{{/A}}<tr><td colspan=\"2\"><b>Итого</b></td><td align=\"right\"><b>{{Итог|2}}</b></td>"
    "<td>за {{AName}}</td></tr>\n</tbody>\n</table>\n<p>Подпись {{Заголовок}}</p></body></html>");

std::shared_ptr<ReportData> journal(int rows)
{
    auto data = std::make_shared<ReportData>();
    data->setParameter(QStringLiteral("Заголовок"), QStringLiteral("Отчет <b>за</b> месяц"));
    data->setParameter(QStringLiteral("AName"), QStringLiteral("Кошелек & карта"));
    data->setParameter(QStringLiteral("Итог"), 1234.5);
    auto &a = data->addTable(QStringLiteral("A"), {"DATE_M", "N", "NAME", "OUT", "MEMO"});
    for (int i = 0; i < rows; ++i)
        a.appendRow({QDate(2024, 12, 1 + i % 28), i, QStringLiteral("Статья %1").arg(i), 1000.25 + i,
                     i == 1 ? QStringLiteral("<b>чек</b> &amp; сдача\nвторая  строка") : QString()});
    return data;
}

// The text of each cell of the document's only table, white space as shown.
QList<QStringList> tableTexts(const QTextDocument &document)
{
    QList<QStringList> rows;
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        for (int r = 0; r < table->rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.column() != c)
                    continue; // the rest of a spanned cell
                QTextCursor cursor = cell.firstCursorPosition();
                cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                cells << cursor.selectedText().replace(QChar(0x2029), u' ').simplified();
            }
            rows << cells;
        }
    }
    return rows;
}

QStringList texts(const report::TableRow &row)
{
    QStringList out;
    for (const report::TableCell &cell : row.cells)
        out << QString(cell.text).simplified();
    return out;
}

} // namespace

class TestTemplatePages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every cell shows what the whole document shows in it: formats,
    // literal text beside fields, markup in a value as text, a line break
    // in a value as a blank, an unknown field as written, the totals.
    void splitsTheBandIntoColumnsRowsAndTotals()
    {
        const auto data = journal(3);
        const auto split = report::splitTableTemplate(ShortTemplate, *data);
        QVERIFY(split);
        QCOMPARE(split->alias, QStringLiteral("A"));
        QStringList captions;
        for (const report::TableColumn &column : split->columns)
            captions << column.caption;
        QCOMPARE(captions, QStringList({"Дата", "Статья", "Сумма", "Комментарий"}));
        QVERIFY(!split->columnWidthsGiven);
        QVERIFY(split->heading.contains(QStringLiteral("Отчет &lt;b&gt;за&lt;/b&gt; месяц")));
        QVERIFY(!split->heading.contains(QStringLiteral("<table")));
        QVERIFY(split->trailer.contains(QStringLiteral("Подпись Отчет &lt;b&gt;за&lt;/b&gt; месяц")));

        const report::TemplateRows rows(bandOf(data), *split);
        QCOMPARE(rows.count(), 4);
        QTextDocument whole;
        report::setDocumentHtml(whole, report::fillDocumentTemplate(ShortTemplate, *data));
        const QList<QStringList> expected = tableTexts(whole);
        QCOMPARE(expected.size(), 5); // the header, three rows, the totals
        for (int i = 0; i < rows.count(); ++i)
            QCOMPARE(texts(rows.row(i)), expected.at(i + 1));
        const report::TableRow second = rows.row(1);
        QCOMPARE(second.cells.at(1).text, QStringLiteral("№1 Статья 1"));
        QCOMPARE(second.cells.at(2).text, QStringLiteral("1\u00a0001,25"));
        QCOMPARE(second.cells.at(2).align, Qt::AlignRight);
        QCOMPARE(second.cells.at(3).text, QStringLiteral("<b>чек</b> &amp; сдача вторая строка {{A.Нет}}"));
        const report::TableRow totals = rows.row(3);
        QCOMPARE(totals.cells.size(), 3);
        QCOMPARE(totals.cells.at(0).span, 2);
        QVERIFY(totals.cells.at(0).bold && totals.cells.at(1).bold && !totals.cells.at(2).bold);
        QCOMPARE(totals.cells.at(1).text, QStringLiteral("1\u00a0234,50"));
        QCOMPARE(totals.cells.at(2).text, QStringLiteral("за Кошелек & карта"));
    }

    void otherTemplatesAreLaidOutWhole_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("band outside a table") << QStringLiteral("<p>x</p>{{#A}}<p>{{A.N}}</p>{{/A}}");
        QTest::newRow("no header row")
            << QStringLiteral("<table>{{#A}}<tr><td>{{A.N}}</td></tr>{{/A}}</table>");
        QTest::newRow("a detail band inside") << QStringLiteral(
            "<table><thead><tr><th>N</th></tr></thead>{{#A}}<tr><td>{{A.N}}{{#B}}{{B.X}}{{/B}}"
            "</td></tr>{{/A}}</table>");
        QTest::newRow("two rows in the band")
            << QStringLiteral("<table><thead><tr><th>N</th></tr></thead>{{#A}}<tr><td>{{A.N}}</td></tr>"
                              "<tr><td>-</td></tr>{{/A}}</table>");
        QTest::newRow("a row before the band")
            << QStringLiteral("<table><thead><tr><th>N</th></tr></thead><tr><td>Начало</td></tr>"
                              "{{#A}}<tr><td>{{A.N}}</td></tr>{{/A}}</table>");
        QTest::newRow("rows spanning rows")
            << QStringLiteral("<table><thead><tr><th>N</th></tr></thead>{{#A}}<tr><td rowspan=\"2\">{{A.N}}"
                              "</td></tr>{{/A}}</table>");
        QTest::newRow("a field inside a tag")
            << QStringLiteral("<table><thead><tr><th>N</th></tr></thead>{{#A}}<tr><td><a "
                              "href=\"{{A.NAME}}\">{{A.N}}</a></td></tr>{{/A}}</table>");
        QTest::newRow("two tables") << QStringLiteral(
            "<table><tr><td>x</td></tr></table><table><thead><tr><th>N</th></tr></thead>"
            "{{#A}}<tr><td>{{A.N}}</td></tr>{{/A}}</table>");
        QTest::newRow("cells that do not make the columns")
            << QStringLiteral("<table><thead><tr><th>N</th></tr></thead>{{#A}}<tr><td>{{A.N}}</td><td>x</td>"
                              "</tr>{{/A}}</table>");
    }

    void otherTemplatesAreLaidOutWhole()
    {
        QFETCH(QString, html);
        auto data = journal(2);
        data->addTable(QStringLiteral("B"), {"X"});
        QVERIFY(!report::splitTableTemplate(html, *data));
        const auto pages = report::templatePages(html, data);
        QVERIFY(std::dynamic_pointer_cast<report::TextDocumentPages>(pages));
    }

    // Hundreds of pages laid out, the first and the last painted: only
    // their rows are filled; every row stands on one page, in order, the
    // totals after the last band row.
    void fillsOnlyThePagesPainted()
    {
        QString html = ShortTemplate;
        html.replace(QStringLiteral("<th>"), QStringLiteral("<th width=\"25%\">"));
        const int count = 40000;
        const auto data = journal(count);
        const auto split = report::splitTableTemplate(html, *data);
        QVERIFY(split && split->columnWidthsGiven);
        const auto band = std::make_shared<CountingBand>(data);
        const auto source =
            std::dynamic_pointer_cast<report::TablePages>(report::templatePages(*split, band));
        QVERIFY(source);
        report::TablePages &pages = *source;
        QImage sheet(794, 1123, QImage::Format_RGB32); // A4 at 96 dpi
        sheet.fill(Qt::white);
        const int pageCount = pages.layout(&sheet, QSizeF(746, 1040));
        QVERIFY(pageCount > 500);
        QCOMPARE(band->asked, 0);
        int next = 0;
        for (int page = 0; page < pageCount; ++page) {
            const auto [first, taken] = pages.pageRows(page);
            QCOMPARE(first, next);
            QVERIFY(taken > 0);
            next = first + taken;
        }
        QCOMPARE(next, count + 1);
        QPainter painter(&sheet);
        pages.paintPage(painter, 0);
        pages.paintPage(painter, pageCount - 1);
        painter.end();
        QCOMPARE(band->asked, pages.pageRows(0).second + pages.pageRows(pageCount - 1).second - 1);
    }

    // Without widths in the template each column is as wide as its widest
    // sampled cell; a row too wide for the page narrows the widest text
    // columns only, to the page's width.
    void columnsWithoutWidthsFollowTheirCells()
    {
        auto data = journal(600);
        auto &a = *data->table(QStringLiteral("A"));
        a.rowValues(599)[4] = QStringLiteral("очень длинный комментарий ").repeated(20);
        auto split = report::splitTableTemplate(ShortTemplate, *data);
        QVERIFY(split);
        const auto band = std::make_shared<CountingBand>(data);
        const auto pages = std::dynamic_pointer_cast<report::TablePages>(report::templatePages(*split, band));
        QVERIFY(pages);
        QImage device(1, 1, QImage::Format_RGB32);
        device.setDotsPerMeterX(3780); // 96 dpi: a CSS pixel a dot
        device.setDotsPerMeterY(3780);
        const double body = 180 / 25.4 * 96;
        pages->layout(&device, QSizeF(body, 1000));
        const std::vector<double> &edges = pages->edges();
        QCOMPARE(edges.size(), size_t(5));
        QVERIFY2(qAbs(edges.back() - body) < 0.5, qPrintable(QString::number(edges.back())));
        QFont font;
        font.setPointSizeF(8);
        const QFontMetricsF metrics(QFont(font, &device));
        const auto width = [&](int c) { return edges[size_t(c) + 1] - edges[size_t(c)]; };
        // The dates keep their width, the comment takes what is left.
        QVERIFY(width(0) >= metrics.horizontalAdvance(QStringLiteral("01.12.2024")));
        QVERIFY(width(3) < metrics.horizontalAdvance(a.value(599, 4).toString()));
        QVERIFY(width(3) > width(0));
        // The amounts and their total are not cut.
        QFont bold(font);
        bold.setBold(true);
        QVERIFY(width(2) >=
                QFontMetricsF(QFont(bold, &device)).horizontalAdvance(QStringLiteral("1\u00a0234,50")) + 4);
        // The middle rows are not read to size the columns.
        // The last rows sampled hold the totals.
        QCOMPARE(band->asked, 2 * report::TablePages::SampleRows - 1);
    }
};

LEDGORA_TEST(TestTemplatePages)
#include "tst_templatepages.moc"
