/*
 * Checks LoadRateSource, which turns a stored file name, a bank number and an address into the
 * names used to read a bank's document. The tests go from no usable file, through the shipped
 * descriptions, to a user's file that sets some of the keys. Files are written under
 * AppPaths::home(), and the paths are reset before each test.
 */
#include "AppPaths.h"
#include "IniFile.h"
#include "RateSourceFile.h"
#include "TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// WriteOnly creates a missing file but not a missing folder, so the path is made first. A failed
// QVERIFY returns from this helper only; the calling test goes on, already marked as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The order is fixed: expected lists must follow it, and shippedDescriptions cuts a range out of
// it by position.
QStringList texts(const TXML_Param &names)
{
    return {names.NameScript, names.TemplateScript, names.ID,    names.NumCode,  names.CharCode,
            names.Nominal,    names.Name,           names.Value, names.BaseCurr, names.CodingFont,
            names.ValCurs,    names.Valute,         names.Date};
}

} // namespace

class TestRateSourceFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt calls init before each test function and each data row, so a row does not start with the
    // paths of the one before.
    void init() { AppPaths::reset(); }

    void missingFileGivesTheDefaults_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("bankCheck");
        QTest::addColumn<QString>("codePage");

        QTest::newRow("no such file, source 0") << QStringLiteral("none.ini") << 0 << QStringLiteral("1251");
        QTest::newRow("no such file, source 1") << QStringLiteral("none.ini") << 1 << QStringLiteral("1250");
        QTest::newRow("empty name") << QString() << 1 << QStringLiteral("1250");
        // A name that leads to a folder is treated like a missing file.
        QTest::newRow("the folder itself") << QStringLiteral("XMLCFG\\..") << 0 << QStringLiteral("1251");
    }

    void missingFileGivesTheDefaults()
    {
        QFETCH(QString, fileName);
        QFETCH(int, bankCheck);
        QFETCH(QString, codePage);

        // Without a file the bank number changes the code page alone: 0 gives 1251 and 1 gives
        // 1250. Name and base currency are the Russian bank's in both cases.
        const TXML_Param names = LoadRateSource(fileName, bankCheck, QStringLiteral("http://rates/x"));
        QCOMPARE(texts(names), QStringList({"ЦентроБанк России (ежедневные обновления)", "http://rates/x",
                                            "ID", "NumCode", "CharCode", "Nominal", "Name", "Value", "RUR",
                                            codePage, "ValCurs", "Valute", "Date"}));
    }

    // The shipped descriptions reach the home and read back as written.
    void shippedDescriptions()
    {
        const TXML_Param moldovan = LoadRateSource(QStringLiteral("BNM.ini"), 1, QString());
        QCOMPARE(moldovan.NameScript, QStringLiteral("National Bank of Moldova"));
        QCOMPARE(moldovan.BaseCurr, QStringLiteral("MDL"));
        QCOMPARE(moldovan.CodingFont, QStringLiteral("1250"));
        QCOMPARE(moldovan.TemplateScript,
                 QStringLiteral("https://www.bnm.md/en/official_exchange_rates?get_xml=1&lang=2"));
        const TXML_Param russian = LoadRateSource(QStringLiteral("CBR.ini"), 0, QString());
        QCOMPARE(russian.NameScript, QStringLiteral("ЦентроБанк России (ежедневные обновления)"));
        QCOMPARE(russian.BaseCurr, QStringLiteral("RUR"));
        // mid(2, 6) takes the six element names from ID to Value.
        for (const TXML_Param &names : {moldovan, russian})
            QCOMPARE(texts(names).mid(2, 6),
                     QStringList({"ID", "NumCode", "CharCode", "Nominal", "Name", "Value"}));
    }

    // An old description in the Windows code page, with some keys only;
    // a stored name with a folder part reads from "XMLCFG" all the same.
    void ownDescriptionInWindows1251()
    {
        const QString home = AppPaths::home();
        writeFile(
            home + QStringLiteral("/XMLCFG/own.ini"),
            ini::toWindows1251(QStringLiteral("[LANGUAGE]\r\nxml_NameScript=Банк\r\nxml_BaseCurr=UAH\r\n"
                                              "xml_Valute=Currency\r\n")));
        // A file of the same name outside the folder must never be read.
        writeFile(home + QStringLiteral("/own.ini"), "[LANGUAGE]\nxml_NameScript=outside\n");

        // Just the last part of the stored name counts, with either kind of slash. Followed
        // literally from "XMLCFG", "../own.ini" would reach the second file and give "outside" as
        // the name.
        for (const QString &stored : {QStringLiteral("own.ini"), QStringLiteral("XMLCFG\\own.ini"),
                                      QStringLiteral("../own.ini"), QStringLiteral("..\\..\\own.ini")}) {
            const TXML_Param names = LoadRateSource(stored, 1, QStringLiteral("http://x"));
            QCOMPARE(names.NameScript, QStringLiteral("Банк"));
            QCOMPARE(names.BaseCurr, QStringLiteral("UAH"));
            QCOMPARE(names.Valute, QStringLiteral("Currency"));
            QCOMPARE(names.TemplateScript, QStringLiteral("http://x"));
            QCOMPARE(names.CodingFont, QStringLiteral("1250"));
        }
    }
};

LEDGORA_TEST(TestRateSourceFile)
#include "tst_ratesourcefile.moc"
