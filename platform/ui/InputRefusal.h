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

// Ends the refusal a number or date box shows, if the user saw it while
// typing. A window calls it when it shows the box's value anew from what is
// stored (the row saved, dropped or another one shown): the red of keys
// refused in an earlier typing then says nothing more, also where the value
// is the same. A refusal made as the focus left (a date that is no date put
// back) stays: its red is all the user has seen of it.
void clearRefusal(QWidget *box);

// Refuses what the user types into a number or date box for a reason of the
// window's (not of the text), shown as the box's own refusals are; the box's
// own reasons come back with its next refusal. Nothing for a box without a
// refusal display.
void refuseTyping(QWidget *box, const QString &reason);

class InputRefusal : public QObject {
public:
    // `hint` answers why the box refused, asked each time the refusal shows.
    InputRefusal(QAbstractSpinBox &box, QLineEdit &field, std::function<QString()> hint);
    ~InputRefusal() override;

    // The reason shown under a refusing box, while one shows.
    static QWidget *reasonShown();

    bool isRefused() const { return m_refused; }
    // The reason showed under the box while the user typed in it.
    bool wasSeen() const { return m_seen; }
    // Shows or clears the refusal; may be called again while refused, with a
    // new reason. Clearing also ends a hold.
    void setRefused(bool refused);
    // Shows the refusal with `reason` in place of the box's own, this once.
    void refuse(const QString &reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showReason(const QString &hint);
    void hideReason();

    QAbstractSpinBox &m_box;
    QLineEdit &m_field;
    std::function<QString()> m_hint;
    QString m_reasonOnce; // a window's reason in place of the box's own
    bool m_refused = false;
    bool m_holding = false; // typed keys are refused until the typing is taken up again
    bool m_seen = false;
    QString m_ownToolTip;
    QPointer<QLabel> m_reason; // under the box while it refuses and has the focus
};

} // namespace ui
