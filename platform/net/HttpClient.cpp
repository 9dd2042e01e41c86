/*
 * Fetches one document over HTTP and hands it back only when the final answer is a 2xx. httpGet
 * sets up a CurlHandle, lets it collect the body into the response while perform blocks, then
 * reads the status, content type and final address from the handle. Any other status becomes a
 * NetError whose text uses statusMeaning for the reason.
 */
#include "HttpClient.h"

namespace net {

namespace {

QString statusMeaning(long status)
{
    switch (status) {
    case 400:
        return QStringLiteral("неверный запрос");
    case 401:
    case 403:
        return QStringLiteral("доступ запрещён");
    case 404:
        return QStringLiteral("страница не найдена");
    default:
        break;
    }
    // Reached only by codes without a wording of their own above: 503 is a server error, 418 falls
    // through to the general text.
    if (status >= 500)
        return QStringLiteral("ошибка на стороне сервера");
    // With redirects followed, a 3xx here is one libcurl could not follow, such as an answer
    // without a Location header.
    if (status >= 300 && status < 400)
        return QStringLiteral("перенаправление не выполнено");
    return QStringLiteral("запрос не выполнен");
}

} // namespace

HttpResponse httpGet(const QUrl &url, const HttpOptions &options)
{
    CurlHandle curl;
    curl.prepare(url, "http,https", options);

    HttpResponse response;
    // The body is written straight into the response, which therefore has to exist until perform
    // returns.
    curl.collectBody(&response.body, options.maxBytes);
    curl.set(CURLOPT_HTTPGET, 1L);
    curl.set(CURLOPT_FOLLOWLOCATION, 1L);
    curl.set(CURLOPT_MAXREDIRS, long(options.maxRedirects));
    curl.set(CURLOPT_USERAGENT, "Ledgora");
    // Empty: offer every encoding libcurl can undo. The cap applies to the
    // decoded body, so a compressed answer cannot grow past it.
    curl.set(CURLOPT_ACCEPT_ENCODING, "");
    curl.perform();

    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response.status);
    // libcurl owns this string and the one below; both are copied into Qt types before the handle
    // goes away.
    char *contentType = nullptr;
    if (curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        response.contentType = QByteArray(contentType);
    char *effective = nullptr;
    if (curl_easy_getinfo(curl.get(), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        response.finalUrl = QUrl::fromEncoded(QByteArray(effective));

    if (response.status < 200 || response.status > 299) {
        const QUrl shown = response.finalUrl.isValid() ? response.finalUrl : url;
        // QUrl answers -1 when the address names no port, so the message shows a port only where
        // one was given.
        const QString host = shown.port() == -1
                                 ? shown.host()
                                 : shown.host() + QLatin1Char(':') + QString::number(shown.port());
        throw NetError(NetError::Kind::HttpStatus,
                       QStringLiteral("Сервер %1 ответил кодом %2 (%3).")
                           .arg(host, QString::number(response.status), statusMeaning(response.status)),
                       {}, response.status);
    }
    return response;
}

} // namespace net
