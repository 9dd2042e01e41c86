// The about box, the splash and the Excel import window.
#include "AppPaths.h"
#include "IniFile.h"
#include "Languageconst.h"
#include "TestHome.h"
#include "TestRegistry.h"
#include "UrlOpener.h"
#include "g_URLLabel.h"
#include "uAbout.h"
#include "uAboutRules.h"
#include "uImportFromXLS.h"
#include "uSplash.h"

#include <QCoreApplication>
#include <QFile>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

// Each test builds its windows inside a fresh TestHome where they need one, and calls the click
// methods directly, so no real browser, mail program or file dialog takes part.
class TestAbout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { AppPaths::reset(); }
    // The application version and the language texts are process-wide. boxLayoutAndName changes
    // the program's name with tx::set, and versionText sets a version; both would otherwise carry
    // over into the tests that follow.
    void cleanup()
    {
        AppPaths::reset();
        QCoreApplication::setApplicationVersion(QString());
        LoadLanguageStrings(QString());
    }

    // A version of spaces only counts as no version: both it and the empty one show the
    // nine-letter placeholder, while a full number is shown unchanged.
    void versionText_data()
    {
        QTest::addColumn<QString>("applicationVersion");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << ""
                              << "xxxxxxxxx";
        QTest::newRow("blank") << "  "
                               << "xxxxxxxxx";
        QTest::newRow("full number") << "1.2.3.4"
                                     << "1.2.3.4";
    }

    void versionText()
    {
        QFETCH(QString, applicationVersion);
        QFETCH(QString, shown);
        QCOMPARE(aboutrules::versionText(applicationVersion), shown);
        // Set before the box is constructed, so that the rule on its own and the label in the box
        // are checked against the same input.
        QCoreApplication::setApplicationVersion(applicationVersion);
        testsupport::TestHome home;
        TfmAbout box;
        QCOMPARE(box.versionText(), shown);
        QCOMPARE(box.LabelVersion->toolTip(), QStringLiteral("полный номер версии"));
    }

    void boxLayoutAndName()
    {
        testsupport::TestHome home;
        TfmAbout box;
        QCOMPARE(box.windowTitle(), QStringLiteral("О программе..."));
        QCOMPARE(box.size(), QSize(313, 359));
        QCOMPARE(box.LMDLabelFill1->text(), QStringLiteral("Ледгора"));
        QCOMPARE(box.GURLLabel->toolTip(), QStringLiteral("Официальная страничка"));
        QVERIFY(box.cxButton1->isDefault());
        QVERIFY(!box.showsLogoFile());

        // A new name from the language file shows the next time the box opens.
        tx::set(tx::Id::lg_LedgoraName, QStringLiteral("Ledgora Pro"));
        TfmAbout again;
        QCOMPARE(again.LMDLabelFill1->text(), QStringLiteral("Ledgora Pro"));
    }

    void logoFileReplacesThePicture()
    {
        testsupport::TestHome home;
        // The pixmap is expected to keep this 50 by 40 size, so the box must not scale the user's
        // logo.
        QImage logo(50, 40, QImage::Format_RGB32);
        logo.fill(Qt::darkGreen);
        QVERIFY(logo.save(home.filePath(QStringLiteral("logo.jpg")), "JPG"));
        TfmAbout box;
        QVERIFY(box.showsLogoFile());
        QCOMPARE(box.Image1->pixmap().size(), QSize(50, 40));
    }

    // The presence of logo.jpg is not enough: a file that does not decode as a picture must leave
    // the built-in one in place, and showsLogoFile must say so.
    void damagedLogoKeepsTheBuiltInPicture()
    {
        testsupport::TestHome home;
        QFile damaged(home.filePath(QStringLiteral("logo.jpg")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("not a picture at all");
        damaged.close();
        TfmAbout box;
        QVERIFY(!box.showsLogoFile());
        QCOMPARE(box.Image1->pixmap().size(), TfmAbout::builtInPicture().size());
    }

    void linksOpenTheSiteAndASupportMail()
    {
        testsupport::TestHome home;
        QList<QUrl> opened;
        // Replaces the desktop's opener with a recorder; returning true reports the address as
        // opened.
        const auto previous = UrlOpener::setHandler([&](const QUrl &url) {
            opened << url;
            return true;
        });
        TfmAbout box;
        box.GURLLabelClick();
        box.Image1Click();
        // Put back before the checks, because a failing QCOMPARE returns from the test at once and
        // would leave a handler that refers to the destroyed local list.
        UrlOpener::setHandler(previous);

        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.at(0), QUrl(tx::lg_UrlLedgora()));
        const QUrl mail = opened.at(1);
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        QCOMPARE(mail.path(), QStringLiteral("support@ledgora.org"));
        // Full decoding turns the percent escapes back into Cyrillic letters and a space, so the
        // subject can be compared as plain text.
        QCOMPARE(QUrlQuery(mail).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                 QStringLiteral("Ледгора (professional)"));
        // The encoded form carries the Cyrillic subject percent-encoded.
        QVERIFY(mail.toEncoded().startsWith("mailto:support@ledgora.org?subject=%D0%9B%D0%B5"));
    }

    void splashWindow()
    {
        TfmSplash splash;
        QCOMPARE(splash.size(), QSize(320, 352));
        QCOMPARE(splash.windowTitle(), QStringLiteral("Splash"));
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(splash.windowFlags() & Qt::WindowStaysOnTopHint);
        // The picture is as wide as the window but two pixels shorter, 350 against 352.
        QCOMPARE(splash.imgSplash->pixmap().size(), QSize(320, 350));
    }

    // Choosing a file only checks it and remembers its folder; cancelling
    // changes nothing.
    void excelImportOnlyChoosesAFile_data()
    {
        QTest::addColumn<QString>("chosen"); // relative to the data folder; empty: cancelled
        QTest::addColumn<bool>("accepted");
        QTest::newRow("existing file") << "book.xls" << true;
        QTest::newRow("cancelled") << "" << false;
        QTest::newRow("missing file") << "gone.xls" << false;
    }

    void excelImportOnlyChoosesAFile()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, accepted);
        testsupport::TestHome home;
        QTemporaryDir files;
        // The file stays empty and is still accepted, which shows that choosing does not look at
        // the content.
        QFile book(files.filePath(QStringLiteral("book.xls")));
        QVERIFY(book.open(QIODevice::WriteOnly));
        book.close();

        QString askedFilter;
        // The chooser stands in for the file dialog: an empty result means the user cancelled, and
        // a name is completed with the temporary folder, whether or not such a file exists.
        const auto previous =
            TfmImportFromXLS::setFileChooser([&](QWidget *, const QString &, const QString &filter) {
                askedFilter = filter;
                return chosen.isEmpty() ? QString() : files.filePath(chosen);
            });
        {
            // The inner block destroys this window before the settings are read back from the ini
            // file.
            TfmImportFromXLS window;
            QCOMPARE(window.windowTitle(), QStringLiteral("Импорт из Excel"));
            QCOMPARE(window.btOpenClick(), accepted ? files.filePath(chosen) : QString());
        }
        QCOMPARE(askedFilter, QStringLiteral("Файлы импорта (*.xls)"));
        // Opened only now, so it reads what the window left on disk. For "gone.xls" the folder
        // exists but the file does not, and nothing may be remembered.
        const ini::IniFile storage(AppPaths::iniPath());
        QCOMPARE(storage.readString(QStringLiteral("TfmImportFromXLS"),
                                    QStringLiteral("OpenDialog_imp.InitialDir")),
                 accepted ? files.path() : QString());
        if (accepted) {
            // A second window must start in the remembered folder, which proves that the value is
            // read back and not just written.
            TfmImportFromXLS next;
            QCOMPARE(next.initialDir(), files.path());
        }
        // The chooser is shared by all windows of the class and refers to this test's locals, so
        // it must be replaced before they go.
        TfmImportFromXLS::setFileChooser(previous);
    }
};

LEDGORA_TEST(TestAbout)
#include "tst_about.moc"
