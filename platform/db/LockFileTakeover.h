#pragma once
// Lock files that outlive their owner. Qt frees a lock whose process has
// died, but a lock file left empty or half-written by a power cut names no
// process at all, and Qt then holds it for ever: every later start would be
// refused. Such a file is no lock and is taken over; a lock held by a live
// process still refuses.
class QLockFile;

namespace db {

// Takes `lock` without waiting (its stale time is set to "never by age").
// Answers true when this process now holds it.
bool tryLockOrTakeOver(QLockFile &lock);

} // namespace db
