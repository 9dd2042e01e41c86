// The busy guards and the wait and progress windows: whatever the order in
// which nested guards end, no override cursor is left behind.
#include "BusyCursor.h"
#include "PauseUnit.h"
#include "ProgressUnit.h"
#include "Servis.h"
#include "TestRegistry.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <map>
#include <optional>

namespace {

// The guards of one case, by letter: S hourglass guard, P wait window,
// G progress window; each letter may appear once.
struct Guards {
    // Optionals let a step end any guard at any time, which plain local objects could not do. If a
    // check fails and the test returns early, the guards still alive are destroyed with this
    // struct.
    std::optional<TSaveCursor> s;
    std::optional<TPause> p;
    std::optional<TPauseProgress> g;

    // Letters other than S and P create the progress window. Repeating a letter would end the
    // existing guard first, because emplace() destroys the old value.
    void create(QChar which)
    {
        if (which == QLatin1Char('S'))
            s.emplace();
        else if (which == QLatin1Char('P'))
            p.emplace(QStringLiteral("Импорт данных..."));
        else
            g.emplace(10, QStringLiteral("Экспорт данных..."));
    }
    void destroy(QChar which)
    {
        if (which == QLatin1Char('S'))
            s.reset();
        else if (which == QLatin1Char('P'))
            p.reset();
        else
            g.reset();
    }
    // The guard must exist, since the optional is dereferenced without a check. Steps may hide P
    // or G but not S, which has no branch here.
    void hide(QChar which)
    {
        if (which == QLatin1Char('P'))
            p->Hide();
        else
            g->Hide();
    }
};

// Looks at the top of the application's cursor stack, which is null when no override is set.
bool waitCursorShown()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

} // namespace

