#pragma once
// The main window's side panels: the articles panel beside the journal
// (shown, hidden and remembered by "DefSys3"; a click filters the journal,
// a payment starts on its article) and the projects tab with its deal
// commands, wired to the window's context, journal and stored state.
#include <QObject>

class ArticlesPanel;
class JournalCommands;
class MainActions;
class MainContext;
class MainFilterStrip;
class MainStateStore;
class ProjectDeals;
class ProjectsTab;
class TDM;
class TfmMain;

class MainPanels : public QObject {
    Q_OBJECT
public:
    MainPanels(TfmMain &window, TDM &dm, MainContext &context, MainStateStore &store);

    ProjectDeals *deals() const { return m_deals; }

    // Opens the panels' tables on the connection; with `runClickRule` (each
    // show) the articles panel also applies its article to the journal.
    void showPanels(bool runClickRule = true);
    void btnLeftClick();        // show the articles panel
    void aClosePanelExecute();  // hide it
    void nopCheckClick();       // follow "Статьи"
    void aPanelStateyExecute(); // show or hide it and remember the choice ("DefSys3")

private:
    TfmMain &m_window;
    TDM &m_dm;
    MainContext &m_context;
    ArticlesPanel &m_articles;
    ProjectsTab &m_projects;
    MainFilterStrip &m_strip;
    MainActions &m_actions;
    JournalCommands &m_journalCommands;
    ProjectDeals *m_deals = nullptr;
};
