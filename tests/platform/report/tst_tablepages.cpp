// The pages of a ruled table and the preview over them: a big grid's rows
// are read only for the pages painted (and the rows at both ends that size
// the columns), pages come by arithmetic, a page range prints only its
// pages, and a painted page carries the model's texts (group captions, the
// header row on every page, the footer, numbers and dates whole, long texts
// cut), read back from the PDF with pdftotext.
#include "ColumnWidths.h"
#include "DocumentPrinter.h"
#include "GridPrinter.h"
#include "GroupingProxyModel.h"
#include "OfficeTools.h"
#include "PreviewDialog.h"
#include "TablePages.h"
#include "TestRegistry.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDate>
#include <QFontMetricsF>
#include <QImage>
#include <QPrinter>
#include <QSet>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <tuple>

namespace tablepages {

// A grid of generated rows that counts what is read of it.
class CountingModel : public QAbstractTableModel {
public:
    explicit CountingModel(int rows) : m_rows(rows) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole)
            rowsRead.insert(index.row());
        if (role == Qt::TextAlignmentRole && index.column() == 2)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        if (index.column() == 0)
            return QStringLiteral("Счет %1").arg(index.row() % 7);
        if (index.column() == 1)
            return QStringLiteral("Строка %1").arg(index.row());
        return QStringLiteral("%1,00").arg(index.row());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return QStringList{"Счет", "Комментарий", "Сумма"}.value(section);
    }
    void reset() { rowsRead.clear(); }

    mutable QSet<int> rowsRead;

private:
    int m_rows;
};

// A grouping proxy that counts the questions for a row's children.
class CountingProxy : public ui::GroupingProxyModel {
public:
    bool hasChildren(const QModelIndex &parent = {}) const override
    {
        ++childQuestions;
        return ui::GroupingProxyModel::hasChildren(parent);
    }
    mutable int childQuestions = 0;
};

// The rows at both ends of a table of `count` rows, read to size its columns.
QSet<int> endRows(int count)
{
    QSet<int> rows;
    for (int r = 0; r < count; ++r) {
        if (r < report::TablePages::SampleRows || r >= count - report::TablePages::SampleRows)
            rows.insert(r);
    }
    return rows;
}

class FixedRows : public report::TableRows {
public:
    explicit FixedRows(QList<report::TableRow> rows) : m_rows(std::move(rows)) {}
    int count() const override { return int(m_rows.size()); }
    report::TableRow row(int i) const override { return m_rows.at(i); }

private:
    QList<report::TableRow> m_rows;
};

QSet<int> rowsOf(const report::TablePages &pages, const QList<int> &pageIndexes)
{
    QSet<int> rows;
    for (const int page : pageIndexes) {
        const auto [first, count] = pages.pageRows(page);
        for (int r = first; r < first + count; ++r)
            rows.insert(r);
    }
    return rows;
}

} // namespace tablepages

using tablepages::CountingModel;
using tablepages::endRows;
using tablepages::FixedRows;
using tablepages::rowsOf;

