#pragma once

#include "ByteSource.h"

#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <limits>
#include <memory>

class QIODevice;
struct z_stream_s;
struct libdeflate_decompressor;

// Raw zlib streams (RFC 1950 wrapper around deflate), never qCompress with
// its length prefix. Level 1 (fastest) is what every file format here uses.
namespace Zlib {

inline constexpr int FastestLevel = 1;
inline constexpr qsizetype Unbounded = std::numeric_limits<qsizetype>::max();

// Deflates a stream that arrives in pieces into one zlib stream; every
// produced chunk goes to the sink as soon as it is ready. Raises ZlibError;
// whatever the sink raises passes through.
class Deflater
{
public:
    using Sink = std::function<void(const char* data, qsizetype size)>;
    explicit Deflater(Sink sink, int level = FastestLevel);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void write(const char* data, qsizetype size);
    // Ends the stream; nothing may be written after it.
    void finish();

private:
    void run(const char* data, qsizetype size, int flush);

    Sink m_sink;
    std::unique_ptr<z_stream_s> m_stream;
    QByteArray m_chunk;
};

// Inflates one zlib stream as its bytes are asked for, pulling compressed
// input from a buffer (which must outlive the inflater) or from a
// random-access device. Read returns 0 once the stream has ended and its
// check sum matched; damaged data, and input that ends before the stream
// does, raise ZlibError; a failing device raises FileError.
class Inflater final : public ByteSource
{
public:
    Inflater(const char* data, qsizetype size);
    explicit Inflater(QIODevice& device);
    ~Inflater() override;
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    qsizetype read(char* destination, qsizetype size) override;
    // What the compressed input left could inflate to at deflate's highest
    // ratio.
    qint64 maxRemaining() const override;
    // Input of a buffer left over after the stream ended.
    qsizetype unusedInput() const;

private:
    void refill();

    std::unique_ptr<z_stream_s> m_stream;
    const char* m_input = nullptr;
    qsizetype m_inputLeft = 0;
    QIODevice* m_device = nullptr;
    QByteArray m_chunk;
    bool m_ended = false;
};

QByteArray compress(const char* data, qsizetype size, int level = FastestLevel);
inline QByteArray compress(const QByteArray& data, int level = FastestLevel)
{
    return compress(data.constData(), data.size(), level);
}

// Deflates in chunks straight into the device; raises ZlibError or FileError
// "Cannot write <what>. <reason>".
void compressToDevice(const char* data, qsizetype size, QIODevice& out, const QString& what,
                      int level = FastestLevel);

// Inflates one zlib stream; raises ZlibError on data that is not a whole
// zlib stream, or when the inflated size would pass maxOutput.
QByteArray decompress(const char* data, qsizetype size, qsizetype maxOutput = Unbounded);
inline QByteArray decompress(const QByteArray& data, qsizetype maxOutput = Unbounded)
{
    return decompress(data.constData(), data.size(), maxOutput);
}
// The same, and data that goes on after the end of the stream is refused
// too: the whole buffer must be exactly one stream.
QByteArray decompressExact(const QByteArray& data, qsizetype maxOutput);

// Inflates everything the device holds from its current position.
QByteArray decompressFromDevice(QIODevice& in, qsizetype maxOutput = Unbounded);

// Inflates whole streams one after another with one decompressor and one
// output buffer, so that many small streams in a row (the answer packages of
// a report) take no allocation each. Each stream is inflated in one call
// (libdeflate, about half again as fast as zlib on packages), so it needs
// the whole stream at once; streams that arrive bit by bit go through
// Inflater.
class ReusedInflater
{
public:
    ReusedInflater();
    ~ReusedInflater();
    ReusedInflater(const ReusedInflater&) = delete;
    ReusedInflater& operator=(const ReusedInflater&) = delete;

    // Raises like Decompress. The bytes stay valid until the next call.
    QByteArrayView inflate(QByteArrayView data, qsizetype maxOutput = Unbounded);

    // A buffer grown past this for one large stream is not kept for the next.
    static constexpr qsizetype KeptBufferSize = 256 * 1024;

private:
    libdeflate_decompressor* m_decompressor;
    QByteArray m_buffer;
};

} // namespace Zlib
