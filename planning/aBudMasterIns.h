#pragma once
// "Мастер формирования бюджета": the article directory on the left, the
// budget window's positions on the right; the chosen articles become
// positions of the current budget, keeping their tree: a chosen article
// folder becomes a position group holding its chosen articles, and articles
// whose folder was not chosen go under the focused group (or beside the
// focused position).
#include <QDialog>

class QPushButton;
class QTabWidget;
class QVBoxLayout;
class TfmBudjet;
class TfmNOp;

class TfmBudMaster : public QDialog {
    Q_OBJECT
public:
    explicit TfmBudMaster(TfmBudjet *budgets);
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
    TfmBudjet *m_budgets;
    QVBoxLayout *m_right = nullptr;
};
