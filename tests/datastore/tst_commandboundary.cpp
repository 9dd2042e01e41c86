/*
 * Runs a command that can finish, refuse, abort silently or fail with an engine error through
 * RunCommand, and checks the box shown and the returned answer. The table gives the kind of
 * failure, the wording asked for and the expected outcome; the test turns the numbers into a
 * throwing lambda and a call. A refusal keeps its own text under each wording, a silent abort
 * shows nothing, and only the engine error changes with the wording.
 */
#include "CommandBoundary.h"
#include "Dataset.h"
#include "Refusal.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"

#include <QtTest>
#include <stdexcept>

// What a command's failure shows: one box or none, and whether the caller
// hears that the command did not finish.
class TestCommandBoundary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void failures_data()
    {
        QTest::addColumn<int>("failure"); // 0 none, 1 refusal, 2 silent abort, 3 engine error
        QTest::addColumn<int>("wording"); // 0 the save-error words, 1 the engine's, 2 already shown
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QString>("shown"); // empty: no box
        const QString engine = QStringLiteral("disk I/O error");
        const QString refusal = QStringLiteral("Нельзя!");
        QTest::newRow("finished") << 0 << 0 << true << QString();
        QTest::newRow("finished, engine wording") << 0 << 1 << true << QString();
        QTest::newRow("refusal shown as it stands") << 1 << 0 << false << refusal;
        QTest::newRow("refusal, engine wording") << 1 << 1 << false << refusal;
        // AlreadyShown silences engine errors only; a refusal still gets its box.
        QTest::newRow("refusal, already shown wording") << 1 << 2 << false << refusal;
        QTest::newRow("silent abort") << 2 << 0 << false << QString();
        QTest::newRow("silent abort, engine wording") << 2 << 1 << false << QString();
        // The save-error words come first and the engine's text follows after a blank line.
        QTest::newRow("error, save-error words")
            << 3 << 0 << false << QStringLiteral("Ошибка сохранения!\n\n") + engine;
        QTest::newRow("error, engine words") << 3 << 1 << false << engine;
        // No box, yet the answer is still false, so the caller learns of the failure.
        QTest::newRow("error already shown") << 3 << 2 << false << QString();
    }

    void failures()
    {
        QFETCH(int, failure);
        QFETCH(int, wording);
        QFETCH(bool, finished);
        QFETCH(QString, shown);
        ui::ScriptedPrompt prompt;
        bool ran = false;
        const auto command = [&] {
            // No case needs a break: the first three leave by throwing, abortSilently included,
            // and only the default reaches the end of the lambda.
            switch (failure) {
            case 1:
                throw ui::Refusal(ui::PromptIcon::Warning, QStringLiteral("Внимание"),
                                  QStringLiteral("Нельзя!"));
            case 2:
                db::abortSilently();
            case 3:
                throw std::runtime_error("disk I/O error");
            default:
                ran = true;
            }
        };
        bool answer = false;
        // Wording 0 leaves out the second argument, so the default of RunCommand is what gets
        // tested.
        if (wording == 0)
            answer = RunCommand(command);
        else
            answer = RunCommand(command, wording == 1 ? EngineText : AlreadyShown);
        QCOMPARE(answer, finished);
        QCOMPARE(ran, finished);
        // An empty expected text stands for no box at all, so the text is compared only when one
        // is due.
        QCOMPARE(prompt.count(), shown.isEmpty() ? 0 : 1);
        if (!shown.isEmpty())
            QCOMPARE(prompt.last().text, shown);
    }
};

LEDGORA_TEST(TestCommandBoundary)
#include "tst_commandboundary.moc"
