#pragma once
// A blocking HTTP GET for small documents (the official exchange rates).
//
//     const net::HttpResponse reply = net::httpGet(QUrl(address));   // throws net::NetError
//
// Redirects are followed (up to maxRedirects, http and https only), the body
// is capped (TransferOptions::maxBytes), TLS certificates are verified, the
// proxies of the environment (http_proxy, https_proxy, no_proxy) are used, and
// an answer whose final status is not 2xx is an error. The call blocks the
// calling thread for at most TransferOptions::timeoutMs.
#include "CurlHandle.h"

#include <QByteArray>
#include <QUrl>

namespace net {

struct HttpOptions : TransferOptions {
    int maxRedirects = 5;
};

struct HttpResponse {
    long status = 0;        // the final response's status, always 2xx here
    QByteArray body;        // as received (content encodings already undone)
    QByteArray contentType; // the header's value, empty when none was sent
    QUrl finalUrl;          // where the redirects ended
};

HttpResponse httpGet(const QUrl &url, const HttpOptions &options = {});

} // namespace net
