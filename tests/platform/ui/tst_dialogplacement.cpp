// A dialog asked for by a dialog that is not on screen yet opens centred on
// the shown window above them, not at the screen's corner; a dialog placed
// by its own code stays where it was put.
#include "DialogPlacement.h"
#include "TestRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

class TestDialogPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::installDialogCentring(*QCoreApplication::instance()); }

    void aDialogOfAHiddenDialogCentresOnTheShownWindow()
    {
        QWidget main;
        main.setGeometry(300, 200, 800, 600);
        main.show();
        QDialog position(&main); // made, not shown yet
        QDialog chooser(&position);
        chooser.resize(200, 100);
        QCOMPARE(ui::shownOwnerWindow(chooser), &main);
        chooser.show();
        QVERIFY(qAbs(chooser.frameGeometry().center().x() - main.frameGeometry().center().x()) <= 1);
        QVERIFY(qAbs(chooser.frameGeometry().center().y() - main.frameGeometry().center().y()) <= 1);

        QDialog placed(&position);
        placed.resize(200, 100);
        placed.move(10, 20);
        placed.show();
        QCOMPARE(placed.pos(), QPoint(10, 20));
    }
};

LEDGORA_TEST(TestDialogPlacement)
#include "tst_dialogplacement.moc"
