#pragma once
// The deal chooser "Выберите операцию": which kind of debt or business deal
// to enter on a project, with the interest helper. The caller sets the
// project's kind and figures, shows it modally and on OK reads
// OperationCode (1-11) and interestResult() (0 when the helper was hidden).
//
//     TfmSelectOperation chooser(owner);
//     chooser.DealKind = tx::lg_iDolg();
//     chooser.DebtSum = 1000; chooser.InterestRate = 12;
//     if (chooser.exec() == QDialog::Accepted) use(chooser.OperationCode, chooser.interestResult());
#include "SelectOperationRules.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

class TfmSelectOperation : public QDialog {
    Q_OBJECT
public:
    explicit TfmSelectOperation(QWidget *parent = nullptr);

    // Set by the caller before showing.
    QString DealKind = QStringLiteral("?");
    double DebtSum = 0;
    double DebtRest = 0;
    double InterestRate = 0; // percent
    double PresetAmount = 0; // carried for the caller, untouched here
    QString CurrencyCode;    // the project currency, shown beside the figures
    // The chosen deal (0 while "Ничего не делать" is selected).
    int OperationCode = 0;
    double interestResult() const;

    QTabWidget *cxPageControl1 = nullptr;
    QButtonGroup *rgSelectDolg = nullptr;
    QButtonGroup *rgSelectBuisnes = nullptr;
    QCheckBox *cxCheckBox1 = nullptr;       // "Помощник (%)"
    QWidget *cxTabControl1 = nullptr;       // the interest helper
    QDoubleSpinBox *cxCalcEdit1 = nullptr;  // sum of the debt
    QDoubleSpinBox *cxCalcEdit2 = nullptr;  // remaining debt
    QDoubleSpinBox *cxSpinEdit1 = nullptr;  // rate
    QDoubleSpinBox *cxCalcEdit3 = nullptr;  // result "Итого"
    QRadioButton *cxRadioButton1 = nullptr; // "по Сумме долга"
    QRadioButton *cxRadioButton2 = nullptr; // "по Остатку долга"
    QPushButton *btOk = nullptr;            // "Далее"
    QPushButton *btCancel = nullptr;        // "Отмена"

    // Selects item `item` of a page (as a click does) and applies the rules.
    void selectItem(selectop::Page page, int item);
    // "Далее": closes with OK only when a deal is chosen.
    void btOkClick();
    void SelectItems();
    void CalcValuePercent();
    void EditSummDolg();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildInterestHelper();
    QWidget *buildBottom();
    selectop::Page visiblePage() const;
    void setShade(QWidget *edit, const QColor &colour);

    bool m_boxByHand = false;    // the box's Tag -1
    bool m_resultByHand = false; // the result was typed: the bases stop recomputing
    bool m_quiet = false;
    QLabel *m_currency = nullptr;
};
