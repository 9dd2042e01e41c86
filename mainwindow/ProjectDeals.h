#pragma once
// The deal commands of the projects tab: a new deal of a chosen kind (the
// deal chooser with its interest helper, then the operation editor), an
// ordinary deal, editing, duplicating and deleting a deal through the
// journal's commands, writing a project off and closing it, the project's
// IOU, the default layout of the deals list and the project statistics.
// Dialogs run through replaceable runners so that tests choose instead of a
// user.
#include "ProjectRules.h"

#include <QObject>
#include <functional>

namespace db {
class Table;
}

class JournalCommands;
class ProjectsTab;
class QAction;
class QMenu;
class QWidget;
class TDM;
class TfmRaspisks;
class TfmSelectOperation;
class ViewContext;

class ProjectDeals : public QObject {
    Q_OBJECT
public:
    ProjectDeals(TDM &dm, ViewContext &view, ProjectsTab &tab, JournalCommands *journal, QWidget *owner);

    // The main window's services: relocate the journal, recompute the account
    // panel, and the ordinary insert with the project preset.
    std::function<void(int operationId)> locateJournalRecord;
    std::function<void()> recalcAccountInfo;
    std::function<void()> insertDeal;

    // What the operation editor is asked to do.
    struct EditorRequest {
        QString caption;
        int articleCode = 0;        // the service article of the deal code
        double presetAmount = 0;    // written on the article's side at show
        bool presetByCode = true;   // PresetArticleByTag; false: SelectArticleByTag
        bool chooseArticle = false; // the article chooser opens at once
        bool currencyRule = true;   // the rate of the row's currency on its date
    };
    // Shows the editor on TDM::Table1 and answers its QDialog result.
    std::function<int(QWidget *owner, const EditorRequest &request)> runEditor;
    std::function<int(TfmSelectOperation &chooser)> runChooser;
    std::function<int(TfmRaspisks &dialog)> runReceipt;

    // ---- commands
    void aNewDolgEventExecute();
    void aEditDolgEventExecute();
    void aDoublePay_for_DolgExecute();
    void aDeleteDolgEventExecute();
    void aCloseDolgEventExecute();
    void aPrintRaspiskaExecute();
    void NSaveGridDefClick();
    // The rows of the project statistics for the focused node's subtree
    // (closed projects while the tab shows them), in the tab currency.
    QList<projectrules::StatisticsRow> statisticsRows() const;
    // Enables the commands by the state of the project table and the deals.
    void updateCommands();

    QAction *aNewDolgEvent = nullptr;
    QAction *aNewDolgEventDefault = nullptr;
    QAction *aEditDolgEvent = nullptr;
    QAction *aDoublePay_for_Dolg = nullptr;
    QAction *aDeleteDolgEvent = nullptr;
    QAction *aCloseDolgEvent = nullptr;
    QAction *aPrintGrid_Prj = nullptr;
    QAction *aDolgToExcel = nullptr;
    QAction *aPrintRaspiska = nullptr;
    QAction *aProntDolg = nullptr;
    QAction *NSaveGridDef = nullptr;
    QAction *DataSetInsert3 = nullptr;
    QAction *DataSetDelete3 = nullptr;
    QAction *DataSetPost3 = nullptr;
    QAction *DataSetCancel3 = nullptr;
    QMenu *pm_GrigDolg = nullptr;

private:
    void buildCommands();
    void makeActions();
    void wireActions();
    void placeOnBars();
    void buildMenus();
    void afterCommand();
    bool projectReady() const;
    // The focused project after its edits are posted; null when the
    // journal or the project is not there or a group is focused.
    db::Table *postedProject();
    // Appends a journal row and lets `preset` fill it; a failure drops the
    // row and is shown (false).
    bool appendDealRow(const std::function<void(db::Table &row)> &preset);
    // The editor on the appended row; `accepted` runs when the user confirms
    // it. The row is never left in edit.
    void editDealRow(const EditorRequest &request, const std::function<void(db::Table &row)> &accepted);

    TDM &m_dm;
    ViewContext &m_view;
    ProjectsTab &m_tab;
    JournalCommands *m_journal;
    QWidget *m_owner;
};
