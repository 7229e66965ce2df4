// The value-stream reader over a source that hands out its bytes a few at a
// time must read a project exactly as it reads it from one buffer: the same
// bytes accepted or refused, and the same tree. The first byte seeds the
// sizes of the pieces (1 to 16 bytes each).
#include "ByteSource.h"
#include "ExamTree.h"
#include "FuzzSupport.h"
#include "ValueStream.h"

#include <QBuffer>
#include <algorithm>

namespace {

class DribblingSource final : public ByteSource
{
public:
    DribblingSource(const QByteArray& bytes, quint8 seed) : m_bytes(bytes), m_state(seed | 1u) {}

    qsizetype read(char* destination, qsizetype size) override
    {
        const qsizetype piece = std::min({size, nextPieceSize(), m_bytes.size() - m_pos});
        std::copy_n(m_bytes.constData() + m_pos, piece, destination);
        m_pos += piece;
        return piece;
    }
    qint64 maxRemaining() const override { return m_bytes.size() - m_pos; }

private:
    qsizetype nextPieceSize()
    {
        m_state = m_state * 1103515245u + 12345u;
        return 1 + (m_state >> 16) % 16;
    }

    const QByteArray& m_bytes;
    qsizetype m_pos = 0;
    quint32 m_state;
};

// The tree as its value stream, or an empty array when the writer refuses it.
QByteArray streamOf(const ExamProject& project)
{
    QByteArray stream;
    Fuzz::accepted([&] {
        QBuffer buffer(&stream);
        buffer.open(QIODevice::WriteOnly);
        project.writeToStream(buffer);
    });
    return stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray stream = Fuzz::bytes(data + 1, size - 1);

    ExamProject whole(false);
    const bool wholeAccepted = Fuzz::accepted([&] {
        ValueReader reader(stream);
        whole.readFrom(reader, true);
    });
    ExamProject dribbled(false);
    const bool dribbledAccepted = Fuzz::accepted([&] {
        DribblingSource source(stream, data[0]);
        ValueReader reader(source);
        dribbled.readFrom(reader, true);
        reader.skipRest();
    });
    if (wholeAccepted != dribbledAccepted)
        Fuzz::broken("a stream read in pieces is accepted as when read whole");
    if (wholeAccepted && streamOf(whole) != streamOf(dribbled))
        Fuzz::broken("a stream read in pieces gives the same tree");
    return 0;
}
