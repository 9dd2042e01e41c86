// The program's launcher: starts the program (the file of this one's name
// with ".bin" added, beside it) with glibc's heap on huge pages where the
// system gives them on request. It loads none of the program's libraries,
// so the start costs a few milliseconds more, not a second loading of them.
#include "HeapPages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int, char **argv)
{
    std::string self(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) {
        std::fprintf(stderr, "Ledgora: %s\n", std::strerror(errno));
        return 127;
    }
    self.resize(size_t(length));
    const std::string program = self + ".bin";
    heappages::askForProcessToStart();
    execv(program.c_str(), argv);
    std::fprintf(stderr, "Ledgora: не удалось запустить %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
