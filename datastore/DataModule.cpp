// The data module: connection, the datasets with their fields and links, and
// the helpers every window calls. The rules of the tables are in
// DataModuleRules.cpp, the journal's fields in DataModuleJournal.cpp and the
// rates in DataModuleRates.cpp.
#include "DataModule.h"

#include "AppPaths.h"
#include "CommandBoundary.h"
#include "DataFileCheck.h"
#include "DataPath.h"
#include "FormatFloat.h"
#include "HomeLinks.h"
#include "Languageconst.h"
#include "MainServices.h"
#include "Messages.h"
#include "OperationSums.h"
#include "OperationTotals.h"
#include "ProgressUnit.h"
#include "SQLModule.h"
#include "SchemaCatalogue.h"
#include "SchemaUpgrade.h"
#include "Servis.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <array>
#include <utility>

QString CurrentFamilyName;

TDM::TDM(QObject *parent) : QObject(parent)
{
    // Fields write their numbers with the program's own masks (",0.####",
    // "'ост.= ',0.00"), not the dataset layer's plain fallback.
    db::Field::setFloatFormatter([](double value, const QString &mask) { return formatFloat(value, mask); });
    auto source = [this](bool autoEdit = true) {
        auto *dataSource = new db::DataSource(nullptr, this);
        dataSource->setAutoEdit(autoEdit);
        m_dataSources.push_back(dataSource);
        return dataSource;
    };
    DataSource1 = source();
    DS_NOP_Client = source();
    DS_NOP = source();
    DS_Money = source();
    DS_Schet = source();
    DS_FInfo = source();
    ds_tblDolg = source();
    ds_tblPeriod = source();
    DS_Curse = source();
    ds_tblReceipt = source();
    ds_tblBudget = source();
    ds_Query1 = source(false);
    ds_tblScheduler = source();
    dsShedulerRes = source();
    ds_tSplit = source();
    ds_tSplit_Q1 = source(false);
    ds_tbl_b_lim = source();
    ds_tPrv = source();
    ds_tPrvDetail = source();
    ds_tPrvList = source();
    ds_qPrvList = source();
    ds_qMidle = source();
}

TDM::~TDM()
{
    try {
        disconnect();
    } catch (const std::exception &error) {
        qWarning("closing the data folder: %s", error.what());
    }
}

// ---------------------------------------------------------------- connection

db::Database &TDM::database() const
{
    if (!m_db)
        throw db::DbError(QStringLiteral("Нет подключения к базе данных"));
    return *m_db;
}

void TDM::connect(const QString &folder)
{
    disconnect();
    db::OpenOptions options;
    options.create = false; // a folder without data is never given an empty file
    options.exclusive = true;
    // A data folder of the home reached through a link could be another
    // book: it would be locked, upgraded and written as this one.
    if (const QString link =
            homelinks::firstLink(QDir(folder).filePath(QString::fromLatin1(db::Database::FileName)));
        !link.isEmpty())
        throw db::DbError(homelinks::refusalText(link));
    m_db = std::make_unique<db::Database>(folder, datastore::dataFolderCatalogue(), options);
    m_sumsAgree.reset();
    m_keptSums.clear(); // the sums of the book before
    m_displaySums.clear();
    m_choiceWalks.clear();
    try {
        // A newer version's data is refused before the upgrade or a stamp
        // could rewrite it.
        datastore::refuseNewerData(*m_db);
        DataPath = folder;
        if (AfterConnectBound)
            DBAfterConnect();
        createDatasets();
        defineFields();
        bindRules();
        for (const auto &binder : datasetBinders)
            binder(*this);
        // The aggregate queries run on the same connection.
        if (SQLM)
            SQLM->setDatabase(m_db.get());
        m_db->setChangeListener([this](const db::ChangeSet &changes) { noteWritten(changes); });
        lendKeptSums();
    } catch (...) {
        destroyDatasets();
        m_sortNumberReads.clear();
        m_db.reset();
        throw;
    }
    // A book opened in place of another (another folder, a restored copy)
    // changes everything the windows show, their kept lists included: they
    // follow it as they follow a write of every table.
    if (std::exchange(m_hadBook, true)) {
        db::ChangeSet everything;
        everything.addEverything();
        noteWritten(everything);
    }
}

