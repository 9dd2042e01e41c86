#pragma once
// A blocking upload of one local file to an FTP server over libcurl: log in,
// change to the folder, send "TYPE L 8", store the file under the remote
// name. Meant to run on a worker thread; the callbacks run on that thread.
//
//     net::FtpUploadRequest request{...};
//     net::FtpUploadResult result = net::ftpUpload(request, callbacks);   // never throws
//
// The password goes to libcurl as an option, never inside the address, and
// no command the program sends is ever logged. Names with line breaks or
// other control characters are refused before anything is sent.
#include <QString>
#include <functional>

namespace net {

struct FtpUploadRequest {
    QString host;  // a name or address, no scheme, path or user part
    int port = 21; // 1 to 65535
    QString user;
    QString password;
    QString folder;     // the remote folder; empty: the account's start folder
    QString remoteName; // a bare file name
    QString localFile;
    bool passive = false;          // active data connections unless asked otherwise
    int connectTimeoutMs = 15000;  // reaching the server and logging in
    int responseTimeoutMs = 30000; // each answer of the server
    int stallTimeoutMs = 60000;    // a transfer that moves nothing this long stops
};

struct FtpUploadCallbacks {
    // Each line the server answers ("230 Login successful.").
    std::function<void(const QString &line)> status;
    // Logged in (the server accepted the user and password).
    std::function<void()> connected;
    // Bytes sent of the file and its size; false stops the upload.
    std::function<bool(qint64 sent, qint64 total)> progress;
    // Asked a few times a second from the first moment, while connecting
    // and logging in too; true stops the upload (Outcome::Aborted).
    std::function<bool()> cancelled;
};

struct FtpUploadResult {
    enum class Outcome {
        Done,          // the server confirmed the whole file (226)
        ConnectFailed, // no server, refused, or the login was denied
        Failed,        // anything after the login (folder, store, transfer)
        Aborted,       // the progress callback asked to stop
        Refused,       // the request itself was not acceptable; nothing sent
    };
    Outcome outcome = Outcome::Failed;
    QString message;       // what happened, in Russian, for the user
    QString technical;     // libcurl's own words, for the log only
    long responseCode = 0; // the server's last reply code
    qint64 bytesSent = 0;
};

// Why the request cannot be sent, or "" when it can.
QString ftpRequestProblem(const FtpUploadRequest &request);

// The address of the remote file: ftp://host:port/folder/name with every
// path piece escaped; an absolute folder keeps its leading slash as %2F.
QByteArray ftpUrl(const FtpUploadRequest &request);

FtpUploadResult ftpUpload(const FtpUploadRequest &request, const FtpUploadCallbacks &callbacks = {});

} // namespace net
