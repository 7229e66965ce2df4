#include "FileSystem.h"

#include "Errors.h"

#include <QFile>
#include <QFileDevice>
#include <cerrno>
#include <csignal>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// errno when the call that just failed set it, else what the device says.
QString failureReason(const QIODevice& device, int error)
{
    return error != 0 ? FileSystem::errorText(error) : device.errorString();
}

[[noreturn]] void cannotWrite(const QString& what, const QString& reason)
{
    throw FileError(QStringLiteral("Cannot write %1. %2").arg(what, reason));
}

void flushBuffer(QFileDevice& file, const QString& what)
{
    // A flush cut short by a full disk, like a short write, leaves only
    // errno to tell why.
    errno = 0;
    if (!file.flush())
        cannotWrite(what, failureReason(file, errno));
}

} // namespace

namespace FileSystem {

QString cutToUtf8Bytes(const QString& text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const char16_t c = text[end].unicode();
        const bool pair = QChar::isHighSurrogate(c) && end + 1 < text.size() &&
                          QChar::isLowSurrogate(text[end + 1].unicode());
        const qsizetype size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

void checkPath(const QString& fileName)
{
    if (!fileName.contains(QChar(0)))
        return;
    QString shown = fileName;
    shown.replace(QChar(0), QLatin1String("\\0"));
    throw FileError(
        QStringLiteral("Cannot use file \"%1\". Its name holds a NUL character.").arg(shown));
}

bool isDiskFull(int error)
{
    return error == ENOSPC || error == EFBIG;
}

QString errorText(int error)
{
    const QString system = QString::fromLocal8Bit(std::strerror(error));
    // The system's own words stay in view: they tell a full disk from a file
    // that may not grow any further.
    if (isDiskFull(error))
        return QStringLiteral("The disk is full (%1).").arg(system);
    return system;
}

QString openRegularForReading(QFile& file)
{
#ifdef Q_OS_UNIX
    // Without blocking: opening a named pipe for reading waits for a writer.
    const int handle = ::open(QFile::encodeName(file.fileName()).constData(),
                              O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (handle < 0)
        return errorText(errno);
    struct stat info = {};
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(handle);
        return QStringLiteral("It is not a regular file.");
    }
    // Reads of a regular file never wait, so the flag can stay.
    return file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)
               ? QString()
               : file.errorString();
#else
    return file.open(QIODevice::ReadOnly) ? QString() : file.errorString();
#endif
}

void ignoreFileSizeSignal()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool namesOpenFile(const QString& path, int handle)
{
#ifdef Q_OS_UNIX
    struct stat named = {};
    struct stat open = {};
    return ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           ::fstat(handle, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
#else
    Q_UNUSED(path);
    Q_UNUSED(handle);
    return true;
#endif
}

void removeIfUnheld(const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    struct stat named = {};
    if (::lstat(native.constData(), &named) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != ::geteuid())
        return;
    // Without blocking, for the name may have been given to a pipe since:
    // an ordinary open of a pipe would never return.
    const int handle =
        ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (handle < 0)
        return;
    struct stat opened = {};
    // A live holder keeps its lock; a killed one's lock went with its
    // process.
    if (::fstat(handle, &opened) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino && ::flock(handle, LOCK_EX | LOCK_NB) == 0 &&
        namesOpenFile(path, handle))
        ::unlink(native.constData());
    ::close(handle);
#else
    Q_UNUSED(path);
#endif
}

void writeAll(QIODevice& device, const char* data, qsizetype size, const QString& what)
{
    // Qt reports a write that stopped part way (the disk filled up after
    // some bytes) without an error of its own: its errorString() is "Unknown
    // error", and only errno keeps the system's reason.
    errno = 0;
    if (device.write(data, size) != size)
        cannotWrite(what, failureReason(device, errno));
}

void flushToDisk(QFileDevice& file, const QString& what)
{
    flushBuffer(file, what);
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0)
        cannotWrite(what, errorText(errno));
#endif
}

} // namespace FileSystem
