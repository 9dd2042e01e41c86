#pragma once
// The account information panel on the summary tab: balance at the period
// start, income, expense, profit and balance at the end, in the display
// currency, and the card of the same figures per currency in the
// currencies' own amounts ("Подробно по валютам").
#include "AccountPanelRules.h"

#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QToolButton;

class AccountPanel : public QWidget {
    Q_OBJECT
public:
    explicit AccountPanel(QWidget *parent = nullptr);

    void showFigures(const mainrules::AccountPanelTotals &totals,
                     const QList<mainrules::CurrencyCardRow> &rows, const QDate &start, const QDate &end,
                     const QString &currencyText);
    void setCaption(const QString &caption);
    void setTransactionBalance(const QString &article, std::optional<double> balance);

    QTabWidget *cxPageControlAcInfo;
    QLabel *el1;
    QLabel *el2;
    QLineEdit *ev1;
    QLineEdit *evIN;
    QLineEdit *evOUT;
    QLineEdit *evBALANCE;
    QLineEdit *ev2;
    QLabel *LabelCUR;
    QToolButton *btnCurrInfo;
    QToolButton *closeAcInfo;   // closes the panel
    QToolButton *closeCurrInfo; // closes the card view
    QTableView *grCurrInfo;
    QStandardItemModel *dxMemCurrInfo;
    QCheckBox *CheckBox_CalcTansact;
    QLabel *DBText_CalcTansact;
    QLabel *Text_CalcTansact;
};
