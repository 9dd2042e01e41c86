#pragma once
// A data module on a fresh real data folder (currencies RUR 1, USD 2, EUR 3),
// with both rate services on a test HTTP server and a main window stand-in.
#include "DataModule.h"
#include "HttpTestServer.h"
#include "MainServices.h"
#include "RatesDownload.h"

#include <QDate>
#include <QTemporaryDir>
#include <memory>

class RecordingMainServices : public MainServices {
public:
    void RecalcAccountInfo() override { ++recalcs; }
    void LocateJournalRecord(int) override {}
    void FilterChange() override { ++filterChanges; }
    bool BackupToArchive(bool) override { return false; }
    void SaveData(bool) override { ++saves; }

    int recalcs = 0;
    int filterChanges = 0;
    int saves = 0;
};

class RatesFixture {
public:
    static constexpr const char *CbrPath = "/scripts/XML_daily.asp";
    static constexpr const char *BnmPath = "/en/official_exchange_rates?get_xml=1";

    RatesFixture();
    ~RatesFixture();

    TDM &dm() { return *m_dm; }
    db::Database &database() { return m_dm->database(); }
    fixtures::HttpTestServer &server() { return m_server; }
    // Both services on the test server, answering within a short wait.
    rates::RateServiceSettings settings() const;

    // The request target of a day's document ("/scripts/XML_daily.asp?date_req=02.03.2002&d=0").
    static QByteArray cbrTarget(const QDate &day);
    static QByteArray bnmTarget(const QDate &day);
    void routeXml(const QByteArray &target, const QByteArray &document);
    // The bare service address answers (the connection test).
    void routeBare();

    // "BankCheck" of the settings row, saved and reloaded.
    void setBankCheck(int source);
    // Adds a currency directly and answers its ID.
    int addCurrency(const QString &code, const QString &name);
    void setCurrencyCode(int id, const QString &code);
    // The stored rate rows of a currency: "Date" -> "Curs".
    QMap<QDate, double> ratesOf(int currencyId);
    int rateRowCount();
    double curCurs(int currencyId);
    // An actual expense of 10 in the currency, for the project (-1 none).
    qint64 addOperation(int currency, int project = -1);
    int addProject(const QString &name);

    RecordingMainServices main;

private:
    QTemporaryDir m_dir;
    fixtures::HttpTestServer m_server;
    std::unique_ptr<TDM> m_dm;
};
