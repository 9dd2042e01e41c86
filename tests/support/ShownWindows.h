#pragma once
// Records the caption of every window shown while it lives, in order: the
// progress and wait windows a command shows and closes again by itself.
#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QWidget>

class ShownWindows : public QObject {
public:
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    QStringList titles;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow())
                titles << widget->windowTitle();
        return false;
    }
};
