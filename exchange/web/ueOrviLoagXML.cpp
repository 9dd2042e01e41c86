/*
 * Runs the bank's site in an embedded view until a page yields the statement, then writes that
 * statement to targetFile and closes with OK. The constructor wires the browser's events before
 * the first load. When a navigation to the statement starts, the view gives way to a waiting
 * animation, and when a load ends, two chained scripts fetch the page's content type and text.
 * Both answers arrive later through callbacks, so m_taken is checked again at each stage to keep a
 * second page from being saved after the first.
 */
#include "ueOrviLoagXML.h"

#include "AppPaths.h"
#include "BankBrowserLoader.h"
#include "Languageconst.h"
#include "Messages.h"
#include "PauseUnit.h"
#include "SafeFile.h"
#include "ueOrvi.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cmath>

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

} // namespace

// ---------------------------------------------------------------- animation

WaitAnimation::WaitAnimation(QWidget *parent) : QWidget(parent)
{
    setFixedSize(48, 48);
    m_timer.setInterval(FrameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Wraps from 17 back to 0, so a full turn takes 18 * 27 = 486 ms.
        m_frame = (m_frame + 1) % Frames;
        update();
    });
}

void WaitAnimation::start()
{
    m_timer.start();
}

// The frame is kept, so a later start() goes on from where the ring stood.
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
    // With the fixed 48 x 48 size this is 24 - 5 = 19, which leaves 2 pixels between a dot of
    // radius 3 and the edge.
    const double radius = std::min(width(), height()) / 2.0 - 5;
    const QColor lit = palette().color(QPalette::Highlight);
    for (int i = 0; i < Frames; ++i) {
        // How many steps dot i trails the lit one; Frames is added so the remainder is never
        // negative. With m_frame 2, dot 17 gives (2 - 17 + 18) % 18 = 3 and alpha 0.55, while dots
        // 6 or more steps behind stay at 0.12.
        const int behind = (m_frame - i + Frames) % Frames;
        QColor dot = lit;
        dot.setAlphaF(behind < 6 ? 1.0 - behind * 0.15 : 0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        // The quarter turn taken off puts dot 0 at the top; as y grows downwards, rising i goes
        // clockwise.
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

    // Made before the browser because the progress event captures the pointer, but added to the
    // layout after it so that the bar sits at the bottom.
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    if (const bankbrowser::Factory make = bankbrowser::factory()) {
        bankbrowser::Events events;
        events.beforeNavigate = [this](const QUrl &url) { WebBrowserBeforeNavigate2(url); };
        events.progress = [bar = ProgressBar1](int percent) { bar->setValue(percent); };
        events.loadFinished = [this](bool ok) { WebBrowserDocumentComplete(ok); };
        make(this, events, m_browser);
        WebBrowser = m_browser.view;
        layout->addWidget(WebBrowser, 1);
    }
    layout->addWidget(ProgressBar1);
    resize(900, 640);

    // Only web addresses are opened.
    const QString scheme = m_start.scheme().toLower();
    if (WebBrowser && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        m_browser.load(m_start);
}

TfmeOrviWWW::~TfmeOrviWWW()
{
    // The view goes while the window is whole: its page may still report.
    delete WebBrowser;
    WebBrowser = nullptr;
}

// Only hides the view: the page behind it goes on loading, and its end is still reported to
// WebBrowserDocumentComplete.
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
    const QUrl address = m_browser.url();
    // Ends a check that saved nothing: brings the view back if it was hidden, then reports the
    // page. The address is captured by value because the scripts answer later, when the view may
    // already be elsewhere.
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
    m_browser.runJavaScript(
        QStringLiteral("document.contentType"), [this, showBrowser](const QVariant &type) {
            // Another page may have been saved, or the view destroyed, while the script was
            // running.
            if (m_taken || !WebBrowser)
                return;
            const QString contentType = type.toString();
            m_browser.runJavaScript(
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
                    Q_EMIT pageChecked(WebBrowser ? m_browser.url() : QUrl(), m_taken);
                });
        });
}

void TfmeOrviWWW::saveStatement(const QString &serialized)
{
    TPause pause(tx::lg_LoadedData());
    try {
        safefile::writeFile(targetFile, orvi::StatementFileBytes(serialized));
    } catch (const safefile::FileWriteError &error) {
        // The pause lives outside the try block, so it is still up here and has to be hidden
        // before the message is shown.
        pause.Hide();
        msg::error(error.message());
        return;
    }
    // Set only after the file is written; after a failed write the window stays open and a later
    // page can still be taken.
    m_taken = true;
    SavedFile = targetFile;
    accept();
}
