/*
 * Checks that a hashed password is verified by the same password alone, that an empty password is
 * stored as empty text, and that malformed stored text matches nothing.
 */
#include "PasswordHash.h"
#include "TestRegistry.h"

#include <QtTest>

class TestPasswordHash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip()
    {
        const QString stored = PasswordHash::hash(QStringLiteral("пароль"));
        QVERIFY(stored.startsWith(QStringLiteral("$a2$")));
        QVERIFY(stored.size() < 64); // fits the settings row's field
        QVERIFY(!stored.contains(QStringLiteral("пароль")));
        QVERIFY(PasswordHash::verify(QStringLiteral("пароль"), stored));
        // Case counts: only the first letter differs from the hashed password.
        QVERIFY(!PasswordHash::verify(QStringLiteral("Пароль"), stored));
        QVERIFY(!PasswordHash::verify(QString(), stored));
        // A new salt each time: equal passwords do not give equal texts.
        QVERIFY(PasswordHash::hash(QStringLiteral("пароль")) != stored);
    }

    void noPassword()
    {
        QVERIFY(PasswordHash::hash(QString()).isEmpty());
        QVERIFY(PasswordHash::isNone(QString()));
        QVERIFY(PasswordHash::verify(QString(), QString()));
        QVERIFY(!PasswordHash::verify(QStringLiteral("x"), QString()));
    }

    void damagedTextNeverMatches_data()
    {
        QTest::addColumn<QString>("stored");
        // The stored text equals the password tried below, so a fallback to plain comparison would
        // be caught.
        QTest::newRow("plain text") << "secret";
        QTest::newRow("prefix only") << "$a2$";
        QTest::newRow("short salt") << "$a2$AAAA$AAAAAAAAAAAAAAAAAAAAAA";
    }
    void damagedTextNeverMatches()
    {
        QFETCH(QString, stored);
        QVERIFY(!PasswordHash::verify(QStringLiteral("secret"), stored));
        // Damaged text has to count as a password that nothing matches; read as "none", it would
        // be the same as having no password set.
        QVERIFY(!PasswordHash::isNone(stored));
    }
};

LEDGORA_TEST(TestPasswordHash)
#include "tst_passwordhash.moc"
