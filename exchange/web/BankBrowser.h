#pragma once
// The embedded browser of the internet-bank window, as the program sees it.
// Qt WebEngine and the libraries it brings (Quick, Qml, nss, ...) take about
// half of the program's start in loading and relocating them, for a window
// most sessions never open; the browser therefore lives in a module of its
// own, loaded when that window first opens (BankBrowserLoader). The module
// links nothing of ours, so none of our state (texts, prompts, paths) has a
// second copy there; what passes between the two is declared here: plain
// data and callbacks, no class with a virtual table, whose type would differ
// on each side of the boundary.
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

class QWidget;

namespace bankbrowser {

// What the page reports to the window that shows it.
struct Events {
    // A main-frame navigation to the address is about to start.
    std::function<void(const QUrl &)> beforeNavigate;
    std::function<void(int percent)> progress;
    std::function<void(bool ok)> loadFinished;
};

// The browser the module makes: a private page (no storage name: cookies and
// cache stay in memory), downloads refused, no new windows.
struct Browser {
    // Child of the parent given to the factory; deleting it ends the page,
    // then its profile. No event or script result arrives after that.
    QWidget *view = nullptr;
    std::function<void(const QUrl &)> load;
    std::function<QUrl()> url;
    // Runs the script in the page; `done` (may be empty) gets its result.
    std::function<void(const QString &script, std::function<void(const QVariant &)> done)> runJavaScript;
};

// The module's one export, named FactorySymbol: fills `browser` with a new
// browser made under `parent`.
using Factory = void (*)(QWidget *parent, const Events &events, Browser &browser);
inline constexpr char FactorySymbol[] = "ledgora_make_bank_browser";
// The module's file name, beside the executable or in the install's library
// folder (lib/ledgora).
inline constexpr char ModuleFile[] = "ledgora_bankbrowser.so";

} // namespace bankbrowser
