/*
 * Collects keys typed on a calendar into a text and turns that text into a chosen date on Enter.
 * An event filter, owned by the calendar as a child object, sees the events of the calendar, its
 * day view and that view's viewport before they do. Each accepted key changes the text and redraws
 * a label at the foot; a click, a hide or a loss of focus clears both.
 */
#include "CalendarTyping.h"
#include "DateBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QColor>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPointer>

namespace ui {

namespace {

const char *const TypedDateFieldName = "TypedDateField";

class CalendarTyping : public QObject {
public:
    explicit CalendarTyping(QCalendarWidget &calendar) : QObject(&calendar), m_calendar(calendar)
    {
        // Ours reads what is typed; Qt's would take the keys first otherwise.
        calendar.setDateEditEnabled(false);
        calendar.installEventFilter(this);
        if (auto *view = calendar.findChild<QAbstractItemView *>()) {
            view->installEventFilter(this);
            view->viewport()->installEventFilter(this);
        }
    }

    // The label is kept hidden between typings, so a hidden one is answered as null.
    QLabel *field() const { return m_field && m_field->isVisible() ? m_field.data() : nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        Q_UNUSED(watched);
        if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide) {
            // Focus passing to a widget inside the calendar keeps the text; hiding drops it
            // wherever the focus is.
            if (!m_calendar.isAncestorOf(QApplication::focusWidget()) || event->type() == QEvent::Hide)
                drop();
            return false;
        }
        // A day clicked ends the typing: the click chooses.
        if (event->type() == QEvent::MouseButtonPress) {
            drop();
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const bool typing = !m_typed.isEmpty();
        const QString text = key->text();
        const bool printable =
            !text.isEmpty() && text.at(0).isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        // Only a digit starts the typing, so other keys still reach the calendar. Once started,
        // printable keys such as "." are added too.
        if (!typing) {
            if (!printable || !text.at(0).isDigit())
                return false;
            m_typed = text;
            show(false);
            return true;
        }
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            take();
            return true;
        case Qt::Key_Escape:
            drop();
            return true;
        case Qt::Key_Backspace:
            m_typed.chop(1);
            if (m_typed.isEmpty())
                drop();
            else
                show(false);
            return true;
        default:
            break;
        }
        if (printable) {
            m_typed += text;
            show(false);
            return true;
        }
        // Moving about the days ends the typing.
        drop();
        return false;
    }

private:
    void take()
    {
        const QDate base =
            m_calendar.selectedDate().isValid() ? m_calendar.selectedDate() : QDate::currentDate();
        const QDate date = readTypedDateTime(m_typed, QDateTime(base, QTime(0, 0)), false).date();
        // A refusal leaves the text in place, so Backspace can correct it and Enter try again.
        if (!date.isValid() || date < m_calendar.minimumDate() || date > m_calendar.maximumDate()) {
            show(true);
            return;
        }
        // The text is cleared first, so whatever answers the signals below finds no typing in
        // progress.
        drop();
        m_calendar.setSelectedDate(date);
        // Selecting a date from code does not emit this signal, so it is emitted here.
        emit m_calendar.activated(date);
    }

    void drop()
    {
        m_typed.clear();
        if (m_field)
            m_field->hide();
    }

    void show(bool refused)
    {
        if (!m_field) {
            m_field = new QLabel(&m_calendar);
            m_field->setObjectName(QLatin1String(TypedDateFieldName));
            m_field->setAutoFillBackground(true);
            m_field->setFrameStyle(QFrame::Box | QFrame::Plain);
            m_field->setMargin(2);
            // Clicks pass through the label to the days it covers.
            m_field->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // Starting from the calendar's palette each time removes the red of an earlier refusal.
        QPalette look = m_calendar.palette();
        if (refused)
            look.setColor(QPalette::Window, QColor(255, 200, 200));
        m_field->setPalette(look);
        m_field->setText(refused ? m_typed + QLatin1Char('\n') + QStringLiteral("Введите дату: ДД.ММ.ГГГГ.")
                                 : m_typed);
        m_field->setToolTip(refused ? QStringLiteral("Введите дату: ДД.ММ.ГГГГ.") : QString());
        m_field->setFixedWidth(m_calendar.width());
        m_field->adjustSize();
        // Needs the height just adjusted: a calendar 200 high with a label 40 high puts it at 160,
        // and a label taller than the calendar starts at 0.
        m_field->move(0, qMax(0, m_calendar.height() - m_field->height()));
        m_field->raise();
        m_field->show();
    }

    QCalendarWidget &m_calendar;
    QString m_typed;
    QPointer<QLabel> m_field;
};

CalendarTyping *typingOf(QCalendarWidget *calendar)
{
    if (calendar) {
        for (QObject *child : calendar->children()) {
            // The class has no Q_OBJECT, so qobject_cast could not tell it from other children.
            if (auto *typing = dynamic_cast<CalendarTyping *>(child))
                return typing;
        }
    }
    return nullptr;
}

} // namespace

void takeTypedDates(QCalendarWidget *calendar)
{
    if (calendar && !typingOf(calendar))
        new CalendarTyping(*calendar);
}

QLabel *typedDateField(QCalendarWidget *calendar)
{
    CalendarTyping *typing = typingOf(calendar);
    return typing ? typing->field() : nullptr;
}

} // namespace ui
