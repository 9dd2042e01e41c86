#pragma once
// The journal's clicks over a large book fill columns of a million rows on
// fresh heap pages: a fault and a clearing for each 4 KB page cost a third of
// a grouping's time. glibc's heap asks the system for huge pages (one fault
// per 2 MB) only when GLIBC_TUNABLES tells it so, and reads that only as a
// process starts: so the program is started with it set where the system
// gives huge pages on request, and gives what it starts the user's own
// GLIBC_TUNABLES back. Plain C++: the launcher uses it before any library
// of the program is loaded.
#include <optional>
#include <string>

namespace heappages {

// The GLIBC_TUNABLES text that has the heap take huge pages, given its text
// now (null when unset) and the system's huge-page mode (the first line of
// /sys/kernel/mm/transparent_hugepage/enabled). Nothing when the heap gets
// them unasked ("always"), never ("never", no such file), or when the user
// said what the heap takes.
std::optional<std::string> tunablesFor(const char *current, const std::string &mode);

// Sets GLIBC_TUNABLES for a process about to be started, the user's own
// value kept aside; true when set. For the launcher, just before it starts
// the program.
bool askForProcessToStart();

// In a process started so: the user's own GLIBC_TUNABLES back (the heap
// keeps its huge pages), so that programs it starts see what the user set.
// Call first in main, before any thread exists.
void giveBackUserTunables();

// For a program started without the launcher (the benchmarks): starts
// itself once more with the heap on huge pages where that is to be had,
// else gives the user's value back. Call first in main.
void restartWithHugePages(char **argv);

} // namespace heappages
