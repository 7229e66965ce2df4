#include "Zlib.h"

#include "Errors.h"

#include <QIODevice>
#include <algorithm>
#include <zlib.h>

namespace {

constexpr qsizetype ChunkSize = 1 << 20;

[[noreturn]] void raise(const z_stream& stream, int code)
{
    const char* text = stream.msg ? stream.msg : zError(code);
    throw EZlibError(QStringLiteral("Zlib error: %1").arg(QString::fromLatin1(text)));
}

// Deflate cannot expand data more than 1032 times (two bits for a match of
// 258 bytes); inflate itself holds a few input bytes and at most one match.
constexpr qint64 MaxInflateRatio = 1032;
constexpr qint64 InflateStateSlack = 16;

// Inflates the whole stream into out from its start; out grows as it fills
// (an empty one starts at the size hint), and one byte past maxOutput shows
// that the data is too large. Returns the number of bytes inflated.
qsizetype inflateInto(Zlib::TInflater& inflater, QByteArray& out, qsizetype maxOutput,
                      qsizetype sizeHint)
{
    // The buffer starts at the size hint and doubles: small streams (answer
    // packages of a few kilobytes, decoded by the thousand) take no more than
    // they need.
    const qsizetype limit = maxOutput == Zlib::Unbounded ? maxOutput : maxOutput + 1;
    if (out.isEmpty())
        out.resize(std::min(limit, std::max<qsizetype>(sizeHint, 64)));
    qsizetype used = 0;
    for (;;) {
        // A kept buffer can be larger than this stream may grow.
        const qsizetype room = std::min(limit, out.size());
        used += inflater.Read(out.data() + used, room - used);
        if (used < room)
            break;
        if (used >= limit)
            throw EZlibError(QStringLiteral("Zlib error: inflated data is too large"));
        out.resize(std::min(limit, 2 * used));
    }
    return used;
}

QByteArray inflateAll(Zlib::TInflater& inflater, qsizetype maxOutput, qsizetype sizeHint)
{
    QByteArray out;
    out.resize(inflateInto(inflater, out, maxOutput, sizeHint));
    return out;
}

qsizetype memorySizeHint(qsizetype size)
{
    return std::min<qsizetype>(size * 2 + 64, qsizetype(1) << 30);
}

} // namespace

namespace Zlib {

TDeflater::TDeflater(TSink sink, int level)
    : fSink(std::move(sink)), fStream(std::make_unique<z_stream>()),
      fChunk(ChunkSize, Qt::Uninitialized)
{
    if (int rc = deflateInit(fStream.get(), level); rc != Z_OK)
        raise(*fStream, rc);
}

TDeflater::~TDeflater()
{
    deflateEnd(fStream.get());
}

void TDeflater::Write(const char* data, qsizetype size)
{
    // zlib counts input in 32-bit units.
    while (size > 0) {
        const qsizetype take = std::min<qsizetype>(size, std::numeric_limits<uInt>::max());
        Run(data, take, Z_NO_FLUSH);
        data += take;
        size -= take;
    }
}

void TDeflater::Finish()
{
    Run(nullptr, 0, Z_FINISH);
}

void TDeflater::Run(const char* data, qsizetype size, int flush)
{
    z_stream& stream = *fStream;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = uInt(size);
    int rc = Z_OK;
    // Without a flush deflate takes all input once it has room left over;
    // with Z_FINISH it runs until the stream has ended.
    do {
        stream.next_out = reinterpret_cast<Bytef*>(fChunk.data());
        stream.avail_out = uInt(fChunk.size());
        rc = deflate(&stream, flush);
        if (rc == Z_STREAM_ERROR)
            raise(stream, rc);
        if (const qsizetype produced = fChunk.size() - stream.avail_out; produced > 0)
            fSink(fChunk.constData(), produced);
    } while (stream.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
}

TInflater::TInflater(const char* data, qsizetype size)
    : fStream(std::make_unique<z_stream>()), fInput(data), fInputLeft(size)
{
    if (int rc = inflateInit(fStream.get()); rc != Z_OK)
        raise(*fStream, rc);
}

TInflater::TInflater(QIODevice& device)
    : fStream(std::make_unique<z_stream>()), fDevice(&device), fChunk(ChunkSize, Qt::Uninitialized)
{
    if (int rc = inflateInit(fStream.get()); rc != Z_OK)
        raise(*fStream, rc);
}

TInflater::~TInflater()
{
    inflateEnd(fStream.get());
}

void TInflater::Restart(const char* data, qsizetype size)
{
    if (int rc = inflateReset(fStream.get()); rc != Z_OK)
        raise(*fStream, rc);
    fStream->avail_in = 0;
    fInput = data;
    fInputLeft = size;
    fDevice = nullptr;
    fEnded = false;
}

void TInflater::Refill()
{
    const char* piece = fInput;
    qsizetype size = 0;
    if (fDevice) {
        const qint64 n = fDevice->read(fChunk.data(), fChunk.size());
        if (n < 0)
            throw EFileError(
                QStringLiteral("Cannot read the file: %1").arg(fDevice->errorString()));
        piece = fChunk.constData();
        size = qsizetype(n);
    } else {
        size = std::min<qsizetype>(fInputLeft, std::numeric_limits<uInt>::max());
        fInput += size;
        fInputLeft -= size;
    }
    if (size == 0)
        throw EZlibError(QStringLiteral("Zlib error: unexpected end of compressed data"));
    fStream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece));
    fStream->avail_in = uInt(size);
}