class TestTablePages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A preview of a big grid reads only the rows at both ends to open, and
    // then only the rows of the pages it paints: the first as it shows,
    // then the last.
    void previewReadsOnlyThePaintedPages()
    {
        CountingModel model(6000);
        QTreeView view;
        view.setModel(&model);
        view.header()->resizeSection(1, 300);
        report::PageSetup setup;
        setup.documentName = QStringLiteral("Сводная таблица");
        int pages = 0;
        QSet<int> readOnOpen;
        QSet<int> firstShown;
        QSet<int> lastShown;
        std::shared_ptr<report::TablePages> table;
        report::previewGrid(view, QStringLiteral("Печать: 14.12.2026"), setup, nullptr, {}, {},
                            [&](report::PreviewDialog &dialog) {
                                table = std::dynamic_pointer_cast<report::TablePages>(dialog.source());
                                pages = dialog.pageCount();
                                readOnOpen = model.rowsRead;
                                model.reset();
                                // The grid itself would read rows as it lays
                                // out; only the preview's reads count here.
                                view.setModel(nullptr);
                                dialog.show();
                                QVERIFY(QTest::qWaitForWindowExposed(&dialog));
                                QApplication::processEvents();
                                firstShown = model.rowsRead;
                                QCOMPARE(dialog.currentPage(), 0);
                                model.reset();
                                QTest::keyClick(dialog.findChild<QAbstractScrollArea *>(), Qt::Key_End);
                                QApplication::processEvents();
                                QCOMPARE(dialog.currentPage(), pages - 1);
                                lastShown = model.rowsRead;
                            });
        QCOMPARE(readOnOpen, endRows(6000));
        QCOMPARE(readOnOpen.size(), 200); // a hundred at each end
        QVERIFY(table);
        QVERIFY(pages > 50);
        // What the first sight shows: page 1, maybe the top of page 2.
        QVERIFY(!firstShown.isEmpty());
        QVERIFY(firstShown.contains(0));
        QCOMPARE(firstShown - rowsOf(*table, {0, 1}), QSet<int>());
        QCOMPARE(lastShown, rowsOf(*table, {pages - 1}) + (lastShown & rowsOf(*table, {pages - 2})));
        QVERIFY(lastShown.contains(5999));
    }

    // Pages by arithmetic: every row on exactly one page, in order, the
    // first page holding the title's room less.
    void pageCountFollowsTheRowHeight_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("titled");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("one") << 1 << true;
        QTest::newRow("many") << 1234 << false;
        QTest::newRow("many titled") << 1234 << true;
    }
    void pageCountFollowsTheRowHeight()
    {
        QFETCH(int, rows);
        QFETCH(bool, titled);
        CountingModel model(rows);
        const auto pages =
            report::gridPages(model, {0, 1, 2}, titled ? QStringLiteral("Печать: 14.12.2026") : QString());
        QPrinter printer(QPrinter::HighResolution);
        report::DocumentPrinter document(pages);
        document.setUp(printer);
        const int count = document.layout(printer);
        const double body =
            printer.pageRect(QPrinter::DevicePixel).height() - 6.35 * printer.logicalDpiY() / 25.4;
        const int perPage = int(body / pages->rowHeight()) - 1; // less the header row
        const int first = pages->pageRows(0).second;
        // The title takes a row's room or a little more.
        QVERIFY(titled ? first <= std::min(rows, perPage - 1) && (first == rows || first >= perPage - 3)
                       : first == std::min(rows, perPage));
        QCOMPARE(count, 1 + (rows - first + perPage - 1) / perPage);
        int next = 0;
        for (int page = 0; page < count; ++page) {
            const auto [start, size] = pages->pageRows(page);
            QCOMPARE(start, next);
            QVERIFY(page == count - 1 || size == (page == 0 ? first : perPage));
            next += size;
        }
        QCOMPARE(next, rows);
        QCOMPARE(model.rowsRead, endRows(rows));
    }

    // A tree's rows as the grid shows them, every level open: group
    // captions across the page, indented rows, the hook's texts, the
    // model's alignment; a data row with details stays a data row.
    void treeRowsKeepGroupsAndTexts()
    {
        QStandardItemModel model(0, 3);
        model.setHorizontalHeaderLabels({"Дата", "Статья", "Сумма"});
        auto *group = new QStandardItem(QStringLiteral("Счет: Кошелек"));
        model.appendRow({group, new QStandardItem(), new QStandardItem()});
        auto *amount = new QStandardItem(QStringLiteral("1 500,00"));
        amount->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
        auto *withDetail = new QStandardItem(QStringLiteral("05.01.2026"));
        group->appendRow({withDetail, new QStandardItem(QStringLiteral("Зарплата")), amount});
        withDetail->appendRow({new QStandardItem(QStringLiteral("06.01.2026")),
                               new QStandardItem(QStringLiteral("Премия")), new QStandardItem()});
        model.appendRow({new QStandardItem(QStringLiteral("07.01.2026")),
                         new QStandardItem(QStringLiteral("Такси")),
                         new QStandardItem(QStringLiteral("300,00"))});
        const report::CellText marks = [](const QModelIndex &index) -> std::optional<QString> {
            if (index.column() == 1 && index.data().toString() == QStringLiteral("Такси"))
                return QStringLiteral("▲");
            return std::nullopt;
        };
        const auto rows = report::gridRows(model, {2, 1}, marks);
        QCOMPARE(rows->count(), 4);
        const report::TableRow caption = rows->row(0);
        QVERIFY(caption.group);
        QCOMPARE(caption.cells.value(0).text, QStringLiteral("Счет: Кошелек"));
        const report::TableRow salary = rows->row(1);
        QVERIFY(!salary.group);
        QCOMPARE(salary.indent, 1);
        QCOMPARE(salary.cells.size(), 2);
        QCOMPARE(salary.cells.at(0).text, QStringLiteral("1 500,00"));
        QCOMPARE(salary.cells.at(0).align, Qt::AlignRight);
        QCOMPARE(salary.cells.at(1).text, QStringLiteral("Зарплата"));
        QCOMPARE(salary.cells.at(1).align, Qt::AlignLeft);
        QCOMPARE(rows->row(2).indent, 2);
        QCOMPARE(rows->row(2).cells.at(1).text, QStringLiteral("Премия"));
        QCOMPARE(rows->row(3).indent, 0);
        QCOMPARE(rows->row(3).cells.at(1).text, QStringLiteral("▲"));
    }

    // A grouped grid's data rows are read for the painted pages only: the
    // tree is walked by its groups, not row by row.
    void groupedGridReadsOnlyThePaintedRows()
    {
        CountingModel source(50000);
        tablepages::CountingProxy proxy;
        proxy.setSourceModel(&source);
        proxy.setGroupColumns({0});
        proxy.expandAll();
        source.reset();
        const auto rows = report::gridRows(proxy, {1, 2});
        QCOMPARE(rows->count(), 50000 + 7);
        QCOMPARE(source.rowsRead.size(), 0);
        // The root and each of the 7 groups are asked, not each data row.
        QVERIFY2(proxy.childQuestions <= 8, qPrintable(QString::number(proxy.childQuestions)));
        source.reset();
        const report::TableRow last = rows->row(rows->count() - 1);
        QCOMPARE(last.indent, 1);
        QCOMPARE(source.rowsRead.size(), 1);
    }

    // A page range prints only those pages, each with the header row, its
    // rows and its footer; a long text is cut with "…" on its line.
    void pageRangePrintsOnlyItsPages()
    {
        if (!fixtures::officeToolsPresent())
            QSKIP("pdftotext is not installed");
        CountingModel model(2000);
        QTreeView view;
        view.setModel(&model);
        const auto pages = report::gridPages(view, QStringLiteral("Печать: 14.12.2026"));
        report::DocumentPrinter document(pages);
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("range.pdf")));
        document.setUp(printer);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
        document.layout(printer); // the columns are sized once, from the ends
        model.reset();
        const int count = document.print(printer);
        QCOMPARE(model.rowsRead, rowsOf(*pages, {1, 2}));
        const QStringList texts =
            fixtures::pdfText(printer.outputFileName()).split(QChar(u'\f'), Qt::SkipEmptyParts);
        QCOMPARE(texts.size(), 2);
        const int firstOfPage2 = pages->pageRows(1).first;
        for (int i = 0; i < 2; ++i) {
            const QString &text = texts.at(i);
            QVERIFY2(text.contains(QStringLiteral("Комментарий")), qPrintable(text.left(300)));
            QVERIFY(text.contains(report::DocumentPrinter::pageText(i + 2, count)));
            QVERIFY(!text.contains(QStringLiteral("Печать: 14.12.2026"))); // the title is page 1's
        }
        QVERIFY(texts.at(0).contains(QStringLiteral("Строка %1").arg(firstOfPage2)));
    }

    // Sizing the columns measures each text once and each shape of a
    // number once: a thousand distinct amounts come to a few measures.
    void numbersAreMeasuredByTheirShape()
    {
        CountingModel model(1000);
        const auto pages = report::gridPages(model, {0, 2}, QString());
        QImage device(1, 1, QImage::Format_RGB32);
        pages->layout(&device, QSizeF(700, 1000));
        // 7 accounts; amounts 0,00-199,00 and 800,00-999,00: three shapes.
        QCOMPARE(pages->measuredTexts(), 7 + 3);
    }

    // A journal-like grid whose header gives its dates and amounts less
    // room than they print, and a long comment: every date and amount
    // prints whole, one far from the ends wider than any there too (in a
    // smaller letter); the comment is cut.
    void numbersAndDatesPrintWhole()
    {
        if (!fixtures::officeToolsPresent())
            QSKIP("pdftotext is not installed");
        QStandardItemModel model(0, 5);
        model.setHorizontalHeaderLabels({"Дата", "Статья", "Приход", "Клиент", "Комментарий"});
        const QString comment = QStringLiteral("Оплата по договору поставки").repeated(6);
        QStringList amounts;
        for (int r = 0; r < 450; ++r) {
            amounts << (r == 225 ? QStringLiteral("98 765 432,10") : QStringLiteral("1 %1,50").arg(100 + r));
            auto *amount = new QStandardItem(amounts.last());
            amount->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
            model.appendRow(
                {new QStandardItem(QDate(2024, 12, 1 + r % 28).toString(QStringLiteral("dd.MM.yyyy"))),
                 new QStandardItem(QStringLiteral("Статья %1").arg(r)), amount,
                 new QStandardItem(QStringLiteral("Магазин №%1").arg(r)),
                 new QStandardItem(r == 0 ? comment : QString())});
        }
        QTreeView view;
        view.setModel(&model);
        const QList<int> sections{30, 120, 30, 120, 600};
        for (int c = 0; c < sections.size(); ++c)
            view.header()->resizeSection(c, sections.at(c));
        report::DocumentPrinter document(report::gridPages(view, QStringLiteral("Печать: 14.12.2026")));
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("whole.pdf")));
        document.setUp(printer);
        document.print(printer);
        const QString text = fixtures::pdfText(printer.outputFileName());
        for (int day = 1; day <= 28; ++day) {
            const QString date = QDate(2024, 12, day).toString(QStringLiteral("dd.MM.yyyy"));
            QVERIFY2(text.contains(date), qPrintable(date + u'\n' + text.left(600)));
        }
        for (const QString &amount : std::as_const(amounts))
            QVERIFY2(text.contains(amount), qPrintable(amount));
        QVERIFY(!text.contains(comment));
        QVERIFY(text.contains(QStringLiteral("Оплата по договору поставкиОплата")));
        QVERIFY(text.contains(QStringLiteral("…")));
    }

    // Columns give up width in turn: captions wrap first, then free text
    // narrows to its caption, then to its floor (numbers to their cells),
    // then all alike; room to spare goes to the text.
    void columnsGiveUpWidthInTurn_data()
    {
        QTest::addColumn<QList<double>>("needs"); // content, caption, caption on two lines, text (1/0)
        QTest::addColumn<double>("body");
        QTest::addColumn<QList<double>>("widths");
        QTest::newRow("spare to the text")
            << QList<double>{50, 30, 30, 1, 40, 20, 20, 0} << 200.0 << QList<double>{160, 40};
        QTest::newRow("text narrows")
            << QList<double>{300, 30, 30, 1, 40, 20, 20, 0} << 200.0 << QList<double>{160, 40};
        QTest::newRow("widest text first") << QList<double>{300, 30, 30, 1, 40, 20, 20, 0, 80, 30, 30, 1}
                                           << 200.0 << QList<double>{80, 40, 80};
        QTest::newRow("a caption wraps before a text is cut")
            << QList<double>{100, 60, 60, 1, 10, 80, 45, 0} << 150.0 << QList<double>{100, 50};
        QTest::newRow("then the text narrows")
            << QList<double>{100, 60, 60, 1, 20, 100, 55, 0} << 130.0 << QList<double>{75, 55};
        QTest::newRow("text caption cut")
            << QList<double>{100, 60, 60, 1, 50, 50, 50, 0} << 80.0 << QList<double>{30, 50};
        QTest::newRow("all alike") << QList<double>{100, 60, 60, 1, 100, 50, 50, 0} << 60.0
                                   << QList<double>{10, 50};
    }
    void columnsGiveUpWidthInTurn()
    {
        QFETCH(QList<double>, needs);
        QFETCH(double, body);
        QFETCH(QList<double>, widths);
        std::vector<report::ColumnNeed> columns;
        for (qsizetype i = 0; i + 3 < needs.size(); i += 4)
            columns.push_back({needs[i], needs[i + 1], needs[i + 2], needs[i + 3] > 0});
        const std::vector<double> fitted = report::fitColumns(columns, body, 20);
        QCOMPARE(qsizetype(fitted.size()), widths.size());
        for (size_t c = 0; c < fitted.size(); ++c)
            QVERIFY2(qAbs(fitted[c] - widths[qsizetype(c)]) < 1e-6,
                     qPrintable(QStringLiteral("%1: %2").arg(c).arg(fitted[c])));
    }

    // A caption wider than its column wraps onto a second header line, at
    // its blanks; a word that cannot wrap is cut; numbers keep their width.
    void captionsWrapWhereTheyMust()
    {
        QFont font;
        font.setPointSizeF(8);
        font.setBold(true);
        QImage device(400, 400, QImage::Format_RGB32);
        device.setDotsPerMeterX(3780);
        device.setDotsPerMeterY(3780);
        const QFontMetricsF metrics(QFont(font, &device));
        const double wrap = std::max(metrics.horizontalAdvance(QStringLiteral("Курс на")),
                                     metrics.horizontalAdvance(QStringLiteral("дату")));
        QCOMPARE(report::captionLines(QStringLiteral("Курс на дату"), metrics, wrap, 2),
                 QStringList({QStringLiteral("Курс на"), QStringLiteral("дату")}));
        const QStringList cut = report::captionLines(QStringLiteral("Состояние"), metrics, wrap / 2, 2);
        QCOMPARE(cut.size(), 1);
        QVERIFY(cut.first().endsWith(u'…'));
        report::TableRow row;
        QList<report::TableColumn> columns;
        for (const auto &[caption, text, align] :
             {std::tuple(QStringLiteral("Дата"), QStringLiteral("31.12.2024"), Qt::AlignLeft),
              std::tuple(QStringLiteral("Курс валюты на дату операции"), QStringLiteral("1"), Qt::AlignRight),
              std::tuple(QStringLiteral("Комментарий"),
                         QStringLiteral("Очень длинный комментарий к операции"), Qt::AlignLeft)}) {
            report::TableColumn column;
            column.caption = caption;
            columns << column;
            report::TableCell cell;
            cell.text = text;
            cell.align = align;
            row.cells << cell;
        }
        report::TablePages pages(columns, std::make_shared<FixedRows>(QList<report::TableRow>{row}));
        pages.layout(&device, QSizeF(800, 400));
        QCOMPARE(pages.headerLines(), 1);
        pages.layout(&device, QSizeF(200, 400));
        QCOMPARE(pages.headerLines(), 2);
        const double date = pages.edges()[1] - pages.edges()[0];
        font.setBold(false);
        QVERIFY(date >= QFontMetricsF(QFont(font, &device)).horizontalAdvance(QStringLiteral("31.12.2024")));
        QVERIFY(qAbs(pages.edges()[3] - 200) < 1e-6);
    }
};

LEDGORA_TEST(TestTablePages)
#include "tst_tablepages.moc"
