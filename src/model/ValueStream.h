#pragma once

#include "ByteSource.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QtGlobal>
#include <array>
#include <functional>
#include <limits>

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
class ValueWriter
{
public:
    using Sink = std::function<void(const char* data, qsizetype size)>;

    explicit ValueWriter(QByteArray& buffer) : m_buffer(buffer) {}
    // Streams instead of collecting: the buffer is handed to the sink once it
    // has grown past FlushSize, and a raw block of DirectBlockSize bytes or
    // more goes to the sink without being copied into the buffer. The owner
    // calls Flush() after the last value.
    ValueWriter(QByteArray& buffer, Sink sink) : m_buffer(buffer), m_sink(std::move(sink)) {}
    static constexpr qsizetype FlushSize = 1 << 20;
    static constexpr qsizetype DirectBlockSize = 64 * 1024;
    void flush();

    void writeInteger(qint32 value);
    void writeInt64(qint64 value);
    void writeBoolean(bool value);
    void writeSingle(float value);
    void writeDouble(double value);
    void writeDate(double value);
    void writeString(const QString& value);
    void writeChar(QChar value) { writeString(QString(value)); }
    void writeListBegin() { writeTag(ValueStream::Tag::StartOfList); }
    void writeListEnd() { writeTag(ValueStream::Tag::EndOfList); }

    // Raw fields.
    void writeRaw(const void* data, qsizetype size);
    void writeRaw(const QByteArray& bytes) { writeRaw(bytes.constData(), bytes.size()); }
    void writeByte(quint8 value) { m_buffer.append(char(value)); }
    void writeUInt32(quint32 value);
    void writeInt32Raw(qint32 value) { writeUInt32(quint32(value)); }
    void writeInt64Raw(qint64 value);
    void writeFloatRaw(float value);
    void writeDoubleRaw(double value);
    void writeGuid(const QUuid& guid);

    QByteArray& buffer() { return m_buffer; }

private:
    void writeTag(ValueStream::Tag tag) { writeByte(quint8(tag)); }
    void flushWhenFull()
    {
        if (m_sink && m_buffer.size() >= FlushSize)
            flush();
    }
    QByteArray& m_buffer;
    Sink m_sink;
};

// Short single-byte texts read before, so that a text which comes again (the
// same answer grid in thousands of answer packages) shares the earlier copy
// instead of taking an allocation of its own. Direct-mapped: a lookup costs
// one comparison, and a text that is not found replaces the one in its slot,
// so no input can make lookups slow or the table large.
class SharedTexts
{
public:
    QString fromLatin1(const char* bytes, qsizetype size);

    // Answer grids are shorter; longer texts are not worth keeping.
    static constexpr qsizetype MaxSize = 32;

private:
    static constexpr int SlotBits = 9;
    std::array<QString, size_t(1) << SlotBits> m_slots;
};

// Reads tagged values and raw fields with a cursor over one buffer, or over
// a window that a ByteSource refills. Every length is checked against what
// can still come before anything is allocated; malformed data raises
// ReadError.
class ValueReader
{
public:
    explicit ValueReader(const QByteArray& data, qsizetype position = 0)
        : m_data(data.constData()), m_size(data.size()), m_pos(position)
    {}
    // The reader keeps a pointer into the bytes: they must outlive it.
    ValueReader(QByteArray&&, qsizetype = 0) = delete;
    ValueReader(const char* data, qsizetype size) : m_data(data), m_size(size), m_pos(0) {}
    // Values are read from a window of the source's bytes that keeps its
    // size: a long text is decoded from it piece by piece, and a large raw
    // read goes from the source straight into its destination.
    explicit ValueReader(ByteSource& source);

    qint32 readInteger();
    qint64 readInt64();
    bool readBoolean();
    float readSingle();
    double readDouble();
    double readDate();
    QString readString();
    // The same, taking short single-byte texts through Shared.
    QString readString(SharedTexts& shared)
    {
        // Such a text lying whole in the buffer, the common case, is taken
        // here; anything else goes the general way.
        if (m_size - m_pos >= 2 && m_data[m_pos] == char(ValueStream::Tag::ShortString)) {
            const qsizetype size = quint8(m_data[m_pos + 1]);
            if (size <= m_size - m_pos - 2) {
                const char* bytes = m_data + m_pos + 2;
                m_pos += 2 + size;
                m_textGrowth += size;
                return shared.fromLatin1(bytes, size);
            }
        }
        return readStringValue(&shared);
    }
    QChar readChar();
    void readListBegin();
    void readListEnd();
    // The number of elements that follow, each at least one byte long: a
    // negative count is invalid data, one the bytes still to come cannot
    // hold a read error, both raised before anything is allocated for them.
    qint32 readCount();
    // True when the next tag ends a list; the tag is not consumed.
    bool endOfList();
    ValueStream::Tag nextTag();

