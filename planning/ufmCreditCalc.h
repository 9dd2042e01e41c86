#pragma once
// The credit calculator "Кредитный калькулятор": a loan's repayment schedule
// (annuity or differentiated) with its totals, saved on request as
// operations and planner events. Kept for the run and shown modally; its
// inputs are remembered in "Ledgora.ini" (section "TfmCreditCalc").
#include "ufmCreditCalcRules.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TDM;
class TfmGenerateRecord;

class TfmCreditCalc : public QDialog {
    Q_OBJECT
public:
    explicit TfmCreditCalc(TDM &dm, QWidget *parent = nullptr);
    ~TfmCreditCalc() override;

    QDoubleSpinBox *calcSum = nullptr;
    QDoubleSpinBox *calcPercent = nullptr;
    QDoubleSpinBox *calcComisBank = nullptr;
    QComboBox *boxMonth = nullptr;
    QDateTimeEdit *dateStart = nullptr;
    QDoubleSpinBox *perv_vznos_Percent = nullptr;
    QDoubleSpinBox *perv_vznos_Sum = nullptr;
    QRadioButton *rbAnnuity = nullptr;        // "Равными долями"
    QRadioButton *rbDifferentiated = nullptr; // "Дифференцированно"
    QCheckBox *cbWorkDays = nullptr;
    QTableWidget *cxGrid1 = nullptr;
    QLineEdit *cxTextAllPercent = nullptr;
    QLineEdit *cxTextPriceMonth = nullptr;
    QLineEdit *cxTextSum = nullptr;
    QLineEdit *cxCurrencyPEREPL = nullptr;
    QPushButton *btCalc = nullptr;     // "Расчитать"
    QPushButton *btGenerate = nullptr; // "Сохранить в базу"
    QPushButton *btPrint = nullptr;    // "Печать"
    QPushButton *btnOrviCalc = nullptr;
    QPushButton *cxButtonExit = nullptr;

    const credit::Schedule &schedule() const { return m_schedule; }
    credit::Input input() const;

    // The schedule's print preview, given by the main window's reports;
    // "Печать" stays off without it.
    static std::function<void(TfmCreditCalc &calculator)> PrintHook;

    // Shows the saving dialog; tests replace it.
    std::function<int(TfmGenerateRecord &dialog)> runSaveDialog;

    void aCalcCreditExecute();
    void aGenerateRecordExecute();
    void btnOrviCalcClick();
    void perv_vznos_PercentChange();
    void perv_vznos_SumChange();
    void calcSumChange();
    void storeInputs() const;

protected:
    void done(int result) override;

private:
    void build();
    // The credit's figures, the kind of payments, the totals, the payment
    // schedule and the buttons.
    QGroupBox *buildInputs();
    QGroupBox *buildTypeGroup();
    QGroupBox *buildTotals();
    QTableWidget *buildSchedule();
    QHBoxLayout *buildButtons();
    void restoreInputs();
    void showSchedule();

    TDM &m_dm;
    credit::Schedule m_schedule;
    credit::DownPayment m_down;
    bool m_syncing = false;
};

// The credit calculator of the run (null until first used).
extern TfmCreditCalc *fmCreditCalc;
