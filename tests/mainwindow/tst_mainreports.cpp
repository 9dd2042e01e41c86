// The main window's reports: titles, the transaction log on its edge cases
// (same moment, a planned row, a deep article, a missing article, a foreign
// currency), the workbook commands with the template checks, the HTML export
// and the grid print with a group row.
#include "AppPaths.h"
#include "DocumentPrinter.h"
#include "DocumentTemplate.h"
#include "GridPrinter.h"
#include "GroupingProxyModel.h"
#include "HomeLinks.h"
#include "JournalGrid.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainFilterStrip.h"
#include "MainPeriodFilters.h"
#include "MainReports.h"
#include "OfficeTools.h"
#include "PostingsTab.h"
#include "PreviewDialog.h"
#include "ProjectDeals.h"
#include "ProjectReports.h"
#include "ProjectsTab.h"
#include "ReportOutput.h"
#include "ReportRules.h"
#include "ScriptedPrompt.h"
#include "SelectReportUnit.h"
#include "Servis.h"
#include "SmallDisk.h"
#include "TablePages.h"
#include "TestRegistry.h"
#include "UrlOpener.h"
#include "WorkbookReport.h"
#include "XlsxReader.h"
#include "helper_mainfixture.h"
#include "uBudjet.h"
#include "uRaspisks.h"
#include "ufmCreditCalc.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTreeView>
#include <QtTest>

#include <sqlite3.h>

using ui::PromptButton;

namespace {

struct LogCase {
    qint64 a, b, planned, deep, missing, dollars, otherAccount;
};

// Account 10 "Кошелек" (opening 100 RUR) and the edge cases of the log;
// USD's current rate is 2 while its operation stored rate 1.
LogCase addLogCase(MainFixture &f)
{
    f.addAccount(10, QStringLiteral("Кошелек"), false, 0, 1, 100);
    f.setRate(2, 2);
    // Seven folders 100..106, the article 107 under the innermost.
    for (int id = 100; id <= 106; ++id)
        f.addArticle(id, true, id == 100 ? 0 : id - 1);
    f.addArticle(107, false, 106);
    LogCase c;
    const QDateTime noon(QDate(2026, 1, 10), QTime(12, 0));
    c.a = f.addOperation(10, 50, 0, 1, noon);
    c.b = f.addOperation(10, 0, 20, 1, noon);
    c.planned = f.addOperation(10, 0, 30, 1, QDateTime(QDate(2026, 1, 11), QTime(9, 0)), 1);
    c.deep = f.addOperation(10, 15, 0, 1, QDateTime(QDate(2026, 1, 12), QTime(10, 0)), 0, 107);
    c.missing = f.addOperation(10, 0, 5, 1, QDateTime(QDate(2026, 1, 13), QTime(10, 0)), 0, 9999);
    c.dollars = f.addOperation(10, 10, 0, 2, QDateTime(QDate(2026, 1, 14), QTime(10, 0)));
    c.otherAccount = f.addOperation(1, 1000, 0, 1, noon);
    f.reloadAll();
    f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"MEMO\" = ? WHERE \"ID_NOP_M\" = ?"),
           {QStringLiteral("<b>чек</b> & сдача"), c.a});
    return c;
}

} // namespace

class TestMainReports : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<MainFixture> f;
    std::unique_ptr<QTemporaryDir> iniDir;
    QStringList opened;

    std::unique_ptr<TfmMain> window()
    {
        auto w =
            std::make_unique<TfmMain>(f->dm(), MainOptions{false, false, iniDir->filePath("Ledgora.ini")});
        w->show();
        return w;
    }
    void showPeriod(TfmMain &w, int account)
    {
        w.view().DateEdit1 = QDate(2026, 1, 1);
        w.view().DateEdit2 = QDate(2026, 1, 31);
        w.filters().setAccountFilter(account);
        w.FilterChange(nullptr);
    }

