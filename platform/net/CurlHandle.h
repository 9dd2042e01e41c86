#pragma once
// The thin RAII layer over libcurl that every transfer uses (the HTTP GET of
// the rates today, the FTP upload of a backup later): one easy handle with its
// error buffer, the options every transfer shares, and one translation of
// libcurl's failures into NetError with a message the user can read.
#include "NetError.h"

#include <QByteArray>
#include <QUrl>
#include <curl/curl.h>
#include <functional>

namespace net {

// What every transfer takes. Defaults suit a small document over the Internet.
struct TransferOptions {
    int timeoutMs = 30000;             // the whole transfer, connection included
    qint64 maxBytes = 8 * 1024 * 1024; // cap of a received body; a larger one is an error
    // Called now and then while the transfer runs, on the calling thread;
    // returning false stops it with NetError::Kind::Aborted. A window can let
    // its wait box repaint here.
    std::function<bool()> keepGoing;
};

// libcurl's process-wide set-up, done once however many threads ask.
void ensureCurlInitialised();

class CurlHandle {
public:
    CurlHandle(); // throws NetError when libcurl cannot give a handle
    ~CurlHandle();
    CurlHandle(const CurlHandle &) = delete;
    CurlHandle &operator=(const CurlHandle &) = delete;

    CURL *get() const { return m_curl; }

    // curl_easy_setopt that throws NetError instead of returning a code.
    template <typename T> void set(CURLoption option, T value)
    {
        const CURLcode result = curl_easy_setopt(m_curl, option, value);
        if (result != CURLE_OK)
            throwSetupError(option, result);
    }

    // Sets the address, the protocols allowed for it and for any redirect
    // (a comma list such as "http,https"), the time limit, the progress check
    // and TLS verification (always on). Environment proxies stay as libcurl
    // reads them. Throws NetError(InvalidAddress) for an address outside the
    // protocols.
    void prepare(const QUrl &url, const char *protocols, const TransferOptions &options);

    // Collects a received body into `body`, at most `maxBytes` of it; a longer
    // body fails the transfer with Kind::TooLarge. A new response header block
    // (after a redirect) starts the body afresh.
    void collectBody(QByteArray *body, qint64 maxBytes);

    // Runs the transfer. Throws NetError describing the failure for `m_url`.
    void perform();

    QUrl url() const { return m_url; }

private:
    [[noreturn]] void throwSetupError(CURLoption option, CURLcode result) const;
    NetError translate(CURLcode result) const;

    static size_t writeBody(char *data, size_t size, size_t count, void *self);
    static size_t readHeader(char *data, size_t size, size_t count, void *self);
    static int progress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    CURL *m_curl = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    QUrl m_url;
    TransferOptions m_options;
    QByteArray *m_body = nullptr;
    qint64 m_maxBytes = 0;
    bool m_overCap = false;
};

// "8 МБ", "512 КБ", "100 байт": a size as the messages show it.
QString sizeText(qint64 bytes);

} // namespace net
