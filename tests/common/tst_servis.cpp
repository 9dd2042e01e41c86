// Shared helpers: rounding, number texts, date conditions run in SQLite, date
// arithmetic, Russian dates, the safe copy, the scrambler and the solver.
#include "Catalogue.h"
#include "Database.h"
#include "Languageconst.h"
#include "ScriptedPrompt.h"
#include "Servis.h"
#include "TestRegistry.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <stdexcept>
#include <sys/resource.h>
#include <vector>

namespace {

// The marker text keeps a file that cannot be opened apart from an empty one, so a comparison
// shows which of them happened.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Opening for writing empties an existing file, and the bytes reach the disk when f is destroyed.
// A failed QVERIFY returns from this helper alone, not from the test that called it.
void writeServisFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Where a block's address goes, so that the compiler keeps the block.
char *volatile escapedBlock = nullptr;

// The pages the system handed out (faults) while a block of `bytes` was
// taken, filled and dropped.
long faultsOfABlock(size_t bytes)
{
    // The counter covers the whole process since its start, so the cost of the block is the
    // difference between two readings.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    {
        // Filling with 1 touches every page. The inner scope frees the block before the second
        // reading, so its release is counted too.
        std::vector<char> block(bytes, 1);
        escapedBlock = block.data();
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    return after.ru_minflt - before.ru_minflt;
}

} // namespace

