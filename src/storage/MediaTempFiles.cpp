/*
 * Writes a medium's bytes to a time-stamped copy in a temporary folder and starts a viewer on it.
 * The constructor settles the folder and, unless it had to fall back to the shared one, clears
 * leftovers there. A successful opening registers its copy as live and keeps it with its viewer
 * process in m_files until destruction. Failures caught as Exception go to onFileOpenError and
 * give false.
 */
#include "MediaTempFiles.h"

#include "Errors.h"
#include "TempFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

MediaTempFiles::MediaTempFiles()
{
    try {
        m_appTempPath = TempFiles::folder();
    } catch (const Exception&) {
        m_appTempPath = QDir::tempPath() + QLatin1Char('/');
        return; // the shared temporary folder is nobody's to empty
    }
    TempFiles::deleteLeftoverFiles(m_appTempPath);
}

MediaTempFiles::~MediaTempFiles()
{
    for (const OpenedFile& file : m_files)
        TempFiles::unregisterLiveFile(file.filePath);
}

QString MediaTempFiles::makeTempFileName(const QString& fileName)
{
    const QString safe = TempFiles::safeFileName(fileName);
    // Splits at the last dot: a safe name "a.tar.gz" gives base "a.tar" and extension ".gz".
    const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    const QString base = dot >= 0 ? safe.left(dot) : safe;
    const QString extension = dot >= 0 ? safe.mid(dot) : QString();
    const QString tail =
        QStringLiteral("_%1_%2%3")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmsszzz")))
            .arg(QRandomGenerator::global()->bounded(9999))
            .arg(extension);
    return TempFiles::fittedName(base, tail);
}

void MediaTempFiles::reportOpenError(const QString& message)
{
    if (!onFileOpenError)
        return;
    // A throwing handler must not turn a reported failure into an exception for the caller of
    // openFileFromStream.
    try {
        onFileOpenError(this, message);
    } catch (...) {
    }
}

bool MediaTempFiles::openFileFromStream(const QByteArray& stream, const QString& fileName,
                                        qint32 fileId)
{
    if (stream.isEmpty()) {
        reportOpenError(QString::fromLatin1(TempFiles::InvalidStream));
        return false;
    }
    const QString path = m_appTempPath + makeTempFileName(fileName);
    try {
        // Asked before anything is written, so declining leaves no copy behind; it returns false
        // without an error report.
        if (TempFiles::isRunnable(path, stream) && !TempFiles::confirmRunnable(fileName))
            return false;
        TempFiles::writeNewFile(path, stream);
        ViewerLauncher* launcher = viewerLauncher();
        std::unique_ptr<ViewerProcess> process = launcher ? launcher->launch(path) : nullptr;
        // A null launcher counts as a failed launch; the copy just written is removed, as no
        // viewer was started on it.
        if (!process) {
            QFile::remove(path);
            reportOpenError(QString::fromLatin1(TempFiles::FailedToOpen));
            return false;
        }
        TempFiles::registerLiveFile(path);
        m_files.push_back({path, fileName, fileId, std::move(process)});
        return true;
    } catch (const Exception& error) {
        reportOpenError(QString::fromLatin1(TempFiles::ErrorOpening) + error.message());
        return false;
    }
}
