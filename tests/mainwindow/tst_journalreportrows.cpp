// The workbook reports that read the journal in one statement (the summary
// report's every field, the transaction log's rows) give, cell for cell,
// what the journal's own looked-up and calculated fields give: over rows in
// two currencies with stored and current rates, a transfer, planned rows, a
// receipt with its lines, projects (one closed), a posting's scenario, a
// long client name, empty look-ups, an article name with date macros and
// rows on the period's edges; at the deals' rates, at today's rates and in
// another display currency; in the journal's order and in another; every
// field, and those a workbook names. And the
// transaction log's "Отмена" stops it with no file left, while it reads the
// rows and while the workbook is written.
#include "AppPaths.h"
#include "DocumentTemplate.h"
#include "GroupingProxyModel.h"
#include "JournalGrid.h"
#include "JournalRows.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainPeriodFilters.h"
#include "ProgressUnit.h"
#include "ReportOutput.h"
#include "ReportRules.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "WorkbookReport.h"
#include "XlsxTemplate.h"
#include "helper_mainfixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>

namespace {

void addRuleCases(MainFixture &f)
{
    // Accounts under a folder, one in dollars; a dollar is 2 today.
    f.addAccount(20, QStringLiteral("Наличные"), true, 0, 1, 0);
    f.addAccount(10, QStringLiteral("Кошелек"), false, 20, 1, 100);
    f.addAccount(11, QStringLiteral("Валютный"), false, 20, 2, 5);
    f.setRate(2, 2);
    f.addArticle(100, true, 0);
    f.addArticle(101, false, 100);
    f.exec(QStringLiteral("UPDATE \"NOp\" SET \"DESCR\" = ? WHERE \"ID_NOP\" = 101"),
           {QStringLiteral("Аренда за {месяц} {год}, {квартал}")});
    // A client with a name past the journal's 64 characters, in a group.
    f.exec(
        QStringLiteral("INSERT INTO \"NOpClient\" (\"ID_CLIENT_NOP\", \"ID_PARENT\", \"ISFOLDER\", \"Name\") "
                       "VALUES (500, 0, 'F', 'Поставщики'), (501, 500, 'S', ?)"),
        {QStringLiteral("Очень длинное имя клиента ").repeated(4)});
    // A project in a folder, and a closed one the journal does not name.
    f.exec(
        QStringLiteral("INSERT INTO \"Dolg\" (\"Id_Dolg\", \"ID_PARENT\", \"ISFOLDER\", \"Dolg_Text_Thema\", "
                       "\"Dolg_State\") VALUES (60, 0, 'F', 'Дом', '0'), (61, 60, 'S', 'Ремонт', '0'), "
                       "(62, 60, 'S', 'Закрытый', '8')"));
    // A posting's scenario.
    f.exec(QStringLiteral("INSERT INTO \"tPrv\" (\"Prv_id\", \"Id_Parent\", \"ISFOLDER\", \"Prv_Name\") "
                          "VALUES (30, 0, 'S', 'Зарплата')"));
    f.exec(QStringLiteral("INSERT INTO \"tPrvList\" (\"Id_PrvList\", \"PrvDate\", \"Id_Prv\") "
                          "VALUES (90, '2026-01-15 00:00:00', 30)"));

    const auto at = [](int day, int hour = 12, int minute = 0, int second = 0) {
        return QDateTime(QDate(2026, 1, day), QTime(hour, minute, second));
    };
    // The period's edges, and a row on each side just outside.
    f.addOperation(10, 10, 0, 1, at(1, 0, 0, 0));
    f.addOperation(10, 0, 2.675, 1, QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59)));
    f.addOperation(10, 1, 0, 1, QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)));
    f.addOperation(10, 1, 0, 1, QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
    // Dollars at a stored rate of 3 (today 2), half-kopeck products.
    const qint64 dollars = f.addOperation(11, 10.005, 0, 2, at(3), 0, 101, 501, 61);
    f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"Curs\" = 3.3333 WHERE \"ID_NOP_M\" = ?"), {dollars});
    f.addOperation(11, 0, 4.25, 2, at(4), 1, 101, 501, 62); // planned, closed project
    // A transfer: both halves.
    for (const int account : {10, 11}) {
        const qint64 half = f.addOperation(account, account == 11 ? 7 : 0, account == 10 ? 14 : 0,
                                           account == 11 ? 2 : 1, at(5, 9));
        f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = 1, \"Complete\" = 1 WHERE \"ID_NOP_M\" = ?"),
               {half});
    }
    // A receipt with two lines.
    const qint64 receipt = f.addOperation(10, 0, 300, 1, at(6), 0, 101, 501, 61);
    f.exec(QStringLiteral("INSERT INTO \"Split\" (\"Id_NOP_M\", \"Id_NOP\", \"Pay\", \"CountPay\") "
                          "VALUES (?, 101, 100, 1), (?, 4, 50, 4)"),
           {receipt, receipt});
    // A posting's row with a memo.
    const qint64 posted = f.addOperation(10, 0, 55.5, 1, at(15), 0, 4, 1, 61);
    f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"id_PrvList\" = 90, \"MEMO\" = 'по проводке' "
                          "WHERE \"ID_NOP_M\" = ?"),
           {posted});
    // Look-ups that find nothing: no article, client, project or currency.
    f.addOperation(10, 3, 0, 1, at(20), 0, 9999, 9999, 9999);
    const qint64 bare = f.addOperation(10, 0, 1, 1, at(21), 1, 0, 0, 0);
    f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"Valuta\" = NULL, \"CLIENT\" = NULL, \"PLAN_IND\" = 1 "
                          "WHERE \"ID_NOP_M\" = ?"),
           {bare});
    // An account the directory does not hold.
    f.addOperation(77, 8, 0, 1, at(22));
    f.reloadAll();
}

