/*
 * Feeds rate documents as raw bytes to rates::readRatesDocument, and in one test straight to
 * GetValCurs, then checks the TXMLValCursType that comes back. Three outcomes are told apart: an
 * entry is read, an entry is left out with a message in Rejected while the rest counts, or the
 * whole document is refused with a RatesError. The slots ending in _data fill a table, and Qt Test
 * runs the slot of the same name once for each row, which picks up its columns with QFETCH. Small
 * helpers build the documents and flatten the entries into strings for comparison.
 */
#include "IniFile.h"
#include "RatesDownload.h"
#include "TestRegistry.h"
#include "XML_daily.h"
#include "helper_ratesdocuments.h"

#include <QtTest>

using rates::RatesError;
using ratesdocs::Entry;

namespace {

// The value uses a decimal comma, so this entry suits the Russian source only. Tests that need an
// accepted document use it twice, because readRatesDocument refuses one with a single entry.
const QByteArray kValute = "<Valute ID=\"R1\"><NumCode>840</NumCode><CharCode>USD</CharCode>"
                           "<Nominal>1</Nominal><Name>Dollar</Name><Value>30,9436</Value></Valute>";

// A Russian-style document around `inner` (UTF-8, so the tests can write it inline).
QByteArray wrap(const QByteArray &inner, const QByteArray &date = "02.03.2002",
                const QByteArray &prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
{
    // The prolog can be replaced by other leading bytes, which is how a bare byte-order mark gets
    // in front of the root element.
    return prolog + "<ValCurs Date=\"" + date + "\" name=\"x\">" + inner + "</ValCurs>";
}

QByteArray withoutProlog(const QByteArray &document)
{
    // The document must start with a prolog. Without "?>" indexOf returns -1 and the cut would
    // begin at position 1, losing the first character.
    return document.mid(document.indexOf("?>") + 2);
}

// "CODE nominal value" for each usable entry, for one-line comparisons.
QStringList summary(const TXMLValCursType &document)
{
    // Format 'g' with ten digits drops trailing zeros, so 11.0 appears as "11" and the expected
    // strings stay short.
    QStringList lines;
    for (const TXMLValuteType &entry : document.Valute)
        lines
            << QStringLiteral("%1 %2 %3").arg(entry.CharCode).arg(entry.Nominal).arg(entry.Value, 0, 'g', 10);
    return lines;
}

} // namespace

class TestXmlDaily : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsBothServicesDocuments_data()
    {
        // The column names and types must match the QFETCH calls in the test slot, as Qt Test
        // looks them up by name at run time.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<RateSource>("source");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("firstName");

        // The Cyrillic name proves that the bytes were decoded from windows-1251. Nominals are
        // kept beside the value and not divided out: JPY stays 100 and 25.1234.
        QTest::newRow("Russian bank, windows-1251, commas, nominals 100 and 10")
            << ratesdocs::cbrDay() << RateSource::CentralBankOfRussia << QDate(2002, 3, 2)
            << QStringList{"USD 1 30.9436", "JPY 100 25.1234", "UAH 10 57.47"}
            << QStringLiteral("Доллар США");
        QTest::newRow("Moldovan bank, UTF-8, points")
            << ratesdocs::bnmDay(QStringLiteral("31.12.2023")) << RateSource::NationalBankOfMoldova
            << QDate(2023, 12, 31) << QStringList{"RUB 1 0.25", "USD 1 12.5", "EUR 1 11"}
            << QStringLiteral("Российский рубль");
        // Blanks around codes and numbers are trimmed, and unknown elements are skipped even when
        // they have children, as Extra does. The date is read day first, so 2/3/2002 is 2 March.
        QTest::newRow("blanks around numbers and codes, other separator in the date")
            << wrap("<Valute ID=\"R1\"><CharCode> USD </CharCode><Nominal> 10 </Nominal>"
                    "<Value> 309,436 </Value><Name>Dollar</Name><Extra><b/></Extra></Valute>"
                    "<Other>ignored</Other>" +
                        kValute,
                    "2/3/2002")
            << RateSource::CentralBankOfRussia << QDate(2002, 3, 2)
            << QStringList{"USD 10 309.436", "USD 1 30.9436"} << QStringLiteral("Dollar");
        // Both entries carry the same code and both are expected back: the reader doesn't merge
        // duplicates.
        QTest::newRow("byte-order mark, no prolog")
            << wrap(kValute + kValute, "02.03.2002", "\xEF\xBB\xBF") << RateSource::CentralBankOfRussia
            << QDate(2002, 3, 2) << QStringList{"USD 1 30.9436", "USD 1 30.9436"} << QStringLiteral("Dollar");
    }

