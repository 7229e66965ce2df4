#include "Zlib.h"

#include "Errors.h"
#include "FileSystem.h"

#include <QIODevice>
#include <algorithm>
#include <libdeflate.h>
#include <new>
#include <zlib.h>

namespace {

constexpr qsizetype ChunkSize = 1 << 20;

[[noreturn]] void raise(const z_stream& stream, int code)
{
    const char* text = stream.msg ? stream.msg : zError(code);
    throw ZlibError(QStringLiteral("Zlib error: %1").arg(QString::fromLatin1(text)));
}

// Deflate cannot expand data more than 1032 times (two bits for a match of
// 258 bytes); inflate itself holds a few input bytes and at most one match.
constexpr qint64 MaxInflateRatio = 1032;
constexpr qint64 InflateStateSlack = 16;

// Inflates the whole stream into out from its start; out grows as it fills
// (an empty one starts at the size hint), and one byte past maxOutput shows
// that the data is too large. Returns the number of bytes inflated.
qsizetype inflateInto(Zlib::Inflater& inflater, QByteArray& out, qsizetype maxOutput,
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
        used += inflater.read(out.data() + used, room - used);
        if (used < room)
            break;
        if (used >= limit)
            throw ZlibError(QStringLiteral("Zlib error: inflated data is too large"));
        out.resize(std::min(limit, 2 * used));
    }
    return used;
}

QByteArray inflateAll(Zlib::Inflater& inflater, qsizetype maxOutput, qsizetype sizeHint)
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

Deflater::Deflater(Sink sink, int level)
    : m_sink(std::move(sink)), m_stream(std::make_unique<z_stream>()),
      m_chunk(ChunkSize, Qt::Uninitialized)
{
    if (int rc = deflateInit(m_stream.get(), level); rc != Z_OK)
        raise(*m_stream, rc);
}

Deflater::~Deflater()
{
    deflateEnd(m_stream.get());
}

void Deflater::write(const char* data, qsizetype size)
{
    // zlib counts input in 32-bit units.
    while (size > 0) {
        const qsizetype take = std::min<qsizetype>(size, std::numeric_limits<uInt>::max());
        run(data, take, Z_NO_FLUSH);
        data += take;
        size -= take;
    }
}

void Deflater::finish()
{
    run(nullptr, 0, Z_FINISH);
}

void Deflater::run(const char* data, qsizetype size, int flush)
{
    z_stream& stream = *m_stream;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = uInt(size);
    int rc = Z_OK;
    // Without a flush deflate takes all input once it has room left over;
    // with Z_FINISH it runs until the stream has ended.
    do {
        stream.next_out = reinterpret_cast<Bytef*>(m_chunk.data());
        stream.avail_out = uInt(m_chunk.size());
        rc = deflate(&stream, flush);
        if (rc == Z_STREAM_ERROR)
            raise(stream, rc);
        if (const qsizetype produced = m_chunk.size() - stream.avail_out; produced > 0)
            m_sink(m_chunk.constData(), produced);
    } while (stream.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
}

Inflater::Inflater(const char* data, qsizetype size)
    : m_stream(std::make_unique<z_stream>()), m_input(data), m_inputLeft(size)
{
    if (int rc = inflateInit(m_stream.get()); rc != Z_OK)
        raise(*m_stream, rc);
}

Inflater::Inflater(QIODevice& device)
    : m_stream(std::make_unique<z_stream>()), m_device(&device),
      m_chunk(ChunkSize, Qt::Uninitialized)
{
    if (int rc = inflateInit(m_stream.get()); rc != Z_OK)
        raise(*m_stream, rc);
}

Inflater::~Inflater()
{
    inflateEnd(m_stream.get());
}

void Inflater::refill()
{
    const char* piece = m_input;
    qsizetype size = 0;
    if (m_device) {
        const qint64 n = m_device->read(m_chunk.data(), m_chunk.size());
        if (n < 0)
            throw FileError(
                QStringLiteral("Cannot read the file: %1").arg(m_device->errorString()));
        piece = m_chunk.constData();
        size = qsizetype(n);
    } else {
        size = std::min<qsizetype>(m_inputLeft, std::numeric_limits<uInt>::max());
        m_input += size;
        m_inputLeft -= size;
    }
    if (size == 0)
        throw ZlibError(QStringLiteral("Zlib error: unexpected end of compressed data"));
    m_stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece));
    m_stream->avail_in = uInt(size);
}

qsizetype Inflater::read(char* destination, qsizetype size)
{
    z_stream& stream = *m_stream;
    qsizetype done = 0;
    // Every pass consumes input or produces output, or refill() raises at the
    // end of the input, so a damaged stream cannot keep this loop going.
    while (done < size && !m_ended) {
        if (stream.avail_in == 0)
            refill();
        const qsizetype room = std::min<qsizetype>(size - done, std::numeric_limits<uInt>::max());
        stream.next_out = reinterpret_cast<Bytef*>(destination + done);
        stream.avail_out = uInt(room);
        const int rc = inflate(&stream, Z_NO_FLUSH);
        done += room - stream.avail_out;
        if (rc == Z_STREAM_END)
            m_ended = true;
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            raise(stream, rc == Z_NEED_DICT ? Z_DATA_ERROR : rc);
    }
    return done;
}

