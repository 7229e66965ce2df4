/*
 * Opens files, links and programs through one launcher object that callers reach by shellLauncher
 * and can replace. The built-in launcher starts programs itself and leaves other targets to the
 * desktop; its chooser differs between Windows and free desktops. The installed launcher is a
 * plain pointer without a lock, so it must outlive its use.
 */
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

class DesktopLauncher : public ShellLauncher
{
public:
    void open(const QString& target, const QString& params) override
    {
        // A program is started, as opening it would on a double-click; free
        // desktops would rather open it in some viewer.
        const QFileInfo info(target);
        // Parameters alone make the target a program, so one found through the search path needs
        // no file check. splitCommand keeps a quoted parameter with spaces together.
        if (!params.isEmpty() || (info.isFile() && info.isExecutable()))
            QProcess::startDetached(target, QProcess::splitCommand(params));
        else
            QDesktopServices::openUrl(QUrl::fromUserInput(target));
    }

    bool openWithChooser(const QString& fileName) override;
};

#ifdef Q_OS_WIN
bool DesktopLauncher::openWithChooser(const QString& fileName)
{
    QProcess process;
    process.setProgram(QStringLiteral("rundll32.exe"));
    // Native arguments reach the command line as written, without the quotes Qt would add around
    // an argument with spaces.
    process.setNativeArguments(QStringLiteral("shell32.dll,OpenAs_RunDLL ") +
                               QDir::toNativeSeparators(fileName));
    return process.startDetached();
}
#else
// Free desktops offer the chooser through the desktop portal: openFile with
// "ask" set lets the user pick the application.
bool DesktopLauncher::openWithChooser(const QString& fileName)
{
    constexpr int portalTimeoutMs = 5000;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenFile"));
    QVariantMap options;
    options.insert(QStringLiteral("ask"), true);
    // The portal gets an open descriptor instead of a path, and the message holds its own
    // duplicate of it. The empty text names no parent window.
    call << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(file.handle())) << options;
    const QDBusMessage reply = bus.call(call, QDBus::Block, portalTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}
#endif

DesktopLauncher desktopLauncher;
ShellLauncher* currentLauncher = nullptr;

} // namespace

ShellLauncher& shellLauncher()
{
    return currentLauncher ? *currentLauncher : desktopLauncher;
}

void setShellLauncher(ShellLauncher* launcher)
{
    currentLauncher = launcher;
}
