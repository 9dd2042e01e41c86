/*
 * Sends one local file to an FTP server and turns whatever happens into an FtpUploadResult.
 * ftpUpload checks the request, opens the file, sets up the curl handle and drives the transfer
 * through perform, which returns when it ends or is cancelled. During the transfer libcurl calls
 * readFile, progress and debug, which share one State on ftpUpload's stack. Afterwards
 * judgeTransfer combines the curl code, the last server reply and the flags left in State into an
 * outcome and a message for the user.
 */
#include "FtpUpload.h"

#include "CurlHandle.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace net {

namespace {

// A line break inside a name would end the FTP command it is put into and start another, so such
// texts are refused outright. The blank (0x20) passes here, which is why the host check looks for
// it separately.
bool hasControlCharacter(const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f)
            return true;
    }
    return false;
}

// Each piece is escaped by itself so that the slashes between them stay separators. "a//b c"
// becomes "a/b%20c/": empty pieces vanish and the result ends in a slash, ready for the file name.
// An empty path gives an empty result.
QByteArray escapedSegments(const QString &path)
{
    QByteArray result;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        result += QUrl::toPercentEncoding(part) + '/';
    return result;
}

// What the libcurl callbacks share during one upload. The two pointers are borrowed from
// ftpUpload, which outlives the transfer because it blocks until the end.
struct State {
    const FtpUploadCallbacks *callbacks = nullptr;
    QFile *file = nullptr;
    qint64 total = 0;
    // The highest byte count reported so far; it only grows.
    qint64 sent = 0;
    // Set by progress or perform when the caller wants to stop, and read by judgeTransfer to tell
    // a cancelled upload from a failed one.
    bool aborted = false;
    // Set by debug on the first 230 reply. It decides whether a timeout or a lost connection
    // counts as a failure to connect or as a failure of the upload.
    bool loggedIn = false;
    QByteArray pending; // a server reply line not yet complete
};

size_t readFile(char *buffer, size_t size, size_t count, void *userData)
{
    auto *state = static_cast<State *>(userData);
    const qint64 n = state->file->read(buffer, qint64(size * count));
    // A count of 0 means the end of the file to libcurl, so it may be passed on as it is. A
    // negative count must be caught first, as the cast to size_t would turn it into a huge length.
    if (n < 0)
        return CURL_READFUNC_ABORT;
    return size_t(n);
}

// A return value other than 0 makes libcurl end the transfer. Cancelling is checked on each call,
// even when no bytes have moved.
int progress(void *userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto *state = static_cast<State *>(userData);
    if (state->callbacks->cancelled && state->callbacks->cancelled()) {
        state->aborted = true;
        return 1;
    }
    // libcurl also calls when nothing has changed, so the caller hears only of growth: counts 0,
    // 4096, 4096, 8192 give two reports, 4096 and 8192.
    if (uploaded > state->sent) {
        state->sent = qint64(uploaded);
        if (state->callbacks->progress && !state->callbacks->progress(state->sent, state->total)) {
            state->aborted = true;
            return 1;
        }
    }
    return 0;
}

// Only what the server says is looked at; what we send (the password among
// it) is never read here.
int debug(CURL *, curl_infotype type, char *data, size_t size, void *userData)
{
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto *state = static_cast<State *>(userData);
    // A piece of data need not end at a line end. With "230 Log" and then "in ok\r\n", the first
    // call finds no line break and keeps the text, and the second completes the line.
    state->pending += QByteArray(data, qsizetype(size));
    qsizetype end = 0;
    while ((end = state->pending.indexOf('\n')) >= 0) {
        // Lines are cut at the line feed, and trimming removes the carriage return before it.
        const QString line = QString::fromUtf8(state->pending.left(end)).trimmed();
        state->pending.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        if (state->callbacks->status)
            state->callbacks->status(line);
        // The start of a reply of several lines ("230-") matches as well, so the flag makes sure
        // that connected is called once only.
        if (!state->loggedIn && line.startsWith(QLatin1String("230"))) {
            state->loggedIn = true;
            if (state->callbacks->connected)
                state->callbacks->connected();
        }
    }
    return 0;
}