// Checks that the busy guards share one wait cursor correctly and that the two windows show the
// right texts and positions. The application's cursor stack is global, so the tests must leave it
// empty, and init() checks this before each one. The main test plays short scripts of steps on a
// Guards object and compares the cursor after every step with a simple model of who is busy.
class TestPauseWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A cursor left over by an earlier test or row stops the next one here, before it can confuse
    // its results.
    void init() { QVERIFY(!QGuiApplication::overrideCursor()); }

    // Steps: "+X" creates guard X, "-X" destroys it, "hX" hides it.
    void nestedGuardsLeaveNoCursor_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("two hourglass guards") << "+S +P -P -S";
        QTest::newRow("reverse order") << "+S +P +G -G -P -S";
        QTest::newRow("same order") << "+S +P +G -S -P -G";
        QTest::newRow("middle first") << "+P +S +G -S -G -P";
        QTest::newRow("hide then destroy") << "+P hP -P";
        QTest::newRow("hide inside another") << "+S +G hG -G -S";
        QTest::newRow("outer hidden first") << "+P +G hP -G -P";
        QTest::newRow("hide outlives the inner") << "+G +P hG -P -G";
    }

    void nestedGuardsLeaveNoCursor()
    {
        QFETCH(QString, steps);
        Guards guards;
        // A hidden guard stays in the map as false until it is destroyed, because hiding a window
        // ends its claim on the cursor early.
        std::map<QChar, bool> busy; // guards that should hold the cursor
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            const QChar which = step.at(1);
            if (step.at(0) == QLatin1Char('+')) {
                guards.create(which);
                busy[which] = true;
            } else if (step.at(0) == QLatin1Char('-')) {
                guards.destroy(which);
                busy.erase(which);
            } else {
                guards.hide(which);
                busy[which] = false;
            }
            // The wait cursor is expected while at least one guard is alive and not hidden. For
            // "+P +G hP -G -P" that is true, true, true, false, false.
            bool anyBusy = false;
            for (const auto &entry : busy)
                anyBusy = anyBusy || entry.second;
            QVERIFY2(waitCursorShown() == anyBusy, qPrintable(step));
            QCOMPARE(BusyCursor::isBusy(), anyBusy);
        }
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void anOuterOverrideCursorSurvives()
    {
        // Stands for a cursor set by other code. The guards may take away what they added but must
        // leave this one on the stack.
        QGuiApplication::setOverrideCursor(Qt::CrossCursor);
        {
            TSaveCursor outer;
            // Held by pointer so that it can end before the inner guard, which is created later.
            // The wait cursor must stay, as outer and inner are still alive.
            auto pause = std::make_unique<TPause>();
            TSaveCursor inner;
            pause.reset(); // out of order
            QVERIFY(waitCursorShown());
        }
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
        QGuiApplication::restoreOverrideCursor();
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void cursorIsRestoredWhenTheCommandFails()
    {
        try {
            TSaveCursor guard;
            TPauseProgress progress(3);
            // Unwinding destroys the progress window and then the guard before the handler is
            // entered, so the cursor must be gone by the check below.
            throw std::runtime_error("failed");
        } catch (const std::runtime_error &) {
        }
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void waitWindowShowsItsText()
    {
        {
            // The extra scope ends this window before the one with its own text is created.
            TPause pause;
            QVERIFY(pause.window()->isVisible());
            QCOMPARE(pause.window()->LabelTitle->text(), QStringLiteral("Ждите... Обработка данных"));
            QCOMPARE(pause.window()->size(), QSize(288, 45));
            QVERIFY(pause.window()->windowFlags() & Qt::WindowStaysOnTopHint);
            pause.SetText(QStringLiteral("Создание GUID..."));
            QCOMPARE(pause.window()->LabelTitle->text(), QStringLiteral("Создание GUID..."));
            pause.Hide();
            QVERIFY(!pause.window()->isVisible());
        }
        TPause pause(QStringLiteral("Загрузка данных"));
        QCOMPARE(pause.window()->LabelTitle->text(), QStringLiteral("Загрузка данных"));
    }

    void progressWindowCaption()
    {
        // Both windows are alive together, so the caption of the second must not depend on the
        // first.
        TPauseProgress plain(15);
        QCOMPARE(plain.window()->windowTitle(), QStringLiteral("Обработка данных"));
        TPauseProgress captioned(15, QStringLiteral("Восстановление..."));
        QCOMPARE(captioned.window()->windowTitle(), QStringLiteral("Восстановление..."));
        QVERIFY(captioned.window()->isVisible());
        QCOMPARE(captioned.window()->ProgressBar->value(), 0);
        QCOMPARE(captioned.window()->ProgressBar->maximum(), 15);
        captioned.SetCaption(QStringLiteral("Импорт данных..."));
        QCOMPARE(captioned.window()->windowTitle(), QStringLiteral("Импорт данных..."));
    }

    // Positions against the maximum, as the bar shows them.
    void progressPositions_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("full");
        QTest::addColumn<int>("value");
        QTest::newRow("15 of 15") << 15 << 15 << true << 15;
        // QProgressBar ignores a value above its maximum, which would leave the bar at 0, so the
        // position has to be cut to 15 first.
        QTest::newRow("above the maximum") << 15 << 20 << true << 15;
        QTest::newRow("half") << 10 << 5 << false << 5;
        QTest::newRow("below zero") << 10 << -3 << false << 0;
        // With nothing to count the bar must still start out not full, so its maximum cannot be 0
        // here. In the next row position 1 reads as 1 and fills it.
        QTest::newRow("nothing to count") << 0 << 0 << false << 0;
        QTest::newRow("nothing to count, done") << 0 << 1 << true << 1;
    }

    void progressPositions()
    {
        QFETCH(int, maximum);
        QFETCH(int, position);
        QFETCH(bool, full);
        QFETCH(int, value);
        TPauseProgress progress(maximum, QStringLiteral("Обработка данных..."));
        progress.SetPosition(position);
        const QProgressBar *bar = progress.window()->ProgressBar;
        QCOMPARE(bar->value(), value);
        // Full is judged against the bar's own maximum, not the one passed in, since the two
        // differ when nothing is to be counted.
        QCOMPARE(bar->value() == bar->maximum(), full);
    }
};

LEDGORA_TEST(TestPauseWindows)
#include "tst_pausewindows.moc"
