#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

class QLabel;
class QProgressBar;
class TActivityIndicator;

// Direction of a transfer that reports its progress.
enum class TWorkMode
{
    Read,
    Write
};

// The small modeless window that shows the progress of a long transfer and
// carries an advisory abort flag. It keeps the program responsive by letting
// the event loop run at progress steps (at most about 30 times a second).
class TFormWait : public QDialog
{
    Q_OBJECT
public:
    explicit TFormWait(QWidget* parent = nullptr);
    ~TFormWait() override;

    bool Abort() const { return fAbort; }
    void SetAbort(bool value);
    bool Progress() const { return !fAbort; }
    QString Title() const;
    void SetTitle(const QString& value);
    QString Info() const;
    void SetInfo(const QString& value);
    qint64 Count() const { return fMaximum; }
    void SetCount(qint64 value);
    qint64 Position() const { return fPosition; }
    const QString& ProjectFile() const { return fProjectFile; }
    void SetProjectFile(const QString& value) { fProjectFile = value; }

    void CompactProgress(const QString& _title, const QString& _info);
    void initProgress(const QString& _title, const QString& _info, qint64 _count);
    void startProgress();
    bool nextProgress(qint64 step);
    bool nextProgressPoint(qint64 point);
    void finishProgress();

    // Transfer events: begin sets the range (the size to send, or the
    // remote file's size when reading) and shows the remembered texts.
    void WorkBeginEvent(TWorkMode AWorkMode, qint64 AWorkCountMax);
    void WorkEvent(TWorkMode AWorkMode, qint64 AWorkCount);
    void WorkEndEvent(TWorkMode AWorkMode);

    // The activity indicator is on the window only while progress is active.
    bool IndicatorShown() const;
    int BarValue() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void MovePosition(qint64 position);
    void ProcessEventsThrottled();

    QLabel* PanelInfo;
    QProgressBar* cxProgressBar;
    TActivityIndicator* ActivityIndicator;
    QString fCompactTitle;
    QString fCompactInfo;
    QString fProjectFile;
    bool fAbort = true;
    qint64 fMaximum = 0;
    qint64 fPosition = 0;
    QElapsedTimer fLastEvents;
};

// The one progress window of the running transfer, or null.
extern QPointer<TFormWait> FormWait;
