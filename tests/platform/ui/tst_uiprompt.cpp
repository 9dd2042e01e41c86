// Message boxes through UiPrompt: a scripted prompt records what was asked and
// answers from its queue; without a script nothing blocks in a headless run.
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "UiPrompt.h"

#include <QTest>

using ui::PromptButton;
using ui::PromptButtons;
using ui::PromptIcon;
using ui::PromptRequest;

// Drives UiPrompt::show and checks which backend receives each box and which button comes back. A
// ScriptedPrompt takes over as the backend while it is alive and hands back the earlier one when
// it goes out of scope, so a test's script lasts exactly as long as its local variable. Tests
// queue the answers first, show the boxes next and read the recorded requests last. The final test
// needs no backend: it asks a PromptRequest directly for its default and escape buttons, and these
// metatypes let the button types travel through its data columns.
Q_DECLARE_METATYPE(ui::PromptButton)
Q_DECLARE_METATYPE(ui::PromptButtons)

class TestUiPrompt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scriptedPromptRecordsAndAnswersInOrder()
    {
        ui::ScriptedPrompt prompt;
        // Answers are used up in the order they are queued: No goes to the first box, Cancel to
        // the second.
        prompt.answer(PromptButton::No).answer(PromptButton::Cancel);

        QCOMPARE(ui::UiPrompt::show(PromptIcon::Question, "Предупреждение!", "Удалить?",
                                    PromptButton::Yes | PromptButton::No),
                 PromptButton::No);
        QCOMPARE(ui::UiPrompt::show(PromptIcon::Warning, "Внимание", "Восстановить?",
                                    PromptButton::Ok | PromptButton::Cancel, PromptButton::Cancel),
                 PromptButton::Cancel);

        QCOMPARE(prompt.count(), 2);
        const PromptRequest &first = prompt.requests().at(0);
        QCOMPARE(first.caption, QStringLiteral("Предупреждение!"));
        QCOMPARE(first.text, QStringLiteral("Удалить?"));
        QCOMPARE(first.icon, PromptIcon::Question);
        QCOMPARE(first.buttons, PromptButtons(PromptButton::Yes | PromptButton::No));
        QCOMPARE(prompt.last().defaultButton, PromptButton::Cancel);
        // Cancel is also the second box's default, so its return value alone would not prove that
        // the queue was used. No unscripted boxes and no answers left over do.
        QCOMPARE(prompt.unscripted(), 0);
        QCOMPARE(prompt.pendingAnswers(), 0);
    }

    void unscriptedBoxIsCountedAndGetsTheDefault()
    {
        ui::ScriptedPrompt prompt;
        // The expectation must be set before the box is shown. QTest fails the test if no warning
        // matches, so this also checks that the warning carries the box's text.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unscripted box.*Сохранить")));
        QCOMPARE(ui::UiPrompt::show(PromptIcon::Question, "?", "Сохранить",
                                    PromptButton::Yes | PromptButton::No, PromptButton::No),
                 PromptButton::No);
        QCOMPARE(prompt.unscripted(), 1);
    }

    void scriptsNestAndRestoreTheBackend()
    {
        ui::PromptBackend *before = ui::UiPrompt::backend();
        {
            ui::ScriptedPrompt outer;
            {
                ui::ScriptedPrompt inner;
                inner.answer(PromptButton::Retry);
                QCOMPARE(
                    ui::UiPrompt::show(PromptIcon::Error, "", "", PromptButton::Retry | PromptButton::Abort),
                    PromptButton::Retry);
                // The box went to the inner script alone; a nested script does not pass requests
                // on to the one around it.
                QCOMPARE(outer.count(), 0);
            }
            QCOMPARE(ui::UiPrompt::backend(), &outer);
        }
        QCOMPARE(ui::UiPrompt::backend(), before);
    }

    // Without a script a headless run must not wait for a click that never comes.
    void noScriptDoesNotBlockHeadless()
    {
        QCOMPARE(ui::UiPrompt::show(PromptIcon::Question, "Предупреждение!", "Продолжить?",
                                    PromptButton::Yes | PromptButton::No, PromptButton::No),
                 PromptButton::No);
        // No buttons are given here, and the answer is still Ok.
        QCOMPARE(ui::UiPrompt::show(PromptIcon::Information, "Информация!", "Готово"), PromptButton::Ok);
    }

    void defaultAndEscapeButtons_data()
    {
        QTest::addColumn<PromptButtons>("buttons");
        QTest::addColumn<PromptButton>("requested");
        QTest::addColumn<PromptButton>("effective");
        QTest::addColumn<PromptButton>("escape");
        QTest::newRow("OK alone") << PromptButtons(PromptButton::Ok) << PromptButton::NoButton
                                  << PromptButton::Ok << PromptButton::Ok;
        QTest::newRow("yes/no") << (PromptButton::Yes | PromptButton::No) << PromptButton::NoButton
                                << PromptButton::Yes << PromptButton::No;
        QTest::newRow("yes/no, No default") << (PromptButton::Yes | PromptButton::No) << PromptButton::No
                                            << PromptButton::No << PromptButton::No;
        QTest::newRow("yes/no/cancel") << (PromptButton::Yes | PromptButton::No | PromptButton::Cancel)
                                       << PromptButton::NoButton << PromptButton::Yes << PromptButton::Cancel;
        // Yes is requested but the box shows only Ok and Cancel, so the request is dropped and Ok
        // becomes the default.
        QTest::newRow("default not shown") << (PromptButton::Ok | PromptButton::Cancel) << PromptButton::Yes
                                           << PromptButton::Ok << PromptButton::Cancel;
        // Retry is the default although Abort comes first in the set, and Abort is the escape
        // because there is no Cancel or No.
        QTest::newRow("abort/retry/ignore")
            << (PromptButton::Abort | PromptButton::Retry | PromptButton::Ignore) << PromptButton::NoButton
            << PromptButton::Retry << PromptButton::Abort;
    }

    void defaultAndEscapeButtons()
    {
        QFETCH(PromptButtons, buttons);
        QFETCH(PromptButton, requested);
        QFETCH(PromptButton, effective);
        QFETCH(PromptButton, escape);
        const PromptRequest request{PromptIcon::None, {}, {}, buttons, requested};
        QCOMPARE(request.effectiveDefault(), effective);
        QCOMPARE(request.escapeButton(), escape);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below for the
// meta-object to be built.
LEDGORA_TEST(TestUiPrompt)
#include "tst_uiprompt.moc"
