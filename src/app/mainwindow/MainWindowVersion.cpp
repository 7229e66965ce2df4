// The program's version, the check for a newer one and the hand-over to the
// updater.
#include "MainWindow.h"

#include "MessageTable.h"
#include "Prompts.h"
#include "VersionMarker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

// The updater reads the version of an installed program from this marker.
extern "C" {
extern const char tessarinVersionMarker[];
[[gnu::used]] const char tessarinVersionMarker[] =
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

quint32 MainWindow::getVersion()
{
    return findVersionMarker(QByteArray(tessarinVersionMarker)).value_or(0xFFFFFFFFu);
}

void MainWindow::checkVersion(quint32 serverVersion, quint32 ownVersion)
{
    if (serverVersion <= ownVersion)
        return;
    if (prompts().question(messageText(msg::NewVersionAvailable), Prompts::Buttons::YesNo) ==
        Prompts::Answer::Yes)
        startUpdater();
}

void MainWindow::startUpdater()
{
    // The updater is started as a program, not handed to the desktop: a
    // desktop that cannot open the file tells us nothing, and the organiser
    // would be left with neither program running.
    const QString updater =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + updaterFileName();
    if (!QFileInfo(updater).isExecutable() || !QProcess::startDetached(updater, {})) {
        prompts().showMessage(
            messageText(msg::UpdaterNotStarted, {QDir::toNativeSeparators(updater)}),
            Prompts::MessageKind::Error);
        return;
    }
    close();
}
