#include "uBufImport.h"

#include "Collation.h"
#include "DataModule.h"
#include "Database.h"
#include "Table.h"

#include <QCryptographicHash>
#include <QDate>

#include <algorithm>

namespace exchange {

struct ImportService::Tree {
    const char *table;
    const char *key;
    const char *name;
    bool folders;         // the table has "ISFOLDER"
    const char *openOnly; // condition for the case-free match, or null
    int nameSize;
};

namespace {

const QString Imp = QStringLiteral("imp");
const QString Folder = QStringLiteral("F");
const QString Item = QStringLiteral("S");
// Articles and projects mark their items "T" (the receipt lines and the
// trees only take such rows as items); accounts and clients use "S".
const QString TreeItem = QStringLiteral("T");

QString str(const char *text)
{
    return QString::fromUtf8(text);
}

QString orUnknown(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("???") : trimmed;
}

} // namespace

static const ImportService::Tree AccountTree{"Schet", "ID", "SchetName", true, nullptr, 128};
static const ImportService::Tree ClientTree{"NOpClient", "ID_CLIENT_NOP", "Name", true, nullptr, 128};
static const ImportService::Tree ArticleTree{"NOp", "ID_NOP", "DESCR", true, nullptr, 128};
static const ImportService::Tree ProjectTree{
    "Dolg", "Id_Dolg", "Dolg_Text_Thema", true, "IFNULL(CAST(\"Dolg_State\" AS INTEGER), 0) <> 8", 128};
static const ImportService::Tree CurrencyTree{"Money", "ID", "CODE", false, nullptr, 16};

ImportService::ImportService(TDM &dm, db::Database *buffer) : m_dm(dm), m_db(dm.database()), m_buffer(buffer)
{
}

ImportService::~ImportService() = default;

QString ImportService::UinOfOpId(const QString &opId)
{
    constexpr int UinSize = 32;
    const QString id = opId.trimmed();
    if (id.size() <= UinSize)
        return id;
    return QStringLiteral("#") +
           QString::fromLatin1(
               QCryptographicHash::hash(db::foldCase(id).toUtf8(), QCryptographicHash::Sha256).toHex())
               .left(UinSize - 1);
}

QString ImportService::ImportArticleName(const QString &text)
{
    const qsizetype slash = text.lastIndexOf(QLatin1Char('\\'));
    return slash < 0 ? text : text.mid(slash + 1);
}

void ImportService::forgetCaches()
{
    m_uinProbe.reset();
    m_insertOperation.reset();
    m_wideUins.reset();
    m_directories.clear();
    m_names.clear();
    for (auto &articles : m_rowArticles)
        articles.clear();
    m_todayRates.clear();
    m_accountCurrencies.clear();
    for (auto *slot : {&m_ops, &m_accounts, &m_clients, &m_articles, &m_projects, &m_money, &m_split})
        slot->reset();
}

db::Table &ImportService::table(std::unique_ptr<db::Table> &slot, const char *name, const char *key)
{
    if (!slot) {
        slot = std::make_unique<db::Table>(m_db, str(name));
        // Only rows appended here are held: nothing of the table is read.
        slot->setFilter(QStringLiteral("%1 = (-1)").arg(db::quoteIdentifier(str(key))));
        slot->setFiltered(true);
        TDM &dm = m_dm;
        const QString table = str(name);
        if (table == QLatin1String("NOpM")) {
            slot->onNewRecord = [&dm](db::Dataset &set) { dm.Table1NewRecord(set); };
            slot->beforePost = [&dm](db::Dataset &set) { dm.Table1BeforePost(set); };
            // No after-post rule: the project balances are written once at
            // the run's end (noteProject), and a rule would make each post a
            // savepoint of its own.
        } else if (table == QLatin1String("Schet")) {
            slot->onNewRecord = [&dm](db::Dataset &set) { dm.Table_SchetNewRecord(set); };
            slot->beforePost = [&dm](db::Dataset &set) { dm.Table_SchetBeforePost(set); };
        } else if (table == QLatin1String("NOpClient")) {
            slot->onNewRecord = [&dm](db::Dataset &set) { dm.Table_NOP_ClientNewRecord(set); };
            slot->beforePost = [&dm](db::Dataset &set) { dm.Table_NOP_ClientBeforePost(set); };
        } else if (table == QLatin1String("NOp")) {
            slot->onNewRecord = [&dm](db::Dataset &set) { dm.Table_NOPNewRecord(set); };
            slot->beforePost = [&dm](db::Dataset &set) { dm.Table_NOPBeforePost(set); };
        } else if (table == QLatin1String("Dolg")) {
            slot->onNewRecord = [&dm](db::Dataset &set) { dm.tblDolgNewRecord(set); };
            slot->beforePost = [&dm](db::Dataset &set) { dm.tblDolgBeforePost(set); };
        } else if (table == QLatin1String("Money")) {
            slot->beforePost = [&dm](db::Dataset &set) { dm.Table_MoneyBeforePost(set); };
        } else if (table == QLatin1String("Split")) {
            slot->onNewRecord = [&dm](db::Dataset &set) { dm.tSplitNewRecord(set); };
            slot->beforePost = [&dm](db::Dataset &set) { dm.tSplitBeforePost(set); };
        }
        slot->open();
    }
    return *slot;
}

// ---------------------------------------------------------------- names

ImportService::Directory &ImportService::directory(const Tree &tree)
{
    if (const auto it = m_directories.find(&tree); it != m_directories.end())
        return *it;
    // Every name of the directory once, rather than a pass over the table
    // with the case-free collation for each name the import meets.
    Directory &names = m_directories[&tree];
    db::Statement rows(
        m_db, QStringLiteral("SELECT %1, %2, %3, %4 FROM %5 ORDER BY %1")
                  .arg(db::quoteIdentifier(str(tree.key)), db::quoteIdentifier(str(tree.name)),
                       tree.folders ? QStringLiteral("IFNULL(\"ISFOLDER\", '') = 'F'") : QStringLiteral("0"),
                       tree.openOnly ? str(tree.openOnly) : QStringLiteral("1"),
                       db::quoteIdentifier(str(tree.table))));
    while (rows.step())
        if (!rows.isNull(1))
            remember(names, rows.int64(0), rows.text(1), rows.int64(2) != 0, rows.int64(3) != 0);
    return names;
}

void ImportService::remember(Directory &names, qint64 id, const QString &name, bool folder, bool open)
{
    // Rows come in key order: the first of a name keeps its place.
    auto keep = [id, folder](Directory::First &first) {
        qint64 &slot = folder ? first.folder : first.item;
        if (slot == 0)
            slot = id;
    };
    keep(names.exact[name]);
    if (open)
        keep(names.folded[db::foldCase(name)]);
}

qint64 ImportService::findByName(const Tree &tree, const QString &name, bool folderFirst)
{
    // The exact name first, then the same name in any case; among rows of
    // one name items come before folders (folders first when asked), then
    // the lowest key.
    const Directory &names = directory(tree);
    auto pick = [folderFirst](const Directory::First &first) {
        return folderFirst ? (first.folder ? first.folder : first.item)
                           : (first.item ? first.item : first.folder);
    };
    if (const auto it = names.exact.find(name); it != names.exact.end())
        return pick(it->second);
    if (const auto it = names.folded.find(db::foldCase(name)); it != names.folded.end())
        return pick(it->second);
    return 0;
}

qint64 ImportService::findFolderByName(const Tree &tree, const QString &name)
{
    const Directory &names = directory(tree);
    if (const auto it = names.exact.find(name); it != names.exact.end() && it->second.folder)
        return it->second.folder;
    if (const auto it = names.folded.find(db::foldCase(name)); it != names.folded.end())
        return it->second.folder;
    return 0;
}

qint64 ImportService::findChildByName(const Tree &tree, qint64 parent, const QString &name)
{
    // The exact name first, then the same name in any case; items before
    // folders, then the lowest key.
    db::Statement find(m_db,
                       QStringLiteral("SELECT %1 FROM %2 WHERE \"ID_PARENT\" = ?1 AND %3 = ?2 "
                                      "COLLATE ru_nocase ORDER BY %3 = ?2 DESC, "
                                      "(IFNULL(\"ISFOLDER\", '') = 'F'), %1 LIMIT 1")
                           .arg(db::quoteIdentifier(str(tree.key)), db::quoteIdentifier(str(tree.table)),
                                db::quoteIdentifier(str(tree.name))));
    find.bind(1, parent);
    find.bind(2, name);
    return find.step() ? find.int64(0) : 0;
}

qint64 ImportService::appendTreeRow(const Tree &tree, qint64 parent, const QVariantHash &values)
{
    openRowSavepoint();
    std::unique_ptr<db::Table> *slot = nullptr;
    if (&tree == &AccountTree)
        slot = &m_accounts;
    else if (&tree == &ClientTree)
        slot = &m_clients;
    else if (&tree == &ArticleTree)
        slot = &m_articles;
    else if (&tree == &ProjectTree)
        slot = &m_projects;
    else
        slot = &m_money;
    db::Table &set = table(*slot, tree.table, tree.key);
    m_dm.NewParentID = int(parent);
    set.append();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        set.setValue(it.key(), it.value());
    if (tree.folders)
        set.setValue(str("ID_PARENT"), parent);
    set.post();
    const qint64 id = set.fieldByName(str(tree.key)).asInt64();
    // A new row is what the next look-up of its name finds (a directory not
    // read yet reads it with the rest).
    if (const auto it = m_directories.find(&tree); it != m_directories.end()) {
        bool open = true;
        if (tree.openOnly)
            open = m_db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1")
                                   .arg(str(tree.openOnly), db::quoteIdentifier(str(tree.table)),
                                        db::quoteIdentifier(str(tree.key))),
                               {id})
                       .toLongLong() != 0;
        remember(*it, id, set.fieldByName(str(tree.name)).asString(),
                 tree.folders && set.fieldByName(QStringLiteral("ISFOLDER")).asString() == Folder, open);
    }
    return id;
}

