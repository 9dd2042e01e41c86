#pragma once
// The main window's commands wired to their work: the window's own (exit,
// tray, tab navigation, filters, the find panel) and the journal's (insert,
// edit, duplicate, delete, transfer, copy), which the postings tab takes over
// while it is in front; the journal's menus get the window's commands.
#include <QObject>

class FindPanel;
class JournalGrid;
class MainActions;
class MainFilterStrip;
class TDM;
class TfmMain;

class MainCommands : public QObject {
    Q_OBJECT
public:
    // Wires the window's MainActions; the window's parts must exist.
    MainCommands(TfmMain &window, TDM &dm);

    // Shows or hides the find panel by its command ("aFindPanel").
    void aFindPanelExecute();

private:
    void wireWindowCommands(MainActions &a);
    void wireJournalCommands(MainActions &a, JournalGrid &journal);
    void wireFindPanel(MainActions &a, FindPanel &findPanel);
    void buildJournalMenus(MainActions &a, JournalGrid &journal, MainFilterStrip &strip);

    TfmMain &m_window;
    TDM &m_dm;
};
