#pragma once
// Typing as a user does, key by key, for window tests.
#include <QString>

class QDateTimeEdit;
class QWidget;

namespace testsupport {

// Types a text into a widget one key at a time. Plain ASCII goes through
// QTest::keyClick with its real key codes; other characters (Cyrillic),
// which QTest cannot map to keys, arrive as key events carrying the text.
void typeText(QWidget *widget, const QString &text);

// Focuses the box, selects what it shows and wipes it (Ctrl+A, Backspace, as
// a user would), then types the text.
void typeOver(QWidget *box, const QString &text);

// typeOver, then Tab: the box loses the focus and commits what was typed,
// as when the user moves on to the next field. The box's window must be
// shown.
void typeAndLeave(QWidget *box, const QString &text);

// Types a date as dd.MM.yyyy into a date box, from its first section on.
void typeDate(QDateTimeEdit *dateBox, const QString &text);

} // namespace testsupport
