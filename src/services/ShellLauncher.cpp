#include "ShellLauncher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QVariantMap>
#endif

namespace {

class TDesktopLauncher : public TShellLauncher
{
public:
    void Open(const QString& Target, const QString& Params) override
    {
        // A program is started, as opening it would on a double-click; free
        // desktops would rather open it in some viewer.
        const QFileInfo target(Target);
        if (!Params.isEmpty() || (target.isFile() && target.isExecutable()))
            QProcess::startDetached(Target, QProcess::splitCommand(Params));
        else
            QDesktopServices::openUrl(QUrl::fromUserInput(Target));
    }

    bool OpenWithChooser(const QString& FileName) override;
};

#ifdef Q_OS_WIN
bool TDesktopLauncher::OpenWithChooser(const QString& FileName)
{
    QProcess process;
    process.setProgram(QStringLiteral("rundll32.exe"));
    process.setNativeArguments(QStringLiteral("shell32.dll,OpenAs_RunDLL ") +
                               QDir::toNativeSeparators(FileName));
    return process.startDetached();
}
#else
// Free desktops offer the chooser through the desktop portal: OpenFile with
// "ask" set lets the user pick the application.
bool TDesktopLauncher::OpenWithChooser(const QString& FileName)
{
    constexpr int PortalTimeoutMs = 5000;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenFile"));
    QVariantMap options;
    options.insert(QStringLiteral("ask"), true);
    call << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(file.handle())) << options;
    const QDBusMessage reply = bus.call(call, QDBus::Block, PortalTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}
#endif

TDesktopLauncher desktopLauncher;
TShellLauncher* currentLauncher = nullptr;

} // namespace

TShellLauncher& ShellLauncher()
{
    return currentLauncher ? *currentLauncher : desktopLauncher;
}

void SetShellLauncher(TShellLauncher* Launcher)
{
    currentLauncher = Launcher;
}
