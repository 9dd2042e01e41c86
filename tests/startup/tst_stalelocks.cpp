#include "DataFolderFixture.h"
#include "Database.h"
#include "SchemaCatalogue.h"
#include "SingleInstance.h"
#include "SmallDisk.h"
#include "TestRegistry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

// Lock files left behind by a power cut or a killed run must not lock the
// user out; a lock held by a live program still refuses.
class TestStaleLocks : public QObject {
    Q_OBJECT

    // What a lock file can hold after the program that wrote it is gone.
    enum class Leftover { Empty, Garbage, DeadProcess, Live };

    static qint64 finishedProcessId()
    {
        QProcess child;
        child.start(QStringLiteral("true"), {});
        child.waitForStarted();
        const qint64 pid = child.processId();
        child.waitForFinished();
        return pid;
    }

    // Writes the leftover; for a live lock answers the holder, which keeps it.
    static std::unique_ptr<QLockFile> leave(const QString &path, Leftover kind)
    {
        if (kind == Leftover::Live) {
            auto holder = std::make_unique<QLockFile>(path);
            holder->setStaleLockTime(0);
            if (!holder->tryLock(0))
                qFatal("the live lock could not be taken");
            return holder;
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        if (kind == Leftover::Garbage)
            file.write("\x01\xfe garbage\nno pid here\n");
        if (kind == Leftover::DeadProcess)
            file.write(QByteArray::number(finishedProcessId()) + "\nledgora\n" +
                       QSysInfo::machineHostName().toUtf8() + "\n");
        file.flush();
        // A power cut left it long ago.
        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
        file.close();
        return nullptr;
    }

    static void leftoverRows()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("takenOver");
        QTest::newRow("empty file") << int(Leftover::Empty) << true;
        QTest::newRow("garbage") << int(Leftover::Garbage) << true;
        QTest::newRow("process gone") << int(Leftover::DeadProcess) << true;
        QTest::newRow("live lock") << int(Leftover::Live) << false;
    }

private Q_SLOTS:
    void singleInstance_data() { leftoverRows(); }
    void singleInstance()
    {
        QFETCH(int, kind);
        QFETCH(bool, takenOver);
        QTemporaryDir home;
        const auto holder = leave(home.filePath(QStringLiteral(".ledgora-instance.lock")), Leftover(kind));
        SingleInstance instance(home.path());
        QCOMPARE(instance.isFirst(), takenOver);
        QVERIFY(!instance.lockUnwritable()); // a live lock is another copy, said as such
    }

    // A home with no room left cannot take the lock file: that is no other
    // copy running, and the start says what it is.
    void singleInstanceOnAFullHome()
    {
        testsupport::SmallDisk disk(qint64(1) << 20);
        if (!disk.isMounted())
            QSKIP("needs a small file system of its own");
        disk.fill();
        SingleInstance instance(disk.path());
        QVERIFY(!instance.isFirst());
        QVERIFY(instance.lockUnwritable());
        disk.release();
        SingleInstance again(disk.path());
        QVERIFY(again.isFirst());
    }

    void dataFolder_data() { leftoverRows(); }
    void dataFolder()
    {
        QFETCH(int, kind);
        QFETCH(bool, takenOver);
        QTemporaryDir folder;
        const QString file = fixtures::makeDataFolder(folder.path());
        const auto holder = leave(file + QStringLiteral(".lock"), Leftover(kind));
        if (takenOver) {
            db::Database database(folder.path(), datastore::dataFolderCatalogue());
            QVERIFY(database.tableExists(QStringLiteral("NOpM")));
        } else {
            QVERIFY_THROWS_EXCEPTION(db::FolderInUseError,
                                     db::Database(folder.path(), datastore::dataFolderCatalogue()));
        }
    }
};

LEDGORA_TEST(TestStaleLocks)
#include "tst_stalelocks.moc"
