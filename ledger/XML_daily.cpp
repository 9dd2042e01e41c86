/*
 * Turns the raw bytes of a rates answer into checked entries in two passes: decodeXmlDocument
 * settles the encoding and yields text, then a RatesReader walks that text once, forward only.
 * Tokens are pulled through nextToken, which keeps m_depth in step, and the loops use that depth
 * to tell where an element ends. Trouble with the document as a whole throws RatesDocumentError
 * and yields no result, while a bad number in one entry only adds a line to Rejected. A result is
 * returned only after the text has been read to its end without an XML error.
 */
#include "XML_daily.h"

#include "IniFile.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace {

// The encoding named in "<?xml ... encoding="..."?>", lower-cased; empty when none.
QByteArray prologEncoding(const QByteArray &bytes)
{
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    // A prolog left open, or closed more than 1024 bytes in, counts as naming no encoding. The
    // match below sees only the bytes before the closing mark, so similar words in the body cannot
    // be picked up.
    if (end < 0 || end > 1024)
        return {};
    static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    const QRegularExpressionMatch match = encoding.match(QString::fromLatin1(bytes.left(end)));
    return match.hasMatch() ? match.captured(1).toLatin1().toLower() : QByteArray();
}

[[noreturn]] void refuse(const QString &detail)
{
    throw RatesDocumentError(detail);
}

} // namespace

QString decodeXmlDocument(const QByteArray &bytes)
{
    // A byte-order mark outranks the prolog.
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes);
        bom &&
        (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))) {
        // Stateless makes the decoder report a sequence cut off at the end as an error instead of
        // keeping it for a next call. If the bytes do not fit the mark's encoding, control falls
        // out of this block and the prolog decides.
        QStringDecoder decoder(*bom, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(bytes);
        if (!decoder.hasError()) {
            if (text.startsWith(QChar(0xFEFF)))
                text.remove(0, 1);
            return text;
        }
    }

    const QByteArray encoding = prologEncoding(bytes);
    // The Russian service writes windows-1251; our own table decodes it
    // whether or not the Qt build carries ICU.
    if (encoding == "windows-1251" || encoding == "cp1251" || encoding == "cp-1251")
        return ini::fromWindows1251(bytes);
    if (encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8") {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError())
            refuse(QStringLiteral("Документ содержит символы не в кодировке UTF-8."));
        return text;
    }
    QStringDecoder decoder(encoding.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        refuse(QStringLiteral("Неизвестная кодировка документа: ") + QString::fromLatin1(encoding));
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        refuse(QStringLiteral("Документ содержит символы не в кодировке ") + QString::fromLatin1(encoding) +
               QLatin1Char('.'));
    return text;
}

// Captures day, month and year in that order and hands them to QDate reversed: "02.03.2002" gives
// QDate(2002, 3, 2). "31.02.2002" fits the pattern but is no calendar day, so the validity test
// answers an invalid date.
QDate readRatesDate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,2})\\D(\\d{1,2})\\D(\\d{4})\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
    return date.isValid() ? date : QDate();
}

std::optional<double> readRateValue(const QString &text, QChar decimalSeparator)
{
    const QString trimmed = text.trimmed();
    // Built on each call because the separator is an argument, and escaped because a bare dot
    // would match any character. With a comma, "30,9436" passes, while "30.9436", ",5", "5," and
    // "-1" do not.
    const QString pattern = QStringLiteral("^\\d+(?:") +
                            QRegularExpression::escape(QString(decimalSeparator)) + QStringLiteral("\\d+)?$");
    if (!QRegularExpression(pattern).match(trimmed).hasMatch())
        return std::nullopt;
    QString canonical = trimmed;
    canonical.replace(decimalSeparator, QLatin1Char('.'));
    bool ok = false;
    const double value = canonical.toDouble(&ok);
    // The pattern lets "0" and "0,0" through, so zero is turned away here; ok is false for a
    // number too large for a double.
    if (!ok || !(value > 0.0))
        return std::nullopt;
    return value;
}

namespace {

// Good for one call of read(), since the stream only moves forward. It keeps a reference to the
// names, which must outlive it; GetValCurs ensures that by using a temporary inside one
// expression.
class RatesReader {
public:
    RatesReader(const QString &text, const TXML_Param &names, QChar separator)
        : m_xml(text), m_names(names), m_separator(separator)
    {
    }

    TXMLValCursType read()
    {
        TXMLValCursType document;
        if (!nextStartElement())
            failAsXml(QStringLiteral("Ответ сервера не содержит документа XML."));
        if (m_xml.name() != m_names.ValCurs) {
            // Broken XML is a failed answer whatever its root; only a sound
            // document of another kind counts as "no rates".
            const QString root = m_xml.name().toString();
            while (!m_xml.atEnd())
                nextToken();
            if (m_xml.hasError())
                failAsXml();
            throw RatesDocumentError(
                QStringLiteral(
                    "Документ не является документом курсов: корневой элемент <%1>, ожидается <%2>.")
                    .arg(root, m_names.ValCurs),
                true);
        }

        const QXmlStreamAttributes attributes = m_xml.attributes();
        const QString dateText = attributes.value(m_names.Date).toString();
        document.Name = attributes.value(m_names.Name).toString();

        while (nextChildOf(1)) {
            if (m_xml.name() != m_names.Valute) {
                skipElement();
                continue;
            }
            // Counted before the entry is checked, so the total includes entries that readValute
            // drops. Three coded entries, one of them with the value "0", give ValuteCount 3, two
            // items in Valute and one line in Rejected.
            ++document.ValuteCount;
            readValute(document);
        }
        // Reading to the end catches a broken tail after the last entry.
        while (!m_xml.atEnd())
            nextToken();
        if (m_xml.hasError())
            failAsXml();

        document.DateText = dateText;
        document.Date = readRatesDate(dateText);
        return document;
    }

private:
    // The next token, refusing what an outside document may not carry.
    QXmlStreamReader::TokenType nextToken()
    {
        // The only call of readNext: one made elsewhere would bypass the refusals below and put
        // m_depth out of step.
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::DTD)
            refuse(QStringLiteral("Документ содержит объявление DOCTYPE; такие документы не принимаются."));
        if (token == QXmlStreamReader::EntityReference)
            refuse(
                QStringLiteral("Документ содержит ссылку на сущность &%1;; такие документы не принимаются.")
                    .arg(m_xml.name().toString()));
        // The depth counts open elements, the one just started included: 1 in the root, 2 in an
        // entry, 3 in its fields. At an end token it is already lowered, so closing an entry
        // leaves 1.
        if (token == QXmlStreamReader::StartElement)
            ++m_depth;
        else if (token == QXmlStreamReader::EndElement)
            --m_depth;
        return token;
    }

