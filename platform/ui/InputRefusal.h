#pragma once
// How a typed-input box says that it refused a key or a text: its field
// turns light red and the reason shows at once under it (and stays as the
// box's hint), until the next accepted key or value gives back its own look
// and hint.
//
// A refused key also holds the keys typed after it: they are refused as
// well, until the user erases, moves the cursor, clicks or leaves the box.
// Otherwise the keys after a refused one went on into the number: "12,5"
// typed into a box of whole numbers became 125, "1,2.3" in a money box 1,23,
// numbers the user never typed. Held, the box keeps the part of the typing
// it could take ("12", "1,2") and says why it stopped.
#include <QObject>
#include <QString>
#include <functional>

#include <QPointer>

class QAbstractSpinBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace ui {

class InputRefusal : public QObject {
public:
    // `hint` answers why the box refused, asked each time the refusal shows.
    InputRefusal(QAbstractSpinBox &box, QLineEdit &field, std::function<QString()> hint);
    ~InputRefusal() override;

    // The reason shown under a refusing box, while one shows.
    static QWidget *reasonShown();

    bool isRefused() const { return m_refused; }
    // Shows or clears the refusal; may be called again while refused, with a
    // new reason. Clearing also ends a hold.
    void setRefused(bool refused);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showReason(const QString &hint);
    void hideReason();

    QAbstractSpinBox &m_box;
    QLineEdit &m_field;
    std::function<QString()> m_hint;
    bool m_refused = false;
    bool m_holding = false; // typed keys are refused until the typing is taken up again
    QString m_ownToolTip;
    QPointer<QLabel> m_reason; // under the box while it refuses and has the focus
};

} // namespace ui
