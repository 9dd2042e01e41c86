#pragma once
// One raw deflate stream made of blocks compressed apart, on several threads.
//
// Each block is primed with the last 32 KiB before it (so it loses next to
// nothing against one stream) and ends on a byte boundary, so the compressed
// blocks simply follow one another; only the last one closes the stream. The
// result is an ordinary deflate stream that any inflater reads.
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <deque>
#include <memory>

namespace archive {

// Deflate looks back this far: the dictionary a block is primed with.
constexpr qsizetype DeflateWindow = qsizetype(1) << 15;

// Compresses `bytes` as one block of a raw deflate stream at `level` (0-9),
// primed with `dictionary` (the up to 32 KiB that came before it in the
// stream). A block that is not `last` ends with a sync flush; the last one
// ends the stream. Sets `out` to the compressed bytes; answers false when
// zlib fails (out of memory). Safe on any thread: each thread keeps its own
// compressors.
bool deflateBlock(QByteArrayView bytes, QByteArrayView dictionary, int level, bool last, QByteArray &out);

// Reads a file and hands out its raw deflate stream in order, block by
// block, while the blocks after the one handed out are compressed on the
// global thread pool (the reading thread compresses a block itself when no
// pool thread has come to it by the time it is due). A bounded number of
// blocks is in memory at once.
class FileDeflater {
public:
    // Input per block: large enough that the dictionary and the flush cost
    // well under a hundredth, small enough that a book of a few megabytes
    // still keeps every core busy.
    static constexpr qsizetype BlockSize = qsizetype(256) << 10;

    // Opens the file; throws ZipError when it cannot be read.
    FileDeflater(const QString &path, int level);
    ~FileDeflater();
    FileDeflater(const FileDeflater &) = delete;
    FileDeflater &operator=(const FileDeflater &) = delete;

    // The size of the file when it was opened: the stream holds exactly this.
    qint64 size() const { return m_size; }
    // Bytes of the file compressed and handed out so far.
    qint64 consumed() const { return m_consumed; }
    // The next compressed block, or an empty array once the stream is
    // complete. Throws ZipError when the file cannot be read (or shrank) or
    // compressing fails.
    QByteArray next();
    // True once next() has handed out the last block.
    bool finished() const { return m_finished; }
    // CRC-32 of everything handed out so far (of the whole file once finished).
    quint32 crc() const { return m_crc; }

private:
    struct Block;
    void startBlocks();

    QFile m_file;
    int m_level;
    qint64 m_size = 0;
    qint64 m_read = 0;
    qint64 m_consumed = 0;
    bool m_allStarted = false;
    bool m_finished = false;
    quint32 m_crc = 0;
    QByteArray m_tail; // the end of the last block started
    std::deque<std::shared_ptr<Block>> m_blocks;
};

} // namespace archive
