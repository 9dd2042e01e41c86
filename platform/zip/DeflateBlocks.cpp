#include "DeflateBlocks.h"

#include "ZipArchive.h"

#include <QDir>
#include <QSemaphore>
#include <QThreadPool>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace archive {

namespace {

// A raw deflate stream at one level, made once per thread and reset for each
// block, so a block allocates nothing but the bytes it keeps.
class BlockCompressor {
public:
    explicit BlockCompressor(int level)
    {
        m_ready = deflateInit2(&m_stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~BlockCompressor()
    {
        if (m_ready)
            deflateEnd(&m_stream);
    }
    BlockCompressor(const BlockCompressor &) = delete;
    BlockCompressor &operator=(const BlockCompressor &) = delete;

    // The stream, reset for a new block; null when zlib could not make it.
    z_stream *fresh()
    {
        if (!m_ready || deflateReset(&m_stream) != Z_OK)
            return nullptr;
        return &m_stream;
    }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

z_stream *compressorFor(int level)
{
    thread_local std::array<std::unique_ptr<BlockCompressor>, 10> compressors;
    auto &compressor = compressors.at(std::size_t(std::clamp(level, 0, 9)));
    if (!compressor)
        compressor = std::make_unique<BlockCompressor>(level);
    return compressor->fresh();
}

QString bracketedPath(const QString &path)
{
    return QStringLiteral(" [") + QDir::toNativeSeparators(path) + QStringLiteral("]");
}

} // namespace

bool deflateBlock(QByteArrayView bytes, QByteArrayView dictionary, int level, bool last, QByteArray &out)
{
    z_stream *z = compressorFor(level);
    if (!z)
        return false;
    if (!dictionary.isEmpty() && deflateSetDictionary(z, reinterpret_cast<const Bytef *>(dictionary.data()),
                                                      uInt(dictionary.size())) != Z_OK)
        return false;
    // Compressed into a buffer the thread keeps, then copied at its exact
    // size: blocks kept until they are written hold only their own bytes.
    thread_local QByteArray scratch;
    // The bound covers the stream's end; the flush adds at most a few bytes.
    const qsizetype bound = qsizetype(deflateBound(z, uLong(bytes.size()))) + 64;
    if (scratch.size() < bound)
        scratch.resize(bound);
    z->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    z->avail_in = uInt(bytes.size());
    z->next_out = reinterpret_cast<Bytef *>(scratch.data());
    z->avail_out = uInt(scratch.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        const int rc = deflate(z, flush);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return false;
        if (!last && z->avail_in == 0 && z->avail_out != 0)
            break;
        if (z->avail_out == 0) {
            const qsizetype used = qsizetype(z->total_out);
            scratch.resize(scratch.size() * 2);
            z->next_out = reinterpret_cast<Bytef *>(scratch.data()) + used;
            z->avail_out = uInt(scratch.size() - used);
        }
    }
    out = QByteArray(scratch.constData(), qsizetype(z->total_out));
    return true;
}

struct FileDeflater::Block {
    QByteArray input;
    QByteArray dictionary;
    int level = 6;
    bool last = false;
    QByteArray output;
    quint32 crc = 0;
    bool failed = false;
    // Whoever takes the block first compresses it: a pool thread, or the
    // reader when it needs the block before any pool thread came to it.
    std::atomic<bool> taken = false;
    QSemaphore done;

    void run()
    {
        if (taken.exchange(true))
            return;
        try {
            crc = quint32(
                crc32_z(0, reinterpret_cast<const Bytef *>(input.constData()), z_size_t(input.size())));
            failed = !deflateBlock(input, dictionary, level, last, output);
        } catch (...) {
            failed = true; // out of memory
        }
        done.release();
    }
};

FileDeflater::FileDeflater(const QString &path, int level) : m_file(path), m_level(level)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw ZipError(QStringLiteral("Не удалось прочитать файл") + bracketedPath(path));
    m_size = m_file.size();
}

// Blocks still being compressed own what they read; nothing to wait for.
// Those no thread has taken yet are of no use any more.
FileDeflater::~FileDeflater()
{
    for (const auto &block : m_blocks)
        block->taken = true;
}

void FileDeflater::startBlocks()
{
    // Enough blocks ahead that every pool thread has one while the caller
    // writes out the first.
    const qsizetype ahead = 2 * qsizetype(std::max(1, QThreadPool::globalInstance()->maxThreadCount())) + 2;
    while (!m_allStarted && qsizetype(m_blocks.size()) < ahead) {
        auto block = std::make_shared<Block>();
        const qint64 length = std::min<qint64>(BlockSize, m_size - m_read);
        block->input = m_file.read(length);
        if (block->input.size() != length)
            throw ZipError(QStringLiteral("Не удалось прочитать файл") + bracketedPath(m_file.fileName()));
        m_read += length;
        block->level = m_level;
        block->last = m_read == m_size;
        block->dictionary = m_tail;
        m_tail = block->input.right(DeflateWindow);
        m_allStarted = block->last;
        m_blocks.push_back(block);
        QThreadPool::globalInstance()->start([block] { block->run(); });
    }
}

QByteArray FileDeflater::next()
{
    if (m_finished)
        return {};
    startBlocks();
    const std::shared_ptr<Block> block = m_blocks.front();
    m_blocks.pop_front();
    // A block still queued is compressed here: the reader never waits on a
    // queue that its own thread might have to serve.
    block->run();
    block->done.acquire();
    if (block->failed)
        throw ZipError(QStringLiteral("Не удалось сжать файл") + bracketedPath(m_file.fileName()));
    m_crc = quint32(crc32_combine(m_crc, block->crc, z_off_t(block->input.size())));
    m_consumed += block->input.size();
    m_finished = block->last;
    return block->output;
}

} // namespace archive
