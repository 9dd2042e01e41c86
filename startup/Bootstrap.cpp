#include "Bootstrap.h"

#include "AppPaths.h"
#include "BaseManagerUnit.h"
#include "CommandBoundary.h"
#include "DataFileCheck.h"
#include "DataModule.h"
#include "DataPath.h"
#include "DatabaseFilesRules.h"
#include "IniFile.h"
#include "LangSelectUnit.h"
#include "Languageconst.h"
#include "Messages.h"
#include "PasswordUnit.h"
#include "ProgressUnit.h"
#include "SchemaCatalogue.h"
#include "SelDirUnit.h"
#include "Servis.h"
#include "ZipArchive.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QWidget>
#include <memory>

namespace {

const QString DmSection = QStringLiteral("DM");
const QString PasswordFileErrorText =
    QStringLiteral("Ошибка открытия файла паролей!.. Приложение будет закрыто...\nПерегрузите компьютер!\n"
                   "Запустите программу командой \"ledgora reindex\".\n"
                   "Если ошибка будет повторяться обращайтесь в тех.поддержку.");

// A backup killed half-way left a whole copy of the book in the backup
// folder under a hidden temporary name; nothing else is writing there now.
void removeBackupLeftovers(db::Database &database)
{
    dbfiles::removeBackupLeftovers(AppPaths::autoSaveDir());
    try {
        const QString configured =
            database.scalar(QStringLiteral("SELECT \"PATH_Autosave\" FROM \"Family\" LIMIT 1"))
                .toString()
                .trimmed();
        if (!configured.isEmpty() && !dbfiles::sameFolder(configured, AppPaths::autoSaveDir()))
            dbfiles::removeBackupLeftovers(configured);
    } catch (const std::exception &error) {
        qWarning("reading the backup folder: %s", error.what());
    }
}

// The settings file could not be written (a full disk): the old one stays
// whole, the user hears of it, and the book opens all the same.
void saveAtStart(ini::IniFile &settings)
{
    try {
        settings.save();
    } catch (const ini::IniError &error) {
        msg::warning(error.message() +
                     QStringLiteral("\nПрограмма продолжит работу без сохранения настроек."));
    }
}

} // namespace

Bootstrap::Bootstrap(const StartupFlags &flags, QWidget *splash) : m_flags(flags), m_splash(splash)
{
    dialogs.chooseLanguage = []() -> std::optional<QString> {
        auto busy = std::make_unique<TSaveCursor>(); // while the dialog is built
        TfmLangSelect dialog;
        busy.reset();
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.SelectedFile;
    };
    dialogs.chooseFromBaseManager = [](bool &reindex) -> std::optional<QString> {
        TfmBaseManager manager;
        manager.cxCBReindex->setVisible(true);
        if (manager.exec() != QDialog::Accepted)
            return std::nullopt;
        reindex = manager.reindexRequested();
        return manager.SelectedPath;
    };
    dialogs.chooseDataFolder = [](const QString &preset) -> std::optional<QString> {
        TfmSelDir chooser;
        chooser.Directory()->setText(QDir::toNativeSeparators(preset));
        if (chooser.exec() != QDialog::Accepted)
            return std::nullopt;
        return chooser.Directory()->text();
    };
    dialogs.askPassword = [](const QString &stored) { return AdmitByPassword(stored); };
}

bool Bootstrap::holdsData(const QString &folder)
{
    return datastore::folderHoldsData(folder);
}

void Bootstrap::hideSplash()
{
    if (m_splash)
        m_splash->hide();
}

void Bootstrap::showSplash()
{
    if (m_splash) {
        m_splash->show();
        m_splash->repaint();
    }
}

bool Bootstrap::acceptFolder(const datastore::DataFileVerdict &verdict)
{
    // The restore-only start exists to put a backup over such a folder.
    if (m_flags.ArchiveMode)
        return true;
    hideSplash();
    if (verdict.state == datastore::DataFileVerdict::State::Damaged && verdict.repairable) {
        if (msg::ask(tx::err_txt(), msg::PromptIcon::Question, verdict.message(),
                     msg::PromptButton::Yes | msg::PromptButton::No,
                     msg::PromptButton::No) != msg::PromptButton::Yes)
            return false;
        m_flags.ReindexOnStart = true;
        showSplash();
        return true;
    }
    msg::error(verdict.message());
    return false;
}

