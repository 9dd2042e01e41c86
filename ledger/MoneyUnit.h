#pragma once
// The currency window "Валюты": the list of currencies and each currency's
// rate history, a rate chart, the choice of the rate source and the two
// download commands. The main window's currency command creates it, shows it
// modally and frees it; closing it sets today's rates and, once rates changed
// in this run, every project's balance.
//
//     TfmMoney window(dm, rateServices, mainWindow);
//     window.exec();
#include "RatesDownload.h"

#include <QDialog>
#include <functional>
#include <memory>

class TDM;
class MoneyRules;
class TfmRateFromInet;
class QAction;
class QButtonGroup;
class QChart;
class QChartView;
class QDateTimeEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QTabWidget;
class QTableView;
class QVBoxLayout;

namespace ui {
class DatasetModel;
class FieldBinder;
} // namespace ui

class TfmMoney : public QDialog {
    Q_OBJECT
public:
    TfmMoney(TDM &dm, rates::RateServiceSettings settings = {}, QWidget *parent = nullptr);
    ~TfmMoney() override;

    // Handlers, by their commands.
    void FormActivate();
    void PageControl1Change();
    void RefreshChart();
    void DataSetInsert2Execute(); // rate "Вставить"
    void NDeleteClick();          // rate "Удалить"
    void DelValute();             // currency "Удалить"
    void aFromInetExecute();      // today's rates
    void aPeriodFromInetExecute();
    void NExitClick();

    MoneyRules &rules() const { return *m_rules; }

    // How the period dialog is run; tests drive it without a modal loop.
    std::function<int(TfmRateFromInet &)> runPeriodDialog;

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr; // "Курс валюты"
    QWidget *TabSheet2 = nullptr; // "Диаграмма"
    QWidget *TabSheet3 = nullptr; // "Настройка"
    QWidget *TabSheet4 = nullptr; // "Пояснения!"

    QTableView *GridMoney = nullptr;
    QLineEdit *EditCode = nullptr; // the current currency's "CODE" and "DESCR"
    QLineEdit *EditDescr = nullptr;
    QLabel *LabelName1 = nullptr;
    QLabel *LabelName2 = nullptr;
    QDoubleSpinBox *EditCurs = nullptr;
    QDateTimeEdit *EditDate = nullptr;
    QPushButton *btnDeleteRate = nullptr;
    QTableView *GridCurse = nullptr;

    QChartView *ChartView = nullptr;
    QLineSeries *Series = nullptr;

    QButtonGroup *BankCheck = nullptr; // 0 and 1

    QAction *aFromInet = nullptr;
    QAction *aPeriodFromInet = nullptr;
    QAction *NExit = nullptr;
    QAction *aMoneyFirst = nullptr, *aMoneyLast = nullptr, *aMoneyInsert = nullptr, *aMoneyEdit = nullptr,
            *aMoneyPost = nullptr, *aMoneyCancel = nullptr, *aMoneyDelete = nullptr;
    QAction *aCurseFirst = nullptr, *aCurseLast = nullptr, *aCurseInsert = nullptr, *aCurseEdit = nullptr,
            *aCursePost = nullptr, *aCurseCancel = nullptr, *aCurseDelete = nullptr;

    ui::DatasetModel *moneyModel() const { return m_moneyModel; }
    ui::DatasetModel *curseModel() const { return m_curseModel; }

    // Runs a command at its boundary: an error is shown (caption err_txt),
    // a silent abort ends it quietly.
    void guarded(const std::function<void()> &command);

public:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildMenus();
    // The rates page: the currency list on the left, the rate panel (the
    // currency's name, the rate being typed, the rates and their
    // navigator) on the right.
    QWidget *buildRatesPage();
    QVBoxLayout *buildCurrencyList(QWidget *page);
    QGroupBox *buildRatePanel(QWidget *page);
    void connectRatePanel();
    QWidget *buildChartPage();
    QWidget *buildSettingsPage();
    QWidget *buildNotesPage();
    void showCurrencyName();
    void showSettings();
    void followRateRow();
    void FormClose();

    TDM &m_dm;
    rates::RateServiceSettings m_settings;
    std::unique_ptr<MoneyRules> m_rules;
    ui::DatasetModel *m_moneyModel = nullptr;
    ui::DatasetModel *m_curseModel = nullptr;
    ui::FieldBinder *m_moneyBinder = nullptr;
    ui::FieldBinder *m_curseBinder = nullptr;
    QChart *m_chart = nullptr;
    int m_previousPage = 0;
    bool m_closed = false;
};
