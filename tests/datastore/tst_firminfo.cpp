// The settings dialog's rules on a real data folder: how each option box is
// stored, the settings row's edits with the rate-source address reset on
// save, the installation options in Ledgora.ini, the backup folder and what
// closing saves.
#include "AppPaths.h"
#include "DataModule.h"
#include "FirmInfoRules.h"
#include "IniFile.h"
#include "RateServiceAddresses.h"
#include "TestRegistry.h"
#include "helper_datamodule.h"

#include <QtTest>

using Flag = FirmInfoRules::Flag;
// The enum travels from the data rows to the test body inside a QVariant, so Qt's meta-type system
// has to know it. The macro must stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(FirmInfoRules::Flag)

namespace {

// Reads the column with plain SQL instead of asking the rules object, so a value that was set but
// not saved does not pass for a stored one. There is no WHERE clause: the helper counts on the
// settings table holding one row. The field name is quoted into the text because SQL cannot bind
// an identifier.
QVariant stored(DataModuleFixture &f, const QString &field)
{
    return f.scalar(QStringLiteral("SELECT %1 FROM \"Family\"").arg(db::quoteIdentifier(field)));
}

} // namespace

// The tests that touch the settings row build their own fixture and a FirmInfoRules over its
// Table_FirmInfo, so edits in one case are not carried into the next. The usual path is setValue
// or setFlag, then save, then a look at the stored column.
class TestFirmInfo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One row for each option box, with the number its column must hold when the box is checked
    // and when it is not. The codes are not uniform: some columns use 1 and 0, others 1 and 77, so
    // a plain boolean conversion would store wrong values.
    void flagsAreStoredInTheirCodes_data()
    {
        QTest::addColumn<Flag>("flag");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("on");
        QTest::addColumn<int>("off");
        QTest::newRow("rates at start") << Flag::UpdateRates << "UpdateIntenet" << 1 << 0;
        QTest::newRow("old style") << Flag::OldStyle << "DefSys3" << 1 << 77;
        QTest::newRow("client groups") << Flag::ClientGroups << "P2" << 1 << 0;
        QTest::newRow("totals at current rates") << Flag::CurrentRateTotals << "TagSys2" << 1 << 77;
        QTest::newRow("coloured buttons") << Flag::ColouredButtons << "TagSys1" << 1 << 77;
        // Checked stores 77 and unchecked stores 1, the reverse of the "old style" row, where
        // checked is 1 and unchecked 77.
        QTest::newRow("captions: the inverse") << Flag::Captions << "P5" << 77 << 1;
        QTest::newRow("times of day") << Flag::TimeOfDay << "P4" << 1 << 0;
        QTest::newRow("automatic backup") << Flag::AutoBackup << "DefSys1" << 1 << 0;
        QTest::newRow("edit lock") << Flag::EditLock << "P7" << 1 << 0;
    }

    // Runs both directions on one rules object. Setting the flag first and clearing it afterwards
    // makes the column change at least once, so a column that already held the expected code
    // cannot hide a save that wrote nothing.
    void flagsAreStoredInTheirCodes()
    {
        QFETCH(Flag, flag);
        QFETCH(QString, field);
        QFETCH(int, on);
        QFETCH(int, off);
        DataModuleFixture f;
        FirmInfoRules rules(*f.dm().Table_FirmInfo);
        rules.setFlag(flag, true);
        rules.save();
        QCOMPARE(stored(f, field).toInt(), on);
        QVERIFY(rules.flag(flag));
        rules.setFlag(flag, false);
        rules.save();
        QCOMPARE(stored(f, field).toInt(), off);
        QVERIFY(!rules.flag(flag));
        // Only the exact "on" code checks the box.
        QVERIFY(!FirmInfoRules::isOn(flag, 5));
        // A null column reads as unchecked for every flag, Captions included. The 5 tried before
        // it is nobody's "on" code, so a test for "not zero" in isOn would fail there.
        QVERIFY(!FirmInfoRules::isOn(flag, QVariant()));
    }

    // Edits gather in the rules object until save writes them, and save also corrects two fields:
    // the address is derived from BankCheck, and a count of zero archives is replaced.
    void rowEditsAndTheRateSourceAddress()
    {
        DataModuleFixture f;
        FirmInfoRules rules(*f.dm().Table_FirmInfo);
        rules.setValue(QStringLiteral("FamilyName"), QStringLiteral("Петровы"));
        rules.setValue(QStringLiteral("BankCheck"), 1);
        // This typed address must not survive. BankCheck is 1, so save overwrites BankScript with
        // the National Bank constant whatever was entered.
        rules.setValue(QStringLiteral("BankScript"), QStringLiteral("http://evil.example/"));
        rules.setValue(QStringLiteral("P6"), 0);
        rules.save();
        QCOMPARE(stored(f, QStringLiteral("FamilyName")).toString(), QStringLiteral("Петровы"));
        QCOMPARE(stored(f, QStringLiteral("BankScript")).toString(),
                 QString::fromLatin1(datastore::NationalBankRatesAddress));
        QCOMPARE(stored(f, QStringLiteral("P6")).toInt(), 7); // at least one archive is kept
        // Saving also renews the global family name, which would otherwise go on holding the old
        // one until the row was read again.
        QCOMPARE(CurrentFamilyName, QStringLiteral("Петровы"));

        // Only BankCheck changes here. The address switches all the same, which shows that it is
        // worked out again by the second save and not just on the first.
        rules.setValue(QStringLiteral("BankCheck"), 0);
        rules.save();
        QCOMPARE(stored(f, QStringLiteral("BankScript")).toString(),
                 QString::fromLatin1(datastore::CentralBankRatesAddress));

        // "Отменить изменения" drops what was not saved.
        rules.setValue(QStringLiteral("FamilyName"), QStringLiteral("Сидоровы"));
        // Cancelling must bring the edit buffer back to the last saved row, so both the rules
        // object and the table are compared with the name saved earlier.
        rules.cancelChanges();
        QCOMPARE(rules.value(QStringLiteral("FamilyName")).toString(), QStringLiteral("Петровы"));
        QCOMPARE(stored(f, QStringLiteral("FamilyName")).toString(), QStringLiteral("Петровы"));
    }

    void installationOptions_data()
    {
        QTest::addColumn<QString>("fileText");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<bool>("rusCheck");
        QTest::addColumn<bool>("queryExit");
        // With no text at all each option reads as false, so a missing key means "off" and is no
        // error.
        QTest::newRow("missing keys: defaults") << QString() << false << false << false;
        QTest::newRow("exact values")
            << QStringLiteral("[DM]\nУправление=менеджер\nRusCheck=ON\nQueryExit=ON\n") << true << true
            << true;
        QTest::newRow("lower case is not on")
            << QStringLiteral("[DM]\nУправление=Менеджер\nRusCheck=on\nQueryExit=On\n") << false << false
            << false;
    }

    // Goes full circle: ini text to options, options back to the file, file to a second reader.
    // The text is parsed in memory, so the temporary folder needs no ini file beforehand.
    void installationOptions()
    {
        QFETCH(QString, fileText);
        QFETCH(bool, manager);
        QFETCH(bool, rusCheck);
        QFETCH(bool, queryExit);
        QTemporaryDir dir;
        ini::IniFile ini(dir.filePath(QStringLiteral("Ledgora.ini")));
        ini.parse(fileText);
        const FirmInfoRules::InstallOptions options = FirmInfoRules::readOptions(ini);
        QCOMPARE(options.manager, manager);
        QCOMPARE(options.rusCheck, rusCheck);
        QCOMPARE(options.queryExit, queryExit);
        // No data row mentions CurrDiskCheck, so this option is false in every case and must come
        // back as OFF further down.
        QVERIFY(!options.currentDisk);

        // Written back in their exact texts, other lines kept.
        ini.writeString(QStringLiteral("DM"), QStringLiteral("DIRDATA"), QStringLiteral("/data"));
        FirmInfoRules::writeOptions(ini, options);
        // A second IniFile on the same path reads what reached the disk. Asking the first object
        // would also accept values that it merely holds in memory.
        const ini::IniFile reread(ini.path());
        // An option that is off is written out in words, not left away. The row without keys
        // therefore starts from an empty text and ends with "обычно" and OFF in the file.
        QCOMPARE(reread.readString(QStringLiteral("DM"), QStringLiteral("Управление")),
                 manager ? QStringLiteral("менеджер") : QStringLiteral("обычно"));
        QCOMPARE(reread.readString(QStringLiteral("DM"), QStringLiteral("RusCheck")),
                 rusCheck ? QStringLiteral("ON") : QStringLiteral("OFF"));
        QCOMPARE(reread.readString(QStringLiteral("DM"), QStringLiteral("CurrDiskCheck")),
                 QStringLiteral("OFF"));
        QCOMPARE(reread.readString(QStringLiteral("DM"), QStringLiteral("DIRDATA")), QStringLiteral("/data"));
    }

    // Paths are given as placeholders because the temporary folder exists only once the test body
    // runs. {autosave} stands for the folder that AppPaths::autoSaveDir() returns.
    void closing_data()
    {
        QTest::addColumn<bool>("backup");
        QTest::addColumn<QString>("folder"); // {tmp} = a temporary folder, {file} = a plain file in it
        QTest::addColumn<QString>("expectedFolder");
        QTest::addColumn<bool>("message");
        QTest::newRow("backup on, folder exists") << true << "{tmp}"
                                                  << "{tmp}" << false;
        QTest::newRow("backup on, folder made") << true << "{tmp}/Архивы/2009"
                                                << "{tmp}/Архивы/2009" << false;
        // {file} is a plain file, so no folder can be made beneath it. Closing then stores the
        // autosave folder instead and returns a message.
        QTest::newRow("backup on, folder cannot be made") << true << "{file}/sub"
                                                          << "{autosave}" << true;
        // A fresh book names no folder: the home's backup folder, quietly.
        QTest::newRow("backup on, no folder") << true << ""
                                              << "{autosave}" << false;
        // The same impossible folder stays in the row without a message, because with backups off
        // its path is neither tested nor replaced.
        QTest::newRow("backup off: nothing checked") << false << "{file}/sub"
                                                     << "{file}/sub" << false;
    }

    // Calls close without showing a dialog. Its return value is the text to show the user, empty
    // when there is nothing to say.
    void closing()
    {
        QFETCH(bool, backup);
        QFETCH(QString, folder);
        QFETCH(QString, expectedFolder);
        QFETCH(bool, message);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("file")));
        // Opening for writing and closing again leaves an empty file on disk, the obstacle that
        // the {file} rows need.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Takes its argument by value, since QString::replace changes the string in place. A text
        // without placeholders, the empty folder included, passes through as it is.
        const auto expand = [&](QString text) {
            return text.replace(QStringLiteral("{tmp}"), dir.path())
                .replace(QStringLiteral("{file}"), file.fileName())
                .replace(QStringLiteral("{autosave}"), AppPaths::autoSaveDir());
        };
        DataModuleFixture f;
        // TagSys3 gets a value that is easy to recognise: 0 afterwards means close reset it, 40000
        // means close left it alone.
        f.exec(QStringLiteral(
                   "UPDATE \"Family\" SET \"TagSys3\" = 40000, \"DefSys1\" = ?, \"PATH_Autosave\" = ?"),
               {backup ? 1 : 0, expand(folder)});
        // The UPDATE went past the open data set, so it has to be read again. Without this the
        // rules would decide from the values that were there before.
        f.dm().Table_FirmInfo->refresh();

        FirmInfoRules rules(*f.dm().Table_FirmInfo);
        ini::IniFile ini(dir.filePath(QStringLiteral("Ledgora.ini")));
        FirmInfoRules::InstallOptions options;
        // One option differs from "off", so the last check can tell that close writes the ini file
        // as well as the row.
        options.queryExit = true;
        const QString shown = rules.close(ini, options);

        QCOMPARE(stored(f, QStringLiteral("PATH_Autosave")).toString(), expand(expectedFolder));
        QCOMPARE(!shown.isEmpty(), message);
        if (message) {
            QVERIFY(shown.startsWith(QStringLiteral("Ошибка при создании директории [")));
            QVERIFY(shown.contains(QDir::toNativeSeparators(AppPaths::autoSaveDir())));
        }
        // Whichever folder ended up in the row has to exist when close returns, and that includes
        // the autosave folder taken as a fallback.
        if (backup)
            QVERIFY(QFileInfo(expand(expectedFolder)).isDir());
        // With backups on, the next exit makes one, even when nothing changed.
        QCOMPARE(stored(f, QStringLiteral("TagSys3")).toInt(), backup ? 0 : 40000);
        QCOMPARE(ini::IniFile(ini.path()).readString(QStringLiteral("DM"), QStringLiteral("QueryExit")),
                 QStringLiteral("ON"));
    }

    // chooseBackupFolder makes the folder and stores its path at once, with no call to save. If
    // the folder cannot be made it returns false and the row keeps its earlier path.
    void choosingTheBackupFolder()
    {
        QTemporaryDir dir;
        DataModuleFixture f;
        FirmInfoRules rules(*f.dm().Table_FirmInfo);
        const QString before = stored(f, QStringLiteral("PATH_Autosave")).toString();
        const QString blocked = dir.filePath(QStringLiteral("file"));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(!rules.chooseBackupFolder(blocked + QStringLiteral("/sub")));
        QCOMPARE(stored(f, QStringLiteral("PATH_Autosave")).toString(), before);

        const QString fresh = dir.filePath(QStringLiteral("Архивы"));
        QVERIFY(rules.chooseBackupFolder(fresh));
        QVERIFY(QFileInfo(fresh).isDir());
        QCOMPARE(stored(f, QStringLiteral("PATH_Autosave")).toString(), fresh);
    }
};

LEDGORA_TEST(TestFirmInfo)
#include "tst_firminfo.moc"
