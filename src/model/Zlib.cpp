#include "Zlib.h"

#include "Errors.h"

#include <QIODevice>
#include <zlib.h>

namespace {

constexpr qsizetype ChunkSize = 1 << 20;

[[noreturn]] void raise(const z_stream& stream, int code)
{
    const char* text = stream.msg ? stream.msg : zError(code);
    throw EZlibError(QStringLiteral("Zlib error: %1").arg(QString::fromLatin1(text)));
}

// Inflates input pieces pulled from source until the stream ends.
template <typename Source>
QByteArray inflateAll(Source source, qsizetype maxOutput, qsizetype sizeHint)
{
    z_stream stream{};
    if (int rc = inflateInit(&stream); rc != Z_OK)
        raise(stream, rc);
    QByteArray out;
    qsizetype used = 0;
    int rc = Z_OK;
    try {
        while (rc != Z_STREAM_END) {
            if (stream.avail_in == 0) {
                auto [piece, pieceSize] = source();
                if (pieceSize == 0)
                    throw EZlibError(
                        QStringLiteral("Zlib error: unexpected end of compressed data"));
                stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece));
                stream.avail_in = uInt(pieceSize);
            }
            if (used == out.size()) {
                // The buffer starts at the size hint and doubles: small
                // streams (answer packages of a few kilobytes, decoded by the
                // thousand) take no more than they need. One byte past the
                // bound shows a stream that is too large.
                const qsizetype grown =
                    out.isEmpty() ? std::max<qsizetype>(sizeHint, 64) : out.size();
                out.resize(maxOutput == Zlib::Unbounded
                               ? out.size() + grown
                               : std::min<qsizetype>(out.size() + grown, maxOutput + 1));
            }
            const qsizetype room =
                std::min<qsizetype>(out.size() - used, std::numeric_limits<uInt>::max());
            stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            stream.avail_out = uInt(room);
            rc = inflate(&stream, Z_NO_FLUSH);
            used += room - stream.avail_out;
            if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR ||
                rc == Z_STREAM_ERROR)
                raise(stream, rc == Z_NEED_DICT ? Z_DATA_ERROR : rc);
            if (used > maxOutput)
                throw EZlibError(QStringLiteral("Zlib error: inflated data is too large"));
        }
    } catch (...) {
        inflateEnd(&stream);
        throw;
    }
    inflateEnd(&stream);
    out.resize(used);
    return out;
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
    qsizetype offset = 0;
    auto source = [&]() -> std::pair<const char*, qsizetype> {
        const qsizetype n = std::min<qsizetype>(size - offset, std::numeric_limits<uInt>::max());
        const char* at = data + offset;
        offset += n;
        return {at, n};
    };
    return inflateAll(source, maxOutput, std::min<qsizetype>(size * 2 + 64, qsizetype(1) << 30));
}

QByteArray DecompressFromDevice(QIODevice& device, qsizetype maxOutput)
{
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    auto source = [&]() -> std::pair<const char*, qsizetype> {
        const qint64 n = device.read(chunk.data(), chunk.size());
        if (n < 0)
            throw EFileError(QStringLiteral("Cannot read the file: %1").arg(device.errorString()));
        return {chunk.constData(), qsizetype(n)};
    };
    const qint64 remaining = device.isSequential() ? 0 : device.size() - device.pos();
    return inflateAll(source, maxOutput, std::min<qint64>(remaining * 2 + 64, qint64(1) << 30));
}

} // namespace Zlib
