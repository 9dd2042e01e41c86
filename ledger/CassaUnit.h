#pragma once
// The cash counter "Счетчик банкнот": counts banknotes and coins against a
// required amount and shows the change or what is still to pay. Counted in
// kopecks, so coin sums are exact.
//
//     TfmCASSA cassa(parent);
//     cassa.RequiredAmount = 2000;
//     if (cassa.exec() == QDialog::Accepted) use(cassa.PaidAmount);
//
// The main window keeps one instance beside itself (setKeptMode()).
#include <QDialog>
#include <array>

class QDoubleSpinBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;

class TfmCASSA : public QDialog {
    Q_OBJECT
public:
    explicit TfmCASSA(QWidget *parent = nullptr);
    ~TfmCASSA() override;

    double RequiredAmount = 0.0; // the amount to be paid
    double PaidAmount = 0.0;     // the amount counted: the result

    QDoubleSpinBox *editTreb = nullptr; // "Требуется:"
    QDoubleSpinBox *CalcEdit = nullptr; // "&Оплачено:"
    QLabel *RxLabelTitle = nullptr;     // "Сдача:" / "Доплатить:"
    QLabel *RxLabelSD = nullptr;        // the difference
    QLabel *Image1 = nullptr;           // shown when the amounts agree
    QPushButton *btClear = nullptr;
    QPushButton *btOk = nullptr;     // "Сохранить"
    QPushButton *btCancel = nullptr; // "Закрыть"
    // The counters in the order of entry::CashDenominations: 5000, 1000,
    // 500, 100, 50, 10, 5, 2, 1 roubles, 50, 10, 5, 1 kopecks
    // (CurrencyEdit14, 12, 1 ... 11).
    std::array<QSpinBox *, 13> Counters{};

    // The kept window beside the main window: no Save and Close, the
    // required amount typed here.
    void setKeptMode();

    void MakResult();
    void CalcEditChange();
    void btClearClick();
    // Save: false when the dialog stays open.
    bool ActionSELECTExecute();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The window's outline: the amounts with the change, the counters of
    // notes and coins, the button row.
    QGridLayout *buildAmounts();
    QGridLayout *buildCounters();
    QHBoxLayout *buildButtonRow();
};
