// The journal's footer in a display currency other than the base one, over
// "Мои счета" and the whole book: each row's base amount is divided by the
// display rate and rounded again, so the footer is the sum of those rounded
// figures, not the base sum divided. Once the currency is chosen, the clicks
// after it (an article folder, every article again, the reminders on and
// off) answer the footer without reading the rows of the book again, also
// after a write.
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

#include <QCheckBox>
#include <QComboBox>
#include <QTreeView>
#include <QtTest>
#include <cmath>
#include <sqlite3.h>

namespace displaysums {

// The book: 1200 operations over accounts 1 and 3, 40 expense articles under
// "Расходы" and one income article, every third row in dollars at a stored
// 90.3333, every fifth with a reminder.
constexpr int Rows = 1200;
constexpr double DollarRate = 3.0; // the display currency's rate today

double round2(double x)
{
    return std::floor(x * 100 + 0.5) / 100;
}

struct Row {
    bool income;
    double amount;
    double rate;
    bool reminder;
    int month; // of 2024
};

Row rowAt(int i)
{
    const bool income = i % 10 == 0;
    return {income, income ? 100.07 + i : 1.0 + (i % 9) * 0.01, i % 3 == 0 ? 90.3333 : 1.0, i % 5 == 0,
            1 + i % 12};
}

// The footer's income and expense of the rows `keep` keeps, each row's
// figure rounded in the display currency by hand.
std::pair<double, double> shownSums(const std::function<bool(const Row &)> &keep)
{
    double in = 0, out = 0;
    for (int i = 0; i < Rows; ++i) {
        const Row row = rowAt(i);
        if (!keep(row))
            continue;
        (row.income ? in : out) += round2(round2(row.amount * row.rate) / DollarRate);
    }
    return {round2(in), round2(out)};
}

// The book above, with the dollar's rate of today.
void fillBook(MainFixture &f)
{
    f.addAccount(3, QStringLiteral("Карта"), false, 2, 1, 0);
    for (int id = 30; id < 70; ++id)
        f.addArticle(id, false, 3);
    f.addArticle(80, false, 2);
    f.exec(QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Date\", \"Curs\") VALUES (2, ?, ?)"),
           {QDate(2020, 1, 1), DollarRate});
    db::Transaction written(f.database());
    for (int i = 0; i < Rows; ++i) {
        const Row row = rowAt(i);
        const qint64 id = f.addOperation(i % 2 == 0 ? 1 : 3, row.income ? row.amount : 0,
                                         row.income ? 0 : row.amount, row.rate == 1.0 ? 1 : 2,
                                         QDateTime(QDate(2024, row.month, 1 + i % 28), QTime(9, 0)), 0,
                                         row.income ? 80 : 30 + i % 40);
        f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"Curs\" = ?, \"Complete\" = ? WHERE \"ID_NOP_M\" = ?"),
               {row.rate, row.reminder ? 1 : 0, id});
    }
    written.commit();
}

