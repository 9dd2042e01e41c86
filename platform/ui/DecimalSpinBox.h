#pragma once
// A number box for money, rates, quantities and percentages that reads what
// people type, whatever the machine's locale: a comma or a point is the
// decimal separator, blanks between digits (also no-break ones) are ignored
// ("1 250,50", "1250.5"). A key that would make the text unreadable (a
// letter, a second separator, a digit past the box's decimals, a number
// beyond its range) is refused as it is typed, and the box turns red and
// says so, so a typed "90,5" can never become 905. A number below the
// box's least is refused when editing ends (the box keeps its value). An
// emptied box stands for nought.
//
// Values show in the program's Russian form (decimal comma, thousands
// grouped by a no-break blank), whatever the machine's locale, so what the
// box shows it also reads back.
#include <QDoubleSpinBox>
#include <optional>

class QKeyEvent;
class QLineEdit;

namespace ui {

// The number in a typed text: optional sign, digits with any blanks, at most
// one decimal separator ("," or "."). Nothing for an empty or unreadable text.
std::optional<double> readDecimal(const QString &text);

// `value` with `decimals` decimals in the program's Russian form; trailing
// zeros are dropped down to `minDecimals`, thousands grouped when `grouping`.
QString russianDecimal(double value, int decimals, int minDecimals, bool grouping);

// Why a number box refused a key: the text would not read as a number,
// would have a digit past the box's decimals, a minus in a box without
// one, more significant digits than a stored number keeps, or a number past
// the box's range.
enum class NumberRefusal { NotNumber, Decimals, Sign, Digits, AboveRange, BelowRange };

// The significant digits a number keeps through the book (a double): any
// number of 15 reads back as typed.
constexpr int SignificantDigits = 15;

// What a refusing number box tells the user, in the program's words.
QString numberRefusalHint(NumberRefusal reason, int decimals, double minimum, double maximum);

// A number box's text without its prefix and suffix, trimmed.
QString withoutAffixes(const QString &text, const QString &prefix, const QString &suffix);

// Place holders of a number box's text give way to what is typed. A lone
// "0" as the whole part ("0", "0,00", "0,50") to a digit typed at it (a
// click left of the "0" and a typed 300 gave 3000), with nought decimals
// after it (a typed 250,75 gave 250). In the text the box shows for its
// value (`shown`, with its prefix and suffix), also: "0,00" to a digit
// typed after its end (a click at the end of the box, and a typed 1234,56
// was refused for its third decimal); nought decimals after the cursor to a
// digit typed there ("5" at "12,|00" makes 12,5); a paste over "0,00"
// anywhere; and a separator typed in front of the shown one steps over it
// onto the nought decimals, the key then used up (answers true).
bool selectNoughtBeforeDigit(QLineEdit &field, const QString &prefix, const QString &suffix,
                             const QString &shown, const QKeyEvent &key);

class InputRefusal;

class DecimalSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit DecimalSpinBox(QWidget *parent = nullptr);

    // A number mask of the program's kind (",0.00", ",0.###", "0.####"):
    // "0" decimals always show, "#" ones only when not zero, "," groups the
    // thousands. Decimals the box keeps beyond the mask still show, so the
    // text never hides a digit of the value. Masks with texts or sections
    // are not for boxes and are ignored.
    void setDisplayMask(const QString &mask);
    bool hasDisplayMask() const { return m_hasMask; }

    // The last key was refused: the box is red and its hint says why (a
    // digit past the decimals, a minus, a number past the range, anything
    // else), until the next accepted key or value. The keys typed after a
    // refused one are refused too, until the user erases, moves or leaves.
    bool isRefused() const;

    QValidator::State validate(QString &input, int &pos) const override;
    double valueFromText(const QString &text) const override;
    // The value in the box's display form; but while a key is being typed,
    // the text as typed (a value set from code meanwhile leaves it alone).
    QString textFromValue(double value) const final;
    void fixup(QString &input) const override;

protected:
    // The display form of a value; a box with a form of its own overrides it.
    virtual QString displayForm(double value) const;
    void keyPressEvent(QKeyEvent *event) override;
    // Focus given from code selects the number, so typing replaces it.
    void focusInEvent(QFocusEvent *event) override;
    // A box without buttons is an amount typed by the user: the arrows, the
    // page keys and the wheel never step it, so a key meant to move on or a
    // wheel turned over the form cannot change the amount unseen.
    StepEnabled stepEnabled() const override;

private:
    QString stripAffixes(const QString &text) const;

    bool m_hasMask = false;
    int m_minDecimals = -1; // -1: all of decimals()
    bool m_maskGrouping = false;
    bool m_typingKey = false;
    mutable bool m_refusedAtCommit = false;                    // fixup() refused the text of this key
    mutable NumberRefusal m_reason = NumberRefusal::NotNumber; // of the last text validate() refused
    InputRefusal *m_refusal = nullptr;
};

} // namespace ui
