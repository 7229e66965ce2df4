#include "ProgramEntry.h"

#include "CursorImages.h"
#include "InstanceChannel.h"
#include "InstanceLock.h"
#include "Prompts.h"
#include "TessarinApplication.h"
#include "UnitMain.h"
#include "UnitTessarinUtils.h"

#include <QStyleFactory>

namespace {

// Shown before any language is known, so it is not in the message table.
const char* const NoNetworkText = "There is no network connection! Please check the connection!";

} // namespace

bool HasInternetConnection()
{
    return TTessarinUtils::InternetAccess();
}

int RunProgram(TTessarinApplication& Application)
{
    TInstanceLock instanceLock;
    const QString shellPath = Application.arguments().value(1);

    if (instanceLock.State() != TInstanceLock::TState::Created &&
        InstanceChannel::HandOverToRunningInstance(shellPath))
        return 0;

    if (!HasInternetConnection()) {
        Prompts().ShowMessage(QString::fromLatin1(NoNetworkText));
        return 0;
    }

    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        Application.setStyle(style);

    TFormMain form;
    form.SetShellPath(shellPath);
    LoadApplicationCursors();
    Application.Run(form);
    return 0;
}