qint64 ImportService::importFolder(const Tree &tree, const QString &name, qint64 parent)
{
    const QString cacheKey = QStringLiteral("folder:") + QString::fromLatin1(tree.table) + name;
    if (const auto it = m_names.constFind(cacheKey); it != m_names.constEnd())
        return *it;
    qint64 id = 0;
    {
        db::Statement find(m_db,
                           QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1 ORDER BY "
                                          "(IFNULL(\"ISFOLDER\", '') = 'F') DESC, %1 LIMIT 1")
                               .arg(db::quoteIdentifier(str(tree.key)), db::quoteIdentifier(str(tree.table)),
                                    db::quoteIdentifier(str(tree.name))));
        find.bind(1, name);
        if (find.step())
            id = find.int64(0);
    }
    if (id == 0) {
        QVariantHash values{{str(tree.name), name}, {QStringLiteral("ISFOLDER"), Folder}};
        if (&tree == &AccountTree || &tree == &ClientTree)
            values.insert(QStringLiteral("img_Tree"), 0);
        id = appendTreeRow(tree, parent, values);
    }
    m_names.insert(cacheKey, id);
    return id;
}

int ImportService::projectGroup()
{
    const QString cacheKey = QStringLiteral("folder:partner");
    if (const auto it = m_names.constFind(cacheKey); it != m_names.constEnd())
        return int(*it);
    // The partner bank's own group is used where the user has one.
    qint64 id =
        m_db.scalar(QStringLiteral("SELECT \"Id_Dolg\" FROM \"Dolg\" WHERE \"Dolg_Text_Thema\" = 'Orvi' "
                                   "ORDER BY \"Id_Dolg\" LIMIT 1"))
            .toLongLong();
    if (id == 0)
        id = importFolder(ProjectTree, QStringLiteral("Импортированные проекты"), 0);
    m_names.insert(cacheKey, id);
    return int(id);
}

