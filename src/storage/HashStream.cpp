/*
 * Passes reads through to another device and hashes the bytes in the order they are read, so a
 * seek moves the position but neither resets nor rewinds the hash.
 */
#include "HashStream.h"

#include <bit>

HashStream::HashStream(QIODevice* stream, bool ownStream) : m_stream(stream), m_ownStream(ownStream)
{
    // Unbuffered: a read-ahead buffer would hash bytes nobody has read yet.
    QIODevice::open(m_stream->openMode() | QIODevice::Unbuffered);
    QIODevice::seek(m_stream->pos());
}

HashStream::~HashStream()
{
    if (m_ownStream)
        delete m_stream;
}

QString HashStream::hashAsString() const
{
    return QStringLiteral("%1").arg(m_hash, 8, 16, QLatin1Char('0')).toUpper();
}

bool HashStream::seek(qint64 position)
{
    return m_stream->seek(position) && QIODevice::seek(position);
}

qint64 HashStream::readData(char* data, qint64 maxSize)
{
    const qint64 read = m_stream->read(data, maxSize);
    // A failed read gives -1 and a read at the end 0; both skip the loop and leave the hash as it
    // was.
    for (qint64 i = 0; i < read; ++i)
        m_hash = std::rotl(m_hash, 5) ^ quint8(data[i]);
    return read;
}

qint64 HashStream::writeData(const char* data, qint64 maxSize)
{
    return m_stream->write(data, maxSize);
}
