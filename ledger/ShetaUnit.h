#pragma once
// The account directory "Счета": the tree of the data module's Table_Schet
// with every account's balance at a chosen date, its editor (folders,
// accounts, the manual order, the alphabetical re-sort, the opening balance)
// and the account selector of the other windows (see DirectoryWindow.h; the
// choice is Table_Schet's current row).
#include "DirectoryWindow.h"

#include <QDate>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLabel;
class QWidget;

namespace ui {
class FieldBinder;
}

class TfmSchet : public DirectoryWindow {
    Q_OBJECT
public:
    explicit TfmSchet(TDM &dm, QWidget *parent = nullptr);
    ~TfmSchet() override;

    // Hooks the windows above the ledger install (empty: nothing happens).
    // The print preview of the tree with its report title.
    static std::function<void(QTreeView *tree, const QString &title)> PrintAccountsHook;
    // The account report for the journal period, shown modally.
    static std::function<void(QWidget *owner, const QDate &from, const QDate &to)> AccountReportHook;
    // The main window's calculator.
    static std::function<void()> CalculatorHook;

    QDateTimeEdit *DateEdit1 = nullptr; // "Остаток на"
    QCheckBox *cxCheckBox1 = nullptr;   // "Ввести начальный остаток счета:"
    QWidget *OpeningPage = nullptr;     // "Начальный остаток на счете"
    QDoubleSpinBox *RemainderEdit = nullptr;
    QComboBox *RemainderCurrency = nullptr;
    QLabel *Footer = nullptr;  // the sum of the balances in the working currency
    QAction *btEdit = nullptr; // "Разрешить изменения" (toggle)
    QAction *aCopyToClipboard = nullptr;
    QAction *aCalc = nullptr;     // "Калькулятор"
    QAction *OrderUp = nullptr;   // the spin button's upper half
    QAction *OrderDown = nullptr; // and its lower half
    QAction *btnResort = nullptr; // "Пересортировать"

    bool IsSelectedAccountFolder(int id) const { return IsSelectedFolder(id); }

    // Balances at the date of DateEdit1.
    void FilterChange();
    // Flips the edit mode (the toggle btEdit) and applies it.
    void DataSetEdit1Execute();
    void btEditClick();
    void DataSetDelete1Execute();
    void aPrintExecute();
    void aCopyToClipboardExecute();
    void moveUp() { moveInOrder(true); }
    void moveDown() { moveInOrder(false); }
    void btnResortClick() { resortAlphabetically(); }
    // The sum of "OST_currency" over every account, as the footer shows it.
    double balanceTotal() const;

protected:
    void fillNewRow(db::Dataset &set, bool folder) override;
    void enterPressed() override;
    void allowEditingForInsert() override;
    void afterShow() override;
    void rowInserted() override;
    void beforeClose() override;
    void rowSaved(db::Dataset &set, bool inserted) override;

private:
    // The window's outline: the commands, then above the tree the date of
    // the balances with the opening-balance page.
    void createCommands();
    QWidget *buildBalancePanel();
    QWidget *buildOpeningPage(QWidget *parent);
    // The opening-balance page's caption: the current account's name.
    void showAccountName();
    QVariant roleOf(const db::Dataset &set, int row, int column, int role) const;
    void updateFooter();
    QString treeText() const;
    // Offers the account just added as the default account, once, when the
    // book's default account has never been booked to.
    void offerAsDefault();
    void fitBalanceColumns();

    ui::FieldBinder *m_binder = nullptr;
    QLabel *m_accountName = nullptr;
    // The account just added, until Enter on its name has moved on to its
    // opening balance (0: none).
    int m_newAccount = 0;
    int m_offerDefault = 0;       // the account to offer as the default one (0: none)
    bool m_openingEdited = false; // an opening balance or its currency changed, not yet saved
};
