// The list printouts: the article and client trees rendered to PDF with every
// node, and the directories' print commands opening the previews.
#include "DataModule.h"
#include "DocumentPrinter.h"
#include "Main.h"
#include "MainActions.h"
#include "MainLaunchers.h"
#include "NOpClientUnit.h"
#include "NOpUnit.h"
#include "OfficeTools.h"
#include "PreviewDialog.h"
#include "Table.h"
#include "TestRegistry.h"
#include "helper_reportsession.h"
#include "uPrintForm.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QtTest>

class TestListPrints : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ReportSession> session;
    MainFixture *f = nullptr;
    std::unique_ptr<QTemporaryDir> dir;

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<ReportSession>();
        f = &session->fixture();
        dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        dir.reset();
        session.reset();
    }

    void treesPrintEveryNodeToPdf()
    {
        // A folder with an article two levels down, and a client folder with a client.
        f->addArticle(300, true, 0);
        f->addArticle(301, true, 300);
        f->addArticle(302, false, 301);
        f->exec(QStringLiteral("UPDATE \"NOp\" SET \"DESCR\" = 'Глубокая статья', \"TYPE_NOP\" = 3, "
                               "\"DefSumm\" = 12345.5 WHERE \"ID_NOP\" = 302"));
        // A service article is never printed, even while the table shows it.
        f->addArticle(303, false, 300);
        f->exec(QStringLiteral("UPDATE \"NOp\" SET \"DESCR\" = 'Служебная', \"VisibleIND\" = -1 "
                               "WHERE \"ID_NOP\" = 303"));
        f->dm().Table_NOP->setFiltered(false);
        f->exec(QStringLiteral(
            "INSERT INTO \"NOpClient\" (\"ID_CLIENT_NOP\", \"Name\", \"ISFOLDER\", \"ID_PARENT\") "
            "VALUES (50, 'Соседи', 'F', 0), (51, 'Петров', 'S', 50)"));
        f->exec(
            QStringLiteral("UPDATE \"NOpClient\" SET \"Prim\" = 'сосед снизу' WHERE \"ID_CLIENT_NOP\" = 51"));
        f->reloadAll();

        TfmPrintForm form(f->dm());
        // The article's type prints as its picture, and the printer's copy
        // of the document keeps the pictures.
        const std::unique_ptr<QTextDocument> articleDocument = form.articleDocument();
        QVERIFY(articleDocument->toHtml().contains(QStringLiteral("cellpicture:")));
        const std::unique_ptr<QTextDocument> copy(articleDocument->clone());
        QVERIFY(!copy->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("cellpicture:0")))
                     .value<QImage>()
                     .isNull());
        const QString articles = dir->filePath(QStringLiteral("articles.pdf"));
        report::DocumentPrinter(*form.articleDocument()).printToPdf(articles);
        const QString articleText = fixtures::pdfText(articles);
        QVERIFY2(articleText.contains(QStringLiteral("Категории статей")), qPrintable(articleText));
        QVERIFY(articleText.contains(QStringLiteral("статья 300")));
        QVERIFY(articleText.contains(QStringLiteral("Глубокая статья")));
        // Its default amount in the program's money form (the plain text
        // turns the grouping blank into a space).
        QVERIFY2(articleDocument->toPlainText().contains(QStringLiteral("12 345,50")),
                 qPrintable(articleDocument->toPlainText()));
        QVERIFY(articleText.contains(QStringLiteral("Тип")));
        QVERIFY(!articleText.contains(QStringLiteral("Служебная")));
        QVERIFY(articleText.contains(QStringLiteral("Страница 1 из 1")));

        const QString clients = dir->filePath(QStringLiteral("clients.pdf"));
        report::DocumentPrinter(*form.clientDocument()).printToPdf(clients);
        const QString clientText = fixtures::pdfText(clients);
        QVERIFY2(clientText.contains(QStringLiteral("Список контрагентов")), qPrintable(clientText));
        QVERIFY(clientText.contains(QStringLiteral("Соседи")));
        QVERIFY(clientText.contains(QStringLiteral("Петров")));
        QVERIFY(clientText.contains(QStringLiteral("сосед снизу")));
    }

    // "Статьи" and "Клиенты" open their directories; the directory's
    // "Печать" opens the preview of its list, named after that list
    // (the articles' read "Счета").
    void directoriesOpenThePreviews()
    {
        auto w = session->window();
        wireLedgerCommands(*w, f->dm()); // as the program's start does
        QStringList titles;
        w->previewRunner = [&titles](report::PreviewDialog &dialog) { titles << dialog.windowTitle(); };
        const auto printFrom = [&](const QString &command) {
            bool clicked = false;
            QTimer::singleShot(0, w.get(), [&clicked] {
                auto *directory = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                if (!directory)
                    return;
                // The tool bar's button, or the same command in the tree's
                // menu when the bar is too narrow to show it.
                for (QAction *action : directory->findChildren<QAction *>()) {
                    if (action->text() == QStringLiteral("Печать") && action->isEnabled()) {
                        action->trigger();
                        clicked = true;
                        break;
                    }
                }
                directory->reject();
            });
            w->actions()[command]->trigger();
            return clicked;
        };
        QVERIFY(printFrom(QStringLiteral("Plateg")));
        QVERIFY(printFrom(QStringLiteral("Client")));
        QCOMPARE(titles,
                 (QStringList{QStringLiteral("Категории статей"), QStringLiteral("Список контрагентов")}));
    }
};

LEDGORA_TEST(TestListPrints)
#include "tst_listprints.moc"
