#pragma once
// The small start-up window shown instead of the splash picture when the home
// holds "main.ico": the program's icon and "Загрузка данных. Подождите,
// пожалуйста...", borderless, on top, centred on the screen.
#include <QIcon>
#include <QWidget>

class QLabel;

class SmallSplash : public QWidget {
    Q_OBJECT
public:
    explicit SmallSplash(const QIcon &icon, QWidget *parent = nullptr);

    QLabel *picture;
    QLabel *text;
};

// Which start-up window the program shows: none with "reindex", the small one
// when "main.ico" exists, else the splash picture.
enum class SplashKind { None, Small, Picture };
SplashKind splashKindFor(bool reindexOnStart, bool iconExists);
