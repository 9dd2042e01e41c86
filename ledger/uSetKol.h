#pragma once
// The receipt-line dialog "Введите сумму и количество": price, quantity,
// total and note of the current line of the data module's tSplit. The
// caller has the line in place (inserted, or current); OK saves it, Cancel
// drops its changes (a line just added disappears).
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDM;
class TypicalCommentMenu;
namespace ui {
class DecimalSpinBox;
}

class TfmSetKol : public QDialog {
    Q_OBJECT
public:
    explicit TfmSetKol(TDM &dm, QWidget *parent = nullptr);
    ~TfmSetKol() override;

    QLabel *DBText1 = nullptr;          // "text_Pay"
    QLineEdit *cxDBCalcEdit1 = nullptr; // "Стоимость за ед." ("Pay")
    // "Количество" ("CountPay"): a number box, which refuses a letter or a
    // minus as it is typed; the line kept none of them (a −12,5 was stored
    // as 1 without a word).
    ui::DecimalSpinBox *cxDBCalcEdit2 = nullptr;
    QLineEdit *cxDBCalcEdit3 = nullptr;   // "Итого:"
    QLineEdit *cxDBTextEdit1 = nullptr;   // the note ("Descript")
    QToolButton *CommentButton = nullptr; // "Комментарий:  "
    TypicalCommentMenu *mpComment = nullptr;
    QPushButton *btOk = nullptr;
    QPushButton *btCancel = nullptr;

    void PriceChanged(const QString &text);
    void QuantityChanged(const QString &text);
    void TotalChanged(const QString &text);
    void btOkClick();
    void btCancelClick();

protected:
    void showEvent(QShowEvent *event) override;
    // Esc cancels the line; the title-bar close leaves it to the editor.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void load();
    void writeField(const QString &field, const QVariant &value);
    double valueOf(const QLineEdit *edit) const;
    void setText(QLineEdit *edit, double value);

    TDM &m_dm;
};
