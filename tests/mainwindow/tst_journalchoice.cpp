// Choosing an article in the articles panel or a client in the filter strip,
// or ticking "с "Напоминанием"", over "Мои счета" (every account named in the
// filter), finds the journal's rows, its count and its footer sums through
// the index the article or the client leads (or the one of the reminders), never through the account index,
// which names every row of the book there and has each one looked up (seconds at a million rows).
#include "ArticlesPanel.h"
#include "DataModule.h"
#include "FormatFloat.h"
#include "JournalGrid.h"
#include "Main.h"
#include "MainFilterStrip.h"
#include "TestRegistry.h"
#include "TreeComboBox.h"
#include "TreeDragView.h"
#include "helper_mainfixture.h"

#include <QSet>
#include <QTreeView>
#include <QtTest>

namespace {

// 240 operations spread over both accounts, three articles (21 and 23 in
// the folder 20) and three clients (31 and 32 in the folder 30), some
// incomes, some in dollars at a stored rate, every second with a reminder.
void addChoiceBook(MainFixture &f)
{
    f.addAccount(3, QStringLiteral("Карта"), false, 2, 1, 0);
    f.addArticle(20, true, 3);
    f.addArticle(21, false, 20);
    f.addArticle(23, false, 20);
    for (const auto &[id, folder, parent] : {std::tuple{30, true, 0}, {31, false, 30}, {32, false, 30}})
        f.exec(QStringLiteral("INSERT INTO \"NOpClient\" (\"ID_CLIENT_NOP\", \"Name\", \"ISFOLDER\", "
                              "\"ID_PARENT\", \"SysTag1\") VALUES (?, ?, ?, ?, 0)"),
               {id, QStringLiteral("клиент %1").arg(id), folder ? QStringLiteral("F") : QStringLiteral("T"),
                parent});
    f.setRate(2, 90.3333);
    for (int i = 0; i < 240; ++i) {
        const bool income = i % 7 == 0;
        f.addOperation(i % 2 == 0 ? 1 : 3, income ? 10.5 + i : 0, income ? 0 : 1.25 + i % 50,
                       i % 5 == 0 ? 2 : 1, QDateTime(QDate(2024, 1 + i % 12, 1 + i % 28), QTime(9, 0)), 0,
                       QList<int>{21, 23, 4}[i % 3], QList<int>{31, 32, 1}[(i / 3) % 3]);
    }
    f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"Curs\" = 90.3333 WHERE \"Valuta\" = 2"));
    f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"Complete\" = (\"ID_NOP_M\" % 2 = 0)"));
}

QModelIndex itemNamed(QAbstractItemModel *model, const QString &text)
{
    const QModelIndexList found =
        model->match(model->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

} // namespace

class TestJournalChoice : public QObject {
    Q_OBJECT

private slots:
    void choiceReadsThroughItsOwnIndex_data()
    {
        // "panel": the articles panel; "box": the client box; "reminder": the
        // switch "с "Напоминанием"".
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("item");      // the item chosen
        QTest::addColumn<QString>("condition"); // what it selects, over both accounts
        QTest::addColumn<QString>("index");
        QTest::newRow("article") << "panel"
                                 << "статья 21"
                                 << "\"ID_NOP\" = 21"
                                 << "NOpM.ArticleIndex";
        QTest::newRow("article folder") << "panel"
                                        << "статья 20"
                                        << "\"ID_NOP\" IN (21, 23)"
                                        << "NOpM.ArticleIndex";
        QTest::newRow("client") << "box"
                                << "клиент 31"
                                << "\"CLIENT\" = 31"
                                << "NOpM.ClientIndex";
        QTest::newRow("client folder") << "box"
                                       << "клиент 30"
                                       << "\"CLIENT\" IN (31, 32)"
                                       << "NOpM.ClientIndex";
        QTest::newRow("with a reminder") << "reminder"
                                         << "с \"Напоминанием\""
                                         << "\"Complete\" = 1"
                                         << "NOpM.ReminderIndex";
    }
    void choiceReadsThroughItsOwnIndex()
    {
        QFETCH(QString, where);
        QFETCH(QString, item);
        QFETCH(QString, condition);
        QFETCH(QString, index);
        MainFixture f;
        addChoiceBook(f);
        f.reloadAll();
        TDM &dm = f.dm();
        dm.Query1->setFetchOnDemand(20);
        QTemporaryDir iniDir;
        const std::unique_ptr<TfmMain> opened = wholeBookWindow(dm, iniDir);
        QVERIFY(opened);
        TfmMain &window = *opened;
        MainFilterStrip &strip = *window.filterStrip();

        // Every statement run while the choice is made.
        StatementsRun statements(dm.database());
        if (where == QLatin1String("panel")) {
            QTreeView *tree = window.articlesPanel()->DBTreeCL;
            tree->expandAll();
            const QModelIndex chosen = itemNamed(tree->model(), item);
            QVERIFY(chosen.isValid());
            tree->scrollTo(chosen);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(chosen).center());
        } else if (where == QLatin1String("reminder")) {
            QCOMPARE(strip.CheckBox1->text(), item);
            QTest::mouseClick(strip.CheckBox1, Qt::LeftButton, {}, QPoint(6, strip.CheckBox1->height() / 2));
            QVERIFY(strip.CheckBox1->isChecked());
        } else {
            strip.clList->setFoldersSelectable(true);
            QVERIFY(chooseInTreeBox(*strip.clList, item));
        }
        QCoreApplication::processEvents();
        statements.stop();

        // What the user sees: the rows, their count and their sums.
        const QString mine =
            QStringLiteral("FROM \"NOpM\" WHERE %1 AND \"Schet\" IN (1, 3) AND \"DATE_M\" IS NOT NULL")
                .arg(condition);
        const int rows = f.scalar(QStringLiteral("SELECT COUNT(*) ") + mine).toInt();
        QVERIFY(rows > 20);
        QCOMPARE(dm.Query1->recordCount(), rows);
        JournalGrid &grid = *window.journalGrid();
        QCOMPARE(grid.footerText(QStringLiteral("DateOnly")), QString::number(rows));
        const double out =
            f.scalar(QStringLiteral("SELECT TOTAL(ROUND(\"OUT\" * \"Curs\", 2)) ") + mine).toDouble();
        QCOMPARE(grid.footerText(QStringLiteral("OUT")), formatFloat(out, QStringLiteral(",0.00")));

        // How the engine found them: every statement over the journal's
        // filter goes through the chosen item's index.
        const QList<std::pair<QString, QString>> plans = journalFilterPlans(dm, statements.texts());
        for (const auto &[sql, plan] : plans) {
            QVERIFY2(plan.contains(index), qPrintable(sql + QLatin1Char('\n') + plan));
            QVERIFY2(!plan.contains(QLatin1String("SchetIndex")), qPrintable(sql + QLatin1Char('\n') + plan));
        }
        // The page, and the count and the footer sums where the kept sums
        // do not answer them less the rows outside.
        QVERIFY(!plans.isEmpty());
    }
};

LEDGORA_TEST(TestJournalChoice)
#include "tst_journalchoice.moc"
