#pragma once
// The internet-bank download window TfmeOrviWWW: the bank's pages in an
// embedded browser on a private profile that keeps nothing on disk. The
// user logs in and asks for the statement; the first page that is an XML
// document, or any page whose text holds "?xml", from the bank's own
// address is saved as "online.xml" in UTF-8 and the window closes with OK. XML from anywhere
// else is ignored, downloads are refused and certificate errors stay
// errors.
#include "BankBrowser.h"

#include <QDialog>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class QLabel;
class QProgressBar;

// The waiting animation shown while the statement is asked for: 18
// frames, 27 ms each, still until started.
class WaitAnimation : public QWidget {
public:
    static constexpr int Frames = 18;
    static constexpr int FrameMs = 27;

    explicit WaitAnimation(QWidget *parent = nullptr);
    void start();
    void stop();
    bool isRunning() const;
    int frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    int m_frame = 0;
};

class TfmeOrviWWW : public QDialog {
    Q_OBJECT
public:
    // Opens `start` (the language setting eOrviWWWLoadXML by default) in the
    // browser module's view. Where the module cannot be loaded the window
    // has no view (WebBrowser is null): callers check
    // bankbrowser::factoryOrTell() first.
    explicit TfmeOrviWWW(QWidget *parent = nullptr, const QUrl &start = QUrl());
    ~TfmeOrviWWW() override;

    // The saved statement; empty until one is saved.
    QString SavedFile;
    // Where the statement goes ("online.xml" in the home by default).
    QString targetFile;

    QWidget *WebBrowser = nullptr;
    QLabel *waitText = nullptr;
    WaitAnimation *AnimatedImage1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    // The page shown in WebBrowser (its functions are empty without one).
    const bankbrowser::Browser &browser() const { return m_browser; }
    QUrl startAddress() const { return m_start; }

Q_SIGNALS:
    // A page finished loading and was looked at (tests wait for it).
    void pageChecked(const QUrl &address, bool taken);

private:
    void WebBrowserBeforeNavigate2(const QUrl &address);
    void WebBrowserDocumentComplete(bool ok);
    void saveStatement(const QString &serialized);

    QUrl m_start;
    bankbrowser::Browser m_browser;
    bool m_taken = false;
};