int ImportService::accountCurrency(int account)
{
    if (const auto it = m_accountCurrencies.constFind(account); it != m_accountCurrencies.constEnd())
        return *it;
    int currency =
        m_db.scalar(QStringLiteral("SELECT \"ID_Currency\" FROM \"Schet\" WHERE \"ID\" = ?1"), {account})
            .toInt();
    if (currency <= 0)
        currency = 1;
    m_accountCurrencies.insert(account, currency);
    return currency;
}

double ImportService::todayRate(int currency)
{
    if (const auto it = m_todayRates.constFind(currency); it != m_todayRates.constEnd())
        return *it;
    const double rate = m_dm.GetRateOnDate(currency, QDate::currentDate());
    m_todayRates.insert(currency, rate);
    return rate;
}

void ImportService::noteProject(db::Dataset &operation)
{
    // The balances of the projects the run touched are written once at its
    // end: per row they would sum the project again each time.
    const int project = operation.fieldByName(QStringLiteral("SysTag1")).asInt();
    if (project > 0)
        m_touchedProjects.insert(project);
}

void ImportService::writeProjectBalances()
{
    m_dm.WriteProjectBalances(m_touchedProjects);
    m_touchedProjects.clear();
}

// ---------------------------------------------------------------- find or create

qint64 ImportService::findOrAppend(const Tree &tree, qint64 parent, const QString &name, QVariantHash values)
{
    const QString wanted = name.left(tree.nameSize);
    if (const qint64 id = findByName(tree, wanted))
        return id;
    values.insert(str(tree.name), wanted);
    return appendTreeRow(tree, parent, values);
}

std::optional<QVariantHash> ImportService::bufferRow(const Tree &tree, qint64 bufferId,
                                                     std::initializer_list<const char *> columns)
{
    if (!m_buffer)
        return std::nullopt;
    QString select = QStringLiteral("SELECT %1, \"ISFOLDER\"").arg(db::quoteIdentifier(str(tree.name)));
    for (const char *column : columns)
        select += QStringLiteral(", ") + db::quoteIdentifier(str(column));
    // The sender's row by its number, closed or not: a deal of a closed
    // project is still that project's deal.
    select += QStringLiteral(" FROM %1 WHERE %2 = ?1")
                  .arg(db::quoteIdentifier(str(tree.table)), db::quoteIdentifier(str(tree.key)));
    db::Statement row(*m_buffer, select);
    row.bind(1, bufferId);
    if (!row.step())
        return std::nullopt;
    QVariantHash values{{str(tree.name), row.text(0).left(tree.nameSize)},
                        {QStringLiteral("ISFOLDER"), row.text(1).left(1)}};
    int index = 2;
    for (const char *column : columns)
        values.insert(str(column), row.value(index++));
    return values;
}

int ImportService::FindOrCreateAccount(qint64 bufferId, const QString &name, const QString &mode)
{
    const qint64 folder = importFolder(AccountTree, QStringLiteral("Импортированные счета"), 0);
    if (mode == Imp)
        return int(findOrAppend(AccountTree, folder, ImportArticleName(orUnknown(name)),
                                {{QStringLiteral("ISFOLDER"), Item}, {QStringLiteral("img_Tree"), 4}}));
    auto row = bufferRow(AccountTree, bufferId, {"SysTag1", "img_Tree", "sysID", "Remainder_Curr"});
    if (!row)
        return 0;
    // The account keeps its currency (its code, as this book numbers it): a
    // dollar account that arrived in the base currency would count every
    // dollar as a rouble.
    const qint64 senderCurrency = row->take(QStringLiteral("Remainder_Curr")).toLongLong();
    if (senderCurrency > 0) {
        if (const int currency = bufferCurrency(senderCurrency); currency > 0)
            row->insert(QStringLiteral("Remainder_Curr"), currency);
    }
    return int(appendTreeRow(AccountTree, folder, *row));
}

int ImportService::bufferCurrency(qint64 bufferId, const QString &code)
{
    QString wanted = code;
    if (wanted.isEmpty() && m_buffer)
        wanted =
            m_buffer->scalar(QStringLiteral("SELECT \"CODE\" FROM \"Money\" WHERE \"ID\" = ?1"), {bufferId})
                .toString();
    const int found = idByName(CurrencyTree, wanted);
    return found != 0 ? found : CreateCurrency(bufferId, QString(), 1.0, QStringLiteral("buf"));
}

