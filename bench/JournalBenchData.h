#pragma once
// A generated data folder for the benchmarks that run the real data module:
// the first data folder of an installation, then a household's years of
// bookkeeping written straight into it in one transaction (accounts in five
// currencies with their rate history, income and expense articles in folders,
// clients, projects, and operations with transfers, planned rows, memos and
// stamps). Header-only: each benchmark is one executable of its own.
#include "DataModule.h"
#include "Database.h"
#include "FirstDataFolder.h"
#include "HeapPages.h"
#include "SchemaCatalogue.h"
#include "Servis.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace benchdata {

// Runs a benchmark offscreen in a home of its own that goes with the run;
// a failure is printed and ends the program with 1.
inline int runInOwnHome(int argc, char **argv,
                        const std::function<int(QApplication &app, const QString &root)> &body)
{
    heappages::restartWithHugePages(argv);    // as the program's own start, before the home is made
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures show as they come, also into a file
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    if (!root.isValid()) {
        std::printf("no temporary folder\n");
        return 1;
    }
    qputenv("LEDGORA_HOME", QDir(root.path()).filePath(QStringLiteral("home")).toLocal8Bit());
    PinLocalTimeZone();
    KeepLargeBlocksForReuse();
    QApplication app(argc, argv);
    try {
        return body(app, root.path());
    } catch (const std::exception &error) {
        std::printf("failed: %s\n", error.what());
        return 1;
    }
}

// Connects the data module to a generated folder as the start-up does:
// brought up to date, every dataset open. Throws when a dataset cannot open.
inline void openBook(TDM &dm, const QString &folder)
{
    dm.connect(folder);
    dm.DataPath = folder;
    dm.UpgradeSchema();
    if (!dm.OpenAllDataSets())
        throw std::runtime_error("the data module could not open its datasets");
}

struct JournalShape {
    int operations = 0; // rows of "NOpM", a transfer counting as its two rows
    QDate first;        // the first and the last day the operations fall on
    QDate last;
    quint32 seed = 42;
};

struct Generated {
    int accounts = 0;
    int articles = 0;
    int clients = 0;
    int projects = 0;
    int currencies = 0;
    int rates = 0;
    int operations = 0;
    int transfers = 0; // pairs
    int planned = 0;
    double seconds = 0;
};

// The keys the generator writes, above the seed rows of the first data
// folder (accounts 1-2, articles 1-18, clients 1-2, projects 1-8).
constexpr int CurrencyCount = 5; // RUR (base), USD, EUR, GBP, CNY
constexpr int AccountFolderFirst = 10, AccountFolderCount = 4;
constexpr int AccountFirst = 20, AccountCount = 20;
constexpr int IncomeFolderFirst = 30, IncomeFolderCount = 5;
constexpr int ExpenseFolderFirst = 35, ExpenseFolderCount = 25;
constexpr int IncomeArticleFirst = 100, IncomeArticleCount = 40;
constexpr int ExpenseArticleFirst = 140, ExpenseArticleCount = 260;
constexpr int ClientFolderFirst = 10, ClientFolderCount = 20;
constexpr int ClientFirst = 100, ClientCount = 2000;
constexpr int ProjectFirst = 100, ProjectCount = 20;
constexpr int TransferArticle = 4; // the first data folder's "Перевод средств"

// The rate of a currency (in the base currency) on a day: a slow drift with
// a yearly wobble, the same for the rate history and the operations.
inline double rateOn(int currency, qint64 julianDay)
{
    static const double start[] = {1.0, 1.0, 28.0, 34.0, 48.0, 3.6};
    static const double end[] = {1.0, 1.0, 92.0, 99.0, 116.0, 12.6};
    if (currency <= 1 || currency > CurrencyCount)
        return 1.0;
    const double t = double(julianDay - QDate(2000, 1, 1).toJulianDay()) / (365.25 * 30);
    const double drift = start[currency] + (end[currency] - start[currency]) * std::clamp(t, 0.0, 1.0);
    return std::round(drift * (1.0 + 0.04 * std::sin(double(julianDay) / 58.0)) * 10000.0) / 10000.0;
}

