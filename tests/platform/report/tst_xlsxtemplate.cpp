// The workbook filler: parameters, a master band with a nested detail band
// and a formula over the band, filled from five rows with Cyrillic texts,
// dates and negative amounts; read back from the sheet XML and through
// LibreOffice's CSV (which computes the formulas).
#include "OfficeTools.h"
#include "ReportData.h"
#include "TestRegistry.h"
#include "XlsxBuilder.h"
#include "XlsxPackage.h"
#include "XlsxReader.h"
#include "XlsxTemplate.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>
#include <zip.h>

using report::ReportData;
using report::XlsxBook;
using report::XlsxBuilder;

namespace {

const QString Sheet = QStringLiteral("Отчет за период");

// Rows 1-3 a title, a period line and a header; rows 4-5 the master band
// "SourceRange" with the detail band "DetailSource" in row 5; row 6 the
// totals; row 8 a merged closing line.
void makeTemplate(const QString &path)
{
    XlsxBuilder b;
    const int s = b.addSheet(Sheet);
    b.setText(s, 1, 1, QStringLiteral("{{Title1}}"), XlsxBuilder::Title);
    b.merge(s, 1, 1, 1, 6);
    b.setText(s, 2, 1, QStringLiteral("Период: {{DateRange}} ({{CurrencyName}})"));
    b.setText(s, 2, 5, QStringLiteral("{{RemDateStart}}"), XlsxBuilder::Number);
    const QStringList header{"Дата", "Статья", "Доход", "Расход", "Итог", "Позиция"};
    for (int c = 0; c < header.size(); ++c)
        b.setText(s, 3, c + 1, header.at(c), XlsxBuilder::Header);
    b.setText(s, 4, 1, QStringLiteral("{{A.DATE_M}}"), XlsxBuilder::DateTime);
    b.setText(s, 4, 2, QStringLiteral("{{A.NOpText}}"));
    b.setText(s, 4, 3, QStringLiteral("{{A.IN}}"), XlsxBuilder::Number);
    b.setText(s, 4, 4, QStringLiteral("{{A.OUT}}"), XlsxBuilder::Number);
    b.setFormula(s, 4, 5, QStringLiteral("C4-D4"));
    b.setText(s, 5, 2, QStringLiteral("  {{Split.text}} №{{A.ID}}"));
    b.setText(s, 5, 6, QStringLiteral("{{Split.Pay}}"), XlsxBuilder::Number);
    b.setText(s, 6, 2, QStringLiteral("Итого"), XlsxBuilder::Bold);
    b.setFormula(s, 6, 3, QStringLiteral("SUM(C4:C5)"), XlsxBuilder::NumberBold);
    b.setFormula(s, 6, 4, QStringLiteral("SUM(D4:D5)"), XlsxBuilder::NumberBold);
    b.setFormula(s, 6, 6, QStringLiteral("SUM(F4:F5)"), XlsxBuilder::NumberBold);
    b.setText(s, 8, 1, QStringLiteral("Счет: {{AName}}; {{Unknown}}"));
    b.merge(s, 8, 1, 8, 3);
    b.defineName(QStringLiteral("SourceRange"), s, 4, 1, 5, 6);
    b.defineName(QStringLiteral("DetailSource"), s, 5, 1, 5, 6);
    b.defineName(QStringLiteral("Print_Area"), s, 1, 1, 8, 6);
    b.save(path);
}

ReportData fiveRows()
{
    ReportData data;
    data.setParameter(QStringLiteral("Title1"), QStringLiteral("руб., отчет от 14 декабря 2026 г."));
    data.setParameter(QStringLiteral("DateRange"), QStringLiteral("01.01.2026 по 31.01.2026"));
    data.setParameter(QStringLiteral("CurrencyName"), QStringLiteral("руб."));
    data.setParameter(QStringLiteral("RemDateStart"), -1250.5);
    data.setParameter(QStringLiteral("AName"), QStringLiteral("Кошелек"));
    auto &a = data.addTable(QStringLiteral("A"), {"ID", "DATE_M", "NOpText", "IN", "OUT"});
    a.appendRow(
        {1, QDateTime(QDate(2026, 1, 5), QTime(10, 30)), QStringLiteral("Зарплата"), 1500.5, QVariant()});
    a.appendRow({2, QDateTime(QDate(2026, 1, 6), QTime(0, 0)), QStringLiteral("Продукты «Ашан»"), QVariant(),
                 230.25});
    a.appendRow(
        {3, QDateTime(QDate(2026, 1, 7), QTime(9, 0)), QStringLiteral("Коррекция"), -100.0, QVariant()});
    a.appendRow(
        {4, QDateTime(QDate(2026, 1, 8), QTime(18, 0)), QStringLiteral("Кафе & бар <ok>"), QVariant(), 50.0});
    a.appendRow({5, QDateTime(QDate(2026, 1, 9), QTime(23, 59)), QStringLiteral("Такси"), QVariant(), 12.75});
    auto &split = data.addTable(QStringLiteral("Split"), {"ID_NOP_M", "text", "Pay"});
    split.appendRow({2, QStringLiteral("Хлеб"), 30.25});
    split.appendRow({4, QStringLiteral("Кофе"), 50.0});
    split.appendRow({2, QStringLiteral("Молоко"), 200.0});
    data.linkDetail(QStringLiteral("Split"), QStringLiteral("A"), QStringLiteral("ID"),
                    QStringLiteral("ID_NOP_M"));
    return data;
}

// Adds `count` members of `size` zero bytes each to a workbook: zeros pack
// about a thousand to one, so the file stays small.
void addZeroMembers(const QString &path, int count, qint64 size)
{
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), 0, &code);
    QVERIFY(za);
    const QByteArray zeros(size, '\0');
    for (int i = 0; i < count; ++i) {
        zip_source_t *source = zip_source_buffer(za, zeros.constData(), zip_uint64_t(zeros.size()), 0);
        const zip_int64_t index =
            zip_file_add(za, QStringLiteral("xl/media/pad%1.bin").arg(i).toUtf8().constData(), source, 0);
        QVERIFY(index >= 0);
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    }
    QCOMPARE(zip_close(za), 0);
}

