#pragma once

#include <QByteArray>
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

} // namespace CurlSupport