void TDM::disconnect()
{
    if (!m_db && m_datasets.empty())
        return;
    datastore::OperationTotals::keepGroupsFrom(this, {});
    for (const auto &release : datasetReleasers)
        release(*this);
    m_followed.clear(); // they lived on this connection
    m_lookupsShown.clear();
    // Closing saves what a window left in edit; a save that fails has shown
    // its message, and the rest still close.
    for (db::Dataset *set : m_datasets) {
        try {
            set->close();
        } catch (const std::exception &error) {
            qWarning("closing %s: %s", qPrintable(set->name()), error.what());
            set->cancel();
            try {
                set->close();
            } catch (...) {
            }
        }
    }
    destroyDatasets();
    m_written.clear();
    if (SQLM && SQLM->database() == m_db.get())
        SQLM->setDatabase(nullptr);
    m_sortNumberReads.clear();
    m_db.reset();
}

// ---------------------------------------------------------------- helpers

bool TDM::SafeLocate(db::Dataset *set, const QString &keyFields, const QVariant &keyValues)
{
    if (!set || !set->isActive())
        return false;
    try {
        return set->locate(keyFields, keyValues, db::LocateNoCase);
    } catch (...) {
        return false;
    }
}

namespace {

// What the engine found, in the program's words where it names a missing
// piece of the file.
QString openFailureReason(const QString &engine)
{
    static const QRegularExpression column(QStringLiteral("no such column: (\\S+)"));
    static const QRegularExpression table(QStringLiteral("no such table: (\\S+)"));
    if (const QRegularExpressionMatch m = column.match(engine); m.hasMatch())
        return QStringLiteral("В файле данных нет поля %1. Запустите программу с ключом reindex, чтобы "
                              "восстановить его.")
            .arg(m.captured(1));
    if (const QRegularExpressionMatch m = table.match(engine); m.hasMatch())
        return QStringLiteral("В файле данных нет таблицы %1.").arg(m.captured(1));
    return engine;
}

} // namespace

ui::Refusal TDM::OpenFailure(const db::Dataset &set)
{
    // The user reads the table of the file (or the file itself), never the
    // program's own name for the dataset.
    const auto *table = dynamic_cast<const db::Table *>(&set);
    const db::Database *database = set.database();
    const QString where = table      ? table->tableName()
                          : database ? QDir::toNativeSeparators(database->filePath())
                                     : QString();
    return ui::Refusal(ui::PromptIcon::Error, tx::wrn_txt(),
                       QStringLiteral("Ошибка открытия файла данных!.. [") + where + QStringLiteral("]"));
}

void TDM::Reopen(db::Dataset &set)
{
    db::ControlsDisabler quiet(set);
    try {
        if (set.isActive())
            set.close();
        set.open();
    } catch (const std::exception &error) {
        qWarning("opening %s: %s", qPrintable(set.name()), error.what());
        ui::PromptRequest request = OpenFailure(set).request();
        request.text += QLatin1Char('\n') + openFailureReason(QString::fromUtf8(error.what()));
        throw ui::Refusal(request);
    }
}

bool TDM::ReopenDataSet(db::Dataset *set)
{
    if (!set)
        return false;
    try {
        Reopen(*set);
        return true;
    } catch (const ui::Refusal &refusal) {
        refusal.show();
        return false;
    }
}

