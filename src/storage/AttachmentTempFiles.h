#pragma once

#include "Attachments.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QFileSystemWatcher;
class ViewerProcess;

// Opens the attached files of a question base in the programs the desktop
// associates with them, each from a temporary file of its own, and hands
// back what was changed there through onFileChanged. A file goes when its
// viewer has ended, or when the manager goes, after a last write-back.
//
// A viewer that ends at once (it handed the file to a program that was
// already running) does not end the file's life: the file is then watched,
// written back on every change, and removed only when the manager goes.
// Nothing here waits for a viewer: the end of one arrives as an event.
class AttachmentTempFiles : public QObject, public AttachmentManager
{
    Q_OBJECT
public:
    // Takes the folder and, when it exists, empties it of what no live
    // manager lists. The folder itself is made by the first opening.
    AttachmentTempFiles();
    ~AttachmentTempFiles() override;

    const QString& appDataPath() const { return m_appDataPath; }

    // Writes the stream to a new temporary file and opens it; Failed (and
    // onFileOpenError with the reason) when no viewer started, Declined when
    // the organiser would not open a file that could run code.
    OpenOutcome openFileFromStream(const QByteArray& stream, const QString& fileName,
                                   qint32 fileId) override;
    // Writes back and removes every open file, newest first.
    void cleanupAllFiles() override;
    int openedFilesCount() const { return int(m_files.size()); }
    bool isFileOpen(qint32 fileId) const;

    // One opened file: what the caller knows it by, and the digests of what
    // is in the temporary file as far as the caller has it.
    struct OpenedFile
    {
        QString filePath;
        QString originalFileName;
        qint32 originalFileId = 0;
        // The rotate-xor hash of the content written at opening, as text.
        QString originalHash;
        // SHA-256 of the content the caller has last been given.
        QByteArray digest;
        std::unique_ptr<ViewerProcess> process;
        QElapsedTimer running;
        bool handedOver = false;
        // Last seen larger than maxContentSize.
        bool tooLarge = false;
    };
    const std::vector<std::unique_ptr<OpenedFile>>& openedFiles() const { return m_files; }

    // A viewer whose process ends sooner than this after its start is taken
    // to have handed the file to a program that was already running.
    std::chrono::milliseconds handOverTime{2000};

    std::function<void(AttachmentTempFiles* sender, const QString& errorMessage)> onFileOpenError;

private:
    void reportOpenError(const QString& message);
    void viewerEnded(const QString& filePath);
    void keepWatching(OpenedFile& file);
    void folderChanged();
    void writeBackIfChanged(OpenedFile& file);
    void release(const OpenedFile* file);
    OpenedFile* find(const QString& filePath);

    QString m_appDataPath;
    std::vector<std::unique_ptr<OpenedFile>> m_files;
    QFileSystemWatcher* m_watcher = nullptr;
};
