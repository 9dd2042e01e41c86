/*
 * Turns a bank and a day into a request address, fetches it over HTTP and reads the reply into a
 * rates document. RatesDownload::fetch chains these steps and turns both network and document
 * errors into RatesError, so a caller has one exception type to show. RatesDownload::answers takes
 * a shorter path: it asks the bare address, without a day, and only checks that XML comes back.
 * The settings given at construction are the only state, and fetching does not change them.
 */
#include "RatesDownload.h"

#include <QXmlStreamReader>

RateSource rateSourceOf(int bankCheck)
{
    return bankCheck == 0 ? RateSource::CentralBankOfRussia : RateSource::NationalBankOfMoldova;
}

namespace rates {

QString builtInAddress(RateSource source)
{
    return QString::fromLatin1(source == RateSource::CentralBankOfRussia ? CentralBankAddress
                                                                         : NationalBankAddress);
}

QChar decimalSeparator(RateSource source)
{
    return source == RateSource::CentralBankOfRussia ? QLatin1Char(',') : QLatin1Char('.');
}

// The Russian address starts its query here with "?", while the Moldovan one must already carry
// one, so the two are not interchangeable. StrictMode makes a malformed address an invalid QUrl
// instead of quietly repairing it. An invalid date formats as an empty string, which leaves the
// day blank in the request.
QUrl requestUrl(const QString &address, RateSource source, QDate date)
{
    // Fixed digits whatever the locale: the services read exactly dd.mm.yyyy.
    const QString day = date.toString(QStringLiteral("dd.MM.yyyy"));
    if (source == RateSource::CentralBankOfRussia)
        return QUrl(address + QStringLiteral("?date_req=") + day + QStringLiteral("&d=0"), QUrl::StrictMode);
    return QUrl(address + QStringLiteral("&date=") + day, QUrl::StrictMode);
}

TXML_Param documentNames(RateSource source, const QString &address)
{
    const bool russian = source == RateSource::CentralBankOfRussia;
    TXML_Param names;
    names.NameScript = russian ? QStringLiteral("ЦентроБанк России (ежедневные обновления)")
                               : QStringLiteral("National Bank of Moldova");
    names.TemplateScript = address + (russian ? QStringLiteral("&d=0") : QStringLiteral("&lang=2"));
    names.ID = QStringLiteral("ID");
    names.NumCode = QStringLiteral("NumCode");
    names.CharCode = QStringLiteral("CharCode");
    names.Nominal = QStringLiteral("Nominal");
    names.Name = QStringLiteral("Name");
    names.Value = QStringLiteral("Value");
    // computeRateStores later receives this code as the document's own currency and looks for it
    // among the user's currencies, so it decides which row is priced from the base currency's
    // quote.
    names.BaseCurr = russian ? QStringLiteral("RUR") : QStringLiteral("MDL");
    names.CodingFont = russian ? QStringLiteral("1251") : QStringLiteral("1250");
    names.ValCurs = QStringLiteral("ValCurs");
    names.Valute = QStringLiteral("Valute");
    names.Date = QStringLiteral("Date");
    return names;
}

// The base class gets the detail as UTF-8, so a handler that knows only what() must decode it as
// UTF-8 to keep the Russian text readable.
RatesError::RatesError(Kind kind, const QString &detail)
    : std::runtime_error(detail.toStdString()), m_kind(kind), m_detail(detail)
{
}

QString RatesError::userMessage() const
{
    // The detail is left out of this message; a caller that wants it, such as the entry count, has
    // to ask detail().
    if (m_kind == Kind::NoRates)
        return QStringLiteral("Данные курсов отсутствуют! Проверьте соединение с Интернет!");
    return QStringLiteral("Ошибка получения данных! Проверьте соединение с Интернет!\nКод ошибки:\n") +
           m_detail;
}

TXMLValCursType readRatesDocument(const QByteArray &bytes, RateSource source)
{
    // With no address given, TemplateScript holds only its suffix here; the element names do not
    // depend on the address.
    const TXML_Param names = documentNames(source, {});
    TXMLValCursType document;
    try {
        document = GetValCurs(bytes, names, decimalSeparator(source));
    } catch (const RatesDocumentError &error) {
        // Well-formed XML of another kind (a proxy's or a portal's page) has no rates to give.
        throw RatesError(error.otherDocument() ? RatesError::Kind::NoRates : RatesError::Kind::Failed,
                         error.detail());
    }
    // A document with 0 or 1 entries stops here and one with 2 goes on. The count is tested before
    // the date, so an empty document without a date is reported as NoRates, not as Failed.
    if (document.ValuteCount < 2)
        throw RatesError(RatesError::Kind::NoRates,
                         QStringLiteral("Записей о курсах в документе: %1.").arg(document.ValuteCount));
    // The rates belong to the day the document names, so without one there is nothing to store.
    if (!document.Date.isValid())
        throw RatesError(RatesError::Kind::Failed,
                         document.DateText.isEmpty()
                             ? QStringLiteral("В документе не указана дата курсов.")
                             : QStringLiteral("Не удалось прочитать дату курсов: ") + document.DateText);
    return document;
}

QString RateServiceSettings::address(RateSource source) const
{
    return source == RateSource::CentralBankOfRussia ? centralBankAddress : nationalBankAddress;
}

} // namespace rates

RatesDownload::RatesDownload(rates::RateServiceSettings settings) : m_settings(std::move(settings)) {}

QUrl RatesDownload::requestUrl(RateSource source, QDate date) const
{
    return rates::requestUrl(m_settings.address(source), source, date);
}

TXMLValCursType RatesDownload::fetch(RateSource source, QDate date) const
{
    net::HttpResponse response;
    try {
        // The day's request is built inside the try, and a network failure leaves as Failed with
        // its own text. A RatesError from reading the body is thrown outside this try and passes
        // through unchanged.
        response = net::httpGet(requestUrl(source, date), m_settings.http);
    } catch (const net::NetError &error) {
        throw rates::RatesError(rates::RatesError::Kind::Failed, error.message());
    }
    return rates::readRatesDocument(response.body, source);
}

bool RatesDownload::answers(RateSource source) const
{
    // An unreachable service and a body that cannot be decoded both fall through the empty
    // handlers to the final false; the caller learns no cause.
    try {
        const net::HttpResponse response = net::httpGet(QUrl(m_settings.address(source)), m_settings.http);
        QXmlStreamReader xml(decodeXmlDocument(response.body));
        bool sawElement = false;
        // atEnd() is also true once the reader meets an error, so broken XML ends the loop, and
        // hasError() afterwards tells that case from a proper end.
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            // A document type declaration settles the answer at once: a web page opening with
            // DOCTYPE is not taken for the service, even if it is well-formed XML.
            if (token == QXmlStreamReader::DTD)
                return false;
            sawElement = sawElement || token == QXmlStreamReader::StartElement;
        }
        return sawElement && !xml.hasError();
    } catch (const net::NetError &) {
    } catch (const RatesDocumentError &) {
    }
    return false;
}
