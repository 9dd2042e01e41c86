/*
 * Runs whole program starts through Bootstrap::run and checks the exit code, the messages shown,
 * the files left behind and the state of the data module. A case first shapes a home folder on
 * disk, damaging or seeding it and writing settings, and only then starts, since the run reads
 * what is on disk. Dialogs are replaced by callbacks that read and update a Script, while message
 * boxes go to a ScriptedPrompt with answers queued beforehand. The TDM is handed in by the case,
 * so its connection can be examined after the run. AppPaths holds state shared by the cases and is
 * reset around each.
 */
#include "AppPaths.h"
#include "Bootstrap.h"
#include "DataFolderFixture.h"
#include "DataModule.h"
#include "Database.h"
#include "IniFile.h"
#include "SchemaCatalogue.h"
#include "ScriptedPrompt.h"
#include "SmallDisk.h"
#include "TestHome.h"
#include "TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// Qt Test runs each private slot as a case, except init, cleanup and the slots ending in _data. A
// _data slot supplies the rows for the case of the same name, which then runs once per row and
// reads its values with QFETCH, so column names must match in both places.
class TestBootstrap : public QObject {
    Q_OBJECT

    // Dialogs that record they were asked and answer as the case wants.
    struct Script {
        // Counts calls, so a case can tell a dialog that was cancelled from one that never came
        // up.
        int languageAsked = 0;
        // An empty value stands for a cancelled dialog and is the default.
        std::optional<QString> language;
        QStringList folderAnswers; // answers of the data-folder chooser, in order
        // Doubles as the index of the next answer. It stops growing when the answers run out, so
        // it counts answers given rather than calls: with three answers and four calls it stays at
        // 3.
        int folderAsked = 0;
        bool passwordOk = true;
        // The marker differs from an empty string, so "never asked" can be told from "asked while
        // no password is stored".
        QString passwordSeen = QStringLiteral("<not asked>");
    };

    // The callbacks hold the script by reference, so it must outlive every run of the bootstrap.
    // The cases declare the Script before the Bootstrap for that reason.
    static void install(Bootstrap &bootstrap, Script &script)
    {
        bootstrap.dialogs.chooseLanguage = [&script] {
            ++script.languageAsked;
            return script.language;
        };
        // Chooses no folder and leaves the flag as it was passed in, which amounts to leaving the
        // manager without confirming.
        bootstrap.dialogs.chooseFromBaseManager = [](bool &) { return std::optional<QString>(); };
        bootstrap.dialogs.chooseDataFolder = [&script](const QString &) -> std::optional<QString> {
            // Running out of answers reads as a cancelled chooser. With the default empty list the
            // first call already ends here, since 0 >= 0.
            if (script.folderAsked >= script.folderAnswers.size())
                return std::nullopt;
            return script.folderAnswers.at(script.folderAsked++);
        };
        // Keeps the stored password it was handed, so that a case can check both that the step was
        // reached and what it was given.
        bootstrap.dialogs.askPassword = [&script](const QString &stored) {
            script.passwordSeen = stored;
            return script.passwordOk;
        };
    }

    // One start with the scripted dialogs; answers the exit code.
    static int start(TDM &dm, const StartupFlags &flags)
    {
        // Uses the defaults of Script: language cancelled, no folder chosen, password accepted.
        // The script and the bootstrap are gone when this returns, so cases that look at them
        // afterwards build their own.
        Script script;
        Bootstrap bootstrap(flags);
        install(bootstrap, script);
        return bootstrap.run(dm);
    }

    // Writes one key of the "DM" section and saves at once, because the start reads the settings
    // from the file. It has to be called after the home is in place, as the path comes from
    // AppPaths.
    static void writeSetting(const QString &key, const QString &value)
    {
        ini::IniFile settings(AppPaths::iniPath());
        settings.writeString(QStringLiteral("DM"), key, value);
        settings.save();
    }

private Q_SLOTS:
    // Qt Test calls init and cleanup around every data row as well as every plain case, so paths
    // worked out for one home never reach the next.
    void init() { AppPaths::reset(); }
    void cleanup() { AppPaths::reset(); }

