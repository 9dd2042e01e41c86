#pragma once
// The boundary of a user command: whatever fails below it (a write the
// engine refuses, a locked or damaged file) is shown to the user once, in
// the program's words followed by the engine's, and the program goes on.
// The write itself was rolled back by its transaction guard, so nothing is
// left half-done.
#include <QString>
#include <exception>
#include <functional>

// "Ошибка сохранения!" and the engine's words.
QString SaveFailedText(const std::exception &error);

// Runs a command. db::SilentAbort (already reported) ends it quietly; any
// other exception is shown with SaveFailedText. Answers false when the
// command did not run to its end.
bool RunCommand(const std::function<void()> &command);
