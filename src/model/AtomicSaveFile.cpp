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

// ".<target name>.<random>.tqsave" beside the target, the target's name cut
// so that the whole fits the file system's limit.
QString temporaryPathOf(const QString& target)
{
    const QFileInfo info(target);
    const QString tail = QLatin1Char('.') + randomPart() + Suffix;
    const QString name = FileSystem::cutToUtf8Bytes(QLatin1Char('.') + info.fileName(),
                                                    FileSystem::MaxNameBytes - tail.size()) +
                         tail;
    return info.dir().filePath(name);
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

// The file a save replaces. A symbolic link is followed, through every link
// on the way, to the file it names: renaming over the link itself would
// turn it into a file of its own and leave the file it named as it was. A
// link to a file not yet there names the file the save creates.
QString replacedFile(const QString& target, const QString& what)
{
    QString path = QFileInfo(target).absoluteFilePath();
    for (int links = 0;; ++links) {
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
#endif
    const QFileInfo target(m_target);
    removeStaleTemporaries(target.absolutePath());
    // Nobody else's to read until it has the target's permissions.
    const bool replaces = target.exists();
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
    if (replaces)
        m_file.setPermissions(QFile::permissions(m_target));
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
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (isTemporaryName(name))
            FileSystem::removeIfUnheld(dir.filePath(name));
    }
#else
    Q_UNUSED(folder);
#endif
}
