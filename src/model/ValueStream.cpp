#include "ValueStream.h"

#include "Errors.h"

#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>

using ValueStream::Tag;

namespace {

// QString::fromUtf8 drops a byte-order mark at the start; a text that begins
// with U+FEFF must read back as written. Writes at most one code unit a byte
// and returns the end of what it wrote.
QChar* decodeUtf8(const char* bytes, qsizetype size, QChar* out)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.appendToBuffer(out, QByteArrayView(bytes, size));
}

// How many of these bytes end before a character cut off at their end, so
// that a text decoded piece by piece reads as it would whole: the cut
// character goes to the front of the next piece, where the decoder sees it
// followed by the same bytes. A UTF-8 character is at most four bytes.
qsizetype wholeUtf8Characters(const char* bytes, qsizetype size)
{
    qsizetype lead = size - 1;
    while (lead >= 0 && size - lead < 4 && (quint8(bytes[lead]) & 0xC0) == 0x80)
        --lead;
    if (lead < 0)
        return size;
    const quint8 first = quint8(bytes[lead]);
    const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return size - lead < length ? lead : size;
}

template <typename T> void appendLittleEndian(QByteArray& buffer, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    buffer.append(bytes, sizeof(T));
}

template <typename T> T fromLittleEndian(const char* bytes)
{
    return qFromLittleEndian<T>(bytes);
}

} // namespace

void ValueWriter::flush()
{
    if (!m_sink || m_buffer.isEmpty())
        return;
    m_sink(m_buffer.constData(), m_buffer.size());
    m_buffer.resize(0);
}

void ValueWriter::writeRaw(const void* data, qsizetype size)
{
    if (m_sink && size >= DirectBlockSize) {
        flush();
        m_sink(static_cast<const char*>(data), size);
        return;
    }
    m_buffer.append(static_cast<const char*>(data), size);
    flushWhenFull();
}

void ValueWriter::writeInteger(qint32 value)
{
    if (value >= -128 && value <= 127) {
        writeTag(Tag::Int8);
        writeByte(quint8(qint8(value)));
    } else if (value >= -32768 && value <= 32767) {
        writeTag(Tag::Int16);
        appendLittleEndian(m_buffer, qint16(value));
    } else {
        writeTag(Tag::Int32);
        appendLittleEndian(m_buffer, value);
    }
}

void ValueWriter::writeInt64(qint64 value)
{
    if (value >= std::numeric_limits<qint32>::min() &&
        value <= std::numeric_limits<qint32>::max()) {
        writeInteger(qint32(value));
        return;
    }
    writeTag(Tag::Int64);
    appendLittleEndian(m_buffer, value);
}

void ValueWriter::writeBoolean(bool value)
{
    writeTag(value ? Tag::True : Tag::False);
}

void ValueWriter::writeSingle(float value)
{
    writeTag(Tag::Single);
    writeFloatRaw(value);
}

void ValueWriter::writeDouble(double value)
{
    writeTag(Tag::Double);
    writeDoubleRaw(value);
}

void ValueWriter::writeDate(double value)
{
    writeTag(Tag::Date);
    writeDoubleRaw(value);
}

void ValueWriter::writeString(const QString& value)
{
    // The UTF-8 form wins when it is shorter than the UTF-16 form; plain
    // ASCII then takes the single-byte tags. Everything else, the empty
    // string included, is written as UTF-16. A text that is not valid UTF-16
    // (an unpaired surrogate, which the reader takes from a wide string) has
    // no UTF-8 form: toUtf8() would replace the surrogate, so it stays UTF-16
    // and comes back unchanged.
    flushWhenFull();
    const bool convertible = value.isValidUtf16();
    const QByteArray utf8 = convertible ? value.toUtf8() : QByteArray();
    if (convertible && utf8.size() < 2 * value.size()) {
        const bool ascii =
            std::all_of(utf8.cbegin(), utf8.cend(), [](char c) { return quint8(c) < 128; });
        if (!ascii) {
            writeTag(Tag::Utf8String);
            appendLittleEndian(m_buffer, quint32(utf8.size()));
        } else if (utf8.size() <= 255) {
            writeTag(Tag::ShortString);
            writeByte(quint8(utf8.size()));
        } else {
            writeTag(Tag::LongString);
            appendLittleEndian(m_buffer, quint32(utf8.size()));
        }
        m_buffer.append(utf8);
        return;
    }
    writeTag(Tag::WideString);
    appendLittleEndian(m_buffer, quint32(value.size()));
    const qsizetype start = m_buffer.size();
    m_buffer.resize(start + 2 * value.size());
    char* out = m_buffer.data() + start;
    for (QChar c : value) {
        qToLittleEndian(quint16(c.unicode()), out);
        out += 2;
    }
}

