#include "ColorNumbers.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "GridFooter.h"
#include "JournalGrid.h"
#include "JournalRules.h"
#include "MainContext.h"
#include "MainRefresh.h"
#include "TestRegistry.h"
#include "helper_mainfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMimeData>
#include <QTableView>
#include <QtTest>

// The journal grid over a real data folder: three rouble operations in
// March 2024 (income 1234.5 and 10, expense 2000.25).
class TestJournalGrid : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<MainFixture> f;
    std::unique_ptr<MainContext> context;
    std::unique_ptr<MainRefresh> refresh;
    std::unique_ptr<JournalGrid> grid;

    QString money(double value) { return QLocale().toString(value, 'f', 2); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<MainFixture>();
        f->addOperation(1, 1234.5, 0, 1, QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
        f->addOperation(1, 0, 2000.25, 1, QDateTime(QDate(2024, 3, 6), QTime(10, 0)));
        f->addOperation(1, 10, 0, 1, QDateTime(QDate(2024, 3, 7), QTime(10, 0)));
        context = std::make_unique<MainContext>();
        context->view.DateEdit1 = QDate(2024, 3, 1);
        context->view.DateEdit2 = QDate(2024, 3, 31);
        refresh = std::make_unique<MainRefresh>(*context, f->dm());
        QVERIFY(refresh->run());
        grid = std::make_unique<JournalGrid>(f->dm());
    }
    void cleanup()
    {
        grid.reset();
        refresh.reset();
        context.reset();
        f.reset();
    }

    void columnsInOrder()
    {
        const QStringList fields = JournalGrid::columnFields();
        QCOMPARE(fields.first(), QStringLiteral("PLAN_IND"));
        QCOMPARE(fields.indexOf(QStringLiteral("IN")) + 1, fields.indexOf(QStringLiteral("OUT")));
        for (const QString &field : fields) {
            const int column = grid->columnOf(field);
            QVERIFY2(column >= 0, qPrintable(field));
            QCOMPARE(grid->view()->isColumnHidden(column), JournalGrid::hiddenFields().contains(field));
        }
        QCOMPARE(grid->model()->rowCount(), 3);
    }

    // Hand sums: income 1244.50, expense 2000.25, balance -755.75 (red).
    void footerSums()
    {
        QCOMPARE(grid->footerText(QStringLiteral("IN")), money(1244.5) + QStringLiteral(" p."));
        QCOMPARE(grid->footerText(QStringLiteral("OUT")), money(2000.25) + QStringLiteral(" p."));
        QCOMPARE(grid->footerText(QStringLiteral("DateOnly")), QStringLiteral("3"));
        QCOMPARE(grid->footerText(QStringLiteral("ClientName_copy")),
                 QStringLiteral("баланс = ") + money(-755.75) + QStringLiteral("p."));
    }

    void selectionSums()
    {
        grid->setMultiSelect(true);
        grid->view()->clearSelection();
        auto *selection = grid->view()->selectionModel();
        selection->select(grid->model()->index(0, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->select(grid->model()->index(1, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(grid->selectionSum(QStringLiteral("IN")), 1234.5);
        QCOMPARE(grid->selectionSum(QStringLiteral("OUT")), 2000.25);
        QCOMPARE(grid->footerText(QStringLiteral("DateOnly")), QStringLiteral("2"));
        QCOMPARE(grid->footerText(QStringLiteral("IN")), money(1234.5) + QStringLiteral(" p."));
        grid->invertSelection();
        QCOMPARE(grid->selectedRows(), (QList<int>{2}));
        QCOMPARE(grid->footerText(QStringLiteral("IN")), money(10) + QStringLiteral(" p."));
    }

    // Numbers leave without thousands separators, '.' as the point.
    void copyText()
    {
        grid->setMultiSelect(true);
        grid->selectAll();
        const QStringList lines = grid->copyText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4); // header + 3 rows
        const QStringList header = lines.first().split(QLatin1Char('\t'));
        const int in = header.indexOf(
            grid->model()->headerData(grid->columnOf(QStringLiteral("IN")), Qt::Horizontal).toString());
        const int out = header.indexOf(
            grid->model()->headerData(grid->columnOf(QStringLiteral("OUT")), Qt::Horizontal).toString());
        QVERIFY(in >= 0 && out >= 0);
        QCOMPARE(lines[1].split(QLatin1Char('\t'))[in], QStringLiteral("1234.50"));
        QCOMPARE(lines[2].split(QLatin1Char('\t'))[out], QStringLiteral("2000.25"));
        QCOMPARE(lines[2].split(QLatin1Char('\t'))[in], QString());
        grid->copyToClipboard();
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        if (mime && mime->hasText()) // the offscreen clipboard may be absent
            QVERIFY(mime->text().contains(QStringLiteral("1234.50")));
    }

    void copyNumber_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("thousands") << QVariant(1234567.891) << 2 << QStringLiteral("1234567.89");
        QTest::newRow("negative") << QVariant(-1500.0) << 2 << QStringLiteral("-1500.00");
        QTest::newRow("empty") << QVariant() << 2 << QString();
        QTest::newRow("rate") << QVariant(73.25) << -4 << QStringLiteral("73.25");
        QTest::newRow("whole rate") << QVariant(1.0) << -4 << QStringLiteral("1");
    }
    void copyNumber()
    {
        QFETCH(QVariant, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(journalrules::CopyNumber(value, decimals), text);
    }

    void copyHtmlEscapes()
    {
        QCOMPARE(journalrules::CopyHtml({QStringLiteral("a")}, {{QStringLiteral("<b>&")}}),
                 QStringLiteral("<table><tr><th>a</th></tr><tr><td>&lt;b&gt;&amp;</td></tr></table>"));
        QCOMPARE(journalrules::CopyText({}, {{QStringLiteral("x\ty"), QStringLiteral("z")}}),
                 QStringLiteral("x y\tz\n"));
    }

    void rowColours_data()
    {
        QTest::addColumn<bool>("planned");
        QTest::addColumn<int>("image");
        QTest::addColumn<qint64>("background");
        QTest::addColumn<qint64>("font");
        QTest::addColumn<QColor>("wantBackground");
        const qint64 window = tcolor::clWindow;
        const qint64 text = tcolor::clWindowText;
        QTest::newRow("income, plain article") << false << 1 << window << text << toQColor(tcolor::clInfoBk);
        QTest::newRow("transfer") << false << 3 << window << text << QColor(237, 241, 250);
        QTest::newRow("expense") << false << 2 << window << text << QColor(Qt::white);
        QTest::newRow("article colour wins")
            << false << 1 << qint64(tcolor::clRed) << text << QColor(Qt::red);
        QTest::newRow("equal colours")
            << false << 2 << qint64(tcolor::clBlue) << qint64(tcolor::clBlue) << toQColor(tcolor::clBtnFace);
    }
    void rowColours()
    {
        QFETCH(bool, planned);
        QFETCH(int, image);
        QFETCH(qint64, background);
        QFETCH(qint64, font);
        QFETCH(QColor, wantBackground);
        QCOMPARE(journalrules::RowCellColours(planned, image, background, font).background, wantBackground);
    }

    void dateColours_data()
    {
        QTest::addColumn<bool>("planned");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("font");
        const QDate today(2024, 3, 13); // a Wednesday
        QTest::newRow("planned yesterday")
            << true << today.addDays(-1) << QColor(Qt::red) << QColor(Qt::yellow);
        QTest::newRow("planned today") << true << today << QColor(Qt::yellow) << QColor(Qt::gray);
        QTest::newRow("past Saturday")
            << false << QDate(2024, 3, 9) << QColor(143, 137, 197) << QColor(Qt::white);
        QTest::newRow("future Saturday")
            << false << QDate(2024, 3, 16) << QColor(133, 77, 166) << QColor(Qt::white);
        QTest::newRow("past weekday") << false << QDate(2024, 3, 11) << QColor(Qt::gray) << QColor(Qt::white);
        QTest::newRow("today weekday") << false << today << QColor(96, 96, 96) << QColor(Qt::white);
    }
    void dateColours()
    {
        QFETCH(bool, planned);
        QFETCH(QDate, date);
        QFETCH(QColor, background);
        QFETCH(QColor, font);
        const journalrules::CellColours c = journalrules::DateCellColours(planned, date, QDate(2024, 3, 13));
        QCOMPARE(c.background, background);
        QCOMPARE(c.font, font);
    }

    void layoutSaveAndLoad()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Настройки.grid"));
        QHeaderView *header = grid->view()->horizontalHeader();
        const int memo = grid->columnOf(QStringLiteral("MEMO"));
        const int year = grid->columnOf(QStringLiteral("fYear"));
        header->resizeSection(memo, 77);
        grid->view()->setColumnHidden(year, false);
        header->moveSection(header->visualIndex(memo), 0);
        grid->saveLayout(path);

        JournalGrid other(f->dm());
        QVERIFY(other.view()->isColumnHidden(year));
        QVERIFY(other.loadLayout(path));
        QCOMPARE(other.view()->horizontalHeader()->sectionSize(memo), 77);
        QVERIFY(!other.view()->isColumnHidden(year));
        QCOMPARE(other.view()->horizontalHeader()->logicalIndex(0), memo);

        // Back to the factory layout; without "Default.dat" nothing changes.
        QVERIFY(!other.resetToFactory(dir.filePath(QStringLiteral("Default.dat"))));
        QVERIFY(!other.view()->isColumnHidden(year));
        JournalGrid fresh(f->dm());
        fresh.saveLayout(dir.filePath(QStringLiteral("Default.dat")));
        QVERIFY(other.resetToFactory(dir.filePath(QStringLiteral("Default.dat"))));
        QVERIFY(other.view()->isColumnHidden(year));
        QVERIFY(!other.loadLayout(dir.filePath(QStringLiteral("missing.grid"))));
    }
};

LEDGORA_TEST(TestJournalGrid)
#include "tst_journalgrid.moc"
