/*
 * Turns address texts into URLs, lets only web and mail ones through, and passes them to the
 * installed handler or, when there is none, to the desktop. Both open overloads end in the same
 * check, so a ready-made URL is tested as strictly as a typed address. openFile goes its own way:
 * it skips that check, which would refuse a file URL, and does not consult the handler.
 */
#include "UrlOpener.h"

#include "Messages.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace {

// Built on the first call, so it is ready whichever function needs it first.
UrlOpener::Handler &handler()
{
    static UrlOpener::Handler h;
    return h;
}

} // namespace

bool UrlOpener::isAllowed(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // The scheme alone is not enough: "http:page" has no host and is refused.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return false;
}

QUrl UrlOpener::allowedUrl(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return {};
    QUrl url(trimmed, QUrl::TolerantMode);
    if (url.scheme().isEmpty()) {
        // Only a bare host name becomes a web address; a path never becomes a file.
        if (trimmed.startsWith(QLatin1Char('/')) || trimmed.startsWith(QLatin1Char('.')) ||
            trimmed.contains(QLatin1Char('\\')))
            return {};
        url = QUrl(QStringLiteral("http://") + trimmed, QUrl::TolerantMode);
    }
    return isAllowed(url) ? url : QUrl();
}

bool UrlOpener::open(const QUrl &url)
{
    if (!isAllowed(url))
        return false;
    if (handler())
        return handler()(url);
    return QDesktopServices::openUrl(url);
}

bool UrlOpener::open(const QString &address)
{
    const QUrl url = allowedUrl(address);
    return url.isValid() && open(url);
}

QString UrlOpener::noOpenerText(const QString &path)
{
    return QStringLiteral("Не найдена программа, которая открывает этот файл. Откройте его сами:\n[") +
           QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + QStringLiteral("]");
}

bool UrlOpener::openFile(const QString &path, const std::function<bool(const QUrl &)> &opener)
{
    const QUrl file = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    // Without a program for the type the desktop says no, and nothing else
    // would tell the user that the file is there.
    const bool opened = opener ? opener(file) : QDesktopServices::openUrl(file);
    if (!opened)
        msg::warning(noOpenerText(path));
    return opened;
}

UrlOpener::Handler UrlOpener::setHandler(Handler h)
{
    // Taken out before the new one is stored, so a caller can restore it with a second call.
    Handler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}