// Sorts a curl error by how far the upload got. The caller has already dealt with success and
// cancelling, so neither is expected here.
FtpUploadResult::Outcome classify(CURLcode code, bool loggedIn)
{
    switch (code) {
    // These codes count as a failed connection whatever loggedIn says.
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_WEIRD_SERVER_REPLY:
        return FtpUploadResult::Outcome::ConnectFailed;
    // These can strike at any stage, so the login decides: a timeout while waiting for the
    // greeting is ConnectFailed, the same timeout during the store is Failed.
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return loggedIn ? FtpUploadResult::Outcome::Failed : FtpUploadResult::Outcome::ConnectFailed;
    default:
        return FtpUploadResult::Outcome::Failed;
    }
}

// What went wrong, said for the user: libcurl's own words are English and
// too coarse (a refused connection and one that never came are both
// "couldn't connect"; a missing folder is "access denied").
QString failureMessage(CURLcode code, const FtpUploadRequest &request, long osError, bool loggedIn)
{
    // osError matters only for a failed connection, where curl has a single code for several
    // causes. loggedIn matters only for a timeout.
    switch (code) {
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("Сервер не принял имя пользователя или пароль.");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Сервер «%1» не найден.").arg(request.host);
    case CURLE_COULDNT_CONNECT:
        // A refusal means that the host answered but nothing listens on the port, so the message
        // names the port. The unreachable errors below point to the network instead.
        if (osError == ECONNREFUSED)
            return QStringLiteral("Сервер «%1» отказал в соединении: на порту %2 нет FTP-сервера.")
                .arg(request.host)
                .arg(request.port);
        if (osError == ENETUNREACH || osError == EHOSTUNREACH)
            return QStringLiteral("Нет связи с сервером «%1».").arg(request.host);
        return QStringLiteral("Сервер «%1» не отвечает.").arg(request.host);
    case CURLE_OPERATION_TIMEDOUT:
        return loggedIn ? QStringLiteral("Сервер не ответил вовремя.")
                        : QStringLiteral("Сервер «%1» не отвечает.").arg(request.host);
    case CURLE_REMOTE_ACCESS_DENIED:
        // The folder is the only thing reached before the file is sent.
        if (!request.folder.isEmpty())
            return QStringLiteral("На сервере нет папки «%1» или к ней нет доступа.").arg(request.folder);
        return QStringLiteral("Сервер не дал доступа к папке или файлу.");
    case CURLE_UPLOAD_FAILED:
        return QStringLiteral("Сервер не принял файл.");
    case CURLE_REMOTE_DISK_FULL:
        return QStringLiteral("На сервере нет места для файла.");
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_PORT_FAILED:
        return QStringLiteral("Сервер не смог открыть соединение для передачи файла.");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return QStringLiteral("Сервер прервал соединение.");
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("По адресу «%1», порт %2, отвечает не FTP-сервер.")
            .arg(request.host)
            .arg(request.port);
    default:
        return QStringLiteral("Ошибка передачи файла на FTP.");
    }
}

} // namespace