// Five years of operations before the fixture's January on both accounts,
// in both currencies at several stored rates, some planned, with amounts
// that end in half a kopeck: the log of January reads them as one total.
void addYearsBefore(MainFixture &f)
{
    int i = 0;
    for (QDate day(2021, 1, 1); day < QDate(2026, 1, 1); day = day.addDays(3), ++i) {
        const bool dollars = i % 3 == 0;
        const double amount = (i * 7919 % 100000) / 100.0 + 0.005;
        const qint64 id =
            f.addOperation(dollars ? 11 : 10, i % 2 ? amount : 0, i % 2 ? 0 : amount / 4, dollars ? 2 : 1,
                           QDateTime(day, QTime(i % 24, i % 60, i % 7)), i % 11 == 0 ? 1 : 0);
        if (dollars)
            f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"Curs\" = ? WHERE \"ID_NOP_M\" = ?"),
                   {1.5 + (i % 5) * 0.6667, id});
    }
}

// The main window showing January 2026 of the account (0: every account).
std::unique_ptr<TfmMain> journalOfJanuary(MainFixture &f, const QTemporaryDir &ini, int account)
{
    auto w = std::make_unique<TfmMain>(f.dm(), MainOptions{false, false, ini.filePath("Ledgora.ini")});
    w->show();
    w->view().DateEdit1 = QDate(2026, 1, 1);
    w->view().DateEdit2 = QDate(2026, 1, 31);
    w->filters().setAccountFilter(account);
    w->FilterChange(nullptr);
    return w;
}

void compareTables(const report::ReportTable &made, const report::ReportTable &journal)
{
    QCOMPARE(made.columns(), journal.columns());
    QCOMPARE(made.rowCount(), journal.rowCount());
    for (int row = 0; row < journal.rowCount(); ++row) {
        for (int column = 0; column < int(journal.columns().size()); ++column) {
            const QVariant a = made.value(row, column), b = journal.value(row, column);
            const QString where = QStringLiteral("row %1, %2: %3 / %4")
                                      .arg(row)
                                      .arg(journal.columns().at(column), a.toString(), b.toString());
            QVERIFY2(a.typeId() == b.typeId() && a == b, qPrintable(where));
        }
    }
}

} // namespace

