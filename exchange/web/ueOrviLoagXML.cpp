#include "ueOrviLoagXML.h"

#include "AppPaths.h"
#include "Languageconst.h"
#include "Messages.h"
#include "PauseUnit.h"
#include "ueOrvi.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <unistd.h>

namespace {

// The viewer Chromium shows an XML document in keeps the document itself in
// this element; serialising its nodes gives the XML as it was sent (the
// displayed text is neither the source nor well-formed).
const char *const SerializeScript = R"JS(
(function () {
  var s = new XMLSerializer();
  var source = document.getElementById('webkit-xml-viewer-source-xml');
  if (source) {
    var out = '';
    for (var i = 0; i < source.childNodes.length; i++) out += s.serializeToString(source.childNodes[i]);
    return out;
  }
  if (document.documentElement && document.contentType.indexOf('xml') >= 0)
    return s.serializeToString(document.documentElement);
  return document.body ? document.body.innerText : '';
})()
)JS";

class BankPage : public QWebEnginePage {
public:
    BankPage(QWebEngineProfile *profile, QObject *parent, std::function<void(const QUrl &)> beforeNavigate)
        : QWebEnginePage(profile, parent), m_beforeNavigate(std::move(beforeNavigate))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (isMainFrame)
            m_beforeNavigate(url);
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    // New windows would escape the private page: they are not opened.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    std::function<void(const QUrl &)> m_beforeNavigate;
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

TfmeOrviWWW::TfmeOrviWWW(QWidget *parent, const QUrl &start)
    : QDialog(parent), m_start(start.isValid() ? start : QUrl(tx::eOrviWWWLoadXML()))
{
    setObjectName(QStringLiteral("fmeOrviWWW"));
    setWindowTitle(QStringLiteral("Загрузка данных из интернет, система e-Orvi"));
    targetFile = AppPaths::homeFile(QStringLiteral("online.xml"));

    auto *layout = new QVBoxLayout(this);
    waitText = new QLabel(
        QStringLiteral("Загрузка данных из интернет, система e-Orvi\nпожалуйста, подождите"), this);
    waitText->setAlignment(Qt::AlignCenter);
    waitText->hide();
    layout->addWidget(waitText, 1);

    allowEngineForSuperuser();
    // No storage name: an off-the-record profile, cookies and cache in memory.
    m_profile = new QWebEngineProfile(this);
    connect(m_profile, &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest *download) { download->cancel(); });
    WebBrowser = new QWebEngineView(this);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    auto *bankPage =
        new BankPage(m_profile, WebBrowser, [this](const QUrl &url) { WebBrowserBeforeNavigate2(url); });
    WebBrowser->setPage(bankPage);
    layout->addWidget(WebBrowser, 1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    layout->addWidget(ProgressBar1);

    connect(bankPage, &QWebEnginePage::loadProgress, ProgressBar1, &QProgressBar::setValue);
    connect(bankPage, &QWebEnginePage::loadFinished, this,
            [this](bool ok) { WebBrowserDocumentComplete(ok); });
    resize(900, 640);

    // Only web addresses are opened.
    const QString scheme = m_start.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        WebBrowser->load(m_start);
}

TfmeOrviWWW::~TfmeOrviWWW()
{
    // The page goes before its profile.
    delete WebBrowser;
    WebBrowser = nullptr;
}

QWebEnginePage *TfmeOrviWWW::page() const
{
    return WebBrowser ? WebBrowser->page() : nullptr;
}

void TfmeOrviWWW::WebBrowserBeforeNavigate2(const QUrl &address)
{
    if (orvi::HidesBrowser(address)) {
        WebBrowser->hide();
        waitText->show();
    }
}

void TfmeOrviWWW::WebBrowserDocumentComplete(bool ok)
{
    if (m_taken || !WebBrowser)
        return;
    const QUrl address = WebBrowser->page()->url();
    auto showBrowser = [this, address](bool taken) {
        if (!taken && WebBrowser && WebBrowser->isHidden()) {
            waitText->hide();
            WebBrowser->show();
        }
        Q_EMIT pageChecked(address, taken);
    };
    if (!ok || !orvi::FromBankHost(address, m_start)) {
        showBrowser(false);
        return;
    }
    WebBrowser->page()->runJavaScript(
        QStringLiteral("document.contentType"), [this, showBrowser](const QVariant &type) {
            if (m_taken || !WebBrowser)
                return;
            const QString contentType = type.toString();
            const bool plain = contentType == QLatin1String("text/plain");
            if (!orvi::IsXmlContentType(contentType) && !plain) {
                showBrowser(false);
                return;
            }
            WebBrowser->page()->runJavaScript(
                QString::fromUtf8(SerializeScript), [this, plain, showBrowser](const QVariant &text) {
                    if (m_taken)
                        return;
                    const QString serialized = text.toString();
                    // A text page counts only when it is an XML document itself.
                    if (serialized.trimmed().isEmpty() ||
                        (plain && !serialized.trimmed().startsWith(QLatin1String("<?xml")))) {
                        showBrowser(false);
                        return;
                    }
                    saveStatement(serialized);
                    Q_EMIT pageChecked(WebBrowser ? WebBrowser->page()->url() : QUrl(), m_taken);
                });
        });
}

void TfmeOrviWWW::saveStatement(const QString &serialized)
{
    TPause pause(tx::lg_LoadedData());
    QSaveFile file(targetFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(orvi::StatementFileBytes(serialized)) < 0 ||
        !file.commit()) {
        pause.Hide();
        msg::error(QStringLiteral("Не удалось сохранить файл: ") + targetFile);
        return;
    }
    m_taken = true;
    SavedFile = targetFile;
    accept();
}