void ValueWriter::writeUInt32(quint32 value)
{
    appendLittleEndian(m_buffer, value);
}

void ValueWriter::writeInt64Raw(qint64 value)
{
    appendLittleEndian(m_buffer, value);
}

void ValueWriter::writeFloatRaw(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendLittleEndian(m_buffer, bits);
}

void ValueWriter::writeDoubleRaw(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendLittleEndian(m_buffer, bits);
}

void ValueWriter::writeGuid(const QUuid& guid)
{
    m_buffer.append(guidToRawBytes(guid));
}

// ---------------------------------------------------------------------------

void ValueReader::invalidValue()
{
    throw ReadError(QString::fromLatin1(ValueStream::InvalidValueText));
}

namespace {

[[noreturn]] void readPastEnd()
{
    throw ReadError(QString::fromLatin1(ValueStream::ReadPastEndText));
}

} // namespace

ValueReader::ValueReader(ByteSource& source)
    : m_data(nullptr), m_size(0), m_pos(0), m_source(&source),
      m_window(WindowSize, Qt::Uninitialized)
{
    m_data = m_window.constData();
}

qsizetype ValueReader::remaining() const
{
    return m_size - m_pos + (m_source ? m_source->maxRemaining() : 0);
}

void ValueReader::setLengthLimit(qint64 limit, const QString& text)
{
    m_lengthLimit = limit;
    m_lengthLimitText = text;
    checkLengthLimit();
}

void ValueReader::checkLengthLimit() const
{
    if (m_dropped + m_size + m_textGrowth > m_lengthLimit)
        throw ReadError(m_lengthLimitText);
}

void ValueReader::require(qint64 size)
{
    // Before the check against what can still come, which reads the source
    // to its end first.
    if (size > m_lengthLimit - position() - m_textGrowth)
        throw ReadError(m_lengthLimitText);
    if (size >= 0 && size <= remaining())
        return;
    skipRest();
    readPastEnd();
}

bool ValueReader::fill(qsizetype size)
{
    if (size <= m_size - m_pos)
        return true;
    if (!m_source)
        return false;
    // Only short values are taken whole: texts come in pieces (readText) and
    // raw blocks straight from the source, so the window keeps its size.
    Q_ASSERT(size <= m_window.size());
    const qsizetype kept = m_size - m_pos;
    std::memmove(m_window.data(), m_data + m_pos, size_t(kept));
    m_dropped += m_pos;
    m_pos = 0;
    m_size = kept;
    while (m_size < size) {
        const qsizetype got = m_source->read(m_window.data() + m_size, m_window.size() - m_size);
        if (got == 0) {
            m_data = m_window.constData();
            return false;
        }
        m_size += got;
    }
    m_data = m_window.constData();
    checkLengthLimit();
    return true;
}

void ValueReader::refill(qsizetype size)
{
    require(size);
    if (!fill(size))
        readPastEnd();
}

void ValueReader::skipRest()
{
    m_dropped += m_size;
    m_pos = m_size = 0;
    if (m_source) {
        m_data = m_window.constData();
        while (const qsizetype got = m_source->read(m_window.data(), m_window.size())) {
            m_dropped += got;
            checkLengthLimit();
        }
    }
    // Texts taken from the window since its last refill grew the values
    // unchecked: a source that handed out everything in one piece is checked
    // only here.
    checkLengthLimit();
}

Tag ValueReader::nextTag()
{
    return Tag(quint8(*peek(1)));
}

qint32 ValueReader::readInteger()
{
    switch (readTag()) {
    case Tag::Int8:
        return qint8(readByte());
    case Tag::Int16:
        return fromLittleEndian<qint16>(take(2));
    case Tag::Int32:
        return fromLittleEndian<qint32>(take(4));
    default:
        invalidValue();
    }
}

qint64 ValueReader::readInt64()
{
    if (nextTag() == Tag::Int64) {
        readTag();
        return fromLittleEndian<qint64>(take(8));
    }
    return readInteger();
}

