// A project chosen in the project box over the whole book: the journal finds
// its rows, count and footer sums through the index of the fewer rows, the
// project's or the accounts', reads their amounts once for the count and the
// footer, and shows the same rows in the same order as the plain filter. With one account chosen the engine
// on its own walks the account's index for the journal's order and looks up every operation of the account
// for the few of the project.
#include "DataModule.h"
#include "FormatFloat.h"
#include "JournalGrid.h"
#include "Main.h"
#include "MainFilterStrip.h"
#include "TestRegistry.h"
#include "TreeComboBox.h"
#include "helper_mainfixture.h"

#include <QHeaderView>
#include <QTreeView>
#include <QtTest>

namespace {

bool clickToSortByExpense(JournalGrid &grid)
{
    QHeaderView *header = grid.view()->header();
    const int out = grid.columnOf(QStringLiteral("OUT"));
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(out) + header->sectionSize(out) / 2, header->height() / 2));
    QCoreApplication::processEvents();
    return header->sortIndicatorSection() == out;
}

// 24,000 operations, two on each day: 23,700 on "Основной счет" (1), 300
// on "Карта" (3). "Ремонт" (100) holds 170 of them, 160 on the main
// account; "Дача" (101) 5,090, 290 on the card. Incomes now and then.
void addBook(MainFixture &f)
{
    f.addAccount(3, QStringLiteral("Карта"), false, 2, 1, 0);
    for (const auto &[id, name] : {std::pair{100, "Ремонт"}, std::pair{101, "Дача"}})
        f.exec(QStringLiteral("INSERT INTO \"Dolg\" (\"Id_Dolg\", \"Dolg_Text_Thema\", \"ISFOLDER\", "
                              "\"ID_PARENT\", \"Dolg_State\", \"Dolg_id_Currency\", \"Dolg_Type\", "
                              "\"SUM_Value\", \"Dolg_Cur_Rate\") VALUES (?, ?, 'T', 0, '0', 1, 0, 0, 1)"),
               {id, QString::fromUtf8(name)});
    f.exec(QStringLiteral(
        "INSERT INTO \"NOpM\" (\"ID_NOP\", \"IN\", \"OUT\", \"Valuta\", \"Curs\", \"PLAN_IND\", \"CLIENT\", "
        "\"DATE_M\", \"Schet\", \"SysTag1\") "
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 23999) "
        "SELECT 4, CASE WHEN i % 7 = 0 THEN 10.5 + i ELSE 0 END, CASE WHEN i % 7 = 0 THEN 0 ELSE 1.25 + i % "
        "50 "
        "END, 1, 1, 0, 1, strftime('%Y-%m-%d 09:00:00', '1995-01-01', '+' || (i / 2) || ' days'), "
        "CASE WHEN i % 80 = 1 THEN 3 ELSE 1 END, "
        "CASE WHEN i % 150 = 3 OR i % 2400 = 1 THEN 100 WHEN i % 5 = 2 OR i % 80 = 1 THEN 101 ELSE -1 END "
        "FROM n"));
}

} // namespace

