/*
 * Searches a block of bytes for the marker prefix and reads the two numbers behind it; a prefix
 * without well-formed numbers is passed over and the search goes on from the next byte.
 */
#include "VersionMarker.h"

namespace {

// A decimal number of 1 to 5 digits from Pos, at most 65535, ended by Stop.
std::optional<quint32> readPart(const QByteArray& bytes, qsizetype& pos, char stop)
{
    quint32 value = 0;
    qsizetype digits = 0;
    // Five digits give at most 99999, so value cannot overflow; a sixth digit is left unread and
    // then fails the test for stop.
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9' && digits < 5) {
        value = value * 10 + quint32(bytes[pos] - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0 || value > 0xFFFF || pos >= bytes.size() || bytes[pos] != stop)
        return std::nullopt;
    ++pos;
    return value;
}

} // namespace

std::optional<quint32> findVersionMarker(const QByteArray& bytes)
{
    const QByteArray prefix(VersionMarkerPrefix);
    for (qsizetype at = bytes.indexOf(prefix); at >= 0; at = bytes.indexOf(prefix, at + 1)) {
        qsizetype pos = at + prefix.size();
        const auto major = readPart(bytes, pos, '.');
        if (!major)
            continue;
        const auto minor = readPart(bytes, pos, ';');
        // Version 2.5 becomes (2 << 16) | 5 = 131077.
        if (minor)
            return (*major << 16) | *minor;
    }
    return std::nullopt;
}
