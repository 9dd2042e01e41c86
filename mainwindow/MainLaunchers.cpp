/*
 * Ties command names of the main window to the code that runs them, mostly by opening a modal
 * dialog and then refreshing what the dialog may have changed. wireLedgerCommands() registers one
 * lambda per command with MainActions; the longer flows are functions in launchers, which can also
 * be called directly. Dialogs that go through run() can be answered by a caller's own function
 * instead of the user. Nearly all dialogs live on the stack for one command, while the cash
 * counter is created once and kept.
 */
#include "MainLaunchers.h"

#include "AppPaths.h"
#include "CassaUnit.h"
#include "ClearDataBaseUnit.h"
#include "DataModule.h"
#include "DatabaseFiles.h"
#include "FirmInfoUnit.h"
#include "IniFile.h"
#include "LangSelectUnit.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainLook.h"
#include "Messages.h"
#include "MoneyUnit.h"
#include "NOpClientUnit.h"
#include "NOpUnit.h"
#include "PasswordHash.h"
#include "PasswordUnit.h"
#include "RatesUpdater.h"
#include "Servis.h"
#include "ShetaUnit.h"
#include "UrlOpener.h"
#include "uAbout.h"
#include "uCalc.h"

#include <QAction>
#include <QFileInfo>
#include <QUrl>
#include <functional>
#include <memory>

namespace {

// Callers compare the result with QDialog::Accepted, so a replacement runDialog has to answer with
// QDialog's result codes.
int run(const launchers::Runners &runners, QDialog &dialog)
{
    return runners.runDialog ? runners.runDialog(dialog) : dialog.exec();
}

// A directory opened from the menu is a plain directory, not a selector.
template <typename Window>
void showDirectory(TfmMain &window, TDM &dm, const launchers::Runners &runners,
                   const std::function<void(Window &)> &follow = {})
{
    Window directory(dm, &window);
    directory.Select->setVisible(false);
    // Runs before the dialog opens, so the main window can hook itself up and follow what happens
    // while it is open.
    if (follow)
        follow(directory);
    // The result is ignored on purpose: the totals and the filter are refreshed however the
    // directory was closed.
    run(runners, directory);
    window.RecalcAccountInfo();
    window.FilterChange();
}

// The banknote counter is kept beside the main window once made.
void showCashCounter(TfmMain &window)
{
    // The counter is found again by its object name, which must stay the same as the one set
    // below; otherwise each use of the command would create another counter. The window is its
    // parent and deletes it.
    auto *counter = window.findChild<TfmCASSA *>(QStringLiteral("fmCASSA"));
    if (!counter) {
        counter = new TfmCASSA(&window);
        counter->setObjectName(QStringLiteral("fmCASSA"));
        counter->setKeptMode();
    }
    counter->show();
    // For a counter that is already open but covered by other windows, show() alone changes
    // nothing; raising and activating brings it forward.
    counter->raise();
    counter->activateWindow();
}

} // namespace

// The lambdas hold the window and the data module by reference, so both must outlive the commands.
// The runners are copied, because the default argument is a temporary that is gone when this
// function returns.
void wireLedgerCommands(TfmMain &window, TDM &dm, const launchers::Runners &runners)
{
    MainActions &actions = window.actions();
    actions.wire(QStringLiteral("Plateg"), [&window, &dm, runners] {
        showDirectory<TfmNOp>(window, dm, runners,
                              [&window](TfmNOp &directory) { window.followArticleDirectory(directory); });
    });
    actions.wire(QStringLiteral("Schet"),
                 [&window, &dm, runners] { showDirectory<TfmSchet>(window, dm, runners); });
    actions.wire(QStringLiteral("Client"),
                 [&window, &dm, runners] { showDirectory<TfmNOpClient>(window, dm, runners); });
    actions.wire(QStringLiteral("Money"), [&window, &dm, runners] {
        TfmMoney money(dm, {}, &window);
        run(runners, money);
        // databaseFiles() is fetched when the command runs, not when it is wired, so the object
        // has to exist only by the first use.
        window.databaseFiles()->updateRatesCaption();
        window.FilterChange();
    });
    actions.wire(QStringLiteral("aCalc"), [&window, &dm] { ShowCurrencyCalculator(dm, &window); });
    actions.wire(QStringLiteral("aCassa"), [&window] { showCashCounter(window); });
    actions.wire(QStringLiteral("aGetCurrencyFromInet"), [&dm] { RatesUpdater(dm).GetCurrencyFromInet(); });
    actions.wire(QStringLiteral("ActionTOOLS"), [&window, &dm, runners] {
        {
            // The inner block destroys the settings dialog before the window is refreshed.
            TfmFirmInfo settings(dm, &window);
            run(runners, settings);
        }
        window.FilterChange();
        // The caption names the family and the rates source; the tool bar
        // follows the button size.
        window.updateCaption();
        window.look().ApplyToolbarLook();
    });
    actions.wire(QStringLiteral("aCreareBase"), [&window] { window.databaseFiles()->aCreareBaseExecute(); });
    actions.wire(QStringLiteral("aClearDataBase"), [&window, &dm] {
        {
            TfmClearDataBase wizard(dm, &window);
            wizard.exec();
        }
        window.SaveData(false);
    });
    actions.wire(QStringLiteral("ActionPASS"),
                 [&window, &dm, runners] { launchers::ActionPASSExecute(window, dm, runners); });
    actions.wire(QStringLiteral("aSelectLanguage"),
                 [&window, runners] { launchers::aSelectLanguageExecute(window, runners); });
    actions.wire(QStringLiteral("aInfo"), [&window, runners] {
        TfmAbout about(&window);
        run(runners, about);
    });
    actions.wire(QStringLiteral("aHelp"),
                 [&window, runners] { launchers::aHelpExecute(window, {}, runners); });
    // The address is read at each click, so these three commands follow a language file loaded
    // later.
    actions.wire(QStringLiteral("aUrlLedgora"), [] { launchers::openAddress(tx::lg_UrlLedgora()); });
    actions.wire(QStringLiteral("aSupport"), [] { launchers::openAddress(tx::lg_UrlLedgoraSupport()); });
    actions.wire(QStringLiteral("aPartners"), [] { launchers::openAddress(tx::lg_ReclamaUrl()); });
    // The partner link is offered only with the partner's address.
    window.look().ApplyInterfaceTexts();
}

