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

// Feeds input to deflate and hands every produced chunk to sink.
template <typename Sink> void deflateAll(const char* data, qsizetype size, int level, Sink sink)
{
    z_stream stream{};
    if (int rc = deflateInit(&stream, level); rc != Z_OK)
        raise(stream, rc);
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    qsizetype consumed = 0;
    int rc = Z_OK;
    do {
        const qsizetype take =
            std::min<qsizetype>(size - consumed, std::numeric_limits<uInt>::max());
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + consumed));
        stream.avail_in = uInt(take);
        const int flush = consumed + take == size ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_out = uInt(chunk.size());
            rc = deflate(&stream, flush);
            if (rc == Z_STREAM_ERROR) {
                deflateEnd(&stream);
                raise(stream, rc);
            }
            const qsizetype produced = chunk.size() - stream.avail_out;
            try {
                sink(chunk.constData(), produced);
            } catch (...) {
                deflateEnd(&stream);
                throw;
            }
        } while (stream.avail_out == 0);
        consumed += take;
    } while (rc != Z_STREAM_END);
    deflateEnd(&stream);
}

// Inflates input pieces pulled from source until the stream ends.
template <typename Source>
QByteArray inflateAll(Source source, qsizetype maxOutput, qsizetype sizeHint)
{
    z_stream stream{};
    if (int rc = inflateInit(&stream); rc != Z_OK)
        raise(stream, rc);
    QByteArray out;
    out.reserve(std::min(sizeHint, maxOutput == Zlib::Unbounded ? sizeHint : maxOutput));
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
            if (out.size() - used < ChunkSize / 4) {
                if (used >= maxOutput)
                    throw EZlibError(QStringLiteral("Zlib error: inflated data is too large"));
                const qsizetype grown = std::max<qsizetype>(ChunkSize, out.size());
                out.resize(std::min<qsizetype>(out.size() + grown, maxOutput == Zlib::Unbounded
                                                                       ? out.size() + grown
                                                                       : maxOutput + 1));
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

QByteArray Compress(const char* data, qsizetype size, int level)
{
    QByteArray out;
    out.reserve(qsizetype(compressBound(uLong(std::min<qsizetype>(size, 1 << 30)))));
    deflateAll(data, size, level, [&out](const char* chunk, qsizetype n) { out.append(chunk, n); });
    return out;
}

void CompressToDevice(const char* data, qsizetype size, QIODevice& device, int level)
{
    deflateAll(data, size, level, [&device](const char* chunk, qsizetype n) {
        if (n > 0 && device.write(chunk, n) != n)
            throw EFileError(QStringLiteral("Cannot write the file: %1").arg(device.errorString()));
    });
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
