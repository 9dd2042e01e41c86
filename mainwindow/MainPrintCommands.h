#pragma once
// The main window's prints of single operations and lists, and the reports
// by account, day and client: "Печать чека" and "Печать формы ПД-4" of the
// focused operation (the receipt also from the operation editor), "Движение
// на счетах", "Остатки по дням", "По клиентам за период", and the previews
// the account, article and client directories ask for. Installs the
// directories' and the editor's print hooks while it lives.
#include <QObject>
#include <functional>

class QDate;
class QWidget;
class TDM;
class TfmMain;
class TfmRepAcc;

class MainPrintCommands : public QObject {
    Q_OBJECT
public:
    MainPrintCommands(TfmMain &main, TDM &dm);
    ~MainPrintCommands() override;

    // The receipt of the journal's focused operation; from the editor
    // (fromEditor) the operation the editor holds, as it stands on screen.
    void aSplitToExcelExecute(bool fromEditor = false);
    void aPrintPD4Execute();
    void aRepAccountExecute();
    void aRepDaysExecute();
    void aRepClientExecute();
    // The account report window over `owner` for a period, run modally.
    void runAccountReport(QWidget *owner, const QDate &from, const QDate &to);

    // Replaces the account report window's modal run (tests).
    std::function<int(TfmRepAcc &)> accountReportRunner;

private:
    // The ID of the journal's focused operation and its journal row; 0/-1
    // when there is none.
    qint64 focusedOperation(int *journalRow = nullptr) const;

    TfmMain &m_main;
    TDM &m_dm;
};