namespace launchers {

void openAddress(const QString &address)
{
    // Refused, or no program on the desktop takes it: either way the user
    // reads the address and can open it himself.
    if (!UrlOpener::open(address))
        msg::error(QStringLiteral("Адрес не может быть открыт: ") + address);
}

void aHelpExecute(TfmMain &window, const QString &helpFile, const Runners &runners)
{
    // A file given by the caller takes precedence over the shipped one. If the path does not lead
    // to a regular file, a folder for instance, the question about the online help follows.
    const QString help = helpFile.isEmpty() ? AppPaths::findShipped(QStringLiteral("help.htm")) : helpFile;
    if (QFileInfo(help).isFile()) {
        UrlOpener::openFile(help, runners.openHelpFile);
        return;
    }
    const QString text = tx::lg_HelpNotExist() + QStringLiteral("\n[") + AppPaths::home() +
                         QStringLiteral("]\n\n") + tx::lg_QConnectHelp() + QStringLiteral("\n\n");
    if (msg::ask(tx::wrn_txt(), msg::PromptIcon::Warning, text,
                 msg::PromptButton::Yes | msg::PromptButton::No) == msg::PromptButton::Yes)
        openAddress(tx::lg_HelpUrl());
    (void)window;
}

// Nothing is written until every step has been accepted: the current password if one is stored,
// the new one, and the confirmation. Leaving at one of these steps returns with the settings row
// untouched.
void ActionPASSExecute(TfmMain &window, TDM &dm, const Runners &runners)
{
    db::Table &settings = *dm.Table_FirmInfo;
    const QString stored = settings.value(QStringLiteral("Password")).toString();
    if (!PasswordHash::isNone(stored)) {
        // The dialog receives the stored form and does the comparison itself; here only its
        // Accepted counts as a match.
        TPasswordDlg check(stored, &window);
        if (run(runners, check) != QDialog::Accepted)
            return;
    }
    TChangePassForm form(&window);
    if (run(runners, form) != QDialog::Accepted)
        return;
    const QString password = form.newPassword();
    // The password itself is never repeated on the screen.
    if (!password.isEmpty() &&
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Warning,
                 tx::lg_PassSave1() + QStringLiteral(" ") + tx::lg_PassSave2(),
                 msg::PromptButton::Yes | msg::PromptButton::No) != msg::PromptButton::Yes)
        return;
    // The row may already be in editing when the command runs, and then that edit is continued
    // instead of a new one being started.
    if (!settings.isEditing())
        settings.edit();
    settings.setValue(QStringLiteral("Password"), PasswordHash::hash(password));
    settings.post();
}

void aSelectLanguageExecute(TfmMain &window, const Runners &runners)
{
    // Held by pointer so that it can end as soon as the dialog is built. A plain local would last
    // until the function returns, through the whole time the user is choosing.
    std::unique_ptr<TSaveCursor> busy = std::make_unique<TSaveCursor>();
    TfmLangSelect dialog(&window);
    busy.reset();
    if (run(runners, dialog) != QDialog::Accepted)
        return;
    ini::IniFile settings(window.stateStore().iniPath());
    settings.writeString(QStringLiteral("DM"), QStringLiteral("LanguageFileName"), dialog.SelectedFile);
    settings.save();
    // The strings must be loaded before the calls below, which take their texts from them; the
    // closing warning is therefore also read after the change.
    LoadLanguageStrings(dialog.SelectedFile);
    window.look().ApplyInterfaceTexts();
    window.updateCaption();
    window.update();
    msg::warning(tx::lg_ReloadWarn());
}

} // namespace launchers
