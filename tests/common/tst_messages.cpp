// Message boxes take their captions from the text table at the moment they show.
#include "IniFile.h"
#include "Languageconst.h"
#include "Messages.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"

#include <QTest>

using ui::PromptButton;
using ui::PromptIcon;

// Checks the message box functions against a scripted prompt, which stands in for the user and
// records what was asked. Each test queues its answers first, calls a msg function, then compares
// the recorded caption, text, icon or buttons with what it expects. The loaded language table is
// shared by the tests, so cleanup() resets it after each one. The declaration below lets
// PromptIcon travel through a QTest data column and QFETCH.
Q_DECLARE_METATYPE(ui::PromptIcon)

class TestMessages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest also runs this between data rows. Without it the English table of
    // captionsFollowALanguageChange() would stay loaded for whatever runs next.
    void cleanup() { LoadLanguageStrings(QString()); }

    void boxesUseTheirCaptions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<PromptIcon>("icon");
        QTest::newRow("error") << 0 << "Ошибка!" << PromptIcon::Error;
        QTest::newRow("info") << 1 << "Информация!" << PromptIcon::Information;
        QTest::newRow("warning") << 2 << "Предупреждение!" << PromptIcon::Warning;
        QTest::newRow("forbidden") << 3 << "Запрещенное действие" << PromptIcon::Error;
    }

    void boxesUseTheirCaptions()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(PromptIcon, icon);
        ui::ScriptedPrompt prompt;
        prompt.answer(PromptButton::Ok);
        const QString text = tx::lg_ErrorPost();
        // Kind 3 takes the default branch, so a new row with any other number would also test
        // forbidden().
        switch (kind) {
        case 0:
            msg::error(text);
            break;
        case 1:
            msg::info(text);
            break;
        case 2:
            msg::warning(text);
            break;
        default:
            msg::forbidden(text);
            break;
        }
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().caption, caption);
        QCOMPARE(prompt.last().text, QStringLiteral("Ошибка сохранения! Изменения отменены..."));
        QCOMPARE(prompt.last().icon, icon);
        QCOMPARE(prompt.last().buttons, ui::PromptButtons(PromptButton::Ok));
    }

    void questionsReturnTheAnswer()
    {
        ui::ScriptedPrompt prompt;
        // Answers are used up in the order given: No for yesNo(), Yes for confirmed(), Cancel for
        // yesNoCancel().
        prompt.answer(PromptButton::No).answer(PromptButton::Yes).answer(PromptButton::Cancel);
        QCOMPARE(msg::yesNo(tx::lg_QConnectInet()), PromptButton::No);
        QVERIFY(msg::confirmed(QStringLiteral("Продолжить?")));
        QCOMPARE(msg::yesNoCancel(QStringLiteral("?"), PromptButton::No), PromptButton::Cancel);
        QCOMPARE(prompt.requests().at(0).caption, QStringLiteral("Предупреждение!"));
        QCOMPARE(prompt.requests().at(0).icon, PromptIcon::Question);
        // The default button comes from the caller and is independent of the answer, which was
        // Cancel for this request.
        QCOMPARE(prompt.requests().at(2).defaultButton, PromptButton::No);
    }

    void captionsFollowALanguageChange()
    {
        ini::IniFile english;
        // The file holds just the language name, so the English caption below must come from that
        // choice and not from a caption line.
        english.parse(QStringLiteral("[LANGUAGE]\nlg_Language=English\n"));
        LoadLanguageStrings(english);
        ui::ScriptedPrompt prompt;
        prompt.answer(PromptButton::Ok);
        msg::warning(QStringLiteral("x"));
        QCOMPARE(prompt.last().caption, QStringLiteral("Warning!"));
    }
};

LEDGORA_TEST(TestMessages)
#include "tst_messages.moc"
