/*
 * Runs the currency calculator window and keeps it usable while modal dialogs are open. Buttons,
 * keyboard and paste feed m_keypad; its display text goes to m_rules, which holds the chosen
 * currencies and the result, and showState copies both back into the widgets. The single instance
 * lives in fmCalc and is hidden rather than destroyed when closed. ShowCurrencyCalculator creates
 * or refreshes it, then placeCalculator makes it a child of the running modal dialog, and a
 * CalculatorLoan returns it to the main window once that dialog hides.
 */
#include "uCalc.h"

#include "ChangeSet.h"
#include "DataModule.h"
#include "KeypadCalculator.h"
#include "Servis.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolTip>

QPointer<TfmCalc> fmCalc;

// m_keypad is built from m_rules.decimalSeparator(), so m_rules must stay declared before it in
// the class. The rate callback asks for the current date at each call, so a calculator left open
// past midnight uses the new day in its next lookup.
TfmCalc::TfmCalc(TDM &dm, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint), m_dm(dm),
      m_rules([&dm](int id) { return dm.GetRateOnDate(id, QDate::currentDate()); }),
      m_keypad(m_rules.decimalSeparator())
{
    setWindowTitle(QStringLiteral("Калькулятор"));
    setModal(false);
    auto *layout = new QGridLayout(this);

    Display = new QLineEdit(QStringLiteral("0"), this);
    Display->setReadOnly(true);
    Display->setAlignment(Qt::AlignRight);
    Display->installEventFilter(this);
    layout->addWidget(Display, 0, 0, 1, 4);

    const QList<QStringList> keys = {
        {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("/")},
        {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("*")},
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("-")},
        {QStringLiteral("0"), m_rules.decimalSeparator(), QStringLiteral("="), QStringLiteral("+")},
        {QStringLiteral("C"), QStringLiteral("<"), QStringLiteral("±")}};
    for (int row = 0; row < keys.size(); ++row) {
        for (int column = 0; column < keys.at(row).size(); ++column) {
            const QString key = keys.at(row).at(column);
            auto *button = new QPushButton(key, this);
            // With auto-default off, Enter does not press a button but reaches keyPressEvent,
            // where it means "=". The keypad buttons also refuse focus, so a click leaves the
            // keyboard where it was.
            button->setAutoDefault(false);
            button->setFocusPolicy(Qt::NoFocus);
            connect(button, &QPushButton::clicked, this, [this, key] { dxCalculator1KeyPress(key); });
            layout->addWidget(button, row + 1, column);
        }
    }

    ComboBoxFrom = new QComboBox(this);
    ComboBoxTo = new QComboBox(this);
    btnRun = new QPushButton(QStringLiteral("Перевести в"), this);
    btnRun->setAutoDefault(false);
    EditResult = new QLineEdit(this);
    EditResult->setReadOnly(true);
    EditResult->setToolTip(QStringLiteral("результат конвертации округляется до 4-х знаков!"));
    RxSpeedButton1 = new QPushButton(QStringLiteral("На старт"), this);
    RxSpeedButton1->setAutoDefault(false);
    RxSpeedButton1->setToolTip(QStringLiteral("Вернуть расчитанное значение на старт"));
    layout->addWidget(ComboBoxFrom, 6, 0, 1, 2);
    layout->addWidget(btnRun, 6, 2, 1, 2);
    layout->addWidget(ComboBoxTo, 7, 0, 1, 2);
    layout->addWidget(EditResult, 7, 2, 1, 2);
    layout->addWidget(RxSpeedButton1, 8, 2, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ComboBoxFrom, &QComboBox::currentIndexChanged, this, [this] { ChangeBox(); });
    connect(ComboBoxTo, &QComboBox::currentIndexChanged, this, [this] { ChangeBox(); });
    connect(btnRun, &QPushButton::clicked, this, &TfmCalc::btnRunClick);
    connect(RxSpeedButton1, &QPushButton::clicked, this, &TfmCalc::RxSpeedButton1Click);

    RestoreWindowPlacement(*this, "TfmCalc");
    FillCurrencies();
    // It stays open beside the other windows: a currency added, renamed or
    // deleted anywhere shows in its lists at once.
    connect(&m_dm, &TDM::booksChanged, this, [this](const db::ChangeSet &changes) {
        if (changes.touches(QStringLiteral("Money")))
            FillCurrencies();
    });
}

