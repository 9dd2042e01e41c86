// The settings dialog offscreen on a real data folder: editing and closing
// saves the row and the installation options, the lock date follows its box,
// the backup controls follow theirs, and the access password never shows.
#include "AppPaths.h"
#include "DataModule.h"
#include "FirmInfoUnit.h"
#include "IniFile.h"
#include "IntegerSpinBox.h"
#include "PasswordHash.h"
#include "RateServiceAddresses.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "Typing.h"
#include "helper_datamodule.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QtTest>

using Flag = FirmInfoRules::Flag;

namespace {

// Looks at the table itself, not at the dialog's controls, so the checks after closing see what
// was saved. It relies on the settings table having one row.
QVariant storedFirmValue(DataModuleFixture &f, const QString &field)
{
    return f.scalar(QStringLiteral("SELECT %1 FROM \"Family\"").arg(db::quoteIdentifier(field)));
}

// Opens the program's ini file anew on each call, so a check made after closing reads the text on
// disk. The dialog is given no path by the tests; both sides meet at AppPaths::iniPath().
QString dm(const QString &key)
{
    return ini::IniFile(AppPaths::iniPath()).readString(QStringLiteral("DM"), key);
}

} // namespace

// The tests prepare the row by SQL, refresh the data set and only then build the dialog, because
// the dialog fills its controls from that data set. Where a ScriptedPrompt is present, its count
// tells how many messages the dialog raised.
class TestFirmInfoWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Walks through an ordinary visit: type a name, click a few boxes, press the close button.
    // Nothing is saved by hand in between, so all the stored values checked at the end come from
    // closing.
    void editAndClose()
    {
        DataModuleFixture f;
        // The hash is kept in a variable for two uses: to give the dialog something it could
        // reveal, and to check at the end that saving left the password column alone.
        const QString hash = PasswordHash::hash(QStringLiteral("секрет"));
        f.exec(QStringLiteral("UPDATE \"Family\" SET \"Password\" = ?, \"FamilyName\" = 'Ивановы'"), {hash});
        f.dm().Table_FirmInfo->refresh();
        ui::ScriptedPrompt prompt;

        TfmFirmInfo dialog(f.dm());
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Информация о семье (настройки)"));
        QCOMPARE(dialog.FamilyName->text(), QStringLiteral("Ивановы"));
        // The stored password shows nowhere, in clear or hashed.
        for (const QLineEdit *edit : dialog.findChildren<QLineEdit *>()) {
            // findChildren searches at every depth, so the editors inside spin boxes and those on
            // pages not in front are covered too. The test takes "$a2$" as the mark of a hashed
            // password.
            QVERIFY(!edit->text().contains(QStringLiteral("$a2$")));
            // Normal echo mode on every editor means there is no masked password box either, not
            // even one that shows dots.
            QVERIFY(edit->echoMode() == QLineEdit::Normal);
        }
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            QVERIFY(!label->text().contains(QStringLiteral("$a2$")));

        // With the whole text selected the first typed letter replaces the old name; otherwise the
        // new letters would be added to it.
        dialog.FamilyName->selectAll();
        // Cyrillic letters have no key code here, so each is sent as an unknown key that carries
        // its text. A line edit inserts the text of the event and does not need the code.
        for (const QChar letter : QStringLiteral("Петровы"))
            QTest::sendKeyEvent(QTest::Click, dialog.FamilyName, Qt::Key_unknown, QString(letter),
                                Qt::NoModifier);
        // "Подписи" is checked for 77 (large buttons with captions): the inverse.
        QVERIFY(dialog.flagBox(Flag::Captions)->isChecked());
        // The click clears the box, and because this flag is stored inverted the column goes from
        // 77 to 1.
        dialog.flagBox(Flag::Captions)->click();
        // This one click accounts for two stored values: BankCheck becomes 1, and the save derives
        // the address from it.
        dialog.rbNationalBank->click();
        dialog.cbQueryExit->setChecked(true);
        QTest::mouseClick(dialog.btClose, Qt::LeftButton);

        QVERIFY(!dialog.isVisible());
        QCOMPARE(storedFirmValue(f, QStringLiteral("FamilyName")).toString(), QStringLiteral("Петровы"));
        QCOMPARE(storedFirmValue(f, QStringLiteral("P5")).toInt(), 1);
        QCOMPARE(storedFirmValue(f, QStringLiteral("BankCheck")).toInt(), 1);
        QCOMPARE(storedFirmValue(f, QStringLiteral("BankScript")).toString(),
                 QString::fromLatin1(datastore::NationalBankRatesAddress));
        // The row is saved as a whole dialog's work, yet the password must come out exactly as it
        // went in.
        QCOMPARE(storedFirmValue(f, QStringLiteral("Password")).toString(), hash);
        QCOMPARE(dm(QStringLiteral("QueryExit")), QStringLiteral("ON"));
        // This option and the next were not touched, but closing writes them too, each with its
        // explicit "off" text.
        QCOMPARE(dm(QStringLiteral("Управление")), QStringLiteral("обычно"));
        QCOMPARE(dm(QStringLiteral("RusCheck")), QStringLiteral("OFF"));
        QCOMPARE(prompt.count(), 0);
    }

    // The days to shift typed key by key: a key the box cannot take says why
    // at once (it once dropped the last "0" of 400 without a word).
    void shiftDaysTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("hint"); // empty: nothing refused
        QTest::newRow("whole") << "30" << 30 << QString();
        // The blank is taken as a digit separator and dropped, so "1 5" counts as 15 and nothing
        // is refused.
        QTest::newRow("grouped blank") << "1 5" << 15 << QString();
        // "4" and "40" fit; the last key would make 400, above 365, so it is refused and the box
        // stays at 40.
        QTest::newRow("past the range") << "400" << 40 << "Число не больше 365.";
        QTest::newRow("comma") << "12," << 12 << "Введите целое число.";
        // The keys after a refused one are refused too: a user who typed
        // 12,5 or 4005 or -5 never meant 125, 405 or 5.
        QTest::newRow("decimal comma") << "12,5" << 12 << "Введите целое число.";
        QTest::newRow("decimal point") << "12.5" << 12 << "Введите целое число.";
        // The third key is refused as 400 and the 5 after it is refused as well, leaving 40.
        QTest::newRow("past the range, then more") << "4005" << 40 << "Число не больше 365.";
        // Typing over the box removes the 7 first. With the minus refused the box is empty, and an
        // empty box stores 0, not the former 7.
        QTest::newRow("minus") << "-" << 0 << "Отрицательное число здесь не принимается.";
        QTest::newRow("minus, then digits") << "-5" << 0 << "Отрицательное число здесь не принимается.";
        QTest::newRow("emptied") << "" << 0 << QString();
    }
    // Types into the real spin box and checks both the feedback and what closing stores.
    void shiftDaysTyped()
    {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        QFETCH(QString, hint);
        DataModuleFixture f;
        // None of the rows expects 7, so a box that failed to write its value would show up.
        f.exec(QStringLiteral("UPDATE \"Family\" SET \"P1\" = 7"));
        f.dm().Table_FirmInfo->refresh();
        ui::ScriptedPrompt prompt;
        TfmFirmInfo dialog(f.dm());
        dialog.show();
        // Typed keys and focus need an active window, and activation may come some time after
        // show().
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The cast reaches isRefused, which belongs to the program's own spin box type. Should the
        // control become another type, the next line stops the test before the pointer is used.
        auto *days = qobject_cast<ui::IntegerSpinBox *>(dialog.ShiftDays);
        QVERIFY(days);
        testsupport::typeOver(days, typed);
        // The refusal state is checked for every row, the tooltip only where a key was refused.
        QCOMPARE(days->isRefused(), !hint.isEmpty());
        if (!hint.isEmpty())
            QCOMPARE(days->toolTip(), hint);
        // A refused key does not hold the dialog open: closing stores the part that was accepted
        // and raises no message.
        QTest::mouseClick(dialog.btClose, Qt::LeftButton);
        QCOMPARE(storedFirmValue(f, QStringLiteral("P1")).toInt(), stored);
        QCOMPARE(prompt.count(), 0);
    }

    // A number below a box's least is refused when the box is left (or
    // Enter pressed, which then stays in the box): the stored count stays,
    // where it became 1 without a word.
    void backupCountBelowOneRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("hint"); // empty: nothing refused
        // A lower limit cannot be judged while typing, since a nought may be the start of "05".
        // That is why the refusal comes only when the box is left or Enter is pressed.
        QTest::newRow("nought") << "0" << false << 7 << "Число не меньше 1.";
        QTest::newRow("nought, Enter") << "0" << true << 7 << "Число не меньше 1.";
        QTest::newRow("emptied") << "" << false << 7 << "Число не меньше 1.";
        // Once the 5 follows, the number is 5 and within range, so the leading nought does no
        // harm.
        QTest::newRow("leading nought") << "05" << false << 5 << QString();
    }
    // Types a count, ends the entry by Tab or Enter, and then closes the dialog to see which
    // number was kept.
    void backupCountBelowOneRefused()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        QFETCH(int, stored);
        QFETCH(QString, hint);
        DataModuleFixture f;
        // Backups are switched on so that the count box is shown, and 7 is the stored count that a
        // refused entry must leave in place.
        f.exec(QStringLiteral("UPDATE \"Family\" SET \"DefSys1\" = 1, \"P6\" = 7"));
        f.dm().Table_FirmInfo->refresh();
        ui::ScriptedPrompt prompt;
        TfmFirmInfo dialog(f.dm());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The count box sits on the second page. It has to be in front, because a widget on a
        // hidden page is not visible and cannot take the keys.
        dialog.pages->setCurrentIndex(1);
        auto *count = qobject_cast<ui::IntegerSpinBox *>(dialog.BackupCount);
        QVERIFY(count && count->isVisible());
        testsupport::typeOver(count, typed);
        QTest::keyClick(count, enter ? Qt::Key_Return : Qt::Key_Tab);
        // Enter must end the entry only. If it also pressed a default button, the dialog would be
        // gone at this point.
        QVERIFY(dialog.isVisible());
        QCOMPARE(count->isRefused(), !hint.isEmpty());
        if (!hint.isEmpty()) {
            QCOMPARE(count->toolTip(), hint);
            // After Enter the focus stays in the box, after Tab it has moved on; the refusal and
            // its hint are the same in both cases.
            QCOMPARE(count->hasFocus(), enter);
        }
        QTest::mouseClick(dialog.btClose, Qt::LeftButton);
        QCOMPARE(storedFirmValue(f, QStringLiteral("P6")).toInt(), stored);
        QCOMPARE(prompt.count(), 0);
    }

    void lockDateFollowsItsBox_data()
    {
        QTest::addColumn<int>("timeOfDay");
        QTest::addColumn<QString>("format");
        QTest::newRow("with times") << 1 << QStringLiteral("dd.MM.yyyy HH:mm");
        QTest::newRow("dates only") << 0 << QStringLiteral("dd.MM.yyyy");
    }

    // The date box is shown only while the lock box is checked, and its format follows the
    // time-of-day option held in P4.
    void lockDateFollowsItsBox()
    {
        QFETCH(int, timeOfDay);
        QFETCH(QString, format);
        DataModuleFixture f;
        // P7 is 0, so the dialog opens with the lock off and the date hidden, and the first click
        // turns it on.
        f.exec(QStringLiteral("UPDATE \"Family\" SET \"P7\" = 0, \"P4\" = ?"), {timeOfDay});
        f.dm().Table_FirmInfo->refresh();
        ui::ScriptedPrompt prompt;
        TfmFirmInfo dialog(f.dm());
        dialog.show();
        QCOMPARE(dialog.LockDate->displayFormat(), format);
        QVERIFY(dialog.LockDate->isHidden());
        // The normal text colour depends on the style in use, so it is noted before the first
        // click and compared after the second, not written as a constant.
        const QColor plain = dialog.cxDBCheckBoxRed->palette().color(QPalette::WindowText);

        dialog.cxDBCheckBoxRed->click();
        QVERIFY(dialog.LockDate->isVisible());
        QCOMPARE(dialog.cxDBCheckBoxRed->palette().color(QPalette::WindowText), QColor(0x80, 0, 0));
        dialog.cxDBCheckBoxRed->click();
        QVERIFY(dialog.LockDate->isHidden());
        QCOMPARE(dialog.cxDBCheckBoxRed->palette().color(QPalette::WindowText), plain);
        dialog.reject();
    }

    // With the backup page folded the dialog is at its narrowest; each
    // page's tab still shows whole, without scroll arrows.
    void everyPageTabShowsWhole()
    {
        DataModuleFixture f;
        // Switching backups off hides their controls, which gives the narrow dialog this test
        // needs.
        f.exec(QStringLiteral("UPDATE \"Family\" SET \"DefSys1\" = 0"));
        f.dm().Table_FirmInfo->refresh();
        TfmFirmInfo dialog(f.dm());
        dialog.show();
        // Tab positions are dependable only after the window has been laid out and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QTabBar *tabs = dialog.pages->tabBar();
        // Fixes the number of pages, so the loop below cannot pass by running over an empty tab
        // bar.
        QCOMPARE(tabs->count(), 3);
        // Both rectangles are in the tab bar's own coordinates; a tab that is cut off or scrolled
        // away reaches outside. The tab's caption is printed on failure.
        for (int page = 0; page < tabs->count(); ++page)
            QVERIFY2(tabs->rect().contains(tabs->tabRect(page)), qPrintable(tabs->tabText(page)));
    }

    // Turns backups on inside the dialog while the row names an impossible folder, then closes it
    // and follows the fallback.
    void backupControlsAndFolderFallback()
    {
        DataModuleFixture f;
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        f.exec(QStringLiteral("UPDATE \"Family\" SET \"DefSys1\" = 0, \"PATH_Autosave\" = ?"),
               {QVariant(blocker.fileName() + QStringLiteral("/sub"))});
        f.dm().Table_FirmInfo->refresh();
        ui::ScriptedPrompt prompt;
        TfmFirmInfo dialog(f.dm());
        dialog.show();
        // isHidden reports the control's own state. isVisible would be false here in any case,
        // since the backup page is not brought to the front.
        QVERIFY(dialog.BackupFolder->isHidden());
        dialog.cxDBCheckBox2->click();
        QVERIFY(!dialog.BackupFolder->isHidden());
        QVERIFY(dialog.backupControlsShown());

        // The answer is queued beforehand because the message appears inside reject(), and the
        // test gets no chance to reply until that call returns.
        prompt.answer(ui::PromptButton::Ok);
        dialog.reject(); // closing saves; the folder cannot be made
        QCOMPARE(prompt.count(), 1);
        QVERIFY(prompt.last().text.startsWith(QStringLiteral("Ошибка при создании директории [")));
        QCOMPARE(storedFirmValue(f, QStringLiteral("DefSys1")).toInt(), 1);
        QCOMPARE(storedFirmValue(f, QStringLiteral("PATH_Autosave")).toString(), AppPaths::autoSaveDir());
        QCOMPARE(storedFirmValue(f, QStringLiteral("TagSys3")).toInt(), 0);
    }
};

LEDGORA_TEST(TestFirmInfoWindow)
#include "tst_firminfowindow.moc"
