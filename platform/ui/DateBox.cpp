#include "DateBox.h"
#include "CalendarTyping.h"
#include "InputRefusal.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace ui {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char('/') || c == QLatin1Char('-') ||
           c == QLatin1Char(':') || c.isSpace();
}

struct Parts {
    QList<int> values;
    QList<int> widths;
    void take(const QString &digits)
    {
        values << digits.toInt();
        widths << int(digits.size());
    }
};

// Runs of digits split into day, month, year, hour and minute: a run can
// hold several parts typed without separators ("31122026", "1545").
std::optional<Parts> splitParts(const QString &text, bool withTime)
{
    QStringList runs;
    QString current;
    for (const QChar c : text) {
        if (c.isDigit()) {
            current += QChar(QLatin1Char('0' + c.digitValue()));
        } else if (isSeparator(c)) {
            if (!current.isEmpty())
                runs << current;
            current.clear();
        } else {
            return std::nullopt;
        }
    }
    if (!current.isEmpty())
        runs << current;
    Parts parts;
    for (const QString &run : runs) {
        const qsizetype at = parts.values.size();
        const qsizetype size = run.size();
        if (at == 0 && (size == 4 || size == 6 || size == 8 || (withTime && size == 12))) {
            parts.take(run.left(2));
            parts.take(run.mid(2, 2));
            if (size >= 6)
                parts.take(run.mid(4, size == 6 ? 2 : 4));
            if (size == 12) {
                parts.take(run.mid(8, 2));
                parts.take(run.mid(10, 2));
            }
        } else if ((at == 1 && (size == 4 || size == 6)) || (at == 3 && size == 4)) {
            parts.take(run.left(2));
            parts.take(run.mid(2));
        } else if (size > 4) {
            return std::nullopt;
        } else {
            parts.take(run);
        }
    }
    return parts;
}

} // namespace

QDateTime readTypedDateTime(const QString &text, const QDateTime &base, bool withTime)
{
    const std::optional<Parts> parts = splitParts(text, withTime);
    if (!parts)
        return {};
    const QList<int> &v = parts->values;
    const QList<int> &w = parts->widths;
    if (v.size() < 2 || v.size() > (withTime ? 5 : 3) || w[0] > 2 || w[1] > 2)
        return {};
    const QDate baseDate = base.isValid() ? base.date() : QDate::currentDate();
    int year = baseDate.year();
    if (v.size() >= 3) {
        if (w[2] == 4)
            year = v[2];
        else if (w[2] == 2)
            year = v[2] < 50 ? 2000 + v[2] : 1900 + v[2];
        else
            return {};
    }
    const QDate date(year, v[1], v[0]);
    if (!date.isValid())
        return {};
    QTime time = base.isValid() ? base.time() : QTime(0, 0);
    if (v.size() >= 4) {
        if (w[3] > 2 || (v.size() == 5 && w[4] != 2))
            return {};
        time = QTime(v[3], v.size() == 5 ? v[4] : 0);
        if (!time.isValid())
            return {};
    }
    return QDateTime(date, time);
}

DateBox::DateBox(QWidget *parent) : QDateTimeEdit(parent)
{
    setUp(QStringLiteral("dd.MM.yyyy"));
}

DateBox::DateBox(const QDate &date, QWidget *parent) : QDateTimeEdit(date, parent)
{
    setUp(QStringLiteral("dd.MM.yyyy"));
}

// A format without the time would drop the moment's time at once, before
// the caller could give the box its own format.
DateBox::DateBox(const QDateTime &moment, QWidget *parent) : QDateTimeEdit(moment, parent)
{
    setUp(QStringLiteral("dd.MM.yyyy HH:mm"));
}

void DateBox::setUp(const QString &format)
{
    setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    setDisplayFormat(format);
    // A half-typed date ("3112", "311220") already reads as one: the date
    // changes when editing ends, not on every key.
    setKeyboardTracking(false);
    // The parts' own cursor rule snaps the cursor to a part and reverts a
    // text that is not yet a whole date: free typing needs neither.
    disconnect(lineEdit(), SIGNAL(cursorPositionChanged(int, int)), this,
               SLOT(_q_editorCursorPositionChanged(int, int)));
    m_refusal = new InputRefusal(*this, *lineEdit(), [this] {
        return withTime() ? QStringLiteral("Введите дату и время: ДД.ММ.ГГГГ ЧЧ:ММ.")
                          : QStringLiteral("Введите дату: ДД.ММ.ГГГГ.");
    });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        // A date typed whole can only be what was meant: it counts at once,
        // so a window that follows the box sees the change before any save;
        // one that is no date says so at once.
        if (!typedWhole(text))
            return;
        QString copy = text;
        int pos = 0;
        if (validate(copy, pos) != QValidator::Acceptable) {
            setRefused(true);
            return;
        }
        // A date typed over the shown one keeps the cursor where the typing
        // goes on; a date typed anew shows whole with the cursor at its end.
        const int cursor = lineEdit()->cursorPosition();
        interpretText();
        if (m_overwriting)
            lineEdit()->setCursorPosition(cursor);
        else
            lineEdit()->end(false);
    });
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] { setRefused(false); });
}

qsizetype DateBox::formDigits() const
{
    qsizetype wanted = 0;
    for (const QChar c : displayFormat())
        wanted += QStringLiteral("dMyHhm").contains(c) ? 1 : 0;
    return wanted;
}

// Every digit of the box's form is typed: "31122026", "31.12.2026 15:45".
bool DateBox::typedWhole(const QString &text) const
{
    return std::count_if(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }) == formDigits();
}

