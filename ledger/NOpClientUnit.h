#pragma once
// The client directory "Клиенты": the tree of counterparties of the data
// module's Table_NOP_Client with their details, its editor (folders,
// clients, the manual order, the alphabetical re-sort) and the client
// selector of the other windows (see DirectoryWindow.h; the choice is
// Table_NOP_Client's current row).
#include "DirectoryWindow.h"

#include <functional>

class QLineEdit;
class QTabWidget;

namespace ui {
class FieldBinder;
}

class TfmNOpClient : public DirectoryWindow {
    Q_OBJECT
public:
    explicit TfmNOpClient(TDM &dm, QWidget *parent = nullptr);
    ~TfmNOpClient() override;

    // The list-printing form's client listing (empty: nothing happens).
    static std::function<void()> PrintClientsHook;

    QAction *dxRecInfo = nullptr; // "Реквизиты" (toggle)
    QTabWidget *Details = nullptr;
    QAction *OrderUp = nullptr;
    QAction *OrderDown = nullptr;
    QAction *btnResort = nullptr;

    bool IsSelectedClientFolder(int id) const { return IsSelectedFolder(id); }

    // Switches editing on (it stays on until the window closes).
    void DataSetEdit1Execute();
    void DataSetDelete1Execute();
    void aPrintExecute();
    void moveUp() { moveInOrder(true); }
    void moveDown() { moveInOrder(false); }
    void btnResortClick() { resortAlphabetically(); }

protected:
    void fillNewRow(db::Dataset &set, bool folder) override;
    void enterPressed() override;
    void allowEditingForInsert() override { DataSetEdit1Execute(); }
    void afterShow() override;
    void beforeClose() override;

private:
    QWidget *buildDetails();
    ui::FieldBinder *m_binder = nullptr;
};
