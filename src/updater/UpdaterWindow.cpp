/*
 * Runs the update as a chain of timer steps: startUpdate takes the instance lock, checkVersions
 * compares the versions, and downloadBuild fetches and installs. The timed steps return at once
 * when m_outcome is no longer Running, so a timer that fires after the window was closed does
 * nothing. While a build is being transferred, work lets events run; Abort or a close request then
 * sets m_abort, which the progress callback reports by returning false.
 */
#include "UpdaterWindow.h"

#include "ActivityIndicator.h"
#include "AppCursors.h"
#include "CloudClient.h"
#include "Errors.h"
#include "InstanceLock.h"
#include "Prompts.h"
#include "PublishedBuild.h"
#include "PublishedVersion.h"
#include "SettingsBuildKey.h"
#include "SettingsFile.h"
#include "UpdaterTexts.h"
#include "UserSettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int StepDelayMs = 100;
constexpr int LockRetryMs = 100;
constexpr int ProcessEventsIntervalMs = 33; // about 30 times a second
constexpr int BarSteps = 10000;             // the bar's own range; sizes are 64-bit

} // namespace

UpdaterWindow::UpdaterWindow(UpdaterSetup setup, QWidget* parent)
    : QWidget(parent), m_setup(std::move(setup))
{
    m_settings = std::make_unique<SettingsFile>(QString::fromLatin1(SettingsBuildKey));
    // The global pointer only borrows the object that m_settings owns, so the destructor has to
    // clear it.
    settingsFile = m_settings.get();
    try {
        m_settings->loadFromFile(m_setup.programFolder + QLatin1Char('/') +
                                 QLatin1String(SettingsFileName));
    } catch (const Exception&) {
        // A damaged file counts as missing keys: the download then fails and
        // is undone.
        m_settings->params.clear();
    }
    m_language = UserSettings().languageIndex();

    setFixedSize(801, 157);
    setWindowTitle(UpdaterTexts::text(UpdaterTexts::Caption, m_language));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panelInfo = new QLabel(UpdaterTexts::text(UpdaterTexts::Downloading, m_language), this);
    m_panelInfo->setFixedHeight(38);
    m_panelInfo->setAlignment(Qt::AlignCenter);
    m_panelInfo->setFrameShape(QFrame::Panel);
    m_panelInfo->hide();
    m_panelBottom = new QWidget(this);
    m_panelBottom->setFixedHeight(26);
    auto* bottom = new QHBoxLayout(m_panelBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    m_progressBar = new QProgressBar(m_panelBottom);
    m_progressBar->setRange(0, BarSteps);
    m_progressBar->setTextVisible(false);
    m_buttonAbort =
        new QPushButton(UpdaterTexts::text(UpdaterTexts::Abort, m_language), m_panelBottom);
    m_buttonAbort->setFixedWidth(120);
    bottom->addWidget(m_progressBar, 1);
    bottom->addWidget(m_buttonAbort);
    m_panelBottom->hide();
    layout->addWidget(m_panelInfo);
    layout->addStretch();
    layout->addWidget(m_panelBottom);
    m_activityIndicator = new ActivityIndicator();
    // The clicked signal carries a bool that is false for a plain button; connected directly to
    // setAbort, it would clear the flag instead of setting it.
    connect(m_buttonAbort, &QPushButton::clicked, this, [this] { setAbort(true); });

    // The first step waits for the event loop, so the creator can show the window and connect to
    // ended before anything happens.
    QTimer::singleShot(StepDelayMs, this, &UpdaterWindow::startUpdate);
}

UpdaterWindow::~UpdaterWindow()
{
    // Created without a parent, so it is deleted by hand.
    delete m_activityIndicator;
    // A pointer that has since been set to another settings object is left alone.
    if (settingsFile == m_settings.get())
        settingsFile = nullptr;
}

bool UpdaterWindow::transferShown() const
{
    // isVisible is false for the panels also while the window itself is hidden.
    return m_panelInfo->isVisible() && m_panelBottom->isVisible();
}

QString UpdaterWindow::infoText() const
{
    return m_panelInfo->text();
}

QString UpdaterWindow::abortText() const
{
    return m_buttonAbort->text();
}

// The start step. A main program that handed over to the updater may still
// be closing, so the lock is tried again for a while before giving up.
void UpdaterWindow::startUpdate()
{
    if (m_outcome != UpdaterOutcome::Running)
        return;
    // Started on the first try only, so that the elapsed time covers all the retries together.
    if (!m_lockWait.isValid())
        m_lockWait.start();
    m_lock = std::make_unique<InstanceLock>();
    if (m_lock->state() == InstanceLock::State::AlreadyExisted) {
        // The failed lock is dropped before the next try makes a new one. With the default 30000
        // ms and a try every 100 ms, that is at most about 300 tries.
        m_lock.reset();
        if (m_lockWait.elapsed() < m_setup.lockWaitMs) {
            QTimer::singleShot(LockRetryMs, this, &UpdaterWindow::startUpdate);
            return;
        }
    }
    // m_lock is null here once the wait has run out; a lock in any state but Created ends the
    // update in the same way.
    if (!m_lock || m_lock->state() != InstanceLock::State::Created) {
        prompts().showMessage(UpdaterTexts::message(UpdaterTexts::CloseAllPrograms, m_language),
                              Prompts::MessageKind::Warning);
        end(UpdaterOutcome::ProgramRunning);
        return;
    }
    checkVersions();
}

void UpdaterWindow::checkVersions()
{
    quint32 installed = 0;
    {
        // The block restores the cursor before a message box can appear.
        ScreenCursorGuard busy(crBusy);
        m_installFolder = InstallFolder(UserSettings().installPath());
        // Repair comes before the version is read, so that a backup put back in place is the
        // program whose version gets compared.
        m_installFolder.repairInterruptedUpdate();
        installed = m_installFolder.installedVersion();
        m_publishedVersion = publishedVersion(m_setup.programFolder + QLatin1Char('/') +
                                              QLatin1String(UpdaterSettingsFileName));
    }
    if (m_publishedVersion == 0) {
        end(UpdaterOutcome::NoPublishedVersion);
        return;
    }
    // Without a readable marker installed is 0xFFFFFFFF, which no published version exceeds, so
    // nothing is downloaded then.
    if (m_publishedVersion > installed && m_installFolder.isValid()) {
        setWait(true);
        // The delay returns to the event loop, so the wait indicator can be painted before the
        // download occupies the thread.
        QTimer::singleShot(StepDelayMs, this, &UpdaterWindow::downloadBuild);
        return;
    }
    prompts().showMessage(UpdaterTexts::message(UpdaterTexts::LatestVersionInstalled, m_language));
    end(UpdaterOutcome::LatestInstalled);
    startProgram();
}

// The download step: fetch, verify, install, start. The installed program
// stays in its place until the new one, verified and written whole, replaces
// it in one rename; a failure before that leaves it as it was.
void UpdaterWindow::downloadBuild()
{
    if (m_outcome != UpdaterOutcome::Running)
        return;
    PublishedBuild build;
    build.version = m_publishedVersion;
    const bool fetched = fetch(build);
    // Taken off before the result is looked at, so that success, failure and abort all leave the
    // window without the indicator.
    setWait(false);
    if (m_abort || !fetched) {
        end(UpdaterOutcome::Undone);
        return;
    }
    install(build);
}

bool UpdaterWindow::fetch(PublishedBuild& build)
{
    try {
        const FtpSettings settings = CloudClient::ftpSettings();
        FtpSession ftp(settings);
        ftp.setWorkingFolder(
            CloudClient::workingFolder(settings.basePath, QLatin1String(PublishedBuilds::Folder)));
        const QString fileName = PublishedBuilds::buildFileName(build.version);
        build.serverSize = ftp.size(fileName);
        workBegin(build.serverSize);
        // The callback calls work first and reads m_abort after it, so a click handled during that
        // very call already stops the transfer.
        const bool received = ftp.retrieve(fileName, build.packed, m_setup.packedBuildBytes,
                                           build.serverSize, [this](qint64 bytes) {
                                               work(bytes);
                                               return !m_abort;
                                           });
        workEnd();
        if (!received || m_abort) {
            qWarning("The build was not received: %s", qUtf8Printable(ftp.errorText()));
            return false;
        }
        // A build without its signature is refused when it is checked.
        ftp.retrieve(PublishedBuilds::signatureFileName(build.version), build.signature,
                     PublishedBuilds::MaxSignatureSize, -1, {});
        return true;
    } catch (const Exception& error) {
        // The exception may come before workBegin or after the first workEnd. workEnd only clears
        // the flag, hides the panels and runs events, so it needs no matching begin.
        workEnd();
        qWarning("The build was not received: %s", qUtf8Printable(error.message()));
        return false;
    }
}

void UpdaterWindow::install(const PublishedBuild& build)
{
    QString error;
    try {
        const QByteArray program = PublishedBuilds::verifiedProgram(build, m_setup.publicKey);
        // A failed write is turned into a refusal so that it shares the log line and the Undone
        // outcome with a failed check.
        if (!m_installFolder.install(program, error))
            throw BuildRefusedError(error);
    } catch (const BuildRefusedError& refusal) {
        qWarning("Build %u not installed: %s", build.version, qUtf8Printable(refusal.message()));
        end(UpdaterOutcome::Undone);
        return;
    }
    end(UpdaterOutcome::Installed);
    startProgram();
}

void UpdaterWindow::setAbort(bool value)
{
    // An abort is recorded only while a transfer runs, when a progress callback is there to notice
    // it.
    m_abort = value && m_transferRunning;
}

void UpdaterWindow::setWait(bool value)
{
    m_wait = value;
    if (value)
        m_activityIndicator->showOn(this, m_panelInfo->height(), m_panelBottom->height());
    else
        m_activityIndicator->takeOff();
}

void UpdaterWindow::workBegin(qint64 size)
{
    // Set before events run below, so that a close request handled there already counts as an
    // abort.
    m_transferRunning = true;
    m_transferSize = size;
    m_progressBar->setValue(0);
    m_panelBottom->show();
    m_panelInfo->show();
    m_lastEvents.start();
    QCoreApplication::processEvents();
}

void UpdaterWindow::work(qint64 bytes)
{
    // A size of 0 or -1 leaves the bar at its start and avoids a division by zero. With 500000 of
    // 2000000 bytes the value is 2500 of 10000; the minimum keeps it in range if more bytes arrive
    // than announced. The product is computed in 64 bits.
    if (m_transferSize > 0)
        m_progressBar->setValue(int(std::min(bytes, m_transferSize) * BarSteps / m_transferSize));
    // Events run at most once per interval, so that many small blocks do not slow the transfer.
    if (m_lastEvents.elapsed() >= ProcessEventsIntervalMs) {
        m_lastEvents.restart();
        QCoreApplication::processEvents();
    }
}

void UpdaterWindow::workEnd()
{
    m_transferRunning = false;
    m_panelBottom->hide();
    m_panelInfo->hide();
    QCoreApplication::processEvents();
}

void UpdaterWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window during the transfer aborts it; the download step
    // then ends the update and closes the window itself. Closed before that,
    // the update ends here; the program was never touched.
    if (m_transferRunning) {
        setAbort(true);
        event->ignore();
        return;
    }
    // Closing through end arrives here with the outcome already set, so ended is emitted only for
    // a close that came from elsewhere.
    if (m_outcome == UpdaterOutcome::Running) {
        m_outcome = UpdaterOutcome::Undone;
        emit ended(m_outcome);
    }
    QWidget::closeEvent(event);
}

void UpdaterWindow::end(UpdaterOutcome outcome)
{
    // The outcome must be set before close, which calls closeEvent at once; still Running, it
    // would be recorded as Undone and ended would be emitted twice.
    m_outcome = outcome;
    close();
    emit ended(outcome);
}

void UpdaterWindow::startProgram()
{
    // splitCommand honours double quotes, so a stored text of -a "b c" becomes the two arguments
    // -a and b c.
    m_installFolder.startProgram(QProcess::splitCommand(UserSettings().executeParam()));
}