bool ValueReader::readBoolean()
{
    switch (readTag()) {
    case Tag::False:
        return false;
    case Tag::True:
        return true;
    default:
        invalidValue();
    }
}

double ValueReader::readNumberAsDouble(Tag floatTag)
{
    const Tag tag = nextTag();
    if (tag == floatTag) {
        readTag();
        return floatTag == Tag::Single ? double(readFloatRaw()) : readDoubleRaw();
    }
    switch (tag) {
    case Tag::Int8:
    case Tag::Int16:
    case Tag::Int32:
    case Tag::Int64:
        return double(readInt64());
    default:
        invalidValue();
    }
}

float ValueReader::readSingle()
{
    return float(readNumberAsDouble(Tag::Single));
}

double ValueReader::readDouble()
{
    return readNumberAsDouble(Tag::Double);
}

double ValueReader::readDate()
{
    return readNumberAsDouble(Tag::Date);
}

QString SharedTexts::fromLatin1(const char* bytes, qsizetype size)
{
    // An empty text allocates nothing anyway, and an empty slot must not
    // stand for it.
    if (size == 0 || size > MaxSize)
        return QString::fromLatin1(bytes, size);
    quint32 hash = 2166136261u; // FNV-1a
    for (qsizetype i = 0; i < size; ++i)
        hash = (hash ^ quint8(bytes[i])) * 16777619u;
    QString& slot = m_slots[(hash * 0x9E3779B1u) >> (32 - SlotBits)];
    const auto sameText = [&] {
        if (slot.size() != size)
            return false;
        const QChar* text = slot.constData();
        for (qsizetype i = 0; i < size; ++i)
            if (text[i].unicode() != quint8(bytes[i]))
                return false;
        return true;
    };
    if (!sameText())
        slot = QString::fromLatin1(bytes, size);
    return slot;
}

QString ValueReader::readString()
{
    return readStringValue(nullptr);
}

// Decode(bytes, size, last, out) turns a piece of the text's bytes into code
// units at out and says how many bytes it used and how many units it wrote;
// what it leaves of a piece that is not the last (a character cut at its
// end) comes again at the front of the next one. Pieces are the reader's
// window, so a long text is never gathered whole. The text grows as its
// bytes arrive, since a damaged length can claim far more than the stream
// holds, and never past maxUnits, the most its bytes can give: that is what
// the length limit counted for it.
template <typename Decode>
QString ValueReader::readText(qsizetype size, qsizetype maxUnits, Decode decode)
{
    require(size);
    constexpr qsizetype FirstStep = qsizetype(16) << 20;
    QString text(std::min(maxUnits, FirstStep), Qt::Uninitialized);
    qsizetype units = 0;
    while (size > 0) {
        const qsizetype piece = std::min(size, m_size - m_pos);
        // A byte gives at most one code unit; at maxUnits there is room for
        // the rest.
        if (units + piece > text.size() && text.size() < maxUnits) {
            // Reserved exactly: growing by resize() alone could take up to
            // twice the text.
            const qsizetype next = std::min(maxUnits, std::max(units + piece, 2 * text.size()));
            text.reserve(next);
            text.resize(next);
        }
        const Decoded decoded = decode(m_data + m_pos, piece, piece == size, text.data() + units);
        units += decoded.units;
        m_pos += decoded.bytes;
        size -= decoded.bytes;
        if (size > 0 && !fill(std::min(size, piece - decoded.bytes + 1)))
            readPastEnd();
    }
    text.resize(units);
    return text;
}

QString ValueReader::readStringValue(SharedTexts* shared)
{
    // A single-byte or UTF-8 text takes up to two bytes in memory for each
    // of its bytes, a UTF-16 text as many as its bytes: the length limit
    // counts the difference.
    switch (readTag()) {
    case Tag::ShortString: {
        const qsizetype n = readByte();
        const char* bytes = take(n);
        m_textGrowth += n;
        return shared ? shared->fromLatin1(bytes, n) : QString::fromLatin1(bytes, n);
    }
    case Tag::LongString: {
        const qsizetype n = readUInt32();
        m_textGrowth += n;
        return readText(n, n, [](const char* bytes, qsizetype size, bool, QChar* out) {
            QStringDecoder decoder(QStringDecoder::Latin1);
            decoder.appendToBuffer(out, QByteArrayView(bytes, size));
            return Decoded{size, size};
        });
    }
    case Tag::Utf8String: {
        const qsizetype n = readUInt32();
        m_textGrowth += n;
        return readText(n, n, [](const char* bytes, qsizetype size, bool last, QChar* out) {
            const qsizetype used = last ? size : wholeUtf8Characters(bytes, size);
            return Decoded{used, decodeUtf8(bytes, used, out) - out};
        });
    }
    case Tag::WideString: {
        const qint64 units = readUInt32();
        return readText(2 * units, units, [](const char* bytes, qsizetype size, bool, QChar* out) {
            // Whole code units only; the last piece has no odd byte.
            const qsizetype whole = size / 2;
            qFromLittleEndian<quint16>(bytes, whole, out);
            return Decoded{2 * whole, whole};
        });
    }
    default:
        invalidValue();
    }
}

