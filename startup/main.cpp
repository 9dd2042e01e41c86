/*
 * Carries the process from QApplication to its exit code. main reads the switch and hands it to
 * runProgram, which claims the home folder for one instance, shows a splash, creates the data
 * module and lets Bootstrap decide whether to go on. Only then are the main window built and the
 * event loop entered. Refusals come back as exit codes, while a standard exception travels up to
 * main and becomes a message and code 1.
 */
#include "Main.h"
#include "AppPaths.h"
#include "AppTitle.h"
#include "Bootstrap.h"
#include "DataModule.h"
#include "DialogPlacement.h"
#include "HeapReserve.h"
#include "ItemViewClicks.h"
#include "Languageconst.h"
#include "MainBudgetTab.h"
#include "MainLaunchers.h"
#include "Messages.h"
#include "ProcessStart.h"
#include "QtTexts.h"
#include "RatesUpdater.h"
#include "SQLModule.h"
#include "Servis.h"
#include "SingleInstance.h"
#include "SmallSplash.h"
#include "StartupRules.h"
#include "uBudjetData.h"
#include "uProvideRules.h"
#include "uSplash.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

int runProgram(QApplication &app, const StartupFlags &flags)
{
    const QString home = AppPaths::ensureHome();
    SingleInstance instance(home);
    // Tested before isFirst so that a full or read-only disk gets its own message instead of
    // "already running".
    if (instance.lockUnwritable()) {
        msg::error(QStringLiteral("Не удалось записать файл блокировки программы\n[%1]:\nна диске нет "
                                  "свободного места или нет прав на запись в папку программы.")
                       .arg(QDir::toNativeSeparators(instance.lockFilePath())));
        return Bootstrap::RefusedExitCode;
    }
    if (!instance.isFirst()) {
        msg::ask(QStringLiteral("Не санкционированное действие"), msg::PromptIcon::Error,
                 QStringLiteral("Программа уже выполняется!"), msg::PromptButton::Ok);
        return Bootstrap::RefusedExitCode;
    }

    const QString icon = QDir(home).filePath(QStringLiteral("main.ico"));
    const bool ownIcon = QFileInfo::exists(icon);
    if (ownIcon)
        QApplication::setWindowIcon(QIcon(icon));

    std::unique_ptr<QWidget> splash;
    switch (splashKindFor(flags.ReindexOnStart, ownIcon)) {
    case SplashKind::None:
        break;
    case SplashKind::Small:
        splash = std::make_unique<SmallSplash>(QIcon(icon));
        break;
    case SplashKind::Picture:
        splash = std::make_unique<TfmSplash>();
        break;
    }
    if (splash) {
        splash->show();
        splash->repaint();
    }
    SetApplicationTitle(QStringLiteral("Ледгора (professional)"));

    TSQLM sqlm;
    // Declared before the window, so it is destroyed after it; the window and the wired commands
    // hold on to this object.
    TDM dm;
    // The settings row may ask for today's official rates when it first opens.
    installRatesDownloadHook(dm);
    budgetdata::InstallBudgetRules(dm);
    // The posting scenarios' rules ride on the data module's tables.
    provide::installPostingRules(dm);
    // Bootstrap gets a bare pointer to the splash, which therefore stays owned here until run has
    // returned.
    Bootstrap bootstrap(flags, splash.get());
    const int code = bootstrap.run(dm);
    if (code != 0)
        return code;

    TfmMain window(dm, MainOptions{flags.ArchiveMode, flags.StartInTray, AppPaths::iniPath()});
    wireLedgerCommands(window, dm);
    wireBudgetTab(window, dm);
    // The window is the connection's context, so the lambda cannot run once the window is gone.
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        window.trayRestoreFromExecute();
        window.raise();
        window.activateWindow();
    });
    splash.reset();
    window.showMaximized();
    // Memory for the next click's columns taken while the user reads the last.
    heapreserve::Keeper heapAhead;
    const int result = app.exec();
    dm.disconnect();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    prepareProcessBeforeApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ledgora"));
    QApplication::setApplicationVersion(QStringLiteral(LEDGORA_VERSION));
    InstallQtRussianTexts();
    ui::installDialogCentring(app);
    ui::installSteadyItemClicks(app);
    // mid(1) drops the program name, because parseStartupFlags looks only at the first entry it is
    // given.
    const StartupFlags flags = parseStartupFlags(app.arguments().mid(1));
    // The application object lives outside the try block, so the message box can still be shown
    // after runProgram's locals have been destroyed.
    try {
        return runProgram(app, flags);
    } catch (const std::exception &error) {
        // An unexpected failure (the connection itself, a damaged file) is
        // shown and ends the program with a non-zero code.
        msg::error(QString::fromUtf8(error.what()));
        std::fprintf(stderr, "Ledgora: %s\n", error.what());
        return 1;
    }
}
