/*
 * Packs a request into a little-endian byte frame and takes it apart again. decodeFrame keeps no
 * state, so it can be asked again with a longer buffer while it answers Incomplete. Invalid is
 * final: more bytes cannot mend such a frame.
 */
#include "InstanceFrame.h"

#include <QtEndian>
#include <utility>

namespace InstanceChannel {

namespace {

constexpr qsizetype MaxByteCount = 2 * (MaxPathLength + 1);

} // namespace

QByteArray encodeFrame(quint32 code, const QString& path)
{
    const qsizetype byteCount = 2 * (path.size() + 1);
    // The zero fill already is the terminating character: ab gives a byteCount of 6 and a frame of
    // 14 bytes.
    QByteArray frame(FrameHeaderSize + byteCount, '\0');
    qToLittleEndian<quint32>(code, frame.data());
    qToLittleEndian<quint32>(quint32(byteCount), frame.data() + 4);
    qToLittleEndian<char16_t>(path.utf16(), path.size(), frame.data() + FrameHeaderSize);
    return frame;
}

FrameStatus decodeFrame(const QByteArray& bytes, Frame& frame)
{
    if (bytes.size() < FrameHeaderSize)
        return FrameStatus::Incomplete;
    const quint32 byteCount = qFromLittleEndian<quint32>(bytes.constData() + 4);
    // Tested before the text has arrived, so a count out of range is refused from the header
    // alone.
    if (byteCount == 0 || byteCount % 2 != 0 || byteCount > MaxByteCount)
        return FrameStatus::Invalid;
    if (bytes.size() < FrameHeaderSize + qsizetype(byteCount))
        return FrameStatus::Incomplete;
    if (bytes.size() > FrameHeaderSize + qsizetype(byteCount))
        return FrameStatus::Invalid;
    const qsizetype characters = byteCount / 2;
    QString text(characters, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes.constData() + FrameHeaderSize, characters, text.data());
    // A path that went on after a zero character would open a shorter one
    // than was sent: every other reader of paths refuses such a path.
    if (text.indexOf(QChar(0)) != characters - 1)
        return FrameStatus::Invalid;
    text.chop(1);
    frame.code = qFromLittleEndian<quint32>(bytes.constData());
    frame.path = std::move(text);
    return FrameStatus::Complete;
}

} // namespace InstanceChannel
