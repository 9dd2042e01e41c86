// What the user waits for after a click on a large book, the main window
// driven as the click drives it: the menu action or button triggered, the
// posted work and the repaint done (events processed until idle, the page in
// front grabbed). Each figure is printed beside a bare SQLite baseline of
// the same rows, with the ratio:
//   - the start to an idle window on the kept book;
//   - the same start after an unclean stop: the program killed on this
//     machine (its lock file left), and the machine stopped (the lock of an
//     earlier boot), beside the bare check of every page;
//   - the charts' "Рассчитать" over one day, and over 20 years by week;
//   - the account directory "Счета" (F7), shown and closed;
//   - the tabs "Проекты", "Бюджеты" and "Планирование" from the journal;
//   - "Найти" of the search panel by comment ("чеку") and by client
//     ("магазин №13") over the whole book, no account chosen and then
//     "Мои счета", beside the engine's own search of the comments or the
//     clients' names;
//   - a QIF statement of 10,000 rows loaded into the exchange window's
//     import table and imported into the book ("Импортировать в базу"),
//     beside the least SQL that leaves the import table and the book so
//     (QifBareInsert.h), each click also beside its own part of it;
//   - the first open of a book made elsewhere: every operation without a
//     project stored as NULL and no mark of an earlier fix.
// The book is generated once and kept (see benchdata::keptBook).
// Flags: --size N (operations, default 1,000,000)  --runs N (default 3)
//        --regenerate  --only start|unclean|charts|directory|tabs|find|qif|firstopen
#include "AppPaths.h"
#include "DataFileCheck.h"
#include "FindPanel.h"
#include "JournalBenchData.h"
#include "Main.h"
#include "MainActions.h"
#include "MainBudgetTab.h"
#include "MainCharts.h"
#include "MainExchangeBuffer.h"
#include "MainFilterStrip.h"
#include "MainLaunchers.h"
#include "MainPeriodFilters.h"
#include "QifBareInsert.h"
#include "QifBenchData.h"
#include "SQLModule.h"
#include "ScriptedPrompt.h"
#include "TreeComboBox.h"
#include "uBudjetData.h"
#include "uBuf.h"
#include "uProvideRules.h"

#include <QAbstractButton>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLockFile>
#include <QSysInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

using namespace benchdata;