QString TDM::NewGuid()
{
    // A random (version 4) identifier in braces and capitals. The bits come
    // from the program's generator, which the system's source seeds: asking
    // the system's source itself cost a microsecond a call, and an import
    // stamps every row it writes.
    quint64 halves[2];
    QRandomGenerator::global()->fillRange(halves);
    std::array<uchar, 16> bytes;
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uchar(halves[i / 8] >> (8 * (i % 8)));
    bytes[6] = uchar((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = uchar((bytes[8] & 0x3F) | 0x80); // the standard's variant
    static constexpr char Digits[] = "0123456789ABCDEF";
    QString text(38, Qt::Uninitialized);
    QChar *out = text.data();
    *out++ = QLatin1Char('{');
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = QLatin1Char('-');
        *out++ = QLatin1Char(Digits[bytes[i] >> 4]);
        *out++ = QLatin1Char(Digits[bytes[i] & 0x0F]);
    }
    *out = QLatin1Char('}');
    return text;
}

void TDM::StampRecord(db::Dataset &set)
{
    db::Field &guid = set.fieldByName(QStringLiteral("GUID"));
    if (guid.asString().isEmpty())
        guid.setValue(NewGuid());
    set.setValue(QStringLiteral("LastModif"), QDateTime::currentDateTime());
}

bool TDM::OpenAllDataSets()
{
    try {
        OpenAllDataSetsOrRefuse();
        return true;
    } catch (const ui::Refusal &refusal) {
        refusal.show();
        return false;
    }
}

void TDM::OpenAllDataSetsOrRefuse()
{
    TSaveCursor busy;
    for (db::Dataset *set : m_openAllSets)
        Reopen(*set);
    for (db::DataSource *source : m_dataSources)
        source->setEnabled(true);

    // Today's rate of every currency, in one transaction: a failure leaves
    // every row as it was.
    db::Table &money = *Table_Money;
    if (!money.isActive())
        money.open();
    const QDate today = QDate::currentDate();
    db::Transaction transaction(*m_db);
    {
        db::ControlsDisabler quiet(money);
        for (money.first(); !money.eof(); money.next()) {
            const double rate = GetRateOnDate(money.fieldByName(QStringLiteral("ID")).asInt(), today);
            money.edit();
            money.setValue(QStringLiteral("CurCurs"), rate);
            money.post();
        }
        money.first();
    }
    transaction.commit();
}

void TDM::CloseAllDataSets()
{
    TSaveCursor busy;
    for (db::Dataset *set : m_openAllSets)
        set->close();
    for (db::DataSource *source : m_dataSources)
        source->setEnabled(false);
}

int TDM::DeleteFilesByMask(const QString &folder, const QString &mask)
{
    // Only the program's own exchange folders are ever emptied, and only of
    // the files the program itself writes there: a mask on a folder the user
    // chose, or a link that points the folder elsewhere, could take the
    // user's files with it.
    const QString home = QDir::cleanPath(QFileInfo(AppPaths::home()).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QStringList allowed = {home + QStringLiteral("/InBox"), home + QStringLiteral("/OutBox")};
    if (!allowed.contains(target))
        return 0;
    const QFileInfo targetInfo(target);
    if (targetInfo.isSymLink() || !targetInfo.isDir() ||
        targetInfo.canonicalFilePath() !=
            QDir(QFileInfo(home).canonicalFilePath()).filePath(targetInfo.fileName()))
        return 0;
    QString pattern = mask;
    while (pattern.startsWith(QLatin1Char('\\')) || pattern.startsWith(QLatin1Char('/')))
        pattern.remove(0, 1);
    if (pattern.isEmpty() || pattern.contains(QLatin1Char('/')) || pattern.contains(QLatin1Char('\\')))
        return 0;
    if (pattern == QLatin1String("*.*"))
        pattern = QStringLiteral("*");
    const QRegularExpression matcher = QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
    // The buffer database and the engine's side files: all an exchange folder
    // ever holds of ours.
    const QString buffer = QString::fromLatin1(db::Database::FileName);
    const QStringList ownNames = {buffer, buffer + QStringLiteral("-journal"),
                                  buffer + QStringLiteral("-wal"), buffer + QStringLiteral("-shm"),
                                  buffer + QStringLiteral(".lock")};
    QDir dir(target);
    int deleted = 0;
    for (const QString &name : ownNames) {
        if (!matcher.match(name).hasMatch())
            continue;
        const QFileInfo entry(dir.filePath(name));
        // A link (even one to a file) is not a file we wrote.
        if (entry.isSymLink() || !entry.isFile())
            continue;
        if (dir.remove(name))
            ++deleted;
    }
    return deleted;
}

void TDM::FillListFromDataSet(QStringList &list, db::Dataset *set, int fieldIndex, QList<int> &ids)
{
    list.clear();
    ids.clear();
    if (!set)
        return;
    if (!set->isActive())
        set->open();
    const int row = set->currentRow();
    db::ControlsDisabler quiet(*set);
    for (set->first(); !set->eof(); set->next()) {
        list.append(set->field(fieldIndex).asString());
        ids.append(set->field(0).asInt());
    }
    if (row >= 0)
        set->setCurrentRow(row);
}

void TDM::ListCurrencies(QStringList &codes, QList<int> &ids) const
{
    codes.clear();
    ids.clear();
    if (!m_db)
        return;
    db::Statement money(*m_db, QStringLiteral("SELECT \"ID\", \"CODE\" FROM \"Money\" ORDER BY \"ID\""));
    while (money.step()) {
        ids.append(int(money.int64(0)));
        codes.append(money.text(1));
    }
}

void TDM::SetArticleInputSide(int articleId, int side)
{
    if (Table_NOP && Table_NOP->isEditing())
        Table_NOP->post();
    WriteArticleInputSide(articleId, side);
    if (Table_NOP && Table_NOP->isActive())
        Table_NOP->refresh();
}

void TDM::WriteArticleInputSide(int articleId, int side)
{
    database().exec(QStringLiteral("UPDATE \"NOp\" SET \"SysTag3\" = :SetFocus WHERE \"ID_NOP\" = :IDentif"),
                    db::NamedParams{{QStringLiteral("SetFocus"), side == 1 ? 1 : 77},
                                    {QStringLiteral("IDentif"), articleId}});
}

int TDM::GetArticleInputSide(int articleId)
{
    if (Table_NOP && Table_NOP->isEditing())
        Table_NOP->post();
    db::Statement statement(
        database(), QStringLiteral("SELECT \"SysTag3\" AS F FROM \"NOp\" WHERE \"ID_NOP\" = :IDentif"));
    statement.bind(QStringLiteral("IDentif"), articleId);
    return statement.step() ? int(statement.int64(0)) : 0;
}

void TDM::MakeMissingGuids(const ProgressReport &progress)
{
    db::Database &dbase = database();
    QList<qint64> keys;
    {
        db::Statement missing(dbase,
                              QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" "
                                             "WHERE \"UIN\" IS NULL OR \"UIN\" = '' ORDER BY \"ID_NOP_M\""));
        while (missing.step())
            keys.append(missing.int64(0));
    }
    const int total = dbase.scalar(QStringLiteral("SELECT count(*) FROM \"NOpM\"")).toInt();
    int position = total - int(keys.size());
    if (progress)
        progress(position, total);
    db::Transaction transaction(dbase);
    db::Statement write(dbase, QStringLiteral("UPDATE \"NOpM\" SET \"UIN\" = ?1 WHERE \"ID_NOP_M\" = ?2"));
    for (const qint64 key : keys) {
        // The field keeps 32 characters of the braced form, as stored everywhere.
        write.bind(1, NewGuid().left(32));
        write.bind(2, key);
        write.step();
        write.reset();
        if (progress)
            progress(++position, total);
    }
    transaction.commit();
}

QString TDM::NormalizeDataPath(const QString &text)
{
    return datastore::NormalizeDataPath(text);
}

QString TDM::GetVersionString(const QString &)
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("xxxxxxxxx") : version;
}

