#pragma once
// The boundary of a user command: whatever fails below it (a write the
// engine refuses, a locked or damaged file) is shown to the user once, in
// the program's words followed by the engine's, and the program goes on.
// The write itself was rolled back by its transaction guard, so nothing is
// left half-done.
#include "DatabaseRepair.h"

#include <QString>
#include <exception>
#include <functional>

class TDM;

// "Ошибка сохранения!" and the engine's words.
QString SaveFailedText(const std::exception &error);

// Runs a command. A rule's refusal (ui::Refusal) is shown as it stands;
// another db::SilentAbort (already reported) ends it quietly; any other
// exception is shown with SaveFailedText. Answers false when the
// command did not run to its end.
bool RunCommand(const std::function<void()> &command);

// The same boundary where a failure is worded otherwise: any exception but
// a db::SilentAbort is shown as `failureText` words it, and not at all when
// that answers an empty text (the dataset's save-error rule has told the
// user already). A refusal is shown and a silent abort ends quietly, as
// above. Answers false when the command did not run to its end.
bool RunCommand(const std::function<void()> &command,
                const std::function<QString(const std::exception &)> &failureText);

// The engine's own words, as they stand.
QString EngineText(const std::exception &error);

// Nothing: the failure was shown where it happened.
QString AlreadyShown(const std::exception &error);

// Shows the rate rule's kept notices (TDM::takeRateNotices), oldest first:
// the end of a command that saved rates.
void ShowRateNotices(TDM &dm);

// The repair command: TDM::RepairDatabase under its progress window and the
// busy cursor, then its end in a box (the success as information, a damaged
// file as an error, nothing for a folder without data). Errors of the engine
// reach the caller.
datastore::DatabaseRepair::Result RunRepair(TDM &dm);
