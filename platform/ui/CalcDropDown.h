#pragma once
// The drop-down calculator of an amount box. Down in the box (or its
// calculator button) opens a keypad under it that starts from the box's
// amount; digits, "," or ".", + - * / and = are typed on it or clicked.
// Enter (or "OK") puts the result into the box as a typed amount, and so does
// a click elsewhere once a key was pressed: a figure typed on the keypad is
// never dropped without a word. Escape closes it and leaves the box as it
// was, and a keypad closed untouched changes nothing. A result the box cannot
// hold (past its range, a negative one where it takes no minus) is refused on
// the keypad with the reason, and the box keeps its amount.
//
//     ui::CalcDropDown::attach(incomeBox);
#include "KeypadCalculator.h"

#include <QFrame>
#include <QPointer>
#include <optional>

class QLabel;
class QLineEdit;

namespace ui {

class DecimalSpinBox;

class CalcDropDown : public QFrame {
    Q_OBJECT
public:
    // Gives `box` its drop-down calculator, owned by the box.
    static CalcDropDown *attach(DecimalSpinBox *box);
    // The calculator of `box`, when it has one.
    static CalcDropDown *of(const DecimalSpinBox *box);

    // Opens the keypad under the box, starting from the box's amount (what
    // was typed into the box counts first).
    void open();
    // What the keypad shows.
    QString displayText() const;
    // Why the last result was refused; empty when it was not.
    QString refusal() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    explicit CalcDropDown(DecimalSpinBox *box);
    void press(const QString &key);
    void accept();
    // Finishes the pending operation and answers the result when the box can
    // hold it; otherwise shows the reason on the keypad and answers nothing.
    std::optional<double> checkedResult();
    // Closes the keypad and puts `value` into the box.
    void take(double value);
    void showState();

    QPointer<DecimalSpinBox> m_box;
    KeypadCalculator m_keypad;
    bool m_used = false; // a key was pressed since the keypad opened
    QLineEdit *m_display = nullptr;
    QLabel *m_reason = nullptr;
};

} // namespace ui