namespace {

// The main tab captioned so (blanks around the caption aside).
int tabIndex(TfmMain &window, const QString &caption)
{
    for (int i = 0; i < window.PageControl1->count(); ++i)
        if (window.PageControl1->tabText(i).trimmed() == caption)
            return i;
    throw std::runtime_error("no tab " + caption.toStdString());
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Lets the window finish and paints what is in front, as the screen would.
void idleAndPainted(QWidget &window)
{
    settle();
    window.grab();
    settle();
}

// The bare engine's time for a statement, every row stepped.
double bareMs(db::Database &database, const QString &sql, const QVariantList &params = {})
{
    QElapsedTimer timer;
    timer.start();
    db::Statement s(database, sql);
    for (int i = 0; i < params.size(); ++i)
        s.bind(i + 1, params.at(i));
    while (s.step())
        ;
    return msSince(timer);
}

void report(const char *what, const std::vector<double> &window, const std::vector<double> &bare,
            const char *target)
{
    const double w = median(window);
    const double b = median(bare);
    const QString label = QString::fromUtf8(what).leftJustified(46);
    // On a shared machine the fastest runs of both say most: their ratio too.
    const double wMin = minimum(window);
    const double bMin = minimum(bare);
    std::printf("%s window median %8.1f ms (min %8.1f) | bare %8.1f ms (min %8.1f) | ratio %5.2fx (of the "
                "fastest %5.2fx) | target %s\n",
                qPrintable(label), w, wMin, b, bMin, b > 0 ? w / b : 0.0, bMin > 0 ? wMin / bMin : 0.0,
                target);
}

struct Book {
    QString folder;
    QString ini;
};

// Connects, upgrades and opens as the start-up does, then shows the window.
struct OpenWindow {
    TSQLM sqlm;
    TDM dm;
    std::unique_ptr<TfmMain> window;

    explicit OpenWindow(const Book &book)
    {
        // As the program's start wires them.
        budgetdata::InstallBudgetRules(dm);
        provide::installPostingRules(dm);
        openBook(dm, book.folder);
        window = std::make_unique<TfmMain>(dm, MainOptions{false, false, book.ini});
        wireLedgerCommands(*window, dm);
        wireBudgetTab(*window, dm);
        window->resize(1280, 800);
        window->show();
        idleAndPainted(*window);
    }
    ~OpenWindow()
    {
        window.reset();
        dm.disconnect();
    }
};

void benchStart(const Book &book, int runs)
{
    std::vector<double> start, bare;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        {
            OpenWindow open(book);
            start.push_back(msSince(timer));
        }
        db::Database database(book.folder, datastore::dataFolderCatalogue());
        // What the first screen shows: this month's operations and the
        // accounts with their opening remainders.
        const QDate today = QDate::currentDate();
        bare.push_back(
            bareMs(database, QStringLiteral("SELECT * FROM \"Schet\"")) +
            bareMs(database,
                   QStringLiteral("SELECT * FROM \"NOpM\" WHERE \"DATE_M\" >= ? AND \"DATE_M\" < ?"),
                   {QDate(today.year(), today.month(), 1), today.addDays(1)}));
    }
    report("start to an idle window (from connect)", start, bare, "< 1000 ms");
}

// The start as after a stop that left the session's lock file: the look at
// the file the start-up takes first, then the window. A lock of an earlier
// boot stands for a machine stopped mid-way.
void benchUncleanStart(const Book &book, int runs)
{
    const QString lockPath =
        QDir(book.folder).filePath(QString::fromLatin1(db::Database::FileName)) + QStringLiteral(".lock");
    QByteArray lock;
    {
        QLockFile taken(lockPath);
        if (!taken.tryLock(0))
            throw std::runtime_error("the book is locked");
        QFile file(lockPath);
        file.open(QIODevice::ReadOnly);
        lock = file.readAll();
    }
    for (const bool earlierBoot : {false, true}) {
        QByteArray left = lock;
        if (earlierBoot)
            left.replace(QSysInfo::bootUniqueId(), QByteArrayLiteral("an-earlier-boot"));
        std::vector<double> start, bare;
        for (int i = 0; i < runs; ++i) {
            QFile file(lockPath);
            if (!file.open(QIODevice::WriteOnly) || file.write(left) != left.size())
                throw std::runtime_error("the lock file could not be left");
            file.close();
            QElapsedTimer timer;
            timer.start();
            if (datastore::inspectDataFolder(book.folder).state != datastore::DataFileVerdict::State::Usable)
                throw std::runtime_error("the book was not usable");
            QFile::remove(lockPath); // taken over by the connection
            {
                OpenWindow open(book);
                start.push_back(msSince(timer));
            }
            db::Database database(book.folder, datastore::dataFolderCatalogue());
            bare.push_back(bareMs(database, QStringLiteral("PRAGMA quick_check(1)")));
        }
        report(earlierBoot ? "start after the machine stopped (pages checked)"
                           : "start after the program was killed",
               start, bare, earlierBoot ? "-" : "< 1000 ms");
    }
}

QString weeklyOrDailySql(const QString &key)
{
    return QStringLiteral(R"(SELECT %1,
   TOTAL("Nopm"."IN" * "CurCurs"."CurCurs"), TOTAL("Nopm"."OUT" * "CurCurs"."CurCurs")
FROM "NOpM" AS "Nopm" INNER JOIN "Money" AS "CurCurs" ON ("Nopm"."Valuta" = "CurCurs"."ID")
WHERE "Nopm"."DATE_M" >= ?1 AND "Nopm"."DATE_M" < ?2 AND IFNULL("Nopm"."IsMove", 0) = 0
   AND IFNULL("Nopm"."PLAN_IND", 0) <> 1
GROUP BY 1)")
        .arg(key);
}

void benchCharts(const Book &book, int runs)
{
    OpenWindow open(book);
    TfmMain &window = *open.window;
    MainCharts *charts = window.findChild<MainCharts *>();
    QAction *run = window.actions().action(QStringLiteral("RunDiagramm"));
    if (!charts || !run)
        throw std::runtime_error("no charts tab");
    window.PageControl1->tabBar()->setCurrentIndex(tabIndex(window, QStringLiteral("Диаграммы")));
    charts->PageControl2->setCurrentWidget(charts->TabSheet7);
    idleAndPainted(window);
    const auto measure = [&](const QDate &first, const QDate &last, charts::Grouping grouping,
                             const QString &key, const char *what, const char *target) {
        window.view().DateEdit1 = first;
        window.view().DateEdit2 = last;
        charts->setGrouping(grouping);
        std::vector<double> clicks, bare;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer timer;
            timer.start();
            run->trigger();
            idleAndPainted(window);
            clicks.push_back(msSince(timer));
            bare.push_back(bareMs(open.dm.database(), weeklyOrDailySql(key), {first, last.addDays(1)}));
        }
        report(what, clicks, bare, target);
    };
    measure(QDate(2024, 12, 20), QDate(2024, 12, 20), charts::Grouping::Daily,
            QStringLiteral("substr(\"Nopm\".\"DATE_M\", 1, 10)"), "charts, \"Рассчитать\" over one day",
            "< 100 ms");
    measure(QDate(2005, 1, 1), QDate(2024, 12, 31), charts::Grouping::Weekly,
            QStringLiteral("strftime('%Y-%W', \"Nopm\".\"DATE_M\")"), "charts, 20 years by week",
            "<= 1.5x the GROUP BY");
}

