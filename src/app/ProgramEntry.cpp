#include "ProgramEntry.h"

#include "AttachmentTempFiles.h"
#include "DesktopViewerLauncher.h"
#include "InstanceLock.h"
#include "MediaTempFiles.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "TessarinUtils.h"
#include "mainwindow/MainWindow.h"
#include "start/InstanceChannel.h"
#include "widgets/CursorImages.h"
#include "widgets/TessarinApplication.h"

#include "ExamTree.h"

#include <QStyleFactory>

namespace {

// Shown before any language is known, so it is not in the message table.
const char* const NoNetworkText = "There is no network connection! Please check the connection!";

// Opening attachments and media in the desktop's viewers, for the life of
// the program: the launcher, the one media manager, a manager per attached
// file and the question before a file that could run code is opened.
class ViewerServices
{
public:
    ViewerServices()
    {
        setViewerLauncher(&m_launcher);
        auto* media = new MediaTempFiles;
        // Without a word, a play symbol that opens nothing looks broken.
        media->onFileOpenError = [](MediaTempFiles*, const QString& message) {
            prompts().showMessage(message, Prompts::MessageKind::Warning);
        };
        mediaTempFileManager = media;
        attachmentManagerFactory = [] { return std::make_unique<AttachmentTempFiles>(); };
        TempFiles::setRunnableConfirmation(&confirmOpeningRunnableFile);
    }
    ~ViewerServices()
    {
        TempFiles::setRunnableConfirmation({});
        attachmentManagerFactory = nullptr;
        delete mediaTempFileManager;
        mediaTempFileManager = nullptr;
        setViewerLauncher(nullptr);
    }

private:
    DesktopViewerLauncher m_launcher;
};

} // namespace

bool confirmOpeningRunnableFile(const QString& fileName)
{
    // The name is the one thing in this question that the file's sender
    // chose: characters that reorder text could make "x.exe" read "x.pdf".
    const QString shownName = TessarinUtils::withVisibleDirectionMarks(fileName);
    return prompts().question(messageText(msg::ConfirmOpenRunnableFile, {shownName}),
                              Prompts::Buttons::YesNo) == Prompts::Answer::Yes;
}

bool hasInternetConnection()
{
    return TessarinUtils::internetAccess();
}

int runProgram(TessarinApplication& application)
{
    InstanceLock instanceLock;
    // Absolute, as a second start hands its file over, so that the file
    // compares equal whichever way it reached the program.
    const QString shellPath = InstanceChannel::absolutePath(application.arguments().value(1));

    if (instanceLock.state() != InstanceLock::State::Created &&
        InstanceChannel::handOverToRunningInstance(shellPath))
        return 0;

    // After the hand-over: a start that only hands its file over must not
    // empty the folder under the running instance's viewers.
    ViewerServices viewers;

    if (!hasInternetConnection()) {
        prompts().showMessage(QString::fromLatin1(NoNetworkText));
        return 0;
    }

    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        application.setStyle(style);

    MainWindow form;
    form.setShellPath(shellPath);
    loadApplicationCursors();
    application.run(form);
    return 0;
}
