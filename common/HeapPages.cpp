/*
 * Carries a heap setting across a process start in two environment variables: the one glibc reads,
 * and a marker with the user's former value. The marker also tells a started process not to ask
 * again, which keeps restartWithHugePages from looping.
 */
#include "HeapPages.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace heappages {

namespace {

constexpr char Tunables[] = "GLIBC_TUNABLES";
constexpr char HeapTunable[] = "glibc.malloc.hugetlb";
// Set for the started process: empty when the user had no GLIBC_TUNABLES,
// else "=" and the user's text.
constexpr char KeptTunables[] = "LEDGORA_KEPT_GLIBC_TUNABLES";

std::string systemMode()
{
    std::string mode;
    // If the file can't be read the mode stays empty, and tunablesFor then declines.
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::getline(enabled, mode);
    return mode;
}

} // namespace

std::optional<std::string> tunablesFor(const char *current, const std::string &mode)
{
    // The kernel puts brackets around the active mode, as in "always [madvise] never".
    if (mode.find("[madvise]") == std::string::npos)
        return std::nullopt;
    const std::string now = current ? current : "";
    if (now.find(HeapTunable) != std::string::npos)
        return std::nullopt;
    return (now.empty() ? now : now + ':') + HeapTunable + "=1";
}

bool askForProcessToStart()
{
#if defined(__linux__) && defined(__GLIBC__)
    if (std::getenv(KeptTunables))
        return false; // asked already, by whoever started this process
    const char *current = std::getenv(Tunables);
    const std::optional<std::string> tunables = tunablesFor(current, systemMode());
    if (!tunables)
        return false;
    // The "=" tells a variable set to empty text from an unset one. The copy is made before
    // setenv, which may invalidate the pointer from getenv.
    const std::string kept = current ? std::string("=") + current : std::string();
    setenv(KeptTunables, kept.c_str(), 1);
    setenv(Tunables, tunables->c_str(), 1);
    return true;
#else
    return false;
#endif
}

void giveBackUserTunables()
{
    const char *kept = std::getenv(KeptTunables);
    if (!kept)
        return;
    if (*kept == '=')
        setenv(Tunables, kept + 1, 1);
    else
        unsetenv(Tunables);
    // Removed last, because kept points into this variable's value.
    unsetenv(KeptTunables);
}

void restartWithHugePages(char **argv)
{
#if !defined(__SANITIZE_ADDRESS__)
    // execv returns only when it fails, and then the restore below still runs.
    if (!std::getenv(KeptTunables) && argv && argv[0] && askForProcessToStart())
        execv("/proc/self/exe", argv);
#endif
    giveBackUserTunables(); // started again, or not to be
}

} // namespace heappages
