#pragma once
// The one error type of the network layer. message() is a sentence in the
// interface language that a command can show as it stands; technical() keeps
// the transport's own wording for a closer look.
#include <QString>
#include <stdexcept>

namespace net {

class NetError : public std::runtime_error {
public:
    enum class Kind {
        InvalidAddress, // not an http/https (or, for uploads, ftp) address
        HostNotFound,   // the name does not resolve
        ConnectFailed,  // nothing answers at that address
        Timeout,        // no complete answer within the time allowed
        TooManyRedirects,
        TooLarge,   // the answer exceeds the size cap
        TlsFailed,  // the certificate or the secure handshake failed
        HttpStatus, // the server answered with a status outside 2xx
        Aborted,    // the caller's progress check asked to stop
        Other,
    };

    NetError(Kind kind, const QString &message, const QString &technical = {}, long code = 0)
        : std::runtime_error(
              (technical.isEmpty() ? message : message + QStringLiteral(" (") + technical + QLatin1Char(')'))
                  .toStdString()),
          m_kind(kind), m_message(message), m_technical(technical), m_code(code)
    {
    }

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString technical() const { return m_technical; }
    // The HTTP status for Kind::HttpStatus, else the libcurl result code (0 when none).
    long code() const { return m_code; }

private:
    Kind m_kind;
    QString m_message;
    QString m_technical;
    long m_code;
};

} // namespace net