std::optional<QString> Bootstrap::findDataFolder(const QString &start)
{
    using State = datastore::DataFileVerdict::State;
    datastore::DataFileVerdict verdict = datastore::inspectDataFolder(start);
    if (verdict.state == State::Usable)
        return start;
    if (verdict.state != State::NoData)
        return acceptFolder(verdict) ? std::optional<QString>(start) : std::nullopt;
    hideSplash();
    const QString question = QStringLiteral(" Не найдены данные!\n[") + QDir::toNativeSeparators(start) +
                             QStringLiteral("]\n Обычно данные расположены: <Директория инсталляции>") +
                             QDir::separator() + QStringLiteral("DATA\n Попробуете найти их самостоятельно?");
    if (msg::ask(tx::err_txt(), msg::PromptIcon::Question, question,
                 msg::PromptButton::Yes | msg::PromptButton::No,
                 msg::PromptButton::Yes) != msg::PromptButton::Yes)
        return std::nullopt;
    QString folder = start;
    for (;;) {
        const std::optional<QString> chosen = dialogs.chooseDataFolder(folder);
        if (!chosen)
            return std::nullopt;
        folder = resolveDataFolder(*chosen, AppPaths::home());
        verdict = datastore::inspectDataFolder(folder);
        if (verdict.state == State::Usable)
            break;
        if (verdict.state == State::NoData) {
            msg::error(QStringLiteral(" Не найдены данные!.. Попробуйте снова..."));
            continue;
        }
        // A damaged or newer folder chosen here: said so, and the chooser
        // comes again unless the repair was accepted.
        if (acceptFolder(verdict))
            break;
        hideSplash();
    }
    showSplash();
    return folder;
}

int Bootstrap::run(TDM &dm)
{
    const QString home = AppPaths::ensureHome();
    ini::IniFile settings(AppPaths::iniPath());

    // Nothing reads this value back; a failure to write it is not worth a word.
    writeAppPathValue(home);
    dm.Today = QDate::currentDate();
    dm.RatesUpdatePending = true;

    // The exchange folders hold only what one run puts there. This program
    // alone runs on this home, so nothing is unpacking into them now.
    for (const char *exchange : {"InBox", "OutBox"}) {
        const QString folder = QDir(home).filePath(QString::fromLatin1(exchange));
        dm.DeleteFilesByMask(folder, QStringLiteral("*.*"));
        removeLeftoverTemporaryFolders(folder);
    }
    // A skin unpacks beside the active one; a run killed meanwhile left it there.
    archive::removeLeftoverStaging(QDir(home).filePath(QStringLiteral("Skin/Active")));

    // Relative data folders count from the home.
    QDir::setCurrent(home);

    loadLanguage(settings, home);

    dm.BalanceDate = QDate::currentDate();
    dm.WorkCurrencyID = 1;
    dm.WorkCurrencyText = QStringLiteral("ед.");
    dm.WorkCurrencyRate = dm.ProjectCurrencyRate = dm.BalanceCurrencyRate = dm.AnalysisCurrencyRate = 1.0;

    const std::optional<QString> folder = chooseDataFolder(settings, home);
    if (!folder)
        return RefusedExitCode;
    const std::optional<QString> found = findDataFolder(*folder);
    if (!found)
        return RefusedExitCode;
    dm.DataPath = *found;
    settleRestoreLeftover(*found);
    if (m_flags.ArchiveMode)
        return 0; // the main window offers the restore; nothing is connected

    dm.ReindexOnStart = m_flags.ReindexOnStart;
    dm.connect(*found);
    if (!admitPassword(dm))
        return RefusedExitCode;
    // The folder is ours now (its lock is held): what a killed restore left
    // in it is of no use to anyone.
    removeLeftoverTemporaryFolders(*found);
    if (m_flags.ReindexOnStart && RunRepair(dm).outcome == datastore::DatabaseRepair::Outcome::Damaged) {
        // Said so by the repair; a file it could not mend is not opened.
        dm.disconnect();
        return RefusedExitCode;
    }
    dm.UpgradeSchema();
    removeBackupLeftovers(dm.database());
    dbfiles::removeNotedBackupLeftovers(settings);
    dm.AfterConnectBound = true;
    if (!dm.OpenAllDataSets())
        return RefusedExitCode;
    settings.writeString(DmSection, QStringLiteral("DIRDATA"), QDir::toNativeSeparators(*found));
    saveAtStart(settings);

    if (m_flags.MakeGuidsOnStart) {
        ProgressWindow progress(QStringLiteral("Создание GUID..."));
        dm.MakeMissingGuids(progress.report());
    }
    return 0;
}

