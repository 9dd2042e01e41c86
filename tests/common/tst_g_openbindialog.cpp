// The data-file open dialog: description files beside the selected file, the
// length label, DOS texts in the description memo.
#include "IniFile.h"
#include "TestRegistry.h"
#include "g_OemMemo.h"
#include "g_OpenBinDialog.h"
#include "g_OpenBinDialogRules.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Covers the open dialog in two layers: the rules in namespace openbin, called directly with paths
// and filters, and the widgets TGOemMemo and TGOpenBinDialog, driven without being shown. Slots
// that need files write them with writeFile into a QTemporaryDir of their own, which removes them
// again. The dialog slot passes one path after another to the same dialog, so each step also
// checks that what the previous file left on screen is replaced.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile creates the file but not its folder, so "my.data/" has to be made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // On failure QVERIFY does a plain return, so the helper must be void; it leaves the helper
    // alone, and the calling slot runs on with the failure recorded.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestOpenBinDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oemConversion_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // the memo's text in the Windows code page
        QTest::addColumn<QString>("expected");
        // "Прошивка" in code page 866: П=8F р=E0 о=AE ш=E8 и=A8 в=A2 к=AA а=A0
        QTest::newRow("DOS Cyrillic") << QByteArray("\x8F\xE0\xAE\xE8\xA8\xA2\xAA\xA0 v1") << "Прошивка v1";
        // These bytes are 0xB0 or above, so the text counts as Windows text already. The DOS row
        // mixes both ranges (8F but also E0), and its E0 is converted too: the choice is made for
        // the whole text, not byte by byte.
        QTest::newRow("only bytes from 0xB0 up stay")
            << QByteArray("\xCF\xF0\xEE\xF8\xE8\xE2\xEA\xE0") << "Прошивка"; // Windows text
        QTest::newRow("ASCII stays") << QByteArray("ROM image") << "ROM image";
    }

    void oemConversion()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        TGOemMemo memo;
        // The memo is given DOS bytes decoded as code page 1251, which is the state
        // OemToCharConvert works from.
        memo.setPlainText(ini::fromWindows1251(bytes));
        memo.OemToCharConvert();
        QCOMPARE(memo.toPlainText(), expected);
    }

    void descriptionCandidates_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("filterMemo");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("plain") << "/data/rom1.bin"
                               << "txt;" << QStringList{"/data/rom1.txt"};
        QTest::newRow("two extensions") << "/data/rom1.bin"
                                        << "txt;nfo;" << QStringList{"/data/rom1.txt", "/data/rom1.nfo"};
        // The name is cut at its first point, so "rom1.v2.bin" looks for "rom1.txt" and not
        // "rom1.v2.txt".
        QTest::newRow("name with two points") << "/data/rom1.v2.bin"
                                              << "txt;" << QStringList{"/data/rom1.txt"};
        // The search for a point stays inside the file name; a cut at the folder's point would
        // give "/my.txt".
        QTest::newRow("folder with a point") << "/my.data/rom1.bin"
                                             << "txt;" << QStringList{"/my.data/rom1.txt"};
        QTest::newRow("no point in the name") << "/data/rom1"
                                              << "txt;" << QStringList{"/data/rom1.txt"};
        // An extension counts once its ';' is read, so the unfinished "nfo" is dropped.
        QTest::newRow("last extension without ';'") << "/data/rom1.bin"
                                                    << "txt;nfo" << QStringList{"/data/rom1.txt"};
    }

    void descriptionCandidates()
    {
        QFETCH(QString, selected);
        QFETCH(QString, filterMemo);
        QFETCH(QStringList, expected);
        QCOMPARE(openbin::descriptionCandidates(selected, filterMemo), expected);
    }

    void fileSizeText()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("small.bin"), QByteArray(1500, 'x'));
        writeFile(dir.filePath("empty.rom"), QByteArray());
        writeFile(dir.filePath("two.bin"), QByteArray(2048, 'x'));
        // Kilobytes are whole and rounded down: 1500 / 1024 gives 1.
        QCOMPARE(openbin::fileSizeText(dir.filePath("small.bin")), QStringLiteral("Длина файла: 1Kb"));
        QCOMPARE(openbin::fileSizeText(dir.filePath("empty.rom")), QStringLiteral("Длина файла: 0Kb"));
        QCOMPARE(openbin::fileSizeText(dir.filePath("two.bin")), QStringLiteral("Длина файла: 2Kb"));
        // A missing file and a folder give an empty text, unlike an empty file, which shows 0Kb.
        QCOMPARE(openbin::fileSizeText(dir.filePath("missing.bin")), QString());
        QCOMPARE(openbin::fileSizeText(dir.path()), QString());
    }

    void nameFilters()
    {
        // The input alternates description and masks between '|'. Qt wants patterns parted by
        // blanks inside the brackets, and "*.*" becomes "*" because in Qt it would leave out names
        // without a point.
        QCOMPARE(openbin::nameFilters(
                     QStringLiteral("Файлы данных (*.bin,*.rom)|*.bin;*.rom|Все файлы (*.*)|*.*")),
                 (QStringList{"Файлы данных (*.bin *.rom)", "Все файлы (*)"}));
    }

    void dialogShowsTheDescription()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("my.data/rom1.bin"), QByteArray(3000, '\0'));
        writeFile(dir.filePath("my.data/rom1.txt"), "\x8F\xE0\xAE\xE8\xA8\xA2\xAA\xA0\r\n");
        writeFile(dir.filePath("my.data/rom2.rom"), QByteArray(10, '\0'));
        writeFile(dir.filePath("my.data/rom3.rom"), QByteArray(10, '\0'));
        writeFile(dir.filePath("my.data/rom3.txt"), "Описание в UTF-8");

        TGOpenBinDialog dialog;
        QCOMPARE(dialog.nameFilters().first(), QStringLiteral("Файлы данных (*.bin *.rom)"));
        // The dialog is not shown, so isVisible() would be false for its children in any case;
        // isHidden() tells whether the widget itself was hidden.
        QVERIFY(dialog.Memo->isHidden());
        QCOMPARE(dialog.NoDescriptionLabel->text(), QStringLiteral("Нет описания файла"));

        dialog.showFileInfo(dir.filePath("my.data/rom1.bin"));
        QVERIFY(!dialog.Memo->isHidden());
        QVERIFY(dialog.NoDescriptionLabel->isHidden());
        QCOMPARE(dialog.Memo->toPlainText(), QStringLiteral("Прошивка\n"));
        QCOMPARE(dialog.SizeLabel->text(), QStringLiteral("Длина файла: 2Kb"));

        dialog.showFileInfo(dir.filePath("my.data/rom2.rom"));
        QVERIFY(dialog.Memo->isHidden());
        QVERIFY(!dialog.NoDescriptionLabel->isHidden());
        QCOMPARE(dialog.SizeLabel->text(), QStringLiteral("Длина файла: 0Kb"));

        // UTF-8 Cyrillic also has bytes below 0xB0 (О is D0 9E), so this text must not go through
        // the DOS conversion.
        dialog.showFileInfo(dir.filePath("my.data/rom3.rom"));
        QCOMPARE(dialog.Memo->toPlainText(), QStringLiteral("Описание в UTF-8"));

        // For a folder both the memo and the length left by rom3 have to go.
        dialog.showFileInfo(dir.filePath("my.data"));
        QVERIFY(dialog.Memo->isHidden());
        QCOMPARE(dialog.SizeLabel->text(), QString());
    }
};

LEDGORA_TEST(TestOpenBinDialog)
#include "tst_g_openbindialog.moc"