void TDM::UpgradeSchema()
{
    // The window shows only when a long data fix reports (a book made elsewhere).
    ProgressWindow progress(TProgressFormUsers::defaultCaption());
    datastore::SchemaUpgrade upgrade(database(), makeRowAppender());
    upgrade.setProgress(progress.report());
    upgrade.run();
    // The journal counts its rows from the kept sums: sums that another
    // program left behind the operations are made anew before any view
    // reads them.
    m_sumsAgree.reset();
    if (datastore::OperationSums::present(database()) && !OperationSumsAgree()) {
        datastore::OperationSums::rebuild(database());
        m_sumsAgree.reset();
        OperationSumsAgree();
    }
}

datastore::DatabaseRepair::Result TDM::RepairDatabase(const std::function<void(int)> &progress)
{
    const auto result = datastore::DatabaseRepair(database(), progress).run();
    m_sumsAgree.reset(); // the repair made the sums anew
    return result;
}

void TDM::DBAfterConnect()
{
    UpgradeSchema();
    // The folder switch that connects is the command here.
    if (ReindexOnStart)
        RunRepair(*this);
}

datastore::RowAppender TDM::makeRowAppender()
{
    return [this](db::Database &dbase, const QString &tableName, const QVariantMap &values) -> qint64 {
        const QString canonical = dbase.resolveTable(tableName);
        db::Table table(dbase, canonical);
        table.setName(canonical);
        table.setFilter(QStringLiteral("0=1")); // the rules need no rows loaded
        table.setFiltered(true);
        using Set = db::Dataset;
        if (canonical == QLatin1String("NOp")) {
            table.onNewRecord = [this](Set &set) { Table_NOPNewRecord(set); };
            table.beforePost = [](Set &set) { StampRecord(set); };
        } else if (canonical == QLatin1String("NOpClient")) {
            table.onNewRecord = [this](Set &set) { Table_NOP_ClientNewRecord(set); };
            table.beforePost = [this](Set &set) { Table_NOP_ClientBeforePost(set); };
        } else if (canonical == QLatin1String("Schet")) {
            table.onNewRecord = [this](Set &set) { Table_SchetNewRecord(set); };
            table.beforePost = [this](Set &set) { Table_SchetBeforePost(set); };
        } else if (canonical == QLatin1String("Dolg")) {
            table.onNewRecord = [this](Set &set) { tblDolgNewRecord(set); };
            table.beforePost = [this](Set &set) { tblDolgBeforePost(set); };
        } else if (table.definition().stamped) {
            table.beforePost = [](Set &set) { StampRecord(set); };
        }
        // Seeds belong under the parent they name; the new-row rules read
        // NewParentID, so it must not leak a window's choice into them.
        const int parentBefore = NewParentID;
        NewParentID = 0;
        struct RestoreParent {
            int &target;
            int value;
            ~RestoreParent() { target = value; }
        } restore{NewParentID, parentBefore};
        table.open();
        table.append();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            table.setValue(it.key(), it.value());
        table.post();
        const qint64 key = table.field(0).asInt64();
        table.close();
        return key;
    };
}
