#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <cstring>
#include <memory>

// The growing text of a file writer (JsonWriter, the results' XML writer).
// A writer appends millions of single characters and short runs; here each
// is a bounds test and a store, where a QByteArray insert or an out-of-line
// std::string append costs several times that.
class ByteBuffer
{
public:
    void append(char c)
    {
        if (m_size == m_capacity)
            grow(1);
        m_data[m_size++] = c;
    }
    void append(const char* data, qsizetype size)
    {
        if (size <= 0) // also keeps memcpy away from a buffer not yet made
            return;
        if (size > m_capacity - m_size)
            grow(size);
        std::memcpy(m_data.get() + m_size, data, size_t(size));
        m_size += size;
    }
    void append(QByteArrayView bytes) { append(bytes.data(), bytes.size()); }
    // Room for size more bytes, written through the pointer returned, then
    // kept by setEnd(past the last one written): a writer that turns each
    // character of a text into one or a few bytes checks the room once.
    char* reserveTail(qsizetype size)
    {
        if (size > m_capacity - m_size)
            grow(size);
        return m_data.get() + m_size;
    }
    void setEnd(const char* end) { m_size = end - m_data.get(); }

    // Writes count blanks at out, where there is room for blankRoom(count)
    // bytes, and returns the end. Indents are short: one copy of a fixed run
    // costs less than a call of memset.
    static qsizetype blankRoom(qsizetype count) { return qMax(count, BlankRun); }
    static char* putBlanks(char* out, qsizetype count)
    {
        static constexpr char Blanks[BlankRun + 1] =
            "                                                                ";
        if (count <= BlankRun)
            std::memcpy(out, Blanks, BlankRun);
        else
            std::memset(out, ' ', size_t(count));
        return out + count;
    }

    QByteArrayView view() const { return QByteArrayView(m_data.get(), m_size); }
    qsizetype size() const { return m_size; }
    // Empties the text and keeps the room for the next.
    void clear() { m_size = 0; }

private:
    static constexpr qsizetype BlankRun = 64;

    void grow(qsizetype needed)
    {
        const qsizetype capacity = qMax(qMax(m_capacity * 2, m_size + needed), qsizetype(4096));
        auto data = std::make_unique_for_overwrite<char[]>(size_t(capacity));
        if (m_size)
            std::memcpy(data.get(), m_data.get(), size_t(m_size));
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};
