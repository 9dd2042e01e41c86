#pragma once
// The official rates document: a root "ValCurs" dated by its "Date" attribute
// with one "Valute" child per currency, each holding "NumCode", "CharCode",
// "Nominal", "Name" and "Value" (the price of Nominal units in the document's
// own currency). Element and attribute names come from a TXML_Param, so a rate
// source may name them its own way.
//
// Outside input: the reader refuses any DOCTYPE and entity reference, decodes
// the bytes by the XML prolog's encoding (windows-1251 included) and checks
// every number before it hands it on.
#include <QChar>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// The thirteen texts that describe a rate source, in their fixed order.
struct TXML_Param {
    QString NameScript;     // the source's name for people
    QString TemplateScript; // an address template (kept, never sent)
    QString ID;             // attribute of a Valute
    QString NumCode;        // child elements of a Valute ...
    QString CharCode;
    QString Nominal;
    QString Name; // ... also the root's second attribute
    QString Value;
    QString BaseCurr;   // the currency the document quotes in
    QString CodingFont; // a code-page number (kept; the prolog decides)
    QString ValCurs;    // the root element
    QString Valute;     // one entry per currency
    QString Date;       // the root's date attribute

    bool operator==(const TXML_Param &) const = default;
};

// A failure to read a rates document: `detail` says what is wrong with it.
class RatesDocumentError : public std::runtime_error {
public:
    // `otherDocument`: well-formed XML, but not a rates document (another root).
    explicit RatesDocumentError(const QString &detail, bool otherDocument = false)
        : std::runtime_error(detail.toStdString()), m_detail(detail), m_otherDocument(otherDocument)
    {
    }
    QString detail() const { return m_detail; }
    bool otherDocument() const { return m_otherDocument; }

private:
    QString m_detail;
    bool m_otherDocument;
};

// One currency of the document, its numbers checked: Nominal > 0, Value > 0.
struct TXMLValuteType {
    QString ID;
    QString NumCode;
    QString CharCode;
    int Nominal = 1;
    QString Name;
    double Value = 0.0;
};

struct TXMLValCursType {
    QDate Date;                   // the date the rates are set for; invalid when DateText does not read
    QString DateText;             // the date attribute as written
    QString Name;                 // the root's second attribute; informative only
    int ValuteCount = 0;          // "Valute" elements in the document, usable or not
    QList<TXMLValuteType> Valute; // the usable entries, in document order
    // One message per entry left out because its value is not a positive
    // number: "Не корректный курс: " and the text as it stands.
    QStringList Rejected;

    int count() const { return int(Valute.size()); }
    const TXMLValuteType &item(int index) const { return Valute.at(index); }
};

// Bytes of an XML document decoded by its BOM or prolog; UTF-8 when neither
// says. Throws RatesDocumentError for an encoding we cannot decode or bytes
// that are not in the declared one.
QString decodeXmlDocument(const QByteArray &bytes);

// Reads a rates document. `decimalSeparator` is the one character the source
// writes between the whole and the fractional part of "Value" ("," or ".").
// Throws RatesDocumentError when the document is not well-formed XML, has a
// DOCTYPE or an entity reference, has another root than names.ValCurs, or has
// a "Nominal" that is not a positive whole number. A "Value" that is not a
// positive number leaves its entry out with a message in Rejected. A date
// that does not read leaves Date invalid: the caller decides (a document
// without entries needs none).
TXMLValCursType GetValCurs(const QByteArray &document, const TXML_Param &names, QChar decimalSeparator);

// "02.03.2002": three decimal numbers (day, month, year of four digits), each
// pair separated by one character that is not a digit. Invalid when it does
// not read that way or names no real day.
QDate readRatesDate(const QString &text);
// A positive decimal with exactly the given separator ("30,9436" for ','); nothing otherwise.
std::optional<double> readRateValue(const QString &text, QChar decimalSeparator);
