#pragma once

#include "PageContent.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class ViewerProcess;

// Opens the media of pages (pictures, sound, video, files) in the programs
// the desktop associates with them, each from a temporary copy. Nothing is
// watched or written back; the copies stay until the next emptying of the
// folder, normally at the next start.
class MediaTempFiles : public MediaOpener
{
public:
    // Falls back to the system's temporary folder when its own cannot be made.
    MediaTempFiles();
    ~MediaTempFiles() override;

    const QString& appTempPath() const { return m_appTempPath; }
    bool openFileFromStream(const QByteArray& stream, const QString& fileName,
                            qint32 fileId) override;
    int openedFilesCount() const { return int(m_files.size()); }

    // The name a medium is written under: the safe base name of fileName,
    // "_", the time stamp, "_", a random number below 9999 and fileName's
    // extension; the base name is cut so that the whole fits the file
    // system's limit.
    static QString makeTempFileName(const QString& fileName);

    struct OpenedFile
    {
        QString filePath;
        QString originalFileName;
        qint32 originalFileId = 0;
        std::unique_ptr<ViewerProcess> process;
    };
    const std::vector<OpenedFile>& openedFiles() const { return m_files; }

    // Errors raised by the handler are ignored.
    std::function<void(MediaTempFiles* sender, const QString& errorMessage)> onFileOpenError;

private:
    void reportOpenError(const QString& message);

    QString m_appTempPath;
    std::vector<OpenedFile> m_files;
};
