#pragma once

#include "ByteSource.h"

#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <limits>
#include <memory>

class QIODevice;
struct z_stream_s;

// Raw zlib streams (RFC 1950 wrapper around deflate), never qCompress with
// its length prefix. Level 1 (fastest) is what every file format here uses.
namespace Zlib {

inline constexpr int FastestLevel = 1;
inline constexpr qsizetype Unbounded = std::numeric_limits<qsizetype>::max();

// Deflates a stream that arrives in pieces into one zlib stream; every
// produced chunk goes to the sink as soon as it is ready. Raises EZlibError;
// whatever the sink raises passes through.
class TDeflater
{
public:
    using TSink = std::function<void(const char* data, qsizetype size)>;
    explicit TDeflater(TSink sink, int level = FastestLevel);
    ~TDeflater();
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    void Write(const char* data, qsizetype size);
    // Ends the stream; nothing may be written after it.
    void Finish();

private:
    void Run(const char* data, qsizetype size, int flush);

    TSink fSink;
    std::unique_ptr<z_stream_s> fStream;
    QByteArray fChunk;
};

// Inflates one zlib stream as its bytes are asked for, pulling compressed
// input from a buffer (which must outlive the inflater) or from a
// random-access device. Read returns 0 once the stream has ended and its
// check sum matched; damaged data, and input that ends before the stream
// does, raise EZlibError; a failing device raises EFileError.
class TInflater final : public TByteSource
{
public:
    TInflater(const char* data, qsizetype size);
    explicit TInflater(QIODevice& device);
    // Starts over on another stream in a buffer, keeping the inflate state
    // and its window: nothing of the stream before, read whole, cut off or
    // failed, carries over.
    void Restart(const char* data, qsizetype size);
    ~TInflater() override;
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    qsizetype Read(char* destination, qsizetype size) override;
    // What the compressed input left could inflate to at deflate's highest
    // ratio.
    qint64 MaxRemaining() const override;

private:
    void Refill();

    std::unique_ptr<z_stream_s> fStream;
    const char* fInput = nullptr;
    qsizetype fInputLeft = 0;
    QIODevice* fDevice = nullptr;
    QByteArray fChunk;
    bool fEnded = false;
};

QByteArray Compress(const char* data, qsizetype size, int level = FastestLevel);
inline QByteArray Compress(const QByteArray& data, int level = FastestLevel)
{
    return Compress(data.constData(), data.size(), level);
}

// Deflates in chunks straight into the device; raises EZlibError or EFileError.
void CompressToDevice(const char* data, qsizetype size, QIODevice& out, int level = FastestLevel);

// Inflates one zlib stream; raises EZlibError on data that is not a whole
// zlib stream, or when the inflated size would pass maxOutput.
QByteArray Decompress(const char* data, qsizetype size, qsizetype maxOutput = Unbounded);
inline QByteArray Decompress(const QByteArray& data, qsizetype maxOutput = Unbounded)
{
    return Decompress(data.constData(), data.size(), maxOutput);
}

// Inflates everything the device holds from its current position.
QByteArray DecompressFromDevice(QIODevice& in, qsizetype maxOutput = Unbounded);

// Inflates whole streams one after another with one inflate state and one
// output buffer, so that many small streams in a row (the answer packages of
// a report) take no allocation each.
class TReusedInflater
{
public:
    // Raises like Decompress. The bytes stay valid until the next call.
    QByteArrayView Inflate(QByteArrayView data, qsizetype maxOutput = Unbounded);

    // A buffer grown past this for one large stream is not kept for the next.
    static constexpr qsizetype KeptBufferSize = 256 * 1024;

private:
    TInflater fInflater{nullptr, 0};
    QByteArray fBuffer;
};

} // namespace Zlib
