#pragma once
// The start-up picture, shown while the data modules and the main window are
// created: borderless, on top of all windows, centred on the desktop.
#include <QImage>
#include <QWidget>

class QLabel;

class TfmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TfmSplash(QWidget *owner = nullptr);
    static QImage builtInPicture();

    QLabel *imgSplash;
};
