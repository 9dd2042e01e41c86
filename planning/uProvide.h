#pragma once
// The scenario editor "Сценарии проводок": the tree of posting scenarios
// and groups, the selected scenario's properties, variables, note and
// lines. It edits the data module's scenario tables directly (their rules
// live in uProvideRules). Opened as an editor (Select hidden) or as a
// chooser (Select visible, the detail panel collapsed); in the chooser the
// opener reads the chosen scenario from the module's tPrv after Accepted.
//
//     TfmProvide window(dm, owner);
//     window.setChooserMode(true);
//     if (window.exec() == QDialog::Accepted) use(dm.tPrv's "Prv_id");
#include <QDialog>
#include <functional>

class DirectoryTreeModel;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QTreeView;
class TDM;
class TreeDragView;

namespace ini {
class IniFile;
}

namespace ui {
class DatasetModel;
class FieldBinder;
class TreeComboBox;
} // namespace ui

class TfmProvide : public QDialog {
    Q_OBJECT
public:
    explicit TfmProvide(TDM &dm, QWidget *parent = nullptr);
    ~TfmProvide() override;

    // Chooser: Select visible, the detail panel collapsed.
    void setChooserMode(bool chooser);

    // The last selected scenario ("DBTree.Tag"), remembered in Ledgora.ini.
    int DBTreeTag = 0;

    TreeDragView *DBTree = nullptr;
    QGroupBox *detailPanel = nullptr;
    QTabWidget *cxPageControl1 = nullptr;
    QTreeView *linesGrid = nullptr;
    QLabel *stateText = nullptr;
    QLineEdit *variableValues[3] = {};
    QLabel *variableReasons[3] = {};        // why a variable's formula fails; hidden while it works
    ui::TreeComboBox *projectBox = nullptr; // the projects' tree over "Id_DefProject"

    QAction *ActionClose = nullptr;
    QAction *InsertFolder = nullptr;
    QAction *InsertSubFolder = nullptr;
    QAction *DataSetInsert1 = nullptr;
    QAction *DataSetDelete1 = nullptr;
    QAction *Select = nullptr;
    QAction *DataSetPost1 = nullptr;
    QAction *DataSetCancel1 = nullptr;
    QAction *CopyPrv = nullptr;
    QAction *newPosition = nullptr;
    QAction *editPosition = nullptr;
    QAction *deletePosition = nullptr;
    QAction *CopyPrvDetail = nullptr;
    QAction *MoveUp = nullptr;
    QAction *MoveDown = nullptr;
    QAction *btnEditing = nullptr;
    QAction *btnMove = nullptr;
    QAction *dxBarButton10 = nullptr;
    QAction *btFormul = nullptr;
    QAction *btSt = nullptr;
    QAction *btState = nullptr;

    // The focused row's key (0 for none).
    int focusedKey() const;
    bool focusKey(int key);
    // Hangs a scenario or group under the group `newParent` (0: the top
    // level) while dragging is allowed, and keeps it focused; answers
    // whether it moved.
    bool moveScenario(int node, int newParent);

    // The commands.
    void TreeClick();
    void InsertExecute(int kind); // provide::InsertKind
    void DataSetDelete1Execute();
    void SelectExecute();
    void DataSetPost1Execute();
    void CopyPrvExecute();
    // New or changed line through the line editor; answers its result.
    int newPositionExecute();
    int editPositionExecute();
    void deletePositionExecute();
    void CopyPrvDetailExecute();
    void MoveLine(bool up);
    void setProjectClick(bool clear);

    // Runs the line editor; tests replace it. Default: exec().
    std::function<int(class TfmEditPrvDetail &)> runLineEditor;

    // The explanation tab's text (ten lines joined by CR LF).
    static QString ExplanationText();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void postScenario();
    void createCommands(const ini::IniFile &ini);
    QToolBar *buildCommandBar();
    QToolBar *buildEditBar();
    QSplitter *buildSplitter();
    void wireCommands();
    void buildTree();
    void buildDetail();
    QWidget *buildScenarioPanel();
    QWidget *buildGroupPanel();
    void buildPages();
    QWidget *buildLinesPage();
    QWidget *buildVariablesPage();
    void showVariables();
    void showTitle(); // the detail panel's caption from the current row
    void showState();
    int runEditor(bool isNew);
    void rememberState();

    TDM &m_dm;
    DirectoryTreeModel *m_tree = nullptr;
    ui::DatasetModel *m_lines = nullptr;
    ui::FieldBinder *m_binder = nullptr;
    QStackedWidget *m_panels = nullptr;
    QToolBar *m_toolBar = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QLineEdit *m_project = nullptr;
    ui::TreeComboBox *m_client = nullptr;
    std::function<void()> m_showClient;
    int m_pageTag = 1;
    bool m_chooser = false;
    bool m_shown = false;
};