// The account's currency: accounts 20..35 and 1 in roubles, then one
// account each in USD, EUR, GBP and CNY.
inline int accountCurrency(int account)
{
    if (account < AccountFirst + AccountCount - 4)
        return 1;
    return 2 + (account - (AccountFirst + AccountCount - 4));
}

namespace detail {

inline void run(db::Database &db, const char *sql)
{
    db.exec(QString::fromUtf8(sql));
}

// A prepared statement bound through the engine's own calls: the rows go in
// without a QVariant per value.
class Insert {
public:
    Insert(db::Database &db, const char *sql) : m_handle(db.handle())
    {
        if (sqlite3_prepare_v2(m_handle, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            db.throwError(QString::fromUtf8(sql));
    }
    ~Insert() { sqlite3_finalize(m_stmt); }
    Insert(const Insert &) = delete;
    Insert &operator=(const Insert &) = delete;

    Insert &integer(int column, qint64 value)
    {
        sqlite3_bind_int64(m_stmt, column, value);
        return *this;
    }
    Insert &real(int column, double value)
    {
        sqlite3_bind_double(m_stmt, column, value);
        return *this;
    }
    Insert &text(int column, const std::string &value)
    {
        sqlite3_bind_text(m_stmt, column, value.data(), int(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Insert &text(int column, const char *value)
    {
        sqlite3_bind_text(m_stmt, column, value, -1, SQLITE_TRANSIENT);
        return *this;
    }
    Insert &null(int column)
    {
        sqlite3_bind_null(m_stmt, column);
        return *this;
    }
    void step()
    {
        if (sqlite3_step(m_stmt) != SQLITE_DONE)
            throw std::runtime_error(std::string("insert failed: ") + sqlite3_errmsg(m_handle));
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

private:
    sqlite3 *m_handle;
    sqlite3_stmt *m_stmt = nullptr;
};

inline std::string dayText(qint64 julianDay)
{
    int y = 0, m = 0, d = 0;
    QDate::fromJulianDay(julianDay).getDate(&y, &m, &d);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
    return buffer;
}

inline std::string momentText(qint64 julianDay, int second)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s %02d:%02d:%02d", dayText(julianDay).c_str(), second / 3600,
                  second / 60 % 60, second % 60);
    return buffer;
}

// A braced upper-case GUID, as the data module stamps rows, made from a
// serial so the generation stays repeatable.
inline std::string guid(quint64 serial, quint32 salt)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "{%08X-%04X-4%03X-A%03X-%012llX}", salt,
                  unsigned(serial >> 32) & 0xFFFF, unsigned(serial >> 20) & 0xFFF,
                  unsigned(serial >> 8) & 0xFFF,
                  static_cast<unsigned long long>(serial * 2654435761ULL) & 0xFFFFFFFFFFFFULL);
    return buffer;
}

inline std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace detail

// Builds <folder>/ledgora.sqlite: the first data folder of an installation
// filled with the shape's operations. The folder must hold no data file.
inline Generated generateJournal(const QString &folder, const JournalShape &shape)
{
    using detail::Insert;
    QElapsedTimer timer;
    timer.start();
    datastore::buildFirstDataFolder(folder, datastore::FolderContents::Complete);
    db::Database db(folder, datastore::dataFolderCatalogue());
    // Nothing is at stake in a generated file; the one transaction is what
    // makes it fast, these only trim the rest.
    detail::run(db, "PRAGMA synchronous=OFF");
    db::Transaction transaction(db);
    Generated counts;
    QRandomGenerator random(shape.seed);
    const std::string stamp = detail::momentText(shape.last.toJulianDay(), 12 * 3600);

    // Currencies beyond the first folder's three, and a rate row per
    // currency and month.
    {
        Insert money(db, "INSERT INTO \"Money\" (\"ID\", \"CODE\", \"DESCR\", \"CurCurs\", \"CC\", \"GUID\", "
                         "\"LastModif\") VALUES (?,?,?,1,1,?,?)");
        money.integer(1, 4).text(2, "GBP").text(3, detail::utf8(QStringLiteral("Фунт стерлингов")));
        money.text(4, detail::guid(4, 0x4D4F4E45)).text(5, stamp).step();
        money.integer(1, 5).text(2, "CNY").text(3, detail::utf8(QStringLiteral("Юань")));
        money.text(4, detail::guid(5, 0x4D4F4E45)).text(5, stamp).step();
        counts.currencies = CurrencyCount;
        Insert rate(db, "INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (?,?,?)");
        for (QDate month(shape.first.year(), shape.first.month(), 1); month <= shape.last;
             month = month.addMonths(1)) {
            for (int currency = 2; currency <= CurrencyCount; ++currency) {
                rate.integer(1, currency)
                    .real(2, rateOn(currency, month.toJulianDay()))
                    .text(3, detail::dayText(month.toJulianDay()))
                    .step();
                ++counts.rates;
            }
        }
    }

    // Accounts: four folders beside the first folder's "Мои счета", twenty
    // accounts in them with opening remainders.
    {
        Insert account(db, "INSERT INTO \"Schet\" (\"ID\", \"SchetName\", \"ISFOLDER\", \"Visible_IND\", "
                           "\"ID_PARENT\", \"img_Tree\", \"Remainder_Curr\", \"ID_Currency\", \"Remainder\", "
                           "\"SysTag1\", \"GUID\", \"LastModif\") VALUES (?,?,?,0,?,?,?,?,?,0,?,?)");
        static const char *const folders[] = {"Наличные", "Банковские карты", "Вклады", "Валютные счета"};
        for (int i = 0; i < AccountFolderCount; ++i) {
            account.integer(1, AccountFolderFirst + i).text(2, folders[i]).text(3, "F").integer(4, 0);
            account.integer(5, 0).integer(6, 1).integer(7, 1).real(8, 0);
            account.text(9, detail::guid(AccountFolderFirst + i, 0x53434845)).text(10, stamp).step();
        }
        static const char *const kinds[] = {"Кошелёк", "Карта", "Вклад", "Счёт"};
        for (int i = 0; i < AccountCount; ++i) {
            const int id = AccountFirst + i;
            const int currency = accountCurrency(id);
            const int parent = currency > 1 ? AccountFolderFirst + 3 : AccountFolderFirst + i % 3;
            account.integer(1, id)
                .text(2,
                      detail::utf8(QStringLiteral("%1 %2").arg(QString::fromUtf8(kinds[i % 4])).arg(i + 1)))
                .text(3, "S")
                .integer(4, parent)
                .integer(5, 4)
                .integer(6, currency)
                .integer(7, currency)
                .real(8, double(random.bounded(500000)) / 10.0)
                .text(9, detail::guid(id, 0x53434845))
                .text(10, stamp)
                .step();
        }
        counts.accounts = 1 + AccountCount;
    }

    // Articles: income and expense folders under the first folder's two,
    // leaf articles in them; a few names carry the month macro.
    {
        const QVariant colour =
            db.scalar(QStringLiteral("SELECT \"tColor\" FROM \"NOp\" WHERE \"ID_NOP\" = 1"));
        const QVariant font =
            db.scalar(QStringLiteral("SELECT \"tColorFont\" FROM \"NOp\" WHERE \"ID_NOP\" = 1"));
        Insert article(db,
                       "INSERT INTO \"NOp\" (\"ID_NOP\", \"DESCR\", \"ISFOLDER\", \"ID_PARENT\", "
                       "\"VisibleIND\", \"TYPE_NOP\", \"tColor\", \"tColorFont\", \"GUID\", \"LastModif\") "
                       "VALUES (?,?,?,?,0,0,?,?,?,?)");
        auto add = [&](int id, const QString &name, const char *kind, int parent) {
            article.integer(1, id).text(2, detail::utf8(name)).text(3, kind).integer(4, parent);
            article.real(5, colour.toDouble()).real(6, font.toDouble());
            article.text(7, detail::guid(id, 0x4E4F5020)).text(8, stamp).step();
        };
        for (int i = 0; i < IncomeFolderCount; ++i)
            add(IncomeFolderFirst + i, QStringLiteral("Доходы группа %1").arg(i + 1), "F", 2);
        for (int i = 0; i < ExpenseFolderCount; ++i)
            add(ExpenseFolderFirst + i, QStringLiteral("Расходы группа %1").arg(i + 1), "F", 3);
        static const char *const income[] = {"Зарплата", "Премия", "Проценты по вкладу", "Подработка"};
        static const char *const expense[] = {"Продукты", "Кафе",   "Транспорт", "Квартплата за {месяц}",
                                              "Связь",    "Одежда", "Аптека",    "Бензин",
                                              "Подарки",  "Кино",   "Ремонт",    "Детский сад за {месяц}"};
        for (int i = 0; i < IncomeArticleCount; ++i)
            add(IncomeArticleFirst + i,
                QStringLiteral("%1 %2").arg(QString::fromUtf8(income[i % 4])).arg(i + 1), "T",
                IncomeFolderFirst + i % IncomeFolderCount);
        for (int i = 0; i < ExpenseArticleCount; ++i)
            add(ExpenseArticleFirst + i,
                QStringLiteral("%1 %2").arg(QString::fromUtf8(expense[i % 12])).arg(i + 1), "T",
                ExpenseFolderFirst + i % ExpenseFolderCount);
        counts.articles = IncomeArticleCount + ExpenseArticleCount;
    }

    // Clients in folders.
    {
        Insert client(db,
                      "INSERT INTO \"NOpClient\" (\"ID_CLIENT_NOP\", \"Name\", \"ISFOLDER\", \"ID_PARENT\", "
                      "\"img_Tree\", \"SysTag1\", \"GUID\", \"LastModif\") VALUES (?,?,?,?,?,0,?,?)");
        for (int i = 0; i < ClientFolderCount; ++i) {
            client.integer(1, ClientFolderFirst + i)
                .text(2, detail::utf8(QStringLiteral("Группа клиентов %1").arg(i + 1)))
                .text(3, "F")
                .integer(4, 2)
                .integer(5, 0)
                .text(6, detail::guid(ClientFolderFirst + i, 0x434C4945))
                .text(7, stamp)
                .step();
        }
        static const char *const words[] = {"Магазин",  "Аптека", "Кафе",  "Рынок",
                                            "Заправка", "Банк",   "Школа", "Ателье"};
        for (int i = 0; i < ClientCount; ++i) {
            client.integer(1, ClientFirst + i)
                .text(2,
                      detail::utf8(QStringLiteral("%1 №%2").arg(QString::fromUtf8(words[i % 8])).arg(i + 1)))
                .text(3, "S")
                .integer(4, ClientFolderFirst + i % ClientFolderCount)
                .integer(5, 4)
                .text(6, detail::guid(ClientFirst + i, 0x434C4945))
                .text(7, stamp)
                .step();
        }
        counts.clients = ClientCount;
    }

    // Projects.
    {
        Insert project(db,
                       "INSERT INTO \"Dolg\" (\"Id_Dolg\", \"ID_PARENT\", \"ISFOLDER\", \"Dolg_State\", "
                       "\"Dolg_Text_Thema\", \"Dolg_id_Currency\", \"Dolg_Cur_Rate\", \"Dolg_Date_Start\", "
                       "\"GUID\", \"LastModif\") VALUES (?,0,'S','0',?,1,1,?,?,?)");
        for (int i = 0; i < ProjectCount; ++i) {
            project.integer(1, ProjectFirst + i)
                .text(2, detail::utf8(QStringLiteral("Проект %1").arg(i + 1)))
                .text(3, detail::dayText(shape.first.toJulianDay()))
                .text(4, detail::guid(quint64(ProjectFirst + i), 0x444F4C47))
                .text(5, stamp)
                .step();
        }
        counts.projects = ProjectCount;
    }

    // Operations: moments spread over the days, entered mostly in date
    // order (keys ascend with the dates), a transfer as two rows at one
    // moment, some planned rows, memos on a share of them.
    {
        const qint64 firstDay = shape.first.toJulianDay();
        const qint64 days = shape.last.toJulianDay() - firstDay + 1;
        struct Moment {
            qint64 day;
            int second;
            bool transfer;
        };
        std::vector<Moment> moments;
        moments.reserve(size_t(shape.operations));
        for (int rows = 0; rows < shape.operations;) {
            const bool transfer = rows + 1 < shape.operations && random.bounded(100) < 3;
            moments.push_back({firstDay + qint64(random.bounded(quint32(days))),
                               8 * 3600 + int(random.bounded(14 * 3600)), transfer});
            rows += transfer ? 2 : 1;
        }
        std::sort(moments.begin(), moments.end(), [](const Moment &a, const Moment &b) {
            return a.day != b.day ? a.day < b.day : a.second < b.second;
        });
        static const char *const memos[] = {"Покупка продуктов",
                                            "Оплата картой",
                                            "Наличными",
                                            "По чеку",
                                            "Ежемесячный платёж",
                                            "Возврат долга",
                                            "Подарок на день рождения",
                                            "Скидка по карте"};
        Insert operation(
            db, "INSERT INTO \"NOpM\" (\"ID_NOP\", \"ImageType\", \"IsMove\", \"Schet\", \"CLIENT\", "
                "\"IN\", \"OUT\", \"Valuta\", \"Curs\", \"Complete\", \"MEMO\", \"PLAN_IND\", "
                "\"SysTag1\", \"SysTag2\", \"SysTag3\", \"UIN\", \"DATE_M\", \"CS\", \"GUID\", "
                "\"LastModif\") VALUES (?,0,?,?,?,?,?,?,?,?,?,?,?,0,0,?,?,0,?,?)");
        quint64 serial = 0;
        auto account = [&random] {
            // Most of the bookkeeping is on the main account and a few cards.
            const quint32 pick = random.bounded(100);
            if (pick < 40)
                return 1;
            if (pick < 70)
                return AccountFirst + int(random.bounded(4));
            return AccountFirst + int(random.bounded(AccountCount));
        };
        auto client = [&random] {
            return random.bounded(2) == 0 ? ClientFirst + int(random.bounded(60))
                                          : ClientFirst + int(random.bounded(ClientCount));
        };
        auto write = [&](const Moment &m, int article, int isMove, int schet, int clientId, double in,
                         double out, bool planned) {
            const int currency = accountCurrency(schet);
            const std::string moment = detail::momentText(m.day, m.second);
            operation.integer(1, article).integer(2, isMove).integer(3, schet).integer(4, clientId);
            // The unused side is 0, as the program stores it.
            operation.real(5, in > 0 ? in : 0.0);
            operation.real(6, out > 0 ? out : 0.0);
            operation.integer(7, currency).real(8, rateOn(currency, m.day));
            operation.integer(9, random.bounded(10) == 0 ? 1 : 0);
            if (random.bounded(5) < 2)
                operation.text(10, detail::utf8(QStringLiteral("%1 %2")
                                                    .arg(QString::fromUtf8(memos[random.bounded(8)]))
                                                    .arg(serial % 9973)));
            else
                operation.null(10);
            operation.integer(11, planned ? 1 : 0);
            operation.integer(12,
                              random.bounded(20) == 0 ? ProjectFirst + int(random.bounded(ProjectCount)) : 0);
            operation.text(13, detail::guid(serial, 0x55494E00));
            operation.text(14, moment);
            operation.text(15, detail::guid(serial, 0x47554944));
            operation.text(16, moment);
            operation.step();
            ++serial;
            ++counts.operations;
        };
        std::vector<std::pair<qint64, qint64>> transfers; // expense row, income row
        for (const Moment &m : moments) {
            if (m.transfer) {
                // Between two rouble accounts: the same amount leaves one and
                // reaches the other.
                const int from = random.bounded(2) == 0 ? 1 : AccountFirst + int(random.bounded(8));
                const int to = AccountFirst + 8 + int(random.bounded(8));
                const double amount = double(random.bounded(5000000)) / 100.0;
                // Each row names the other by its key, as a transfer the
                // program writes does.
                write(m, TransferArticle, 1, from, 1, 0, amount, false);
                const qint64 expense = db.lastInsertId();
                write(m, TransferArticle, 1, to, 1, amount, 0, false);
                transfers.emplace_back(expense, db.lastInsertId());
                ++counts.transfers;
                continue;
            }
            const bool planned = random.bounded(50) == 0;
            counts.planned += planned ? 1 : 0;
            if (random.bounded(100) < 12) {
                const double amount = double(random.bounded(1, 15000000)) / 100.0;
                write(m, IncomeArticleFirst + int(random.bounded(IncomeArticleCount)), 0, account(), client(),
                      amount, 0, planned);
            } else {
                const double amount = double(random.bounded(1, 1000000)) / 100.0;
                write(m, ExpenseArticleFirst + int(random.bounded(ExpenseArticleCount)), 0, account(),
                      client(), 0, amount, planned);
            }
        }
        Insert link(db, "UPDATE \"NOpM\" SET \"IsMove\" = ? WHERE \"ID_NOP_M\" = ?");
        for (const auto &[expense, income] : transfers) {
            link.integer(1, income).integer(2, expense).step();
            link.integer(1, expense).integer(2, income).step();
        }
    }
    // No ANALYZE: the program never runs one, so its folders have no
    // statistics and the planner must do without them here too.
    transaction.commit();
    counts.seconds = timer.nsecsElapsed() / 1e9;
    return counts;
}

inline void printGenerated(const Generated &g)
{
    std::printf("generated in %.1f s: %d operations (%d transfers, %d planned), %d accounts, %d articles, "
                "%d clients, %d projects, %d currencies, %d rate rows\n",
                g.seconds, g.operations, g.transfers, g.planned, g.accounts, g.articles, g.clients,
                g.projects, g.currencies, g.rates);
}

// A generated book of `size` operations kept in the temporary folder for
// later runs (made anew when `regenerate` or missing); its data folder.
inline QString keptBook(int size, bool regenerate)
{
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                               .filePath(QStringLiteral("ledgora-bench-book-%1/data").arg(size));
    if (regenerate)
        QDir(QFileInfo(folder).path()).removeRecursively();
    if (!QFile::exists(QDir(folder).filePath(QStringLiteral("ledgora.sqlite")))) {
        QDir().mkpath(QFileInfo(folder).path());
        printGenerated(generateJournal(folder, {size, QDate(2005, 1, 1), QDate(2024, 12, 31), 42}));
    }
    return folder;
}

} // namespace benchdata

namespace benchdata {

// Counts the statements the engine starts on a connection (all, and those
// that read the operations table), through the engine's own trace hook; the
// data layer keeps no counter of its loads.
class StatementCounter {
public:
    explicit StatementCounter(sqlite3 *handle, bool keepTexts = false)
        : m_handle(handle), m_keepTexts(keepTexts)
    {
        sqlite3_trace_v2(m_handle, SQLITE_TRACE_STMT, &StatementCounter::traced, this);
    }
    ~StatementCounter() { sqlite3_trace_v2(m_handle, 0, nullptr, nullptr); }
    StatementCounter(const StatementCounter &) = delete;
    StatementCounter &operator=(const StatementCounter &) = delete;

    int all = 0;
    int operations = 0; // statements naming "NOpM"
    std::vector<std::string> texts;

private:
    static int traced(unsigned, void *self, void *, void *sql)
    {
        auto *counter = static_cast<StatementCounter *>(self);
        const char *text = static_cast<const char *>(sql);
        if (!text || std::strncmp(text, "--", 2) == 0) // a trigger's sub-program, not a statement
            return 0;
        ++counter->all;
        if (std::strstr(text, "NOpM"))
            ++counter->operations;
        if (counter->m_keepTexts)
            counter->texts.emplace_back(text);
        return 0;
    }

    sqlite3 *m_handle;
    bool m_keepTexts;
};

// Resident memory of this process now, in MB.
inline double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Lets the window finish what the action started (posted refreshes, the
// repaint) until nothing is left to do.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double minimum(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

} // namespace benchdata
