#pragma once
// The currency calculator: an amount typed on the keypad, converted from one
// currency into another at today's rates. The main window keeps one beside
// it without blocking: created on the first use of the calculator command,
// only hidden when closed, kept until the program ends.
//
//     ShowCurrencyCalculator(dm, mainWindow);    // the calculator command
#include "CurrencyCalculatorRules.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class TDM;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

class TfmCalc : public QDialog {
    Q_OBJECT
public:
    explicit TfmCalc(TDM &dm, QWidget *parent = nullptr);
    ~TfmCalc() override;

    // Fills both lists with the currency codes in the currency table's
    // order, keeping the chosen currencies when they are still listed.
    void FillCurrencies();

    void ChangeBox();           // either list changed: rates again, then convert
    void btnRunClick();         // "Перевести в", and "=" on the keypad
    void RxSpeedButton1Click(); // "На старт"
    void dxCalculator1KeyPress(const QString &key);

    CurrencyCalculatorRules &rules() { return m_rules; }

    QLineEdit *Display = nullptr; // the keypad's display
    QComboBox *ComboBoxFrom = nullptr;
    QComboBox *ComboBoxTo = nullptr;
    QPushButton *btnRun = nullptr;         // "Перевести в"
    QLineEdit *EditResult = nullptr;       // read-only result
    QPushButton *RxSpeedButton1 = nullptr; // "На старт"

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The display is read-only and takes Ctrl+V for itself: a paste is
    // caught there.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pasteNumber();
    void showState();

    TDM &m_dm;
    CurrencyCalculatorRules m_rules;
    ui::KeypadCalculator m_keypad;
};

// The one calculator of the run (null until the first use).
extern QPointer<TfmCalc> fmCalc;

// The calculator command: creates the calculator on first use (owned by
// `mainWindow`, a window of its own), refreshes its lists and shows it
// without blocking. Asked for while a dialog runs (the account directory,
// the operation editor), it belongs to that dialog until the dialog closes,
// so that it takes clicks and keys meanwhile. Answers the calculator.
TfmCalc *ShowCurrencyCalculator(TDM &dm, QWidget *mainWindow);
