#include "PasswordHash.h"
#include "PasswordUnit.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"

#include <QLineEdit>
#include <QtTest>

class TestPasswordDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noPasswordSkipsTheDialog()
    {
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
        dialog.show();
        for (int attempt = 1; attempt <= 3; ++attempt) {
            dialog.passwordEdit()->setText(QStringLiteral("неверно"));
            dialog.accept();
            QVERIFY(dialog.isVisible());
            QVERIFY(dialog.passwordEdit()->text().isEmpty());
        }
        QCOMPARE(prompt.count(), 3);
        QCOMPARE(prompt.last().text, QStringLiteral("Пароль не верен! В доступе отказано!!!"));
        QVERIFY(!prompt.last().text.contains(QStringLiteral("неверно"))); // never echoed
        dialog.passwordEdit()->setText(QStringLiteral("неверно"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void rightPasswordAccepts()
    {
        ui::ScriptedPrompt prompt;
        TPasswordDlg dialog(PasswordHash::hash(QStringLiteral("верно")));
        dialog.show();
        dialog.passwordEdit()->setText(QStringLiteral("ошибка"));
        dialog.accept();
        dialog.passwordEdit()->setText(QStringLiteral("верно"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(prompt.count(), 1);
    }

    void changeNeedsTwoEqualEntries()
    {
        ui::ScriptedPrompt prompt;
        TChangePassForm form;
        form.show();
        form.firstEdit()->setText(QStringLiteral("один"));
        form.secondEdit()->setText(QStringLiteral("два"));
        form.accept();
        QVERIFY(form.isVisible());
        QCOMPARE(prompt.last().text, QStringLiteral("Пароли не совпадают!.."));
        form.secondEdit()->setText(QStringLiteral("один"));
        form.accept();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.newPassword(), QStringLiteral("один"));
    }
};

LEDGORA_TEST(TestPasswordDialogs)
#include "tst_passworddialogs.moc"
