#pragma once
// The transfer dialog "Перевод средств на другой счет...": moves an amount
// from one account to another, optionally converting it into another
// currency. The dialog edits a TransferDraft; "Перевести" checks it, asks
// for confirmation and writes both rows in one transaction.
#include "MoveToRules.h"
#include "uEditGroup.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TDM;
class TypicalCommentMenu;

namespace ui {
class TreeComboBox;
}

class TfmMoveTo : public QDialog {
    Q_OBJECT
public:
    explicit TfmMoveTo(TDM &dm, QWidget *parent = nullptr);
    ~TfmMoveTo() override;

    // The account and client choosers (the directories).
    editgroup::Selectors selectors;

    // A new transfer from the account (the journal filter's), as the main
    // window's new-transfer command starts it.
    void NewTransfer(int sourceAccount);
    // A stored transfer opened from either of its rows; with `duplicate` a
    // copy that becomes a new pair (caption "Новый перевод (копия)").
    void EditTransfer(qint64 journalRowId, bool duplicate = false);
    // A new transfer prefilled by the caller (a planned transfer carried out
    // from the planner): its currency stays whatever the source account's is.
    void NewTransferFrom(const moveto::TransferDraft &draft);
    // The draft as the controls show it.
    moveto::TransferDraft draft();
    // The expense row of the pair "Перевести" wrote (0: nothing was saved),
    // so the window can bring the new transfer into view.
    qint64 savedExpenseId() const { return m_savedExpenseId; }

    QDoubleSpinBox *CalcEdit = nullptr;            // amount
    QComboBox *DBLookupComboBox2 = nullptr;        // source currency
    QDoubleSpinBox *RxDBCalcEdit3 = nullptr;       // source rate
    ui::TreeComboBox *DBLookupComboBox3 = nullptr; // source account
    ui::TreeComboBox *CBSchet = nullptr;           // target account
    QAction *RxSpeedButton2 = nullptr; // "редактор счетов": the source account from the directory
    QAction *aSetClient = nullptr;     // F4: the client from the directory
    QAction *aCalc = nullptr;          // Ctrl+K: the main window's calculator
    ui::TreeComboBox *dxDBLookupTreeView1 = nullptr; // client
    ui::TreeComboBox *dxDBLookupTreeView2 = nullptr; // project
    QDateTimeEdit *DBDateEdit1 = nullptr;
    QComboBox *vgDBComboBox1 = nullptr;
    QCheckBox *cxDBCheckBox1 = nullptr; // "Планируемый перевод "
    QPlainTextEdit *dxMemo1 = nullptr;
    QCheckBox *cxCheckBox1 = nullptr; // "Конвертировать валюту:"
    QComboBox *ComboBoxValuta1 = nullptr;
    QDoubleSpinBox *CalcValuta1 = nullptr; // exchange rate
    QDoubleSpinBox *cxCalcEdit1 = nullptr; // converted amount
    QLabel *RateLabel = nullptr;           // "курс"
    QRadioButton *cxRadioButton1 = nullptr;
    QRadioButton *cxRadioButton2 = nullptr;
    QCheckBox *Check_hand_rate = nullptr;
    QCheckBox *cbSaveData = nullptr;
    QLineEdit *CurrencyEdit1 = nullptr; // source balance
    QPushButton *btOk = nullptr;
    QPushButton *btCancel = nullptr;
    double TargetRate = 1.0;

    void btOkClick();
    void RefreshSourceBalance();
    // The target account's currency, when it is not the source currency,
    // is the conversion's: conversion on, that currency chosen.
    void followAccountCurrencies();
    void ComboBoxValuta1Change();
    void MarValueExchange();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The window's outline: the amount, the accounts, client and project,
    // the date and mark, the conversion, the comment and the buttons.
    void build();
    void addAmountRows(QFormLayout *form);
    void addAccountRows(QFormLayout *form);
    void addDateRows(QFormLayout *form);
    void addConversionRows(QFormLayout *form);
    void addCommentRow(QFormLayout *form);
    QHBoxLayout *buildButtonRow();
    void connectControls();
    void connectConversion();
    void load(const moveto::TransferDraft &draft);
    void applyLock(bool onShow);
    void showConversion();

    TDM &m_dm;
    moveto::TransferDraft m_draft;
    bool m_reEdit = false;
    qint64 m_savedExpenseId = 0;
    // The conversion was switched on because the accounts' currencies differ.
    bool m_conversionByAccounts = false;
    bool m_loading = false;
    TypicalCommentMenu *m_comments = nullptr;
};
