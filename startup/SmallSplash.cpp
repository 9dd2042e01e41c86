/*
 * Builds a frameless icon-and-text window centred on the primary screen, and decides which
 * start-up window suits a start.
 */
#include "SmallSplash.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>

SmallSplash::SmallSplash(const QIcon &icon, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SmallSplash"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    picture = new QLabel(this);
    picture->setPixmap(icon.pixmap(32, 32));
    text = new QLabel(QStringLiteral("Загрузка данных. Подождите, пожалуйста..."), this);
    layout->addWidget(picture);
    layout->addWidget(text, 1);
    setStyleSheet(QStringLiteral("SmallSplash { border: 1px solid gray; background: palette(window); }"));
    // The size must be final before the move, as rect() gives the centring offset: 300 by 60 on a
    // 1920 by 1080 area at 0,0 lands at 810,510.
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

SplashKind splashKindFor(bool reindexOnStart, bool iconExists)
{
    // Reindexing outranks the icon: with both true the answer is None.
    if (reindexOnStart)
        return SplashKind::None;
    return iconExists ? SplashKind::Small : SplashKind::Picture;
}