int ImportService::FindOrCreateClient(qint64 bufferId, const QString &name, const QString &mode)
{
    const qint64 folder = importFolder(ClientTree, QStringLiteral("Импортированные клиенты"), 0);
    if (mode == Imp)
        return int(findOrAppend(ClientTree, folder, ImportArticleName(orUnknown(name)),
                                {{QStringLiteral("ISFOLDER"), Item}, {QStringLiteral("img_Tree"), 4}}));
    const auto row = bufferRow(ClientTree, bufferId, {"SysTag1", "img_Tree"});
    return row ? int(appendTreeRow(ClientTree, folder, *row)) : 0;
}

int ImportService::FindOrCreateProject(qint64 bufferId, const QString &name, const QString &mode)
{
    if (mode == Imp) {
        if (name.trimmed().isEmpty())
            return 0;
        const int group = projectGroup();
        return int(findOrAppend(ProjectTree, group, ImportArticleName(name.trimmed()),
                                {{QStringLiteral("Dolg_Type"), 1}, {QStringLiteral("ISFOLDER"), TreeItem}}));
    }
    // A closed project arrives closed, with its deals.
    const auto row = bufferRow(ProjectTree, bufferId, {"Dolg_Type", "Dolg_State"});
    return row ? int(appendTreeRow(ProjectTree, projectGroup(), *row)) : 0;
}

int ImportService::FindOrCreateArticle(qint64 bufferId, const QString &name, const QString &mode, bool income)
{
    const qint64 root = importFolder(ArticleTree, QStringLiteral("Импортированные статьи"), 0);
    const qint64 incomeFolder = importFolder(ArticleTree, QStringLiteral("Импорт.Доход"), root);
    const qint64 expenseFolder = importFolder(ArticleTree, QStringLiteral("Импорт.Расход"), root);
    if (mode == Imp) {
        const QVariantHash item{{QStringLiteral("ISFOLDER"), TreeItem}};
        const qint64 parent = income ? incomeFolder : expenseFolder;
        const QString wanted = ImportArticleName(orUnknown(name));
        const qsizetype colon = wanted.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return int(findOrAppend(ArticleTree, parent, wanted, item));
        // "Group:Item" files the item under a group of that name: the group
        // is any folder of the name, the item is the one inside that group
        // ("Авто:Прочее" and "Дом:Прочее" are two articles).
        const QString group = wanted.left(colon).trimmed().left(ArticleTree.nameSize);
        qint64 g = findFolderByName(ArticleTree, group);
        if (g == 0)
            g = appendTreeRow(ArticleTree, parent,
                              {{QStringLiteral("DESCR"), group}, {QStringLiteral("ISFOLDER"), Folder}});
        const QString itemName = orUnknown(wanted.mid(colon + 1)).left(ArticleTree.nameSize);
        if (const qint64 found = findChildByName(ArticleTree, g, itemName))
            return int(found);
        QVariantHash values = item;
        values.insert(QStringLiteral("DESCR"), itemName);
        return int(appendTreeRow(ArticleTree, g, values));
    }
    const auto row = bufferRow(ArticleTree, bufferId, {"TYPE_NOP"});
    return row ? int(appendTreeRow(ArticleTree, root, *row)) : 0;
}

int ImportService::CreateCurrency(qint64 bufferId, const QString &code, double rate, const QString &mode)
{
    QString wanted = code;
    QString descr = code;
    QDate rateDate = QDate::currentDate();
    if (mode != Imp) {
        if (!m_buffer)
            return 0;
        db::Statement row(*m_buffer, QStringLiteral("SELECT \"CODE\", \"DESCR\", \"CurCurs\" FROM \"Money\" "
                                                    "WHERE \"ID\" = ?1"));
        row.bind(1, bufferId);
        if (!row.step())
            return 0;
        wanted = row.text(0);
        descr = row.text(1);
        rate = row.real(2);
        if (m_bufferDate.isValid())
            rateDate = m_bufferDate.date();
    }
    // A rate that is no rate at all becomes 1; a real rate below 1 stays.
    if (!(rate > 0))
        rate = 1.0;
    const int id = int(appendTreeRow(CurrencyTree, 0,
                                     {{QStringLiteral("CODE"), wanted.left(16)},
                                      {QStringLiteral("DESCR"), descr.left(32)},
                                      {QStringLiteral("CurCurs"), rate}}));
    m_db.exec(QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (?1, ?2, ?3)"),
              {id, rate, rateDate});
    return id;
}

// ---------------------------------------------------------------- rows

bool ImportService::UinInDatabase(const QString &uin)
{
    if (uin.isEmpty())
        return false;
    return operationOfUin(uin) > 0;
}

namespace {

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.unicode() < 0x80; });
}

} // namespace

