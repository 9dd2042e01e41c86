// The hyperlink label, the address check, the repeating timer and the
// bitmap-font label.
#include "TestRegistry.h"
#include "UrlOpener.h"
#include "g_Label.h"
#include "g_ThreadTimer.h"
#include "g_URLLabel.h"

#include <QEnterEvent>
#include <QPainter>
#include <QTest>

namespace components_test {

// Records the URLs handed to the desktop for the life of a test.
struct RecordingOpener {
    QList<QUrl> opened;
    // The handler in force before the test, put back by the destructor even when a failing check
    // returns early.
    UrlOpener::Handler previous;
    RecordingOpener()
    {
        // The lambda keeps a pointer to this object, so a recorder must not be copied or moved
        // while it is installed.
        previous = UrlOpener::setHandler([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    ~RecordingOpener() { UrlOpener::setHandler(previous); }
};

// Sends the event straight to the widget, so the real mouse pointer plays no part. sendEvent
// returns after the widget has handled it, and the new state can be checked on the next line.
void enter(QWidget *w)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(w, &event);
}

void leave(QWidget *w)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
}

QFont sized(int pixels, bool underline = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // A size in pixels does not depend on the screen's resolution, unlike one in points.
    f.setPixelSize(pixels);
    f.setUnderline(underline);
    return f;
}

} // namespace components_test

using namespace components_test;

class TestComponents : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addressesOpenOnlyAsWebOrMail_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("url"); // empty: refused
        QTest::newRow("https") << "https://ledgora.org/help/"
                               << "https://ledgora.org/help/";
        QTest::newRow("http") << "http://www.cbr.ru"
                              << "http://www.cbr.ru";
        QTest::newRow("mailto") << "mailto:support@ledgora.org"
                                << "mailto:support@ledgora.org";
        QTest::newRow("bare host") << "www.orvi.ru"
                                   << "http://www.orvi.ru";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("program path") << "/usr/bin/xterm"
                                      << "";
        QTest::newRow("relative path") << "./run.sh"
                                       << "";
        QTest::newRow("windows program") << "C:\\Windows\\calc.exe"
                                         << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("ftp") << "ftp://example.org/file"
                             << "";
        QTest::newRow("http without host") << "http://"
                                           << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("placeholder") << "?"
                                     << "";
    }

    void addressesOpenOnlyAsWebOrMail()
    {
        QFETCH(QString, address);
        QFETCH(QString, url);
        RecordingOpener opener;
        // The expected address also gives the expected result: open returns true exactly where the
        // url column is filled.
        QCOMPARE(UrlOpener::open(address), !url.isEmpty());
        if (url.isEmpty()) {
            // A refused address must not even reach the handler; a false result alone would not
            // show that.
            QVERIFY(opener.opened.isEmpty());
        } else {
            QCOMPARE(opener.opened.size(), 1);
            QCOMPARE(opener.opened.first().toString(), url);
        }
    }

    void clickRunsOnClickThenTheCommand()
    {
        RecordingOpener opener;
        // The text looks like an address, yet a click opens nothing until a Command is set.
        TGURLLabel label(QStringLiteral("ledgora.org"));
        QStringList order;
        // Notes how many addresses were open when OnClick ran. After the second click one is open
        // but the note still says 0, so the signal came before the opening.
        connect(&label, &TGURLLabel::OnClick, &label,
                [&] { order << QStringLiteral("OnClick:") + QString::number(opener.opened.size()); });
        label.show();

        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(order, QStringList{QStringLiteral("OnClick:0")});
        QVERIFY(opener.opened.isEmpty()); // no Command: only OnClick

        label.setCommand(QStringLiteral("https://ledgora.org/"));
        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(order.last(), QStringLiteral("OnClick:0")); // OnClick ran before the open
        QCOMPARE(opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://ledgora.org/"))});

        // A refused Command does not hold back OnClick: the third click adds a third note while
        // the list of opened addresses stays at one.
        label.setCommand(QStringLiteral("/bin/sh"));
        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(order.size(), 3);
        QCOMPARE(opener.opened.size(), 1); // refused, nothing reported

        // The right button neither emits OnClick nor runs the Command.
        QTest::mouseClick(&label, Qt::RightButton);
        QCOMPARE(order.size(), 3);
    }

    void fontsFollowHoverAndPress()
    {
        TGURLLabel label(QStringLiteral("Официальная страничка"));
        // Three distinguishable fonts: 12 pixels plain at rest, 12 underlined under the pointer,
        // 14 underlined while pressed.
        label.setLabelFont(sized(12));
        label.setHoverFont(sized(12, true));
        label.setActiveFont(sized(14, true));
        label.show();
        int entered = 0, left = 0;
        connect(&label, &TGURLLabel::OnMouseEnter, &label, [&] { ++entered; });
        connect(&label, &TGURLLabel::OnMouseLeave, &label, [&] { ++left; });

        enter(&label);
        QCOMPARE(entered, 1);
        QCOMPARE(label.font(), sized(12, true));
        QTest::mousePress(&label, Qt::RightButton);
        QCOMPARE(label.font(), sized(12, true)); // the right button does not press
        QTest::mouseRelease(&label, Qt::RightButton);
        QTest::mousePress(&label, Qt::LeftButton);
        QCOMPARE(label.font(), sized(14, true));
        QVERIFY(label.isPressed());
        QTest::mouseRelease(&label, Qt::RightButton); // any release ends the press
        QVERIFY(!label.isPressed());
        // The pointer is still inside after the release, so the label returns to the hover font,
        // not to the one at rest.
        QCOMPARE(label.font(), sized(12, true));
        leave(&label);
        QCOMPARE(left, 1);
        QCOMPARE(label.font(), sized(12));
        QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    }

    void autoSizeGrowsWithTheHoverFont()
    {
        TGURLLabel label(QStringLiteral("https://ledgora.org/"));
        label.setLabelFont(sized(10));
        label.setHoverFont(sized(20));
        label.show();
        // The size at rest, taken after show; the label must come back to exactly this size once
        // the pointer leaves.
        const QSize normal = label.size();
        enter(&label);
        QVERIFY(label.width() > normal.width());
        QVERIFY(label.height() > normal.height());
        leave(&label);
        QCOMPARE(label.size(), normal);
    }

    void timerTakesANewIntervalFromTheNextWait()
    {
        TGThreadTimer timer;
        int ticks = 0;
        connect(&timer, &TGThreadTimer::OnTimer, &timer, [&](TGThreadTimer *sender) {
            QCOMPARE(sender, &timer);
            ++ticks;
        });
        QCOMPARE(timer.Interval(), 1000);
        QVERIFY(timer.isWaiting());
        // Only the next wait uses the new interval: the first tick still comes after 1000 ms, and
        // the ones after it every 100 ms.
        timer.setInterval(100);
        QCOMPARE(timer.runningWait(), 1000); // the running wait keeps its time-out
        // Runs the event loop until the first tick; the ten seconds are an upper limit, not a
        // delay.
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 1, 10000);
        QCOMPARE(timer.runningWait(), 100);
        QVERIFY(timer.isWaiting());
    }

    void heldTimerDoesNotTick()
    {
        auto timer = std::make_unique<TGThreadTimer>();
        timer->setInterval(1);
        // Disabling ends the wait already in progress, as isWaiting shows at once, and not just
        // the waits after it.
        timer->setEnabled(false);
        QVERIFY(!timer->isWaiting());
        int ticks = 0;
        connect(timer.get(), &TGThreadTimer::OnTimer, timer.get(), [&] { ++ticks; });
        QTest::qWait(20);
        QCOMPARE(ticks, 0);
        timer.reset(); // ends at once
        TGThreadTimer failing;
        // The first wait is already running with the default 1000 ms, so the first call does not
        // come after 1 ms; the long limit below leaves room for that.
        failing.setInterval(1);
        int calls = 0;
        connect(&failing, &TGThreadTimer::OnTimer, &failing, [&] {
            // Only the first call throws. The timer has to catch the exception itself, log it and
            // wait again, so a second call is the proof that it survived.
            if (++calls == 1)
                throw std::runtime_error("handler failed");
        });
        // Must be set up before the event loop runs. It also makes the test fail if the warning
        // never appears.
        QTest::ignoreMessage(QtWarningMsg, "timer handler failed: handler failed");
        QTRY_VERIFY_WITH_TIMEOUT(calls >= 2, 10000); // the timer goes on after a failure
    }

    // A sheet of 4 by 2 cells of 10 by 10 pixels; each cell a colour of its own.
    void bitmapFontLabelDrawsCells()
    {
        QImage sheet(40, 20, QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        const QColor cells[2][4] = {{Qt::red, Qt::green, Qt::blue, Qt::yellow},
                                    {Qt::cyan, Qt::magenta, Qt::gray, Qt::darkRed}};
        // Letters map to cells by row and column: "F" is row 1, column 1, so its square starts at
        // pixel 10, 10 and is magenta.
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 4; ++col)
                painter.fillRect(col * 10, row * 10, 10, 10, cells[row][col]);
        // Painting must be finished before the image is handed to the label.
        painter.end();

        TGLabel label;
        label.setColor(Qt::black);
        label.setSheet(sheet);
        // One string for each row of the sheet. The cell size follows from the table: 40 pixels by
        // 4 columns and 20 pixels by 2 rows give 10 by 10.
        label.setFontEqu({QStringLiteral("ABCD"), QStringLiteral("EFG")});
        QCOMPARE(label.letterWidth(), 10);
        QCOMPARE(label.letterHeight(), 10);
        // That pixel, 0, 19, lies in the cell of "E", hence cyan.
        QCOMPARE(label.transparentColor(), QColor(Qt::cyan)); // the lower-left pixel

        label.setCaption(QStringLiteral("BE?"));
        QCOMPARE(label.internalBitmap().size(), QSize(40, 10)); // three letters and one cell more
        QCOMPARE(label.size(), QSize(40, 10));                  // AutoSize
        QCOMPARE(label.internalBitmap().pixelColor(5, 5), QColor(Qt::green));
        // "E" is drawn in the transparent colour itself, and the internal bitmap still holds it;
        // cyan is not replaced by the background at this stage.
        QCOMPARE(label.internalBitmap().pixelColor(15, 5), QColor(Qt::cyan));
        QCOMPARE(label.internalBitmap().pixelColor(25, 5), QColor(Qt::black)); // unknown: background

        // "\r\n", "\n\r" and "\n" each count as one line break, giving four lines and a height of
        // 40. The longest line has one letter, plus the spare cell, so the width is 20.
        label.setCaption(QStringLiteral("A\r\nB\n\rC\nD"));
        QCOMPARE(label.internalBitmap().size(), QSize(20, 40));

        // Without a letter table there is no cell size to work with, and the bitmap is dropped
        // although a caption is still set.
        label.setFontEqu({});
        QVERIFY(label.internalBitmap().isNull());
    }

    void bitmapFontLabelScrollsAndBlinks()
    {
        QImage sheet(20, 10, QImage::Format_ARGB32);
        sheet.fill(Qt::red);
        TGLabel label;
        label.setSheet(sheet);
        label.setFontEqu({QStringLiteral("AB")});
        label.setCaption(QStringLiteral("ABAB")); // 50 pixels wide
        // With AutoSize off the label can be made narrower than its caption, which scrolling
        // needs.
        label.setAutoSize(false);
        label.resize(60, 10);
        // Steps are called by hand, so the test does not wait for a timer.
        label.ScrollStep();
        QCOMPARE(label.scrollOffset(), 0); // it fits: no step
        label.resize(20, 10);
        label.setScrollBy(30);
        label.ScrollStep();
        QCOMPARE(label.scrollOffset(), -30);
        // Another 30 would give -60, past the end of the 50-pixel caption, so the offset starts
        // again at plus 50.
        label.ScrollStep();
        QCOMPARE(label.scrollOffset(), 50); // enters again from the right
        label.setScroll(true);
        // Switching scrolling off brings the caption back to its starting place, wherever the last
        // step left it.
        label.setScroll(false);
        QCOMPARE(label.scrollOffset(), 0);

        label.setBlink(true);
        label.BlinkStep();
        QVERIFY(label.captionHidden());
        // Blinking may be switched off during the hidden phase, and the caption must then come
        // back, or the label would stay blank.
        label.setBlink(false);
        QVERIFY(!label.captionHidden());
    }
};

LEDGORA_TEST(TestComponents)
#include "tst_components.moc"
