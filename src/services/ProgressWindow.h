#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <functional>

class QLabel;
class QProgressBar;
class ActivityIndicator;

// Direction of a transfer that reports its progress.
enum class WorkMode
{
    Read,
    Write
};

// The small modeless window that shows the progress of a long transfer and
// carries an advisory abort flag. It keeps the program responsive by letting
// the event loop run at progress steps (at most about 30 times a second);
// while any progress window exists, the windows that were open before it
// are locked (their actions and contents disabled, closing refused), so that
// nothing clicked meanwhile can re-enter the transfer's data.
class ProgressWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent = nullptr);
    ~ProgressWindow() override;

    // Whether a progress window exists, and with it the lock.
    static bool transferRunning();
    // Runs call now when no transfer runs, else once the last progress
    // window is gone (not at all when context is gone by then).
    static void afterTransfers(QObject* context, std::function<void()> call);

    bool abort() const { return m_abort; }
    void setAbort(bool value);
    bool progress() const { return !m_abort; }
    QString title() const;
    void setTitle(const QString& value);
    QString info() const;
    void setInfo(const QString& value);
    qint64 count() const { return m_maximum; }
    void setCount(qint64 value);
    qint64 position() const { return m_position; }
    const QString& projectFile() const { return m_projectFile; }
    void setProjectFile(const QString& value) { m_projectFile = value; }

    void compactProgress(const QString& _title, const QString& _info);
    // Shows title and info while the program waits for something that must
    // not be cancelled (the outcome of a money step): the activity indicator
    // turns, and there is no close button; closing is refused.
    void showWaiting(const QString& _title, const QString& _info);
    void initProgress(const QString& _title, const QString& _info, qint64 _count);
    void startProgress();
    bool nextProgress(qint64 step);
    bool nextProgressPoint(qint64 point);
    void finishProgress();

    // Transfer events: begin sets the range (the size to send, or the
    // remote file's size when reading) and shows the remembered texts.
    void workBeginEvent(WorkMode workMode, qint64 workCountMax);
    void workEvent(WorkMode workMode, qint64 workCount);
    void workEndEvent(WorkMode workMode);

    // The activity indicator is on the window only while progress is active.
    bool indicatorShown() const;
    // The close button, which aborts, is there only while progress is active.
    bool abortControlShown() const;
    int barValue() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void movePosition(qint64 position);
    void showCentred();
    void showAbortControl(bool shown);
    void processEventsThrottled();

    QLabel* m_panelInfo;
    QProgressBar* m_progressBar;
    ActivityIndicator* m_activityIndicator;
    QString m_compactTitle;
    QString m_compactInfo;
    QString m_projectFile;
    bool m_abort = true;
    bool m_waiting = false;
    qint64 m_maximum = 0;
    qint64 m_position = 0;
    QElapsedTimer m_lastEvents;
    QPointer<QWidget> m_opener;
};

// The one progress window of the running transfer, or null.
extern QPointer<ProgressWindow> formWait;
