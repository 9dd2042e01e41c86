#pragma once
// The strip above the journal that says an operation just saved is not in
// the journal's selection, with a button that shows it. It stays until the
// user shows the operation, closes the strip or saves one the journal shows.
#include <QFrame>
#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

class SavedOperationNotice : public QFrame {
    Q_OBJECT
public:
    explicit SavedOperationNotice(QWidget *parent = nullptr);

    void showText(const QString &text);
    QString text() const;

    // "Показать": the window brings the operation into the journal.
    std::function<void()> onShow;

    QPushButton *ShowButton = nullptr;
    QToolButton *CloseButton = nullptr;

private:
    QLabel *m_text = nullptr;
};
