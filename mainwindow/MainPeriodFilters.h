#pragma once
// The main window's period and filters: the period edits, their switches,
// the quick days box and the period menu; the account, article, project and
// client lookups with their selector dialogs and clear buttons; the filter
// boxes' reset on a connection; the saved journal view filter. It writes
// the window's context (MainContext) and asks the window for a refresh
// after each change; the filter strip only shows what it holds.
#include "MainPeriodRules.h"

#include <QObject>
#include <functional>
#include <memory>

class ViewContext;

namespace db {
class DataSource;
class Table;
} // namespace db

class MainContext;
class MainFilterStrip;
class QDialog;
class TDM;
class TfmMain;

class MainPeriodFilters : public QObject {
    Q_OBJECT
public:
    // Wires the window's filter strip; the window's parts must exist.
    MainPeriodFilters(TfmMain &window, TDM &dm, MainContext &context, MainFilterStrip &strip);
    ~MainPeriodFilters() override;

    // ---- period
    // The period of the settings row ("P3", "P1") shown at the start.
    void applyInitialPeriod();
    void SetPeriod(const mainrules::PeriodItem &item);
    void showPeriodInWidgets();
    void Date1Change();
    void Date2Change();
    void cbDaysClick(QObject *sender);
    // The period from the first to the last operation (of the filtered account).
    void NAllClick();

    // ---- filters
    void setAccountFilter(int id);
    void setArticleFilter(int id);
    void setProjectFilter(int id);
    void setClientFilter(int id);
    void shClearClick();
    void nopClearClick();
    void prClearClick();
    void clClearClick();
    // The filter selectors: the account, article, project and client
    // dialogs with folders allowed. The article selector without a sender
    // takes the data module's current article instead (the articles panel).
    void shSelectClick();
    void nopSelectClick(QObject *sender);
    void prSelectClick();
    void clSelectClick();
    // Shows a selector dialog modally and answers its result; empty: exec().
    // Tests choose through it instead of a user.
    std::function<int(QDialog &dialog)> selectorRunner;
    // The lists and the currency box read anew from the connection, the
    // filters reset to the settings row's defaults, or, with `keep`, to the
    // filters the user had chosen (the same book reopened).
    void InitFilterBoxes(const ViewContext *keep = nullptr);
    // Lists the book's currencies anew in the account panel's currency box,
    // keeping the chosen one (the base one when it is gone).
    void followCurrencies();
    void NSaveFilterClick(bool withNotice);
    void NClearFilterClick();
    // The refresh's last step: the lookups show the filters (tinted when set).
    void showFilters();
    // Lets go of the article list before the connection or the window goes.
    void releaseArticleList();

private:
    // The user's account, article, project, client and currency choices put
    // back into the context after a reset.
    void reapplyFilters(const ViewContext &kept);
    void wireStrip();

    TfmMain &m_window;
    TDM &m_dm;
    MainContext &m_context;
    MainFilterStrip &m_strip;
    // The article selector's list: the articles without the service ones
    // ("VisibleIND" -1), read anew for every connection.
    std::unique_ptr<db::Table> m_articleList;
    db::DataSource *m_articleListSource = nullptr;
};
