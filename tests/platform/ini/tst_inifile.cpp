/*
 * Runs the ini reader and writer on exact bytes put into a temporary folder and on strings parsed
 * in memory. The tests that save a file load it by path, edit it, call save(), compare the bytes
 * on disk and then read them again through a second object, so a value held in memory can't hide a
 * badly written file. Table-driven slots take their rows from the slot of the same name ending in
 * _data. Section and key names are often asked for in another case than the text has, since lookup
 * must ignore it.
 */
#include "IniFile.h"
#include "TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using ini::IniFile;

// Q_OBJECT in a source file needs the .moc include at the bottom, and the private slots are what
// QtTest runs as tests. One folder serves the whole object, so tests that share a file name
// overwrite each other's file.
class TestIniFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Opening for writing truncates, so a name used again by the next row carries no leftover
    // bytes. The local QFile closes when the function returns, which flushes the bytes before the
    // caller opens the path.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

private Q_SLOTS:
    void readsEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // "[LANGUAGE]\nКлюч = Значение\n" in three encodings.
        const QString text = QStringLiteral(
            "[LANGUAGE]\r\n\u041a\u043b\u044e\u0447 = \u0417\u043d\u0430\u0447\u0435\u043d\u0438\u0435\r\n");
        QTest::newRow("utf-8") << text.toUtf8();
        // The mark has to go before the first line is parsed; left in place it would stand in
        // front of the bracket and the section would not be recognised.
        QTest::newRow("utf-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        // These bytes can't pass as UTF-8: 0xCA opens a two-byte sequence, but 0xEB is not a
        // continuation byte. That is what lets the reader tell the old code page apart without a
        // mark.
        QTest::newRow("windows-1251")
            << QByteArray("[LANGUAGE]\r\n\xCA\xEB\xFE\xF7 = \xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n");
    }
    void readsEncodings()
    {
        QFETCH(QByteArray, bytes);
        IniFile file(writeFile(QStringLiteral("enc.ini"), bytes));
        // Keys match without regard to case, Cyrillic included.
        QCOMPARE(file.readString(QStringLiteral("language"), QStringLiteral("КЛЮЧ")),
                 QStringLiteral("Значение"));
    }

    // A text file's bytes as lines of text: line breaks of any kind become
    // "\n" (one ends the last line), each line is UTF-8 or Windows-1251 on
    // its own, and a BOM at the start of the file or of a line goes.
    void decodesTextLineByLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // No bytes means no lines, so not even a closing "\n" is added.
        QTest::newRow("empty") << QByteArray() << QString();
        // CR LF counts as one break and a lone CR as one. The two LFs in a row keep an empty line
        // between c and d, and d gains the break it lacked.
        QTest::newRow("no last break") << QByteArray("a\r\nb\rc\n\nd") << QStringLiteral("a\nb\nc\n\nd\n");
        // The first CR ends the line "a"; the second pairs with the LF and ends an empty line.
        // Hence two breaks, not one or three.
        QTest::newRow("breaks of both kinds") << QByteArray("a\r\r\n") << QStringLiteral("a\n\n");
        QTest::newRow("utf-8") << QStringLiteral("Ключ\r\nзначение\r\n").toUtf8()
                               << QStringLiteral("Ключ\nзначение\n");
        // The marks before the two lines are dropped, but the U+FEFF between two letters is part
        // of the text and stays.
        QTest::newRow("a BOM on the file and on a line")
            << QByteArray("\xEF\xBB\xBF") + QStringLiteral("Ключ\n").toUtf8() + QByteArray("\xEF\xBB\xBF") +
                   QStringLiteral("я\xFEFFя").toUtf8()
            << QStringLiteral("Ключ\nя\xFEFFя\n");
        // A lone CR must already count as a line break when marks are looked for, or this one
        // would seem to be in mid-line.
        QTest::newRow("a BOM after a carriage return")
            << QByteArray("a\r\xEF\xBB\xBF") + QStringLiteral("я").toUtf8() << QStringLiteral("a\nя\n");
        // Two of the three mark bytes are neither a mark nor valid UTF-8, so that line falls back
        // to Windows-1251, where 0xEF is п and 0xBB is ». The check must not run past the end of
        // the data.
        QTest::newRow("a BOM cut short at the end") << QByteArray("a\n\xEF\xBB") << QStringLiteral("a\nп»\n");
        QTest::newRow("one line of each")
            << QStringLiteral("Ключ\n").toUtf8() + QByteArray("\xCA\xEB\xFE\xF7\n")
            << QStringLiteral("Ключ\nКлюч\n");
    }
    void decodesTextLineByLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(ini::decodeText(bytes), text);
    }

    void parsesLines_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("commas stay in the value") << "lg_mask_currency"
                                                  << ",0.00";
        QTest::newRow("first duplicate wins") << "dup"
                                              << "first";
        QTest::newRow("key in other case") << "MIXEDcase"
                                           << "x";
        // "formula=a=b=c" gives the key "formula" and the value "a=b=c"; later equals signs belong
        // to the value.
        QTest::newRow("split at the first =") << "formula"
                                              << "a=b=c";
        // Blanks go from both ends of the key and the value, while those inside "v a l" stay.
        QTest::newRow("trimmed key and value") << "spaced"
                                               << "v a l";
        QTest::newRow("missing key gives default") << "absent"
                                                   << "default";
    }
    void parsesLines()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // Without a path the object is filled by parse() alone, so no file is involved.
        IniFile file;
        file.parse(QStringLiteral("[DM]\nlg_mask_currency=,0.00\ndup=first\ndup=second\nMixedCase=x\n"
                                  "formula=a=b=c\n   spaced   =  v a l  \n"));
        QCOMPARE(file.readString(QStringLiteral("dm"), key, QStringLiteral("default")), expected);
    }

    void writingKeepsOtherLines()
    {
        // The comment, the blank line and the spaces around "=" in the second key are there to
        // show that saving does not tidy lines nobody changed.
        const QByteArray original = "; comment\n[First]\na=1\nb = two, three\n\n[DM]\nDIRDATA=/old\nLast=z\n";
        const QString path = writeFile(QStringLiteral("keep.ini"), original);
        IniFile file(path);
        // An existing key is changed where it stands and keeps the file's spelling, DIRDATA,
        // although the call uses lower case.
        file.writeString(QStringLiteral("dm"), QStringLiteral("dirdata"), QStringLiteral("/new"));
        // A new key goes after the last line of its section, here below Last.
        file.writeString(QStringLiteral("DM"), QStringLiteral("Added"), QStringLiteral("v"));
        // A section not yet in the file is put at the end, set off by a blank line.
        file.writeInteger(QStringLiteral("New"), QStringLiteral("n"), 5);
        file.save();

        QFile back(path);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(back.readAll()),
                 QStringLiteral(
                     "; comment\n[First]\na=1\nb = two, three\n\n[DM]\nDIRDATA=/new\nLast=z\nAdded=v\n\n"
                     "[New]\nn=5\n"));
        IniFile reread(path);
        QCOMPARE(reread.readInteger(QStringLiteral("new"), QStringLiteral("N")), 5);
        QCOMPARE(reread.readString(QStringLiteral("First"), QStringLiteral("b")),
                 QStringLiteral("two, three"));
    }

    // Each line is decoded on its own and written back as it was read: one
    // stray byte (or a file of the old code page) never turns the rest of
    // the file, the data-folder setting above all, into another encoding.
    void encodingSurvivesAWrite_data()
    {
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<QString>("folder"); // what DIRDATA reads
        const QByteArray folder = QStringLiteral("/home/юля/Деньги").toUtf8();
        // 0xE9 followed by a space is not valid UTF-8, so the Note line alone falls back to
        // Windows-1251. Were the choice made for the whole file, the Cyrillic folder name would
        // come out garbled.
        QTest::newRow("utf-8 with one stray byte")
            << QByteArray("[DM]\r\nDIRDATA=") + folder + "\r\nNote=caf\xE9 au lait\r\nЯзык=Русский\r\n"
            << "/home/юля/Деньги";
        QTest::newRow("windows-1251 file")
            << QByteArray("[DM]\nDIRDATA=/home/\xFE\xEB\xFF/\xC4\xE5\xED\xFC\xE3\xE8\n")
            << "/home/юля/Деньги";
        QTest::newRow("utf-8 with BOM") << QByteArray("\xEF\xBB\xBF[DM]\nDIRDATA=") + folder + "\n"
                                        << "/home/юля/Деньги";
    }
    void encodingSurvivesAWrite()
    {
        QFETCH(QByteArray, original);
        QFETCH(QString, folder);
        const QString path = writeFile(QStringLiteral("enc.ini"), original);
        IniFile file(path);
        QCOMPARE(file.readString(QStringLiteral("DM"), QStringLiteral("DIRDATA")), folder);
        // DM is the last section in these rows, so the new line lands at the very end and the
        // expected file is simply the original plus one line.
        file.writeString(QStringLiteral("DM"), QStringLiteral("Другое"), QStringLiteral("ёж"));
        file.save();

        QFile back(path);
        QVERIFY(back.open(QIODevice::ReadOnly));
        // An added line takes the line break the file already uses.
        const QByteArray newline = original.contains("\r\n") ? "\r\n" : "\n";
        // The new line is UTF-8 even in the Windows-1251 row, which leaves a file of two
        // encodings; decoding line by line is what makes it readable again. The original bytes,
        // BOM included, must be unchanged.
        QCOMPARE(back.readAll(), original + QStringLiteral("Другое=ёж").toUtf8() + newline);
        IniFile reread(path);
        QCOMPARE(reread.readString(QStringLiteral("DM"), QStringLiteral("DIRDATA")), folder);
        QCOMPARE(reread.readString(QStringLiteral("DM"), QStringLiteral("другое")), QStringLiteral("ёж"));
    }

    // A huge language file reads in one pass; the first occurrence of a key
    // still wins, across repeated sections too.
    void longFileKeepsFirstOccurrences()
    {
        QByteArray bytes = "[LANGUAGE]\n";
        // 5000 keys come round 40 times. key7, for example, is first "value 7", then "value 5007",
        // and so on; the first must win.
        for (int i = 0; i < 200000; ++i)
            bytes += "key" + QByteArray::number(i % 5000) + "=value " + QByteArray::number(i) + "\n";
        // The second [language] differs in case but adds to the first, while key1 of [Other] must
        // not mix with the key1 above.
        bytes += "[Other]\nkey1=elsewhere\n[language]\nlate=last\n";
        IniFile file(writeFile(QStringLiteral("long.lng"), bytes));
        for (int i = 0; i < 5000; ++i)
            QCOMPARE(file.readString(QStringLiteral("LANGUAGE"), QStringLiteral("KEY%1").arg(i)),
                     QStringLiteral("value %1").arg(i));
        QCOMPARE(file.readString(QStringLiteral("LANGUAGE"), QStringLiteral("late")), QStringLiteral("last"));
        QCOMPARE(file.readString(QStringLiteral("other"), QStringLiteral("key1")),
                 QStringLiteral("elsewhere"));
        // 5000 different keys plus "late"; repeats count once.
        QCOMPARE(file.keys(QStringLiteral("language")).size(), 5001);
        // Deleting must remove all 40 occurrences. If just the first went, the read below would
        // give "value 5007" instead of the default.
        file.deleteKey(QStringLiteral("LANGUAGE"), QStringLiteral("key7"));
        QCOMPARE(file.readString(QStringLiteral("LANGUAGE"), QStringLiteral("key7"), QStringLiteral("gone")),
                 QStringLiteral("gone"));
    }

    void numbersAndErasing()
    {
        IniFile file;
        // Covers number forms beyond plain digits: "$1F" is hexadecimal, 1 * 16 + 15 = 31, "1,5"
        // has a decimal comma, and "x1" is no number, so the caller's default comes back.
        file.parse(QStringLiteral("[A]\nn=12\nbad=x1\nhex=$1F\nf=1,5\nflag=ON\n[B]\nk=v\n"));
        QCOMPARE(file.readInteger(QStringLiteral("A"), QStringLiteral("n"), -1), 12);
        QCOMPARE(file.readInteger(QStringLiteral("A"), QStringLiteral("bad"), -1), -1);
        QCOMPARE(file.readInteger(QStringLiteral("A"), QStringLiteral("hex")), 31);
        QCOMPARE(file.readFloat(QStringLiteral("A"), QStringLiteral("f")), 1.5);
        QVERIFY(file.readBool(QStringLiteral("A"), QStringLiteral("flag")));
        file.eraseSection(QStringLiteral("a"));
        QVERIFY(!file.sectionExists(QStringLiteral("A")));
        QCOMPARE(file.readString(QStringLiteral("B"), QStringLiteral("k")), QStringLiteral("v"));
    }

    void saveFailsLoudly()
    {
        // The folder does not exist. Building the object and writing to it must still pass
        // quietly, because the exception is expected from save() alone.
        IniFile file(m_dir.filePath(QStringLiteral("no/such/folder/x.ini")));
        file.writeString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c"));
        QVERIFY_THROWS_EXCEPTION(ini::IniError, file.save());
    }
};

LEDGORA_TEST(TestIniFile)
#include "tst_inifile.moc"
