/*
 * Checks the QIF import from its small parsers up to whole files: date order and dates, amounts,
 * categories, then the rows, identifiers and errors that a complete text yields. Most table-driven
 * tests take their cases from a slot with the same name plus "_data", which Qt Test runs first.
 * Whole-file tests build a text, pass it through ParseQifText and compare the resulting rows as
 * flat strings; the byte-level ones go through DecodeOutsideText before that. Expected article and
 * account names are Russian literals, so a change to the importer's fallback wording breaks them
 * too.
 */
#include "ImportTableRules.h"
#include "Importqifbcb.h"
#include "IniFile.h"
#include "TestRegistry.h"

#include <QtTest>

using namespace exchange;

namespace {

// Joins the lines with newlines and ends the last one too, so lines({"a", "b"}) gives "a\nb\n" and
// the closing "^" of a record is always a finished line. The literals are decoded as UTF-8 because
// many of them hold Cyrillic.
QString lines(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *line : list)
        out << QString::fromUtf8(line);
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Fixture A: an account header, then transactions in mdy with two-digit
// years after an apostrophe, a zero record, a split and a transfer.
QString fixtureA()
{
    // Six records follow the account block, but only five rows are expected from them, since the
    // T0.00 record gives none. The dates mix padded and unpadded numbers and a blank after the
    // slash, and the 15 in the first one can only be a day.
    return lines({"!Account",
                  "NТекущий счет",
                  "TBank",
                  "^",
                  "!Type:Bank",
                  "D01/15'04",
                  "T-1,234.56",
                  "PСупермаркет",
                  "MПродукты на неделю",
                  "LFood:Groceries/Trip",
                  "^",
                  "D1/16'04",
                  "U2,500.00",
                  "T2,500.00",
                  "LSalary",
                  "AИванов И.И.",
                  "AМосква [офис]",
                  "^",
                  "D1/20'04",
                  "T-40.00",
                  "Mcash",
                  "^",
                  "D2/ 3'04",
                  "T0.00",
                  "LFood",
                  "^",
                  "D2/ 4'04",
                  "T-300.00",
                  "LHouse:Repairs:Paint",
                  "SHouse:Repairs:Paint",
                  "EКраска",
                  "$-200.00",
                  "SHouse:Tools",
                  "$-100.00",
                  "^",
                  "D2/ 5'04",
                  "T-75.00",
                  "L[Savings]",
                  "^"});
}

// Flattens a row to date, article, account, project, client, income, expense and memo, in that
// order; every expected string in the tests below relies on it. Currency and opId are left out, so
// tests that care about them must check them separately.
QString rowText(const ImportRow &r)
{
    // Only the day is kept from the row's date and time. Two fixed decimals make an empty side
    // print as "0.00", so an expense of 40 reads "0.00|40.00".
    return QStringList{r.date.date().toString(Qt::ISODate),
                       r.article,
                       r.account,
                       r.project,
                       r.client,
                       QString::number(r.incom, 'f', 2),
                       QString::number(r.expense, 'f', 2),
                       r.memo}
        .join(QLatin1Char('|'));
}

// Comparing string lists lets a failing QCOMPARE show the first differing row as readable text.
QStringList rowTexts(const QList<ImportRow> &rows)
{
    QStringList out;
    for (const ImportRow &r : rows)
        out << rowText(r);
    return out;
}

} // namespace

