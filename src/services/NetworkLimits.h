#pragma once

#include "BuildSettings.h"

#include <QtGlobal>
#include <algorithm>
#include <limits>

// What each kind of network call may receive, and how long it may take in
// all. A reply that grows past its limit, or a request still running at its
// deadline, fails like any other lost request: a server that streams for
// ever or drips a byte now and then can neither fill the memory nor hold the
// program.
namespace NetworkLimits {

// The health check of the exam web service: a status and a few words, and
// five seconds in all, whatever the other limits say.
inline constexpr qint64 HealthReplyBytes = qint64(16) << 10;
inline constexpr long HealthDeadlineMs = 5000;
// A short answer in JSON or text: the exam web service's replies, the
// registration e-mail script, the server time, the external address.
inline constexpr qint64 AnswerReplyBytes = qint64(64) << 10;
// The name listing of a folder of the FTP store.
inline constexpr qint64 FolderListingBytes = qint64(16) << 20;
// A project downloaded from the FTP store; a smaller size the server tells
// for it lowers the limit (FtpSession::retrieve).
inline constexpr qint64 ProjectFileBytes = qint64(1) << 30;

// Every further this many bytes a request may move add the base deadline
// once more: about 17 KiB a second, the slowest line still worth waiting for.
inline constexpr qint64 BytesPerDeadline = qint64(512) << 10;

// The deadline of a request that may move up to bytes (sent and received).
inline long deadlineMs(qint64 bytes)
{
    const qint64 base = BuildSettings::deadlineBaseMs();
    const qint64 extra = std::max<qint64>(bytes, 0) / BytesPerDeadline * base +
                         std::max<qint64>(bytes, 0) % BytesPerDeadline * base / BytesPerDeadline;
    return long(std::min<qint64>(base + extra, std::numeric_limits<long>::max()));
}

// The deadline of a folder listing: twice the base, a minute unless
// lowered. A listing holds names only; by its size bound it would get over
// a quarter of an hour, all of which a server dripping its names could hold
// the caller for.
inline long listingDeadlineMs()
{
    return long(std::min<qint64>(2 * qint64(BuildSettings::deadlineBaseMs()),
                                 std::numeric_limits<long>::max()));
}

} // namespace NetworkLimits
