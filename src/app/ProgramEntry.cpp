#include "ProgramEntry.h"

#include "CursorImages.h"
#include "InstanceChannel.h"
#include "InstanceLock.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "TessarinApplication.h"
#include "TessarinUtils.h"

#include <QStyleFactory>

namespace {

// Shown before any language is known, so it is not in the message table.
const char* const NoNetworkText = "There is no network connection! Please check the connection!";

} // namespace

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
