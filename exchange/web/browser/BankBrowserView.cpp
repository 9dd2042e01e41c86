// The browser module: the only code of the program that links Qt WebEngine.
#include "BankBrowser.h"

#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <unistd.h>

namespace {

class BankPage : public QWebEnginePage {
public:
    BankPage(QWebEngineProfile *profile, QObject *parent, std::function<void(const QUrl &)> beforeNavigate)
        : QWebEnginePage(profile, parent), m_beforeNavigate(std::move(beforeNavigate))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (isMainFrame && m_beforeNavigate)
            m_beforeNavigate(url);
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    // New windows would escape the private page: they are not opened.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    std::function<void(const QUrl &)> m_beforeNavigate;
};

// The view with the profile it runs on, which must outlive its page.
class BankView : public QWidget {
public:
    BankView(QWidget *parent, const bankbrowser::Events &events) : QWidget(parent)
    {
        setObjectName(QStringLiteral("WebBrowser"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // No storage name: an off-the-record profile, cookies and cache in memory.
        m_profile = new QWebEngineProfile(this);
        connect(m_profile, &QWebEngineProfile::downloadRequested, this,
                [](QWebEngineDownloadRequest *download) { download->cancel(); });
        m_view = new QWebEngineView(this);
        m_page = new BankPage(m_profile, m_view, events.beforeNavigate);
        m_view->setPage(m_page);
        layout->addWidget(m_view);
        if (events.progress)
            connect(m_page, &QWebEnginePage::loadProgress, this, events.progress);
        if (events.loadFinished)
            connect(m_page, &QWebEnginePage::loadFinished, this, events.loadFinished);
    }
    ~BankView() override
    {
        // The page goes before its profile; the results it still owes are
        // handed out as it goes, to nobody.
        m_closing = true;
        delete m_view;
        delete m_profile;
    }

    void describe(bankbrowser::Browser &browser)
    {
        browser.view = this;
        browser.load = [this](const QUrl &address) { m_page->load(address); };
        browser.url = [this] { return m_page->url(); };
        browser.runJavaScript = [this](const QString &script, std::function<void(const QVariant &)> done) {
            m_page->runJavaScript(script, [this, done = std::move(done)](const QVariant &result) {
                if (!m_closing && done)
                    done(result);
            });
        };
    }

private:
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_view = nullptr;
    BankPage *m_page = nullptr;
    bool m_closing = false;
};

// Chromium refuses to start its sandbox for the superuser and ends the whole
// program instead. For root the pages run without it; every other user keeps
// it. Read once, when the first profile starts the engine.
void allowEngineForSuperuser()
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace

extern "C" Q_DECL_EXPORT void ledgora_make_bank_browser(QWidget *parent, const bankbrowser::Events &events,
                                                        bankbrowser::Browser &browser)
{
    static_assert(std::is_same_v<decltype(&ledgora_make_bank_browser), bankbrowser::Factory>);
    allowEngineForSuperuser();
    (new BankView(parent, events))->describe(browser);
}