class TestQif : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each case gives the date lines of a file, the order to be detected, and the dates its first
    // and last lines must then parse to.
    void dates_data()
    {
        QTest::addColumn<QStringList>("dateLines");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        // The 15 cannot be a month, so one line is enough to settle the order for the other, where
        // 2/3 alone would be open.
        QTest::newRow("mdy, four-digit year")
            << QStringList{"D1/15/2004", "D2/3/2004"} << "mdy" << QDate(2004, 1, 15) << QDate(2004, 2, 3);
        QTest::newRow("apostrophe, two-digit year")
            << QStringList{"D01/15'04", "D2/ 3'04"} << "mdy" << QDate(2004, 1, 15) << QDate(2004, 2, 3);
        // Two-digit years fall in the 2000s here, 20 becoming 2020, while 99 in the last case
        // becomes 1999.
        QTest::newRow("dd.mm.yy in the 2020s")
            << QStringList{"D05.01.20", "D15.01.20"} << "dmy" << QDate(2020, 1, 5) << QDate(2020, 1, 15);
        // With no number above 12 the separator decides: dots mean day first, and in the next case
        // an apostrophe before the year means month first.
        QTest::newRow("every day up to 12, dots")
            << QStringList{"D01.02.2024", "D03.04.2024"} << "dmy" << QDate(2024, 2, 1) << QDate(2024, 4, 3);
        QTest::newRow("every day up to 12, apostrophe")
            << QStringList{"D1/2'24", "D3/4'24"} << "mdy" << QDate(2024, 1, 2) << QDate(2024, 3, 4);
        // Slashes with no day above 12: the order under which the records
        // run forward in time; 03/04 then 04/03 is March, then April.
        QTest::newRow("every day up to 12, slashes, months first")
            << QStringList{"D03/04/2026", "D04/03/2026"} << "mdy" << QDate(2026, 3, 4) << QDate(2026, 4, 3);
        // Read day first these are 4 March and 3 April, which run forward; read month first they
        // would be 3 April and then 4 March, which run backward.
        QTest::newRow("every day up to 12, slashes, days first")
            << QStringList{"D04/03/2026", "D03/04/2026"} << "dmy" << QDate(2026, 3, 4) << QDate(2026, 4, 3);
        QTest::newRow("iso") << QStringList{"D2004-01-05", "D2004-01-15"} << "ymd" << QDate(2004, 1, 5)
                             << QDate(2004, 1, 15);
        QTest::newRow("iso, small days")
            << QStringList{"D2004-01-05", "D2004-02-06"} << "ymd" << QDate(2004, 1, 5) << QDate(2004, 2, 6);
        // A three-digit year counts from 1900, so 104 gives 2004. With a single line, first and
        // last are the same date.
        QTest::newRow("years since 1900")
            << QStringList{"D1/15/104"} << "mdy" << QDate(2004, 1, 15) << QDate(2004, 1, 15);
        QTest::newRow("1990s") << QStringList{"D31.12.99"} << "dmy" << QDate(1999, 12, 31)
                               << QDate(1999, 12, 31);
    }
    void dates()
    {
        QFETCH(QStringList, dateLines);
        QFETCH(QString, order);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        // Detection looks at the lines of a whole file, so the type header goes in front of the
        // date lines.
        QStringList file{QStringLiteral("!Type:Bank")};
        file << dateLines;
        QCOMPARE(DetectQifDateOrder(file), order);
        // Parsing is given the expected order, not the detected one, so these two checks test
        // ParseQifDate on its own.
        QCOMPARE(ParseQifDate(dateLines.first(), order), first);
        QCOMPARE(ParseQifDate(dateLines.last(), order), last);
    }

    // Where neither the numbers nor the record order tell day from month,
    // the file is read day first and the user is told so; where they do,
    // nothing is said.
    void theUserIsToldAnUndecidedDateOrder()
    {
        QifReading reading;
        // Day first gives 3 April and 5 June, month first gives 4 March and 6 May; both run
        // forward, so the record order cannot decide.
        const QList<ImportRow> rows = ParseQifText(
            lines({"!Type:Bank", "D03/04/2026", "T-1", "^", "D05/06/2026", "T-2", "^"}), &reading);
        QCOMPARE(rows.first().date.date(), QDate(2026, 4, 3));
        QVERIFY(reading.orderUndecided);
        QVERIFY2(QifDateOrderNote(reading).contains(QStringLiteral("\"день/месяц/год\"")),
                 qPrintable(QifDateOrderNote(reading)));
        // The 15 in the second date settles the order. The same reading object is passed again, so
        // the parser must also clear the flag left by the first call.
        ParseQifText(lines({"!Type:Bank", "D03/04/2026", "T-1", "^", "D15/04/2026", "T-2", "^"}), &reading);
        QVERIFY(!reading.orderUndecided);
        QVERIFY(QifDateOrderNote(reading).isEmpty());
    }

    // Covers single dates apart from any file: the order pattern one date suggests, and the dates
    // that must come back invalid instead of being rolled over to a nearby day.
    void classify()
    {
        QCOMPARE(ClassifyQifDate(QStringLiteral("1/15'04")), QStringLiteral("mdy"));
        // Without a year nothing is settled and all three places stay "x".
        QCOMPARE(ClassifyQifDate(QStringLiteral("1/15")), QStringLiteral("xxx"));
        // One ISO date with small numbers leaves its last place as "x", although
        // DetectQifDateOrder returns the full "ymd" for files of such dates.
        QCOMPARE(ClassifyQifDate(QStringLiteral("2004-01-05")), QStringLiteral("ymx"));
        // Month 13 and day 32 are both out of range; the next line has a day that is in range but
        // missing from February, and the one after has no year.
        QVERIFY(!ParseQifDate(QStringLiteral("D13/32/2004"), QStringLiteral("mdy")).isValid());
        QVERIFY(!ParseQifDate(QStringLiteral("D2/30/2004"), QStringLiteral("mdy")).isValid());
        QVERIFY(!ParseQifDate(QStringLiteral("D1/15"), QStringLiteral("mdy")).isValid());
        // A year of five digits or more is no date; leading zeros count as digits.
        QVERIFY(!ParseQifDate(QStringLiteral("D1/15/20040"), QStringLiteral("mdy")).isValid());
        QVERIFY(!ParseQifDate(QStringLiteral("D1/15/1234567"), QStringLiteral("mdy")).isValid());
        // Blanks around and after the tag, a lower-case tag and padded day and month are accepted;
        // only the year is held to four digits.
        QCOMPARE(ParseQifDate(QStringLiteral(" d 0001.0002.2004 "), QStringLiteral("dmy")),
                 QDate(2004, 2, 1));
        // Classifying is looser than parsing: the six-digit last part still counts as the year,
        // and 13 in the middle must be the day.
        QCOMPARE(ClassifyQifDate(QStringLiteral("05.13.000004")), QStringLiteral("mdy"));
    }

    // The last point or comma is the decimal mark and earlier ones are dropped, except that a lone
    // mark followed by three digits separates thousands.
    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("thousands and point") << "-1,234.56" << -1234.56;
        QTest::newRow("whole") << "-1500" << -1500.0;
        QTest::newRow("one decimal") << "-12.5" << -12.5;
        QTest::newRow("small whole") << "50" << 50.0;
        QTest::newRow("single digit") << "-5" << -5.0;
        QTest::newRow("1.5") << "1.5" << 1.5;
        QTest::newRow("european") << "1.234,56" << 1234.56;
        // The counterpart of "1.5" above: one mark with three digits after it gives 1234, not
        // 1.234.
        QTest::newRow("three digits are thousands") << "1,234" << 1234.0;
        QTest::newRow("blanks and apostrophes") << "1 234'567.8" << 1234567.8;
        QTest::newRow("plus") << "+7.05" << 7.05;
        // The first point is dropped and the last kept, giving 12.3; in the next case "1.,23"
        // loses its point and keeps the comma, giving 1.23.
        QTest::newRow("only the last mark is decimal") << "1.2.3" << 12.3;
        QTest::newRow("marks side by side") << "1.,23" << 1.23;
        QTest::newRow("no whole part") << ",5" << 0.5;
    }
    void amounts()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        const std::optional<double> parsed = ParseQifAmount(text);
        // Must come before the dereference: QVERIFY leaves the function on failure, so an empty
        // optional is never read.
        QVERIFY(parsed);
        QCOMPARE(*parsed, value);
    }
    void notAmounts()
    {
        // Text without digits, a lone sign, and digits mixed with letters must give no value, not
        // zero or the part that could be read. "CCard" is what a TCCard line of an account block
        // leaves after its tag.
        for (const char *text : {"", "CCard", "-", "12a4", "1.2.3x"})
            QVERIFY2(!ParseQifAmount(QString::fromLatin1(text)), text);
    }

    // The part after the slash is the class and becomes the project; the rest is the article.
    void categories_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("article");
        QTest::addColumn<QString>("project");
        QTest::newRow("with class") << "Food:Groceries/Trip"
                                    << "Food:Groceries"
                                    << "Trip";
        // With three levels the first is dropped, while two levels such as "Food:Groceries" are
        // kept whole.
        QTest::newRow("three levels") << "House:Repairs:Paint"
                                      << "Repairs:Paint"
                                      << "";
        QTest::newRow("transfer") << "[Savings]"
                                  << "[Savings]"
                                  << "";
        // Empty levels count as levels: the empty first one goes with its colon, and ":Paint"
        // remains.
        QTest::newRow("empty levels") << "::Paint"
                                      << ":Paint"
                                      << "";
        QTest::newRow("plain") << "Salary"
                               << "Salary"
                               << "";
        QTest::newRow("cyrillic with class") << "Продукты:Хлеб/Отпуск"
                                             << "Продукты:Хлеб"
                                             << "Отпуск";
        // An article is cut to 129 characters.
        QTest::newRow("long") << QString(200, QLatin1Char('a')) << QString(129, QLatin1Char('a')) << "";
    }
    void categories()
    {
        QFETCH(QString, text);
        QFETCH(QString, article);
        QFETCH(QString, project);
        QString cls;
        // The article is returned and the class is written through the second argument, so this
        // call has to come before the check of cls.
        QCOMPARE(SplitQifCategory(text, cls), article);
        QCOMPARE(cls, project);
    }

    void fixtureAGivesItsRows()
    {
        const QList<ImportRow> rows = ParseQifText(fixtureA());
        // The 2004-02-03 record is absent because its amount is zero. The split gives one row with
        // its total of 300.00 and the memo of its E line, not a row for each part. In the second
        // row the first address line becomes the client.
        const QStringList expected{
            "2004-01-15|Food:Groceries|Текущий счет|Trip|Супермаркет|0.00|1234.56|Продукты на неделю",
            "2004-01-16|Salary|Текущий счет||Иванов И.И.|2500.00|0.00|",
            "2004-01-20|Статья не определена|Текущий счет|||0.00|40.00|cash",
            "2004-02-04|Составной платеж|Текущий счет|||0.00|300.00|Краска",
            "2004-02-05|[Savings]|Текущий счет|||0.00|75.00|"};
        QCOMPARE(rowTexts(rows), expected);
        for (const ImportRow &row : rows) {
            QVERIFY(row.currency.isEmpty());
            // The "QIF" prefix and 29 hexadecimal digits make 32 characters.
            QCOMPARE(row.opId.size(), 32);
        }
    }

    void identifiersAreStableAndApart()
    {
        // The record is used twice in each text: equal records must differ from each other by
        // their count, yet get the same identifiers when the text is read again.
        const QString record = QStringLiteral("D1/2'24\nT-5\nPКафе\n^\n");
        const QList<ImportRow> a = ParseQifText(QStringLiteral("!Type:Bank\n") + record + record);
        const QList<ImportRow> b = ParseQifText(QStringLiteral("!Type:Bank\n") + record + record);
        QCOMPARE(a.size(), 2);
        QVERIFY(a.at(0).opId != a.at(1).opId);
        QCOMPARE(a.at(0).opId, b.at(0).opId);
        QCOMPARE(a.at(1).opId, b.at(1).opId);
        // The identifier is what earlier versions wrote (a digest of the
        // record's account, moment, amount, payee, address, memo, category
        // and number, and its count), or a file imported then goes in again.
        const QString known =
            QStringLiteral("D01.02.2024\nT-1 000,50\nPАптека\nMлекарства\nLЗдоровье\nN17\n^\n");
        const QList<ImportRow> c =
            ParseQifText(QStringLiteral("!Account\nNКарта\nTBank\n^\n!Type:Bank\n") + known + known);
        QCOMPARE(c.size(), 2);
        // Fixed values catch a change in the digest that comparing two fresh readings would miss,
        // since both readings would change alike.
        QCOMPARE(c.at(0).opId, QStringLiteral("QIF6c9c50c8b86f33a404d40f8dbd625"));
        QCOMPARE(c.at(1).opId, QStringLiteral("QIF091437126974717db9968f39144c8"));
    }

    void contentKeysDigestTheFieldsAndTheirCount_data()
    {
        QTest::addColumn<QStringList>("fields");
        // The two halves of a UTF-16 surrogate pair: together they encode one character, alone
        // they have no valid UTF-8 form.
        const QChar high(char16_t(0xD83D));
        const QChar low(char16_t(0xDE00));
        QTest::newRow("latin") << QStringList{QStringLiteral("Card"), QStringLiteral("-5.00")};
        QTest::newRow("cyrillic and empty fields")
            << QStringList{QString(), QStringLiteral("Кафе «Ёлка»"), QString(), QStringLiteral("№ 7")};
        QTest::newRow("a pair of halves")
            << QStringList{QStringLiteral("a") + high + low + QStringLiteral("b")};
        // Lone halves are written as "?", and fields are written each on
        // its own: a high half ending one field pairs with nothing.
        QTest::newRow("a high half ends a field")
            << QStringList{QStringLiteral("x") + high, QString(low) + "y"};
        // Low before high is never a pair, so both fields must come out as "?".
        QTest::newRow("a lone low half") << QStringList{QString(low), QString(high)};
        // These fields contain the separator characters themselves, which must go into the digest
        // unchanged.
        QTest::newRow("control characters") << QStringList{QStringLiteral("\x1F\x1E"), QStringLiteral("\t")};
    }

    void contentKeysDigestTheFieldsAndTheirCount()
    {
        // The key stored for a row without an identifier: its fields joined
        // by a unit separator in UTF-8, a record separator and the row's
        // count among equal rows, digested; a key once stored must come out
        // the same, or the row goes into the book a second time.
        QFETCH(QStringList, fields);
        // One object serves both rounds because it keeps the counts: the same fields give count 1
        // the first time and 2 the second.
        ContentKeys keys(QStringLiteral("P"));
        for (int count = 1; count <= 2; ++count) {
            // The views do not own their text; the fetched list has to outlive them.
            QList<QStringView> views(fields.cbegin(), fields.cend());
            QString key;
            // Each call spells out its braced list, so the number of fields is fixed in the
            // source. Data rows must have one, two or four fields; another number needs its own
            // case here.
            switch (views.size()) {
            case 1:
                key = keys.next({views[0]});
                break;
            case 2:
                key = keys.next({views[0], views[1]});
                break;
            default:
                key = keys.next({views[0], views[1], views[2], views[3]});
                break;
            }
            // For the latin case this is "Card", 0x1F, "-5.00", 0x1E and then "1" or "2", built
            // independently of ContentKeys.
            const QByteArray text = fields.join(QChar(0x1F)).toUtf8() + '\x1E' + QByteArray::number(count);
            QCOMPARE(key, QStringLiteral("P") +
                              QString::fromLatin1(
                                  QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().left(29)));
        }
    }

    // Small whole files, each showing one habit of real exports, with the rows they must give.
    // Where no category or account is known, the rows carry the Russian fallback names.
    void realFilesReadSoundly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("bank type first, no categories")
            << lines({"!Type:Bank", "D03.02.2024", "T-100", "PАптека", "^", "D04.02.2024", "T200", "PИванов",
                      "^"})
            << QStringList{"2024-02-03|Статья не определена|Счет не определен||Аптека|0.00|100.00|",
                           "2024-02-04|Статья не определена|Счет не определен||Иванов|200.00|0.00|"};
        // The N line holds the record's number and does not show up in the row text.
        QTest::newRow("fields in any order")
            << lines(
                   {"!Type:Bank", "D03.02.2024", "T-100", "N101", "PАптека", "MЛекарства", "LЗдоровье", "^"})
            << QStringList{"2024-02-03|Здоровье|Счет не определен||Аптека|0.00|100.00|Лекарства"};
        // Inside an account block T is the account type and L the credit limit, so neither may be
        // read as an amount or a category. Visa applies from there on; the earlier row keeps the
        // unknown account.
        QTest::newRow("account block with a credit limit, later in the file")
            << lines({"!Type:Bank", "D03.02.2024", "T-1", "^", "!Account", "NVisa", "TCCard", "L5,000.00",
                      "^", "!Type:CCard", "D04.02.2024", "T-2", "^"})
            << QStringList{"2024-02-03|Статья не определена|Счет не определен|||0.00|1.00|",
                           "2024-02-04|Статья не определена|Visa|||0.00|2.00|"};
        // The opening record has a zero amount and gives no row, but its bracketed category
        // becomes the account of the rows after it.
        QTest::newRow("opening balance names the account")
            << lines({"!Type:CCard", "D01.02.2024", "T0", "POpening Balance", "L[Карта]", "^", "D05.02.2024",
                      "T-3", "^"})
            << QStringList{"2024-02-05|Статья не определена|Карта|||0.00|3.00|"};
        // The N and T lines of the list belong to no transaction; read as one, "TStock" would be
        // an amount without digits.
        QTest::newRow("security list skipped")
            << lines({"!Type:Security", "NStock", "TStock", "^", "!Type:Bank", "D05.02.2024", "T-3", "^"})
            << QStringList{"2024-02-05|Статья не определена|Счет не определен|||0.00|3.00|"};
        // Of the two names the last one stays in force, so the first transaction without a class
        // gets ProjectY.
        QTest::newRow("a class list sets the running project")
            << lines({"!Type:Class", "NProjectX", "^", "NProjectY", "^", "!Type:Bank", "D05.02.2024", "T-3",
                      "^"})
            << QStringList{"2024-02-05|Статья не определена|Счет не определен|ProjectY||0.00|3.00|"};
        // The first address line becomes the client, with its bracketed end cut off; the payee is
        // used only when the record has no address.
        QTest::newRow("the address wins over the payee")
            << lines({"!Type:Bank", "D05.02.2024", "T-3", "AУл. Ленина [дом]", "PМагазин", "^", "D06.02.2024",
                      "T-4", "AУл. Ленина [дом]", "AМосква", "^", "D07.02.2024", "T-5", "PКафе", "^"})
            << QStringList{"2024-02-05|Статья не определена|Счет не определен||Ул. Ленина|0.00|3.00|",
                           "2024-02-06|Статья не определена|Счет не определен||Ул. Ленина|0.00|4.00|",
                           "2024-02-07|Статья не определена|Счет не определен||Кафе|0.00|5.00|"};
        // The date and the class carry to the next record; a category
        // without a class ends the project.
        QTest::newRow("project and date carry")
            << lines({"!Type:Bank", "D05.02.2024", "T-3", "LFood/Trip", "^", "T-4", "^", "T-5", "LFood", "^"})
            << QStringList{"2024-02-05|Food|Счет не определен|Trip||0.00|3.00|",
                           "2024-02-05|Статья не определена|Счет не определен|Trip||0.00|4.00|",
                           "2024-02-05|Food|Счет не определен|||0.00|5.00|"};
        // A first record that moves money to another account is a
        // transfer, not the opening balance: its 500.00 stays, and the
        // account of the rows stays unknown.
        QTest::newRow("first record a transfer, bank")
            << lines({"!Type:Bank", "D05.02.2026", "T-500.00", "PПеревод", "L[Savings]", "^", "D06.02.2026",
                      "T-3", "^"})
            << QStringList{"2026-02-05|[Savings]|Счет не определен||Перевод|0.00|500.00|",
                           "2026-02-06|Статья не определена|Счет не определен|||0.00|3.00|"};
        // The positive amount lands in the income column, and without a payee or address the
        // client stays empty.
        QTest::newRow("first record a transfer, card, no payee")
            << lines({"!Type:CCard", "D05.02.2026", "T500.00", "L[Savings]", "^"})
            << QStringList{"2026-02-05|[Savings]|Счет не определен|||500.00|0.00|"};
    }
    void realFilesReadSoundly()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(rowTexts(ParseQifText(text)), expected);
    }

    void brokenFilesAreRefusedWithTheirLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("where");
        // Read month first this is 30 February, read day first it is month 30; no order makes it a
        // date.
        QTest::newRow("impossible date") << QByteArray("!Type:Bank\nD02.30.2024\nT-1\n^\n") << "строка 2";
        QTest::newRow("record before any date") << QByteArray("!Type:Bank\nT-2\nPX\n^\n") << "строка 2";
        QTest::newRow("amount without digits")
            << QByteArray("!Type:Bank\nD01.02.2024\nTabc\n^\n") << "строка 3";
        // The first record is complete, yet the whole text is refused; a file cut short must not
        // be imported in part.
        QTest::newRow("cut inside an amount")
            << QByteArray("!Type:Bank\nD01.02.2024\nT-1\n^\nD02.02.2024\nT-") << "строка 6";
        // The length of 18 is given because the data contains a zero byte, at which a plain C
        // string would end after 14 bytes.
        QTest::newRow("binary") << QByteArray("!Type:Bank\nD01\0\x01\x02\xff", 18) << "не является текстовым";
    }
    void brokenFilesAreRefusedWithTheirLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, where);
        // Decoding and parsing share the try block since either may refuse the bytes: the binary
        // case is reported as not being text, the others by line.
        try {
            ParseQifText(DecodeOutsideText(bytes));
            QFAIL("a broken file was read");
        } catch (const ExchangeError &error) {
            QVERIFY2(error.message().contains(where), qPrintable(error.message()));
        }
    }

    // The same Cyrillic fixture must give equal rows from Windows-1251, from UTF-8 and from UTF-8
    // with a byte order mark. Whole rows are compared here, not their flattened text.
    void windows1251ReadsAsUtf8()
    {
        const QString text = fixtureA();
        QCOMPARE(ParseQifText(DecodeOutsideText(ini::toWindows1251(text))),
                 ParseQifText(DecodeOutsideText(text.toUtf8())));
        // The three mark bytes must be gone before parsing, or they would stand in front of
        // "!Account" on the first line.
        QCOMPARE(ParseQifText(DecodeOutsideText(QByteArray("\xEF\xBB\xBF") + text.toUtf8())),
                 ParseQifText(text));
    }
};

// Q_OBJECT is used in a .cpp file, so the moc include below is needed and has to follow the class
// definition.
LEDGORA_TEST(TestQif)
#include "tst_qif.moc"