qint64 ImportService::operationOfUin(const QString &uin)
{
    if (uin.isEmpty())
        return 0;
    // Keys are codes and digests: one probe of the case-free index, which
    // folds ASCII itself (a key that folds into ASCII is folded first).
    const bool plain = isAscii(uin);
    const QString key = plain ? uin : db::foldCase(uin);
    if (plain || isAscii(key)) {
        if (!m_uinProbe)
            m_uinProbe = std::make_unique<db::Statement>(
                m_db, QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" WHERE \"UIN\" = ?1 COLLATE NOCASE "
                                     "ORDER BY \"ID_NOP_M\" LIMIT 1"));
        db::Statement &probe = *m_uinProbe;
        probe.reset();
        probe.bind(1, key);
        const qint64 id = probe.step() ? probe.int64(0) : 0;
        probe.reset();
        return id;
    }
    // A key with other letters: the index folds ASCII only, so the book's
    // keys that hold others are read once (a character count unlike the
    // byte count tells them).
    if (!m_wideUins) {
        QHash<QString, qint64> uins;
        db::Statement wide(m_db, QStringLiteral("SELECT \"UIN\", \"ID_NOP_M\" FROM \"NOpM\" "
                                                "WHERE length(\"UIN\") <> length(CAST(\"UIN\" AS BLOB)) "
                                                "ORDER BY \"ID_NOP_M\" DESC"));
        while (wide.step())
            uins.insert(db::foldCase(wide.text(0)), wide.int64(1)); // the first of equal ones wins
        m_wideUins = std::move(uins);
    }
    return m_wideUins->value(key);
}

void ImportService::rememberUin(const QString &uin, qint64 operation)
{
    // Only the keys read for a wide one are kept here; until then the index
    // knows every key, and folding each row's key would be wasted.
    if (!m_wideUins)
        return;
    const QString key = db::foldCase(uin);
    if (!key.isEmpty() && !isAscii(key) && !m_wideUins->contains(key))
        m_wideUins->insert(key, operation);
}

qint64 ImportService::ImportTableRow(const ImportRow &row, bool hasOpId)
{
    bool known = false;
    return importTableRow(row, hasOpId, known);
}

qint64 ImportService::importTableRow(const ImportRow &row, bool hasOpId, bool &known)
{
    const QString opId = hasOpId ? UinOfOpId(row.opId) : QString();
    // One probe of the book's keys tells both that the row is known and which
    // operation it is.
    if (const qint64 id = operationOfUin(opId); id > 0) {
        known = true;
        return id;
    }

    int account = int(findByName(AccountTree, orUnknown(row.account)));
    if (account == 0)
        account = FindOrCreateAccount(0, row.account, Imp);
    int client = int(findByName(ClientTree, orUnknown(row.client)));
    if (client == 0)
        client = FindOrCreateClient(0, row.client, Imp);
    // A statement names a few hundred articles over thousands of rows: each
    // text is resolved once per run (the side only decides where a new one
    // goes). The directory only gains rows the import makes when a name is
    // missing, so a text once resolved resolves the same again.
    auto &articles = m_rowArticles[row.incom > 0 ? 1 : 0];
    int &article = articles[row.article];
    if (article == 0) {
        article = int(findByName(ArticleTree, ImportArticleName(orUnknown(row.article))));
        if (article == 0)
            article = FindOrCreateArticle(0, row.article, Imp, row.incom > 0);
    }

    double rate = row.rate > 0 ? row.rate : 1.0;
    int currency = 0;
    if (row.currency.trimmed().isEmpty()) {
        currency = accountCurrency(account);
        rate = todayRate(currency);
    } else {
        currency = int(findByName(CurrencyTree, row.currency.trimmed()));
        if (currency != 0) {
            if (row.rate == 0)
                rate = todayRate(currency);
        } else {
            currency = CreateCurrency(0, row.currency.trimmed(), row.rate, Imp);
        }
    }
    int project = 0;
    if (!row.project.trimmed().isEmpty()) {
        project = int(findByName(ProjectTree, row.project.trimmed()));
        if (project == 0)
            project = FindOrCreateProject(0, row.project, Imp);
    }
    return appendRowOperation(row, opId, {article, client, currency, account, project, rate});
}

QDateTime ImportService::newOperationDate()
{
    // The date the operation's rules give a new operation (today, the
    // moment or the last date saved, as the settings say).
    db::Table &ops = table(m_ops, "NOpM", "ID_NOP_M");
    ops.append();
    const QDateTime date = ops.fieldByName(QStringLiteral("DATE_M")).asDateTime();
    ops.cancel();
    return date;
}

const QString &ImportService::stampNow()
{
    // The moment's text changes once a second: it is written again only
    // then, rather than the local time worked out for every row.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_stampText.isEmpty() || now / 1000 != m_stampSecond) {
        m_stampSecond = now / 1000;
        m_stampText = db::dateTimeToSql(QDateTime::fromMSecsSinceEpoch(now));
    }
    return m_stampText;
}

