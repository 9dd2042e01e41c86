#pragma once
// The main window's account figures: the balance box and the panel's
// currency on the filter strip, the account panel ("Информация по счету")
// with its currency card, and the balance at the focused operation. Every
// figure is computed by AccountPanelRules over the window's context; this
// unit only chooses when and shows the answer.
#include <QObject>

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

    TfmMain &m_window;
    TDM &m_dm;
    MainContext &m_context;
    MainFilterStrip &m_strip;
    AccountPanel &m_panel;
    MainActions &m_actions;
    MainRefresh &m_refresh;
};
