/*
 * Wraps the POSIX file calls so that a descriptor is kept only while its lock is held, and reports
 * failed opens, reads and changes as FileError with the operation and path. openOrCreate must
 * succeed before reads and changes, which use m_handle unchecked. Writes, resizes and flushes pass
 * through beforeChange first and record last, so a test can fail or log them; reads skip both. The
 * fault settings, the change counter and the log pointer are shared by all objects in the process.
 */
#include "LockedFile.h"

#include "Errors.h"
#include "FileSystem.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int changeCount = 0;
int faultAt = 0; // change number that fails; 0 = no fault
bool faultPersists = false;
int faultError = EIO;
QString faultPath; // empty: any file
std::vector<LockedFile::Change>* changeLog = nullptr;

} // namespace

void LockedFile::injectFault(int n, bool persistent, int error, const QString& path)
{
    // Kept as an absolute count: with changeCount at 7, n = 2 gives 9, so the next change passes
    // and the one after it fails.
    faultAt = n > 0 ? changeCount + n : 0;
    faultPersists = persistent;
    faultError = error != 0 ? error : EIO;
    faultPath = n > 0 ? path : QString();
}

void LockedFile::recordChanges(std::vector<Change>* log)
{
    changeLog = log;
}

void LockedFile::record(Change::Kind kind, quint64 position, const void* data, qint64 size) const
{
    if (changeLog)
        changeLog->push_back(
            {kind, m_path, position, QByteArray(static_cast<const char*>(data), qsizetype(size))});
}

void LockedFile::beforeChange(const char* what) const
{
    // While a path is set, changes to other files are not even counted, so n refers to changes of
    // that file alone.
    if (!faultPath.isEmpty() && m_path != faultPath)
        return;
    ++changeCount;
    if (faultAt > 0 && (changeCount == faultAt || (faultPersists && changeCount > faultAt)))
        fail(what, faultError);
}

void LockedFile::fail(const char* what, int error) const
{
    throw FileError(QStringLiteral("Cannot %1 file \"%2\". %3")
                        .arg(QLatin1String(what), m_path, FileSystem::errorText(error)));
}

bool LockedFile::openOrCreate(const QString& path)
{
    close();
    FileSystem::checkPath(path);
    m_path = path;
    const QByteArray name = QFile::encodeName(path);
    bool created = false;
    int handle = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    // O_EXCL makes the creation fail if another process made the file after the first open, so
    // true is returned only for a file this call created.
    if (handle < 0 && errno == ENOENT) {
        // The header of a store holds a user name and password in clear.
        handle = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        created = handle >= 0;
        if (!created)
            fail("create", errno);
    }
    if (handle < 0)
        fail("open", errno);
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because ::close may overwrite errno.
        const int error = errno;
        ::close(handle);
        if (error == EWOULDBLOCK)
            throw FileError(
                QStringLiteral(
                    "Cannot open file \"%1\". It is in use by another program or window.")
                    .arg(path));
        fail("lock", error);
    }
    // Set only once the lock is held, so a failed opening leaves the object closed.
    m_handle = handle;
    return created;
}

void LockedFile::close()
{
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
}

quint64 LockedFile::size() const
{
    struct stat info;
    if (::fstat(m_handle, &info) != 0)
        fail("examine", errno);
    return quint64(info.st_size);
}

void LockedFile::readAt(quint64 position, void* data, qint64 size) const
{
    char* out = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t done = ::pread(m_handle, out, size_t(size), off_t(position));
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            fail("read", errno);
        // pread returns 0 at the end of the file; without this exit the loop would never finish.
        if (done == 0)
            throw FileError(QStringLiteral("Cannot read file \"%1\". It ends early.").arg(m_path));
        out += done;
        position += quint64(done);
        size -= done;
    }
}

quint8 LockedFile::readByteAt(quint64 position) const
{
    quint8 value;
    readAt(position, &value, 1);
    return value;
}

void LockedFile::writeAt(quint64 position, const void* data, qint64 size)
{
    beforeChange("write");
    const quint64 start = position;
    const char* in = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::pwrite(m_handle, in, size_t(size), off_t(position));
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            fail("write", errno);
        in += done;
        position += quint64(done);
        size -= done;
    }
    // Reached only when all bytes are written: a write that fails halfway may have changed the
    // file but is not logged.
    record(Change::Write, start, data, qint64(position - start));
}

void LockedFile::resize(quint64 size)
{
    beforeChange("resize");
    int rc;
    do
        rc = ::ftruncate(m_handle, off_t(size));
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        fail("resize", errno);
    record(Change::Resize, size);
}

void LockedFile::sync()
{
    beforeChange("flush");
    int rc;
    do
        rc = ::fdatasync(m_handle);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        fail("flush", errno);
    record(Change::Flush, 0);
}
