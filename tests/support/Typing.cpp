/*
 * Sends synthetic key events, so input runs through a widget's own key handling instead of a
 * setter. The box and date helpers set the focus first, then hand their text to typeText;
 * typeAndLeave and typeDate finish with Tab.
 */
#include "Typing.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QtTest>

namespace testsupport {

void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // Printable ASCII runs from 0x20 to 0x7e: 'A' (0x41) goes through keyClick, while 'Я'
        // (0x42F) is sent below as a press and a release.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            QTest::keyClick(widget, char(c.unicode()));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

void typeOver(QWidget *box, const QString &text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Backspace);
    typeText(box, text);
}

void typeAndLeave(QWidget *box, const QString &text)
{
    typeOver(box, text);
    QTest::keyClick(box, Qt::Key_Tab);
}

void typeDate(QDateTimeEdit *dateBox, const QString &text)
{
    dateBox->setFocus();
    // As a click on the day: its section is selected, so the first digit
    // replaces it.
    dateBox->setSelectedSection(dateBox->sectionAt(0));
    typeText(dateBox, text);
    QTest::keyClick(dateBox, Qt::Key_Tab);
}

} // namespace testsupport
