/*
 * Wraps one libcurl easy handle and turns its result codes into NetError. A caller runs prepare()
 * to check and set the address, collectBody() if it wants the response, then perform(). While the
 * transfer runs, libcurl calls the static functions with the object as their pointer; they fill
 * the caller's buffer, enforce the size cap and ask whether to go on. What they record, together
 * with the stored address and options, lets translate() word the failure.
 */
#include "CurlHandle.h"

#include <QStringList>
#include <mutex>

namespace net {

namespace {

// Keeps libcurl's global state for the life of the process.
struct CurlGlobal {
    // Kept so that a failed set-up can be reported on each later call, and so that the clean-up
    // runs only after a successful one.
    CURLcode result;
    CurlGlobal() : result(curl_global_init(CURL_GLOBAL_DEFAULT)) {}
    ~CurlGlobal()
    {
        if (result == CURLE_OK)
            curl_global_cleanup();
    }
};

// Names the server for messages, adding the port only when the address states one, as in
// "host:8080". An address without a host is shown whole, minus user name and password.
QString hostText(const QUrl &url)
{
    const QString host = url.host();
    if (host.isEmpty())
        return url.toDisplayString(QUrl::RemoveUserInfo);
    return url.port() == -1 ? host : host + QLatin1Char(':') + QString::number(url.port());
}

// Three significant digits: 30000 gives "30" and 1500 gives "1.5".
QString secondsText(int milliseconds)
{
    return QString::number(milliseconds / 1000.0, 'g', 3);
}

} // namespace

void ensureCurlInitialised()
{
    // A function-local static is built exactly once, also under threads, and
    // released at exit after every handle of ours is gone.
    static const CurlGlobal global;
    // The set-up is not tried again: once it has failed, each call throws with the same stored
    // code.
    if (global.result != CURLE_OK)
        throw NetError(NetError::Kind::Other, QStringLiteral("Не удалось подготовить сетевую библиотеку."),
                       QString::fromUtf8(curl_easy_strerror(global.result)), global.result);
}

// Uses a larger unit only when it divides exactly, so no size is rounded: 524288 is "512 КБ", but
// 1536 stays in bytes.
QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" МБ");
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QString::number(bytes / 1024) + QStringLiteral(" КБ");
    return QString::number(bytes) + QStringLiteral(" байт");
}

CurlHandle::CurlHandle()
{
    ensureCurlInitialised();
    m_curl = curl_easy_init();
    if (!m_curl)
        throw NetError(NetError::Kind::Other, QStringLiteral("Не удалось подготовить сетевое соединение."));
    // libcurl keeps this pointer and writes to it during transfers, so the buffer must live as
    // long as the handle, at a fixed address. That is one reason the class cannot be copied.
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    // Without this, a timeout on name resolution would use signals, which a
    // program with threads must not.
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
}

// Runs before the members are destroyed, so the error buffer still exists while libcurl closes the
// handle.
CurlHandle::~CurlHandle()
{
    curl_easy_cleanup(m_curl);
}

// The option number goes into the technical text because the code's own description does not say
// which option was refused.
void CurlHandle::throwSetupError(CURLoption option, CURLcode result) const
{
    throw NetError(NetError::Kind::Other, QStringLiteral("Не удалось настроить сетевое соединение."),
                   QString::fromUtf8(curl_easy_strerror(result)) + QStringLiteral(", option ") +
                       QString::number(int(option)),
                   result);
}

void CurlHandle::prepare(const QUrl &url, const char *protocols, const TransferOptions &options)
{
    // Stored before the check because translate() and progress() read them later. options.maxBytes
    // is not applied here; the cap comes from collectBody().
    m_url = url;
    m_options = options;
    // Entries are compared exactly, so the list must have no spaces: "http, https" would yield "
    // https" and refuse that scheme.
    const QStringList allowed = QString::fromLatin1(protocols).split(QLatin1Char(','));
    if (!url.isValid() || url.host().isEmpty() || !allowed.contains(url.scheme().toLower()))
        throw NetError(NetError::Kind::InvalidAddress,
                       QStringLiteral("Недопустимый адрес: ") + url.toDisplayString(QUrl::RemovePassword));

    set(CURLOPT_URL, url.toEncoded().constData());
    set(CURLOPT_PROTOCOLS_STR, protocols);
    set(CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    set(CURLOPT_TIMEOUT_MS, long(options.timeoutMs));
    // Verification is libcurl's default; it is stated here so that no later
    // option set can quietly turn it off.
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl leaves its progress callback off by default, so setting the function is not enough:
    // CURLOPT_NOPROGRESS has to be cleared as well.
    if (options.keepGoing) {
        set(CURLOPT_XFERINFOFUNCTION, &CurlHandle::progress);
        set(CURLOPT_XFERINFODATA, static_cast<void *>(this));
        set(CURLOPT_NOPROGRESS, 0L);
    }
}

// The buffer stays the caller's and must outlive perform(). It is not emptied here; readHeader()
// does that when an HTTP status line arrives.
void CurlHandle::collectBody(QByteArray *body, qint64 maxBytes)
{
    m_body = body;
    m_maxBytes = maxBytes;
    set(CURLOPT_WRITEFUNCTION, &CurlHandle::writeBody);
    set(CURLOPT_WRITEDATA, static_cast<void *>(this));
    set(CURLOPT_HEADERFUNCTION, &CurlHandle::readHeader);
    set(CURLOPT_HEADERDATA, static_cast<void *>(this));
    // A declared length above the cap stops the transfer before any body arrives.
    set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
}

// Tests the cap before appending, so the buffer does not grow past it. With a cap of 100 and 90
// bytes held, a chunk of 10 is accepted and one of 11 refused. This covers responses that declare
// no length.
size_t CurlHandle::writeBody(char *data, size_t size, size_t count, void *self)
{
    auto *handle = static_cast<CurlHandle *>(self);
    const qint64 bytes = qint64(size * count);
    if (handle->m_body->size() + bytes > handle->m_maxBytes) {
        // libcurl reports the stop only as a write error; this flag lets translate() recognise it
        // as an oversized body.
        handle->m_overCap = true;
        return 0; // anything but the full count makes libcurl stop
    }
    handle->m_body->append(data, bytes);
    return size * count;
}

// libcurl passes one header line per call and does not end it with a zero byte, so the length is
// tested before the comparison.
size_t CurlHandle::readHeader(char *data, size_t size, size_t count, void *self)
{
    auto *handle = static_cast<CurlHandle *>(self);
    // Each response (the redirects, then the final one) opens with its status
    // line; only the last response's body is the document.
    if (size * count >= 5 && qstrncmp(data, "HTTP/", 5) == 0)
        handle->m_body->clear();
    // Any other count would make libcurl fail the transfer.
    return size * count;
}

int CurlHandle::progress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *handle = static_cast<const CurlHandle *>(self);
    // A non-zero result makes libcurl end with CURLE_ABORTED_BY_CALLBACK, which translate()
    // reports as Aborted.
    return handle->m_options.keepGoing() ? 0 : 1;
}

