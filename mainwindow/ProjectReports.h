#pragma once
// The printed outputs of the projects tab, through the report layer: the
// deals list's print preview ("Печать таблицы"), the short report over the
// deals ("Краткий отчет"), the deals list as HTML ("Сохранить в HTML"), the
// project statistics workbook ("Статистика по проектам") and the IOU
// document of the receipt dialog ("Печать").
#include "ReportData.h"

#include <QObject>
#include <QString>

class MainReports;
class QAction;
class QWidget;
class TDM;
class TfmMain;

class ProjectReports : public QObject {
    Q_OBJECT
public:
    ProjectReports(TfmMain &main, TDM &dm, MainReports &reports);
    ~ProjectReports() override;

    void aPrintGrid_PrjExecute();
    void aProntDolgExecute();
    void aDolgToExcelExecute();

    QAction *aGridToExcelDolg = nullptr;

    // The IOU of the receipt row being shown ("Template/Расписка.html"),
    // with the amount in words as "Сумма_Прописью". Throws ReportError.
    static report::ReportData receiptData(TDM &dm);
    static QString receiptTemplatePath();
    // The receipt dialog's print: the document's preview, shown like the
    // window's other previews.
    void printReceipt(QWidget *owner) const;

private:
    TfmMain &m_main;
    TDM &m_dm;
    MainReports &m_reports;
};
