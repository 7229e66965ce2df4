#include "LockedFile.h"

#include "Errors.h"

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
std::vector<TLockedFile::TChange>* changeLog = nullptr;

} // namespace

void TLockedFile::InjectFault(int n, bool persistent)
{
    faultAt = n > 0 ? changeCount + n : 0;
    faultPersists = persistent;
}

void TLockedFile::RecordChanges(std::vector<TChange>* log)
{
    changeLog = log;
}

void TLockedFile::Record(TChange::TKind kind, quint64 position, const void* data, qint64 size) const
{
    if (changeLog)
        changeLog->push_back(
            {kind, fPath, position, QByteArray(static_cast<const char*>(data), qsizetype(size))});
}

void TLockedFile::BeforeChange(const char* what) const
{
    ++changeCount;
    if (faultAt > 0 && (changeCount == faultAt || (faultPersists && changeCount > faultAt)))
        Fail(what, EIO);
}

void TLockedFile::Fail(const char* what, int error) const
{
    throw EFileError(QStringLiteral("Cannot %1 file \"%2\". %3")
                         .arg(QLatin1String(what), fPath, qt_error_string(error)));
}

bool TLockedFile::OpenOrCreate(const QString& path)
{
    Close();
    fPath = path;
    const QByteArray name = QFile::encodeName(path);
    bool created = false;
    int handle = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (handle < 0 && errno == ENOENT) {
        // The header of a store holds a user name and password in clear.
        handle = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        created = handle >= 0;
        if (!created)
            Fail("create", errno);
    }
    if (handle < 0)
        Fail("open", errno);
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(handle);
        if (error == EWOULDBLOCK)
            throw EFileError(
                QStringLiteral(
                    "Cannot open file \"%1\". It is in use by another program or window.")
                    .arg(path));
        Fail("lock", error);
    }
    fHandle = handle;
    return created;
}

void TLockedFile::Close()
{
    if (fHandle >= 0)
        ::close(fHandle);
    fHandle = -1;
}

quint64 TLockedFile::Size() const
{
    struct stat info;
    if (::fstat(fHandle, &info) != 0)
        Fail("examine", errno);
    return quint64(info.st_size);
}

void TLockedFile::ReadAt(quint64 position, void* data, qint64 size) const
{
    char* out = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t done = ::pread(fHandle, out, size_t(size), off_t(position));
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            Fail("read", errno);
        if (done == 0)
            throw EFileError(QStringLiteral("Cannot read file \"%1\". It ends early.").arg(fPath));
        out += done;
        position += quint64(done);
        size -= done;
    }
}

quint8 TLockedFile::ReadByteAt(quint64 position) const
{
    quint8 value;
    ReadAt(position, &value, 1);
    return value;
}

void TLockedFile::WriteAt(quint64 position, const void* data, qint64 size)
{
    BeforeChange("write");
    const quint64 start = position;
    const char* in = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::pwrite(fHandle, in, size_t(size), off_t(position));
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            Fail("write", errno);
        in += done;
        position += quint64(done);
        size -= done;
    }
    Record(TChange::Write, start, data, qint64(position - start));
}

void TLockedFile::Resize(quint64 size)
{
    BeforeChange("resize");
    int rc;
    do
        rc = ::ftruncate(fHandle, off_t(size));
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        Fail("resize", errno);
    Record(TChange::Resize, size);
}

void TLockedFile::Sync()
{
    BeforeChange("flush");
    int rc;
    do
        rc = ::fdatasync(fHandle);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        Fail("flush", errno);
    Record(TChange::Flush, 0);
}
