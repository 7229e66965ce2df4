#include "AttachmentTempFiles.h"

#include "Errors.h"
#include "FileSystem.h"
#include "HashStream.h"
#include "TempFiles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QUuid>
#include <algorithm>
#include <utility>

namespace {

constexpr qint64 BlockSize = 65536;

struct ContentDigest
{
    QString hash;      // rotate-xor, as text
    QByteArray sha256; // what decides whether the content changed
};

ContentDigest digestOf(QIODevice& device)
{
    HashStream reader(&device);
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    QByteArray block(BlockSize, Qt::Uninitialized);
    qint64 read;
    while ((read = reader.read(block.data(), BlockSize)) > 0)
        sha256.addData(QByteArrayView(block.constData(), read));
    return {reader.hashAsString(), sha256.result()};
}

ContentDigest digestOf(const QByteArray& content)
{
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    return digestOf(buffer);
}

// All of a device's bytes from its position, or the first limit + 1 of them
// when it holds more than limit.
QByteArray readAtMost(QIODevice& device, qint64 limit)
{
    QByteArray content;
    // Room for what the device says it holds, so that a file that stays as
    // it is takes no more memory than its size.
    content.reserve(qsizetype(std::min(device.bytesAvailable(), limit) + 1));
    QByteArray block(BlockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 room = limit - content.size();
        const qint64 read = device.read(block.data(), room < BlockSize ? room + 1 : BlockSize);
        if (read <= 0)
            return content;
        content.append(block.constData(), read);
        if (content.size() > limit)
            return content;
    }
}

} // namespace

AttachmentTempFiles::AttachmentTempFiles() : m_appDataPath(TempFiles::folderPath())
{
    // A manager is made for every attached file while a base loads: a folder
    // that cannot be made must not keep the base from opening. It is made
    // when a file is opened, where its failure can be shown.
    if (QFileInfo(m_appDataPath).isDir())
        TempFiles::deleteLeftoverFiles(m_appDataPath);
}

AttachmentTempFiles::~AttachmentTempFiles()
{
    cleanupAllFiles();
}

bool AttachmentTempFiles::isFileOpen(qint32 fileId) const
{
    return std::any_of(m_files.begin(), m_files.end(),
                       [fileId](const auto& file) { return file->originalFileId == fileId; });
}

void AttachmentTempFiles::reportOpenError(const QString& message)
{
    if (onFileOpenError)
        onFileOpenError(this, message);
}

OpenOutcome AttachmentTempFiles::openFileFromStream(const QByteArray& stream,
                                                    const QString& fileName, qint32 fileId)
{
    if (stream.isEmpty()) {
        reportOpenError(QString::fromLatin1(TempFiles::InvalidStream));
        return OpenOutcome::Failed;
    }
    const QString extension = QFileInfo(TempFiles::safeFileName(fileName)).suffix().toLower();
    const QString path =
        m_appDataPath +
        TempFiles::fittedName(QUuid::createUuid().toString(QUuid::WithBraces).toUpper(),
                              extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
    try {
        TempFiles::makeFolder(m_appDataPath);
        if (TempFiles::isRunnable(path, stream) && !TempFiles::confirmRunnable(fileName))
            return OpenOutcome::Declined;
        TempFiles::writeNewFile(path, stream);
        TempFiles::registerLiveFile(path);
        auto file = std::make_unique<OpenedFile>();
        file->filePath = path;
        file->originalFileName = fileName;
        file->originalFileId = fileId;
        const ContentDigest digest = digestOf(stream);
        file->originalHash = digest.hash;
        file->digest = digest.sha256;
        ViewerLauncher* launcher = viewerLauncher();
        file->process = launcher ? launcher->launch(path) : nullptr;
        if (!file->process) {
            TempFiles::unregisterLiveFile(path);
            QFile::remove(path);
            reportOpenError(QString::fromLatin1(TempFiles::FailedToOpen));
            return OpenOutcome::Failed;
        }
        file->running.start();
        OpenedFile* opened = file.get();
        m_files.push_back(std::move(file));
        if (opened->process->canWait())
            connect(opened->process.get(), &ViewerProcess::finished, this,
                    [this, path] { viewerEnded(path); });
        else
            keepWatching(*opened);
        return OpenOutcome::Opened;
    } catch (const Exception& error) {
        reportOpenError(QString::fromLatin1(TempFiles::ErrorOpening) + error.message());
        return OpenOutcome::Failed;
    }
}

// The viewer's process has ended; its file may have been released meanwhile.
void AttachmentTempFiles::viewerEnded(const QString& filePath)
{
    OpenedFile* record = find(filePath);
    if (!record)
        return;
    if (std::chrono::milliseconds(record->running.elapsed()) < handOverTime) {
        writeBackIfChanged(*record);
        keepWatching(*record);
        return;
    }
    writeBackIfChanged(*record);
    release(record);
}

void AttachmentTempFiles::keepWatching(OpenedFile& file)
{
    file.handedOver = true;
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        // Editors that save by replacing the file end the watch of the old
        // one: the folder tells when the new one arrives.
        m_watcher->addPath(m_appDataPath);
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this](const QString& path) {
            if (OpenedFile* record = find(path))
                writeBackIfChanged(*record);
            folderChanged();
        });
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
                &AttachmentTempFiles::folderChanged);
    }
    m_watcher->addPath(file.filePath);
}

