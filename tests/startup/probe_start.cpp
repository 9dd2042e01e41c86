// The program's start up to its application object, run in a process of its
// own: prints "waiting" while the embedded browser's shared OpenGL context
// is put off, "made" when something made one as the application started.
// Given "heap", prints instead the GLIBC_TUNABLES it runs with ("unset" when
// none) and "huge" when a fresh heap block lies in memory the system is asked
// to back with huge pages, else "small".
#include "ProcessStart.h"
#include "WebEngineGraphics.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Whether the mapping that holds `address` is marked for huge pages ("hg"
// among its flags in the process's own smaps).
bool advisedHuge(const void *address)
{
    const auto at = reinterpret_cast<unsigned long>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long begin = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2 && line.find(':') > line.find(' '))
            inside = begin <= at && at < end;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.find(" hg") != std::string::npos;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    prepareProcessBeforeApplication();
    if (argc > 1 && std::strcmp(argv[1], "heap") == 0) {
        const char *tunables = std::getenv("GLIBC_TUNABLES");
        const size_t bytes = size_t(8) << 20; // heap, not a mapping of its own
        char *block = static_cast<char *>(std::malloc(bytes));
        std::memset(block, 1, bytes);
        std::printf("%s\n%s\n", tunables ? tunables : "unset",
                    advisedHuge(block + bytes / 2) ? "huge" : "small");
        std::free(block);
        return 0;
    }
    QApplication app(argc, argv);
    std::printf("%s\n", webgraphics::sharedContextWaiting() ? "waiting" : "made");
    return 0;
}
