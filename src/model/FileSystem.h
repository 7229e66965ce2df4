#pragma once

#include <QString>
#include <QtGlobal>

class QFile;
class QFileDevice;
class QIODevice;

// What every reader and writer of a file on disk shares: the check of a
// path that comes from outside, and errors that say why the system refused.
namespace FileSystem {

// The longest file name the file systems take, in bytes (NAME_MAX).
inline constexpr qsizetype MaxNameBytes = 255;

// The longest start of text whose UTF-8 form takes at most maxBytes bytes.
// It ends on a character boundary: never inside a surrogate pair, so never
// inside a UTF-8 sequence (a lone surrogate counts as the three bytes of the
// replacement character it is written as).
QString cutToUtf8Bytes(const QString& text, qsizetype maxBytes);

// Raises FileError when the path holds a NUL character. The system ends a
// path at its first NUL, so "a\0b" would open or replace the file "a".
void checkPath(const QString& fileName);

// Whether an errno value says that the file could not grow: the disk is
// full (ENOSPC) or the file may not grow any further (EFBIG).
bool isDiskFull(int error);

// The system's text for an errno value; a full disk (see isDiskFull) reads
// as such, followed by the system's text in brackets.
QString errorText(int error);

// Opens the file for reading when its name (through links) is a regular
// file; a named pipe or a device under that name is refused without being
// waited on. Returns why it could not, or an empty text.
QString openRegularForReading(QFile& file);

// Makes a write past the process's file-size limit fail with EFBIG, which
// the writers report as the file being too large, instead of ending the
// program by the signal the system sends (SIGXFSZ). Both programs call it
// first thing.
void ignoreFileSizeSignal();

// Whether path still names the open file (and not another one given its
// name since, or none).
bool namesOpenFile(const QString& path, int handle);

// Removes a file a killed process left: a regular file of this user that
// no live process holds locked (flock). Anything else under the name (a
// pipe, a link, another user's file) stays, and nothing it is can make this
// wait. Failures are ignored.
void removeIfUnheld(const QString& path);

// Writes all bytes or raises FileError "Cannot write <what>. <reason>". The
// reason is the system's: a short write leaves only errno to tell it.
void writeAll(QIODevice& device, const char* data, qsizetype size, const QString& what);

// Hands the device's buffer to the system and waits until the bytes are on
// the disk; raises FileError like writeAll.
void flushToDisk(QFileDevice& file, const QString& what);

} // namespace FileSystem