    // Raw fields.
    QByteArray readRaw(qsizetype size);
    void readRaw(void* destination, qsizetype size);
    quint8 readByte() { return quint8(*take(1)); }
    quint32 readUInt32();
    qint32 readInt32Raw() { return qint32(readUInt32()); }
    qint64 readInt64Raw();
    float readFloatRaw();
    double readDoubleRaw();
    QUuid readGuid();
    void skip(qsizetype size);

    // Reads and drops whatever the source still holds, so that a damaged or
    // cut-off source reports its error even when the values have all been
    // read, and checks the length limit over everything read.
    void skipRest();

    // Refuses a stream whose values take more than limit bytes with a read
    // error of this text. A value takes its bytes in the stream, except a
    // single-byte or UTF-8 text, which takes two bytes a byte: it becomes up
    // to one UTF-16 code unit a byte. A length that would pass the limit is
    // refused as it is read, before anything is allocated or inflated for it.
    void setLengthLimit(qint64 limit, const QString& text);

    qsizetype position() const { return m_dropped + m_pos; }
    // Exact over a buffer; over a source, the most that can still come.
    qsizetype remaining() const;
    bool atEnd() { return !fill(1); }

    // Raises the "invalid value" read error.
    [[noreturn]] static void invalidValue();

    // Objects that hold lists of objects nest at most this deep, so that a
    // malformed stream cannot exhaust the call stack.
    static constexpr int MaxNesting = 256;
    // Holds one level of nesting while an object reads its children.
    class NestingLevel
    {
    public:
        explicit NestingLevel(ValueReader& reader);
        ~NestingLevel() { --m_reader.m_depth; }
        NestingLevel(const NestingLevel&) = delete;
        NestingLevel& operator=(const NestingLevel&) = delete;

    private:
        ValueReader& m_reader;
    };

private:
    static constexpr qsizetype WindowSize = 64 * 1024;
    // Raises the read error unless size more bytes can still come; a source
    // is first read to its end, so that a cut-off stream shows as such.
    void require(qint64 size);
    // Makes size bytes readable at m_pos; false when the data ends first.
    bool fill(qsizetype size);
    // The slow path of peek(): raises the read error when size bytes cannot
    // be made readable.
    void refill(qsizetype size);
    const char* peek(qsizetype size)
    {
        if (size < 0 || size > m_size - m_pos)
            refill(size);
        return m_data + m_pos;
    }
    const char* take(qsizetype size)
    {
        const char* at = peek(size);
        m_pos += size;
        return at;
    }
    ValueStream::Tag readTag() { return ValueStream::Tag(readByte()); }
    QString readStringValue(SharedTexts* shared);
    struct Decoded
    {
        qsizetype bytes;
        qsizetype units;
    };
    // Reads a text of size bytes that give at most maxUnits code units,
    // decoding it piece by piece as it arrives.
    template <typename Decode> QString readText(qsizetype size, qsizetype maxUnits, Decode decode);
    double readNumberAsDouble(ValueStream::Tag floatTag);

    // Raises the length-limit error when the bytes taken from the source so
    // far, with the growth of the texts read, pass the limit.
    void checkLengthLimit() const;

    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos;
    ByteSource* m_source = nullptr;
    qint64 m_lengthLimit = std::numeric_limits<qint64>::max();
    QString m_lengthLimitText;
    QByteArray m_window;
    qsizetype m_dropped = 0; // bytes before the window
    // What the texts read so far take in memory beyond their bytes in the
    // stream, counted against the length limit.
    qint64 m_textGrowth = 0;
    int m_depth = 0;
};

// GUID as raw bytes in the Microsoft layout (32-bit, 16-bit, 16-bit, 8 bytes).
QByteArray guidToRawBytes(const QUuid& guid);
QUuid guidFromRawBytes(const char* bytes);
