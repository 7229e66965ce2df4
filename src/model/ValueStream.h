#pragma once

#include "ByteSource.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QtGlobal>
#include <array>
#include <functional>

// The tagged value stream: every integer, Boolean, float, date-time and
// string is a one-byte tag followed by its payload; raw fields carry no tag.
// Project files, answer packages, question-base records and the settings
// file all use it. Multi-byte numbers are little-endian.
namespace ValueStream {

enum class Tag : quint8
{
    EndOfList = 0,
    StartOfList = 1,
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    ShortString = 6, // single-byte characters, 1-byte length
    False = 8,
    True = 9,
    LongString = 12, // single-byte characters, 4-byte length
    Single = 15,
    Date = 17,
    WideString = 18, // UTF-16LE, 4-byte length in code units
    Int64 = 19,
    Utf8String = 20, // 4-byte length in bytes
    Double = 21,
};

inline constexpr const char* InvalidValueText = "Invalid stream format";
inline constexpr const char* ReadPastEndText = "Stream read error";

} // namespace ValueStream

// Appends tagged values and raw fields to a byte buffer.
class TValueWriter
{
public:
    using TSink = std::function<void(const char* data, qsizetype size)>;

    explicit TValueWriter(QByteArray& buffer) : fBuffer(buffer) {}
    // Streams instead of collecting: the buffer is handed to the sink once it
    // has grown past FlushSize, and a raw block of DirectBlockSize bytes or
    // more goes to the sink without being copied into the buffer. The owner
    // calls Flush() after the last value.
    TValueWriter(QByteArray& buffer, TSink sink) : fBuffer(buffer), fSink(std::move(sink)) {}
    static constexpr qsizetype FlushSize = 1 << 20;
    static constexpr qsizetype DirectBlockSize = 64 * 1024;
    void Flush();

    void WriteInteger(qint32 value);
    void WriteInt64(qint64 value);
    void WriteBoolean(bool value);
    void WriteSingle(float value);
    void WriteDouble(double value);
    void WriteDate(double value);
    void WriteString(const QString& value);
    void WriteChar(QChar value) { WriteString(QString(value)); }
    void WriteListBegin() { WriteTag(ValueStream::Tag::StartOfList); }
    void WriteListEnd() { WriteTag(ValueStream::Tag::EndOfList); }

    // Raw fields.
    void WriteRaw(const void* data, qsizetype size);
    void WriteRaw(const QByteArray& bytes) { WriteRaw(bytes.constData(), bytes.size()); }
    void WriteByte(quint8 value) { fBuffer.append(char(value)); }
    void WriteUInt32(quint32 value);
    void WriteInt32Raw(qint32 value) { WriteUInt32(quint32(value)); }
    void WriteInt64Raw(qint64 value);
    void WriteFloatRaw(float value);
    void WriteDoubleRaw(double value);
    void WriteGUID(const QUuid& guid);

    QByteArray& Buffer() { return fBuffer; }

private:
    void WriteTag(ValueStream::Tag tag) { WriteByte(quint8(tag)); }
    void FlushWhenFull()
    {
        if (fSink && fBuffer.size() >= FlushSize)
            Flush();
    }
    QByteArray& fBuffer;
    TSink fSink;
};

// Short single-byte texts read before, so that a text which comes again (the
// same answer grid in thousands of answer packages) shares the earlier copy
// instead of taking an allocation of its own. Direct-mapped: a lookup costs
// one comparison, and a text that is not found replaces the one in its slot,
// so no input can make lookups slow or the table large.
class TSharedTexts
{
public:
    QString FromLatin1(const char* bytes, qsizetype size);

    // Answer grids are shorter; longer texts are not worth keeping.
    static constexpr qsizetype MaxSize = 32;

private:
    static constexpr int SlotBits = 9;
    std::array<QString, size_t(1) << SlotBits> fSlots;
};

// Reads tagged values and raw fields with a cursor over one buffer, or over
// a window that a TByteSource refills. Every length is checked against what
// can still come before anything is allocated; malformed data raises
// EReadError.
class TValueReader
{
public:
    explicit TValueReader(const QByteArray& data, qsizetype position = 0)
        : fData(data.constData()), fSize(data.size()), fPos(position)
    {}
    // The reader keeps a pointer into the bytes: they must outlive it.
    TValueReader(QByteArray&&, qsizetype = 0) = delete;
    TValueReader(const char* data, qsizetype size) : fData(data), fSize(size), fPos(0) {}
    // Small values are read from a window of the source's bytes; a large raw
    // read goes from the source straight into its destination.
    explicit TValueReader(TByteSource& source);