TfmCalc::~TfmCalc() = default;

void TfmCalc::FillCurrencies()
{
    // The choice is remembered by id because positions shift when the table changes. With ids 1,
    // 2, 5 and the third chosen, a new list 1, 5 moves the choice to index 1. A currency no longer
    // listed gives -1, which qMax turns into the first entry.
    const int fromId = m_rules.ids().value(m_rules.fromIndex(), 0);
    const int toId = m_rules.ids().value(m_rules.toIndex(), 0);
    QStringList codes;
    QList<int> ids;
    m_dm.ListCurrencies(codes, ids);
    m_rules.setCurrencies(ids, codes);
    m_rules.setFrom(qMax(0, ids.indexOf(fromId)));
    m_rules.setTo(qMax(0, ids.indexOf(toId)));
    {
        // Unblocked, clear() would report index -1 and ChangeBox would write 0 over the choice
        // just restored in m_rules. The block ends before ChangeBox is called once by hand.
        const QSignalBlocker quietFrom(ComboBoxFrom);
        const QSignalBlocker quietTo(ComboBoxTo);
        ComboBoxFrom->clear();
        ComboBoxFrom->addItems(codes);
        ComboBoxTo->clear();
        ComboBoxTo->addItems(codes);
        ComboBoxFrom->setCurrentIndex(m_rules.fromIndex());
        ComboBoxTo->setCurrentIndex(m_rules.toIndex());
    }
    ChangeBox();
}

void TfmCalc::showState()
{
    // Without the blockers, setting the first box would run ChangeBox while the second still shows
    // its old index, and that old index would be written back into m_rules.
    const QSignalBlocker quietFrom(ComboBoxFrom);
    const QSignalBlocker quietTo(ComboBoxTo);
    ComboBoxFrom->setCurrentIndex(m_rules.fromIndex());
    ComboBoxTo->setCurrentIndex(m_rules.toIndex());
    ComboBoxFrom->setToolTip(m_rules.fromHint());
    ComboBoxTo->setToolTip(m_rules.toHint());
    Display->setText(m_keypad.display());
    EditResult->setText(m_rules.result());
}

void TfmCalc::ChangeBox()
{
    m_rules.setFrom(qMax(0, ComboBoxFrom->currentIndex()));
    m_rules.setTo(qMax(0, ComboBoxTo->currentIndex()));
    m_rules.refresh(m_keypad.display());
    showState();
}

void TfmCalc::btnRunClick()
{
    m_rules.convert(m_keypad.display());
    showState();
}

void TfmCalc::RxSpeedButton1Click()
{
    // Without a value from toStart() the keypad keeps its number; the window is redrawn either
    // way.
    if (const std::optional<QString> display = m_rules.toStart())
        m_keypad.setDisplay(*display);
    showState();
}

void TfmCalc::dxCalculator1KeyPress(const QString &key)
{
    // press() answers true when the key calls for a conversion. Other keys redraw only the
    // display, so EditResult keeps the previous result until the next conversion or list change.
    if (m_keypad.press(m_rules.keyText(key)))
        btnRunClick();
    else
        Display->setText(m_keypad.display());
}

// A number pasted is taken as typed; anything else says so, where the
// calculator ignored the paste and went on from the number it showed.
void TfmCalc::pasteNumber()
{
    if (m_keypad.enterNumber(QGuiApplication::clipboard()->text()))
        Display->setText(m_keypad.display());
    else
        QToolTip::showText(Display->mapToGlobal(QPoint(0, Display->height())), ui::pastedTextIsNoNumber(),
                           Display);
}

