/*
 * Prepares data for the main window tests, opens the window on it and watches the SQL that runs.
 * The fixture creates a data folder, opens a TDM on it and adds rows with plain SQL, which
 * bypasses the open datasets, so reloadAll is there to refresh them. Free functions bring the
 * window to a known filter state and choose in its tree boxes. StatementsRun collects the
 * statement texts of a connection, and journalFilterPlans turns those that use the journal's
 * filter into query plans.
 */
#include "helper_mainfixture.h"

#include "DataFolderFixture.h"
#include "Main.h"
#include "MainFilterStrip.h"
#include "TreeComboBox.h"
#include "uProvideRules.h"

#include <QCheckBox>
#include <QTreeView>
#include <QtTest>
#include <sqlite3.h>

MainFixture::MainFixture()
{
    fixtures::makeDataFolder(m_dir.path());
    m_dm = std::make_unique<TDM>();
    provide::installPostingRules(*m_dm);
    m_dm->connect(m_dir.path());
    m_dm->DataPath = m_dir.path();
    // A constructor can't report a failed check to the test, so a data module that doesn't open
    // ends the whole run.
    if (!m_dm->OpenAllDataSets())
        qFatal("the data module could not open its datasets");
}

MainFixture::~MainFixture()
{
    // This body runs before any member is destroyed, so the connection is closed while the data
    // module and the folder still exist.
    m_dm->disconnect();
}

void MainFixture::exec(const QString &sql, const QVariantList &params)
{
    database().exec(sql, params);
}

QVariant MainFixture::scalar(const QString &sql, const QVariantList &params)
{
    return database().scalar(sql, params);
}

qint64 MainFixture::addOperation(int account, double in, double out, int currency, const QDateTime &moment,
                                 const QVariant &plan, int article, int client, int project)
{
    // An amount of 0 is stored as NULL, so an income leaves OUT empty; a true zero can't be stored
    // this way. The project goes into SysTag1 and the rate is fixed at 1.
    exec(QStringLiteral(
             "INSERT INTO \"NOpM\" (\"ID_NOP\", \"IN\", \"OUT\", \"Valuta\", \"Curs\", \"SysTag1\", "
             "\"PLAN_IND\", \"DATE_M\", \"Schet\", \"CLIENT\") VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?)"),
         {article, in == 0 ? QVariant() : QVariant(in), out == 0 ? QVariant() : QVariant(out), currency,
          project, plan, moment, account, client});
    return database().lastInsertId();
}

void MainFixture::addAccount(int id, const QString &name, bool folder, int parent, int currency,
                             double remainder)
{
    // Accounts mark a plain entry with "S", while articles use "T"; folders are "F" in both. The
    // currency fills two columns.
    exec(QStringLiteral("INSERT INTO \"Schet\" (\"ID\", \"SchetName\", \"ISFOLDER\", \"ID_PARENT\", "
                        "\"Remainder_Curr\", \"ID_Currency\", \"Remainder\", \"SysTag1\") VALUES (?, ?, ?, "
                        "?, ?, ?, ?, 0)"),
         {id, name, folder ? QStringLiteral("F") : QStringLiteral("S"), parent, currency, currency,
          remainder});
}

void MainFixture::addArticle(int id, bool folder, int parent)
{
    exec(QStringLiteral(
             "INSERT INTO \"NOp\" (\"ID_NOP\", \"DESCR\", \"ISFOLDER\", \"ID_PARENT\", \"VisibleIND\") "
             "VALUES (?, ?, ?, ?, 0)"),
         {id, QStringLiteral("статья %1").arg(id), folder ? QStringLiteral("F") : QStringLiteral("T"),
          parent});
}

void MainFixture::setRate(int currency, double rate)
{
    exec(QStringLiteral("UPDATE \"Money\" SET \"CurCurs\" = ?, \"CC\" = ? WHERE \"ID\" = ?"),
         {rate, rate, currency});
}

void MainFixture::reloadAll()
{
    for (db::Dataset *set : m_dm->datasets()) {
        // Refresh only what is open; closed datasets are passed over.
        if (set->isActive())
            set->refresh();
    }
}

bool showMyAccountsWholeBook(TfmMain &window)
{
    MainFilterStrip &strip = *window.filterStrip();
    Q_EMIT strip.shList->keyChosen(2); // "Мои счета" chosen in its list
    for (QCheckBox *bound : {strip.cbDate1, strip.cbDate2}) {
        // The click lands 6 pixels from the left edge, on the box itself, since the widget may be
        // wider than its clickable part. The state is then read again, so a click without effect
        // returns false.
        if (bound->isChecked())
            QTest::mouseClick(bound, Qt::LeftButton, {}, QPoint(6, bound->height() / 2));
        if (bound->isChecked())
            return false;
    }
    return true;
}

std::unique_ptr<TfmMain> wholeBookWindow(TDM &dm, const QTemporaryDir &iniDir)
{
    auto window = std::make_unique<TfmMain>(
        dm, MainOptions{false, false, iniDir.filePath(QStringLiteral("Ledgora.ini"))});
    window->resize(1280, 800);
    window->show();
    // The caller must check for null: it means that the window didn't appear or a date bound
    // stayed on.
    if (!QTest::qWaitForWindowExposed(window.get()) || !showMyAccountsWholeBook(*window))
        return nullptr;
    return window;
}

bool chooseInTreeBox(ui::TreeComboBox &box, const QString &text)
{
    box.showPopup();
    QTreeView *view = box.popupView();
    view->expandAll();
    // The search starts at the first top-level row, goes through all levels and stops at the first
    // exact match.
    const QModelIndexList found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, text, 1,
                                                       Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        return false;
    view->setCurrentIndex(found.first());
    QTest::keyClick(view, Qt::Key_Return);
    return true;
}

StatementsRun::StatementsRun(db::Database &database) : m_handle(database.handle())
{
    // SQLite keeps the address of m_texts, so this object must stay in place until stop(). The set
    // holds a repeated statement once, and sqlite3_sql gives its text with the placeholders
    // unfilled.
    sqlite3_trace_v2(
        m_handle, SQLITE_TRACE_STMT,
        [](unsigned, void *context, void *statement, void *) {
            static_cast<QSet<QString> *>(context)->insert(
                QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))));
            return 0;
        },
        &m_texts);
}

void StatementsRun::stop()
{
    if (m_handle)
        sqlite3_trace_v2(m_handle, 0, nullptr, nullptr);
    // Clearing the handle makes a second stop() do nothing.
    m_handle = nullptr;
}

QList<std::pair<QString, QString>> journalFilterPlans(TDM &dm, const QSet<QString> &statements)
{
    const QString filter = dm.Query1->fromWhereSql();
    const qsizetype at = filter.indexOf(QLatin1String(" WHERE "));
    QList<std::pair<QString, QString>> plans;
    for (const QString &sql : statements) {
        // A statement counts when it contains the filter text from " WHERE " on, word for word.
        // EXPLAIN statements are skipped because a trace that is still running records those made
        // here as well.
        if (at < 0 || !sql.contains(filter.mid(at)) || sql.startsWith(QLatin1String("EXPLAIN")))
            continue;
        db::Statement plan(dm.database(), QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        QStringList steps;
        // Column 3 of EXPLAIN QUERY PLAN holds the readable description of a step.
        while (plan.step())
            steps << plan.text(3);
        plans.append({sql, steps.join(QLatin1Char('\n'))});
    }
    return plans;
}
