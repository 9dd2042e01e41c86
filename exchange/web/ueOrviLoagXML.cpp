#include "ueOrviLoagXML.h"

#include "AppPaths.h"
#include "Languageconst.h"
#include "Messages.h"
#include "PauseUnit.h"
#include "SafeFile.h"
#include "WebEngineGraphics.h"
#include "ueOrvi.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cmath>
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

// ---------------------------------------------------------------- animation

WaitAnimation::WaitAnimation(QWidget *parent) : QWidget(parent)
{
    setFixedSize(48, 48);
    m_timer.setInterval(FrameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % Frames;
        update();
    });
}

void WaitAnimation::start()
{
    m_timer.start();
}

void WaitAnimation::stop()
{
    m_timer.stop();
}

bool WaitAnimation::isRunning() const
{
    return m_timer.isActive();
}

void WaitAnimation::paintEvent(QPaintEvent *)
{
    // A ring of dots, the lit one going round and the ones behind it fading.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0 - 5;
    const QColor lit = palette().color(QPalette::Highlight);
    for (int i = 0; i < Frames; ++i) {
        const int behind = (m_frame - i + Frames) % Frames;
        QColor dot = lit;
        dot.setAlphaF(behind < 6 ? 1.0 - behind * 0.15 : 0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        const double angle = 2 * M_PI * i / Frames - M_PI / 2;
        painter.drawEllipse(QPointF(radius * std::cos(angle), radius * std::sin(angle)), 3.0, 3.0);
    }
}

// ---------------------------------------------------------------- window

TfmeOrviWWW::TfmeOrviWWW(QWidget *parent, const QUrl &start)
    : QDialog(parent), m_start(start.isValid() ? start : QUrl(tx::eOrviWWWLoadXML()))
{
    setObjectName(QStringLiteral("fmeOrviWWW"));
    setWindowTitle(QStringLiteral("Загрузка данных из интернет, система e-Orvi"));
    targetFile = AppPaths::homeFile(QStringLiteral("online.xml"));

    auto *layout = new QVBoxLayout(this);
    waitText = new QLabel(
        QStringLiteral("Загрузка данных из интернет, система e-Orvi\nпожалуйста, подождите"), this);
    waitText->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    waitText->hide();
    layout->addWidget(waitText, 1);
    AnimatedImage1 = new WaitAnimation(this);
    AnimatedImage1->setObjectName(QStringLiteral("AnimatedImage1"));
    AnimatedImage1->hide();
    layout->addWidget(AnimatedImage1, 1, Qt::AlignHCenter | Qt::AlignTop);

    allowEngineForSuperuser();
    webgraphics::makeSharedContext();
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
        AnimatedImage1->show();
        AnimatedImage1->start();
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
            AnimatedImage1->stop();
            AnimatedImage1->hide();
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
            WebBrowser->page()->runJavaScript(
                QString::fromUtf8(SerializeScript), [this, contentType, showBrowser](const QVariant &text) {
                    if (m_taken)
                        return;
                    // Any page of the bank's whose text holds "?xml" is the
                    // statement, not only one sent as an XML document.
                    const QString statement = orvi::StatementText(contentType, text.toString());
                    if (statement.isEmpty()) {
                        showBrowser(false);
                        return;
                    }
                    saveStatement(statement);
                    Q_EMIT pageChecked(WebBrowser ? WebBrowser->page()->url() : QUrl(), m_taken);
                });
        });
}

void TfmeOrviWWW::saveStatement(const QString &serialized)
{
    TPause pause(tx::lg_LoadedData());
    try {
        safefile::writeFile(targetFile, orvi::StatementFileBytes(serialized));
    } catch (const safefile::FileWriteError &error) {
        pause.Hide();
        msg::error(error.message());
        return;
    }
    m_taken = true;
    SavedFile = targetFile;
    accept();
}
