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
    // The first size bytes of a constant run of at least Width bytes: one
    // copy of a known length, when there is room for all of them.
    template <qsizetype Width> void appendPrefix(const char (&run)[Width], qsizetype size)
    {
        if (Width > m_capacity - m_size)
            grow(Width);
        std::memcpy(m_data.get() + m_size, run, size_t(Width));
        m_size += size;
    }

    // A line break and blanks after it. run is the line break (its first
    // breakSize bytes) followed by blanks only; deeper indents take more
    // copies of its blanks.
    template <qsizetype Width>
    void appendLineBreak(const char (&run)[Width], qsizetype breakSize, qsizetype blanks)
    {
        const qsizetype blanksInRun = Width - 1 - breakSize;
        appendPrefix(run, breakSize + qMin(blanks, blanksInRun));
        for (blanks -= blanksInRun; blanks > 0; blanks -= blanksInRun)
            append(run + breakSize, qMin(blanks, blanksInRun));
    }

    QByteArrayView view() const { return QByteArrayView(m_data.get(), m_size); }
    qsizetype size() const { return m_size; }
    // Empties the text and keeps the room for the next.
    void clear() { m_size = 0; }

private:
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