// Checks the shared helpers one by one, mostly through tables of inputs and expected results. Most
// of them are pure functions; the others need surroundings that the tests build, such as a
// temporary folder, an SQLite file or a scripted prompt. The file copy is tested both for its
// result and for what it leaves on disk. Text table captions are expected in Russian, so the tests
// rely on that language being the active default.
class TestServis : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A block of a million rows' worth dropped and taken again comes back
    // from the heap, not page by page from the system: 16 MB anew would be
    // some 4,000 faults.
    void largeBlocksAreReused()
    {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer replaces the allocator with its own, so the counts would say nothing
        // about glibc's heap there either.
        QSKIP("the blocks are glibc's own heap's");
#endif
        // The setting has to be in place before the first block is taken, because it decides how
        // that block is returned.
        KeepLargeBlocksForReuse();
        constexpr size_t Bytes = size_t(16) << 20;
        // The first round may fault on each page, so its count is dropped. The second should find
        // those pages in the heap; the limit of 100 leaves room for unrelated faults.
        faultsOfABlock(Bytes);
        const long faults = faultsOfABlock(Bytes);
        QVERIFY2(faults < 100, qPrintable(QString::number(faults)));
    }

    void roundDigitsRoundsHalfUp_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("digits");
        QTest::addColumn<double>("expected");
        QTest::newRow("2.5 at 0") << 2.5 << 0 << 3.0;
        // A half goes towards plus infinity, not away from zero, as floor(x + 0.5) does: -2.5 +
        // 0.5 is -2, whereas 2.5 + 0.5 is 3.
        QTest::newRow("-2.5 at 0 goes up") << -2.5 << 0 << -2.0;
        QTest::newRow("0.125 at 2") << 0.125 << 2 << 0.13;
        QTest::newRow("-0.125 at 2 goes up") << -0.125 << 2 << -0.12;
        // Negative digits round to the left of the point. At -2 the unit is 100: 12.345 hundreds
        // become 12, 12.5 become 13 and -12.5 become -12.
        QTest::newRow("1234.5 at -2") << 1234.5 << -2 << 1200.0;
        QTest::newRow("1250 at -2") << 1250.0 << -2 << 1300.0;
        QTest::newRow("-1250 at -2") << -1250.0 << -2 << -1200.0;
        QTest::newRow("money 10.999 at 2") << 10.999 << 2 << 11.0;
        // 1.005 is 1.00499999999999989... as a double: the formula gives 1.00.
        QTest::newRow("1.005 at 2") << 1.005 << 2 << 1.0;
        QTest::newRow("rate 74.56785 at 4") << 74.56785 << 4 << 74.5679;
        // Ten to the power 400 does not fit in a double, so the value has to come back unchanged
        // instead of as infinity or NaN.
        QTest::newRow("huge digits leave x") << 3.7 << 400 << 3.7;
    }

    void roundDigitsRoundsHalfUp()
    {
        QFETCH(double, x);
        QFETCH(int, digits);
        QFETCH(double, expected);
        // For doubles QCOMPARE allows a tiny relative difference, so the last binary digits of the
        // result do not matter.
        QCOMPARE(RoundDigits(x, digits), expected);
    }

    void roundDigitsKeepsNonFinite()
    {
        // NaN is not equal to itself, hence isnan(). The cast below is needed because INFINITY is
        // a float and QCOMPARE wants both sides of one type.
        QVERIFY(std::isnan(RoundDigits(std::nan(""), 2)));
        QCOMPARE(RoundDigits(INFINITY, 2), double(INFINITY));
    }

    void numberTexts()
    {
        // The text has six decimals, zeros included, and no separator between the thousands.
        QCOMPARE(FloatToPlainText(1.5), QStringLiteral("1.500000"));
        QCOMPARE(FloatToPlainText(-0.25), QStringLiteral("-0.250000"));
        QCOMPARE(FloatToPlainText(1234567.125), QStringLiteral("1234567.125000"));
        QCOMPARE(AbsValue(-3.5), 3.5);
        QCOMPARE(AbsValue(2.0), 2.0);
    }

    void strToFloatCommaReadsPointOrComma_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("valid");
        QTest::newRow("point") << "1234.56" << 1234.56 << true;
        QTest::newRow("comma") << "1234,56" << 1234.56 << true;
        QTest::newRow("whole") << "12" << 12.0 << true;
        QTest::newRow("negative") << "-0.5" << -0.5 << true;
        QTest::newRow("blanks") << " 7.25 " << 7.25 << true;
        // A second separator makes the text invalid; it is not read as a thousands mark.
        QTest::newRow("two points") << "1.234.56" << 0.0 << false;
        QTest::newRow("no number") << "abc" << 0.0 << false;
        // Empty text is refused like any other non-number, so callers that allow an empty field
        // must test for it first. The 0.0 in the invalid rows is not compared.
        QTest::newRow("empty") << "" << 0.0 << false;
    }

    void strToFloatCommaReadsPointOrComma()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QFETCH(bool, valid);
        if (valid)
            QCOMPARE(StrToFloatComma(text), expected);
        else
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, StrToFloatComma(text));
    }

    // The period condition keeps 31 March to the last minute and leaves out
    // 1 April, when both are stored in the store's own date forms.
    void dateRangeConditionsSelectThePeriod_data()
    {
        QTest::addColumn<bool>("dmy");
        QTest::addColumn<QString>("field");
        QTest::newRow("DateRangeFilter") << false << "Date_M";
        QTest::newRow("DateRangeFilterDMY") << true << "Date_M";
        QTest::newRow("qualified") << false << "Nopm.Date_M";
        QTest::newRow("qualified DMY") << true << "Nopm.Date_M";
    }

    void dateRangeConditionsSelectThePeriod()
    {
        QFETCH(bool, dmy);
        QFETCH(QString, field);
        QTemporaryDir dir;
        db::Catalogue catalogue;
        auto database = db::Database::openFile(dir.filePath(QStringLiteral("t.sqlite")), catalogue);
        database->exec(QStringLiteral("CREATE TABLE \"Nopm\" (\"Date_M\" TEXT)"));
        // Four of these days belong to the period: 1, 15 and 31 March and 31 March 23:59:59. As
        // text, "2006-03-31 23:59:59" sorts before "2006-04-01", and "2006-04-01 00:00:00" after
        // it. The last day has the right month in the wrong year.
        for (const char *day : {"2006-02-28", "2006-03-01", "2006-03-15 12:00:00", "2006-03-31",
                                "2006-03-31 23:59:59", "2006-04-01", "2006-04-01 00:00:00", "2007-03-10"})
            database->exec(QStringLiteral("INSERT INTO \"Nopm\" VALUES (?)"), {QString::fromLatin1(day)});

        const QDate from(2006, 3, 1), to(2006, 4, 1); // the day after the period's end
        const SqlCondition c = dmy ? DateRangeFilterDMY(from, to, field) : DateRangeFilter(from, to, field);
        // The dates travel as bound parameters and must not appear in the SQL text.
        QVERIFY(!c.condition.contains(QLatin1String("2006")));
        // The order matters because the placeholders are positional: both forms of the condition
        // name the start first and the end second.
        QCOMPARE(c.params, QVariantList({QVariant(from), QVariant(to)}));
        // Callers join the condition to others with AND, which the added "1=1" imitates; the
        // brackets around the condition keep it whole.
        const QVariant count = database->scalar(QStringLiteral("SELECT COUNT(*) FROM \"Nopm\" WHERE ") +
                                                    c.condition + QStringLiteral(" AND 1=1"),
                                                c.params);
        QCOMPARE(count.toInt(), 4);
    }

    void dateRangeRefusesAnythingButAFieldName()
    {
        QCOMPARE(
            DateRangeFilterDMY(QDate(2006, 3, 1), QDate(2006, 4, 1), QStringLiteral("PrvDate")).condition,
            QStringLiteral("(\"PrvDate\">=? AND \"PrvDate\"<?)"));
        // A qualified name is quoted part by part. Quoted as a whole, "Nopm.DATE_M" would be one
        // column name with a dot in it.
        QCOMPARE(
            DateRangeFilter(QDate(2006, 3, 1), QDate(2006, 4, 1), QStringLiteral("Nopm.DATE_M")).condition,
            QStringLiteral("(?<=\"Nopm\".\"DATE_M\" AND ?>\"Nopm\".\"DATE_M\")"));
        // A field name cannot be a bound parameter and goes into the SQL text itself, so whatever
        // is not a plain or qualified name must throw, an empty name included.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, DateRangeFilter(QDate(2006, 3, 1), QDate(2006, 4, 1),
                                                                        QStringLiteral("Date_M) OR (1=1")));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 DateRangeFilterDMY(QDate(2006, 3, 1), QDate(2006, 4, 1), QString()));
    }

    void monthStarts_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("next");
        QTest::addColumn<QDate>("previous");
        // The result is the first day of the neighbouring month, whatever day is given. So 31
        // March gives 1 February without a stop at a missing 31st, and 1 March gives 1 February
        // and 1 April, not itself.
        QTest::newRow("29 Feb 2008") << QDate(2008, 2, 29) << QDate(2008, 3, 1) << QDate(2008, 1, 1);
        QTest::newRow("31 Dec 2007") << QDate(2007, 12, 31) << QDate(2008, 1, 1) << QDate(2007, 11, 1);
        QTest::newRow("15 Jan 2008") << QDate(2008, 1, 15) << QDate(2008, 2, 1) << QDate(2007, 12, 1);
        QTest::newRow("31 Mar 2008") << QDate(2008, 3, 31) << QDate(2008, 4, 1) << QDate(2008, 2, 1);
        QTest::newRow("1 Mar 1900") << QDate(1900, 3, 1) << QDate(1900, 4, 1) << QDate(1900, 2, 1);
    }

    void monthStarts()
    {
        QFETCH(QDate, date);
        QFETCH(QDate, next);
        QFETCH(QDate, previous);
        QCOMPARE(NextMonthStart(date), next);
        QCOMPARE(PrevMonthStart(date), previous);
    }

    void calendarCounts_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("monthDays");
        QTest::addColumn<int>("quarterDays");
        QTest::addColumn<int>("yearDays");
        QTest::addColumn<QString>("quarter");
        // The first quarter has 31 + 29 + 31 = 91 days in a leap year and 90 otherwise. The others
        // do not vary: 91, 92 and 92.
        QTest::newRow("Feb 2008 leap") << QDate(2008, 2, 10) << 29 << 91 << 366 << "I";
        QTest::newRow("Mar 2007") << QDate(2007, 3, 31) << 31 << 90 << 365 << "I";
        // A century year is leap only when 400 divides it: 1900 and 2100 are not, 2000 is.
        QTest::newRow("Feb 1900 not leap") << QDate(1900, 2, 1) << 28 << 90 << 365 << "I";
        QTest::newRow("Feb 2000 leap") << QDate(2000, 2, 1) << 29 << 91 << 366 << "I";
        QTest::newRow("Feb 2100 not leap") << QDate(2100, 2, 28) << 28 << 90 << 365 << "I";
        QTest::newRow("Apr 2007") << QDate(2007, 4, 1) << 30 << 91 << 365 << "II";
        QTest::newRow("Jun 2008") << QDate(2008, 6, 30) << 30 << 91 << 366 << "II";
        QTest::newRow("Aug 2007") << QDate(2007, 8, 15) << 31 << 92 << 365 << "III";
        QTest::newRow("Sep 2007") << QDate(2007, 9, 30) << 30 << 92 << 365 << "III";
        QTest::newRow("Oct 2008") << QDate(2008, 10, 1) << 31 << 92 << 366 << "IV";
        QTest::newRow("Dec 2007") << QDate(2007, 12, 31) << 31 << 92 << 365 << "IV";
    }

    void calendarCounts()
    {
        QFETCH(QDate, date);
        QFETCH(int, monthDays);
        QFETCH(int, quarterDays);
        QFETCH(int, yearDays);
        QFETCH(QString, quarter);
        QCOMPARE(MonthDayCountOfDate(date), monthDays);
        QCOMPARE(QuarterDayCountOfDate(date), quarterDays);
        QCOMPARE(YearDayCountOfDate(date), yearDays);
        QCOMPARE(QuarterNumeral(date), quarter);
        QCOMPARE(YearIsLeap(date.year()), yearDays == 366);
    }

    void monthDayCountOutsideTheYear()
    {
        // A month outside 1 to 12 gives 0 days and no exception, so a caller that divides by the
        // result must check it.
        QCOMPARE(MonthDayCount(2008, 0), 0);
        QCOMPARE(MonthDayCount(2008, 13), 0);
        QCOMPARE(YearDayCount(1900), 365);
        QCOMPARE(YearDayCount(2000), 366);
    }

    void russianMonthsAndLongDates_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("longDate");
        // The month alone stands in the nominative, "январь", but in the long date in the
        // genitive, "января". The day has no leading zero.
        QTest::newRow("1 Jan 2007") << QDate(2007, 1, 1) << "январь"
                                    << "1 января 2007г.";
        QTest::newRow("5 Mar 2006") << QDate(2006, 3, 5) << "март"
                                    << "5 марта 2006г.";
        QTest::newRow("29 Feb 2008") << QDate(2008, 2, 29) << "февраль"
                                     << "29 февраля 2008г.";
        QTest::newRow("15 May 2010") << QDate(2010, 5, 15) << "май"
                                     << "15 мая 2010г.";
        QTest::newRow("31 Aug 1999") << QDate(1999, 8, 31) << "август"
                                     << "31 августа 1999г.";
        QTest::newRow("31 Dec 2009") << QDate(2009, 12, 31) << "декабрь"
                                     << "31 декабря 2009г.";
    }

    void russianMonthsAndLongDates()
    {
        QFETCH(QDate, date);
        QFETCH(QString, month);
        QFETCH(QString, longDate);
        // The text table's default language is "Russian".
        QCOMPARE(MonthName(date.month()), month);
        QCOMPARE(LongDateText(date), longDate);
        QCOMPARE(LongDateText(date, QStringLiteral("Russian")), longDate);
    }

    void otherLanguagesUseTheLocale()
    {
        // The default locale is shared by the whole process, so it is saved here and put back once
        // the locale-dependent checks are done.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(MonthName(3, QStringLiteral("English")), QStringLiteral("March"));
        // The language is compared with case.
        QCOMPARE(MonthName(3, QStringLiteral("russian")), QStringLiteral("March"));
        QCOMPARE(LongDateText(QDate(2007, 1, 1), QStringLiteral("English")),
                 QStringLiteral("Monday, January 1, 2007"));
        QLocale::setDefault(previous);
        // A month outside 1 to 12 gives an empty text in both the Russian and the locale branch.
        QCOMPARE(MonthName(13, QStringLiteral("Russian")), QString());
        QCOMPARE(MonthName(0, QStringLiteral("English")), QString());
    }

    void copyReplacesTheDestination()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("import.dat"));
        const QString target = dir.filePath(QStringLiteral("copy.dat"));
        QByteArray big(300000, 'x');
        // One byte that differs, well inside the content, would show up blocks copied out of
        // order, which a uniform filling would hide.
        big[12345] = 'y';
        writeServisFile(source, big);
        writeServisFile(target, "old and longer content that must go");
        ui::ScriptedPrompt prompt;
        QVERIFY(CopyFileWithMessages(source, target));
        QCOMPARE(readAll(target), big);
        // No answer was queued, since a copy that succeeds must not ask or report anything.
        QCOMPARE(prompt.count(), 0);
    }

    // Every failure reports its own message and leaves the old destination
    // (or no destination) exactly as it was.
    void failedCopyLeavesTheDestination_data()
    {
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<QString>("targetName");
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing source") << "missing.dat"
                                        << "target.dat" << true << " Ошибка чтения файла: %1";
        QTest::newRow("missing source, no target") << "missing.dat"
                                                   << "target.dat" << false << " Ошибка чтения файла: %1";
        QTest::newRow("source is a folder") << "folder"
                                            << "target.dat" << true << " Ошибка чтения файла: %1";
        QTest::newRow("target folder missing") << "source.dat"
                                               << "nowhere/target.dat" << false << " Ошибка записи файла: %2";
    }

    void failedCopyLeavesTheDestination()
    {
        QFETCH(QString, sourceName);
        QFETCH(QString, targetName);
        QFETCH(bool, targetExists);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // The folder serves the row whose source cannot be read as a file. It is left out of the
        // count at the end, which lists files only: source.dat makes 1, and an existing target
        // makes 2.
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        writeServisFile(dir.filePath(QStringLiteral("source.dat")), "new");
        const QString source = dir.filePath(sourceName);
        const QString target = dir.filePath(targetName);
        if (targetExists)
            writeServisFile(target, "old");

        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok);
        QVERIFY(!CopyFileWithMessages(source, target));
        QCOMPARE(prompt.count(), 1);
        // The markers are replaced by name. With arg() a message that holds just %2 would receive
        // the source path, because the first argument goes to the lowest marker present.
        QCOMPARE(prompt.last().text,
                 QString(message).replace(QLatin1String("%1"), source).replace(QLatin1String("%2"), target));
        QCOMPARE(prompt.last().caption, tx::err_txt());
        QCOMPARE(prompt.last().icon, ui::PromptIcon::Error);
        QCOMPARE(QFile::exists(target), targetExists);
        if (targetExists)
            QCOMPARE(readAll(target), QByteArray("old"));
        // No temporary file is left beside the destination.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), targetExists ? 2 : 1);
    }

    void copyThatFailsWhileReadingKeepsTheDestination()
    {
        // Reading this process's memory file from offset 0 fails after the
        // open succeeded: the copy message, and the old destination stays.
        const QString source = QStringLiteral("/proc/self/mem");
        // Tried out first because a system may lack this file or forbid reading it, and then the
        // case cannot be produced.
        QFile probe(source);
        if (!probe.open(QIODevice::ReadOnly))
            QSKIP("no readable /proc/self/mem here");
        probe.close();
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target.dat"));
        writeServisFile(target, "old");
        QString shown;
        // The optional third argument receives the message in place of a box, so this test needs
        // no scripted prompt.
        QVERIFY(!CopyFileWithMessages(source, target, [&](const QString &m) { shown = m; }));
        QCOMPARE(shown, QStringLiteral(" Ошибка копирования: %1 >> %2").arg(source, target));
        QCOMPARE(readAll(target), QByteArray("old"));
    }

    void scrambleText_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("expected");
        // 'A'^0, 'B'^1, 'C'^2
        QTest::newRow("empty password") << QByteArray() << QByteArray("ABC") << QByteArray("ACA");
        // 'A'^'a'^0 = 0x20; 'B'^0^1 = 'C' (the zero byte); 'C'^'a'^2 = 0x20
        QTest::newRow("cyclic with zero byte") << QByteArray("a") << QByteArray("ABC") << QByteArray(" C ");
        // 'A'^'A'^0 = 0 -> the key byte itself
        QTest::newRow("zero becomes key byte") << QByteArray("A") << QByteArray("A") << QByteArray("A");
    }

    // Each result byte is the key byte XOR the password byte XOR the position. The password
    // repeats together with its closing zero byte, so "a" supplies 'a', 0, 'a' for a key of three.
    // A result of zero is replaced by the key byte.
    void scrambleText()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, expected);
        QCOMPARE(ScrambleText(password, key), expected);
    }

    void scrambleTextKeepsTheKeyLength()
    {
        const QByteArray key = ScrambleKey();
        QCOMPARE(key.size(), 16);
        // The length follows the key, whether the password is empty, shorter, not Latin or longer
        // than 16 characters.
        for (const QString &password : {QString(), QStringLiteral("x"), QStringLiteral("пароль"),
                                        QStringLiteral("a much longer password than the key")}) {
            const QByteArray scrambled = ScrambleText(password, key);
            QCOMPARE(scrambled.size(), 16);
            QVERIFY(!scrambled.contains('\0'));
        }
        // Only the first 16 characters count.
        QCOMPARE(ScrambleText(QStringLiteral("abcdefghijklmnopX"), key),
                 ScrambleText(QStringLiteral("abcdefghijklmnopY"), key));
        QVERIFY(ScrambleText(QStringLiteral("abc"), key) != ScrambleText(QStringLiteral("abd"), key));
        // The result is cut at 1024 bytes, so a key of 2000 does not give 2000.
        QCOMPARE(ScrambleText(QByteArray(), QByteArray(2000, 'k')).size(), 1024);
    }

    void textAfterLastChar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("path") << "C:\\Data\\Bank.xml"
                              << "Bank.xml";
        QTest::newRow("trailing backslash") << "C:\\Data\\"
                                            << "";
        QTest::newRow("no backslash") << "Bank.xml"
                                      << "Bank.xml";
        QTest::newRow("empty") << ""
                               << "???";
    }

    void textAfterLastChar()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TextAfterLastChar(text, QLatin1Char('\\')), expected);
    }

    void determinantAndSolver()
    {
        QCOMPARE(Determinant3({{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}}), 24.0);
        // Along the first row: 1 * (50 - 48) - 2 * (40 - 42) + 3 * (32 - 35) = 2 + 4 - 9 = -3.
        QCOMPARE(Determinant3({{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}}), -3.0);

        // Least-squares sums of y = 2x^2 + 3x + 1 at x = 0, 1, 2, laid out as
        // the chart's trend line does: the solution is 2, 3, 1.
        const Matrix3 sums = {{{5, 9, 17}, {3, 5, 9}, {3, 3, 5}}};
        double a = -1, b = -1, c = -1;
        // Each inner list holds the coefficients of one unknown, not of one equation. The first
        // equation is 5a + 3b + 3c = 22, which 2, 3, 1 satisfy as 10 + 9 + 3.
        const double d = SolveLinear3(sums, {22, 36, 66}, a, b, c);
        // The return value is the determinant, and callers tell a solved system from an unsolvable
        // one by its not being zero.
        QVERIFY(d != 0.0);
        QCOMPARE(a, 2.0);
        QCOMPARE(b, 3.0);
        QCOMPARE(c, 1.0);

        const Matrix3 singular = {{{1, 2, 3}, {2, 4, 6}, {1, 1, 1}}};
        // The second list is twice the first, so the determinant is 0. Starting from 7 proves that
        // the solver itself sets the unknowns to 0 and does not leave old values behind.
        a = b = c = 7;
        QCOMPARE(SolveLinear3(singular, {1, 2, 3}, a, b, c), 0.0);
        QCOMPARE(a, 0.0);
        QCOMPARE(b, 0.0);
        QCOMPARE(c, 0.0);
    }
};

LEDGORA_TEST(TestServis)
#include "tst_servis.moc"
