#include "CalcDropDown.h"
#include "DecimalSpinBox.h"
#include "IconRegistry.h"

#include <QAction>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

namespace ui {

namespace {

const QString separator = QStringLiteral(",");

// The keypad's keys as they are laid out; "OK" takes the result.
const QStringList keyRows[] = {
    {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("/"), QStringLiteral("C")},
    {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("*"), QStringLiteral("<")},
    {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("-"), QStringLiteral("±")},
    {QStringLiteral("0"), separator, QStringLiteral("="), QStringLiteral("+"), QStringLiteral("OK")},
};

QString keyCaption(const QString &key)
{
    if (key == QLatin1String("<"))
        return QStringLiteral("←");
    if (key == QLatin1String("*"))
        return QStringLiteral("×");
    if (key == QLatin1String("/"))
        return QStringLiteral("÷");
    return key;
}

} // namespace

CalcDropDown *CalcDropDown::attach(DecimalSpinBox *box)
{
    if (CalcDropDown *existing = of(box))
        return existing;
    return new CalcDropDown(box);
}

CalcDropDown *CalcDropDown::of(const DecimalSpinBox *box)
{
    return box ? box->findChild<CalcDropDown *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

CalcDropDown::CalcDropDown(DecimalSpinBox *box) : QFrame(box, Qt::Popup), m_box(box), m_keypad(separator)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    m_display = new QLineEdit(this);
    m_display->setReadOnly(true);
    m_display->setFocusPolicy(Qt::NoFocus);
    m_display->setAlignment(Qt::AlignRight);
    layout->addWidget(m_display);
    m_reason = new QLabel(this);
    m_reason->setWordWrap(true);
    m_reason->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_reason->hide();
    layout->addWidget(m_reason);
    auto *grid = new QGridLayout;
    grid->setSpacing(2);
    for (int row = 0; row < int(std::size(keyRows)); ++row) {
        for (int column = 0; column < keyRows[row].size(); ++column) {
            const QString key = keyRows[row].at(column);
            auto *button = new QPushButton(keyCaption(key), this);
            button->setFocusPolicy(Qt::NoFocus);
            button->setAutoDefault(false);
            button->setFixedSize(key == QLatin1String("OK") ? QSize(40, 26) : QSize(32, 26));
            connect(button, &QPushButton::clicked, this, [this, key] {
                if (key == QLatin1String("OK"))
                    accept();
                else
                    press(key);
            });
            grid->addWidget(button, row, column);
        }
    }
    layout->addLayout(grid);

    // Down opens the keypad: the box takes no steps from the arrows, so the
    // key is free; the box forwards its keys to its field, and a key may also
    // come to the field itself: both are watched.
    box->installEventFilter(this);
    auto *field = box->findChild<QLineEdit *>();
    if (field) {
        field->installEventFilter(this);
        IconRegistry &icons = IconRegistry::instance();
        const QString name = QStringLiteral("CalcDropDown");
        if (!icons.isDefined(name))
            icons.define(name, {QStringLiteral("accessories-calculator")}, QStringLiteral("="));
        QAction *button = field->addAction(icons.icon(name), QLineEdit::TrailingPosition);
        button->setToolTip(QStringLiteral("Калькулятор (стрелка вниз)"));
        // The button is as high as a small icon; the field (and the box
        // round it) grow to hold it whole rather than cut it.
        if (const QToolButton *shown = field->findChildren<QToolButton *>().value(0)) {
            const int grow = shown->sizeHint().height() - field->sizeHint().height();
            if (grow > 0) {
                field->setMinimumHeight(shown->sizeHint().height());
                box->setMinimumHeight(box->sizeHint().height() + grow);
            }
        }
        connect(button, &QAction::triggered, this, [this] {
            if (m_box)
                m_box->setFocus(Qt::OtherFocusReason);
            open();
        });
    }
}

void CalcDropDown::open()
{
    if (!m_box || !m_box->isEnabled() || m_box->isReadOnly())
        return;
    // What was typed into the box counts first, as leaving it would take it.
    if (auto *field = m_box->findChild<QLineEdit *>(); field && field->isModified()) {
        m_box->interpretText();
        field->setModified(false);
    }
    m_keypad.press(QStringLiteral("C"));
    m_keypad.setDisplay(russianDecimal(m_box->value(), m_box->decimals(), 0, false));
    m_used = false;
    m_reason->hide();
    showState();
    adjustSize();
    // Under the box, or over it where the screen ends below.
    QPoint at = m_box->mapToGlobal(QPoint(0, m_box->height()));
    if (const QScreen *screen = m_box->screen()) {
        const QRect room = screen->availableGeometry();
        if (at.y() + height() > room.bottom())
            at.setY(m_box->mapToGlobal(QPoint(0, 0)).y() - height());
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
    }
    move(at);
    show();
    setFocus(Qt::PopupFocusReason);
}

QString CalcDropDown::displayText() const
{
    return m_display->text();
}

QString CalcDropDown::refusal() const
{
    return m_reason->isHidden() ? QString() : m_reason->text();
}

bool CalcDropDown::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Down && (mods == Qt::NoModifier || mods == Qt::AltModifier)) {
            open();
            return true;
        }
    }
    return false;
}

