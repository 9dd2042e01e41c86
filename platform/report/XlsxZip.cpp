#include "XlsxZip.h"

#include "DeflateBlocks.h"

#include <QDateTime>
#include <QIODevice>
#include <QMutex>
#include <QSemaphore>
#include <QThreadPool>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace report::xlsx {

namespace {

// An empty last block with fixed codes, ending a stream whose pieces each
// end on a byte boundary.
constexpr char FinalBlock[] = {'\x03', '\x00'};

// Compresses one piece as raw deflate primed with `dictionary` and ended
// on a byte boundary (not the stream's last block), at the fast level of
// the engine built for it: a large report is mostly repeated XML, which
// that level packs as tightly as zlib's fastest in a quarter of the time.
bool deflatePiece(QByteArrayView bytes, QByteArrayView dictionary, QByteArray &out)
{
    thread_local std::vector<quint8> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
    // Compressed into a buffer the thread keeps, then copied at its exact
    // size: pieces kept until they are written hold only their own bytes.
    thread_local QByteArray scratch;
    isal_zstream stream;
    isal_deflate_init(&stream);
    stream.level = 1;
    stream.level_buf = levelBuffer.data();
    stream.level_buf_size = quint32(levelBuffer.size());
    stream.gzip_flag = IGZIP_DEFLATE;
    stream.flush = SYNC_FLUSH;
    stream.end_of_stream = 0;
    if (!dictionary.isEmpty() &&
        isal_deflate_set_dict(&stream, reinterpret_cast<quint8 *>(const_cast<char *>(dictionary.data())),
                              quint32(dictionary.size())) != COMP_OK)
        return false;
    // Stored blocks bound what incompressible bytes become.
    const qsizetype bound = bytes.size() + bytes.size() / 8 + (qsizetype(64) << 10);
    if (scratch.size() < bound)
        scratch.resize(bound);
    stream.next_in = reinterpret_cast<quint8 *>(const_cast<char *>(bytes.data()));
    stream.avail_in = quint32(bytes.size());
    stream.next_out = reinterpret_cast<quint8 *>(scratch.data());
    stream.avail_out = quint32(scratch.size());
    for (;;) {
        if (isal_deflate(&stream) != COMP_OK)
            return false;
        // Done once every byte is in and the flush fitted.
        if (stream.avail_in == 0 && stream.avail_out != 0)
            break;
        const qsizetype used = qsizetype(stream.total_out);
        scratch.resize(scratch.size() * 2);
        stream.next_out = reinterpret_cast<quint8 *>(scratch.data()) + used;
        stream.avail_out = quint32(scratch.size() - used);
    }
    out = QByteArray(scratch.constData(), qsizetype(stream.total_out));
    return true;
}

} // namespace

quint64 Deflated::compressedSize() const
{
    quint64 total = 0;
    for (const QByteArray &piece : pieces)
        total += quint64(piece.size());
    return total;
}

struct DeflateStream::Spares {
    QMutex mutex;
    QList<QByteArray> buffers;
};

struct DeflateStream::Piece {
    QByteArray owner; // keeps `bytes` alive while a pool thread reads it
    QByteArrayView bytes;
    QByteArray dictionary; // the previous piece's end
    std::shared_ptr<Spares> spares;
    QByteArray out;
    quint32 crc = 0;
    qsizetype size = 0;
    bool failed = false;
    QSemaphore done;

    void run()
    {
        try {
            compress();
        } catch (...) {
            failed = true; // out of memory
        }
        // A whole buffer that nobody else holds goes back to the writer.
        if (owner.isDetached() && bytes.data() == owner.constData() && bytes.size() == owner.size()) {
            const QMutexLocker lock(&spares->mutex);
            spares->buffers.append(std::move(owner));
        }
        owner = QByteArray();
        bytes = {};
        done.release();
    }

    void compress()
    {
        crc = crc32_gzip_refl(0, reinterpret_cast<const quint8 *>(bytes.data()), quint64(bytes.size()));
        failed = !deflatePiece(bytes, dictionary, out);
    }
};

DeflateStream::DeflateStream() : m_spares(std::make_shared<Spares>()) {}

// Pieces still being compressed own what they read; nothing to wait for.
DeflateStream::~DeflateStream() = default;

void DeflateStream::write(const QByteArray &bytes)
{
    for (qsizetype at = 0; at < bytes.size(); at += PieceSize)
        start(bytes, QByteArrayView(bytes).sliced(at, std::min(PieceSize, bytes.size() - at)));
}

