#pragma once
// Large buffers filled at once (a report's cells, a grid's laid-out rows of
// a million-row journal) cost more in page faults than in writing: the
// system hands out fresh memory a small page at a time, each a fault and a
// clearing. These ask it for such a buffer's pages in bulk. Both are hints:
// small buffers and systems without the call are left as they are, and a
// failure changes nothing.
#include <QtGlobal>

namespace ui {

// Huge pages for the buffer where the system has them; call it before the
// buffer is first written.
void adviseLargeBuffer(void *data, qsizetype bytes);

// Every page of a fresh buffer at once, in one call rather than a fault
// each, ahead of its first writes (where huge pages cost more to find than
// they save, or are not to be had).
void prefaultLargeBuffer(void *data, qsizetype bytes);

} // namespace ui