private Q_SLOTS:
    void init()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        AppPaths::reset();
        AppPaths::ensureHome();
        f = std::make_unique<MainFixture>();
        iniDir = std::make_unique<QTemporaryDir>();
        opened.clear();
        report::openFileHook = [this](const QString &path) {
            opened << path;
            return true;
        };
    }
    void cleanup()
    {
        report::openFileHook = nullptr;
        f.reset();
        iniDir.reset();
    }

    void titles_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("longTitle");
        QTest::addColumn<QString>("longRange");
        QTest::addColumn<QString>("shortTitle");
        QTest::addColumn<QString>("shortRange");
        QTest::addColumn<QString>("statisticsTitle");
        QTest::addColumn<QString>("statisticsRange");
        QTest::newRow("month")
            << QDate(2026, 1, 1) << QDate(2026, 1, 31)
            << "руб., сводный отчет [Ивановы]  от  14 декабря 2026г."
            << " с  1 января 2026г. до 31 января 2026г."
            << "руб., отчет от 14 декабря 2026г., за отчетный период: с 01.01.2026  по  31.01.2026"
            << "Отчетный период: с01.01.2026  по  31.01.2026"
            // The project statistics: the text table's "от", "с" and "по" as they
            // are stored (a blank added on each side), nothing more.
            << "руб., статистика проектов [Ивановы] от 14 декабря 2026г."
            << " с 1 января 2026г.  по  31 января 2026г.";
        // "Все по счету": from the first operation to the last.
        QTest::newRow("all dates")
            << QDate(2019, 3, 7) << QDate(2026, 12, 14)
            << "руб., сводный отчет [Ивановы]  от  14 декабря 2026г."
            << " с  7 марта 2019г. до 14 декабря 2026г."
            << "руб., отчет от 14 декабря 2026г., за отчетный период: с 07.03.2019  по  14.12.2026"
            << "Отчетный период: с07.03.2019  по  14.12.2026"
            << "руб., статистика проектов [Ивановы] от 14 декабря 2026г."
            << " с 7 марта 2019г.  по  14 декабря 2026г.";
    }
    void titles()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, longTitle);
        QFETCH(QString, longRange);
        QFETCH(QString, shortTitle);
        QFETCH(QString, shortRange);
        QFETCH(QString, statisticsTitle);
        QFETCH(QString, statisticsRange);
        const reportrules::TitleInput input{QStringLiteral("руб."), QStringLiteral("Ивановы"),
                                            QDate(2026, 12, 14), start, end};
        QCOMPARE(reportrules::LongTitles(input).title1, longTitle);
        QCOMPARE(reportrules::LongTitles(input).dateRange, longRange);
        QCOMPARE(reportrules::ShortTitles(input).title1, shortTitle);
        QCOMPARE(reportrules::ShortTitles(input).dateRange, shortRange);
        const reportrules::Titles statistics =
            reportrules::ProjectStatisticsTitles(input, QStringLiteral("руб."));
        QCOMPARE(statistics.title1, statisticsTitle);
        QCOMPARE(statistics.dateRange, statisticsRange);
    }

    // A book without a family name: its titles show no empty brackets.
    void titlesWithoutAFamilyName()
    {
        const reportrules::TitleInput input{QStringLiteral("руб."), QString(), QDate(2026, 12, 14),
                                            QDate(2026, 1, 1), QDate(2026, 1, 31)};
        QCOMPARE(reportrules::LongTitles(input).title1,
                 QStringLiteral("руб., сводный отчет  от  14 декабря 2026г."));
        QCOMPARE(reportrules::ProjectStatisticsTitles(input, QStringLiteral("руб.")).title1,
                 QStringLiteral("руб., статистика проектов от 14 декабря 2026г."));
    }

    // The engine's steps in the statements that sum the operations table
    // while `work` runs: a pass over the book shows as steps per operation.
    int operationReadingSteps(const std::function<void()> &work)
    {
        int steps = 0;
        sqlite3_trace_v2(
            f->database().handle(), SQLITE_TRACE_PROFILE,
            [](unsigned, void *steps, void *statement, void *) {
                auto *handle = static_cast<sqlite3_stmt *>(statement);
                const QByteArray sql(sqlite3_sql(handle));
                if (sql.startsWith("SELECT TOTAL(") && sql.contains("FROM \"NOpM\""))
                    *static_cast<int *>(steps) += sqlite3_stmt_status(handle, SQLITE_STMTSTATUS_VM_STEP, 1);
                return 0;
            },
            &steps);
        work();
        sqlite3_trace_v2(f->database().handle(), 0, nullptr, nullptr);
        return steps;
    }

    void dealRateBalancesOfAMonth_data()
    {
        QTest::addColumn<bool>("oddDate");
        QTest::newRow("dates as the program writes them") << false;
        // A date stored in another form: the months cannot be trusted, every
        // operation is read, and the figures are the same.
        QTest::newRow("an odd date in the book") << true;
    }
    // The balances at the deals' own rates of a month in a book of earlier
    // months, each deal rounded to the kopeck as its journal row is: the
    // 3050 and 7050 USD below show as 149 643,67 and 345 944,20 (half a
    // kopeck lies below the stored product, which the engine's ROUND would
    // round up).
    void dealRateBalancesOfAMonth()
    {
        QFETCH(bool, oddDate);
        f->addAccount(10, QStringLiteral("Кошелек"), false, 0, 1, 100);
        const qint64 first = f->addOperation(10, 1, 0, 1, QDateTime(QDate(2025, 1, 1), QTime(9, 0)));
        for (int i = 1; i < 300; ++i)
            f->addOperation(10, 1, 0, 1, QDateTime(QDate(2025, 1 + i % 12, 1 + i % 28), QTime(9, 0)));
        const qint64 earlier = f->addOperation(10, 0, 3050, 2, QDateTime(QDate(2025, 12, 15), QTime(10, 0)));
        const qint64 income = f->addOperation(10, 50, 0, 1, QDateTime(QDate(2026, 1, 10), QTime(12, 0)));
        const qint64 expense = f->addOperation(10, 0, 7050, 2, QDateTime(QDate(2026, 1, 12), QTime(10, 0)));
        f->addOperation(10, 0, 30, 1, QDateTime(QDate(2026, 1, 13), QTime(9, 0)), 1); // planned
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"Curs\" = ? WHERE \"ID_NOP_M\" = ?"),
                {49.06349999999999, earlier});
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"Curs\" = ? WHERE \"ID_NOP_M\" = ?"),
                {49.07009999999999, expense});
        if (oddDate)
            f->exec(QStringLiteral(
                        "UPDATE \"NOpM\" SET \"DATE_M\" = '2025-01-01T09:00:00' WHERE \"ID_NOP_M\" = ?"),
                    {first});
        reportrules::PeriodBalances b;
        std::unique_ptr<reportrules::RunningBalance> log;
        const int steps = operationReadingSteps([&] {
            b = reportrules::PeriodBalancesOf(f->database(), 10, QDate(2026, 1, 1), QDate(2026, 1, 31), 1.0,
                                              reportrules::RateRule::Deal);
            log = std::make_unique<reportrules::RunningBalance>(
                f->database(), 10, reportrules::RateRule::Deal, QDateTime(QDate(2026, 1, 10), QTime(12, 0)));
        });
        // The months before come from the sums the book keeps: the month's
        // figures read fewer rows than the earlier months hold.
        if (!oddDate)
            QVERIFY2(steps < 300, qPrintable(QString::number(steps)));
        // 100 + 300 - 149 643,67 before the month; +50 - 345 944,20 in it.
        QCOMPARE(b.remDateStart, -149243.67);
        QCOMPARE(b.profit, 50.0);
        QCOMPARE(b.expense, 345944.2);
        QCOMPARE(b.remDateFinish, -495137.87);
        QCOMPARE(RoundDigits(log->after(QDateTime(QDate(2026, 1, 10), QTime(12, 0)), income), 2), -149193.67);
        QCOMPARE(RoundDigits(log->after(QDateTime(QDate(2026, 1, 12), QTime(10, 0)), expense), 2),
                 -495137.87);
    }

    void transactionLogEdgeCases()
    {
        const LogCase c = addLogCase(*f);
        auto w = window();
        showPeriod(*w, 10);
        report::ReportData data;
        const QList<int> rows = reportrules::RowsInViewOrder(*w->journalGrid()->proxy());
        try {
            reportrules::TransactionLogTable(data, QStringLiteral("A"), *f->dm().Query1, rows, f->database(),
                                             10, 1.0);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QCOMPARE(rows.size(), 6); // the other account's row is filtered out
        const report::ReportTable &log = reportrules::TransactionLogTable(
            data, QStringLiteral("A"), *f->dm().Query1, rows, f->database(), 10, 1.0);
        QHash<qint64, int> byId;
        for (int r = 0; r < log.rowCount(); ++r)
            byId.insert(log.value(r, QStringLiteral("id_rec")).toLongLong(), r);
        auto value = [&](qint64 id, const char *field) {
            return log.value(byId.value(id), QString::fromLatin1(field));
        };
        // Opening 100; +50 (a), -20 (b at the same moment, larger ID), the
        // planned -30 never counts, +15, -5, +10 USD at today's rate 2.
        QCOMPARE(value(c.a, "f_rem_transact").toDouble(), 150.0);
        QCOMPARE(value(c.b, "f_rem_transact").toDouble(), 130.0);
        QCOMPARE(value(c.planned, "f_rem_transact").toDouble(), 130.0);
        QCOMPARE(value(c.deep, "f_rem_transact").toDouble(), 145.0);
        QCOMPARE(value(c.missing, "f_rem_transact").toDouble(), 140.0);
        QCOMPARE(value(c.dollars, "f_rem_transact").toDouble(), 160.0);
        QCOMPARE(value(c.planned, "state_rec").toString(), QStringLiteral("Планируемая"));
        QCOMPARE(value(c.a, "state_rec").toString(), QStringLiteral("Проведено"));
        QCOMPARE(value(c.a, "type").toString(), QStringLiteral("ДОХОД"));
        QCOMPARE(value(c.b, "type").toString(), QStringLiteral("РАСХОД"));
        QCOMPARE(value(c.a, "txtQv").toString(), QStringLiteral("I"));
        // Seven parents: the five topmost folders, the nearest only as group.
        QCOMPARE(value(c.deep, "txtLevel1").toString(), QStringLiteral("статья 100"));
        QCOMPARE(value(c.deep, "txtLevel5").toString(), QStringLiteral("статья 104"));
        QCOMPARE(value(c.deep, "txtLevel_GroupArt").toString(), QStringLiteral("статья 106"));
        QCOMPARE(value(c.deep, "txtLevel_Article").toString(), QStringLiteral("статья 107"));
        QCOMPARE(value(c.deep, "GL").toInt(), 7);
        for (const char *level : {"txtLevel1", "txtLevel2", "txtLevel3", "txtLevel4", "txtLevel5"})
            QVERIFY(value(c.missing, level).toString().isEmpty());
        QCOMPARE(value(c.missing, "GL").toInt(), 5);
        QCOMPARE(value(c.a, "txtMemo").toString(), QStringLiteral("<b>чек</b> & сдача"));

        // With no account in the filter every account counts (opening
        // balances of the other accounts are 0): +1000 at noon on account 1,
        // written after a and b, so only its own balance includes it.
        const reportrules::RunningBalance all(f->database(), 0);
        QCOMPARE(all.after(QDateTime(QDate(2026, 1, 10), QTime(12, 0)), c.b), 130.0);
        QCOMPARE(all.after(QDateTime(QDate(2026, 1, 10), QTime(12, 0)), c.otherAccount), 1130.0);
        QCOMPARE(all.after(QDateTime(QDate(2026, 1, 10), QTime(11, 59, 59)), c.otherAccount), 100.0);
        // Read from noon on, the operations before it as one total; a row
        // asked for before noon has every operation read then.
        const reportrules::RunningBalance fromNoon(f->database(), 0, reportrules::RateRule::Current,
                                                   QDateTime(QDate(2026, 1, 10), QTime(12, 0)));
        QCOMPARE(fromNoon.after(QDateTime(QDate(2026, 1, 10), QTime(12, 0)), c.b), 130.0);
        QCOMPARE(fromNoon.after(QDateTime(QDate(2026, 1, 10), QTime(12, 0)), c.otherAccount), 1130.0);
        QCOMPARE(fromNoon.after(QDateTime(QDate(2026, 1, 31), QTime(0, 0)), c.otherAccount), 1160.0);
        QCOMPARE(fromNoon.after(QDateTime(QDate(2026, 1, 10), QTime(11, 59, 59)), c.otherAccount), 100.0);
        const reportrules::RunningBalance fromLater(f->database(), 0, reportrules::RateRule::Current,
                                                    QDateTime(QDate(2026, 1, 12), QTime(10, 0)));
        QCOMPARE(fromLater.after(QDateTime(QDate(2026, 1, 12), QTime(10, 0)), c.deep), 1145.0);
        QCOMPARE(fromLater.after(QDateTime(QDate(2026, 1, 10), QTime(12, 0)), c.b), 130.0);

        // The command writes the workbook through the template and opens it.
        // The journal shows each operation at its own rate (the 10 USD at
        // 1), and so does every figure of the log: the balance moves by 10
        // on that row, and the period's income is the rows' 50 + 15 + 10.
        ui::ScriptedPrompt prompt;
        prompt.answer(PromptButton::Yes);
        w->actions().action(QStringLiteral("aListTranzact"))->trigger();
        QCOMPARE(opened.size(), 1);
        const report::XlsxBook book = report::XlsxBook::read(opened.first());
        const QString sheet = QStringLiteral("Журнал");
        QCOMPARE(book.cell(sheet, QStringLiteral("A1")).text.left(13), QStringLiteral("RUR, отчет от"));
        QCOMPARE(book.cell(sheet, QStringLiteral("C5")).number, 100.0);  // RemDateStart
        QCOMPARE(book.cell(sheet, QStringLiteral("C8")).number, 150.0);  // RemDateFinish
        QCOMPARE(book.cell(sheet, QStringLiteral("C6")).number, 75.0);   // Profit: 50 + 15 + 10 USD at 1
        QCOMPARE(book.cell(sheet, QStringLiteral("C7")).number, 25.0);   // Expense: 20 + 5, the plan left out
        QCOMPARE(book.cell(sheet, QStringLiteral("Y11")).number, 150.0); // the first row's balance
        QCOMPARE(book.cell(sheet, QStringLiteral("Y16")).number, 150.0);
        // Each actual row moves the balance by its own income less expense.
        for (int row = 12; row <= 16; ++row) {
            const auto cell = [&](const char *column, int at) {
                return book.cell(sheet, QString::fromLatin1(column) + QString::number(at)).number;
            };
            if (book.cell(sheet, QStringLiteral("C%1").arg(row)).text == QStringLiteral("Планируемая"))
                continue;
            int previous = row - 1;
            while (book.cell(sheet, QStringLiteral("C%1").arg(previous)).text ==
                   QStringLiteral("Планируемая"))
                --previous;
            QCOMPARE(qRound64((cell("Y", row) - cell("Y", previous)) * 100),
                     qRound64((cell("W", row) - cell("X", row)) * 100));
        }
        QCOMPARE(book.cell(sheet, QStringLiteral("W17")).formula, QStringLiteral("SUM(W11:W16)"));
        QCOMPARE(book.definedNames().value(QStringLiteral("Pivot_SourceRange")),
                 QStringLiteral("'Данные'!$A$2:$AA$7"));

        // An empty journal: the parameters filled, the band once, empty.
        w->view().DateEdit1 = QDate(2030, 1, 1);
        w->view().DateEdit2 = QDate(2030, 1, 31);
        w->FilterChange(nullptr);
        QCOMPARE(f->dm().Query1->recordCount(), 0);
        prompt.answer(PromptButton::Yes);
        w->actions().action(QStringLiteral("aListTranzact"))->trigger();
        QCOMPARE(opened.size(), 2);
        const report::XlsxBook empty = report::XlsxBook::read(opened.last());
        QCOMPARE(empty.cell(sheet, QStringLiteral("C5")).number, 150.0); // RemDateStart
        QCOMPARE(empty.cell(sheet, QStringLiteral("C8")).number, 150.0); // RemDateFinish
        QVERIFY(empty.cell(sheet, QStringLiteral("Y11")).text.isEmpty());
        QCOMPARE(empty.cell(sheet, QStringLiteral("A12")).text, QStringLiteral("Итого"));

        // A moment stored in other forms than the program writes is placed
        // where the engine reads it.
        for (const char *stored : {"2026-01-10T12:00:00", "2026-01-10 12:00"}) {
            f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"DATE_M\" = ? WHERE \"ID_NOP_M\" = ?"),
                    {QString::fromLatin1(stored), c.otherAccount});
            const reportrules::RunningBalance odd(f->database(), 0);
            QCOMPARE(odd.after(QDateTime(QDate(2026, 1, 10), QTime(12, 0)), c.b), 130.0);
            QCOMPARE(odd.after(QDateTime(QDate(2026, 1, 10), QTime(12, 0)), c.otherAccount), 1130.0);
            // Such a moment may sort apart from its text: nothing is left
            // to a range of the date index then.
            const reportrules::RunningBalance oddFrom(f->database(), 0, reportrules::RateRule::Current,
                                                      QDateTime(QDate(2026, 1, 10), QTime(12, 0)));
            QCOMPARE(oddFrom.after(QDateTime(QDate(2026, 1, 10), QTime(12, 0)), c.b), 130.0);
            QCOMPARE(oddFrom.after(QDateTime(QDate(2026, 1, 10), QTime(12, 0)), c.otherAccount), 1130.0);
        }
    }

    void myReportItemsKeepTheirPathAndMissingTemplatesWriteNothing()
    {
        const QString folder = AppPaths::homeFile(QStringLiteral("My Report"));
        const QString odd = QDir(folder).filePath(QStringLiteral("Бюджет & план.v2.xlsx"));
        QVERIFY(QFile::copy(AppPaths::homeFile(QStringLiteral("My Report/Пример.xlsx")), odd));
        auto w = window();
        showPeriod(*w, 0);
        QAction *item = nullptr;
        for (QAction *candidate : w->reports().myReportItems()) {
            if (candidate->data().toString() == odd)
                item = candidate;
        }
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("Бюджет && план.v2. (отчет)"));
        QVERIFY(w->NReport->actions().contains(item));
        QVERIFY(w->reports().NReport_P->actions().contains(item));

        ui::ScriptedPrompt prompt;
        prompt.answer(PromptButton::Yes);
        item->trigger();
        QCOMPARE(opened.size(), 1);
        QVERIFY(QFileInfo(opened.first()).fileName().startsWith(QStringLiteral("Бюджет & план.v2 ")));

        // No program on the desktop takes the workbook: the user is told so
        // and where the file lies, and the file stays.
        report::openFileHook = [this](const QString &path) {
            opened << path;
            return false;
        };
        prompt.answer(PromptButton::Yes);
        item->trigger();
        QCOMPARE(opened.size(), 2);
        QVERIFY(QFileInfo::exists(opened.last()));
        QCOMPARE(prompt.requests().last().text, UrlOpener::noOpenerText(opened.last()));
        QVERIFY(prompt.requests().last().text.contains(QDir::toNativeSeparators(opened.last())));
        opened.removeLast();
        report::openFileHook = [this](const QString &path) {
            opened << path;
            return true;
        };

        // A template gone since the menu was built: the message, no file.
        QVERIFY(QFile::remove(odd));
        const int before = int(QDir(workbook::reportsFolder()).entryList(QDir::Files).size());
        prompt.answer(PromptButton::Yes);
        item->trigger();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(prompt.requests().last().text, workbook::missingTemplateMessage(odd));
        QCOMPARE(int(QDir(workbook::reportsFolder()).entryList(QDir::Files).size()), before);

        // Declining the question changes nothing either.
        prompt.answer(PromptButton::No);
        w->actions().action(QStringLiteral("aToExcel"))->trigger();
        QCOMPARE(opened.size(), 1);

        // The short report checks its template too.
        QVERIFY(QFile::remove(AppPaths::homeFile(QStringLiteral("Template/Отчет.html"))));
        w->reports().selectReportRunner = [](TfmSelectReport &) { return int(QDialog::Accepted); };
        w->actions().action(QStringLiteral("aPrint"))->trigger();
        QVERIFY(prompt.requests().last().text.contains(QStringLiteral("Отчет.html")));
        QVERIFY(prompt.requests().last().text.contains(tx::lg_FileTemplateNotExist()));
    }

    // The reports folder of the home turned into a link, to a folder of the
    // user's or to nothing: a report chosen from the menu is refused with
    // the reason, and nothing is written where the link points.
    void reportsFolderThroughALinkIsRefused_data()
    {
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("link to a folder") << true;
        QTest::newRow("link to nothing") << false;
    }

    void reportsFolderThroughALinkIsRefused()
    {
        QFETCH(bool, targetExists);
        QTemporaryDir elsewhere;
        const QString target = targetExists ? elsewhere.path() : elsewhere.filePath(QStringLiteral("gone"));
        const QString folder = workbook::reportsFolder();
        QDir(folder).removeRecursively();
        QVERIFY(QFile::link(target, folder));
        const auto unlink = qScopeGuard([&folder] { QFile::remove(folder); });
        auto w = window();
        showPeriod(*w, 0);
        QAction *item = nullptr;
        for (QAction *candidate : w->NReport->actions())
            if (candidate->text() == QStringLiteral("Пример. (отчет)"))
                item = candidate;
        QVERIFY(item);
        ui::ScriptedPrompt prompt;
        prompt.answer(PromptButton::Yes);
        item->trigger();
        QVERIFY(opened.isEmpty());
        QVERIFY(!prompt.requests().isEmpty());
        QVERIFY2(prompt.requests().last().text.contains(homelinks::refusalText(folder)),
                 qPrintable(prompt.requests().last().text));
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void summaryReportOpensInLibreOfficeAndShortReportPreviews()
    {
        addLogCase(*f);
        auto w = window();
        showPeriod(*w, 10);
        ui::ScriptedPrompt prompt;
        prompt.answer(PromptButton::Yes);
        w->actions().action(QStringLiteral("aToExcel"))->trigger();
        QCOMPARE(opened.size(), 1);
        const QString csvSheet = opened.first();
        QString error;
        const auto csv = fixtures::convertToCsv({csvSheet}, &error);
        QVERIFY2(csv.contains(csvSheet), qPrintable(error));
        const QList<QStringList> rows = csv.value(csvSheet);
        // Title, range, account line, blank, four balances, blank, header,
        // six journal rows, totals.
        QVERIFY(rows.at(0).value(0).contains(QStringLiteral("сводный отчет")));
        QCOMPARE(rows.at(4).value(2), QStringLiteral("100.00")); // RemDateStart
        QCOMPARE(rows.at(7).value(2), QStringLiteral("150.00")); // RemDateFinish
        // The journal's amounts at their stored rates: 50 + 15 + 10 USD at 1;
        // 20 + 30 (the planned row is in the journal) + 5. The period's
        // income above them is at the same rates: 75.
        QCOMPARE(rows.at(16).value(8), QStringLiteral("75.00"));
        QCOMPARE(rows.at(16).value(9), QStringLiteral("55.00"));
        QCOMPARE(rows.at(5).value(2), QStringLiteral("75.00"));

        // With the journal's totals at today's rates the rows show the 10
        // USD as 20, and the header follows: income 85, balance 160.
        f->exec(QStringLiteral("UPDATE \"Family\" SET \"TagSys2\" = 1"));
        f->reloadAll();
        w->FilterChange(nullptr);
        prompt.answer(PromptButton::Yes);
        w->actions().action(QStringLiteral("aToExcel"))->trigger();
        QCOMPARE(opened.size(), 2);
        const auto today = fixtures::convertToCsv({opened.last()}, &error).value(opened.last());
        QCOMPARE(today.at(5).value(2), QStringLiteral("85.00"));
        QCOMPARE(today.at(7).value(2), QStringLiteral("160.00"));
        QCOMPARE(today.at(16).value(8), QStringLiteral("85.00"));
        opened.removeLast();

        // The short report: the preview shows two currency treatments.
        int previews = 0;
        QStringList captions;
        w->previewRunner = [&](report::PreviewDialog &dialog) {
            ++previews;
            captions << dialog.windowTitle();
        };
        w->reports().selectReportRunner = [](TfmSelectReport &dialog) {
            dialog.setItemIndex(1);
            return int(QDialog::Accepted);
        };
        w->actions().action(QStringLiteral("aPrint"))->trigger();
        QCOMPARE(previews, 1);
    }

    // "Краткий отчет" from its menu command prints table pages: the first
    // page shows the journal's rows in the journal's order, the last the
    // totals at today's rates (10 USD at 2) on the last page.
    void shortReportPagesShowTheJournalsRows()
    {
        // The shipped template (an earlier case writes one of its own).
        const QString shortTemplate =
            reportrules::DocumentTemplatePath(AppPaths::home(), tx::lg_TemplateQRepFile1());
        QFile::remove(shortTemplate);
        QVERIFY(QFile::copy(AppPaths::shareDir() + QStringLiteral("/Template/") +
                                QFileInfo(shortTemplate).fileName(),
                            shortTemplate));
        addLogCase(*f);
        for (int i = 1; i <= 100; ++i)
            f->addOperation(10, 0, 100 + i, 1, QDateTime(QDate(2026, 1, 20), QTime(8, i % 60)));
        f->reloadAll();
        auto w = window();
        showPeriod(*w, 10);
        const QList<int> rows = reportrules::RowsInViewOrder(*w->journalGrid()->proxy());
        QCOMPARE(rows.size(), 106);
        bool tablePages = false;
        int pages = 0;
        QStringList firstPage, lastPage;
        w->previewRunner = [&](report::PreviewDialog &dialog) {
            tablePages = bool(std::dynamic_pointer_cast<report::TablePages>(dialog.source()));
            pages = dialog.pageCount();
            QTemporaryDir dir;
            const QString pdf = dir.filePath(QStringLiteral("short.pdf"));
            QVERIFY(dialog.document().printToPdf(pdf) == pages);
            const QStringList texts = fixtures::pdfText(pdf).split(u'\f');
            firstPage = texts.value(0).split(u'\n');
            lastPage = texts.value(pages - 1).split(u'\n');
        };
        w->reports().selectReportRunner = [](TfmSelectReport &dialog) {
            dialog.setItemIndex(0);
            return int(QDialog::Accepted);
        };
        w->actions().action(QStringLiteral("aPrint"))->trigger();
        QVERIFY(tablePages);
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
        // Each table line of the first page is the next journal row: its
        // date and its amount.
        const db::Dataset &journal = *f->dm().Query1;
        const int date = journal.fieldByName(QStringLiteral("DATE_M")).index();
        const int amount = journal.fieldByName(QStringLiteral("IN_OUT_abs")).index();
        int next = 0;
        for (const QString &line : std::as_const(firstPage)) {
            static const QRegularExpression dated(QStringLiteral("^\\s*\\d\\d\\.01\\.2026"));
            if (!line.contains(dated))
                continue;
            QVERIFY(next < rows.size());
            const QString plain = QString(line).remove(QChar(0xa0)).remove(u' ');
            const QString expected =
                journal.valueAt(rows[next], date).toDateTime().toString(QStringLiteral("dd.MM.yyyy"));
            QVERIFY2(plain.startsWith(expected), qPrintable(line));
            const QString sum = QLocale(QLocale::Russian)
                                    .toString(journal.valueAt(rows[next], amount).toDouble(), 'f', 2)
                                    .remove(QChar(0xa0));
            QVERIFY2(plain.contains(sum), qPrintable(line + QStringLiteral(" / ") + sum));
            ++next;
        }
        QVERIFY2(next > 30, qPrintable(firstPage.join(u'\n')));
        // Income 50 + 15 + 10 USD at 2; expense 20 + 30 + 5 + 101 + ... + 200.
        const QString totals =
            lastPage.filter(QStringLiteral("Итого")).value(0).remove(QChar(0xa0)).remove(u' ');
        QVERIFY2(totals.contains(QStringLiteral("85,0015105,00Результат:-15020,00")), qPrintable(totals));
    }

    void htmlExportEscapesAndGridPrintShowsGroups()
    {
        addLogCase(*f);
        auto w = window();
        showPeriod(*w, 10);
        JournalGrid *grid = w->journalGrid();
        grid->setSplitLinesShown(true);
        QTemporaryDir dir;
        w->reports().htmlFileChooser = [&dir] { return dir.filePath(QStringLiteral("document")); };
        w->actions().action(QStringLiteral("aGridToExcel"))->trigger();
        QFile file(dir.filePath(QStringLiteral("document.html")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;чек&lt;/b&gt; &amp; сдача")));
        QVERIFY(!html.contains(QStringLiteral("<b>чек")));
        // The mark columns print their marks under readable captions.
        QVERIFY(!html.contains(QStringLiteral("Image_Type")));
        QVERIFY(!html.contains(QStringLiteral("PLAN_IND")));
        QVERIFY(html.contains(QStringLiteral(">Тип</th>")));
        QVERIFY(html.contains(QStringLiteral("▲")));
        QVERIFY(grid->splitLinesShown()); // switched back after the export

        grid->setGroupFields({QStringLiteral("SchetText")});
        const auto document = report::gridDocument(*grid->view(), QStringLiteral("Печать: 14.12.2026"));
        const QString printed =
            report::gridHtml(*grid->view()->model(), report::visibleColumns(*grid->view()), QString());
        QVERIFY(printed.contains(QStringLiteral("<td class=\"group\"")));
        QVERIFY2(printed.contains(QStringLiteral("Кошелек")), qPrintable(printed.left(3000)));
        const QString pdf = dir.filePath(QStringLiteral("grid.pdf"));
        report::DocumentPrinter(*document, report::gridPageSetup(QStringLiteral("Сводная таблица"), 12))
            .printToPdf(pdf);
        const QString text = fixtures::pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Печать: 14.12.2026")), qPrintable(text.left(400)));
        QVERIFY(text.contains(QStringLiteral("Кошелек")));
        QVERIFY(text.contains(QStringLiteral("Страница 1 из 1")));

        int previews = 0;
        QStringList captions;
        w->previewRunner = [&](report::PreviewDialog &dialog) {
            ++previews;
            captions << dialog.windowTitle();
        };
        w->actions().action(QStringLiteral("aPRN_MAIN"))->trigger();
        QCOMPARE(previews, 1);
    }

    // A save that cannot be finished (the disk fills up halfway through the
    // rows, or takes no file at all) says so and leaves the earlier file
    // whole, with nothing of the new one beside it.
    void htmlExportThatCannotBeWrittenKeepsTheEarlierFile_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("reason");
        QTest::newRow("disk full midway") << false << QStringLiteral("на диске нет свободного места");
        QTest::newRow("read-only disk") << true << QStringLiteral("диск доступен только для чтения");
    }
    void htmlExportThatCannotBeWrittenKeepsTheEarlierFile()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, reason);
        testsupport::SmallDisk disk(128 * 1024);
        if (!disk.isMounted())
            QSKIP("needs a small file system of its own");
        const QString target = disk.filePath(QStringLiteral("document.html"));
        {
            QFile earlier(target);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("<html>earlier</html>");
        }
        // Some 300 rows of a long comment: far more than the disk holds.
        f->addAccount(10, QStringLiteral("Кошелек"), false, 0, 1, 100);
        for (int day = 0; day < 300; ++day)
            f->addOperation(10, 0, day + 1, 1, QDateTime(QDate(2026, 1, 1 + day % 28), QTime(10, 0)));
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"MEMO\" = ?"), {QString(400, QLatin1Char('x'))});
        f->reloadAll();
        QVERIFY(disk.setReadOnly(readOnly));
        auto w = window();
        showPeriod(*w, 10);
        QCOMPARE(w->journalGrid()->view()->model()->rowCount(), 300);
        w->reports().htmlFileChooser = [&target] { return target; };
        ui::ScriptedPrompt prompt;
        prompt.answer(PromptButton::Ok);
        w->actions().action(QStringLiteral("aGridToExcel"))->trigger();
        QCOMPARE(prompt.count(), 1);
        QVERIFY2(prompt.last().text.contains(reason), qPrintable(prompt.last().text));
        QVERIFY(prompt.last().text.contains(QStringLiteral("Прежний файл оставлен без изменений")));
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("<html>earlier</html>"));
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{QStringLiteral("document.html")});
    }

    // The projects tab's prints: the statistics workbook of a subtree (a
    // long grandparent cut to 12 characters, a closed project left out, an
    // empty folder refused), the deals list's preview and the IOU.
    void projectPrints()
    {
        f->addAccount(10, QStringLiteral("Кошелек"), false, 0, 1, 100);
        const QDateTime stamp(QDate(2020, 1, 1), QTime(0, 0));
        const struct {
            int id;
            const char *name;
            bool folder;
            int parent;
            const char *state;
        } projects[] = {{50, "Родственники ближние", true, 0, "0"},
                        {52, "Дети", true, 50, "0"},
                        {53, "Сын", false, 52, "0"},
                        {54, "Старый долг", false, 52, "8"},
                        {55, "Займ", false, 52, "2"},
                        {60, "Пустая", true, 0, "0"}};
        for (const auto &p : projects)
            f->exec(
                QStringLiteral(
                    "INSERT INTO \"Dolg\" (\"Id_Dolg\", \"Dolg_Text_Thema\", \"ISFOLDER\", "
                    "\"ID_PARENT\", \"Dolg_State\", \"Dolg_id_Currency\", \"Dolg_Type\", "
                    "\"SUM_Value\", \"Dolg_Cur_Rate\", \"LastModif\") VALUES (?, ?, ?, ?, ?, 1, 0, 0, 1, ?)"),
                {p.id, QString::fromUtf8(p.name), p.folder ? QStringLiteral("F") : QStringLiteral("T"),
                 p.parent, QString::fromLatin1(p.state), stamp});
        const qint64 deal = f->addOperation(10, 1251.5, 0, 1, QDateTime(QDate(2026, 1, 10), QTime(12, 0)));
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"SysTag1\" = 53 WHERE \"ID_NOP_M\" = ?"), {deal});
        f->reloadAll();
        CurrentFamilyName = QStringLiteral("Ивановы");
        auto w = window();
        showPeriod(*w, 10);
        auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        QVERIFY(tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->isAncestorOf(w->projectsTab()))
                tabs->setCurrentIndex(i);
        }
        QCOMPARE(w->activeTab(), mainrules::MainTab::Projects);
        ProjectsTab &tab = *w->projectsTab();
        ProjectDeals &deals = *w->projectDeals();

        // An empty folder: the message, no workbook.
        QVERIFY(tab.focusProject(60));
        tab.TreeClick();
        {
            ui::ScriptedPrompt prompt;
            prompt.answer(PromptButton::Yes);
            QVERIFY(deals.aDolgToExcel->isEnabled());
            deals.aDolgToExcel->trigger();
            QVERIFY(opened.isEmpty());
            QCOMPARE(prompt.last().text, tx::lg_ErrRep_NoData());
        }
        QVERIFY(tab.focusProject(50));
        tab.TreeClick();
        {
            ui::ScriptedPrompt prompt;
            prompt.answer(PromptButton::Yes);
            deals.aDolgToExcel->trigger();
        }
        QCOMPARE(opened.size(), 1);
        QVERIFY(QFileInfo(opened.first()).fileName().startsWith(QStringLiteral("Статистика проектов ")));
        const report::XlsxBook book = report::XlsxBook::read(opened.first());
        const QString sheet = QStringLiteral("Проекты");
        QVERIFY2(book.cell(sheet, QStringLiteral("A1"))
                     .text.contains(QStringLiteral("статистика проектов [Ивановы]")),
                 qPrintable(book.cell(sheet, QStringLiteral("A1")).text));
        QCOMPARE(book.cell(sheet, QStringLiteral("C5")).number, 100.0); // the account's opening balance
        const QStringList expected[] = {{"Родственники", "Дети", "Займ", "0", "Отвечаем"},
                                        {"Родственники", "Дети", "Сын", "1251.5", ""}};
        for (int r = 0; r < 2; ++r) {
            const QString row = QString::number(11 + r);
            for (int c = 0; c < 5; ++c) {
                const report::XlsxCellValue cell = book.cell(sheet, QString(QChar(u'A' + (c < 3    ? c
                                                                                          : c == 3 ? 3
                                                                                                   : 5))) +
                                                                        row);
                QCOMPARE(cell.isNumber ? QString::number(cell.number) : cell.text, expected[r].at(c));
            }
        }
        QCOMPARE(book.cell(sheet, QStringLiteral("C13")).text, QString()); // the closed project is left out
        QCOMPARE(book.cell(sheet, QStringLiteral("D13")).formula, QStringLiteral("SUM(D11:D12)"));

        // The deals list's preview and the short report over the deals.
        QVERIFY(tab.focusProject(53));
        tab.TreeClick();
        int previews = 0;
        int pages = 0;
        QString printed;
        w->previewRunner = [&](report::PreviewDialog &dialog) {
            ++previews;
            printed = dialog.windowTitle();
            pages = dialog.pageCount();
        };
        deals.aPrintGrid_Prj->trigger();
        QCOMPARE(previews, 1);
        QCOMPARE(pages, 1); // a few deals: one page
        const auto document =
            report::gridDocument(*tab.dealsView(), QString(), MainReports::journalMarkCells(nullptr, nullptr),
                                 MainReports::journalMarkHeaders(nullptr));
        QVERIFY(document->toPlainText().contains(QStringLiteral("Кошелек")));
        // An earlier case removes the short report's template.
        QFile shortTemplate(reportrules::DocumentTemplatePath(AppPaths::home(), tx::lg_TemplateQRepFile1()));
        if (!shortTemplate.exists()) {
            QVERIFY(shortTemplate.open(QIODevice::WriteOnly));
            shortTemplate.write("<html><body>{{#A}}<p>{{A.SchetText}}</p>{{/A}}</body></html>");
            shortTemplate.close();
        }
        w->reports().selectReportRunner = [](TfmSelectReport &) { return int(QDialog::Accepted); };
        deals.aProntDolg->trigger();
        QCOMPARE(previews, 2);

        // The IOU: the receipt's texts with the amount in words.
        deals.runReceipt = [&](TfmRaspisks &dialog) {
            dialog.show();
            if (!dialog.btOk->isEnabled())
                return int(QDialog::Rejected);
            dialog.btOk->click();
            return dialog.result();
        };
        deals.aPrintRaspiskaExecute();
        QCOMPARE(previews, 3);
        QCOMPARE(pages, 1); // one receipt, one sheet
        QVERIFY(f->dm().tblReceipt->locate(QStringLiteral("Id_Dolg"), 53));
        QTextDocument iou;
        iou.setHtml(
            report::fillDocumentTemplate(report::readDocumentTemplate(ProjectReports::receiptTemplatePath()),
                                         ProjectReports::receiptData(f->dm())));
        const QString text = iou.toPlainText().simplified();
        QVERIFY2(text.contains(QStringLiteral("Я, Ивановы, обязуюсь выплатить тов.")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral(
                     "сумму 1 251,50 (Одна тысяча двести пятьдесят один (RUR), 50) в RUR в срок до")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Форс-мажорные обстоятельства не оговаривались")));
    }

    // The planning-side grids print through the same layer once the main
    // window has attached it: the credit schedule, the postings grid and
    // the budget's positions.
    void otherGridsPrint()
    {
        auto w = window();
        int previews = 0;
        QStringList captions;
        w->previewRunner = [&](report::PreviewDialog &dialog) {
            ++previews;
            captions << dialog.windowTitle();
        };
        TfmCreditCalc calculator(f->dm());
        QVERIFY(calculator.btPrint->isEnabled());
        calculator.btPrint->click();
        QCOMPARE(previews, 1);
        QVERIFY(w->postingsTab()->aPrintGrid->isEnabled());
        w->postingsTab()->aPrintGrid->trigger();
        QCOMPARE(previews, 2);
        QVERIFY(TfmBudjet::PrintHook);
        QTreeView positions;
        QStandardItemModel model(1, 1);
        positions.setModel(&model);
        TfmBudjet::PrintHook(&positions, QStringLiteral("Бюджет"));
        QCOMPARE(previews, 3);
        QCOMPARE(captions.last(), QStringLiteral("Бюджет - предпросмотр"));
    }
};

LEDGORA_TEST(TestMainReports)
#include "tst_mainreports.moc"