class TestJournalProject : public QObject {
    Q_OBJECT

private slots:
    void projectReadsThroughTheFewerRows_data()
    {
        QTest::addColumn<int>("account"); // chosen in the account box; 2: "Мои счета"
        QTest::addColumn<QString>("accounts");
        QTest::addColumn<QString>("project"); // chosen in the project box
        QTest::addColumn<int>("projectId");
        QTest::addColumn<QString>("index");  // what every statement reads
        QTest::addColumn<QString>("unused"); // what none reads
        QTest::newRow("a small project, one account") << 1 << "1"
                                                      << "Ремонт" << 100 << "NOpM.ProjectIndex"
                                                      << "SchetIndex";
        QTest::newRow("a small project, my accounts") << 2 << "1, 3"
                                                      << "Ремонт" << 100 << "NOpM.ProjectIndex"
                                                      << "SchetIndex";
        QTest::newRow("a large project, a small account") << 3 << "3"
                                                          << "Дача" << 101 << "NOpM.SchetIndex"
                                                          << "ProjectIndex";
    }
    void projectReadsThroughTheFewerRows()
    {
        QFETCH(int, account);
        QFETCH(QString, accounts);
        QFETCH(QString, project);
        QFETCH(int, projectId);
        QFETCH(QString, index);
        QFETCH(QString, unused);
        MainFixture f;
        addBook(f);
        f.reloadAll();
        TDM &dm = f.dm();
        // Pages of 10 rows: the book is large beside them, as a million
        // operations are beside the grid's pages, and the project's rows
        // more than the grid reads.
        dm.Query1->setFetchOnDemand(10);
        QTemporaryDir iniDir;
        const std::unique_ptr<TfmMain> opened = wholeBookWindow(dm, iniDir);
        QVERIFY(opened);
        TfmMain &window = *opened;
        MainFilterStrip &strip = *window.filterStrip();
        Q_EMIT strip.shList->keyChosen(account);

        // Every statement run while the project is chosen, the journal sorted
        // and its rows read.
        StatementsRun statements(dm.database());
        QVERIFY(chooseInTreeBox(*strip.prList, project));
        QCoreApplication::processEvents();
        JournalGrid &grid = *window.journalGrid();
        const QStringList footers{grid.footerText(QStringLiteral("DateOnly")),
                                  grid.footerText(QStringLiteral("IN")),
                                  grid.footerText(QStringLiteral("OUT"))};
        // A later click in that state: "Расход" clicked to sort by it.
        QVERIFY(clickToSortByExpense(grid));
        QList<qint64> shown;
        for (dm.Query1->first(); !dm.Query1->eof(); dm.Query1->next())
            shown << dm.Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
        statements.stop();

        // What the user sees: the plain filter's rows in the journal's
        // order, their count and their sums.
        const QString mine = QStringLiteral("FROM \"NOpM\" WHERE \"SysTag1\" = %1 AND \"Schet\" IN (%2)")
                                 .arg(projectId)
                                 .arg(accounts);
        QList<qint64> expected;
        db::Statement rows(dm.database(), QStringLiteral("SELECT \"ID_NOP_M\" ") + mine +
                                              QStringLiteral(" ORDER BY \"DATE_M\", \"CLIENT\", rowid"));
        while (rows.step())
            expected << rows.int64(0);
        QVERIFY(expected.size() > 100);
        QCOMPARE(shown, expected);
        QCOMPARE(footers[0], QString::number(expected.size()));
        for (const int side : {1, 2}) {
            const double sum = f.scalar(QStringLiteral("SELECT TOTAL(ROUND(\"%1\" * \"Curs\", 2)) ")
                                            .arg(side == 1 ? QStringLiteral("IN") : QStringLiteral("OUT")) +
                                        mine)
                                   .toDouble();
            QCOMPARE(footers[side], formatFloat(sum, QStringLiteral(",0.00")));
        }

        // How the engine found them: every statement over the journal's
        // filter reads the fewer rows through their own index.
        const QList<std::pair<QString, QString>> plans = journalFilterPlans(dm, statements.texts());
        for (const auto &[sql, plan] : plans) {
            QVERIFY2(plan.contains(index), qPrintable(sql + QLatin1Char('\n') + plan));
            QVERIFY2(!plan.contains(unused), qPrintable(sql + QLatin1Char('\n') + plan));
            // The count comes with the footer's one read of the amounts,
            // not from a pass of its own over the same rows.
            QVERIFY2(!sql.startsWith(QLatin1String("SELECT COUNT(*)")), qPrintable(sql));
        }
        // The one read of the amounts (the count, the footer sums and the
        // rows' order, whose ids the pages are then read by) and the sort's
        // pass.
        QVERIFY2(plans.size() >= 2, qPrintable(QString::number(plans.size())));
    }
};

LEDGORA_TEST(TestJournalProject)
#include "tst_journalproject.moc"
