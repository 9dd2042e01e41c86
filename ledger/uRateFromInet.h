#pragma once
// The rates download for a period: the user picks the first and the last day
// (or a preset of the period menu) and "Загрузить" fetches the official
// rates day by day, then runs the rates-today command. Created by the
// currency window, shown modally and freed by it.
#include "RateFromInetRules.h"
#include "RatesDownload.h"

#include <QDialog>

class TDM;
class QDateTimeEdit;
class QMenu;
class QProgressBar;
class QPushButton;

class TfmRateFromInet : public QDialog {
    Q_OBJECT
public:
    TfmRateFromInet(TDM &dm, rates::RateServiceSettings settings = {}, QWidget *parent = nullptr);

    // The period menu's items.
    void SetPeriod(RatePeriodPreset preset, int number = 0);
    DatePeriod period() const;
    void setPeriod(const DatePeriod &period);

    // "Загрузить": refuses a period that ends before it starts; tests that
    // the service answers (asking lg_QConnectInet when it does not: anything
    // but Yes keeps the dialog open); downloads day by day, stopping at the
    // first failing day; runs the rates-today command (also after a failed
    // day) and closes the dialog.
    void btOkClick();

    // "Начало периода позже его окончания! ..." shown for a reversed period.
    static QString reversedPeriodMessage();

    QDateTimeEdit *DateEdit1 = nullptr; // "&Начало"
    QDateTimeEdit *DateEdit2 = nullptr; // "&Конец"
    QPushButton *btPeriod = nullptr;    // "Анализируемый период"
    QPushButton *btOk = nullptr;        // "Загрузить"
    QProgressBar *ProgressBar1 = nullptr;
    QMenu *PeriodMenu = nullptr;

    // The result of the last download (for the window's callers and tests).
    RateFromInetRules::DownloadResult lastResult;

private:
    void buildPeriodMenu();

    TDM &m_dm;
    rates::RateServiceSettings m_settings;
};