bool TfmCalc::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the line edit from handling the paste itself. A paste made while
    // another widget has the focus arrives through keyPressEvent instead.
    if (watched == Display && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
        pasteNumber();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfmCalc::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        pasteNumber();
        return;
    }
    const QString text = event->text();
    static const QString keys = QStringLiteral("0123456789,.n+-*/=C");
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        dxCalculator1KeyPress(QStringLiteral("="));
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        dxCalculator1KeyPress(QStringLiteral("<"));
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Goes through closeEvent, so Escape saves the window placement just as the close button
        // does.
        close();
        return;
    }
    // The length test matters: contains() is true for an empty text, which keys such as Shift
    // produce.
    if (text.size() == 1 && keys.contains(text)) {
        dxCalculator1KeyPress(text);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfmCalc::closeEvent(QCloseEvent *event)
{
    // Kept for the whole run: closing only hides it.
    SaveWindowPlacement(*this, "TfmCalc");
    // The ignored event would leave the window open, so it is hidden explicitly.
    hide();
    event->ignore();
}

namespace {

// The main window, which owns the calculator while no dialog runs.
QPointer<QWidget> calculatorHome;

void placeCalculator();

// Hands the calculator back to the main window when the dialog it was lent
// to hides, before that dialog can be destroyed with it; then it goes to
// the dialog that runs next, if one does.
class CalculatorLoan : public QObject {
public:
    explicit CalculatorLoan(QWidget *dialog) : QObject(dialog) { dialog->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Hide) {
            // The dialog would delete the calculator along with its other children, so it is moved
            // out first. The parent test skips a loan whose calculator has meanwhile gone to
            // another dialog.
            if (fmCalc && calculatorHome && fmCalc->parentWidget() == watched)
                moveCalculator(calculatorHome);
            // Put off until the event loop runs again, when the hiding is finished and the active
            // modal widget can be asked for anew.
            QTimer::singleShot(0, qApp, [] { placeCalculator(); });
            deleteLater();
        }
        return false;
    }

    static void moveCalculator(QWidget *owner)
    {
        // setParent hides a window and may move it, so visibility and position are noted first and
        // restored after. Passing the flags keeps it a window of its own instead of a widget
        // embedded in the owner.
        const bool shown = fmCalc->isVisible();
        const QPoint at = fmCalc->pos();
        fmCalc->setParent(owner, fmCalc->windowFlags());
        fmCalc->move(at);
        if (shown)
            fmCalc->show();
    }
};

// A running dialog blocks every window that is not its own: the calculator
// opened from the account directory or the operation editor took no click
// and no key until that dialog closed. It is lent to the dialog that runs.
void placeCalculator()
{
    if (!fmCalc)
        return;
    QWidget *modal = QApplication::activeModalWidget();
    QWidget *owner = modal && modal != fmCalc ? modal : calculatorHome.data();
    if (!owner || fmCalc->parentWidget() == owner)
        return;
    CalculatorLoan::moveCalculator(owner);
    // Only a dialog gets a loan. The early return above, taken when the owner is unchanged, keeps
    // a repeated command from adding a second one.
    if (owner == modal)
        new CalculatorLoan(modal);
}

} // namespace

TfmCalc *ShowCurrencyCalculator(TDM &dm, QWidget *mainWindow)
{
    TSaveCursor busy;
    if (!fmCalc) {
        // Owned by the main window, which outlives it.
        fmCalc = new TfmCalc(dm, mainWindow);
        calculatorHome = mainWindow;
    } else {
        fmCalc->FillCurrencies();
    }
    // Placed before it is shown, so it already belongs to the running dialog when it asks for
    // activation.
    placeCalculator();
    fmCalc->show();
    fmCalc->raise();
    fmCalc->activateWindow();
    return fmCalc;
}
