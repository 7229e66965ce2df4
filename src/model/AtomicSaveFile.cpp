#include "AtomicSaveFile.h"

#include "Errors.h"
#include "FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <climits>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr QLatin1String Suffix(".tqsave");
constexpr int RandomLength = 6;
// Names already taken, or files a cleaner removed between their creation
// and their locking, are tried again this often with new names.
constexpr int Attempts = 16;

QString randomPart()
{
    static constexpr char Characters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString part(RandomLength, Qt::Uninitialized);
    for (QChar& c : part)
        c = QLatin1Char(
            Characters[QRandomGenerator::global()->bounded(int(sizeof Characters) - 1)]);
    return part;
}

// The folder part of an absolute path, as text: not cleaned, for "sub/.."
// is not "." when sub is a link.
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString inFolder(const QString& folder, const QString& name)
{
    return (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + name;
}

// ".<target name>.<random>.tqsave" beside the target, the target's name cut
// so that the whole fits the file system's limit.
QString temporaryPathOf(const QString& target)
{
    const QString tail = QLatin1Char('.') + randomPart() + Suffix;
    const QString name = FileSystem::cutToUtf8Bytes(QLatin1Char('.') + QFileInfo(target).fileName(),
                                                    FileSystem::MaxNameBytes - tail.size()) +
                         tail;
    return inFolder(folderOf(target), name);
}

#ifdef Q_OS_UNIX
// Waits for the lock; only a cleaner that is removing the file holds it,
// and only for a moment. A file system without locks leaves the file
// unlocked, and cleaners then take it for live.
void lockExclusively(int handle)
{
    while (::flock(handle, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// As many symbolic links as the system follows when it opens a path.
constexpr int MaxLinks = 40;

// The path with its folder as the system reaches it: through every link
// and "..", resolved in the order the system takes them (a ".." after a link
// leads out of the folder the link names, not back where the text says). A
// folder that cannot be resolved is kept as it stands; the save's own open
// then says why.
QString withRealFolder(const QString& path)
{
    char real[PATH_MAX];
    if (!::realpath(QFile::encodeName(folderOf(path)).constData(), real))
        return path;
    return inFolder(QFile::decodeName(real), path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

// The file a save replaces. A symbolic link is followed, through every link
// on the way, to the file it names: renaming over the link itself would
// turn it into a file of its own and leave the file it named as it was. A
// link to a file not yet there names the file the save creates. The result
// names its folder as the system reaches it, so that the save, and the
// cleaning of what killed saves left there, happen in the same folder.
QString replacedFile(const QString& target, const QString& what)
{
    QString path =
        QDir::isAbsolutePath(target) ? target : QDir::currentPath() + QLatin1Char('/') + target;
    for (int links = 0;; ++links) {
        path = withRealFolder(path);
        const QByteArray native = QFile::encodeName(path);
        struct stat info = {};
        if (::lstat(native.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        QByteArray named(PATH_MAX, Qt::Uninitialized);
        const ssize_t size = ::readlink(native.constData(), named.data(), size_t(named.size()));
        int error = 0;
        if (links == MaxLinks)
            error = ELOOP;
        else if (size < 0)
            error = errno;
        else if (size == named.size())
            error = ENAMETOOLONG;
        if (error != 0)
            throw FileError(
                QStringLiteral("Cannot create %1. %2").arg(what, FileSystem::errorText(error)));
        named.truncate(size);
        const QString link = QFile::decodeName(named);
        // A relative link is relative to the folder that holds it.
        path = link.startsWith(QLatin1Char('/'))
                   ? link
                   : path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + link;
    }
}

// Whether the group of a file with this mode decides who may do what: its
// members are given other rights than everyone else.
bool groupMatters(mode_t mode)
{
    return ((mode >> 3) & 07) != (mode & 07);
}

// Gives the new file the replaced one's owner and group, as far as this
// process may, then its mode: in a folder shared by a group, a save by one
// member must leave the file to the others as it was. A change of owner
// clears the set-id bits, so the mode comes last; only its permission bits
// are taken, for a set-id bit has no place on a file the program writes. A
// group that cannot be kept is refused where it would change who may use
// the file.
void keepOwnerGroupAndMode(int handle, const struct stat& replaced, const QString& what)
{
    if (::fchown(handle, replaced.st_uid, replaced.st_gid) != 0 &&
        ::fchown(handle, uid_t(-1), replaced.st_gid) != 0 && groupMatters(replaced.st_mode))
        throw FileError(QStringLiteral("Cannot create %1. Its group could not be kept (%2).")
                            .arg(what, FileSystem::errorText(errno)));
    if (::fchmod(handle, replaced.st_mode & 0777) != 0)
        throw FileError(
            QStringLiteral("Cannot create %1. %2").arg(what, FileSystem::errorText(errno)));
}
#endif

} // namespace

AtomicSaveFile::AtomicSaveFile(const QString& target) : m_target(target) {}

AtomicSaveFile::~AtomicSaveFile()
{
    discard();
}

void AtomicSaveFile::open(const QString& what)
{
#ifdef Q_OS_UNIX
    m_target = replacedFile(m_target, what);
    struct stat replaced = {};
    const bool replaces = ::stat(QFile::encodeName(m_target).constData(), &replaced) == 0;
#else
    m_target = QFileInfo(m_target).absoluteFilePath();
    const bool replaces = QFileInfo::exists(m_target);
#endif
    removeStaleTemporaries(folderOf(m_target));
    // Nobody else's to read until it has the target's owner and permissions.
    const QFile::Permissions created = replaces ? QFile::ReadOwner | QFile::WriteOwner
                                                : QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ReadGroup | QFile::WriteGroup |
                                                      QFile::ReadOther | QFile::WriteOther;
    for (int attempt = 1;; ++attempt) {
        m_file.setFileName(temporaryPathOf(m_target));
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly, created)) {
            if (attempt < Attempts && QFileInfo::exists(m_file.fileName()))
                continue;
            throw FileError(QStringLiteral("Cannot create %1. %2").arg(what, m_file.errorString()));
        }
#ifdef Q_OS_UNIX
        lockExclusively(m_file.handle());
        if (!FileSystem::namesOpenFile(m_file.fileName(), m_file.handle())) {
            m_file.close();
            if (attempt < Attempts)
                continue;
            throw FileError(
                QStringLiteral("Cannot create %1. Its temporary file was removed.").arg(what));
        }
#endif
        break;
    }
#ifdef Q_OS_UNIX
    if (replaces)
        keepOwnerGroupAndMode(m_file.handle(), replaced, what);
#else
    if (replaces)
        m_file.setPermissions(QFile::permissions(m_target));
#endif
}

void AtomicSaveFile::commit(const QString& what)
{
    FileSystem::flushToDisk(m_file, what);
    // rename() replaces the target in one step, so that no reader sees it
    // missing or half written.
    if (std::rename(QFile::encodeName(m_file.fileName()).constData(),
                    QFile::encodeName(m_target).constData()) != 0)
        throw FileError(
            QStringLiteral("Cannot write %1. %2").arg(what, FileSystem::errorText(errno)));
    m_file.close();
    m_file.setFileName(QString());
}

void AtomicSaveFile::discard()
{
    if (!m_file.isOpen())
        return;
    // Removed while still locked, so that no cleaner is left to race for it.
    QFile::remove(m_file.fileName());
    m_file.close();
}

bool AtomicSaveFile::isTemporaryName(const QString& fileName)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\..+\\.[A-Za-z0-9]{%1}\\.tqsave$").arg(RandomLength),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(fileName).hasMatch();
}

void AtomicSaveFile::removeStaleTemporaries(const QString& folder)
{
#ifdef Q_OS_UNIX
    // Every save looks through its folder, and a batch export puts
    // thousands of files into one: the names are read as the system lists
    // them, and only those that end like ours are looked at further.
    const QByteArray path = QFile::encodeName(folder) + '/';
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name.startsWith('.') && name.endsWith(QByteArrayView(Suffix.data(), Suffix.size())) &&
            isTemporaryName(QFile::decodeName(name.toByteArray())))
            FileSystem::removeIfUnheld(QFile::decodeName(path + name.toByteArray()));
    }
    ::closedir(dir);
#else
    Q_UNUSED(folder);
#endif
}
