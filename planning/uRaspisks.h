#pragma once
// The IOU dialog "Расписка о долговых обязательствах": edits the current
// receipt of its data module's tblReceipt (the caller has put it into edit
// or appended a new one) and prints it as the document "Расписка" with the
// amount in words. "Закрыть" saves a pending edit and closes.
#include <QDialog>
#include <functional>

class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QFormLayout;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TDM;

namespace db {
class Table;
}

namespace ui {
class FieldBinder;
}

class TfmRaspisks : public QDialog {
    Q_OBJECT
public:
    explicit TfmRaspisks(TDM &dm, QWidget *parent = nullptr);
    ~TfmRaspisks() override;

    QLineEdit *cxDBTextEdit1 = nullptr;       // "Name_receipt"
    QLineEdit *cxDBTextEdit2 = nullptr;       // "Text1"
    QComboBox *cxDBComboBox1 = nullptr;       // "Text2"
    QComboBox *cxDBComboBox2 = nullptr;       // "Text3"
    QLineEdit *cxDBTextEdit3 = nullptr;       // "Text4"
    QDoubleSpinBox *cxDBCalcEdit1 = nullptr;  // "Summ"
    QComboBox *cxDBLookupComboBox1 = nullptr; // currency
    QDateTimeEdit *cxDBDateEdit1 = nullptr;   // "Date_back"
    QTabWidget *cxPageControl1 = nullptr;     // the three memos
    QPlainTextEdit *Memo1 = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    QPlainTextEdit *Memo3 = nullptr;
    QPushButton *btOk = nullptr;     // "Печать"
    QPushButton *btCancel = nullptr; // "Закрыть"

    // "Печать": saves the receipt and prints it; the dialog closes with OK.
    void btOkClick();
    // "Закрыть": saves a pending edit and closes with cancel.
    void btCancelClick();
    // Saves or drops the pending edit in place.
    void DataSetPost();
    void DataSetCancel();

    // Prints the current receipt row; while it is empty, "Печать" is
    // disabled (the document engine attaches it).
    static std::function<void(QWidget *owner)> PrintHook;

private:
    QFormLayout *buildFields();
    QTabWidget *buildMemoPages();
    QHBoxLayout *buildButtons();
    void showMemos();
    void writeMemo(const char *field, const QString &text);
    // The receipts while the module is connected, else null.
    db::Table *receipts() const;

    TDM &m_dm;
    ui::FieldBinder *m_binder = nullptr;
    bool m_showing = false;
};