// Answers the first problem found, or an empty string. ftpUpload calls it before opening the file
// or touching the network, and ftpUrl relies on it for a host that can go into the address
// unescaped.
QString ftpRequestProblem(const FtpUploadRequest &request)
{
    const QString host = request.host;
    // Each of these characters would move the border of the host inside the address: in "a@b" the
    // part before the sign would be read as a user name. A colon is allowed because IPv6 addresses
    // contain it.
    if (host.isEmpty() || hasControlCharacter(host) || host.contains(QLatin1Char(' ')) ||
        host.contains(QLatin1Char('/')) || host.contains(QLatin1Char('@')) ||
        host.contains(QLatin1Char('\\')))
        return QStringLiteral("Недопустимое имя сервера.");
    if (request.port < 1 || request.port > 65535)
        return QStringLiteral("Порт должен быть от 1 до 65535.");
    if (hasControlCharacter(request.user) || hasControlCharacter(request.password))
        return QStringLiteral("Недопустимые символы в имени пользователя или пароле.");
    if (hasControlCharacter(request.folder))
        return QStringLiteral("Недопустимые символы в имени папки.");
    // The name becomes the last piece of the path, so it must not lead into another folder: a
    // slash, "." and ".." are refused.
    const QString name = request.remoteName;
    if (name.isEmpty() || hasControlCharacter(name) || name.contains(QLatin1Char('/')) ||
        name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("Недопустимое имя файла архива.");
    return {};
}

// Builds the address from a request that has passed ftpRequestProblem. The folder "/a b" and the
// name "x.zip" give the path "%2Fa%20b/x.zip".
QByteArray ftpUrl(const FtpUploadRequest &request)
{
    // The colons of a bare IPv6 address would be mixed up with the one before the port: "::1"
    // becomes "[::1]", while an address already in brackets stays as it is.
    QString host = request.host;
    // An IPv6 address goes between brackets in an address.
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    QByteArray url = "ftp://" + host.toUtf8() + ':' + QByteArray::number(request.port) + '/';
    // escapedSegments drops the leading slash, so it is put back here in escaped form. Without it
    // the server would look for the folder below the account's start folder.
    if (request.folder.startsWith(QLatin1Char('/')))
        url += "%2F";
    url += escapedSegments(request.folder);
    url += QUrl::toPercentEncoding(request.remoteName);
    return url;
}

namespace {

// The transfer's options: the address and login, the file read through
// `state`, the data connection, the time limits and the progress and
// exchange readers. The texts and the list must outlive the transfer.
void configureUpload(CurlHandle &handle, const FtpUploadRequest &request, State &state, const QByteArray &url,
                     const QByteArray &user, const QByteArray &password, curl_slist *preQuote)
{
    handle.set(CURLOPT_URL, url.constData());
    // Limits the handle to FTP, whatever else the libcurl build supports.
    handle.set(CURLOPT_PROTOCOLS_STR, "ftp");
    handle.set(CURLOPT_USERNAME, user.constData());
    handle.set(CURLOPT_PASSWORD, password.constData());
    handle.set(CURLOPT_UPLOAD, 1L);
    handle.set(CURLOPT_READFUNCTION, readFile);
    handle.set(CURLOPT_READDATA, static_cast<void *>(&state));
    // With the size known beforehand, libcurl can tell a file that ended early from a complete
    // one.
    handle.set(CURLOPT_INFILESIZE_LARGE, curl_off_t(state.total));
    // Changes to the folder in one CWD with the whole path instead of one CWD for each level.
    handle.set(CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    if (!request.passive) {
        // Active data connections on the address of the control connection.
        handle.set(CURLOPT_FTPPORT, "-");
        // Without EPRT libcurl goes straight to the older PORT command for an IPv4 connection.
        handle.set(CURLOPT_FTP_USE_EPRT, 0L);
        // In active mode the server connects back to this machine; this limits the wait for that
        // connection.
        handle.set(CURLOPT_ACCEPTTIMEOUT_MS, long(request.connectTimeoutMs));
    }
    handle.set(CURLOPT_PREQUOTE, preQuote);
    handle.set(CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
    // libcurl takes whole seconds here, so the time is rounded up: 30000 ms gives 30 and 500 ms
    // gives 1. Rounding down would give 0, which libcurl does not take as a limit of no time but
    // as its default.
    handle.set(CURLOPT_SERVER_RESPONSE_TIMEOUT, long((request.responseTimeoutMs + 999) / 1000));
    // Together with the next option this stops a transfer that stays below one byte a second for
    // the whole stall time. A slow one that still moves goes on.
    handle.set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    handle.set(CURLOPT_LOW_SPEED_TIME, long((request.stallTimeoutMs + 999) / 1000));
    // libcurl leaves the progress function uncalled unless this is switched off.
    handle.set(CURLOPT_NOPROGRESS, 0L);
    handle.set(CURLOPT_XFERINFOFUNCTION, progress);
    handle.set(CURLOPT_XFERINFODATA, static_cast<void *>(&state));
    // libcurl calls this function only while verbose mode is on, so status, connected and loggedIn
    // all depend on the last option set here.
    handle.set(CURLOPT_DEBUGFUNCTION, debug);
    handle.set(CURLOPT_DEBUGDATA, static_cast<void *>(&state));
    // The debug function is the only reader of the exchange; nothing is
    // printed anywhere.
    handle.set(CURLOPT_VERBOSE, 1L);
}

// What the finished transfer came to: done only when the server confirmed
// the file (226).
void judgeTransfer(FtpUploadResult &result, CURLcode code, long reply, long osError, const State &state,
                   const FtpUploadRequest &request)
{
    // Success is tested first, so a file the server has confirmed counts as Done even if the
    // aborted flag is set.
    if (code == CURLE_OK && reply == 226) {
        result.outcome = FtpUploadResult::Outcome::Done;
        return;
    }
    if (state.aborted || code == CURLE_ABORTED_BY_CALLBACK) {
        result.outcome = FtpUploadResult::Outcome::Aborted;
        result.message = QStringLiteral("Передача прервана.");
        return;
    }
    // Set after the two returns above, so finished and cancelled uploads leave the technical text
    // empty.
    result.technical = QString::fromUtf8(curl_easy_strerror(code));
    if (code == CURLE_OK) {
        // libcurl saw no error, yet the server never confirmed the file.
        result.outcome = FtpUploadResult::Outcome::Failed;
        result.message = QStringLiteral("Сервер не подтвердил приём файла.");
        return;
    }
    result.outcome = classify(code, state.loggedIn);
    result.message = failureMessage(code, request, osError, state.loggedIn);
}

// Runs the transfer as curl_easy_perform would, but looks at the caller's
// cancel check every tenth of a second: libcurl asks the progress callback
// nothing while it connects or waits for the server's greeting, and a hung
// connection would hold the user for the whole time limit.
CURLcode perform(CURL *curl, State &state)
{
    struct MultiFree {
        void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
    };
    std::unique_ptr<CURLM, MultiFree> multi(curl_multi_init());
    // An easy handle can run only after it has been added to the multi handle. If either step
    // fails there is nothing to remove, and the unique_ptr frees what exists.
    if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    // The flag is looked at first because the progress callback may have set it during
    // curl_multi_perform.
    const auto cancelled = [&state] {
        return state.aborted || (state.callbacks->cancelled && state.callbacks->cancelled());
    };
    CURLcode code = CURLE_OK;
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            // A failure of the multi interface has no code of the transfer's own, so this one
            // stands in; classify and failureMessage treat it as a general failure.
            code = CURLE_FAILED_INIT;
            break;
        }
        // Leaves before the cancel check, so a transfer that has just finished keeps its real
        // result.
        if (running == 0)
            break;
        if (cancelled()) {
            state.aborted = true;
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Returns as soon as a socket is ready, or after 100 ms at the latest. That keeps the loop
        // from spinning and still brings the cancel check round during a silent wait.
        curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
    }
    int queued = 0;
    // curl_multi_perform does not return the transfer's own result; that comes in the DONE
    // message. After a cancel no such message is queued, and the code set in the loop stands.
    while (CURLMsg *message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            code = message->data.result;
    }
    // The easy handle belongs to the caller and is used again for curl_easy_getinfo, so it is
    // detached before the multi handle is cleaned up.
    curl_multi_remove_handle(multi.get(), curl);
    return code;
}

} // namespace

FtpUploadResult ftpUpload(const FtpUploadRequest &request, const FtpUploadCallbacks &callbacks)
{
    FtpUploadResult result;
    const QString problem = ftpRequestProblem(request);
    if (!problem.isEmpty()) {
        result.outcome = FtpUploadResult::Outcome::Refused;
        result.message = problem;
        return result;
    }
    QFile file(request.localFile);
    // The isFile test keeps out folders and missing paths before anything is opened.
    if (!QFileInfo(request.localFile).isFile() || !file.open(QIODevice::ReadOnly)) {
        result.outcome = FtpUploadResult::Outcome::Refused;
        result.message = QStringLiteral("Архив источник отсутсвует!");
        return result;
    }

    State state;
    state.callbacks = &callbacks;
    state.file = &file;
    // Taken once from the open file; it is both the size announced to libcurl and the total given
    // to the progress callback.
    state.total = file.size();

    try {
        CurlHandle handle;
        CURL *curl = handle.get();
        // The three byte arrays are named variables because configureUpload hands out pointers
        // into them, and temporaries would be gone before perform runs.
        const QByteArray url = ftpUrl(request);
        const QByteArray user = request.user.toUtf8();
        const QByteArray password = request.password.toUtf8();
        // Servers that do not know the binary-with-8-bit-bytes type still get
        // the file: curl has already switched to binary with "TYPE I".
        struct SlistFree {
            void operator()(curl_slist *list) const { curl_slist_free_all(list); }
        };
        // The leading asterisk tells libcurl to carry on when the server rejects the command.
        std::unique_ptr<curl_slist, SlistFree> preQuote(curl_slist_append(nullptr, "*TYPE L 8"));
        configureUpload(handle, request, state, url, user, password, preQuote.get());

        const CURLcode code = perform(curl, state);
        // Stays 0 when the server never replied, which can never pass for the 226 that
        // judgeTransfer asks for.
        long reply = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
        long osError = 0;
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
        result.responseCode = reply;
        result.bytesSent = state.sent;
        judgeTransfer(result, code, reply, osError, state, request);
    } catch (const NetError &error) {
        result.outcome = FtpUploadResult::Outcome::Failed;
        result.message = error.message();
        result.technical = error.technical();
    }
    return result;
}

} // namespace net