qint64 Inflater::maxRemaining() const
{
    if (m_ended)
        return 0;
    const qint64 unread =
        m_device ? std::max<qint64>(0, m_device->size() - m_device->pos()) : qint64(m_inputLeft);
    return (qint64(m_stream->avail_in) + unread + InflateStateSlack) * MaxInflateRatio;
}

qsizetype Inflater::unusedInput() const
{
    return qsizetype(m_stream->avail_in) + m_inputLeft;
}

QByteArray compress(const char* data, qsizetype size, int level)
{
    // Deflated straight into the result, which starts at the bound of the
    // whole stream: a small record takes no chunk of a megabyte on the way.
    z_stream stream{};
    if (int rc = deflateInit(&stream, level); rc != Z_OK)
        raise(stream, rc);
    const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&stream, deflateEnd);
    QByteArray out(qsizetype(compressBound(uLong(std::min<qsizetype>(size, 1 << 30)))),
                   Qt::Uninitialized);
    qsizetype produced = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (produced == out.size())
            out.resize(2 * out.size());
        // zlib counts in 32-bit units.
        const qsizetype take = std::min<qsizetype>(size, std::numeric_limits<uInt>::max());
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = uInt(take);
        const qsizetype room =
            std::min<qsizetype>(out.size() - produced, std::numeric_limits<uInt>::max());
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        stream.avail_out = uInt(room);
        rc = deflate(&stream, take == size ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR)
            raise(stream, rc);
        data += take - qsizetype(stream.avail_in);
        size -= take - qsizetype(stream.avail_in);
        produced += room - qsizetype(stream.avail_out);
    }
    out.resize(produced);
    return out;
}

void compressToDevice(const char* data, qsizetype size, QIODevice& device, const QString& what,
                      int level)
{
    Deflater deflater(
        [&](const char* chunk, qsizetype n) { FileSystem::writeAll(device, chunk, n, what); },
        level);
    deflater.write(data, size);
    deflater.finish();
}

QByteArray decompress(const char* data, qsizetype size, qsizetype maxOutput)
{
    Inflater inflater(data, size);
    return inflateAll(inflater, maxOutput, memorySizeHint(size));
}

QByteArray decompressExact(const QByteArray& data, qsizetype maxOutput)
{
    Inflater inflater(data.constData(), data.size());
    QByteArray out = inflateAll(inflater, maxOutput, memorySizeHint(data.size()));
    if (inflater.unusedInput() > 0)
        throw ZlibError(QStringLiteral("Zlib error: data goes on after the end of the stream"));
    return out;
}

QByteArray decompressFromDevice(QIODevice& device, qsizetype maxOutput)
{
    Inflater inflater(device);
    const qint64 remaining = device.isSequential() ? 0 : device.size() - device.pos();
    return inflateAll(inflater, maxOutput, std::min<qint64>(remaining * 2 + 64, qint64(1) << 30));
}

ReusedInflater::ReusedInflater() : m_decompressor(libdeflate_alloc_decompressor())
{
    if (!m_decompressor)
        throw std::bad_alloc();
}

ReusedInflater::~ReusedInflater()
{
    libdeflate_free_decompressor(m_decompressor);
}

QByteArrayView ReusedInflater::inflate(QByteArrayView data, qsizetype maxOutput)
{
    if (m_buffer.size() > KeptBufferSize)
        m_buffer = QByteArray();
    // One byte past maxOutput shows that the data is too large.
    const qsizetype limit = maxOutput == Unbounded ? maxOutput : maxOutput + 1;
    qsizetype room = std::min(limit, std::max<qsizetype>(memorySizeHint(data.size()), 64));
    for (;;) {
        if (m_buffer.size() < room)
            m_buffer.resize(room);
        // A kept buffer can be larger than this stream may grow.
        room = std::min(limit, m_buffer.size());
        size_t inflated = 0;
        size_t used = 0;
        const libdeflate_result result =
            libdeflate_zlib_decompress_ex(m_decompressor, data.data(), size_t(data.size()),
                                          m_buffer.data(), size_t(room), &used, &inflated);
        if (result == LIBDEFLATE_SUCCESS) {
            if (qsizetype(inflated) >= limit)
                break;
            return QByteArrayView(m_buffer.constData(), qsizetype(inflated));
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE)
            throw ZlibError(QStringLiteral("Zlib error: invalid or incomplete deflate data"));
        if (room >= limit)
            break;
        room = std::min(limit, 2 * room);
    }
    throw ZlibError(QStringLiteral("Zlib error: inflated data is too large"));
}

} // namespace Zlib
