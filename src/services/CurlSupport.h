#pragma once

#include <QByteArray>
#include <cstring>
#include <curl/curl.h>

// libcurl callbacks shared by the FTP and HTTP clients: received bytes are
// appended to a QByteArray, and bytes to send are read from one in place.
namespace CurlSupport {

inline size_t AppendToByteArray(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

// The bytes to send and how far libcurl has read them.
struct TByteArrayReader
{
    const QByteArray* Data;
    qsizetype Offset = 0;
};

inline size_t ReadFromByteArray(char* out, size_t size, size_t count, void* source)
{
    auto* reader = static_cast<TByteArrayReader*>(source);
    const size_t n = std::min(size * count, size_t(reader->Data->size() - reader->Offset));
    std::memcpy(out, reader->Data->constData() + reader->Offset, n);
    reader->Offset += qsizetype(n);
    return n;
}

inline int SeekInByteArray(void* source, curl_off_t offset, int origin)
{
    auto* reader = static_cast<TByteArrayReader*>(source);
    if (origin != SEEK_SET || offset < 0 || offset > reader->Data->size())
        return CURL_SEEKFUNC_CANTSEEK;
    reader->Offset = qsizetype(offset);
    return CURL_SEEKFUNC_OK;
}

} // namespace CurlSupport
