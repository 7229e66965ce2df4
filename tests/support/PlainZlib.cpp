/*
 * Wraps zlib's one-call functions: each allocates the output up front, then trims it to the size
 * zlib reports.
 */
#include "PlainZlib.h"

#include <zlib.h>

QByteArray plainCompress(const QByteArray& data, int level)
{
    // compressBound is the worst case for this input length, so the output always fits.
    QByteArray out(qsizetype(compressBound(uLong(data.size()))), Qt::Uninitialized);
    uLongf size = uLongf(out.size());
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()),
                  level) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

QByteArray plainInflate(const QByteArray& compressed, qsizetype expectedSize)
{
    // expectedSize is a capacity: a smaller result is trimmed, a larger one makes uncompress fail.
    QByteArray out(expectedSize, Qt::Uninitialized);
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(compressed.constData()),
                   uLong(compressed.size())) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}
