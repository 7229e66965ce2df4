#include "ProgressWindow.h"

#include "ActivityIndicator.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <utility>
#include <vector>

QPointer<ProgressWindow> formWait;

namespace {
constexpr int ProcessEventsIntervalMs = 33; // about 30 times a second
constexpr int BarSteps = 10000;             // the bar's own range; our counts are 64-bit

// While a transfer lets events run, nothing the organiser clicks may start
// another operation on the data the transfer works with (a refresh would
// free the very exam being uploaded). So, from the first progress window
// until the last one is gone, every window that existed before is locked:
// its actions and its contents are disabled and it refuses to close.
// Windows opened during the transfer (its questions and messages) work as
// usual. Only what the lock itself disabled is enabled again.
class TransferLock : public QObject
{
public:
    void engage()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<ProgressWindow*>(window))
                continue;
            m_windows << window;
            for (QAction* action : window->findChildren<QAction*>())
                disable(action, m_actions);
            for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (!child->isWindow())
                    disable(child, m_widgets);
        }
        if (qApp)
            qApp->installEventFilter(this);
    }

    void release()
    {
        if (qApp)
            qApp->removeEventFilter(this);
        enableAll(m_widgets);
        enableAll(m_actions);
        m_windows.clear();
        // Deferred: the last progress window is still being destroyed inside
        // the transfer's code.
        for (const auto& [context, call] : std::exchange(m_afterwards, {}))
            if (context)
                QTimer::singleShot(0, context, call);
    }

    void runAfterwards(QObject* context, std::function<void()> call)
    {
        m_afterwards.emplace_back(context, std::move(call));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && m_windows.contains(watched)) {
            event->ignore();
            return true;
        }
        return false;
    }

private:
    template <typename T> static void disable(T* object, QList<QPointer<T>>& disabled)
    {
        if (!object->isEnabled())
            return;
        object->setEnabled(false);
        disabled << object;
    }
    template <typename T> static void enableAll(QList<QPointer<T>>& disabled)
    {
        for (const QPointer<T>& object : disabled)
            if (object)
                object->setEnabled(true);
        disabled.clear();
    }

    QList<QPointer<QObject>> m_windows;
    QList<QPointer<QAction>> m_actions;
    QList<QPointer<QWidget>> m_widgets;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_afterwards;
};

TransferLock transferLock;
int liveWindows = 0;

} // namespace

ProgressWindow::ProgressWindow(QWidget* parent) : QDialog(parent)
{
    if (liveWindows++ == 0)
        transferLock.engage();
    // Centred on the window that started the transfer.
    m_opener = QApplication::activeWindow();
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);
    setFixedSize(784, 161);
    setFont(QFont(QStringLiteral("Segoe UI"), 9));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panelInfo = new QLabel(this);
    m_panelInfo->setTextFormat(Qt::PlainText);
    m_panelInfo->setFixedHeight(38);
    m_panelInfo->setAlignment(Qt::AlignCenter);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, BarSteps);
    m_progressBar->setStyleSheet(
        QStringLiteral("QProgressBar { background: white; border: 1px solid black; }"
                       "QProgressBar::chunk { background: black; }"));
    layout->addWidget(m_panelInfo);
    layout->addStretch();
    layout->addWidget(m_progressBar);
    // Created without a parent; placed on the window only while active.
    m_activityIndicator = new ActivityIndicator();
}

ProgressWindow::~ProgressWindow()
{
    delete m_activityIndicator;
    if (--liveWindows == 0)
        transferLock.release();
}

bool ProgressWindow::transferRunning()
{
    return liveWindows > 0;
}

void ProgressWindow::afterTransfers(QObject* context, std::function<void()> call)
{
    if (transferRunning())
        transferLock.runAfterwards(context, std::move(call));
    else
        call();
}

void ProgressWindow::setAbort(bool value)
{
    m_abort = value;
    showAbortControl(!value);
    if (value) {
        m_activityIndicator->takeOff();
        return;
    }
    showCentred();
    m_activityIndicator->showOn(this, m_panelInfo->height(), m_progressBar->height());
}

QString ProgressWindow::title() const
{
    return windowTitle();
}