    void readsBothServicesDocuments()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(RateSource, source);
        QFETCH(QDate, date);
        QFETCH(QStringList, entries);
        QFETCH(QString, firstName);

        const TXMLValCursType document = rates::readRatesDocument(bytes, source);
        QCOMPARE(document.Date, date);
        QCOMPARE(summary(document), entries);
        // The two counts agree here because nothing was rejected; ValuteCount also includes
        // entries that are left out.
        QCOMPARE(document.ValuteCount, entries.size());
        QCOMPARE(document.item(0).Name, firstName);
        QVERIFY(document.Rejected.isEmpty());
    }

    void keepsTheIdentifyingFields()
    {
        const TXMLValCursType document =
            rates::readRatesDocument(ratesdocs::cbrDay(), RateSource::CentralBankOfRussia);
        QCOMPARE(document.Name, QString()); // the service writes "name", the binding reads "Name"
        // Items are counted from zero, so this is the second entry of the document.
        QCOMPARE(document.item(1).ID, QStringLiteral("R2"));
        QCOMPARE(document.item(1).NumCode, QStringLiteral("102"));
    }

    // A value that is not a positive number in the source's own notation
    // leaves its entry out with a message; the rest of the document counts.
    void leavesOutEntriesWithBadValues_data()
    {
        QTest::addColumn<RateSource>("source");
        QTest::addColumn<QString>("value");

        QTest::newRow("text") << RateSource::CentralBankOfRussia << QStringLiteral("н/д");
        QTest::newRow("empty") << RateSource::CentralBankOfRussia << QString();
        QTest::newRow("zero") << RateSource::CentralBankOfRussia << QStringLiteral("0,0000");
        QTest::newRow("negative") << RateSource::CentralBankOfRussia << QStringLiteral("-30,9436");
        // The separator is strict for each source. Neither a point for the Russian bank nor a
        // comma for the Moldovan one is quietly converted.
        QTest::newRow("point where the source writes commas")
            << RateSource::CentralBankOfRussia << QStringLiteral("30.9436");
        QTest::newRow("comma where the source writes points")
            << RateSource::NationalBankOfMoldova << QStringLiteral("12,5");
        // Blanks are trimmed only at the ends; one between digits spoils the number.
        QTest::newRow("thousands grouping") << RateSource::CentralBankOfRussia << QStringLiteral("1 030,5");
        QTest::newRow("exponent") << RateSource::NationalBankOfMoldova << QStringLiteral("1e3");
        QTest::newRow("infinity") << RateSource::NationalBankOfMoldova << QStringLiteral("inf");
    }

    void leavesOutEntriesWithBadValues()
    {
        QFETCH(RateSource, source);
        QFETCH(QString, value);

        const QString good =
            source == RateSource::CentralBankOfRussia ? QStringLiteral("33,5") : QStringLiteral("33.5");
        // The bad entry comes first, which shows that the reader carries on to the good one after
        // it.
        const QList<Entry> entries{{QStringLiteral("USD"), QStringLiteral("1"), value, QStringLiteral("a")},
                                   {QStringLiteral("EUR"), QStringLiteral("1"), good, QStringLiteral("b")}};
        const QByteArray bytes = source == RateSource::CentralBankOfRussia
                                     ? ratesdocs::cbr("02.03.2002", entries)
                                     : ratesdocs::bnm("02.03.2002", entries);
        const TXMLValCursType document = rates::readRatesDocument(bytes, source);
        QCOMPARE(summary(document), QStringList{"EUR 1 33.5"});
        // The message repeats the value as it was written, followed by the currency code. For the
        // empty value only the two blanks around it remain before "(USD)".
        QCOMPARE(document.Rejected,
                 QStringList{QStringLiteral("Не корректный курс: ") + value + QStringLiteral(" (USD)")});
        // One entry was left out, yet ValuteCount is 2: it counts the entries found in the
        // document, not those that are usable.
        QCOMPARE(document.ValuteCount, 2);
    }

    // A broken nominal leaves out its entry only, and names it.
    void leavesOutEntriesWithBadNominals_data()
    {
        QTest::addColumn<QString>("nominal");
        // A nominal must be a positive whole number, so "1,5" is refused although the same text
        // would pass as a value.
        QTest::newRow("fractional") << "1,5";
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-100";
        QTest::newRow("text") << "сто";
    }
    void leavesOutEntriesWithBadNominals()
    {
        QFETCH(QString, nominal);
        // Two sound entries follow the broken one, and both must come through in their original
        // order.
        const QList<Entry> entries{
            {QStringLiteral("JPY"), nominal, QStringLiteral("25,1"), QStringLiteral("a")},
            {QStringLiteral("EUR"), QStringLiteral("1"), QStringLiteral("33,5"), QStringLiteral("b")},
            {QStringLiteral("USD"), QStringLiteral("1"), QStringLiteral("30,25"), QStringLiteral("c")}};
        const TXMLValCursType document =
            rates::readRatesDocument(ratesdocs::cbr("02.03.2002", entries), RateSource::CentralBankOfRussia);
        QCOMPARE(summary(document), (QStringList{"EUR 1 33.5", "USD 1 30.25"}));
        QCOMPARE(document.Rejected,
                 QStringList{QStringLiteral("Не корректный номинал: ") + nominal + QStringLiteral(" (JPY)")});
    }

    void refusesMalformedDocuments_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<RatesError::Kind>("kind");
        QTest::addColumn<QString>("fragment");

        // Failed stands for a document that can't be read properly, NoRates for well-formed XML
        // that doesn't hold enough rates.
        const auto failed = RatesError::Kind::Failed;
        const auto noRates = RatesError::Kind::NoRates;
        // A single entry is too few, and the message quotes the number found.
        QTest::newRow("one Valute") << wrap(kValute) << noRates
                                    << QStringLiteral("Записей о курсах в документе: 1");
        // The date is missing as well, but the kind is NoRates: too few entries are reported ahead
        // of a missing date. With two entries the missing date gives Failed, as in the "no date"
        // row.
        QTest::newRow("no Valute, no date") << QByteArray("<ValCurs/>") << noRates << QStringLiteral(": 0");
        // This page is well-formed, so it gets as far as the check of the root element. The HTML
        // page with a DOCTYPE further down fails earlier and with the other kind.
        QTest::newRow("another root") << QByteArray("<html><body>Вход в сеть</body></html>") << noRates
                                      << QStringLiteral("корневой элемент <html>, ожидается <ValCurs>");
        QTest::newRow("empty answer")
            << QByteArray() << failed << QStringLiteral("не является корректным документом XML");
        QTest::newRow("HTML page") << QByteArray("<!DOCTYPE html><html><p>Сервис недоступен<br></html>")
                                   << failed << QStringLiteral("DOCTYPE");
        QTest::newRow("plain text") << QByteArray("Service unavailable") << failed
                                    << QStringLiteral("не является корректным документом XML");
        // The first 200 bytes end inside the first Valute, so neither it nor the root is closed.
        QTest::newRow("cut off") << wrap(kValute + kValute).left(200) << failed
                                 << QStringLiteral("не является корректным документом XML");
        // Two good entries follow and the entity isn't used by them, so it is the DOCTYPE alone
        // that gets the document refused.
        QTest::newRow("DOCTYPE with an entity")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE ValCurs [<!ENTITY usd \"30,9436\">]>"
                          "<ValCurs Date=\"02.03.2002\">" +
                          kValute + kValute + "</ValCurs>")
            << failed << QStringLiteral("DOCTYPE");
        QTest::newRow("external entity")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE ValCurs SYSTEM \"file:///etc/passwd\">"
                          "<ValCurs Date=\"02.03.2002\">" +
                          kValute + kValute + "</ValCurs>")
            << failed << QStringLiteral("DOCTYPE");
        // Without a DOCTYPE nothing can declare the entity, so this is an ordinary XML error.
        QTest::newRow("undeclared entity")
            << wrap(kValute + kValute + "<Valute><Value>&usd;</Value></Valute>") << failed
            << QStringLiteral("не является корректным документом XML");
        // Child elements are refused inside a field that is read, and this fails the whole
        // document, not just the entry. Inside an unknown element such as Extra they do no harm.
        QTest::newRow("element inside a value")
            << wrap(kValute +
                    "<Valute><CharCode>EUR</CharCode><Nominal>1</Nominal><Value><b>1</b></Value></Valute>")
            << failed << QStringLiteral("не должен содержать вложенных элементов");
        // The shape is right but February has no 31st, so the date must be checked against the
        // calendar too.
        QTest::newRow("impossible date") << wrap(kValute + kValute, "31.02.2002") << failed
                                         << QStringLiteral("Не удалось прочитать дату курсов: 31.02.2002");
        QTest::newRow("two-digit year")
            << wrap(kValute + kValute, "02.03.02") << failed << QStringLiteral("дату курсов: 02.03.02");
        // The separator may vary, as 2/3/2002 shows, but the order must be day, month, four-digit
        // year.
        QTest::newRow("date in another order")
            << wrap(kValute + kValute, "2002-03-02") << failed << QStringLiteral("дату курсов: 2002-03-02");
        QTest::newRow("no date") << QByteArray("<ValCurs>" + kValute + kValute + "</ValCurs>") << failed
                                 << QStringLiteral("не указана дата");
        // There are no entries here either, yet the kind is Failed, so the encoding is dealt with
        // before entries are counted.
        QTest::newRow("unknown encoding")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-no-such\"?><ValCurs/>") << failed
            << QStringLiteral("Неизвестная кодировка документа: x-no-such");
        // Only the declaration is swapped; the Cyrillic bytes stay in windows-1251 and aren't
        // valid UTF-8. The document must be refused, not read with replacement characters in the
        // names.
        QTest::newRow("windows-1251 bytes declared as UTF-8")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + withoutProlog(ratesdocs::cbrDay())
            << failed << QStringLiteral("UTF-8");
    }

    void refusesMalformedDocuments()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(RatesError::Kind, kind);
        QFETCH(QString, fragment);

        try {
            const TXMLValCursType document = rates::readRatesDocument(bytes, RateSource::CentralBankOfRussia);
            // Reading without an exception is the failure here, and the entry count helps to see
            // what was accepted.
            QFAIL(qPrintable(QStringLiteral("read %1 entries").arg(document.count())));
        } catch (const RatesError &error) {
            QCOMPARE(error.kind(), kind);
            // Only a fragment is compared, since the detail may hold more text around it; the full
            // detail is printed on a mismatch.
            QVERIFY2(error.detail().contains(fragment), qPrintable(error.detail()));
        }
    }

    void userMessages()
    {
        // The NoRates text doesn't show the detail, here "x", while Failed adds it on a line of
        // its own.
        QCOMPARE(RatesError(RatesError::Kind::NoRates, QStringLiteral("x")).userMessage(),
                 QStringLiteral("Данные курсов отсутствуют! Проверьте соединение с Интернет!"));
        QCOMPARE(RatesError(RatesError::Kind::Failed, QStringLiteral("Сервер не ответил.")).userMessage(),
                 QStringLiteral(
                     "Ошибка получения данных! Проверьте соединение с Интернет!\nКод ошибки:\nСервер не "
                     "ответил."));
    }

    // The element names come from the source description, not from the code.
    void readsWithTheGivenNames()
    {
        // Start from the usual names and change four of them. Nominal and Value keep theirs, so
        // the document below mixes both sets.
        TXML_Param names = rates::documentNames(RateSource::CentralBankOfRussia, {});
        names.ValCurs = QStringLiteral("Rates");
        names.Valute = QStringLiteral("Currency");
        names.CharCode = QStringLiteral("Code");
        names.Date = QStringLiteral("On");
        // The second entry uses the usual names Valute and CharCode. It is a decoy: once the names
        // are changed it must count as an unknown element.
        const QByteArray bytes =
            "<Rates On=\"01.01.2024\">"
            "<Currency><Code>USD</Code><Nominal>1</Nominal><Value>90.5</Value></Currency>"
            "<Valute><CharCode>EUR</CharCode><Nominal>1</Nominal><Value>99.1</Value></Valute>"
            "</Rates>";
        // GetValCurs takes the decimal separator directly and accepts a single entry; the minimum
        // of two applies only through readRatesDocument.
        const TXMLValCursType document = GetValCurs(bytes, names, QLatin1Char('.'));
        QCOMPARE(document.Date, QDate(2024, 1, 1));
        QCOMPARE(summary(document), QStringList{"USD 1 90.5"});
    }
};

LEDGORA_TEST(TestXmlDaily)
#include "tst_xml_daily.moc"