void CalcDropDown::keyPressEvent(QKeyEvent *event)
{
    // A number pasted is taken as typed; anything else says so, where the
    // keypad ignored the paste and went on from the number it showed.
    if (event->matches(QKeySequence::Paste)) {
        if (m_keypad.enterNumber(QGuiApplication::clipboard()->text())) {
            m_used = true;
            m_reason->hide();
            showState();
        } else {
            m_reason->setText(pastedTextIsNoNumber());
            m_reason->show();
            adjustSize();
        }
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        m_used = false;
        close(); // the box stays as it was
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept();
        return;
    case Qt::Key_Backspace:
        press(QStringLiteral("<"));
        return;
    case Qt::Key_Delete:
        press(QStringLiteral("C"));
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (text.size() == 1) {
        const QChar c = text.at(0);
        if (c.isDigit()) {
            press(QString(QChar(QLatin1Char('0' + c.digitValue()))));
            return;
        }
        if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            press(separator);
            return;
        }
        if (QStringLiteral("+-*/=").contains(c)) {
            press(text);
            return;
        }
        if (c.toUpper() == QLatin1Char('C') || c.toUpper() == QChar(0x0421)) { // Latin or Cyrillic C
            press(QStringLiteral("C"));
            return;
        }
    }
    // Any other key does nothing here: the keypad holds the keyboard while
    // it is open, so nothing typed reaches the form behind it.
    event->accept();
}

void CalcDropDown::press(const QString &key)
{
    m_used = true;
    m_keypad.press(key);
    m_reason->hide();
    showState();
}

void CalcDropDown::accept()
{
    if (!m_box || !m_used) {
        m_used = false;
        close(); // nothing computed: the amount stays exactly as it was
        return;
    }
    if (const std::optional<double> result = checkedResult())
        take(*result);
}

std::optional<double> CalcDropDown::checkedResult()
{
    if (m_keypad.hasPending())
        m_keypad.press(QStringLiteral("="));
    showState();
    const double result = m_keypad.displayValue();
    std::optional<NumberRefusal> refused;
    if (!std::isfinite(result))
        refused = NumberRefusal::NotNumber;
    else if (result < 0 && m_box->minimum() >= 0)
        refused = NumberRefusal::Sign;
    else if (result > m_box->maximum())
        refused = NumberRefusal::AboveRange;
    else if (result < m_box->minimum())
        refused = NumberRefusal::BelowRange;
    if (refused) {
        m_reason->setText(numberRefusalHint(*refused, m_box->decimals(), m_box->minimum(), m_box->maximum()));
        m_reason->show();
        adjustSize();
        return std::nullopt;
    }
    return result;
}

void CalcDropDown::take(double value)
{
    m_used = false;
    close();
    m_box->setValue(value);
    m_box->selectAll();
}

void CalcDropDown::mousePressEvent(QMouseEvent *event)
{
    // A click beside the keypad (on the form's OK, say) after keys were
    // pressed takes the result as Enter does; before, the figure vanished
    // and the form was saved with the old amount. A result the box cannot
    // hold keeps the keypad open with the reason.
    if (m_used && m_box && !rect().contains(event->position().toPoint())) {
        event->accept();
        if (const std::optional<double> result = checkedResult())
            take(*result);
        return;
    }
    QFrame::mousePressEvent(event);
}

void CalcDropDown::closeEvent(QCloseEvent *event)
{
    // Closed by anything but Escape, OK or a click (the window left, say):
    // what was computed still goes into the box when it fits there.
    if (m_used && m_box) {
        m_used = false;
        if (const std::optional<double> result = checkedResult()) {
            m_box->setValue(*result);
            m_box->selectAll();
        }
    }
    QFrame::closeEvent(event);
}

void CalcDropDown::showState()
{
    m_display->setText(m_keypad.display());
}

} // namespace ui
