#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <limits>

class QIODevice;

// Raw zlib streams (RFC 1950 wrapper around deflate), never qCompress with
// its length prefix. Level 1 (fastest) is what every file format here uses.
namespace Zlib {

inline constexpr int FastestLevel = 1;
inline constexpr qsizetype Unbounded = std::numeric_limits<qsizetype>::max();

QByteArray Compress(const char* data, qsizetype size, int level = FastestLevel);
inline QByteArray Compress(const QByteArray& data, int level = FastestLevel)
{
    return Compress(data.constData(), data.size(), level);
}

// Deflates in chunks straight into the device; raises EZlibError or EFileError.
void CompressToDevice(const char* data, qsizetype size, QIODevice& out, int level = FastestLevel);

// Inflates one zlib stream; raises EZlibError on data that is not a whole
// zlib stream, or when the inflated size would pass maxOutput.
QByteArray Decompress(const char* data, qsizetype size, qsizetype maxOutput = Unbounded);
inline QByteArray Decompress(const QByteArray& data, qsizetype maxOutput = Unbounded)
{
    return Decompress(data.constData(), data.size(), maxOutput);
}

// Inflates everything the device holds from its current position.
QByteArray DecompressFromDevice(QIODevice& in, qsizetype maxOutput = Unbounded);

} // namespace Zlib