qint64 ImportService::appendRowOperation(const ImportRow &row, const QString &opId, const RowKeys &keys)
{
    // The row as the operation's rules post it (a stamp, a base currency at
    // rate 1, the comment without trailing blanks, a key of its own when the
    // row has none), written by one statement prepared once per run: a
    // dataset's post cost the import more than the engine's own work.
    if (!m_insertOperation)
        m_insertOperation = std::make_unique<db::Statement>(
            m_db, QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\", \"ImageType\", \"Schet\", \"CLIENT\", "
                                 "\"IN\", \"OUT\", \"Valuta\", \"Curs\", \"Complete\", \"MEMO\", "
                                 "\"PLAN_IND\", \"SysTag1\", \"UIN\", \"DATE_M\", \"GUID\", \"LastModif\") "
                                 "VALUES (?1, 0, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, 0, ?9, ?10, ?11, ?12, ?13)"));
    const int currency = keys.currency > 0 ? keys.currency : 1;
    const double rate = currency == 1 || !(keys.rate > 0) ? 1.0 : keys.rate;
    QString memo = row.memo + memoSuffix;
    qsizetype end = memo.size();
    while (end > 0 && memo.at(end - 1) <= QLatin1Char(' '))
        --end;
    memo.truncate(end);
    const QString uin = (opId.isEmpty() ? TDM::NewGuid() : opId).left(32);
    const QDateTime date = row.date.isValid() ? row.date : newOperationDate();
    db::Statement &insert = *m_insertOperation;
    insert.reset();
    // Places left unbound (an empty comment, no date) stay NULL.
    insert.bindInteger(1, keys.article);
    insert.bindInteger(2, keys.account > 0 ? keys.account : 1);
    insert.bindInteger(3, keys.client > 0 ? keys.client : 1);
    insert.bindReal(4, row.incom);
    insert.bindReal(5, row.expense);
    insert.bindInteger(6, currency);
    insert.bindReal(7, rate);
    if (!memo.isEmpty())
        insert.bindText(8, memo);
    insert.bindInteger(9, keys.project);
    insert.bindText(10, uin);
    if (date.isValid())
        insert.bindText(11, db::dateTimeToSql(date));
    insert.bindText(12, TDM::NewGuid());
    insert.bindText(13, stampNow());
    insert.step();
    insert.reset();
    const qint64 id = m_db.lastInsertId();
    if (keys.project > 0)
        m_touchedProjects.insert(keys.project);
    rememberUin(uin, id);
    return id;
}

int ImportService::idByName(const Tree &tree, const QString &name)
{
    return name.isEmpty() ? 0 : int(findByName(tree, name));
}

ImportService::BufferRowKeys ImportService::bufferRowKeys(db::Statement &row)
{
    BufferRowKeys keys;
    keys.account = idByName(AccountTree, row.text(17));
    if (keys.account == 0)
        keys.account = FindOrCreateAccount(row.int64(5), QString(), QStringLiteral("buf"));
    keys.client = idByName(ClientTree, row.text(18));
    if (keys.client == 0)
        keys.client = FindOrCreateClient(row.int64(3), QString(), QStringLiteral("buf"));
    keys.article = idByName(ArticleTree, row.text(19));
    if (keys.article == 0)
        keys.article = FindOrCreateArticle(row.int64(2), QString(), QStringLiteral("buf"));
    if (keys.article == 0)
        keys.article = FindOrCreateArticle(0, QString(), Imp, row.real(12) > 0);
    keys.currency = bufferCurrency(row.int64(4), row.text(20));
    keys.project = idByName(ProjectTree, row.text(21));
    if (keys.project == 0 && row.int64(8) > 0)
        keys.project = FindOrCreateProject(row.int64(8), QString(), QStringLiteral("buf"));
    // A transfer names the account it goes to by the sender's number: the
    // transfer's editor would show, and move the money to, whatever account
    // has that number here.
    keys.transferTarget = row.value(9);
    if (const qint64 target = row.int64(9); target > 0) {
        int own = idByName(
            AccountTree,
            m_buffer
                ->scalar(QStringLiteral("SELECT \"SchetName\" FROM \"Schet\" WHERE \"ID\" = ?1"), {target})
                .toString());
        if (own == 0)
            own = FindOrCreateAccount(target, QString(), QStringLiteral("buf"));
        keys.transferTarget = own;
    }
    return keys;
}

qint64 ImportService::appendBufferOperation(db::Statement &row, const QString &uin, const BufferRowKeys &keys)
{
    db::Table &ops = table(m_ops, "NOpM", "ID_NOP_M");
    ops.append();
    const QString memo = row.text(1) + memoSuffix;
    ops.setValue(QStringLiteral("UIN"), uin.isEmpty() ? QVariant() : QVariant(uin.left(32)));
    ops.setValue(QStringLiteral("MEMO"), memo.isEmpty() ? QVariant() : QVariant(memo));
    ops.setValue(QStringLiteral("ID_NOP"), keys.article);
    ops.setValue(QStringLiteral("CLIENT"), keys.client < 1 ? 1 : keys.client);
    ops.setValue(QStringLiteral("Valuta"), keys.currency < 1 ? 1 : keys.currency);
    ops.setValue(QStringLiteral("Schet"), keys.account < 1 ? 1 : keys.account);
    ops.setValue(QStringLiteral("ImageType"), row.value(6));
    ops.setValue(QStringLiteral("PLAN_IND"), row.value(7));
    ops.setValue(QStringLiteral("SysTag1"), keys.project);
    ops.setValue(QStringLiteral("SysTag2"), keys.transferTarget);
    ops.setValue(QStringLiteral("SysTag3"), row.value(10));
    ops.setValue(QStringLiteral("DATE_M"), m_bufferDate);
    ops.setValue(QStringLiteral("IN"), row.value(12));
    ops.setValue(QStringLiteral("OUT"), row.value(13));
    ops.setValue(QStringLiteral("Curs"), row.value(14));
    ops.setValue(QStringLiteral("Complete"), row.value(15));
    ops.post();
    noteProject(ops);
    const qint64 newId = ops.fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
    rememberUin(ops.fieldByName(QStringLiteral("UIN")).asString(), newId);
    return newId;
}

