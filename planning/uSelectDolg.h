#pragma once
// The project selector "Выберите Долг или Бизнес проект": the tree of the
// data module's projects (tblDolg) with each project's balance. "Выбрать"
// (or a double click) takes the focused row, a folder only while
// AllowFolders is set, and leaves tblDolg standing on it; the caller reads
// "Id_Dolg" there. The focused row and the window's place are remembered in
// Ledgora.ini, like the directories do.
//
//     TfmSelectDolg window(dm, owner);
//     window.AllowFolders = true;            // where a folder is a fine choice
//     if (window.exec() == QDialog::Accepted) use(dm.tblDolg's "Id_Dolg");
#include <QDialog>
#include <functional>
#include <optional>

class QPushButton;
class QTreeView;
class TDM;

namespace ui {
class DatasetTreeModel;
}

class TfmSelectDolg : public QDialog {
    Q_OBJECT
public:
    explicit TfmSelectDolg(TDM &dm, QWidget *parent = nullptr);
    ~TfmSelectDolg() override;

    // True lets a folder be chosen; the constructor clears it.
    bool AllowFolders = false;
    // The key of the focused row ("DBTree.Tag"): read from Ledgora.ini at
    // creation, preset by a caller before showing, focused at show and
    // written back at close.
    int DBTreeTag = 0;

    QTreeView *DBTree = nullptr;
    QPushButton *btnOK = nullptr; // "Выбрать"
    QPushButton *btnCancel = nullptr;

    ui::DatasetTreeModel *treeModel() const { return m_model; }

    // The focused row's "Id_Dolg" (0 for none) and whether it is a folder.
    int focusedKey() const;
    bool isFocusedFolder() const;
    // Moves the focus (and tblDolg) to a project; false when it is not shown.
    bool focusKey(int key);
    // Closes with Accepted when the focused row may be chosen; otherwise
    // nothing happens.
    void btnOKClick();

    void done(int result) override;

    // Shows a selector modally and answers its result; empty: exec(). The
    // window that asks for a project passes its own, so a test chooses
    // instead of a user.
    using Runner = std::function<int(TfmSelectDolg &)>;
    // Creates, shows through `run` and frees a selector on `dm` owned by
    // `owner`: the chosen project's "Id_Dolg", or nothing after Cancel or
    // without projects.
    static std::optional<int> SelectProject(TDM &dm, QWidget *owner, bool allowFolders = false,
                                            const Runner &run = {});
    // Makes SelectProject on `dm`, shown through `run`, the project selector
    // of the ledger's windows (the article directory and, through it, the
    // group edit). Called once the main window exists; calling it again
    // replaces the module and the runner. Once `dm` is gone the selector
    // chooses nothing.
    static void installProjectSelector(TDM &dm, Runner run = {});

protected:
    void showEvent(QShowEvent *event) override;

private:
    void focusedChanged();

    TDM &m_dm;
    ui::DatasetTreeModel *m_model = nullptr;
    bool m_shown = false;
    bool m_closed = false;
};