QByteArray DeflateStream::spare(qsizetype size)
{
    QByteArray buffer;
    {
        const QMutexLocker lock(&m_spares->mutex);
        if (!m_spares->buffers.isEmpty())
            buffer = m_spares->buffers.takeLast();
    }
    buffer.resize(size);
    return buffer;
}

void DeflateStream::start(const QByteArray &owner, QByteArrayView bytes)
{
    auto piece = std::make_shared<Piece>();
    piece->owner = owner;
    piece->bytes = bytes;
    piece->size = bytes.size();
    piece->spares = m_spares;
    piece->dictionary = m_tail;
    // The next piece's dictionary, copied now: this piece's buffer may be
    // reused as soon as it is compressed.
    m_tail = bytes.last(std::min(archive::DeflateWindow, bytes.size())).toByteArray();
    m_pieces.push_back(piece);
    // With every pool thread busy the writer compresses the piece itself:
    // it never waits on a queue that its own thread might have to serve,
    // and the pieces in memory stay few.
    if (!QThreadPool::globalInstance()->tryStart([piece] { piece->run(); }))
        piece->run();
}

Deflated DeflateStream::finish()
{
    Deflated result;
    for (const auto &piece : m_pieces) {
        piece->done.acquire();
        if (piece->failed)
            throw std::runtime_error("deflate failed");
        result.pieces.append(piece->out);
        result.crc = quint32(crc32_combine(result.crc, piece->crc, z_off_t(piece->size)));
        result.size += quint64(piece->size);
    }
    result.pieces.append(QByteArray(FinalBlock, qsizetype(sizeof FinalBlock)));
    m_pieces.clear();
    m_tail.clear();
    return result;
}

Deflated deflateMember(const QByteArray &bytes)
{
    DeflateStream stream;
    stream.write(bytes);
    return stream.finish();
}

namespace {

void put16(QByteArray &out, quint32 value)
{
    out += char(value & 0xff);
    out += char((value >> 8) & 0xff);
}

void put32(QByteArray &out, quint32 value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// The fields a local header and the directory entry share, from "version
// needed" to the length of the extra field.
void putCommon(QByteArray &out, const ZipMember &member, const QByteArray &name, quint32 dosTime,
               quint32 dosDate)
{
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x80; });
    put16(out, 20);                 // version needed: deflate
    put16(out, ascii ? 0 : 0x0800); // the name is UTF-8
    put16(out, 8);                  // deflate
    put16(out, dosTime);
    put16(out, dosDate);
    put32(out, member.content.crc);
    put32(out, quint32(member.content.compressedSize()));
    put32(out, quint32(member.content.size));
    put16(out, quint32(name.size()));
    put16(out, 0); // no extra field
}

} // namespace

bool writeZip(QIODevice &out, const QList<ZipMember> &members)
{
    constexpr quint64 Limit = 0xffffffffu;
    const QDateTime now = QDateTime::currentDateTime();
    const quint32 dosTime =
        quint32(now.time().hour() << 11 | now.time().minute() << 5 | now.time().second() / 2);
    const quint32 dosDate =
        quint32(std::max(now.date().year() - 1980, 0) << 9 | now.date().month() << 5 | now.date().day());
    if (members.size() >= 0xffff)
        return false;
    QByteArray directory;
    quint64 offset = 0;
    for (const ZipMember &member : members) {
        const QByteArray name = member.name.toUtf8();
        const quint64 compressed = member.content.compressedSize();
        if (member.content.size >= Limit || compressed >= Limit || offset >= Limit || name.size() >= 0xffff)
            return false;
        QByteArray header;
        put32(header, 0x04034b50);
        putCommon(header, member, name, dosTime, dosDate);
        header += name;
        if (out.write(header) != header.size())
            return false;
        for (const QByteArray &piece : member.content.pieces) {
            if (out.write(piece) != piece.size())
                return false;
        }

        put32(directory, 0x02014b50);
        put16(directory, 3 << 8 | 20); // made by: Unix, zip 2.0
        putCommon(directory, member, name, dosTime, dosDate);
        put16(directory, 0);              // no comment
        put16(directory, 0);              // disk
        put16(directory, 0);              // internal attributes
        put32(directory, 0100644u << 16); // a regular file, rw-r--r--
        put32(directory, quint32(offset));
        directory += name;
        offset += quint64(header.size()) + compressed;
    }
    if (offset >= Limit)
        return false;
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0); // this disk
    put16(end, 0); // the directory's disk
    put16(end, quint32(members.size()));
    put16(end, quint32(members.size()));
    put32(end, quint32(directory.size()));
    put32(end, quint32(offset));
    put16(end, 0); // no comment
    return out.write(directory) == directory.size() && out.write(end) == end.size();
}

} // namespace report::xlsx
