#pragma once
// Opens web and mail addresses with the desktop's programs. Addresses come
// from language files and settings, so only http, https and mailto URLs are
// ever handed on; anything else (files, programs, other schemes) is refused.
// A bare host such as "www.example.ru" is taken as http.
#include <QString>
#include <QUrl>
#include <functional>

class UrlOpener {
public:
    // The URL an address stands for when it may be opened; an invalid QUrl otherwise.
    static QUrl allowedUrl(const QString &address);
    static bool isAllowed(const QUrl &url);
    // Opens the address; false when it is refused or the desktop cannot open it.
    static bool open(const QString &address);
    static bool open(const QUrl &url);

    // Opens a file of the program's own (help, a report it wrote) with the
    // desktop's program for its type. When none can be started the user is
    // told so, with the file's path to open it by hand; answers whether it
    // opened. `opener` stands in for the desktop (tests); empty: the desktop.
    static bool openFile(const QString &path, const std::function<bool(const QUrl &)> &opener = {});
    // The words the user reads when no program opens `path`.
    static QString noOpenerText(const QString &path);

    // Who opens an allowed URL: by default QDesktopServices. Tests install a
    // recorder. Returns the handler it replaces; an empty one restores the default.
    using Handler = std::function<bool(const QUrl &)>;
    static Handler setHandler(Handler handler);
};