void benchDirectory(const Book &book, int runs)
{
    OpenWindow open(book);
    TfmMain &window = *open.window;
    QAction *accounts = window.actions().action(QStringLiteral("Schet"));
    if (!accounts)
        throw std::runtime_error("no action \"Счета\"");
    std::vector<double> shown, closed, bare;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        double took = 0;
        // The directory is modal: it is timed once it is up and painted, then
        // closed from inside its own loop; what the main window does after it
        // closes is timed apart.
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible())
                return;
            poll.stop();
            idleAndPainted(*dialog);
            took = msSince(timer);
            timer.restart();
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(dialog, &escape);
        });
        poll.start();
        timer.start();
        accounts->trigger();
        idleAndPainted(window);
        if (took == 0)
            throw std::runtime_error("the account directory did not open");
        shown.push_back(took);
        closed.push_back(msSince(timer));
        bare.push_back(
            bareMs(open.dm.database(), QStringLiteral("SELECT * FROM \"Schet\"")) +
            bareMs(open.dm.database(),
                   QStringLiteral("SELECT \"Schet\", \"Valuta\", TOTAL(\"IN\"), TOTAL(\"OUT\") FROM "
                                  "\"ledgora_operation_sums\" WHERE \"Actual\" <> 0 GROUP BY 1, 2")));
    }
    report("account directory \"Счета\" shown", shown, bare, "< 100 ms");
    report("account directory \"Счета\" closed (Escape)", closed, bare, "-");
}

void benchTabs(const Book &book, int runs)
{
    OpenWindow open(book);
    TfmMain &window = *open.window;
    const char *const tabs[] = {"Проекты", "Бюджеты", "Планирование"};
    const QString tables[] = {QStringLiteral("Dolg"), QStringLiteral("Budget"),
                              QStringLiteral("tblScheduler")};
    QTabBar *bar = window.PageControl1->tabBar();
    const int journal = tabIndex(window, QStringLiteral("Расходы"));
    for (size_t t = 0; t < std::size(tabs); ++t) {
        const int index = tabIndex(window, QString::fromUtf8(tabs[t]));
        std::vector<double> clicks, bare;
        for (int i = 0; i < runs; ++i) {
            bar->setCurrentIndex(journal);
            idleAndPainted(window);
            QElapsedTimer timer;
            timer.start();
            bar->setCurrentIndex(index); // as a click on the tab does
            idleAndPainted(window);
            clicks.push_back(msSince(timer));
            bare.push_back(bareMs(open.dm.database(), QStringLiteral("SELECT * FROM \"%1\"").arg(tables[t])));
        }
        report(qPrintable(QStringLiteral("tab \"%1\"").arg(QString::fromUtf8(tabs[t]))), clicks, bare,
               "< 100 ms");
    }
}

struct FindClick {
    const char *what;
    int kind;
    const char *text;
    const char *bare;
};

void timeFind(TfmMain &window, FindPanel &panel, QToolButton &run, const FindClick &search, bool myAccounts,
              int runs, db::Database &database)
{
    std::vector<double> clicks, bare;
    for (int i = 0; i < runs; ++i) {
        panel.dxFindTextClearClick();
        idleAndPainted(window);
        panel.setKind(search.kind);
        panel.dxFindText->setText(QString::fromUtf8(search.text));
        QElapsedTimer timer;
        timer.start();
        run.click();
        idleAndPainted(window);
        clicks.push_back(msSince(timer));
        const QString pattern = QStringLiteral("%") + QString::fromUtf8(search.text) + QStringLiteral("%");
        bare.push_back(bareMs(database, QString::fromUtf8(search.bare), QVariantList{pattern}));
    }
    const QString what =
        QString::fromUtf8(search.what) + (myAccounts ? QStringLiteral(", \"Мои счета\" chosen") : QString());
    report(qPrintable(what), clicks, bare, "< 100 ms");
}