QChar ValueReader::readChar()
{
    const QString text = readString();
    if (text.size() != 1)
        invalidValue();
    return text.at(0);
}

void ValueReader::readListBegin()
{
    if (readTag() != Tag::StartOfList)
        invalidValue();
}

void ValueReader::readListEnd()
{
    if (readTag() != Tag::EndOfList)
        invalidValue();
}

qint32 ValueReader::readCount()
{
    const qint32 count = readInteger();
    if (count < 0)
        invalidValue();
    require(count);
    return count;
}

ValueReader::NestingLevel::NestingLevel(ValueReader& reader) : m_reader(reader)
{
    if (m_reader.m_depth >= MaxNesting)
        throw ReadError(QStringLiteral("Objects are nested too deeply"));
    ++m_reader.m_depth;
}

bool ValueReader::endOfList()
{
    return nextTag() == Tag::EndOfList;
}

QByteArray ValueReader::readRaw(qsizetype size)
{
    require(size);
    if (!m_source)
        return QByteArray(take(size), size);
    // From a stream the claimed size is only bounded by what the compressed
    // rest could inflate to: allocate as the bytes arrive, not up front.
    constexpr qsizetype firstStep = qsizetype(64) << 20;
    QByteArray bytes;
    for (qsizetype done = 0; done < size;) {
        const qsizetype next = std::min(size, std::max(2 * done, firstStep));
        bytes.resize(next);
        readRaw(bytes.data() + done, next - done);
        done = next;
    }
    return bytes;
}

void ValueReader::readRaw(void* destination, qsizetype size)
{
    require(size);
    char* out = static_cast<char*>(destination);
    const qsizetype inWindow = std::min(size, m_size - m_pos);
    if (inWindow > 0)
        std::memcpy(out, m_data + m_pos, size_t(inWindow));
    m_pos += inWindow;
    // Only a source can hold the rest: require() has made sure of that.
    for (qsizetype done = inWindow; done < size;) {
        const qsizetype got = m_source->read(out + done, size - done);
        if (got == 0)
            readPastEnd();
        done += got;
        m_dropped += got;
    }
}

quint32 ValueReader::readUInt32()
{
    return fromLittleEndian<quint32>(take(4));
}

qint64 ValueReader::readInt64Raw()
{
    return fromLittleEndian<qint64>(take(8));
}

float ValueReader::readFloatRaw()
{
    const quint32 bits = readUInt32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double ValueReader::readDoubleRaw()
{
    const quint64 bits = fromLittleEndian<quint64>(take(8));
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QUuid ValueReader::readGuid()
{
    return guidFromRawBytes(take(16));
}

void ValueReader::skip(qsizetype size)
{
    take(size);
}

QByteArray guidToRawBytes(const QUuid& guid)
{
    QByteArray bytes(16, Qt::Uninitialized);
    char* out = bytes.data();
    qToLittleEndian(quint32(guid.data1), out);
    qToLittleEndian(quint16(guid.data2), out + 4);
    qToLittleEndian(quint16(guid.data3), out + 6);
    std::memcpy(out + 8, guid.data4, 8);
    return bytes;
}

QUuid guidFromRawBytes(const char* bytes)
{
    uchar tail[8];
    std::memcpy(tail, bytes + 8, 8);
    return QUuid(qFromLittleEndian<quint32>(bytes), qFromLittleEndian<quint16>(bytes + 4),
                 qFromLittleEndian<quint16>(bytes + 6), tail[0], tail[1], tail[2], tail[3], tail[4],
                 tail[5], tail[6], tail[7]);
}