void AttachmentTempFiles::folderChanged()
{
    const QStringList watched = m_watcher->files();
    for (const auto& file : m_files) {
        if (!file->handedOver || !QFileInfo::exists(file->filePath))
            continue;
        if (!watched.contains(file->filePath))
            m_watcher->addPath(file->filePath);
        writeBackIfChanged(*file);
    }
}

void AttachmentTempFiles::writeBackIfChanged(OpenedFile& file)
{
    QFile temporary(file.filePath);
    // A viewer may have put anything under the name; a pipe would hold the
    // program.
    if (!FileSystem::openRegularForReading(temporary).isEmpty())
        return;
    // What the caller cannot store is not handed back, not even in part, and
    // the caller keeps what it has; it hears of it once, not at every later
    // look at the file. A viewer may still be writing the file: the size seen
    // before reading bounds nothing, so the read itself stops past the limit.
    QByteArray content;
    bool tooLarge = temporary.size() > maxContentSize;
    if (!tooLarge) {
        content = readAtMost(temporary, maxContentSize);
        tooLarge = content.size() > maxContentSize;
    }
    if (temporary.error() != QFileDevice::NoError)
        return;
    const bool told = std::exchange(file.tooLarge, tooLarge);
    if (tooLarge) {
        if (!told && onFileTooLarge)
            onFileTooLarge(this, file.originalFileId);
        return;
    }
    // Digest of what the caller now has, so that one change is handed back
    // once, also when the file is read while it is still being written.
    const QByteArray digest = digestOf(content).sha256;
    if (digest == file.digest)
        return;
    file.digest = digest;
    if (onFileChanged)
        onFileChanged(this, file.filePath, content, file.originalFileId);
}

void AttachmentTempFiles::release(const OpenedFile* file)
{
    const auto it = std::find_if(m_files.begin(), m_files.end(),
                                 [file](const auto& record) { return record.get() == file; });
    if (it == m_files.end())
        return;
    std::unique_ptr<OpenedFile> record = std::move(*it);
    m_files.erase(it);
    if (m_watcher)
        m_watcher->removePath(record->filePath);
    QFile::remove(record->filePath);
    TempFiles::unregisterLiveFile(record->filePath);
    // The process may be the one whose end is being reported right now.
    if (record->process) {
        record->process->disconnect(this);
        record->process.release()->deleteLater();
    }
}

void AttachmentTempFiles::cleanupAllFiles()
{
    while (!m_files.empty()) {
        OpenedFile* file = m_files.back().get();
        writeBackIfChanged(*file);
        release(file);
    }
}

AttachmentTempFiles::OpenedFile* AttachmentTempFiles::find(const QString& filePath)
{
    for (const auto& file : m_files) {
        if (file->filePath == filePath)
            return file.get();
    }
    return nullptr;
}