void benchFind(const Book &book, int runs)
{
    OpenWindow open(book);
    TfmMain &window = *open.window;
    // The whole book: the bounds unticked and the account box cleared.
    window.filterStrip()->cbDate1->setChecked(false);
    window.filterStrip()->cbDate2->setChecked(false);
    window.filters().shClearClick();
    idleAndPainted(window);
    FindPanel &panel = *window.findPanel();
    panel.show();
    auto *run = panel.findChild<QToolButton *>(QStringLiteral("dxRunFind"));
    if (!run)
        throw std::runtime_error("no button \"Найти\"");
    const FindClick searches[] = {
        {"search \"Найти\" by comment, whole book", TSQLM::FindMemo, "чеку",
         R"(SELECT "ID_NOP_M" FROM "NOpM" WHERE "MEMO" IS NOT NULL AND "MEMO" LIKE ?)"},
        {"search \"Найти\" by client, whole book", TSQLM::FindClient, "магазин №13",
         R"(SELECT "ID_NOP_M" FROM "NOpM" WHERE "CLIENT" IN (SELECT "ID_CLIENT_NOP" FROM "NOpClient" WHERE "Name" LIKE ?))"},
    };
    // Each search over the whole book, then with "Мои счета" chosen (its
    // accounts named in the search's and the journal's conditions).
    for (const bool myAccounts : {false, true}) {
        if (myAccounts) {
            Q_EMIT window.filterStrip()->shList->keyChosen(2);
            idleAndPainted(window);
        }
        for (const auto &search : searches)
            timeFind(window, panel, *run, search, myAccounts, runs, open.dm.database());
    }
}

// A fresh copy of the kept book in `root`/`name`.
QString bookCopy(const Book &book, const QString &root, const QString &name)
{
    const QString folder = QDir(root).filePath(name);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString file = QString::fromLatin1(db::Database::FileName);
    if (!QFile::copy(QDir(book.folder).filePath(file), QDir(folder).filePath(file)))
        throw std::runtime_error("the book could not be copied");
    return folder;
}

// What the two clicks took and what they wrote.
struct QifClicks {
    double loaded = 0;   // "Импорт из QIF" until idle and painted
    double imported = 0; // "Импортировать в базу" until idle and painted
    WrittenImport book;
    TableRows importTable;
};

// Loads the statement into the import table and imports it, as the clicks
// do.
QifClicks importedByClicks(const Book &book, const QString &qif, int transactions)
{
    QifClicks clicks;
    {
        OpenWindow open(book);
        TfmMain &window = *open.window;
        window.actions().action(QStringLiteral("aChengData"))->trigger();
        TfmBuf *buffer = window.findChild<MainExchangeBuffer *>()->window();
        // The import page in front, as its tab's click leaves it.
        buffer->cxPageControl1->tabBar()->setCurrentIndex(
            buffer->cxPageControl1->indexOf(buffer->cxTabSheetImport));
        buffer->openFileDialog = [&](QWidget *, const QString &, const QString &, const QString &) {
            return qif;
        };
        idleAndPainted(window);
        ui::ScriptedPrompt prompt;
        for (int answer = 0; answer < 4; ++answer)
            prompt.answer(ui::PromptButton::Ok);
        db::Database &database = open.dm.database();
        const LastKeys before = lastKeys(database);
        QElapsedTimer timer;
        timer.start();
        buffer->aFromQIF->trigger();
        idleAndPainted(window);
        clicks.loaded = msSince(timer);
        timer.restart();
        buffer->Add_to_BASE->trigger();
        idleAndPainted(window);
        clicks.imported = msSince(timer);
        clicks.book = writtenSince(database, before);
        const qsizetype rows = qsizetype(clicks.book.operations().rows.size());
        if (rows < transactions)
            throw std::runtime_error(
                QStringLiteral("%1 rows imported of %2; %3 questions asked, the last: %4")
                    .arg(rows)
                    .arg(transactions)
                    .arg(prompt.count())
                    .arg(prompt.count() ? prompt.last().text : QString())
                    .toStdString());
    }
    // The import table as the window left it, read once the window has let
    // go of its file.
    const auto importDatabase = db::Database::openFile(AppPaths::homeFile(exchange::ImportWorkFileName()),
                                                       exchange::importCatalogue());
    clicks.importTable = importTableRows(*importDatabase);
    return clicks;
}

