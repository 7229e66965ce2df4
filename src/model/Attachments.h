#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <limits>
#include <memory>

class AttachmentManager;

// How opening an attached file ended: in its program, declined by the
// organiser (a file that could run code), or failed.
enum class OpenOutcome : quint8
{
    Opened,
    Declined,
    Failed
};

// Raised when an opened attachment was changed in its program and closed.
using FileChangedHandler = std::function<void(AttachmentManager* sender, const QString& filePath,
                                              const QByteArray& stream, qint32 originalFileId)>;

// Raised instead of FileChangedHandler when the changed file is larger than
// the manager hands back; what the caller holds stays as it was.
using FileTooLargeHandler = std::function<void(AttachmentManager* sender, qint32 originalFileId)>;

// Opens an attached file of a question base in its associated program and
// reports changes made there. The storage layer provides the real one.
class AttachmentManager
{
public:
    virtual ~AttachmentManager() = default;
    virtual OpenOutcome openFileFromStream(const QByteArray& stream, const QString& fileName,
                                           qint32 fileId) = 0;
    // Writes back what was changed in every opened file and closes them.
    virtual void cleanupAllFiles() {}
    FileChangedHandler onFileChanged;
    // The largest content handed back through onFileChanged. A larger file
    // is not read past this size: onFileTooLarge is told instead, once until
    // it is smaller again.
    qint64 maxContentSize = std::numeric_limits<qint64>::max();
    FileTooLargeHandler onFileTooLarge;
};

// Makes the attachment manager of each attached file; set by the program.
// Without it attached files are kept but cannot be opened.
extern std::function<std::unique_ptr<AttachmentManager>()> attachmentManagerFactory;
