/*
 * Drives the login dialog and the password change form with simulated keystrokes, then reads back
 * their visibility, result code, field contents and label texts. Where refusals are expected, a
 * ScriptedPrompt is created before the dialog, and its count and last text show which messages
 * came up. Each test builds its own dialogs, so no failed try or typed text carries over to the
 * next one.
 */
#include "PasswordHash.h"
#include "PasswordUnit.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "Typing.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace {

// Types a password key by key and presses Enter, as a user confirms it.
void typeAndEnter(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    testsupport::typeText(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

class TestPasswordDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noPasswordSkipsTheDialog()
    {
        // The braces matter: with round brackets around QString() the line would declare a
        // function instead of a dialog.
        TPasswordDlg dialog{QString()};
        QVERIFY(dialog.noPassword());
        TPasswordDlg guarded{PasswordHash::hash(QStringLiteral("a"))};
        QVERIFY(!guarded.noPassword());
        QCOMPARE(guarded.passwordEdit()->echoMode(), QLineEdit::Password);
    }

    void threeWrongTriesKeepTheDialogTheFourthEndsIt()
    {
        ui::ScriptedPrompt prompt;
        TPasswordDlg dialog(PasswordHash::hash(QStringLiteral("верно")));
        // Shown with show() and not exec(), so the test goes on at once and isVisible() can tell
        // an open dialog from a closed one.
        dialog.show();
        for (int attempt = 1; attempt <= 3; ++attempt) {
            // The wrong entry contains the right one, "верно", so a check that only searched for
            // the password inside the typed text would fail here.
            typeAndEnter(dialog.passwordEdit(), QStringLiteral("неверно"));
            QVERIFY(dialog.isVisible());
            // The next try relies on the emptied field: otherwise the second entry would be added
            // to the first.
            QVERIFY(dialog.passwordEdit()->text().isEmpty());
        }
        QCOMPARE(prompt.count(), 3);
        QCOMPARE(prompt.last().text, QStringLiteral("Пароль не верен! В доступе отказано!!!"));
        QVERIFY(!prompt.last().text.contains(QStringLiteral("неверно"))); // never echoed
        typeAndEnter(dialog.passwordEdit(), QStringLiteral("неверно"));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void rightPasswordAccepts()
    {
        ui::ScriptedPrompt prompt;
        // Letters of both alphabets, a blank and a digit, as typed.
        TPasswordDlg dialog(PasswordHash::hash(QStringLiteral("Верно 7x")));
        dialog.show();
        typeAndEnter(dialog.passwordEdit(), QStringLiteral("верно 7x"));
        QVERIFY(dialog.isVisible());
        typeAndEnter(dialog.passwordEdit(), QStringLiteral("Верно 7x"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The one message belongs to the refused "верно 7x", which differs only in the case of its
        // first letter; the accepted entry adds none.
        QCOMPARE(prompt.count(), 1);
    }

    void changeNeedsTwoEqualEntries()
    {
        ui::ScriptedPrompt prompt;
        TChangePassForm form;
        form.show();
        form.firstEdit()->setFocus();
        // Typed without Enter, so the form is confirmed only from the second field, when both hold
        // text.
        testsupport::typeText(form.firstEdit(), QStringLiteral("один 1"));
        typeAndEnter(form.secondEdit(), QStringLiteral("два 2"));
        QVERIFY(form.isVisible());
        QCOMPARE(prompt.last().text, QStringLiteral("Пароли не совпадают!.."));
        QVERIFY(!prompt.last().text.contains(QStringLiteral("один")));      // never echoed
        QTest::keyClick(form.secondEdit(), Qt::Key_A, Qt::ControlModifier); // typed over
        // Only the second field is typed again, so acceptance also shows that the form kept "один
        // 1" in the first one after the mismatch.
        typeAndEnter(form.secondEdit(), QStringLiteral("один 1"));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.newPassword(), QStringLiteral("один 1"));
    }

    // Both dialogs say what the password guards, above all the one that sets it.
    void bothDialogsSayThePasswordGuardsTheProgram()
    {
        TChangePassForm form;
        TPasswordDlg login(PasswordHash::hash(QStringLiteral("x")));
        // The casts give both pointers one type, which the braced list needs for the loop to
        // compile.
        for (QDialog *dialog : {static_cast<QDialog *>(&form), static_cast<QDialog *>(&login)}) {
            const auto *note = dialog->findChild<QLabel *>(QStringLiteral("GuardNote"));
            QVERIFY(note);
            QCOMPARE(note->text(), QStringLiteral("Пароль защищает вход в программу, а не файл данных."));
        }
    }
};

LEDGORA_TEST(TestPasswordDialogs)
#include "tst_passworddialogs.moc"
