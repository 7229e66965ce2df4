#pragma once

#include "InstallFolder.h"
#include "PublishedBuild.h"

#include <QElapsedTimer>
#include <QWidget>
#include <memory>

class ActivityIndicator;
class InstanceLock;
class QLabel;
class QProgressBar;
class QPushButton;
class SettingsFile;

// What the program entry gives the updater (tests give their own).
struct UpdaterSetup
{
    // The updater's own folder, with "tessarin.lkc" (the FTP store) and
    // "TessarinUpdater.lkc" (the version table's reader account).
    QString programFolder;
    // The build signer's Ed25519 public key (32 bytes).
    QByteArray publicKey;
    // How long a main program that is still closing may hold the lock.
    int lockWaitMs = 30000;
    // The most the download of a build may take; a smaller size the server
    // tells for it lowers the limit.
    qint64 packedBuildBytes = PublishedBuilds::MaxPackedSize;
};

// How the updater ended.
enum class UpdaterOutcome
{
    Running,
    ProgramRunning,     // a main program held the lock: nothing changed
    NoPublishedVersion, // the version table could not be read or is empty
    LatestInstalled,    // nothing newer; the program was started
    Installed,          // the newer build is in place and was started
    Undone              // the update failed or was aborted; the old program stayed
};

// The updater's one window. 100 ms after it is made it checks that no main
// program runs, compares the installed program's version with the highest
// published one and, when that is newer, fetches, verifies and installs the
// published build behind a progress bar with an Abort button, then starts
// the program again and closes. Everything runs on the GUI thread; the
// transfer lets events run at its progress steps, which is how Abort is
// served.
class UpdaterWindow : public QWidget
{
    Q_OBJECT
public:
    explicit UpdaterWindow(UpdaterSetup setup, QWidget* parent = nullptr);
    ~UpdaterWindow() override;

    UpdaterOutcome outcome() const { return m_outcome; }
    bool wait() const { return m_wait; }
    bool abort() const { return m_abort; }
    // Ends a running transfer; the update is then undone.
    void setAbort(bool value);
    bool transferShown() const;
    QString infoText() const;
    QString abortText() const;

signals:
    void ended(UpdaterOutcome outcome);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void startUpdate();
    void checkVersions();
    void downloadBuild();
    bool fetch(PublishedBuild& build);
    void install(const PublishedBuild& build);
    void setWait(bool value);
    void workBegin(qint64 size);
    void work(qint64 bytes);
    void workEnd();
    void end(UpdaterOutcome outcome);
    void startProgram();

    UpdaterSetup m_setup;
    int m_language = 0;
    std::unique_ptr<SettingsFile> m_settings;
    std::unique_ptr<InstanceLock> m_lock;
    InstallFolder m_installFolder{QString()};
    QElapsedTimer m_lockWait;
    quint32 m_publishedVersion = 0;
    UpdaterOutcome m_outcome = UpdaterOutcome::Running;
    bool m_wait = false;
    bool m_abort = false;
    bool m_transferRunning = false;
    qint64 m_transferSize = 0;
    QElapsedTimer m_lastEvents;

    QLabel* m_panelInfo;
    QWidget* m_panelBottom;
    QProgressBar* m_progressBar;
    QPushButton* m_buttonAbort;
    ActivityIndicator* m_activityIndicator;
};