    bool nextStartElement()
    {
        while (!m_xml.atEnd()) {
            if (nextToken() == QXmlStreamReader::StartElement)
                return true;
        }
        return false;
    }

    // Moves to the next child element of the element open at `parentDepth`;
    // false when that element ends (or the document breaks off).
    bool nextChildOf(int parentDepth)
    {
        // For an entry open at depth 2, a start token at depth 3 is a child and deeper ones are
        // passed over. The end of a child leaves 2 and the search goes on; the entry's own end
        // leaves 1 and stops it. atEnd is also true after an XML error, so callers must check
        // hasError after a false.
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = nextToken();
            if (token == QXmlStreamReader::StartElement && m_depth == parentDepth + 1)
                return true;
            if (token == QXmlStreamReader::EndElement && m_depth < parentDepth)
                return false;
        }
        return false;
    }

    void skipElement()
    {
        const int depth = m_depth;
        while (!m_xml.atEnd() && m_depth >= depth)
            nextToken();
    }

    // The text of the current element; nested elements are not expected.
    QString elementText()
    {
        QString text;
        const int depth = m_depth;
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = nextToken();
            // Text can arrive in several pieces, for instance around a comment, so it is appended
            // until the element's own end tag lowers the depth.
            if (token == QXmlStreamReader::Characters)
                text += m_xml.text();
            else if (token == QXmlStreamReader::StartElement)
                failAsXml(QStringLiteral("Элемент <%1> не должен содержать вложенных элементов.")
                              .arg(m_xml.name().toString()));
            if (m_depth < depth)
                break;
        }
        return text;
    }

    void readValute(TXMLValCursType &document)
    {
        const int depth = m_depth;
        TXMLValuteType entry;
        entry.ID = m_xml.attributes().value(m_names.ID).toString();
        QString nominalText;
        QString valueText;
        while (nextChildOf(depth)) {
            // A view that is good only until the reader moves, so it is compared before
            // elementText or skipElement takes the next token. A repeated child overwrites the
            // earlier one.
            const QStringView name = m_xml.name();
            if (name == m_names.NumCode)
                entry.NumCode = elementText().trimmed();
            else if (name == m_names.CharCode)
                entry.CharCode = elementText().trimmed();
            else if (name == m_names.Nominal)
                nominalText = elementText();
            else if (name == m_names.Name)
                entry.Name = elementText().trimmed();
            else if (name == m_names.Value)
                valueText = elementText();
            else
                skipElement();
        }
        // An XML error ends the loop early with fields still empty; it is reported as such before
        // the number checks can blame the entry.
        if (m_xml.hasError())
            failAsXml();

        // A broken entry is left out and named; the others are still good.
        const QString which =
            entry.CharCode.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(entry.CharCode);
        bool whole = false;
        entry.Nominal = nominalText.trimmed().toInt(&whole);
        // A missing nominal is an empty text, which toInt refuses, so the default of 1 never
        // stands in for it. "100" passes, "0" and "1,5" do not. An entry wrong in both numbers
        // gets this message only.
        if (!whole || entry.Nominal <= 0) {
            document.Rejected.append(QStringLiteral("Не корректный номинал: ") + nominalText + which);
            return;
        }
        const std::optional<double> value = readRateValue(valueText, m_separator);
        if (!value) {
            document.Rejected.append(QStringLiteral("Не корректный курс: ") + valueText + which);
            return;
        }
        entry.Value = *value;
        // An entry without a code can never be matched to a currency.
        if (!entry.CharCode.isEmpty())
            document.Valute.append(entry);
    }

    // An error recorded by the reader outranks the fallback, which serves where the XML read so
    // far is sound.
    [[noreturn]] void failAsXml(const QString &fallback = {})
    {
        if (m_xml.hasError())
            refuse(QStringLiteral(
                       "Ответ сервера не является корректным документом XML: %1 (строка %2, позиция %3).")
                       .arg(m_xml.errorString(), QString::number(m_xml.lineNumber()),
                            QString::number(m_xml.columnNumber())));
        refuse(fallback);
    }

    QXmlStreamReader m_xml;
    const TXML_Param &m_names;
    QChar m_separator;
    int m_depth = 0;
};

} // namespace

TXMLValCursType GetValCurs(const QByteArray &document, const TXML_Param &names, QChar decimalSeparator)
{
    return RatesReader(decodeXmlDocument(document), names, decimalSeparator).read();
}
