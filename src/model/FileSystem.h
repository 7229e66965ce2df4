#pragma once

#include <QString>
#include <QtGlobal>

// What every reader and writer of a file on disk shares.
namespace FileSystem {

// Raises FileError when the path holds a NUL character. The system ends a
// path at its first NUL, so "a\0b" would open or replace the file "a".
void checkPath(const QString& fileName);

} // namespace FileSystem
