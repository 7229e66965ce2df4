#include "InstallFolder.h"

#include "Errors.h"
#include "FileSystem.h"
#include "PublishedBuild.h"
#include "VersionMarker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

namespace {

#ifdef Q_OS_WIN
constexpr const char* ProgramName = "Tessarin.exe";
#else
constexpr const char* ProgramName = "Tessarin";
#endif
constexpr const char* BackupName = "Tessarin.temp";

// Not a link, folder or device: the only kind of file the updater writes,
// and so the only kind it removes or renames.
bool isRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

// The version of the build at path; none when it is no file a build could
// have written, whatever lies there (a pipe is not waited on, and a file is
// read only up to the largest build).
std::optional<quint32> markedVersion(const QString& path)
{
    QFile file(path);
    if (!FileSystem::openRegularForReading(file).isEmpty() ||
        file.size() > PublishedBuilds::MaxProgramSize)
        return std::nullopt;
    return findVersionMarker(file.read(file.size()));
}

} // namespace

InstallFolder::InstallFolder(const QString& path)
{
    if (!path.isEmpty() && QDir::isAbsolutePath(path))
        m_folder = QDir::cleanPath(path);
}

QString InstallFolder::programPath() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(ProgramName);
}

QString InstallFolder::backupPath() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(BackupName);
}

quint32 InstallFolder::installedVersion() const
{
    return markedVersion(programPath()).value_or(0xFFFFFFFFu);
}

void InstallFolder::repairInterruptedUpdate()
{
    // Only a build is an earlier update's backup: any other file under its
    // name is the user's.
    if (!isValid() || !isRegularFile(backupPath()) || !markedVersion(backupPath()))
        return;
    if (markedVersion(programPath())) {
        QFile::remove(backupPath());
        return;
    }
    const QFileInfo program(programPath());
    if ((program.exists() || program.isSymLink()) &&
        (!isRegularFile(programPath()) || !QFile::remove(programPath())))
        return;
    QFile::rename(backupPath(), programPath());
}

bool InstallFolder::install(const QByteArray& program, QString& error)
{
    QSaveFile file(programPath());
    const QString what = QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(programPath()));
    try {
        if (!file.open(QIODevice::WriteOnly))
            throw FileError(QStringLiteral("Cannot create %1. %2").arg(what, file.errorString()));
        // Written and flushed through FileSystem, which names the system's
        // reason (a full disk); Qt's own text for a cut write is "Unknown error".
        FileSystem::writeAll(file, program.constData(), program.size(), what);
        if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                 QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                 QFile::ExeOther))
            throw FileError(QStringLiteral("Cannot write %1. %2").arg(what, file.errorString()));
        FileSystem::flushToDisk(file, what);
        if (!file.commit())
            throw FileError(QStringLiteral("Cannot write %1. %2").arg(what, file.errorString()));
        return true;
    } catch (const FileError& failure) {
        error = failure.message();
        file.cancelWriting();
        return false;
    }
}

bool InstallFolder::startProgram(const QStringList& arguments) const
{
    const QFileInfo program(programPath());
    if (!isValid() || !program.isFile() || !program.isExecutable())
        return false;
    return QProcess::startDetached(program.absoluteFilePath(), arguments, m_folder);
}
