#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class TAttachmentManager;

// Raised when an opened attachment was changed in its program and closed.
using TOnFileChangedEvent = std::function<void(TAttachmentManager* Sender, const QString& FilePath,
                                               const QByteArray& Stream, qint32 OriginalFileId)>;

// Opens an attached file of a question base in its associated program and
// reports changes made there. The storage layer provides the real one.
class TAttachmentManager
{
public:
    virtual ~TAttachmentManager() = default;
    virtual bool OpenFileFromStream(const QByteArray& Stream, const QString& FileName,
                                    qint32 FileId) = 0;
    TOnFileChangedEvent OnFileChanged;
};

// Makes the attachment manager of each attached file; set by the program.
// Without it attached files are kept but cannot be opened.
extern std::function<std::unique_ptr<TAttachmentManager>()> AttachmentManagerFactory;
