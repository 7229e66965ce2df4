// The program's version, the check for a newer one and the hand-over to the
// updater.
#include "UnitMain.h"

#include "MessageTable.h"
#include "Prompts.h"
#include "ShellLauncher.h"
#include "VersionMarker.h"

#include <QCoreApplication>

// The updater reads the version of an installed program from this marker.
extern "C" {
extern const char TessarinVersionMarker[];
[[gnu::used]] const char TessarinVersionMarker[] =
    "@(#)TessarinFileVersion=" TESSARIN_VERSION_TEXT ";";
}

namespace {

QString updaterFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("TessarinUpdater.exe");
#else
    return QStringLiteral("TessarinUpdater");
#endif
}

} // namespace

quint32 TFormMain::GetVersion()
{
    return FindVersionMarker(QByteArray(TessarinVersionMarker)).value_or(0xFFFFFFFFu);
}

void TFormMain::CheckVersion(quint32 ServerVersion, quint32 OwnVersion)
{
    if (ServerVersion <= OwnVersion)
        return;
    if (Prompts().Question(MessageText(msg::NewVersionAvailable), TPrompts::Buttons::YesNo) ==
        TPrompts::Answer::Yes)
        Update();
}

void TFormMain::Update()
{
    ShellLauncher().Open(
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + updaterFileName(), QString());
    close();
}
