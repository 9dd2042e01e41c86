#pragma once
#include "RateServiceAddresses.h"
// Fetching and reading the official rates document of one day, without any
// window or table: the caller shows RatesError::userMessage() and stores the
// entries under the document's own date.
//
//     RatesDownload download;                        // the built-in addresses
//     const TXMLValCursType rates = download.fetch(rateSourceOf(bankCheck), day);
//     // rates.Date may differ from `day`: a holiday gives the last working day's rates.
#include "HttpClient.h"
#include "XML_daily.h"

#include <QDate>
#include <QString>
#include <QUrl>
#include <stdexcept>

// The settings row's "BankCheck": 0 is the Central Bank of Russia's daily
// rates, any other value the National Bank of Moldova's official rates.
enum class RateSource { CentralBankOfRussia, NationalBankOfMoldova };

RateSource rateSourceOf(int bankCheck);

namespace rates {

// The services' own addresses, the value "BankScript" is reset to. Users
// never edit them; tests inject their own through RateServiceSettings.
inline constexpr const char *CentralBankAddress = datastore::CentralBankRatesAddress;
inline constexpr const char *NationalBankAddress = datastore::NationalBankRatesAddress;

QString builtInAddress(RateSource source);

// The separator the source writes in "Value": "," for the Russian bank, "." for the Moldovan.
QChar decimalSeparator(RateSource source);

// The request for one day: address + "?date_req=dd.mm.yyyy&d=0" for the
// Russian bank; address (which already holds "?get_xml=1") + "&date=dd.mm.yyyy"
// for the Moldovan.
QUrl requestUrl(const QString &address, RateSource source, QDate date);

// The thirteen texts a download reads the document with: the standard element
// names, the source's name, its address template, its own currency ("RUR" or
// "MDL") and its code page ("1251" or "1250").
TXML_Param documentNames(RateSource source, const QString &address);

// The two ways a download fails, each with the text the user sees.
class RatesError : public std::runtime_error {
public:
    enum class Kind {
        NoRates, // fewer than two "Valute" entries, or XML that is not a rates document
        Failed,  // the service could not be reached or the document could not be read
    };
    RatesError(Kind kind, const QString &detail);

    Kind kind() const { return m_kind; }
    QString detail() const { return m_detail; }
    // "Данные курсов отсутствуют! ..." or "Ошибка получения данных! ...\nКод ошибки:\n" + detail.
    QString userMessage() const;

private:
    Kind m_kind;
    QString m_detail;
};

// Reads a fetched document with the source's names and separator. Throws
// RatesError: NoRates for fewer than two "Valute" entries or another root,
// Failed for anything else that is wrong with it.
TXMLValCursType readRatesDocument(const QByteArray &bytes, RateSource source);

// Where the services are and how long to wait for them.
struct RateServiceSettings {
    QString centralBankAddress = builtInAddress(RateSource::CentralBankOfRussia);
    QString nationalBankAddress = builtInAddress(RateSource::NationalBankOfMoldova);
    net::HttpOptions http; // 30 s, 8 MB, redirects followed

    QString address(RateSource source) const;
};

} // namespace rates

class RatesDownload {
public:
    explicit RatesDownload(rates::RateServiceSettings settings = {});

    QUrl requestUrl(RateSource source, QDate date) const;

    // Fetches and reads the document of `date`. Throws rates::RatesError.
    TXMLValCursType fetch(RateSource source, QDate date) const;

    // The connection test before a download: true when the bare service
    // address answers with a well-formed XML document. Never throws.
    bool answers(RateSource source) const;

    const rates::RateServiceSettings &settings() const { return m_settings; }

private:
    rates::RateServiceSettings m_settings;
};