class TestJournalReportRows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        AppPaths::reset();
        AppPaths::ensureHome();
    }

    void sameCellsAsTheJournal_data()
    {
        QTest::addColumn<bool>("todaysRates");
        QTest::addColumn<double>("displayRate");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<int>("account");
        QTest::addColumn<bool>("yearsBefore");
        QTest::newRow("deal rates, the journal's order") << false << 1.0 << false << 0 << false;
        QTest::newRow("today's rates, another order") << true << 1.0 << true << 0 << false;
        QTest::newRow("display currency at 3, one account folder") << false << 3.0 << false << 20 << false;
        QTest::newRow("deal rates, late in a long book") << false << 1.0 << false << 0 << true;
        QTest::newRow("today's rates, late in a long book, display at 3")
            << true << 3.0 << true << 20 << true;
    }
    void sameCellsAsTheJournal()
    {
        QFETCH(bool, todaysRates);
        QFETCH(double, displayRate);
        QFETCH(bool, reversed);
        QFETCH(int, account);
        QFETCH(bool, yearsBefore);
        MainFixture f;
        if (yearsBefore)
            addYearsBefore(f);
        addRuleCases(f);
        f.exec(QStringLiteral("UPDATE \"Family\" SET \"TagSys2\" = ?"), {todaysRates ? 1 : 0});
        f.reloadAll();
        QTemporaryDir ini;
        auto window = journalOfJanuary(f, ini, account);
        TfmMain &w = *window;
        if (displayRate != 1.0) {
            f.dm().WorkCurrencyID = 2;
            f.dm().WorkCurrencyRate = displayRate;
            f.dm().Query1->recalculate();
        }
        QCOMPARE(f.dm().JournalAtTodaysRates(), todaysRates);
        QList<int> rows = reportrules::RowsInViewOrder(*w.journalGrid()->proxy());
        QCOMPARE(rows.size(), account == 0 ? 11 : 10); // the outer rows of the edges left out
        if (reversed)
            std::reverse(rows.begin(), rows.end());
        QVERIFY(JournalRows(f.dm(), {0}).matchesJournal());

        report::ReportData data;
        compareTables(reportrules::JournalTable(data, QStringLiteral("A"), f.dm(), rows),
                      reportrules::DatasetTable(data, QStringLiteral("B"), *f.dm().Query1, rows));
        // The summary workbook's own fields only: a quarter of the journal's.
        const QSet<QString> named = report::xlsxTemplateFields(
            workbook::templatePath(QStringLiteral("Ледгора")), QStringLiteral("A"));
        for (const char *field : {"DATE_M", "NOPDESCR_Template", "IN_Currency", "txt_state_rec", "txtDolg"})
            QVERIFY2(named.contains(QString::fromLatin1(field)), field);
        QVERIFY(!named.contains(QStringLiteral("GUID")));
        const report::ReportTable &some =
            reportrules::JournalTable(data, QStringLiteral("N"), f.dm(), rows, named);
        QCOMPARE(some.columns().size(), named.size());
        compareTables(some,
                      reportrules::DatasetTable(data, QStringLiteral("M"), *f.dm().Query1, rows, named));
        const auto rule = todaysRates ? reportrules::RateRule::Current : reportrules::RateRule::Deal;
        int progressed = 0;
        const report::ReportTable &made = reportrules::TransactionLogTable(
            data, QStringLiteral("C"), *f.dm().Query1, rows, f.database(), account, displayRate,
            [&progressed](int done) { progressed = done; }, rule, &f.dm());
        QCOMPARE(progressed, int(rows.size()));
        compareTables(made, reportrules::TransactionLogTable(data, QStringLiteral("D"), *f.dm().Query1, rows,
                                                             f.database(), account, displayRate, {}, rule));
        // The short report reads the fields its template names (and the
        // amounts it converts) in the same statement: each cell as the
        // report of every field has it, the totals the same.
        const QSet<QString> shortNamed =
            report::documentTemplateFields(report::readDocumentTemplate(reportrules::DocumentTemplatePath(
                                               AppPaths::home(), tx::lg_TemplateQRepFile1())),
                                           QStringLiteral("A"));
        for (const char *field : {"DATE_M", "NOPDESCR_Template", "SchetText", "MEMO", "IN_Report"})
            QVERIFY2(shortNamed.contains(QString::fromLatin1(field)), field);
        report::ReportData brief, whole;
        const report::ReportTable &briefRows = reportrules::ShortReportTable(
            brief, QStringLiteral("A"), f.dm(), rows, !todaysRates, displayRate, shortNamed);
        const report::ReportTable &wholeRows = reportrules::ShortReportTable(
            whole, QStringLiteral("A"), f.dm(), rows, !todaysRates, displayRate);
        QCOMPARE(briefRows.columns().size(), 13); // of some sixty
        QVERIFY(wholeRows.columns().size() > 40);
        QCOMPARE(briefRows.rowCount(), int(rows.size()));
        for (int row = 0; row < briefRows.rowCount(); ++row) {
            for (const QString &column : briefRows.columns())
                QCOMPARE(briefRows.value(row, column), wholeRows.value(row, column));
        }
        // The rows the preview reads a page at a time from the journal, and
        // the totals read alone: the same again.
        const reportrules::ShortReportBand band(f.dm(), rows, !todaysRates, displayRate, shortNamed);
        QCOMPARE(band.columns(), briefRows.columns());
        QCOMPARE(band.rowCount(), briefRows.rowCount());
        std::vector<QVariant> values(size_t(band.columnCount()));
        for (int row = 0; row < band.rowCount(); ++row) {
            band.values(row, values.data());
            for (int column = 0; column < band.columnCount(); ++column)
                QCOMPARE(values[size_t(column)], briefRows.value(row, column));
        }
        report::ReportData totals;
        reportrules::ShortReportTotals(totals, f.dm(), rows, !todaysRates, displayRate);
        for (const char *total : {"ИтогДоход", "ИтогРасход", "ИтогРезультат"}) {
            QCOMPARE(brief.parameter(QString::fromUtf8(total)), whole.parameter(QString::fromUtf8(total)));
            QCOMPARE(totals.parameter(QString::fromUtf8(total)), whole.parameter(QString::fromUtf8(total)));
        }
        // The rules the fixture is there for, seen in the cells.
        const report::ReportTable &all = *data.table(QStringLiteral("A"));
        QStringList projects, articles, clients, scenarios;
        for (int row = 0; row < all.rowCount(); ++row) {
            projects << all.value(row, QStringLiteral("txtDolg")).toString();
            articles << all.value(row, QStringLiteral("NOPDESCR_Template")).toString();
            clients << all.value(row, QStringLiteral("ClientName_copy")).toString();
            scenarios << all.value(row, QStringLiteral("txtPrv")).toString();
        }
        QVERIFY(projects.contains(QStringLiteral("Ремонт")));
        QVERIFY(scenarios.contains(QStringLiteral("Зарплата")));
        QVERIFY2(articles.contains(QStringLiteral("Аренда за январь 2026, I")),
                 qPrintable(articles.join(u'|')));
        QVERIFY(std::any_of(clients.begin(), clients.end(), [](const QString &c) { return c.size() == 64; }));
    }

    // Rows written since the journal loaded are not what it shows: the
    // report reads the journal itself then.
    void writtenSinceLoadedReadsTheJournal()
    {
        MainFixture f;
        addRuleCases(f);
        QTemporaryDir ini;
        auto window = journalOfJanuary(f, ini, 0);
        TfmMain &w = *window;
        const QList<int> rows = reportrules::RowsInViewOrder(*w.journalGrid()->proxy());
        f.addOperation(10, 1, 0, 1, QDateTime(QDate(2026, 1, 2), QTime(8, 0)));
        QVERIFY(!JournalRows(f.dm(), {0}).matchesJournal());
        report::ReportData data;
        compareTables(reportrules::JournalTable(data, QStringLiteral("A"), f.dm(), rows),
                      reportrules::DatasetTable(data, QStringLiteral("B"), *f.dm().Query1, rows));
    }

    void cancelLeavesNoFile()
    {
        MainFixture f;
        addRuleCases(f);
        QTemporaryDir ini;
        auto window = journalOfJanuary(f, ini, 0);
        TfmMain &w = *window;
        QStringList opened;
        report::openFileHook = [&opened](const QString &path) {
            opened << path;
            return true;
        };
        const QDir reports(workbook::reportsFolder());
        const auto written = [&reports] {
            return reports.exists() ? reports.entryList(QDir::Files) : QStringList();
        };
        const QStringList before = written();

        // "Отмена" clicked as the rows are read: the command ends without a
        // word after its question, and writes nothing.
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes);
        bool clicked = false;
        QTimer clicker;
        QObject::connect(&clicker, &QTimer::timeout, [&clicked] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *window = qobject_cast<TProgressFormUsers *>(top);
                if (!clicked && window && window->isVisible() && window->btnCancel) {
                    window->btnCancel->click();
                    clicked = true;
                }
            }
        });
        clicker.start(0);
        w.actions().action(QStringLiteral("aListTranzact"))->trigger();
        clicker.stop();
        QVERIFY(clicked);
        QCOMPARE(prompt.count(), 1);
        QVERIFY(opened.isEmpty());
        QCOMPARE(written(), before);

        // The same command not stopped writes its workbook.
        prompt.answer(ui::PromptButton::Yes);
        w.actions().action(QStringLiteral("aListTranzact"))->trigger();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(written().size(), before.size() + 1);

        // Stopped while the workbook is written: no file, and one that was
        // there before stays as it was.
        report::ReportData data;
        reportrules::TransactionLogTable(data, QStringLiteral("A"), *f.dm().Query1,
                                         reportrules::RowsInViewOrder(*w.journalGrid()->proxy()),
                                         f.database(), 0, 1.0, {}, reportrules::RateRule::Current, &f.dm());
        const std::atomic<bool> stop{true};
        const QList<report::XlsxBand> bands{{QStringLiteral("SourceRange"), QStringLiteral("A")}};
        const QString target = QDir(ini.path()).filePath(QStringLiteral("log.xlsx"));
        QVERIFY_THROWS_EXCEPTION(report::ReportCancelled,
                                 report::fillXlsxTemplate(workbook::templatePath(QStringLiteral("Журнал")),
                                                          data, bands, target, &stop));
        QVERIFY(!QFile::exists(target));
        QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
        QFile::copy(opened.first(), target);
        const QByteArray kept = [&target] {
            QFile file(target);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY_THROWS_EXCEPTION(report::ReportCancelled,
                                 report::fillXlsxTemplate(workbook::templatePath(QStringLiteral("Журнал")),
                                                          data, bands, target, &stop));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kept);
        report::openFileHook = nullptr;
    }
};

LEDGORA_TEST(TestJournalReportRows)
#include "tst_journalreportrows.moc"