// An HTTP status such as 404 is a completed transfer to libcurl by default, so it does not throw
// here unless CURLOPT_FAILONERROR was set.
void CurlHandle::perform()
{
    // Left over from an earlier run, the flag or the text would make translate() describe the
    // wrong failure.
    m_overCap = false;
    m_errorBuffer[0] = '\0';
    const CURLcode result = curl_easy_perform(m_curl);
    if (result != CURLE_OK)
        throw translate(result);
}

NetError CurlHandle::translate(CURLcode result) const
{
    using Kind = NetError::Kind;
    const QString host = hostText(m_url);
    // The buffer holds details of this very failure; the general text for the code is used when
    // libcurl wrote nothing there.
    const QString technical =
        QString::fromUtf8(m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(result));
    const auto error = [&](Kind kind, const QString &message) {
        return NetError(kind, message, technical, result);
    };

    // Has to precede the switch: a stop by writeBody() carries a write error code, which would
    // fall to the general network message.
    if (m_overCap || result == CURLE_FILESIZE_EXCEEDED)
        return error(Kind::TooLarge, QStringLiteral("Ответ сервера %1 больше допустимого размера (%2).")
                                         .arg(host, sizeText(m_maxBytes)));
    switch (result) {
    // prepare() has already refused a starting address outside the allowed list, so the message
    // speaks of a redirect.
    case CURLE_UNSUPPORTED_PROTOCOL:
        return error(Kind::InvalidAddress,
                     QStringLiteral("Сервер %1 перенаправил запрос на недопустимый адрес.").arg(host));
    case CURLE_URL_MALFORMAT:
        return error(Kind::InvalidAddress,
                     QStringLiteral("Недопустимый адрес: ") + m_url.toDisplayString(QUrl::RemovePassword));
    case CURLE_COULDNT_RESOLVE_PROXY:
        return error(Kind::HostNotFound, QStringLiteral("Не удалось найти прокси-сервер."));
    case CURLE_COULDNT_RESOLVE_HOST:
        return error(Kind::HostNotFound, QStringLiteral("Не удалось найти сервер %1.").arg(host));
    case CURLE_COULDNT_CONNECT:
        return error(Kind::ConnectFailed, QStringLiteral("Не удалось соединиться с сервером %1.").arg(host));
    case CURLE_OPERATION_TIMEDOUT:
        return error(Kind::Timeout, QStringLiteral("Сервер %1 не ответил за отведённое время (%2 с).")
                                        .arg(host, secondsText(m_options.timeoutMs)));
    case CURLE_TOO_MANY_REDIRECTS:
        return error(Kind::TooManyRedirects,
                     QStringLiteral("Слишком много перенаправлений при обращении к серверу %1.").arg(host));
    // Kept apart from the other TLS failures so that the user learns the certificate was rejected.
    case CURLE_PEER_FAILED_VERIFICATION:
        return error(Kind::TlsFailed,
                     QStringLiteral("Сертификат сервера %1 не прошёл проверку: защищённое соединение "
                                    "не установлено.")
                         .arg(host));
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return error(Kind::TlsFailed,
                     QStringLiteral("Не удалось установить защищённое соединение с сервером %1.").arg(host));
    case CURLE_ABORTED_BY_CALLBACK:
        return error(Kind::Aborted, QStringLiteral("Передача данных прервана."));
    // These codes mean the exchange broke off after a connection was made, unlike
    // CURLE_COULDNT_CONNECT above.
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return error(Kind::Other, QStringLiteral("Соединение с сервером %1 оборвалось.").arg(host));
    // Codes without a case of their own still carry the technical text and the number, so the
    // cause is not lost.
    default:
        return error(Kind::Other, QStringLiteral("Ошибка сети при обращении к серверу %1.").arg(host));
    }
}

} // namespace net
