// The language dialog's list: the Russian file first, then every named
// language file; the current language preselected.
#include "LangSelectRules.h"
#include "LangSelectUnit.h"
#include "Languageconst.h"
#include "TestRegistry.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Checks how listLanguages turns a folder of .lng files into names, paths and a preselected index,
// and how TfmLangSelect carries them into its combo box and SelectedFile. writeLanguageFile takes
// raw bytes, so a test picks the encoding itself, and names() reduces the list to its texts for
// one comparison. The list rules run on temporary folders, while one dialog slot uses the default
// constructor and expects the two shipped files.
void writeLanguageFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList names(const LanguageList &list)
{
    QStringList result;
    for (const LanguageChoice &choice : list.entries)
        result << choice.name;
    return result;
}

} // namespace

class TestLangSelect : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listing_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("preselected");
        // The last entry with the current language's name wins: "Russian" stands at 0 and at 4, so
        // 4 is preselected.
        QTest::newRow("Russian: the copy under a lower-case name") << "Russian" << 4;
        QTest::newRow("English: the last of two files") << "English" << 3;
        // An empty current language matches the entry whose name is empty, b-empty at index 2.
        QTest::newRow("unnamed language") << "" << 2;
        // With no match the first entry is preselected.
        QTest::newRow("unknown") << "Deutsch" << 0;
    }

    // Files in name order without case: a-english, b-empty, c-nolang,
    // d-english, Russian.lng, russian.lng, Ukr.lng.
    void listing()
    {
        QFETCH(QString, current);
        QFETCH(int, preselected);
        QTemporaryDir dir;
        writeLanguageFile(dir.filePath("Russian.lng"), "[LANGUAGE]\nlg_Language=Russian\n");
        writeLanguageFile(dir.filePath("a-english.lng"), "[LANGUAGE]\nlg_Language=English\n");
        writeLanguageFile(dir.filePath("b-empty.lng"), "[LANGUAGE]\nlg_Language=\n");
        writeLanguageFile(dir.filePath("c-nolang.lng"), "[LANGUAGE]\nerr_txt=Oops\n");
        writeLanguageFile(dir.filePath("d-english.lng"), "[LANGUAGE]\nlg_Language=English\n");
        // Needs a file system that tells case apart; elsewhere this would overwrite Russian.lng
        // and the entry at index 4 would be missing.
        writeLanguageFile(dir.filePath("russian.lng"), "[LANGUAGE]\nlg_Language=Russian\n");
        // "Українська" in code page 1251, so the list has to decode names that are not UTF-8.
        writeLanguageFile(dir.filePath("Ukr.lng"),
                          "[LANGUAGE]\nlg_Language=\xD3\xEA\xF0\xE0\xBF\xED\xF1\xFC\xEA\xE0\n");
        writeLanguageFile(dir.filePath("notes.txt"), "[LANGUAGE]\nlg_Language=Notes\n");

        const LanguageList list = listLanguages(dir.path(), dir.filePath("Russian.lng"), current);
        // c-nolang has no lg_Language key and is left out, while b-empty has the key without a
        // value and stays as an empty name. notes.txt has a name but the wrong extension.
        QCOMPARE(names(list), (QStringList{"Russian", "English", "", "English", "Russian", "Українська"}));
        QCOMPARE(list.entries.at(0).path, dir.filePath("Russian.lng"));
        QCOMPARE(list.entries.at(4).path, dir.filePath("russian.lng"));
        QCOMPARE(list.preselected, preselected);
    }

    void missingRussianFileIsStillFirst()
    {
        QTemporaryDir dir;
        const LanguageList list = listLanguages(
            dir.filePath("Language"), dir.filePath("Language/Russian.lng"), QStringLiteral("Russian"));
        // Neither the folder nor the file exists, so the entry gets a fixed name instead of one
        // read from a file.
        QCOMPARE(names(list), QStringList{"Russian language"});
        QCOMPARE(list.preselected, 0);
    }

    void dialogListsTheShippedFiles()
    {
        TfmLangSelect dialog;
        QCOMPARE(dialog.cxComboBox1->count(), 2);
        QCOMPARE(dialog.cxComboBox1->itemText(0), QStringLiteral("Russian"));
        QCOMPARE(dialog.cxComboBox1->itemText(1), QStringLiteral("English"));
        QCOMPARE(dialog.cxComboBox1->currentIndex(), 0);
        QVERIFY(dialog.FilePaths.at(0).endsWith(QLatin1String("Language/Russian.lng")));
        QVERIFY(dialog.FilePaths.at(1).endsWith(QLatin1String("Language/English.lng")));
        QCOMPARE(dialog.SelectedFile, dialog.FilePaths.at(0));

        dialog.cxComboBox1->setCurrentIndex(1);
        dialog.btOkClick();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.SelectedFile, dialog.FilePaths.at(1));
    }

    void cancelKeepsTheRussianFile()
    {
        QTemporaryDir dir;
        writeLanguageFile(dir.filePath("English.lng"), "[LANGUAGE]\nlg_Language=English\n");
        TfmLangSelect dialog(dir.path(), dir.filePath("Russian.lng"));
        // English is at index 1 although Russian.lng was not written: the Russian entry keeps
        // index 0 even when its file is missing.
        dialog.cxComboBox1->setCurrentIndex(1);
        dialog.btCancel->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.SelectedFile, dir.filePath("Russian.lng"));
    }
};

LEDGORA_TEST(TestLangSelect)
#include "tst_langselect.moc"