void benchQif(const Book &book, const QString &root, int runs)
{
    const int transactions = 10'000;
    const QString qif = QDir(root).filePath(QStringLiteral("bench.qif"));
    {
        QFile file(qif);
        if (!file.open(QIODevice::WriteOnly) || file.write(qifStatement(transactions).toUtf8()) < 0)
            throw std::runtime_error("the statement could not be written");
    }
    // The book as the program's first start leaves it, so that the import
    // and the bare loop begin from one and the same file.
    const Book opened{bookCopy(book, root, QStringLiteral("qif-opened")), book.ini};
    {
        TDM dm;
        openBook(dm, opened.folder);
        dm.disconnect();
    }
    std::vector<double> total, loaded, imported, bare, bareTable, bareBook;
    for (int i = 0; i < runs; ++i) {
        const QifClicks clicks = importedByClicks(
            Book{bookCopy(opened, root, QStringLiteral("qif-book")), book.ini}, qif, transactions);
        loaded.push_back(clicks.loaded);
        imported.push_back(clicks.imported);
        total.push_back(clicks.loaded + clicks.imported);
        bareTable.push_back(
            bareImportTable(QDir(root).filePath(QStringLiteral("bare-import.tmp")), clicks.importTable));
        bareBook.push_back(bareBookImport(bookCopy(opened, root, QStringLiteral("qif-bare")), clicks.book));
        bare.push_back(bareTable.back() + bareBook.back());
    }
    report("QIF, 10,000 rows loaded and imported", total, bare, "<= 1.5x the bare import");
    report("  of it: loaded into the import table", loaded, bareTable, "(the table's rows written)");
    report("  of it: imported into the book", imported, bareBook, "(keys, directories, rows, balances)");
}

// A copy of the kept book as another program leaves it: the operations
// without a project hold NULL, and the file carries no mark of a fix.
QString madeElsewhere(const Book &book, const QString &root, const QString &name)
{
    const QString folder = bookCopy(book, root, name);
    db::Database database(folder, datastore::dataFolderCatalogue());
    database.exec(QStringLiteral("UPDATE \"NOpM\" SET \"SysTag1\" = NULL WHERE \"SysTag1\" = -1"));
    database.exec(QStringLiteral("PRAGMA user_version = 0"));
    return folder;
}

void benchFirstOpen(const Book &book, const QString &root, int runs)
{
    std::vector<double> opened, bare;
    for (int i = 0; i < runs; ++i) {
        const QString folder = madeElsewhere(book, root, QStringLiteral("elsewhere"));
        QElapsedTimer timer;
        timer.start();
        {
            OpenWindow open(Book{folder, book.ini});
            opened.push_back(msSince(timer));
        }
        // The bare fix: one statement on a copy without the program.
        const QString other = madeElsewhere(book, root, QStringLiteral("elsewhere-bare"));
        db::Database database(other, datastore::dataFolderCatalogue());
        bare.push_back(bareMs(database, QStringLiteral("UPDATE \"NOpM\" SET \"SysTag1\" = -1 WHERE "
                                                       "\"SysTag1\" IS NULL OR \"SysTag1\" = 0")));
    }
    report("first open of a book made elsewhere", opened, bare, "< 5000 ms, with progress");
}

} // namespace

int main(int argc, char **argv)
{
    return runInOwnHome(argc, argv, [](QApplication &app, const QString &root) {
        const QStringList args = app.arguments();
        const auto value = [&](const char *flag, int fallback) {
            const qsizetype at = args.indexOf(QLatin1String(flag));
            return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
        };
        const qsizetype onlyAt = args.indexOf(QStringLiteral("--only"));
        const QString only = onlyAt >= 0 && onlyAt + 1 < args.size() ? args.at(onlyAt + 1) : QString();
        const int runs = std::max(1, value("--runs", 3));
        const Book book{keptBook(std::max(1000, value("--size", 1'000'000)),
                                 args.contains(QStringLiteral("--regenerate"))),
                        QDir(root).filePath(QStringLiteral("Ledgora.ini"))};
        const auto wanted = [&](const char *part) { return only.isEmpty() || only == QLatin1String(part); };
        if (wanted("start"))
            benchStart(book, runs);
        if (wanted("unclean"))
            benchUncleanStart(book, runs);
        if (wanted("charts"))
            benchCharts(book, runs);
        if (wanted("directory"))
            benchDirectory(book, runs);
        if (wanted("tabs"))
            benchTabs(book, runs);
        if (wanted("find"))
            benchFind(book, runs);
        if (wanted("qif"))
            benchQif(book, root, runs);
        if (wanted("firstopen"))
            benchFirstOpen(book, root, runs);
        return 0;
    });
}