void ImportService::copyBufferLines(qint64 bufferId, qint64 newId)
{
    // Its receipt lines replace any the new operation had.
    m_db.exec(QStringLiteral("DELETE FROM \"Split\" WHERE \"Id_NOP_M\" = ?1"), {newId});
    db::Statement lines(*m_buffer,
                        QStringLiteral("SELECT L.\"Id_NOP\", A.\"DESCR\", L.\"Id_Trade\", L.\"Operation\", "
                                       "L.\"Pay\", L.\"CountPay\", L.\"Descript\" FROM \"Split\" L "
                                       "LEFT JOIN \"NOp\" A ON A.\"ID_NOP\" = L.\"Id_NOP\" "
                                       "WHERE L.\"Id_NOP_M\" = ?1 ORDER BY L.\"Id_Split\""));
    lines.bind(1, bufferId);
    while (lines.step()) {
        int lineArticle = idByName(ArticleTree, lines.text(1));
        if (lineArticle == 0)
            lineArticle = FindOrCreateArticle(lines.int64(0), QString(), QStringLiteral("buf"));
        db::Table &split = table(m_split, "Split", "Id_Split");
        split.append();
        split.setValue(QStringLiteral("Id_NOP"), lineArticle);
        split.setValue(QStringLiteral("Id_NOP_M"), newId);
        split.setValue(QStringLiteral("Id_Trade"), lines.value(2));
        split.setValue(QStringLiteral("Operation"), lines.value(3));
        split.setValue(QStringLiteral("Pay"), lines.value(4));
        split.setValue(QStringLiteral("CountPay"), lines.value(5));
        split.setValue(QStringLiteral("Descript"), lines.value(6));
        split.post();
    }
}

qint64 ImportService::importOneBufferRow(qint64 bufferId, QList<QPair<qint64, qint64>> &created)
{
    db::Statement row(
        *m_buffer,
        QStringLiteral("SELECT N.\"UIN\", N.\"MEMO\", N.\"ID_NOP\", N.\"CLIENT\", N.\"Valuta\", N.\"Schet\", "
                       "N.\"ImageType\", N.\"PLAN_IND\", N.\"SysTag1\", N.\"SysTag2\", N.\"SysTag3\", "
                       "N.\"DATE_M\", N.\"IN\", N.\"OUT\", N.\"Curs\", N.\"Complete\", N.\"IsMove\", "
                       "S.\"SchetName\", C.\"Name\", A.\"DESCR\", M.\"CODE\", D.\"Dolg_Text_Thema\" "
                       "FROM \"NOpM\" N "
                       "LEFT JOIN \"Schet\" S ON S.\"ID\" = N.\"Schet\" "
                       "LEFT JOIN \"NOpClient\" C ON C.\"ID_CLIENT_NOP\" = N.\"CLIENT\" "
                       "LEFT JOIN \"NOp\" A ON A.\"ID_NOP\" = N.\"ID_NOP\" "
                       "LEFT JOIN \"Money\" M ON M.\"ID\" = N.\"Valuta\" "
                       "LEFT JOIN \"Dolg\" D ON D.\"Id_Dolg\" = N.\"SysTag1\" "
                       "WHERE N.\"ID_NOP_M\" = ?1"));
    row.bind(1, bufferId);
    if (!row.step())
        return 0;
    const QString uin = row.text(0);
    if (UinInDatabase(uin))
        return operationOfUin(uin);
    m_bufferDate = db::dateTimeFromSql(row.text(11));

    const BufferRowKeys keys = bufferRowKeys(row);
    const qint64 newId = appendBufferOperation(row, uin, keys);
    copyBufferLines(bufferId, newId);
    created << qMakePair(bufferId, row.int64(16));
    return newId;
}

qint64 ImportService::ImportBufferRow(qint64 bufferId)
{
    if (!m_buffer)
        return 0;
    // The other sides of transfers are followed one by one (no recursion, so
    // a long crafted chain cannot exhaust the stack); links are set once
    // every row of the group exists.
    QList<QPair<qint64, qint64>> created; // buffer ID, its partner's buffer ID
    QHash<qint64, qint64> newIds;         // buffer ID -> data folder ID
    const qint64 first = importOneBufferRow(bufferId, created);
    newIds.insert(bufferId, first);
    for (qsizetype i = 0; i < created.size(); ++i) {
        const qint64 partner = created.at(i).second;
        if (partner > 0 && !newIds.contains(partner))
            newIds.insert(partner, importOneBufferRow(partner, created));
    }
    for (const auto &[buffered, partner] : created) {
        const qint64 own = newIds.value(buffered);
        const qint64 linked = partner > 0 ? newIds.value(partner) : 0;
        if (own > 0 && partner > 0)
            m_db.exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = ?1 WHERE \"ID_NOP_M\" = ?2"),
                      {linked, own});
    }
    return first;
}

// ---------------------------------------------------------------- whole imports

ImportService::RowSavepoint::RowSavepoint(ImportService &service, std::optional<db::Transaction> &row)
    : m_service(service)
{
    m_service.m_rowSavepoint = std::addressof(row);
}

ImportService::RowSavepoint::~RowSavepoint()
{
    m_service.m_rowSavepoint = nullptr;
}

