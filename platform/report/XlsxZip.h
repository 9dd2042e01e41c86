#pragma once
// Writing a workbook's zip: members compressed while they are still being
// written, in pieces on the processor's cores, and a plain zip file around
// them. A large report is a few hundred megabytes of sheet XML; compressing
// it in one stream after it is complete took as long as writing it.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class QIODevice;

namespace report::xlsx {

// A member compressed for the zip: raw deflate data in pieces that follow
// one another, with the checksum and the size of what it holds.
struct Deflated {
    QList<QByteArray> pieces;
    quint32 crc = 0;
    quint64 size = 0;

    quint64 compressedSize() const;
};

// Compresses a member given piece by piece. Each piece is compressed on a
// pool thread as soon as it arrives, primed with the end of the piece
// before it (so little is lost against one stream) and ended on a byte
// boundary, so the compressed pieces simply follow one another; finish()
// closes the stream. A writer that fills pieces of its own takes them from
// spare(): buffers whose bytes are compressed come back there, so a large
// member reuses a few megabytes instead of faulting in new memory for
// every piece.
class DeflateStream {
public:
    // Pieces of about this size keep every core busy on a large member and
    // cost well under a hundredth in size.
    static constexpr qsizetype PieceSize = qsizetype(1) << 20;

    DeflateStream();
    ~DeflateStream();
    DeflateStream(const DeflateStream &) = delete;
    DeflateStream &operator=(const DeflateStream &) = delete;

    // Adds bytes; a large array is cut into pieces of PieceSize. The array
    // is shared, not copied, until its piece is compressed.
    void write(const QByteArray &bytes);
    // A buffer of `size` bytes to fill and write(): one whose piece is done
    // when there is one.
    QByteArray spare(qsizetype size);
    // Waits for every piece; throws std::runtime_error when compressing
    // failed (out of memory).
    Deflated finish();

private:
    struct Piece;
    struct Spares;
    void start(const QByteArray &owner, QByteArrayView bytes);

    std::vector<std::shared_ptr<Piece>> m_pieces;
    std::shared_ptr<Spares> m_spares;
    QByteArray m_tail; // the end of the last piece
};

// Compresses one member in memory (its pieces in parallel).
Deflated deflateMember(const QByteArray &bytes);

// A member of the zip being written.
struct ZipMember {
    QString name;
    Deflated content;
};

// Writes a zip of the members, in order, to `out`. Answers false when the
// device fails or an archive of this size would need the zip64 extension
// (4 GiB), which a report never comes near.
bool writeZip(QIODevice &out, const QList<ZipMember> &members);

} // namespace report::xlsx
