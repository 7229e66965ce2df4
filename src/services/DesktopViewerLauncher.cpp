#include "DesktopViewerLauncher.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#ifndef Q_OS_WIN
#include <QSocketNotifier>

#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

// GIO's headers use Qt's keyword "signals" as a name.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")
#endif

namespace {

// A viewer whose end cannot be seen: the desktop gave no process, or handed
// the file to a program that was already running.
class UnwatchedViewer : public ViewerProcess
{
public:
    bool canWait() const override { return false; }
};

#ifndef Q_OS_WIN
// A viewer process watched through its pidfd, which turns readable when the
// process ends. The process is not our child (GIO starts it through an
// intermediate one), so there is nothing to reap.
class PidfdViewer : public ViewerProcess
{
public:
    explicit PidfdViewer(int pidfd) : m_pidfd(pidfd), m_notifier(pidfd, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, this, [this] {
            m_notifier.setEnabled(false);
            emit finished();
        });
    }
    ~PidfdViewer() override { ::close(m_pidfd); }
    bool canWait() const override { return true; }

private:
    int m_pidfd;
    QSocketNotifier m_notifier;
};

// A viewer that had ended before it could be watched.
class EndedViewer : public ViewerProcess
{
public:
    EndedViewer()
    {
        QMetaObject::invokeMethod(this, &ViewerProcess::finished, Qt::QueuedConnection);
    }
    bool canWait() const override { return true; }
};

template <class T> struct GioDeleter
{
    void operator()(T* object) const { g_object_unref(object); }
};
template <class T> using GioPtr = std::unique_ptr<T, GioDeleter<T>>;

void rememberPid(GDesktopAppInfo*, GPid pid, gpointer found)
{
    *static_cast<GPid*>(found) = pid;
}

std::unique_ptr<ViewerProcess> watch(GPid pid)
{
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0)
        return std::make_unique<PidfdViewer>(pidfd);
    if (errno == ESRCH)
        return std::make_unique<EndedViewer>();
    return std::make_unique<UnwatchedViewer>();
}
#endif

} // namespace

#ifndef Q_OS_WIN
std::unique_ptr<ViewerProcess> DesktopViewerLauncher::launch(const QString& path)
{
    const QByteArray fileName = QFile::encodeName(path);
    gchar* contentType = g_content_type_guess(fileName.constData(), nullptr, 0, nullptr);
    GioPtr<GAppInfo> application(g_app_info_get_default_for_type(contentType, FALSE));
    g_free(contentType);
    if (!application)
        return nullptr;

    GioPtr<GFile> file(g_file_new_for_path(fileName.constData()));
    gchar* uri = g_file_get_uri(file.get());
    GList uris = {uri, nullptr, nullptr};
    GError* error = nullptr;
    GPid pid = 0;
    gboolean started;
    if (G_IS_DESKTOP_APP_INFO(application.get()))
        started = g_desktop_app_info_launch_uris_as_manager(
            G_DESKTOP_APP_INFO(application.get()), &uris, nullptr, G_SPAWN_SEARCH_PATH, nullptr,
            nullptr, &rememberPid, &pid, &error);
    else
        started = g_app_info_launch_uris(application.get(), &uris, nullptr, &error);
    g_free(uri);
    if (error)
        g_error_free(error);
    if (!started)
        return nullptr;
    // Applications started over D-Bus give no process.
    return pid > 0 ? watch(pid) : std::make_unique<UnwatchedViewer>();
}
#else
std::unique_ptr<ViewerProcess> DesktopViewerLauncher::launch(const QString& path)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return nullptr;
    return std::make_unique<UnwatchedViewer>();
}
#endif