namespace {

// The pages an import changes stay in memory until its commit: with the
// engine's default cache (2 MiB) the rows of a large book's indexes it
// touches at random pushed changed pages out to the file before the commit
// and read them back. Restored when the import ends.
class LargerPageCache {
public:
    explicit LargerPageCache(db::Database &db) : m_db(db)
    {
        m_kept = m_db.scalar(QStringLiteral("PRAGMA cache_size")).toLongLong();
        // Negative sizes count KiB, positive ones pages.
        if (m_kept < 0 && m_kept > -ImportCacheKiB)
            m_db.exec(QStringLiteral("PRAGMA cache_size = %1").arg(-ImportCacheKiB));
        else
            m_kept = 0;
    }
    ~LargerPageCache()
    {
        if (m_kept == 0)
            return;
        try {
            m_db.exec(QStringLiteral("PRAGMA cache_size = %1").arg(m_kept));
        } catch (...) {
            // A destructor must not throw; the larger cache only costs memory.
        }
    }
    LargerPageCache(const LargerPageCache &) = delete;
    LargerPageCache &operator=(const LargerPageCache &) = delete;

private:
    static constexpr qint64 ImportCacheKiB = 64 * 1024;
    db::Database &m_db;
    qint64 m_kept = 0;
};

} // namespace

void ImportService::openRowSavepoint()
{
    if (m_rowSavepoint && !*m_rowSavepoint)
        m_rowSavepoint->emplace(m_db);
}

ImportService::Outcome ImportService::importTableRows(const QList<ImportRow> &rows, bool hasOpId)
{
    Outcome outcome;
    const LargerPageCache cache(m_db);
    db::Transaction transaction(m_db);
    if (beforeRows) {
        try {
            beforeRows(*this);
        } catch (const std::exception &error) {
            forgetCaches();
            outcome.error = QString::fromUtf8(error.what());
            return outcome;
        }
    }
    for (int i = 0; i < rows.size(); ++i) {
        if (progress)
            progress(i);
        if (stopping())
            return cancelled();
        if (const QString reason = ImportRowRefusal(rows.at(i)); !reason.isEmpty()) {
            outcome.refused.append({i, rows.at(i).id, reason});
            continue;
        }
        try {
            // A row that only adds its operation is one statement, whole or
            // absent by itself; one that also makes directory rows opens a
            // savepoint at its first write, so that they go with it.
            std::optional<db::Transaction> row;
            const RowSavepoint lazily(*this, row);
            if (beforeRow) {
                row.emplace(m_db);
                beforeRow(i);
            }
            bool known = false;
            importTableRow(rows.at(i), hasOpId, known);
            if (row)
                row->commit();
            ++(known ? outcome.skipped : outcome.imported);
        } catch (const std::exception &error) {
            // The row's savepoint is gone; what the caches learned inside it
            // may name rows that no longer exist.
            forgetCaches();
            outcome.failedAt = i;
            outcome.error = QString::fromUtf8(error.what());
            break;
        }
    }
    if (stopping())
        return cancelled();
    finish(transaction, outcome);
    return outcome;
}

ImportService::Outcome ImportService::importBufferRows(const QList<qint64> &bufferIds)
{
    Outcome outcome;
    if (!m_buffer)
        return outcome;
    const LargerPageCache cache(m_db);
    db::Transaction transaction(m_db);
    for (int i = 0; i < bufferIds.size(); ++i) {
        if (progress)
            progress(i);
        if (stopping())
            return cancelled();
        try {
            db::Transaction row(m_db);
            if (beforeRow)
                beforeRow(i);
            const QString uin =
                m_buffer
                    ->scalar(QStringLiteral("SELECT \"UIN\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?1"),
                             {bufferIds.at(i)})
                    .toString();
            if (UinInDatabase(uin)) {
                ++outcome.skipped;
                continue;
            }
            if (ImportBufferRow(bufferIds.at(i)) > 0)
                ++outcome.imported;
            row.commit();
        } catch (const std::exception &error) {
            forgetCaches();
            outcome.failedAt = i;
            outcome.error = QString::fromUtf8(error.what());
            break;
        }
    }
    if (stopping())
        return cancelled();
    finish(transaction, outcome);
    return outcome;
}

ImportService::Outcome ImportService::cancelled()
{
    // What the caches learned names rows the rollback takes away.
    forgetCaches();
    m_touchedProjects.clear();
    Outcome outcome;
    outcome.cancelled = true;
    return outcome;
}

void ImportService::finish(db::Transaction &transaction, Outcome &outcome)
{
    try {
        writeProjectBalances();
    } catch (const std::exception &error) {
        if (outcome.error.isEmpty())
            outcome.error = QString::fromUtf8(error.what());
    }
    try {
        transaction.commit();
    } catch (const std::exception &error) {
        // The engine undid the whole import (a full disk does that): none
        // of its rows is in the book, whatever the count said so far.
        forgetCaches();
        outcome.imported = outcome.skipped = 0;
        outcome.error =
            QString::fromUtf8(error.what()) + QStringLiteral("\nНи одна запись не импортирована.");
        return;
    }
    // A stop at the first row (a full disk may come to light there rather
    // than at the commit) wrote nothing either.
    if (!outcome.error.isEmpty() && outcome.imported == 0)
        outcome.error += QStringLiteral("\nНи одна запись не импортирована.");
    if (m_dm.tblDolg && m_dm.tblDolg->isActive() && !m_dm.tblDolg->isEditing())
        m_dm.tblDolg->refresh();
}

} // namespace exchange