const QList<report::XlsxBand> Bands{{QStringLiteral("SourceRange"), QStringLiteral("A")},
                                    {QStringLiteral("DetailSource"), QStringLiteral("Split")},
                                    {QStringLiteral("Pivot_SourceRange"), QStringLiteral("A")}};

} // namespace

class TestXlsxTemplate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fillsBandsParametersFormulasAndOpensInLibreOffice()
    {
        QTemporaryDir dir;
        const QString templ = dir.filePath(QStringLiteral("Шаблон.xlsx"));
        const QString filled = dir.filePath(QStringLiteral("filled.xlsx"));
        const QString empty = dir.filePath(QStringLiteral("empty.xlsx"));
        makeTemplate(templ);
        report::fillXlsxTemplate(templ, fiveRows(), Bands, filled);
        ReportData none = fiveRows();
        none.table(QStringLiteral("A"))->clear();
        report::fillXlsxTemplate(templ, none, Bands, empty);

        // The sheet XML, cell by cell. Layout: master 1 in row 4, master 2
        // in row 5 with its lines in 6-7, master 3 in 8, master 4 in 9 with
        // its line in 10, master 5 in 11, totals in 12, closing line in 14.
        const XlsxBook book = XlsxBook::read(filled);
        auto cell = [&](const char *ref) { return book.cell(Sheet, QString::fromLatin1(ref)); };
        QCOMPARE(cell("A1").text, QStringLiteral("руб., отчет от 14 декабря 2026 г."));
        QCOMPARE(cell("A2").text, QStringLiteral("Период: 01.01.2026 по 31.01.2026 (руб.)"));
        QVERIFY(cell("E2").isNumber);
        QCOMPARE(cell("E2").number, -1250.5);
        QCOMPARE(cell("E2").style, int(XlsxBuilder::Number));
        // 2026-01-05 is day 46027 after 1899-12-30; 10:30 is 0.4375 of a day.
        QVERIFY(cell("A4").isNumber);
        QCOMPARE(cell("A4").number, 46027.4375);
        QCOMPARE(cell("A4").style, int(XlsxBuilder::DateTime));
        QCOMPARE(cell("B4").text, QStringLiteral("Зарплата"));
        QCOMPARE(cell("C4").number, 1500.5);
        QVERIFY(cell("D4").text.isEmpty() && !cell("D4").isNumber); // a null amount is an empty cell
        QCOMPARE(cell("D4").style, int(XlsxBuilder::Number));
        QCOMPARE(cell("E4").formula, QStringLiteral("C4-D4"));
        QCOMPARE(cell("B5").text, QStringLiteral("Продукты «Ашан»"));
        QCOMPARE(cell("E5").formula, QStringLiteral("C5-D5"));
        QCOMPARE(cell("B6").text, QStringLiteral("  Хлеб №2"));
        QCOMPARE(cell("F6").number, 30.25);
        QCOMPARE(cell("B7").text, QStringLiteral("  Молоко №2"));
        QCOMPARE(cell("F7").number, 200.0);
        QCOMPARE(cell("C8").number, -100.0);
        QCOMPARE(cell("B9").text, QStringLiteral("Кафе & бар <ok>"));
        QCOMPARE(cell("B10").text, QStringLiteral("  Кофе №4"));
        QCOMPARE(cell("B11").text, QStringLiteral("Такси"));
        QCOMPARE(cell("E11").formula, QStringLiteral("C11-D11"));
        QCOMPARE(cell("B12").text, QStringLiteral("Итого"));
        QCOMPARE(cell("C12").formula, QStringLiteral("SUM(C4:C11)"));
        QCOMPARE(cell("D12").formula, QStringLiteral("SUM(D4:D11)"));
        QCOMPARE(cell("F12").formula, QStringLiteral("SUM(F4:F11)"));
        QCOMPARE(cell("A14").text, QStringLiteral("Счет: Кошелек; {{Unknown}}"));
        QCOMPARE(book.lastRow(Sheet), 14);
        QCOMPARE(book.mergedCells(Sheet), QStringList({"A1:F1", "A14:C14"}));
        const auto names = book.definedNames();
        QCOMPARE(names.value(QStringLiteral("SourceRange")), QStringLiteral("'Отчет за период'!$A$4:$F$11"));
        QCOMPARE(names.value(QStringLiteral("DetailSource")), QStringLiteral("'Отчет за период'!$A$6:$F$10"));
        QCOMPARE(names.value(QStringLiteral("Print_Area")), QStringLiteral("'Отчет за период'!$A$1:$F$14"));

        // An empty table keeps its band once, fields empty, formulas whole.
        const XlsxBook blank = XlsxBook::read(empty);
        QCOMPARE(blank.cell(Sheet, QStringLiteral("A1")).text,
                 QStringLiteral("руб., отчет от 14 декабря 2026 г."));
        QVERIFY(blank.cell(Sheet, QStringLiteral("B4")).text.isEmpty());
        QCOMPARE(blank.cell(Sheet, QStringLiteral("C5")).formula, QStringLiteral("SUM(C4:C4)"));
        QCOMPARE(blank.cell(Sheet, QStringLiteral("A7")).text, QStringLiteral("Счет: Кошелек; {{Unknown}}"));

        // A real spreadsheet program opens both and computes the formulas.
        QVERIFY2(fixtures::officeToolsPresent(), "soffice and pdftotext come with scripts/install-deps");
        QString error;
        const auto csv = fixtures::convertToCsv({filled, empty}, &error);
        QVERIFY2(csv.contains(filled) && csv.contains(empty), qPrintable(error));
        const QList<QStringList> rows = csv.value(filled);
        QVERIFY(rows.size() >= 14);
        QCOMPARE(rows.at(0).value(0), QStringLiteral("руб., отчет от 14 декабря 2026 г."));
        QCOMPARE(rows.at(3).value(1), QStringLiteral("Зарплата"));
        QCOMPARE(rows.at(4).value(4), QStringLiteral("-230.25")); // =C5-D5
        QCOMPARE(rows.at(8).value(1), QStringLiteral("Кафе & бар <ok>"));
        QCOMPARE(rows.at(11).value(2), QStringLiteral("1,400.50")); // 1500.50 - 100
        QCOMPARE(rows.at(11).value(3), QStringLiteral("293.00"));   // 230.25 + 50 + 12.75
        // The receipt lines of every master: 30.25 + 200 + 50.
        QCOMPARE(rows.at(11).value(5), QStringLiteral("280.25"));
        QCOMPARE(rows.at(13).value(0), QStringLiteral("Счет: Кошелек; {{Unknown}}"));
        QCOMPARE(csv.value(empty).at(4).value(2), QStringLiteral("0.00"));
    }

    // A report of many rows is compressed in pieces while it is written,
    // each on its own thread; the pieces must join into one sheet and one
    // strings part that read back whole, in order, in our reader and in a
    // real spreadsheet program.
    void largeReportReadsBackWhole()
    {
        constexpr int Rows = 15000;
        const QString filler = QStringLiteral(" — покупка продуктов, хозяйственных товаров и прочего");
        ReportData data = fiveRows();
        data.table(QStringLiteral("Split"))->clear();
        auto &a = *data.table(QStringLiteral("A"));
        a.clear();
        for (int i = 1; i <= Rows; ++i)
            a.appendRow({i, QDateTime(QDate(2026, 1, 1).addDays(i % 365), QTime(12, 0)),
                         QString(QStringLiteral("Операция №%1").arg(i) + filler), double(i), QVariant()});
        QTemporaryDir dir;
        const QString templ = dir.filePath(QStringLiteral("Шаблон.xlsx"));
        const QString filled = dir.filePath(QStringLiteral("large.xlsx"));
        makeTemplate(templ);
        report::fillXlsxTemplate(templ, data, Bands, filled);

        const XlsxBook book = XlsxBook::read(filled);
        const auto cells = book.cells(Sheet);
        for (int i = 1; i <= Rows; ++i) {
            const QString row = QString::number(3 + i);
            const report::XlsxCellValue text = cells.value(QStringLiteral("B") + row);
            if (text.text != QStringLiteral("Операция №%1").arg(i) + filler ||
                cells.value(QStringLiteral("C") + row).number != i ||
                cells.value(QStringLiteral("E") + row).formula != QStringLiteral("C%1-D%1").arg(row))
                QFAIL(qPrintable(QStringLiteral("row %1 reads back as \"%2\"").arg(row, text.text)));
        }
        const QString totals = QString::number(4 + Rows);
        QCOMPARE(book.cell(Sheet, QStringLiteral("C") + totals).formula,
                 QStringLiteral("SUM(C4:C%1)").arg(3 + Rows));
        QCOMPARE(book.lastRow(Sheet), Rows + 6);

        QVERIFY2(fixtures::officeToolsPresent(), "soffice and pdftotext come with scripts/install-deps");
        QString error;
        const QList<QStringList> rows = fixtures::convertToCsv({filled}, &error).value(filled);
        QVERIFY2(rows.size() >= Rows + 4, qPrintable(error));
        QCOMPARE(rows.at(3 + Rows / 2).value(1), QStringLiteral("Операция №%1").arg(1 + Rows / 2) + filler);
        QCOMPARE(rows.at(3 + Rows).value(2), QStringLiteral("112,507,500.00")); // 1 + 2 + ... + 15000
    }

    // Rows filled while the workbook is written from them on another
    // thread, in an order other than the sheet's: the file is the one the
    // whole table gives, and it is written only once the filler calls the
    // rows final. Rows abandoned half-way leave no file.
    void rowsFilledWhileWritten()
    {
        constexpr int Rows = 4000;
        const auto rowOf = [](int i) {
            return QVariantList{i, QDateTime(QDate(2026, 1, 1).addDays(i % 365), QTime(12, 0)),
                                QStringLiteral("Операция №%1").arg(i % 700),
                                i % 3 ? QVariant(double(i)) : QVariant(), 0.5};
        };
        const auto parameters = [](ReportData &data) {
            data.setParameter(QStringLiteral("Title1"), QStringLiteral("отчет"));
            data.setParameter(QStringLiteral("RemDateStart"), -1250.5);
        };
        const QStringList columns{"ID", "DATE_M", "NOpText", "IN", "OUT"};
        QTemporaryDir dir;
        const QString templ = dir.filePath(QStringLiteral("Шаблон.xlsx"));
        makeTemplate(templ);
        ReportData whole;
        parameters(whole);
        auto &all = whole.addTable(QStringLiteral("A"), columns);
        for (int i = 0; i < Rows; ++i)
            all.appendRow(rowOf(i));
        const QString expected = dir.filePath(QStringLiteral("whole.xlsx"));
        report::fillXlsxTemplate(templ, whole, Bands, expected);

        for (const bool abandoned : {false, true}) {
            ReportData data;
            parameters(data);
            auto &table = data.addTable(QStringLiteral("A"), columns);
            QVariant *cells = table.expectRows(Rows);
            const QString out =
                dir.filePath(abandoned ? QStringLiteral("abandoned.xlsx") : QStringLiteral("streamed.xlsx"));
            std::exception_ptr failure;
            std::thread writer([&] {
                try {
                    report::fillXlsxTemplate(templ, data, Bands, out);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
            // Each block of a hundred rows back to front, with a pause
            // between blocks so that the writer comes to rows not filled yet
            // (the result must not depend on whether it does).
            for (int block = 0; block < Rows; block += 100) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (abandoned && block == Rows / 2)
                    break;
                for (int i = block + 99; i >= block; --i) {
                    const QVariantList values = rowOf(i);
                    std::copy(values.begin(), values.end(), cells + i * columns.size());
                    table.rowFilled(i);
                }
            }
            QVERIFY(!QFile::exists(out));
            if (abandoned)
                table.rowsAbandoned();
            else
                table.rowsComplete();
            writer.join();
            if (abandoned) {
                QVERIFY_THROWS_EXCEPTION(report::ReportCancelled, std::rethrow_exception(failure));
                QVERIFY(!QFile::exists(out));
                QVERIFY(!QFile::exists(out + QStringLiteral(".part")));
                continue;
            }
            QVERIFY(!failure);
            const auto made = report::xlsx::Package::read(out),
                       reference = report::xlsx::Package::read(expected);
            QCOMPARE(made.names(), reference.names());
            for (const QString &name : reference.names())
                QVERIFY2(made.member(name) == reference.member(name), qPrintable(name));
        }
    }

    void brokenTemplateIsRefusedAndNothingIsWritten()
    {
        QTemporaryDir dir;
        const QString templ = dir.filePath(QStringLiteral("broken.xlsx"));
        QFile file(templ);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a zip");
        file.close();
        const QString out = dir.filePath(QStringLiteral("out.xlsx"));
        try {
            report::fillXlsxTemplate(templ, fiveRows(), Bands, out);
            QFAIL("a broken template must be refused");
        } catch (const report::ReportError &error) {
            QVERIFY(error.message().contains(QStringLiteral("поврежден")));
        }
        QVERIFY(!QFile::exists(out));
        QVERIFY(!QFile::exists(out + QStringLiteral(".part")));
    }

    // A template is read into memory whole; a small file that unpacks to
    // far more than it holds is refused before anything is allocated for it,
    // by the caps every archive the program reads answers to.
    void templateBombsAreRefused_data()
    {
        QTest::addColumn<int>("members");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("reason");
        // 16 MB of zeros in one member: packed about 1000 to 1, beyond 100.
        QTest::newRow("ratio") << 1 << (qint64(16) << 20) << QStringLiteral("сжат неправдоподобно");
        // 65 members of 8 MB each (small enough to pass the ratio cap one by
        // one): 520 MB together, beyond 512 MB.
        QTest::newRow("total") << 65 << (qint64(8) << 20) << QStringLiteral("слишком велики");
    }
    void templateBombsAreRefused()
    {
        QFETCH(int, members);
        QFETCH(qint64, size);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString templ = dir.filePath(QStringLiteral("bomb.xlsx"));
        makeTemplate(templ);
        addZeroMembers(templ, members, size);
        QVERIFY(QFileInfo(templ).size() < (qint64(4) << 20));
        const QString out = dir.filePath(QStringLiteral("out.xlsx"));
        try {
            report::fillXlsxTemplate(templ, fiveRows(), Bands, out);
            QFAIL("a template that unpacks beyond the caps must be refused");
        } catch (const report::ReportError &error) {
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
            QVERIFY(error.message().contains(templ));
        }
        QVERIFY(!QFile::exists(out));
    }
};

LEDGORA_TEST(TestXlsxTemplate)
#include "tst_xlsxtemplate.moc"
