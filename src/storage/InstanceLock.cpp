/*
 * Tells through flock on one file in a private folder whether other instances run. The constructor
 * tries the exclusive lock first, which succeeds only when nobody else holds one, and ends with a
 * shared lock in either case. The open handle carries the lock, so it lasts until the destructor
 * closes it or the process ends.
 */
#include "InstanceLock.h"

#include <QDir>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* FolderName = "Tessarin";
constexpr const char* LockName = "Tessarin_Mutex.lock";

// Another instance may hold the lock exclusively for the moment in which it
// turns its exclusive lock into a shared one; wait that out, briefly.
bool takeSharedLock(int handle)
{
    // At most 100 tries 10 ms apart, about one second in all.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::flock(handle, LOCK_SH | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        ::usleep(10 * 1000);
    }
    return false;
}

} // namespace

QString InstanceLock::runtimeFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        return {};
    const QString folder = base + QLatin1Char('/') + QLatin1String(FolderName);
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // lstat does not follow a symbolic link, so a link in the folder's place fails the S_ISDIR
    // test.
    struct stat info = {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid())
        return {};
    // Wider permissions on an own folder are narrowed; it is refused only when that fails.
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return {};
    return folder;
}

QString InstanceLock::lockFileName()
{
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QLatin1String(LockName);
}

InstanceLock::InstanceLock()
{
    const QString fileName = lockFileName();
    if (fileName.isEmpty())
        return;
    m_handle = ::open(QFile::encodeName(fileName).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_handle < 0)
        return;
    if (::flock(m_handle, LOCK_EX | LOCK_NB) == 0) {
        // Nobody else holds it. Others must be able to join with their own
        // shared locks from now on.
        if (::flock(m_handle, LOCK_SH) == 0) {
            m_state = State::Created;
            return;
        }
    } else if (errno == EWOULDBLOCK && takeSharedLock(m_handle)) {
        m_state = State::AlreadyExisted;
        return;
    }
    ::close(m_handle);
    m_handle = -1;
}

InstanceLock::~InstanceLock()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

bool InstanceLock::isHeldByAnyInstance()
{
    const QString fileName = lockFileName();
    if (fileName.isEmpty())
        return false;
    // No O_CREAT here: a missing file means that nobody holds the lock.
    const int handle =
        ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (handle < 0)
        return false;
    // Only an exclusive attempt fails against shared locks. A lock of this same process counts
    // too, as each open has its own.
    const bool held = ::flock(handle, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(handle);
    return held;
}
