#pragma once
// "Мастер формирования бюджета": the article directory on the left, the
// budget window's positions on the right; the chosen articles become
// positions of the current budget, keeping their tree: a chosen article
// folder becomes a position group holding its chosen articles, and articles
// whose folder was not chosen go under the focused group (or beside the
// focused position).
//
// The wizard knows the budget window only through what it is handed: the
// command that deletes the chosen positions, and where the chosen articles go.
#include <QDialog>
#include <functional>
#include <vector>

#include "uBudjetRules.h"

class QAction;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class TDM;
class TfmNOp;

class TfmBudMaster : public QDialog {
    Q_OBJECT
public:
    // Receives the chosen articles as new positions (in tree order, parents
    // first); the budget window places them under its focused group.
    using AddPositions = std::function<void(const std::vector<budgetrules::CopiedPosition> &)>;

    // `removePositions` is the budget window's "delete from budget" command.
    TfmBudMaster(QWidget *parent, TDM &dm, QAction *removePositions, AddPositions addPositions);
    ~TfmBudMaster() override;

    // Puts the budget window's position page into the right-hand panel
    // (the budget window takes it back after the wizard).
    void placePositions(QWidget *page);
    // Adds the articles chosen in the directory to the current budget.
    void PanelLeftClick();
    // The articles chosen in the directory, from top to bottom.
    QList<int> chosenArticles() const;

    TfmNOp *directory = nullptr;
    QTabWidget *cxPageControl1 = nullptr; // "Статьи"
    QPushButton *addButton = nullptr;     // "добавить выбранные в бюджет"
    QPushButton *removeButton = nullptr;  // "удалить из бюджета"
    QPushButton *closeButton = nullptr;   // "закрыть мастер"

private:
    TDM &m_dm;
    AddPositions m_addPositions;
    QVBoxLayout *m_right = nullptr;
};