void Bootstrap::settleRestoreLeftover(const QString &folder)
{
    // A restore killed during its swap kept the book it replaced beside the
    // data file: a whole book, often large, that nothing else would ever
    // mention. The folder is not connected yet, so it may still go back.
    switch (dbfiles::findRestoreLeftover(folder)) {
    case dbfiles::RestoreLeftover::None:
        return;
    case dbfiles::RestoreLeftover::SameBook:
        // The swap never happened: it is only a second name of the data file.
        dbfiles::removeRestoreLeftover(folder);
        return;
    case dbfiles::RestoreLeftover::OldBook:
        break;
    }
    hideSplash();
    const msg::PromptButton answer =
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Question, dbfiles::restoreLeftoverQuestion(folder),
                 msg::PromptButton::Yes | msg::PromptButton::No | msg::PromptButton::Cancel,
                 msg::PromptButton::Cancel);
    if (answer == msg::PromptButton::Yes) {
        try {
            dbfiles::putBackRestoreLeftover(folder, datastore::dataFolderCatalogue());
        } catch (const dbfiles::FilesError &error) {
            msg::error(error.message());
        }
    } else if (answer == msg::PromptButton::No && !dbfiles::removeRestoreLeftover(folder)) {
        msg::error(QStringLiteral("Не удалось удалить файл\n[%1]")
                       .arg(QDir::toNativeSeparators(
                           QDir(folder).filePath(dbfiles::RestoreJob::previousFileName()))));
    }
    showSplash();
}

void Bootstrap::loadLanguage(ini::IniFile &settings, const QString &home)
{
    const QString languageSetting =
        settings.readString(DmSection, QStringLiteral("LanguageFileName"), QStringLiteral("nofile"));
    if (settings.readString(DmSection, QStringLiteral("RusCheck"), QStringLiteral("OFF")) ==
        QLatin1String("ON"))
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    m_languageFile = languageFileFromSetting(languageSetting, home);
    if (m_languageFile.isEmpty()) {
        hideSplash();
        const std::optional<QString> chosen = dialogs.chooseLanguage();
        showSplash();
        if (chosen) {
            m_languageFile = *chosen;
            settings.writeString(DmSection, QStringLiteral("LanguageFileName"), *chosen);
            saveAtStart(settings);
        } else {
            // Asked again at the next start.
            m_languageFile = QDir(home).filePath(QStringLiteral("Language/Russian.lng"));
        }
    }
    LoadLanguageStrings(m_languageFile);
}

std::optional<QString> Bootstrap::chooseDataFolder(ini::IniFile &settings, const QString &home)
{
    const QString defaultFolder = AppPaths::defaultDataDir();
    QString folder;
    if (settings.readString(DmSection, QStringLiteral("Управление"), QStringLiteral("обычно")) ==
        QStringLiteral("менеджер")) {
        hideSplash();
        bool reindex = false;
        const std::optional<QString> chosen = dialogs.chooseFromBaseManager(reindex);
        if (!chosen)
            return std::nullopt;
        if (reindex)
            m_flags.ReindexOnStart = true;
        folder = resolveDataFolder(*chosen, home);
        showSplash();
        settings.reload(); // the manager wrote its own keys
    } else {
        folder =
            resolveDataFolder(settings.readString(DmSection, QStringLiteral("DIRDATA"), defaultFolder), home);
    }
    return folder;
}

bool Bootstrap::admitPassword(TDM &dm)
{
    QString stored;
    try {
        stored = StoredPassword(dm.database());
    } catch (const std::exception &error) {
        // Without its settings row the folder cannot say whether a password
        // guards it: the start ends before anything is written to it.
        qWarning("reading the settings row: %s", error.what());
        hideSplash();
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Error, PasswordFileErrorText, msg::PromptButton::Ok);
        dm.disconnect();
        return false;
    }
    hideSplash();
    const bool admitted = dialogs.askPassword(stored);
    showSplash();
    if (!admitted) {
        dm.disconnect();
        return false;
    }
    return true;
}
