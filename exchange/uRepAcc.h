#pragma once
// The account report window "Отчет по счетам за период": the accounts tree
// with a tick per account or folder (kept in "fSys1" of "Schet"), the period
// with its menu, and "Подготовить", which builds "Остатки на счетах" with
// each ticked row's balance at the start and at the end of the period, in
// the working currency and in the account's own. It closes with Accepted
// once a workbook was written and with Rejected on "Отменить"; it changes no
// data but the ticks, and no shared balance state at all.
#include <QDialog>
#include <QPointer>

class QDateTimeEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeView;
class TDM;

namespace ui {
class DatasetTreeModel;
}

class TfmRepAcc : public QDialog {
    Q_OBJECT
public:
    explicit TfmRepAcc(TDM &dm, QWidget *parent = nullptr);
    ~TfmRepAcc() override;

    QDateTimeEdit *DateEdit1 = nullptr;  // "Начало"
    QDateTimeEdit *DateEdit2 = nullptr;  // "Конец"
    QToolButton *PeriodButton = nullptr; // " Отчетный период"
    QMenu *PopupMenuPeriod = nullptr;
    QToolButton *SpeedButton1 = nullptr; // "Выбрать всё"
    QToolButton *SpeedButton2 = nullptr; // "Снять выделение"
    QTreeView *DBTree = nullptr;
    QPushButton *btOk = nullptr;     // "Подготовить"
    QPushButton *btCancel = nullptr; // "Отменить"

    void btOkClick();
    void SelectAll(bool ticked);
    ui::DatasetTreeModel *treeModel() const { return m_model; }

private:
    void buildPeriodMenu();
    void restoreSettings();
    void saveSettings() const;

    TDM &m_dm;
    ui::DatasetTreeModel *m_model = nullptr;
};