    qint32 ReadInteger();
    qint64 ReadInt64();
    bool ReadBoolean();
    float ReadSingle();
    double ReadDouble();
    double ReadDate();
    QString ReadString();
    // The same, taking short single-byte texts through Shared.
    QString ReadString(TSharedTexts& Shared)
    {
        // Such a text lying whole in the buffer, the common case, is taken
        // here; anything else goes the general way.
        if (fSize - fPos >= 2 && fData[fPos] == char(ValueStream::Tag::ShortString)) {
            const qsizetype size = quint8(fData[fPos + 1]);
            if (size <= fSize - fPos - 2) {
                const char* bytes = fData + fPos + 2;
                fPos += 2 + size;
                return Shared.FromLatin1(bytes, size);
            }
        }
        return ReadStringValue(&Shared);
    }
    QChar ReadChar();
    void ReadListBegin();
    void ReadListEnd();
    // The number of elements that follow, each at least one byte long: a
    // negative count is invalid data, one the bytes still to come cannot
    // hold a read error, both raised before anything is allocated for them.
    qint32 ReadCount();
    // True when the next tag ends a list; the tag is not consumed.
    bool EndOfList();
    ValueStream::Tag NextTag();

    // Raw fields.
    QByteArray ReadRaw(qsizetype size);
    void ReadRaw(void* destination, qsizetype size);
    quint8 ReadByte() { return quint8(*Take(1)); }
    quint32 ReadUInt32();
    qint32 ReadInt32Raw() { return qint32(ReadUInt32()); }
    qint64 ReadInt64Raw();
    float ReadFloatRaw();
    double ReadDoubleRaw();
    QUuid ReadGUID();
    void Skip(qsizetype size);

    // Reads and drops whatever the source still holds, so that a damaged or
    // cut-off source reports its error even when the values have all been read.
    void SkipRest();

    qsizetype Position() const { return fDropped + fPos; }
    // Exact over a buffer; over a source, the most that can still come.
    qsizetype Remaining() const;
    bool AtEnd() { return !Fill(1); }

    // Raises the "invalid value" read error.
    [[noreturn]] static void InvalidValue();

    // Objects that hold lists of objects nest at most this deep, so that a
    // malformed stream cannot exhaust the call stack.
    static constexpr int MaxNesting = 256;
    // Holds one level of nesting while an object reads its children.
    class TNestingLevel
    {
    public:
        explicit TNestingLevel(TValueReader& reader);
        ~TNestingLevel() { --fReader.fDepth; }
        TNestingLevel(const TNestingLevel&) = delete;
        TNestingLevel& operator=(const TNestingLevel&) = delete;

    private:
        TValueReader& fReader;
    };

private:
    static constexpr qsizetype WindowSize = 64 * 1024;
    // Raises the read error unless size more bytes can still come; a source
    // is first read to its end, so that a cut-off stream shows as such.
    void Require(qint64 size);
    // Makes size bytes readable at fPos; false when the data ends first.
    bool Fill(qsizetype size);
    // The slow path of Peek: raises the read error when size bytes cannot
    // be made readable.
    void Refill(qsizetype size);
    const char* Peek(qsizetype size)
    {
        if (size < 0 || size > fSize - fPos)
            Refill(size);
        return fData + fPos;
    }
    const char* Take(qsizetype size)
    {
        const char* at = Peek(size);
        fPos += size;
        return at;
    }
    ValueStream::Tag ReadTag() { return ValueStream::Tag(ReadByte()); }
    QString ReadStringValue(TSharedTexts* Shared);
    double ReadNumberAsDouble(ValueStream::Tag floatTag);

    const char* fData;
    qsizetype fSize;
    qsizetype fPos;
    TByteSource* fSource = nullptr;
    QByteArray fWindow;
    qsizetype fDropped = 0; // bytes before the window
    int fDepth = 0;
};

// GUID as raw bytes in the Microsoft layout (32-bit, 16-bit, 16-bit, 8 bytes).
QByteArray GuidToRawBytes(const QUuid& guid);
QUuid GuidFromRawBytes(const char* bytes);
