#pragma once
// A date (or date and time) box that takes a date as people type it in the
// Russian form: "31.12.2026", "31122026", "31.12.26", "3112" (this year),
// with the time after it where the box shows one ("31.12.2026 15:45",
// "311220261545"). Entering the box selects its whole text, so typing
// replaces the date; the arrow keys step the part under the cursor; Tab
// leaves the box as it leaves any other field; the calendar pop-up still
// works. The date changes (dateTimeChanged) as soon
// as it is typed whole (every digit of the box's form, the year with four),
// else when editing ends (focus leaves, Enter, the row is saved), not on
// every key. A text that is no date in the box's range is refused visibly
// (the box turns red and says so) and the date stays.
#include <QDateTimeEdit>

namespace ui {

class InputRefusal;

// The date (and time) in a typed text, filling what is missing (the year,
// the time) from `base`. Invalid for a text that is no such date.
QDateTime readTypedDateTime(const QString &text, const QDateTime &base, bool withTime);

class DateBox : public QDateTimeEdit {
    Q_OBJECT
public:
    // A date box ("dd.MM.yyyy"), or a date and time box for a moment
    // ("dd.MM.yyyy HH:mm"); setDisplayFormat() changes either.
    explicit DateBox(QWidget *parent = nullptr);
    explicit DateBox(const QDate &date, QWidget *parent = nullptr);
    explicit DateBox(const QDateTime &moment, QWidget *parent = nullptr);

    // The last key or the typed text was refused: the box is red and says
    // why; the keys typed after a refused one are refused too.
    bool isRefused() const;
    // Takes the typed text as leaving the box does: a text that is no date
    // is refused visibly and the date stays.
    void commitTyped();

    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

protected:
    QDateTime dateTimeFromText(const QString &text) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void setUp(const QString &format);
    bool withTime() const;
    bool blankText(const QString &text) const;
    qsizetype formDigits() const;
    bool typedWhole(const QString &text) const;
    // Readies a typed key to go over the digit under the cursor of a whole
    // date, or steps over a separator typed where one stands; answers
    // whether the key is used up.
    bool overwrite(const QKeyEvent &event);
    void setRefused(bool refused);
    void readyCalendar();

    InputRefusal *m_refusal = nullptr;
    bool m_overwriting = false; // a key goes over a digit of the shown date
};

} // namespace ui
