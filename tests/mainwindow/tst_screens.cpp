// The operation editor with receipt lines and the account directory, drawn
// as a user first sees them and then checked: no control is cut off by its
// parent, the rows and figures a user looks for are on screen, and the
// picture is more than a flat fill. When LEDGORA_SHOTS names a folder the
// pictures are kept there for a person to look at (under Xvfb:
// QT_QPA_PLATFORM=xcb); otherwise they go to a temporary folder.
#include "EditNOpUnit.h"
#include "ShetaUnit.h"
#include "TestRegistry.h"
#include "helper_mainfixture.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {

// Controls that stick out of their parent, so a user sees them cut. Widgets
// inside a scrolled area are left out: scrolling is how they are reached.
QStringList cutControls(QWidget *window)
{
    QStringList cut;
    for (QWidget *child : window->findChildren<QWidget *>()) {
        if (!child->isVisible() || child->isWindow() || !child->parentWidget())
            continue;
        bool scrolled = false;
        for (QWidget *up = child->parentWidget(); up && up != window; up = up->parentWidget())
            if (auto *area = qobject_cast<QAbstractScrollArea *>(up->parentWidget());
                area && up == area->viewport())
                scrolled = true;
        if (scrolled)
            continue;
        if (!child->parentWidget()->rect().contains(child->geometry()))
            cut << QStringLiteral("%1 (%2)").arg(child->objectName(),
                                                 QString::fromLatin1(child->metaObject()->className()));
    }
    return cut;
}

// The cell lies wholly inside the view's visible area.
bool onScreen(QAbstractItemView *view, const QModelIndex &index)
{
    const QRect cell = view->visualRect(index);
    return cell.isValid() && view->viewport()->rect().contains(cell);
}

// A part of the picture, in the window's coordinates, that is more than one
// flat colour.
bool drawn(const QImage &picture, QWidget *window, QWidget *part)
{
    const qreal scale = picture.devicePixelRatio();
    const QRect area(part->mapTo(window, QPoint(0, 0)) * scale, part->size() * scale);
    const QImage piece = picture.copy(area);
    if (piece.isNull())
        return false;
    const QRgb first = piece.pixel(0, 0);
    for (int y = 0; y < piece.height(); ++y)
        for (int x = 0; x < piece.width(); ++x)
            if (piece.pixel(x, y) != first)
                return true;
    return false;
}

// The row of `view` whose column `column` shows `text` (-1: none).
int rowShowing(QAbstractItemView *view, int column, const QString &text, QModelIndex parent = {})
{
    QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, column, parent);
        if (index.data().toString() == text)
            return row;
    }
    return -1;
}

} // namespace

class TestScreens : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_scratch;

    QString picturePath(const QString &name) const
    {
        const QString folder = qEnvironmentVariable("LEDGORA_SHOTS");
        return QDir(folder.isEmpty() ? m_scratch.path() : folder).filePath(name);
    }

private Q_SLOTS:
    void editorAndAccounts()
    {
        MainFixture f;
        f.addArticle(60, false, 3);
        f.addArticle(61, false, 3);
        f.exec(QStringLiteral("UPDATE \"NOp\" SET \"DESCR\" = 'Хлеб' WHERE \"ID_NOP\" = 60"));
        f.exec(QStringLiteral("UPDATE \"NOp\" SET \"DESCR\" = 'Молоко' WHERE \"ID_NOP\" = 61"));
        f.addAccount(20, QStringLiteral("Кошелек"), false, 2, 1, 1500);
        f.addAccount(21, QStringLiteral("Карта VISA"), false, 2, 1, 0);
        f.exec(QStringLiteral("UPDATE \"Schet\" SET \"img_Tree\" = 9 WHERE \"ID\" = 20"));
        f.exec(QStringLiteral("UPDATE \"Schet\" SET \"img_Tree\" = 12 WHERE \"ID\" = 21"));
        // 2 loaves at 3.333 and a milk at 1.005: 6.666 + 1.005 = 7.671, the
        // receipt of a 7.67 expense from the purse.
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
            TfmEditNOp editor(f.dm());
            editor.setWindowTitle(QStringLiteral("Запись будет изменена"));
            editor.btnSplit->setChecked(true);
            editor.show();
            QVERIFY(QTest::qWaitForWindowExposed(&editor));
            QCoreApplication::processEvents();
            const QImage picture = editor.grab().toImage();
            QVERIFY(picture.save(picturePath(QStringLiteral("editor.png"))));
            const QStringList cut = cutControls(&editor);
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));

            QTableView *lines = editor.cxGrid1DBTableView1;
            QVERIFY(lines->isVisible());
            QCOMPARE(lines->model()->rowCount(), 2);
            const int bread = rowShowing(lines, 0, QStringLiteral("Хлеб"));
            const int milk = rowShowing(lines, 0, QStringLiteral("Молоко"));
            QVERIFY(bread >= 0 && milk >= 0);
            for (int column = 0; column < lines->model()->columnCount(); ++column) {
                QVERIFY(onScreen(lines, lines->model()->index(bread, column)));
                QVERIFY(onScreen(lines, lines->model()->index(milk, column)));
            }
            QCOMPARE(lines->model()->index(bread, 4).data().toString(), QStringLiteral("батон"));
            QCOMPARE(editor.lineFooterText(QStringLiteral("txtNop")), QStringLiteral("2"));
            QVERIFY(editor.btOk->isVisible());
            QVERIFY(drawn(picture, &editor, lines->viewport()));
            QVERIFY(drawn(picture, &editor, editor.btOk));
            QVERIFY(drawn(picture, &editor, editor.cxDBTreeList1->viewport()));
            editor.reject();
        }
        {
            TfmSchet accounts(f.dm());
            accounts.show();
            QVERIFY(QTest::qWaitForWindowExposed(&accounts));
            QCoreApplication::processEvents();
            const QImage picture = accounts.grab().toImage();
            QVERIFY(picture.save(picturePath(QStringLiteral("accounts.png"))));
            const QStringList cut = cutControls(&accounts);
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));

            QTreeView *tree = accounts.DBTree;
            tree->expandAll();
            for (const QString &name : {QStringLiteral("Кошелек"), QStringLiteral("Карта VISA")}) {
                const QModelIndexList found =
                    tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, name, 1,
                                         Qt::MatchExactly | Qt::MatchRecursive);
                QVERIFY2(found.size() == 1, qPrintable(name));
                QVERIFY2(onScreen(tree, found.first()), qPrintable(name));
            }
            // The purse: 1 500.00 opening less the 7.67 receipt = 1 492.33;
            // the card holds nothing.
            QVERIFY(qAbs(accounts.balanceTotal() - 1492.33) < 0.005);
            QVERIFY(accounts.Footer->isVisible());
            QCOMPARE(accounts.Footer->text().remove(QRegularExpression(QStringLiteral("[^0-9]"))),
                     QStringLiteral("149233"));
            QVERIFY(drawn(picture, &accounts, tree->viewport()));
            QVERIFY(drawn(picture, &accounts, accounts.Footer));
        }
    }
};

LEDGORA_TEST(TestScreens)
#include "tst_screens.moc"
