/*
 * Paints a fixed picture in code and shows it in a borderless window placed at the middle of the
 * primary screen.
 */
#include "uSplash.h"

#include "Languageconst.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

QImage TfmSplash::builtInPicture()
{
    // A new QImage has undefined pixels, so the gradient must cover the whole rectangle before
    // anything else is drawn.
    QImage image(320, 350, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 350);
    sky.setColorAt(0, QColor(255, 255, 255));
    sky.setColorAt(1, QColor(196, 212, 240));
    p.fillRect(image.rect(), sky);
    // A stack of coins.
    p.setPen(QPen(QColor(140, 100, 10), 2));
    // Coins are drawn from the bottom up, each overlapping the one before: the top edge goes from
    // y 170 to 106 and green from 200 to 176.
    for (int i = 0; i < 5; ++i) {
        p.setBrush(QColor(240, 200 - i * 6, 60));
        p.drawEllipse(QRectF(110, 170 - i * 16, 100, 34));
    }
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(34);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(30, 45, 90));
    p.drawText(QRect(0, 220, 320, 50), Qt::AlignCenter, tx::lg_LedgoraName());
    return image;
}

TfmSplash::TfmSplash(QWidget *owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Splash"));
    setFixedSize(320, 352);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    imgSplash = new QLabel(this);
    const QImage picture = builtInPicture();
    imgSplash->setPixmap(QPixmap::fromImage(picture));
    imgSplash->setGeometry(QRect(QPoint(0, 0), picture.size()));
    // The fixed size must be set by now, as rect() supplies the offset: on a 1920 by 1040 area,
    // (959, 519) minus (159, 175) gives (800, 344).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
