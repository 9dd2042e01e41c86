#pragma once
// The main window's account figures: the balance box and the panel's
// currency on the filter strip, the account panel ("Информация по счету")
// with its currency card, and the balance at the focused operation. Every
// figure is computed by AccountPanelRules over the window's context; this
// unit only chooses when and shows the answer.
#include "AccountPanelRules.h"

#include <QObject>

#include <optional>

class AccountPanel;
class MainActions;
class MainContext;
class MainFilterStrip;
class MainRefresh;
class TDM;
class TfmMain;

class MainAccountInfo : public QObject {
    Q_OBJECT
public:
    // Wires the strip's balance and currency boxes and the panel's switches.
    MainAccountInfo(TfmMain &window, TDM &dm, MainContext &context, MainFilterStrip &strip,
                    AccountPanel &panel, MainActions &actions, MainRefresh &refresh);

    // Chooses the currency in the panel's box (a currency not in the list
    // changes nothing) and recomputes.
    void SelectPanelCurrency(int currencyId);
    void ComboBoxValuta2Change();
    // Shows or hides the panel by its button.
    void btnAcInfoClick();
    // The balance and the panel's figures anew (not in restore-only mode,
    // nor while the filter strip is hidden).
    void RecalcAccountInfo();
    // The balance of the filtered account at the focused operation, while
    // "CheckBox_CalcTansact" asks for it.
    void CalcTransactionBalance();

private:
    // The balance at the row, anew while the panel shows it.
    void followFocusedRow();

    // What the account figures are read from: the connection and the
    // versions of the tables they read, the account filter, the period and
    // the display currency's rate.
    struct FiguresKey {
        const void *database = nullptr;
        quint64 versions = 0;
        int account = 0;
        QDate start;
        QDate end;
        double rate = 1;
        bool operator==(const FiguresKey &) const = default;
    };
    struct Figures {
        FiguresKey key;
        mainrules::AccountPanelTotals totals;
        std::optional<QList<mainrules::CurrencyCardRow>> card; // read while the panel shows it
    };
    // The figures for the window's account filter and period at `rate`,
    // read again only when what they are read from changed since: a click
    // on an article, a client or the reminders changes none of it.
    const Figures &figures(double rate);

    // Forgotten at every write and at every book opened (each commit, a
    // restore): only a write not yet committed is told by the versions.
    std::optional<Figures> m_figures;

    TfmMain &m_window;
    TDM &m_dm;
    MainContext &m_context;
    MainFilterStrip &m_strip;
    AccountPanel &m_panel;
    MainActions &m_actions;
    MainRefresh &m_refresh;
};
