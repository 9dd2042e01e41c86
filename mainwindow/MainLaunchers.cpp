#include "MainLaunchers.h"

#include "CassaUnit.h"
#include "DatabaseFiles.h"
#include "ClearDataBaseUnit.h"
#include "DataModule.h"
#include "FirmInfoUnit.h"
#include "IniFile.h"
#include "LangSelectUnit.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "Messages.h"
#include "MoneyUnit.h"
#include "NOpClientUnit.h"
#include "NOpUnit.h"
#include "PasswordHash.h"
#include "PasswordUnit.h"
#include "RatesUpdater.h"
#include "Servis.h"
#include "ShetaUnit.h"
#include "AppPaths.h"
#include "uAbout.h"
#include "uCalc.h"

#include <QAction>
#include <memory>

namespace {

// A directory opened from the menu is a plain directory, not a selector.
template <typename Window>
void showDirectory(TfmMain &window)
{
    Window directory(&window);
    directory.Select->setVisible(false);
    directory.exec();
    window.RecalcAccountInfo();
    window.FilterChange();
}

void changePassword(TfmMain &window, TDM &dm)
{
    db::Table &settings = *dm.Table_FirmInfo;
    const QString stored = settings.value(QStringLiteral("Password")).toString();
    if (!PasswordHash::isNone(stored)) {
        TPasswordDlg check(stored, &window);
        if (check.exec() != QDialog::Accepted)
            return;
    }
    TChangePassForm form(&window);
    if (form.exec() != QDialog::Accepted)
        return;
    const QString password = form.newPassword();
    // The password itself is never repeated on the screen.
    if (!password.isEmpty() && !msg::confirmed(tx::lg_PassSave1() + QStringLiteral(" ") + tx::lg_PassSave2()))
        return;
    if (!settings.isEditing())
        settings.edit();
    settings.setValue(QStringLiteral("Password"), PasswordHash::hash(password));
    settings.post();
}

void selectLanguage(TfmMain &window)
{
    std::unique_ptr<TSaveCursor> busy = std::make_unique<TSaveCursor>();
    TfmLangSelect dialog(&window);
    busy.reset();
    if (dialog.exec() != QDialog::Accepted)
        return;
    ini::IniFile settings(AppPaths::iniPath());
    settings.writeString(QStringLiteral("DM"), QStringLiteral("LanguageFileName"), dialog.SelectedFile);
    settings.save();
    LoadLanguageStrings(dialog.SelectedFile);
    msg::warning(tx::lg_ReloadWarn());
}

} // namespace

void wireLedgerCommands(TfmMain &window, TDM &dm)
{
    MainActions &actions = window.actions();
    actions.wire(QStringLiteral("Plateg"), [&window] { showDirectory<TfmNOp>(window); });
    actions.wire(QStringLiteral("Schet"), [&window] { showDirectory<TfmSchet>(window); });
    actions.wire(QStringLiteral("Client"), [&window] { showDirectory<TfmNOpClient>(window); });
    actions.wire(QStringLiteral("Money"), [&window, &dm] {
        TfmMoney money(dm, {}, &window);
        money.exec();
        window.databaseFiles()->updateRatesCaption();
        window.FilterChange();
    });
    actions.wire(QStringLiteral("aCalc"), [&window, &dm] { ShowCurrencyCalculator(dm, &window); });
    actions.wire(QStringLiteral("aCassa"), [&window] {
        TfmCASSA counter(&window);
        counter.exec();
    });
    actions.wire(QStringLiteral("aGetCurrencyFromInet"), [&dm] { RatesUpdater(dm).GetCurrencyFromInet(); });
    actions.wire(QStringLiteral("ActionTOOLS"), [&window] {
        TfmFirmInfo settings(&window);
        settings.exec();
        window.databaseFiles()->updateRatesCaption();
        window.FilterChange();
    });
    actions.wire(QStringLiteral("aCreareBase"), [&window] { window.databaseFiles()->aCreareBaseExecute(); });
    actions.wire(QStringLiteral("aClearDataBase"), [&window] {
        {
            TfmClearDataBase wizard(&window);
            wizard.exec();
        }
        window.SaveData(false);
    });
    actions.wire(QStringLiteral("ActionPASS"), [&window, &dm] { changePassword(window, dm); });
    actions.wire(QStringLiteral("aSelectLanguage"), [&window] { selectLanguage(window); });
    actions.wire(QStringLiteral("aInfo"), [&window] {
        TfmAbout about(&window);
        about.exec();
    });
}