void ProgressWindow::setTitle(const QString& value)
{
    setWindowTitle(value);
}

QString ProgressWindow::info() const
{
    return m_panelInfo->text();
}

void ProgressWindow::setInfo(const QString& value)
{
    m_panelInfo->setText(value);
}

void ProgressWindow::setCount(qint64 value)
{
    m_maximum = value;
    movePosition(0);
}

bool ProgressWindow::indicatorShown() const
{
    return m_activityIndicator->parentWidget() == this && m_activityIndicator->isVisible();
}

int ProgressWindow::barValue() const
{
    return m_progressBar->value();
}

void ProgressWindow::compactProgress(const QString& _title, const QString& _info)
{
    m_compactTitle = _title;
    m_compactInfo = _info;
    setTitle(_title);
    setInfo(_info);
    startProgress();
}

void ProgressWindow::showWaiting(const QString& _title, const QString& _info)
{
    m_waiting = true;
    setTitle(_title);
    setInfo(_info);
    showCentred();
    m_activityIndicator->showOn(this, m_panelInfo->height(), m_progressBar->height());
}

void ProgressWindow::initProgress(const QString& _title, const QString& _info, qint64 _count)
{
    setTitle(_title);
    setInfo(_info);
    setCount(_count);
}

void ProgressWindow::startProgress()
{
    showCentred();
    setAbort(false);
}

void ProgressWindow::showCentred()
{
    if (isVisible())
        return;
    const QRect area = m_opener   ? m_opener->frameGeometry()
                       : screen() ? screen()->availableGeometry()
                                  : QRect();
    if (area.isValid())
        move(area.center() - rect().center());
    show();
}

void ProgressWindow::showAbortControl(bool shown)
{
    // Closing the window is its abort: the close button is there only while
    // a transfer runs that can be aborted.
    if (windowFlags().testFlag(Qt::WindowCloseButtonHint) == shown)
        return;
    const bool visible = isVisible();
    const QPoint position = pos();
    setWindowFlag(Qt::WindowCloseButtonHint, shown);
    if (visible) {
        move(position);
        show();
    }
}

bool ProgressWindow::abortControlShown() const
{
    return windowFlags().testFlag(Qt::WindowCloseButtonHint);
}

bool ProgressWindow::nextProgress(qint64 step)
{
    // A step that arrives with the bar already full is not a request to
    // stop: the data sent can be a little longer than the range, and the
    // transfer still has to wait for its reply. Only the user aborts.
    if (m_position < m_maximum)
        movePosition(m_position + step);
    processEventsThrottled();
    return !m_abort;
}

bool ProgressWindow::nextProgressPoint(qint64 point)
{
    if (m_position < m_maximum)
        movePosition(point);
    processEventsThrottled();
    return !m_abort;
}

void ProgressWindow::finishProgress()
{
    m_abort = true;
    close();
}

void ProgressWindow::workBeginEvent(WorkMode, qint64 workCountMax)
{
    initProgress(m_compactTitle, m_compactInfo, workCountMax);
    startProgress();
}

void ProgressWindow::workEvent(WorkMode, qint64 workCount)
{
    if (!nextProgressPoint(workCount))
        setAbort(true);
}

void ProgressWindow::workEndEvent(WorkMode)
{
    finishProgress();
}

void ProgressWindow::closeEvent(QCloseEvent* event)
{
    if (m_waiting) {
        event->ignore();
        return;
    }
    setAbort(true);
    event->accept();
}

void ProgressWindow::reject()
{
    // Escape closes the window like its close button, while that is shown.
    if (abortControlShown())
        close();
}

void ProgressWindow::movePosition(qint64 position)
{
    m_position = std::clamp<qint64>(position, 0, std::max<qint64>(m_maximum, 0));
    const double fraction = m_maximum > 0 ? double(m_position) / double(m_maximum) : 0.0;
    m_progressBar->setValue(int(fraction * BarSteps));
}

void ProgressWindow::processEventsThrottled()
{
    if (m_lastEvents.isValid() && m_lastEvents.elapsed() < ProcessEventsIntervalMs)
        return;
    m_lastEvents.restart();
    QApplication::processEvents();
}