bool DateBox::overwrite(const QKeyEvent &event)
{
    QLineEdit *line = lineEdit();
    const QString text = line->text();
    if (line->hasSelectedText() || blankText(text) || !typedWhole(text))
        return false;
    const QChar typed = event.text().at(0);
    qsizetype at = line->cursorPosition();
    if (typed.isDigit()) {
        while (at < text.size() && !text.at(at).isDigit())
            ++at;
        if (at >= text.size())
            return false; // past the last digit: a digit more is refused
        line->setSelection(int(at), 1);
        return false; // the key is typed over the selected digit
    }
    if (isSeparator(typed) && at < text.size() && isSeparator(text.at(at))) {
        line->setCursorPosition(int(at) + 1);
        return true;
    }
    return false;
}

void DateBox::commitTyped()
{
    if (!lineEdit()->isModified())
        return;
    QString text = lineEdit()->displayText();
    int pos = 0;
    const bool unreadable = validate(text, pos) != QValidator::Acceptable;
    interpretText();
    lineEdit()->setModified(false);
    if (unreadable)
        setRefused(true); // the date stays; the box says why
}

bool DateBox::withTime() const
{
    return displayFormat().contains(QLatin1Char('H')) || displayFormat().contains(QLatin1Char('h'));
}

bool DateBox::blankText(const QString &text) const
{
    return text.trimmed().isEmpty() || (!specialValueText().isEmpty() && text == specialValueText());
}

bool DateBox::isRefused() const
{
    return m_refusal->isRefused();
}

void DateBox::setRefused(bool refused)
{
    if (refused != m_refusal->isRefused())
        m_refusal->setRefused(refused);
}

QValidator::State DateBox::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos);
    if (blankText(input))
        return specialValueText().isEmpty() ? QValidator::Intermediate : QValidator::Acceptable;
    if (input.size() > 24)
        return QValidator::Invalid;
    for (const QChar c : input) {
        if (!c.isDigit() && !isSeparator(c))
            return QValidator::Invalid;
    }
    // More digits than the box's form holds can never read as a date: the
    // key is refused at once and says why, rather than the text being put
    // back when the box is left.
    if (std::count_if(input.begin(), input.end(), [](QChar c) { return c.isDigit(); }) > formDigits())
        return QValidator::Invalid;
    const QDateTime moment = readTypedDateTime(input, dateTime(), withTime());
    if (!moment.isValid() || moment < minimumDateTime() || moment > maximumDateTime())
        return QValidator::Intermediate;
    // The lowest day stands for "no date" where the box has a blank text.
    if (!specialValueText().isEmpty() && moment.date() == minimumDate())
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

void DateBox::fixup(QString &input) const
{
    Q_UNUSED(input); // a text that is no date is not guessed at
}

QDateTime DateBox::dateTimeFromText(const QString &text) const
{
    if (blankText(text))
        return minimumDateTime();
    const QDateTime moment = readTypedDateTime(text, dateTime(), withTime());
    return moment.isValid() ? moment : dateTime();
}

void DateBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F4 || event->key() == Qt::Key_Select ||
        ((event->modifiers() & Qt::AltModifier) &&
         (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)))
        readyCalendar();
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // What was typed counts first; the step then moves from it.
        if (lineEdit()->isModified()) {
            interpretText();
            lineEdit()->setModified(false);
        }
        // The step takes the part under the cursor: the parts' rule that
        // follows the cursor is told of it now, on a whole date.
        if (!blankText(lineEdit()->displayText())) {
            const int at = lineEdit()->cursorPosition();
            QMetaObject::invokeMethod(this, "_q_editorCursorPositionChanged", Q_ARG(int, at), Q_ARG(int, at));
        }
        QDateTimeEdit::keyPressEvent(event);
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        // Plain editing of the text, not the parts' own rules.
        QAbstractSpinBox::keyPressEvent(event);
        return;
    default:
        break;
    }
    const QString text = event->text();
    const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typed) {
        // A digit typed into a whole date takes the place of the digit under
        // the cursor, as in a date form: "15" typed at the start of
        // "16.12.2026 04:13" gives the 15th. Inserted, it made a text of more
        // digits than any date, and leaving the box put the old date back.
        if (overwrite(*event))
            return;
        const bool outer = m_overwriting;
        m_overwriting = lineEdit()->hasSelectedText() && lineEdit()->selectedText().size() == 1 &&
                        typedWhole(lineEdit()->text());
        QAbstractSpinBox::keyPressEvent(event);
        m_overwriting = outer;
    } else
        QDateTimeEdit::keyPressEvent(event);
}

// The drop-down calendar reads typed dates as the box does.
void DateBox::readyCalendar()
{
    if (calendarPopup())
        takeTypedDates(calendarWidget());
}

void DateBox::mousePressEvent(QMouseEvent *event)
{
    readyCalendar();
    QDateTimeEdit::mousePressEvent(event);
    // A box without a date holds the lowest one unseen: its calendar opens
    // on this month rather than on that day of centuries ago.
    if (calendarPopup() && blankText(lineEdit()->displayText()) && calendarWidget()->isVisible())
        calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
}

// Tab and Backtab move to the next field, as from any box of a form; the
// date's parts are stepped with the arrows. Leaving takes what was typed.
bool DateBox::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

void DateBox::focusInEvent(QFocusEvent *event)
{
    QDateTimeEdit::focusInEvent(event);
    // Typing replaces the whole date rather than mixing with one part of it.
    // A click that brings the focus places the cursor after this, so the
    // date is selected once the click is done.
    if (event->reason() == Qt::MouseFocusReason)
        QTimer::singleShot(0, this, [this] {
            if (hasFocus())
                selectAll();
        });
    else if (event->reason() != Qt::PopupFocusReason)
        selectAll();
}

void DateBox::focusOutEvent(QFocusEvent *event)
{
    commitTyped();
    QDateTimeEdit::focusOutEvent(event);
}

} // namespace ui
