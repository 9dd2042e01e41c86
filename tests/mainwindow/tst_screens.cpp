// Pictures of the windows for a person to look at: runs only when
// LEDGORA_SHOTS names a folder (under Xvfb: QT_QPA_PLATFORM=xcb), and writes
// the editor with receipt lines and the account directory there.
#include "EditNOpUnit.h"
#include "ShetaUnit.h"
#include "TestRegistry.h"
#include "helper_mainfixture.h"

#include <QDir>
#include <QPushButton>
#include <QtTest>

class TestScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void editorAndAccounts()
    {
        const QString folder = qEnvironmentVariable("LEDGORA_SHOTS");
        if (folder.isEmpty())
            QSKIP("LEDGORA_SHOTS is not set");
        MainFixture f;
        f.addArticle(60, false, 3);
        f.addArticle(61, false, 3);
        f.exec(QStringLiteral("UPDATE \"NOp\" SET \"DESCR\" = 'Хлеб' WHERE \"ID_NOP\" = 60"));
        f.exec(QStringLiteral("UPDATE \"NOp\" SET \"DESCR\" = 'Молоко' WHERE \"ID_NOP\" = 61"));
        f.addAccount(20, QStringLiteral("Кошелек"), false, 2, 1, 1500);
        f.addAccount(21, QStringLiteral("Карта VISA"), false, 2, 1, 0);
        f.exec(QStringLiteral("UPDATE \"Schet\" SET \"img_Tree\" = 9 WHERE \"ID\" = 20"));
        f.exec(QStringLiteral("UPDATE \"Schet\" SET \"img_Tree\" = 12 WHERE \"ID\" = 21"));
        const qint64 op =
            f.addOperation(20, 0, 7.67, 1, QDateTime(QDate::currentDate(), QTime(10, 0)), 0, 60);
        f.exec(QStringLiteral(
                   "INSERT INTO \"Split\" (\"Id_NOP_M\", \"Id_NOP\", \"Pay\", \"CountPay\", \"Descript\") "
                   "VALUES (?, 60, 3.333, 2, 'батон'), (?, 61, 1.005, 1, '')"),
               {op, op});
        f.reloadAll();
        f.dm().SetJournalTexts();
        QVERIFY(f.dm().SafeLocate(f.dm().Table1.get(), QStringLiteral("ID_NOP_M"), op));
        f.dm().Table1->edit();
        {
            TfmEditNOp editor;
            editor.setWindowTitle(QStringLiteral("Запись будет изменена"));
            editor.btnSplit->setChecked(true);
            editor.show();
            QVERIFY(QTest::qWaitForWindowExposed(&editor));
            QTest::qWait(300);
            QVERIFY(editor.grab().save(QDir(folder).filePath(QStringLiteral("editor.png"))));
            editor.reject();
        }
        {
            TfmSchet accounts;
            accounts.show();
            QVERIFY(QTest::qWaitForWindowExposed(&accounts));
            QTest::qWait(300);
            QVERIFY(accounts.grab().save(QDir(folder).filePath(QStringLiteral("accounts.png"))));
        }
    }
};

LEDGORA_TEST(TestScreens)
#include "tst_screens.moc"
