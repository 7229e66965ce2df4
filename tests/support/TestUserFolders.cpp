// Every test program, and every program a test starts, keeps its settings,
// data and caches in folders of its own: a test run never reads or writes
// the developer's own settings (the program would then suggest a deleted
// test folder as the last project's place). Linked into each test program
// by tessarin_add_test; it acts when the program creates its application
// object, before any test runs, and the programs a test starts inherit the
// environment.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void useOwnUserFolders()
{
    static QTemporaryDir folders(QDir::tempPath() + QStringLiteral("/tessarin-test-user-XXXXXX"));
    const std::pair<const char*, const char*> variables[] = {
        {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"}};
    for (const auto& [variable, folder] : variables) {
        const QString path = folders.filePath(QLatin1String(folder));
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    }
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(useOwnUserFolders)