qsizetype TInflater::Read(char* destination, qsizetype size)
{
    z_stream& stream = *fStream;
    qsizetype done = 0;
    // Every pass consumes input or produces output, or Refill raises at the
    // end of the input, so a damaged stream cannot keep this loop going.
    while (done < size && !fEnded) {
        if (stream.avail_in == 0)
            Refill();
        const qsizetype room = std::min<qsizetype>(size - done, std::numeric_limits<uInt>::max());
        stream.next_out = reinterpret_cast<Bytef*>(destination + done);
        stream.avail_out = uInt(room);
        const int rc = inflate(&stream, Z_NO_FLUSH);
        done += room - stream.avail_out;
        if (rc == Z_STREAM_END)
            fEnded = true;
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            raise(stream, rc == Z_NEED_DICT ? Z_DATA_ERROR : rc);
    }
    return done;
}

qint64 TInflater::MaxRemaining() const
{
    if (fEnded)
        return 0;
    const qint64 unread =
        fDevice ? std::max<qint64>(0, fDevice->size() - fDevice->pos()) : qint64(fInputLeft);
    return (qint64(fStream->avail_in) + unread + InflateStateSlack) * MaxInflateRatio;
}

QByteArray Compress(const char* data, qsizetype size, int level)
{
    QByteArray out;
    out.reserve(qsizetype(compressBound(uLong(std::min<qsizetype>(size, 1 << 30)))));
    TDeflater deflater([&out](const char* chunk, qsizetype n) { out.append(chunk, n); }, level);
    deflater.Write(data, size);
    deflater.Finish();
    return out;
}

void CompressToDevice(const char* data, qsizetype size, QIODevice& device, int level)
{
    TDeflater deflater(
        [&device](const char* chunk, qsizetype n) {
            if (device.write(chunk, n) != n)
                throw EFileError(
                    QStringLiteral("Cannot write the file: %1").arg(device.errorString()));
        },
        level);
    deflater.Write(data, size);
    deflater.Finish();
}

QByteArray Decompress(const char* data, qsizetype size, qsizetype maxOutput)
{
    TInflater inflater(data, size);
    return inflateAll(inflater, maxOutput, memorySizeHint(size));
}

QByteArray DecompressFromDevice(QIODevice& device, qsizetype maxOutput)
{
    TInflater inflater(device);
    const qint64 remaining = device.isSequential() ? 0 : device.size() - device.pos();
    return inflateAll(inflater, maxOutput, std::min<qint64>(remaining * 2 + 64, qint64(1) << 30));
}

QByteArrayView TReusedInflater::Inflate(QByteArrayView data, qsizetype maxOutput)
{
    fInflater.Restart(data.data(), data.size());
    if (fBuffer.size() > KeptBufferSize)
        fBuffer = QByteArray();
    const qsizetype used = inflateInto(fInflater, fBuffer, maxOutput, memorySizeHint(data.size()));
    return QByteArrayView(fBuffer.constData(), used);
}

} // namespace Zlib
