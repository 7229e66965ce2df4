#include "ValueStream.h"

#include "Errors.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>

using ValueStream::Tag;

namespace {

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

void TValueWriter::Flush()
{
    if (!fSink || fBuffer.isEmpty())
        return;
    fSink(fBuffer.constData(), fBuffer.size());
    fBuffer.resize(0);
}

void TValueWriter::WriteRaw(const void* data, qsizetype size)
{
    if (fSink && size >= DirectBlockSize) {
        Flush();
        fSink(static_cast<const char*>(data), size);
        return;
    }
    fBuffer.append(static_cast<const char*>(data), size);
    FlushWhenFull();
}

void TValueWriter::WriteInteger(qint32 value)
{
    if (value >= -128 && value <= 127) {
        WriteTag(Tag::Int8);
        WriteByte(quint8(qint8(value)));
    } else if (value >= -32768 && value <= 32767) {
        WriteTag(Tag::Int16);
        appendLittleEndian(fBuffer, qint16(value));
    } else {
        WriteTag(Tag::Int32);
        appendLittleEndian(fBuffer, value);
    }
}

void TValueWriter::WriteInt64(qint64 value)
{
    if (value >= std::numeric_limits<qint32>::min() &&
        value <= std::numeric_limits<qint32>::max()) {
        WriteInteger(qint32(value));
        return;
    }
    WriteTag(Tag::Int64);
    appendLittleEndian(fBuffer, value);
}

void TValueWriter::WriteBoolean(bool value)
{
    WriteTag(value ? Tag::True : Tag::False);
}

void TValueWriter::WriteSingle(float value)
{
    WriteTag(Tag::Single);
    WriteFloatRaw(value);
}

void TValueWriter::WriteDouble(double value)
{
    WriteTag(Tag::Double);
    WriteDoubleRaw(value);
}

void TValueWriter::WriteDate(double value)
{
    WriteTag(Tag::Date);
    WriteDoubleRaw(value);
}

void TValueWriter::WriteString(const QString& value)
{
    // The UTF-8 form wins when it is shorter than the UTF-16 form; plain
    // ASCII then takes the single-byte tags. Everything else, the empty
    // string included, is written as UTF-16.
    FlushWhenFull();
    const QByteArray utf8 = value.toUtf8();
    if (utf8.size() < 2 * value.size()) {
        const bool ascii =
            std::all_of(utf8.cbegin(), utf8.cend(), [](char c) { return quint8(c) < 128; });
        if (!ascii) {
            WriteTag(Tag::Utf8String);
            appendLittleEndian(fBuffer, quint32(utf8.size()));
        } else if (utf8.size() <= 255) {
            WriteTag(Tag::ShortString);
            WriteByte(quint8(utf8.size()));
        } else {
            WriteTag(Tag::LongString);
            appendLittleEndian(fBuffer, quint32(utf8.size()));
        }
        fBuffer.append(utf8);
        return;
    }
    WriteTag(Tag::WideString);
    appendLittleEndian(fBuffer, quint32(value.size()));
    const qsizetype start = fBuffer.size();
    fBuffer.resize(start + 2 * value.size());
    char* out = fBuffer.data() + start;
    for (QChar c : value) {
        qToLittleEndian(quint16(c.unicode()), out);
        out += 2;
    }
}

void TValueWriter::WriteUInt32(quint32 value)
{
    appendLittleEndian(fBuffer, value);
}

void TValueWriter::WriteInt64Raw(qint64 value)
{
    appendLittleEndian(fBuffer, value);
}

void TValueWriter::WriteFloatRaw(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendLittleEndian(fBuffer, bits);
}

void TValueWriter::WriteDoubleRaw(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendLittleEndian(fBuffer, bits);
}

void TValueWriter::WriteGUID(const QUuid& guid)
{
    fBuffer.append(GuidToRawBytes(guid));
}

// ---------------------------------------------------------------------------

void TValueReader::InvalidValue()
{
    throw EReadError(QString::fromLatin1(ValueStream::InvalidValueText));
}

namespace {

[[noreturn]] void readPastEnd()
{
    throw EReadError(QString::fromLatin1(ValueStream::ReadPastEndText));
}

} // namespace

TValueReader::TValueReader(TByteSource& source)
    : fData(nullptr), fSize(0), fPos(0), fSource(&source), fWindow(WindowSize, Qt::Uninitialized)
{
    fData = fWindow.constData();
}

qsizetype TValueReader::Remaining() const
{
    return fSize - fPos + (fSource ? fSource->MaxRemaining() : 0);
}

void TValueReader::Require(qint64 size)
{
    if (size >= 0 && size <= Remaining())
        return;
    SkipRest();
    readPastEnd();
}

bool TValueReader::Fill(qsizetype size)
{
    if (size <= fSize - fPos)
        return true;
    if (!fSource)
        return false;
    const qsizetype kept = fSize - fPos;
    std::memmove(fWindow.data(), fData + fPos, size_t(kept));
    fDropped += fPos;
    fPos = 0;
    fSize = kept;
    while (fSize < size) {
        // A damaged length can claim far more than the stream holds: the
        // window grows only as the bytes actually arrive.
        if (fSize == fWindow.size())
            fWindow.resize(std::min(size, 2 * fWindow.size()));
        const qsizetype got = fSource->Read(fWindow.data() + fSize, fWindow.size() - fSize);
        if (got == 0) {
            fData = fWindow.constData();
            return false;
        }
        fSize += got;
    }
    fData = fWindow.constData();
    return true;
}

void TValueReader::Refill(qsizetype size)
{
    Require(size);
    if (!Fill(size))
        readPastEnd();
}

void TValueReader::SkipRest()
{
    fDropped += fSize;
    fPos = fSize = 0;
    if (!fSource)
        return;
    fData = fWindow.constData();
    while (const qsizetype got = fSource->Read(fWindow.data(), fWindow.size()))
        fDropped += got;
}

Tag TValueReader::NextTag()
{
    return Tag(quint8(*Peek(1)));
}

qint32 TValueReader::ReadInteger()
{
    switch (ReadTag()) {
    case Tag::Int8:
        return qint8(ReadByte());
    case Tag::Int16:
        return fromLittleEndian<qint16>(Take(2));
    case Tag::Int32:
        return fromLittleEndian<qint32>(Take(4));
    default:
        InvalidValue();
    }
}

qint64 TValueReader::ReadInt64()
{
    if (NextTag() == Tag::Int64) {
        ReadTag();
        return fromLittleEndian<qint64>(Take(8));
    }
    return ReadInteger();
}

bool TValueReader::ReadBoolean()
{
    switch (ReadTag()) {
    case Tag::False:
        return false;
    case Tag::True:
        return true;
    default:
        InvalidValue();
    }
}

double TValueReader::ReadNumberAsDouble(Tag floatTag)
{
    const Tag tag = NextTag();
    if (tag == floatTag) {
        ReadTag();
        return floatTag == Tag::Single ? double(ReadFloatRaw()) : ReadDoubleRaw();
    }
    switch (tag) {
    case Tag::Int8:
    case Tag::Int16:
    case Tag::Int32:
    case Tag::Int64:
        return double(ReadInt64());
    default:
        InvalidValue();
    }
}

float TValueReader::ReadSingle()
{
    return float(ReadNumberAsDouble(Tag::Single));
}

double TValueReader::ReadDouble()
{
    return ReadNumberAsDouble(Tag::Double);
}

double TValueReader::ReadDate()
{
    return ReadNumberAsDouble(Tag::Date);
}

QString TSharedTexts::FromLatin1(const char* bytes, qsizetype size)
{
    // An empty text allocates nothing anyway, and an empty slot must not
    // stand for it.
    if (size == 0 || size > MaxSize)
        return QString::fromLatin1(bytes, size);
    quint32 hash = 2166136261u; // FNV-1a
    for (qsizetype i = 0; i < size; ++i)
        hash = (hash ^ quint8(bytes[i])) * 16777619u;
    QString& slot = fSlots[(hash * 0x9E3779B1u) >> (32 - SlotBits)];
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

QString TValueReader::ReadString()
{
    return ReadStringValue(nullptr);
}

QString TValueReader::ReadStringValue(TSharedTexts* Shared)
{
    switch (ReadTag()) {
    case Tag::ShortString: {
        const qsizetype n = ReadByte();
        const char* bytes = Take(n);
        return Shared ? Shared->FromLatin1(bytes, n) : QString::fromLatin1(bytes, n);
    }
    case Tag::LongString: {
        const qsizetype n = ReadUInt32();
        return QString::fromLatin1(Take(n), n);
    }
    case Tag::Utf8String: {
        const qsizetype n = ReadUInt32();
        return QString::fromUtf8(Take(n), n);
    }
    case Tag::WideString: {
        const qint64 units = ReadUInt32();
        const char* bytes = Take(2 * units);
        QString text(units, Qt::Uninitialized);
        QChar* out = text.data();
        for (qint64 i = 0; i < units; ++i)
            out[i] = QChar(fromLittleEndian<quint16>(bytes + 2 * i));
        return text;
    }
    default:
        InvalidValue();
    }
}

QChar TValueReader::ReadChar()
{
    const QString text = ReadString();
    if (text.size() != 1)
        InvalidValue();
    return text.at(0);
}

void TValueReader::ReadListBegin()
{
    if (ReadTag() != Tag::StartOfList)
        InvalidValue();
}

void TValueReader::ReadListEnd()
{
    if (ReadTag() != Tag::EndOfList)
        InvalidValue();
}

qint32 TValueReader::ReadCount()
{
    const qint32 count = ReadInteger();
    if (count < 0)
        InvalidValue();
    Require(count);
    return count;
}

TValueReader::TNestingLevel::TNestingLevel(TValueReader& reader) : fReader(reader)
{
    if (fReader.fDepth >= MaxNesting)
        throw EReadError(QStringLiteral("Objects are nested too deeply"));
    ++fReader.fDepth;
}

bool TValueReader::EndOfList()
{
    return NextTag() == Tag::EndOfList;
}

QByteArray TValueReader::ReadRaw(qsizetype size)
{
    Require(size);
    if (!fSource)
        return QByteArray(Take(size), size);
    // From a stream the claimed size is only bounded by what the compressed
    // rest could inflate to: allocate as the bytes arrive, not up front.
    constexpr qsizetype FirstStep = qsizetype(64) << 20;
    QByteArray bytes;
    for (qsizetype done = 0; done < size;) {
        const qsizetype next = std::min(size, std::max(2 * done, FirstStep));
        bytes.resize(next);
        ReadRaw(bytes.data() + done, next - done);
        done = next;
    }
    return bytes;
}

void TValueReader::ReadRaw(void* destination, qsizetype size)
{
    Require(size);
    char* out = static_cast<char*>(destination);
    const qsizetype inWindow = std::min(size, fSize - fPos);
    if (inWindow > 0)
        std::memcpy(out, fData + fPos, size_t(inWindow));
    fPos += inWindow;
    // Only a source can hold the rest: Require has made sure of that.
    for (qsizetype done = inWindow; done < size;) {
        const qsizetype got = fSource->Read(out + done, size - done);
        if (got == 0)
            readPastEnd();
        done += got;
        fDropped += got;
    }
}

quint32 TValueReader::ReadUInt32()
{
    return fromLittleEndian<quint32>(Take(4));
}

qint64 TValueReader::ReadInt64Raw()
{
    return fromLittleEndian<qint64>(Take(8));
}

float TValueReader::ReadFloatRaw()
{
    const quint32 bits = ReadUInt32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double TValueReader::ReadDoubleRaw()
{
    const quint64 bits = fromLittleEndian<quint64>(Take(8));
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QUuid TValueReader::ReadGUID()
{
    return GuidFromRawBytes(Take(16));
}

void TValueReader::Skip(qsizetype size)
{
    Take(size);
}

QByteArray GuidToRawBytes(const QUuid& guid)
{
    QByteArray bytes(16, Qt::Uninitialized);
    char* out = bytes.data();
    qToLittleEndian(quint32(guid.data1), out);
    qToLittleEndian(quint16(guid.data2), out + 4);
    qToLittleEndian(quint16(guid.data3), out + 6);
    std::memcpy(out + 8, guid.data4, 8);
    return bytes;
}

QUuid GuidFromRawBytes(const char* bytes)
{
    uchar tail[8];
    std::memcpy(tail, bytes + 8, 8);
    return QUuid(qFromLittleEndian<quint32>(bytes), qFromLittleEndian<quint16>(bytes + 4),
                 qFromLittleEndian<quint16>(bytes + 6), tail[0], tail[1], tail[2], tail[3], tail[4],
                 tail[5], tail[6], tail[7]);
}
