#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

// The program's file version travels inside its executable as a marker that
// the updater finds among the file's bytes:
//   "@(#)TessarinFileVersion=" <major> "." <minor> ";"
// with major and minor as decimal numbers of at most 65535. As a number the
// version is major in the high 16 bits and minor in the low 16 bits.
inline constexpr char VersionMarkerPrefix[] = "@(#)TessarinFileVersion=";

// The version of the first well-formed marker in bytes; none without one.
std::optional<quint32> findVersionMarker(const QByteArray& bytes);