QModelIndex articleItem(QAbstractItemModel *model, const QString &text)
{
    const QModelIndexList found =
        model->match(model->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

// The footer's income, expense and balance in dollars.
void showsSums(JournalGrid &grid, const std::pair<double, double> &sums)
{
    QCOMPARE(grid.footerText(QStringLiteral("IN")), formatFloat(sums.first, QStringLiteral(",0.00")));
    QCOMPARE(grid.footerText(QStringLiteral("OUT")), formatFloat(sums.second, QStringLiteral(",0.00")));
    QCOMPARE(grid.footerText(QStringLiteral("ClientName_copy")),
             formatFloat(round2(sums.first - sums.second), QStringLiteral("'ост.= ',0.00' USD'")));
}

// Rows the engine hands back from the operations table while tracing, and
// the passes over the whole book, which the engine makes handing back none.
struct OperationReads {
    qint64 rows = 0;
    qint64 bookPasses = 0;
    static int count(unsigned type, void *context, void *statement, void *)
    {
        auto *reads = static_cast<OperationReads *>(context);
        const QByteArray sql(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
        if (type == SQLITE_TRACE_ROW && sql.contains("FROM \"NOpM\""))
            ++reads->rows;
        if (type == SQLITE_TRACE_STMT && sql.contains("ledgora_group_rows") && !sql.contains(" WHERE "))
            ++reads->bookPasses;
        return 0;
    }
    // A click's reads: a few rows, no pass over the book.
    bool few() const { return rows < Rows / 2 && bookPasses == 0; }
};

// The book in the main window over "Мои счета" and the whole book, the
// operations' rows read counted from the first click on.
class DollarWindow {
public:
    DollarWindow()
        : window(f.dm(), MainOptions{false, false, iniDir.filePath(QStringLiteral("Ledgora.ini"))}),
          grid(*window.journalGrid()), strip(*window.filterStrip()),
          articles(*window.articlesPanel()->DBTreeCL)
    {
    }
    ~DollarWindow() { sqlite3_trace_v2(f.dm().database().handle(), 0, nullptr, nullptr); }
    DollarWindow(const DollarWindow &) = delete;
    DollarWindow &operator=(const DollarWindow &) = delete;

    // The window shown and the dollar chosen in the strip's currency box,
    // over the whole book or this month's period (none of the book's rows).
    // A journal of fewer whole-month rows than 500 is read row by row.
    void chooseDollar(bool wholeBook = true)
    {
        fillBook(f);
        f.reloadAll();
        f.dm().Query1->setFetchOnDemand(20);
        f.dm().EngineCountRows = 500;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (wholeBook)
            QVERIFY(showMyAccountsWholeBook(window));
        else
            Q_EMIT strip.shList->keyChosen(2); // "Мои счета", the period kept
        articles.expandAll();
        sqlite3_trace_v2(f.dm().database().handle(), SQLITE_TRACE_ROW | SQLITE_TRACE_STMT,
                         OperationReads::count, &reads);
        QComboBox *currency = strip.ComboBoxValuta2;
        currency->setFocus();
        QTest::keyClick(currency, Qt::Key_Down);
        QCOMPARE(currency->currentText(), QStringLiteral("USD"));
        QCoreApplication::processEvents();
    }
    void click(QWidget *where, const QPoint &at)
    {
        reads = {};
        QTest::mouseClick(where, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    void clickArticle(const QString &name)
    {
        const QModelIndex item = articleItem(articles.model(), name);
        QVERIFY(item.isValid());
        click(articles.viewport(), articles.visualRect(item).center());
    }
    void clickReminders() { click(strip.CheckBox1, QPoint(6, strip.CheckBox1->height() / 2)); }

    MainFixture f;
    QTemporaryDir iniDir;
    TfmMain window;
    JournalGrid &grid;
    MainFilterStrip &strip;
    QTreeView &articles;
    OperationReads reads;
};

bool every(const Row &)
{
    return true;
}

bool expense(const Row &row)
{
    return !row.income;
}

} // namespace displaysums

using namespace displaysums;

class TestJournalDisplaySums : public QObject {
    Q_OBJECT

private slots:
    void clicksInADisplayCurrencyReadTheBookOnce()
    {
        // Summed first and divided after, the expense would read otherwise.
        double baseExpense = 0;
        for (int i = 0; i < Rows; ++i) {
            if (const Row row = rowAt(i); !row.income)
                baseExpense += round2(row.amount * row.rate);
        }
        QVERIFY(round2(baseExpense / DollarRate) != shownSums(expense).second);

        // The dollar chosen: one pass over the book, whose rows the engine
        // hands to the pass where it holds them rather than back one by one.
        DollarWindow w;
        w.chooseDollar();
        showsSums(w.grid, shownSums(every));
        QCOMPARE(w.reads.bookPasses, 1);
        QVERIFY2(w.reads.rows < Rows / 2, qPrintable(QString::number(w.reads.rows)));

        // Each click after it reads a few rows, not the book: the incomes
        // outside "Расходы", the reminders, the journal's first page.
        w.clickArticle(QStringLiteral("Расходы"));
        showsSums(w.grid, shownSums(expense));
        QVERIFY2(w.reads.few(), qPrintable(QString::number(w.reads.rows)));
        w.clickArticle(QStringLiteral("Мои статьи"));
        showsSums(w.grid, shownSums(every));
        QVERIFY2(w.reads.few(), qPrintable(QString::number(w.reads.rows)));
        w.clickReminders();
        QVERIFY(w.strip.CheckBox1->isChecked());
        showsSums(w.grid, shownSums([](const Row &row) { return row.reminder; }));
        QVERIFY2(w.reads.few(), qPrintable(QString::number(w.reads.rows)));
        w.clickReminders();
        showsSums(w.grid, shownSums(every));
        QVERIFY2(w.reads.few(), qPrintable(QString::number(w.reads.rows)));
    }

    // A short journal in dollars (June's hundred rows) reads its own rows,
    // not the book; the whole book then passes over it once.
    void aShortJournalReadsItsOwnRows()
    {
        DollarWindow w;
        w.strip.DateEdit2->setDate(QDate(2024, 6, 30));
        w.strip.DateEdit1->setDate(QDate(2024, 6, 1));
        w.chooseDollar(false);
        QCOMPARE(w.f.dm().Query1->recordCount(), Rows / 12);
        showsSums(w.grid, shownSums([](const Row &row) { return row.month == 6; }));
        QVERIFY2(w.reads.few(), qPrintable(QString::number(w.reads.rows)));
        w.reads = {};
        for (QCheckBox *bound : {w.strip.cbDate1, w.strip.cbDate2})
            QTest::mouseClick(bound, Qt::LeftButton, {}, QPoint(6, bound->height() / 2));
        QCoreApplication::processEvents();
        QVERIFY(!w.strip.cbDate1->isChecked() && !w.strip.cbDate2->isChecked());
        showsSums(w.grid, shownSums(every));
        QCOMPARE(w.reads.bookPasses, 1);
    }

    // Writes since: an income of 100.01 (33.34 on top) added in June, moved
    // to July, then deleted. The footer follows each, and a click after it
    // sums again only the months the write changed.
    void writesAreSummedAgainByTheirMonths()
    {
        DollarWindow w;
        w.chooseDollar();
        const qint64 added =
            w.f.addOperation(1, 100.01, 0, 1, QDateTime(QDate(2024, 6, 1), QTime(9, 0)), 0, 80);
        const QDateTime july(QDate(2024, 7, 3), QTime(9, 0));
        const auto [in, out] = shownSums(every);
        const std::pair<QString, double> writes[] = {
            {QString(), 33.34},
            {QStringLiteral("UPDATE \"NOpM\" SET \"DATE_M\" = ? WHERE \"ID_NOP_M\" = ?"), 33.34},
            {QStringLiteral("DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), 0.0},
        };
        for (const auto &[write, extra] : writes) {
            if (write.startsWith(QLatin1String("UPDATE")))
                w.f.exec(write, {july, added});
            else if (!write.isEmpty())
                w.f.exec(write, {added});
            w.clickArticle(QStringLiteral("Расходы"));
            showsSums(w.grid, shownSums(expense));
            QVERIFY2(w.reads.few(), qPrintable(write));
            w.clickArticle(QStringLiteral("Мои статьи"));
            showsSums(w.grid, {round2(in + extra), out});
            QVERIFY2(w.reads.few(), qPrintable(write));
        }
    }
};

LEDGORA_TEST(TestJournalDisplaySums)
#include "tst_journaldisplaysums.moc"
