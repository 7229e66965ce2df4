#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <cstring>
#include <curl/curl.h>

// libcurl callbacks shared by the FTP and HTTP clients: received bytes are
// appended to a QByteArray, and bytes to send are read from one in place.
namespace CurlSupport {

inline size_t appendToByteArray(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

// The bytes to send and how far libcurl has read them.
struct ByteArrayReader
{
    const QByteArray* data;
    qsizetype offset = 0;
};

inline size_t readFromByteArray(char* out, size_t size, size_t count, void* source)
{
    auto* reader = static_cast<ByteArrayReader*>(source);
    const size_t n = std::min(size * count, size_t(reader->data->size() - reader->offset));
    std::memcpy(out, reader->data->constData() + reader->offset, n);
    reader->offset += qsizetype(n);
    return n;
}

inline int seekInByteArray(void* source, curl_off_t offset, int origin)
{
    auto* reader = static_cast<ByteArrayReader*>(source);
    if (origin != SEEK_SET || offset < 0 || offset > reader->data->size())
        return CURL_SEEKFUNC_CANTSEEK;
    reader->offset = qsizetype(offset);
    return CURL_SEEKFUNC_OK;
}

// Ends a transfer that moves no byte for the stall limit. libcurl's own
// low-speed check averages over several seconds, so a small request that was
// sent at once could wait far longer than the limit for its reply.
class StallWatch
{
public:
    explicit StallWatch(long limitMs) : m_limitMs(limitMs) { m_sinceLastByte.start(); }

    // Called from the progress callback with the bytes moved so far (both
    // directions); true when the transfer must end.
    bool stalled(curl_off_t moved)
    {
        if (moved != m_moved) {
            m_moved = moved;
            m_sinceLastByte.restart();
            return false;
        }
        m_stalled = m_limitMs > 0 && m_sinceLastByte.elapsed() > m_limitMs;
        return m_stalled;
    }
    bool hasStalled() const { return m_stalled; }
    long limitMs() const { return m_limitMs; }

private:
    long m_limitMs;
    curl_off_t m_moved = 0;
    QElapsedTimer m_sinceLastByte;
    bool m_stalled = false;
};

} // namespace CurlSupport
