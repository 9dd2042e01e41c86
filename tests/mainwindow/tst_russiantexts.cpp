/*
 * Checks that button captions, date boxes, delete questions and the file dialog come out in
 * Russian while the system locale is another one. initTestCase loads the program's strings and
 * installs Qt's Russian texts once, and the tests after it build on that state. Some tests go
 * through the program's own functions, such as makeMessageBox and the journalrules questions;
 * others create plain Qt widgets, to show that these are covered too.
 */
#include "DateTexts.h"
#include "JournalRules.h"
#include "Languageconst.h"
#include "MessageBoxFactory.h"
#include "QtTexts.h"
#include "Servis.h"
#include "TestRegistry.h"
#include "UiPrompt.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

// Run under LANG=C / LC_ALL=C (set for this test by CMake): the interface
// still speaks Russian — Qt's own buttons, and dates in questions.
class TestRussianTexts : public QObject {
    Q_OBJECT

    static QString shown(QAbstractButton *button)
    {
        // The ampersand that marks the shortcut letter is removed from a copy of the caption. A
        // missing button gives a marker text, so the comparison fails with a readable message
        // instead of a crash.
        return button ? button->text().remove(QLatin1Char('&')) : QStringLiteral("<none>");
    }

private Q_SLOTS:
    void initTestCase()
    {
        LoadLanguageStrings(QString());
        // A failure in initTestCase makes QtTest skip the remaining tests, which would otherwise
        // fail one by one for the same reason.
        QVERIFY(InstallQtRussianTexts());
    }

    void messageBoxAndDialogButtons()
    {
        // Guards the premise: under a Russian system locale the captions below could be right
        // without the installed texts.
        QCOMPARE(QLocale::system().language() == QLocale::Russian, false);
        ui::PromptRequest request;
        request.icon = ui::PromptIcon::Question;
        request.caption = QStringLiteral("Предупреждение!");
        request.text = QStringLiteral("Удалить?");
        request.buttons = ui::PromptButton::Yes | ui::PromptButton::No | ui::PromptButton::Cancel;
        const auto box = ui::makeMessageBox(request, nullptr);
        QCOMPARE(shown(box->button(QMessageBox::Yes)), QStringLiteral("Да"));
        QCOMPARE(shown(box->button(QMessageBox::No)), QStringLiteral("Нет"));
        QCOMPARE(shown(box->button(QMessageBox::Cancel)), QStringLiteral("Отмена"));
        request.buttons = ui::PromptButton::Ok;
        QCOMPARE(shown(ui::makeMessageBox(request, nullptr)->button(QMessageBox::Ok)), QStringLiteral("OK"));

        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
        QCOMPARE(shown(buttons.button(QDialogButtonBox::Ok)), QStringLiteral("OK"));
        QCOMPARE(shown(buttons.button(QDialogButtonBox::Cancel)), QStringLiteral("Отмена"));
        QCOMPARE(shown(buttons.button(QDialogButtonBox::Close)), QStringLiteral("Закрыть"));
    }

    // A date box without a format of its own shows the Russian short date; a
    // format the program set stays.
    void dateBoxes()
    {
        QDateEdit plain;
        plain.setDate(QDate(2026, 12, 14));
        plain.show();
        QCOMPARE(plain.text(), QStringLiteral("14.12.2026"));
        QDateEdit own;
        own.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        own.setDate(QDate(2026, 12, 14));
        // The format is set before the box is shown, so a Russian format put on at show time would
        // overwrite it and be noticed here.
        own.show();
        QCOMPARE(own.text(), QStringLiteral("2026-12-14"));
    }

    void datesInQuestions()
    {
        // Questions use the genitive month and a day without a leading zero (5 марта), while
        // ShortDateText pads both parts (02.01.2026).
        QCOMPARE(journalrules::DeleteOneQuestion(QStringLiteral("Зарплата"), QDate(2026, 12, 14)),
                 QStringLiteral("ВНИМАНИЕ! Удалить платеж Зарплата от 14 декабря 2026г."));
        journalrules::LastRecord last;
        last.article = QStringLiteral("Продукты");
        last.date = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
        last.memo = QStringLiteral("рынок");
        QCOMPARE(journalrules::LastRecordQuestion(last),
                 QStringLiteral("ВНИМАНИЕ! Удалить платеж: Продукты от 5 марта 2026г.\n(рынок)"));
        QCOMPARE(ShortDateText(QDate(2026, 1, 2)), QStringLiteral("02.01.2026"));
    }

    // Qt's file dialog lists a folder's kind, sizes and dates in Russian, as
    // its captions: "Folder", "1 bytes" and "16 Dec 2026" showed beside them.
    void fileDialogListsInRussian()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Архив")));
        QFile file(dir.filePath(QStringLiteral("копия.zip")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A single byte, so the size column must read "1 Б".
        file.write("x");
        file.close();
        QFileDialog dialog(nullptr, QStringLiteral("Восстановить из архива"), dir.path());
        // The system's own dialog has no Qt widgets inside, and the search for "treeView" below
        // would find nothing.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setViewMode(QFileDialog::Detail);
        dialog.show();
        auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(view);
        const QAbstractItemModel *model = view->model();
        // The file model reads the folder in the background, so the rows may arrive only after
        // show(). The check is repeated until both entries are there.
        QTRY_COMPARE(model->rowCount(view->rootIndex()), 2);
        QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Дата изменения"));
        const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        for (int row = 0; row < 2; ++row) {
            const auto cell = [&](int column) {
                return model->index(row, column, view->rootIndex()).data().toString();
            };
            // The row order is not assumed: the name decides which set of texts the row must show.
            const bool folder = cell(0) == QStringLiteral("Архив");
            QCOMPARE(cell(1), folder ? QString() : QStringLiteral("1 Б"));
            QCOMPARE(cell(2), folder ? QStringLiteral("Папка") : QStringLiteral("Файл ZIP"));
            // Only the start is compared, since the time of day may follow the date.
            QVERIFY2(cell(3).startsWith(today), qPrintable(cell(3)));
        }
    }
};

LEDGORA_TEST(TestRussianTexts)
#include "tst_russiantexts.moc"