    // No setting is written beforehand, which is what makes this a first start. Leftovers are
    // planted in four folders next to things that must survive, so the checks cover both what is
    // cleared and what is kept.
    void firstStartOpensTheShippedFolder()
    {
        testsupport::TestHome home;
        AppPaths::ensureHome();
        // QFile creates no folders, so this open succeeds only if ensureHome has already made
        // InBox.
        QFile leftover(home.filePath(QStringLiteral("InBox/ledgora.sqlite")));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        // What a run killed while unpacking an exchange file or a backup left.
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("InBox/.unzip-Ab12Cd/new")));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("DATA/.ledgora-restore/.unzip-Xy34Zw/new")));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Skin/Active/.unzip-Sk12Nn/new")));
        // And what a backup killed half-way left in the backup folder.
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("AutoSave/.ledgora-backup-Qw12Er")));
        QFile backupCopy(
            home.filePath(QStringLiteral("AutoSave/.ledgora-backup-Qw12Er/ledgora.sqlite.part")));
        QVERIFY(backupCopy.open(QIODevice::WriteOnly));
        backupCopy.close();
        // The control for the skin folder: an ordinary file beside the planted staging folder,
        // which has to outlast the clearing.
        QFile skinPicture(home.filePath(QStringLiteral("Skin/Active/top.png")));
        QVERIFY(skinPicture.open(QIODevice::WriteOnly));
        skinPicture.close();

        // No answers are queued, because this start is expected to show no message; the count is
        // checked at the end.
        ui::ScriptedPrompt prompt;
        Script script; // the language dialog is cancelled
        TDM dm;
        Bootstrap bootstrap(StartupFlags{});
        install(bootstrap, script);
        QCOMPARE(bootstrap.run(dm), 0);

        QCOMPARE(script.languageAsked, 1);
        // With the language dialog cancelled the start falls back to the Russian file.
        QCOMPARE(bootstrap.languageFile(), home.filePath(QStringLiteral("Language/Russian.lng")));
        QCOMPARE(script.passwordSeen, QString()); // no password in the shipped folder
        QVERIFY(dm.isConnected());
        QVERIFY(dm.Table_FirmInfo->isActive());
        QVERIFY(dm.Table1->isActive());
        // Compared as QDir rather than as text, so a trailing slash or another spelling of the
        // same path makes no difference.
        QCOMPARE(QDir(dm.DataPath), QDir(home.filePath(QStringLiteral("DATA"))));
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("InBox/ledgora.sqlite"))));
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("InBox/.unzip-Ab12Cd"))));
        // The whole staging folder must go, although the leftover was planted two levels further
        // down.
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("DATA/.ledgora-restore"))));
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("Skin/Active/.unzip-Sk12Nn"))));
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("AutoSave/.ledgora-backup-Qw12Er"))));
        // Only the hidden copy inside is cleared; the backup folder itself has to stay.
        QVERIFY(QFileInfo(home.filePath(QStringLiteral("AutoSave"))).isDir());
        QVERIFY(QFile::exists(home.filePath(QStringLiteral("Skin/Active/top.png"))));
        QVERIFY(QFile::exists(home.filePath(QStringLiteral("DATA/ledgora.sqlite"))));
        QVERIFY(QFile::exists(home.filePath(QStringLiteral("registry.ini"))));

        // Opened after the run, so it shows what the start really saved to disk.
        ini::IniFile settings(AppPaths::iniPath());
        QCOMPARE(QDir(settings.readString(QStringLiteral("DM"), QStringLiteral("DIRDATA"))),
                 QDir(home.filePath(QStringLiteral("DATA"))));
        // A cancelled language dialog writes nothing, so it comes again next time.
        QVERIFY(!settings.valueExists(QStringLiteral("DM"), QStringLiteral("LanguageFileName")));
        QCOMPARE(prompt.count(), 0);
        dm.disconnect();
    }

    // A link named like one of the program's staging folders, pointing at a
    // folder of the user's: the start removes the link's name at most, and
    // never empties the folder it points to.
    void leftoverNamesThatAreLinksAreNotFollowed_data()
    {
        // The link names are ones the first-start case plants as real folders and expects to be
        // removed, so the clearing does look at them.
        QTest::addColumn<QString>("link");
        QTest::newRow("restore staging in the data folder") << QStringLiteral("DATA/.ledgora-restore");
        QTest::newRow("unpacking in the exchange folder") << QStringLiteral("InBox/.unzip-Ab12Cd");
        QTest::newRow("unpacking beside the skin") << QStringLiteral("Skin/Active/.unzip-Sk12Nn");
    }

    // The user's files lie outside the home and are reachable from it only through the link. If
    // the clearing followed the link, they would be gone after the start. Whether the link itself
    // remains is left open.
    void leftoverNamesThatAreLinksAreNotFollowed()
    {
        QFETCH(QString, link);
        testsupport::TestHome home;
        AppPaths::ensureHome();
        QTemporaryDir elsewhere;
        QVERIFY(QDir(elsewhere.path()).mkpath(QStringLiteral("photos")));
        // One file at the top and one in a subfolder, so both a shallow and a recursive clearing
        // would be noticed.
        for (const char *name : {"letter.txt", "photos/one.jpg"}) {
            QFile file(elsewhere.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("mine");
        }
        // A link cannot be made in a folder that does not exist, so the parent comes first: for
        // "DATA/.ledgora-restore" that is DATA.
        QVERIFY(QDir(home.path()).mkpath(QFileInfo(home.filePath(link)).path()));
        QVERIFY(QFile::link(elsewhere.path(), home.filePath(link)));

        ui::ScriptedPrompt prompt;
        TDM dm;
        QCOMPARE(start(dm, StartupFlags{}), 0);
        QVERIFY(dm.isConnected());
        QVERIFY(QFile::exists(elsewhere.filePath(QStringLiteral("letter.txt"))));
        QVERIFY(QFile::exists(elsewhere.filePath(QStringLiteral("photos/one.jpg"))));
        dm.disconnect();
    }

    // A manual backup killed half-way left a whole hidden copy of the book
    // and a partial archive in the folder the user chose; the next start
    // clears them there (the folder is known from the note the backup left)
    // and nothing else of that folder.
    void aKilledBackupIsClearedFromTheFolderItWroteTo()
    {
        testsupport::TestHome home;
        AppPaths::ensureHome();
        writeSetting(QStringLiteral("LanguageFileName"), QStringLiteral("Russian"));
        QTemporaryDir chosen;
        const QDir folder(chosen.path());
        QVERIFY(folder.mkpath(QStringLiteral(".ledgora-backup-Zx98Yw")));
        // The first two names are the backup's leftovers and must go. The last two, a finished
        // archive and a hidden file of the user's, must stay, which shows that neither the
        // extension nor the leading dot is enough to get a file removed.
        const QStringList files{QStringLiteral(".ledgora-backup-Zx98Yw/ledgora.sqlite"),
                                QStringLiteral(".архив.ldg.part0.Ab12Cd"), QStringLiteral("архив.ldg"),
                                QStringLiteral(".мои заметки")};
        for (const QString &name : files) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        {
            // Written by hand because the note lives in the "TfmMain" section, while writeSetting
            // only reaches "DM".
            ini::IniFile settings(AppPaths::iniPath());
            settings.writeString(QStringLiteral("TfmMain"), QStringLiteral("BackupFolderInUse"),
                                 chosen.path());
            settings.save();
        }
        TDM dm;
        QCOMPARE(start(dm, StartupFlags{}), 0);
        // Hidden entries must be listed, or leftovers starting with a dot would go unseen and the
        // check would pass without proving anything. Sorting by name fixes the order for the
        // comparison.
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{QStringLiteral(".мои заметки"), QStringLiteral("архив.ldg")}));
        // The note must be dropped once the folder is cleared, so that later starts do not return
        // to it. A fresh IniFile reads it from disk.
        QVERIFY(!ini::IniFile(AppPaths::iniPath())
                     .valueExists(QStringLiteral("TfmMain"), QStringLiteral("BackupFolderInUse")));
        dm.disconnect();
    }

    // The stored folder does not exist, so the start asks whether to look for the data. Yes opens
    // the chooser; "empty" is given twice and each time brings the retry message; "DATA" is
    // accepted. That makes three chooser answers and three messages.
    void missingDataIsLookedFor()
    {
        testsupport::TestHome home;
        AppPaths::ensureHome();
        writeSetting(QStringLiteral("LanguageFileName"), QStringLiteral("Russian"));
        writeSetting(QStringLiteral("DIRDATA"), home.filePath(QStringLiteral("nowhere")));
        QDir(home.path()).mkpath(QStringLiteral("empty"));

        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Yes).answer(ui::PromptButton::Ok).answer(ui::PromptButton::Ok);
        Script script;
        // The last answer is a relative path, and the check of DataPath below expects it to end up
        // as the DATA folder of the home.
        script.folderAnswers = {home.filePath(QStringLiteral("empty")),
                                home.filePath(QStringLiteral("empty")), QStringLiteral("DATA")};
        TDM dm;
        Bootstrap bootstrap(StartupFlags{});
        install(bootstrap, script);
        QCOMPARE(bootstrap.run(dm), 0);
        // A stored language file name keeps the language dialog away, which is why most cases
        // write that setting first.
        QCOMPARE(script.languageAsked, 0);
        QCOMPARE(script.folderAsked, 3);
        QCOMPARE(prompt.count(), 3); // the question, then the retry message twice
        QVERIFY(prompt.requests().at(0).text.contains(home.filePath(QStringLiteral("nowhere"))));
        QCOMPARE(prompt.requests().at(1).text, QStringLiteral(" Не найдены данные!.. Попробуйте снова..."));
        QCOMPARE(QDir(dm.DataPath), QDir(home.filePath(QStringLiteral("DATA"))));
        dm.disconnect();
    }

    // A data file lost from the default folder of a used home is looked for
    // at the next start, never replaced by the shipped empty one.
    void lostDataFileIsNotReplaced()
    {
        testsupport::TestHome home;
        AppPaths::ensureHome();
        writeSetting(QStringLiteral("LanguageFileName"), QStringLiteral("Russian"));
        const QString dataFile = home.filePath(QStringLiteral("DATA/ledgora.sqlite"));
        // Checking the removal also proves that ensureHome had put a data file there to lose.
        QVERIFY(QFile::remove(dataFile));
        AppPaths::reset(); // the next start

        ui::ScriptedPrompt prompt;
        // Declining the search ends the start, so the refusal exit code and a single message are
        // expected.
        prompt.answer(ui::PromptButton::No);
        Script script;
        TDM dm;
        Bootstrap bootstrap(StartupFlags{});
        install(bootstrap, script);
        QCOMPARE(bootstrap.run(dm), Bootstrap::RefusedExitCode);
        QCOMPARE(prompt.count(), 1);
        QVERIFY(prompt.requests().at(0).text.startsWith(QStringLiteral(" Не найдены данные!\n[")));
        QVERIFY(prompt.requests().at(0).text.contains(
            QDir::toNativeSeparators(home.filePath(QStringLiteral("DATA")))));
        // Exists only if the start, or the renewed set-up of the home, put a shipped file in place
        // of the lost one.
        QVERIFY(!QFile::exists(dataFile));
        QVERIFY(!dm.isConnected());
    }

    // A data folder without its settings table: the password-file message,
    // exit -1, and the folder is left as it was (no table made).
    void missingSettingsTableEndsTheStart()
    {
        testsupport::TestHome home;
        AppPaths::ensureHome();
        writeSetting(QStringLiteral("LanguageFileName"), QStringLiteral("Russian"));
        const QString data = home.filePath(QStringLiteral("DATA"));
        {
            // The inner scope closes this connection before the start opens the same file. With
            // create off, opening does not make a data file.
            db::Database file(data, datastore::dataFolderCatalogue(), {.create = false, .exclusive = false});
            file.exec(QStringLiteral("DROP TABLE \"Family\""));
        }
        ui::ScriptedPrompt prompt;
        Script script;
        TDM dm;
        Bootstrap bootstrap(StartupFlags{});
        install(bootstrap, script);
        QCOMPARE(bootstrap.run(dm), Bootstrap::RefusedExitCode);
        QCOMPARE(prompt.count(), 1);
        QVERIFY(prompt.requests().at(0).text.startsWith(QStringLiteral("Ошибка открытия файла паролей!..")));
        QCOMPARE(prompt.requests().at(0).icon, ui::PromptIcon::Error);
        // The marker is still there, so the start ended before the password step.
        QCOMPARE(script.passwordSeen, QStringLiteral("<not asked>"));
        QVERIFY(!dm.isConnected());
        // Looks at the file directly, with create off again, to see that the refused start did not
        // make the table anew.
        db::Database file(data, datastore::dataFolderCatalogue(), {.create = false, .exclusive = false});
        QCOMPARE(
            file.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Family'")).toInt(),
            0);
    }

    // Each row stops the start at a different step, and all must give the same exit code and leave
    // nothing connected.
    void refusalsEndTheStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("question declined") << "declined";
        QTest::newRow("chooser cancelled") << "cancelled";
        QTest::newRow("password refused") << "password";
        QTest::newRow("manager not confirmed") << "manager";
    }
    void refusalsEndTheStart()
    {
        QFETCH(QString, kind);
        testsupport::TestHome home;
        AppPaths::ensureHome();
        writeSetting(QStringLiteral("LanguageFileName"), QStringLiteral("Russian"));
        // Both rows need a missing data folder: one declines the question about it, the other
        // agrees and then cancels the chooser, as the script holds no folder answers.
        if (kind == QLatin1String("declined") || kind == QLatin1String("cancelled"))
            writeSetting(QStringLiteral("DIRDATA"), home.filePath(QStringLiteral("nowhere")));
        if (kind == QLatin1String("manager"))
            writeSetting(QStringLiteral("Управление"), QStringLiteral("менеджер"));

        ui::ScriptedPrompt prompt;
        prompt.answer(kind == QLatin1String("declined") ? ui::PromptButton::No : ui::PromptButton::Yes);
        Script script;
        // Only the password row refuses; in the others the step would pass if it were reached.
        script.passwordOk = kind != QLatin1String("password");
        TDM dm;
        Bootstrap bootstrap(StartupFlags{});
        install(bootstrap, script);
        QCOMPARE(bootstrap.run(dm), Bootstrap::RefusedExitCode);
        QVERIFY(!dm.isConnected());
        ini::IniFile settings(AppPaths::iniPath());
        // A refused start must not record a data folder. The declined and cancelled rows wrote
        // DIRDATA themselves, so the check has meaning only for the other two.
        QVERIFY(!settings.valueExists(QStringLiteral("DM"), QStringLiteral("DIRDATA")) ||
                kind == QLatin1String("declined") || kind == QLatin1String("cancelled"));
    }

    // A field dropped from the operations table by another tool: a plain
    // start names the table and the field (not the program's own name for a
    // dataset); "reindex" puts the field back with every row, says so, and
    // the program starts.
    void reindexMendsADroppedField()
    {
        testsupport::TestHome home;
        AppPaths::ensureHome();
        writeSetting(QStringLiteral("LanguageFileName"), QStringLiteral("Russian"));
        const QString data = home.filePath(QStringLiteral("DATA"));
        QString before;
        {
            // Key 77 is set explicitly so that the row can be found again after the repair and the
            // next key compared with it.
            db::Database file(data, datastore::dataFolderCatalogue());
            file.exec(QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP_M\", \"ID_NOP\", \"OUT\", \"MEMO\", "
                                     "\"DATE_M\") VALUES (77, 6, 12.5, 'обед', '2026-03-01 12:00:00')"));
            // A file without the field has no index of it either.
            file.exec(QStringLiteral("DROP INDEX \"NOpM.CommentIndex\""));
            // SQLite refuses to drop a column that an index still uses, so the index has to go
            // first.
            file.exec(QStringLiteral("ALTER TABLE \"NOpM\" DROP COLUMN \"MEMO\""));
            // Joins the surviving fields into one string for a single comparison later. MEMO is
            // left out because its content is lost with the column.
            before = file.scalar(QStringLiteral("SELECT \"ID_NOP\" || '|' || \"OUT\" || '|' || \"DATE_M\" "
                                                "FROM \"NOpM\" WHERE \"ID_NOP_M\" = 77"))
                         .toString();
        }
        {
            ui::ScriptedPrompt prompt;
            TDM dm;
            QCOMPARE(start(dm, StartupFlags{}), Bootstrap::RefusedExitCode);
            // Guards the calls to last() below, which need at least one message.
            QVERIFY(prompt.count() >= 1);
            QVERIFY2(prompt.last().text.contains(QStringLiteral("[NOpM]")), qPrintable(prompt.last().text));
            QVERIFY(prompt.last().text.contains(QStringLiteral("нет поля MEMO")));
            QVERIFY(!prompt.last().text.contains(QStringLiteral("Table1")));
            dm.disconnect();
        }
        // The first prompt and data module went out of scope above, so the repairing start begins
        // afresh and counts only its own messages.
        ui::ScriptedPrompt prompt;
        TDM dm;
        StartupFlags reindex;
        reindex.ReindexOnStart = true;
        QCOMPARE(start(dm, reindex), 0);
        QVERIFY(dm.Table1->isActive());
        QCOMPARE(prompt.count(), 1);
        QVERIFY2(prompt.last().text.startsWith(QStringLiteral("Данные успешно восстановлены!\n"
                                                              "Восстановлены недостающие поля: NOpM.MEMO")),
                 qPrintable(prompt.last().text));
        db::Database &file = dm.database();
        QStringList columns;
        for (const db::ColumnInfo &column : file.columns(QStringLiteral("NOpM")))
            columns << column.name;
        QStringList catalogue;
        for (const db::FieldDef &field : file.catalogue().table(QStringLiteral("NOpM")).fields)
            catalogue << field.name;
        // Lists compare in order, so the field must be back at its catalogue position and not
        // merely present somewhere in the table.
        QCOMPARE(columns, catalogue);
        QCOMPARE(file.scalar(QStringLiteral("SELECT \"ID_NOP\" || '|' || \"OUT\" || '|' || \"DATE_M\" FROM "
                                            "\"NOpM\" WHERE \"ID_NOP_M\" = 77"))
                     .toString(),
                 before);
        // The repair restores the field but not its content: "обед" went with the dropped column,
        // so NULL is the right value.
        QVERIFY(
            file.scalar(QStringLiteral("SELECT \"MEMO\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = 77")).isNull());
        // The key goes on counting from the rows kept.
        file.exec(QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\") VALUES (6)"));
        QVERIFY(file.lastInsertId() > 77);
        dm.disconnect();
    }

    // The accounts' name dropped with its index, and the comments table gone:
    // the accounts then look like an older layout whose upgrade step reads
    // the name. "reindex" puts the field back before that step, says what it
    // mended, and the program starts at the first run.
    void reindexMendsAFieldBeforeTheUpgradeReadsIt()
    {
        testsupport::TestHome home;
        AppPaths::ensureHome();
        writeSetting(QStringLiteral("LanguageFileName"), QStringLiteral("Russian"));
        const QString data = home.filePath(QStringLiteral("DATA"));
        int accounts = 0;
        {
            db::Database file(data, datastore::dataFolderCatalogue());
            accounts = file.scalar(QStringLiteral("SELECT count(*) FROM \"Schet\"")).toInt();
            // The dot is part of the quoted index name and does not separate a schema from it.
            file.exec(QStringLiteral("DROP INDEX \"Schet.SortIndex\""));
            file.exec(QStringLiteral("ALTER TABLE \"Schet\" DROP COLUMN \"SchetName\""));
            file.exec(QStringLiteral("DROP TABLE \"comment_list\""));
        }
        ui::ScriptedPrompt prompt;
        TDM dm;
        StartupFlags reindex;
        reindex.ReindexOnStart = true;
        // A single start has to do both the repair and the upgrade; there is no second run to
        // finish the work.
        QCOMPARE(start(dm, reindex), 0);
        QCOMPARE(prompt.count(), 1);
        QVERIFY2(
            prompt.last().text.startsWith(QStringLiteral("Данные успешно восстановлены!\n"
                                                         "Восстановлены недостающие поля: Schet.SchetName\n"
                                                         "Созданы недостающие таблицы: comment_list")),
            qPrintable(prompt.last().text));
        db::Database &file = dm.database();
        QCOMPARE(file.scalar(QStringLiteral("SELECT count(*) FROM \"Schet\"")).toInt(), accounts);
        QVERIFY(file.tableExists(QStringLiteral("comment_list")));
        QCOMPARE(file.scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND "
                                            "name = 'Schet.SortIndex'"))
                     .toInt(),
                 1);
        dm.disconnect();
    }

    // A restore killed during its swap left the book it replaced beside the
    // data file: the next start names it and puts it back, removes it or
    // leaves it, as the user answers; a mere second name of the data file
    // (killed before the swap) goes without a word.
    void restoreLeftoverIsOfferedAtStart_data()
    {
        // An answer of 0 means that no question is expected. The two last columns give the
        // outcome: whether the old book is the current one again, and whether the leftover file is
        // still there.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("sameBook");
        QTest::addColumn<bool>("oldBookBack");
        QTest::addColumn<bool>("leftoverStays");
        QTest::newRow("put back") << int(ui::PromptButton::Yes) << false << true << false;
        QTest::newRow("removed") << int(ui::PromptButton::No) << false << false << false;
        QTest::newRow("left") << int(ui::PromptButton::Cancel) << false << false << true;
        QTest::newRow("second name") << 0 << true << false << false;
    }
    void restoreLeftoverIsOfferedAtStart()
    {
        QFETCH(int, answer);
        QFETCH(bool, sameBook);
        QFETCH(bool, oldBookBack);
        QFETCH(bool, leftoverStays);
        testsupport::TestHome home;
        AppPaths::ensureHome();
        writeSetting(QStringLiteral("LanguageFileName"), QStringLiteral("Russian"));
        const QString data = home.filePath(QStringLiteral("DATA"));
        const QString current = QDir(data).filePath(QStringLiteral("ledgora.sqlite"));
        const QString leftover = current + QStringLiteral(".before-restore");
        // The old book has an operation the restored one lacks.
        const auto write = [&](const QString &sql) {
            // The connection closes when the lambda returns, so the copy below is taken from a
            // file nobody has open.
            db::Database file(data, datastore::dataFolderCatalogue());
            file.exec(sql);
        };
        if (sameBook) {
            // A hard link gives one file two names. QFile::link would make a symbolic link, which
            // is a different situation, hence the system call; it returns 0 on success.
            QCOMPARE(::link(QFile::encodeName(current).constData(), QFile::encodeName(leftover).constData()),
                     0);
        } else {
            // The order matters: insert, copy, delete. The leftover then holds operation 4242 and
            // the current file does not, so that row tells the two books apart.
            write(QStringLiteral(
                "INSERT INTO \"NOpM\" (\"ID_NOP_M\", \"ID_NOP\", \"OUT\") VALUES (4242, 6, 1)"));
            QVERIFY(QFile::copy(current, leftover));
            write(QStringLiteral("DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" = 4242"));
        }

        ui::ScriptedPrompt prompt;
        if (answer != 0)
            prompt.answer(ui::PromptButton(answer));
        TDM dm;
        QCOMPARE(start(dm, StartupFlags{}), 0);
        // No question may come up beyond those the row has an answer for.
        QCOMPARE(prompt.unscripted(), 0);
        if (answer != 0) {
            QCOMPARE(prompt.count(), 1);
            QVERIFY2(prompt.requests().first().text.contains(QDir::toNativeSeparators(leftover)),
                     qPrintable(prompt.requests().first().text));
        } else {
            QCOMPARE(prompt.count(), 0);
        }
        // "Put back" finds the row once because the old book is current again. "Removed" and
        // "left" keep the restored book and find 0, and "second name" finds 0 as the row was never
        // inserted.
        QCOMPARE(dm.database()
                     .scalar(QStringLiteral("SELECT count(*) FROM \"NOpM\" WHERE \"ID_NOP_M\" = 4242"))
                     .toInt(),
                 oldBookBack ? 1 : 0);
        QCOMPARE(QFile::exists(leftover), leftoverStays);
        QVERIFY(QFile::exists(current));
        dm.disconnect();
    }

    // The home on a full disk, the book elsewhere: the settings cannot be
    // written at start. The old file stays whole, the user hears which file
    // and why, and the book opens all the same.
    void aFullHomeStillOpensTheBook()
    {
        // Two mebibytes: room for the home and its settings, yet quick to fill.
        testsupport::SmallDisk disk(qint64(2) << 20);
        if (!disk.isMounted())
            QSKIP("needs a small file system of its own");
        QTemporaryDir book;
        // The book lies outside the small disk, so filling that disk leaves the book's own folder
        // writable.
        fixtures::makeDataFolder(book.path());
        const QByteArray previousHome = qgetenv("LEDGORA_HOME");
        // There is no TestHome here, so the home is switched by hand. The variable must be set
        // before the reset, and the reset must come before ensureHome, or the old home would be
        // used.
        qputenv("LEDGORA_HOME", QFile::encodeName(disk.path()));
        AppPaths::reset();
        AppPaths::ensureHome();
        writeSetting(QStringLiteral("LanguageFileName"), QStringLiteral("Russian"));
        writeSetting(QStringLiteral("DIRDATA"), book.path());
        QFile settingsFile(AppPaths::iniPath());
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        const QByteArray before = settingsFile.readAll();
        settingsFile.close();

        // Filled only after the settings are written and read back, so the only write to fail is
        // the one made by the start.
        disk.fill();
        ui::ScriptedPrompt prompt;
        TDM dm;
        const int code = start(dm, StartupFlags{});
        // Results are collected first and compared last. A failing QCOMPARE returns from the
        // function at once, which would skip releasing the disk and restoring the home for later
        // cases.
        const bool connected = dm.isConnected();
        dm.disconnect();
        disk.release();
        // Opened again by name, so it reads whatever file now stands there, even if the start had
        // replaced it.
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        const QByteArray after = settingsFile.readAll();
        qputenv("LEDGORA_HOME", previousHome);
        AppPaths::reset();

        QCOMPARE(code, 0);
        QVERIFY(connected);
        QCOMPARE(after, before);
        QCOMPARE(prompt.count(), 1);
        QVERIFY2(prompt.last().text.contains(QDir::toNativeSeparators(settingsFile.fileName())) &&
                     prompt.last().text.contains(QStringLiteral("на диске нет свободного места")),
                 qPrintable(prompt.last().text));
    }

    // The data folder is worked out but neither opened nor recorded: DataPath points at DATA,
    // while DIRDATA stays absent from the settings.
    void archiveModeConnectsNothing()
    {
        testsupport::TestHome home;
        AppPaths::ensureHome();
        writeSetting(QStringLiteral("LanguageFileName"), QStringLiteral("Russian"));
        Script script;
        TDM dm;
        StartupFlags flags;
        flags.ArchiveMode = true;
        Bootstrap bootstrap(flags);
        install(bootstrap, script);
        QCOMPARE(bootstrap.run(dm), 0);
        QVERIFY(!dm.isConnected());
        QCOMPARE(QDir(dm.DataPath), QDir(home.filePath(QStringLiteral("DATA"))));
        ini::IniFile settings(AppPaths::iniPath());
        QVERIFY(!settings.valueExists(QStringLiteral("DM"), QStringLiteral("DIRDATA")));
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
LEDGORA_TEST(TestBootstrap)
#include "tst_bootstrap.moc"
