#pragma once

#include <QByteArray>
#include <QString>

// The request one start of the program sends to an instance that is already
// running, as it travels over the local socket:
//   code (32 bits) | byte count n (32 bits) | n bytes of UTF-16 text
// little-endian, the text ending in its terminating zero character, so n is
// 2 x (characters + 1). The reply is the receiver's result (32 bits).
namespace InstanceChannel {

// Is this file open in the receiving instance?
inline constexpr quint32 CodeProbe = 1;
// Open this file.
inline constexpr quint32 CodeOpen = 0;
// The longest path a frame may carry, in UTF-16 units without the terminator.
inline constexpr qsizetype MaxPathLength = 32767;
inline constexpr qsizetype FrameHeaderSize = 8;

struct Frame
{
    quint32 code = 0;
    QString path;
};

enum class FrameStatus
{
    Incomplete,
    Complete,
    Invalid
};

QByteArray encodeFrame(quint32 code, const QString& path);
// Complete once bytes hold exactly one valid frame; Invalid for a byte count
// that is odd, zero or above the maximum, a missing terminating character, a
// zero character inside the path or bytes beyond the frame.
FrameStatus decodeFrame(const QByteArray& bytes, Frame& frame);

} // namespace InstanceChannel
