#include "ServerWait.h"

#include "MessageTable.h"
#include "ProgressWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <exception>
#include <memory>

namespace {

// Most steps end within this; a window shown for them would only flicker.
constexpr int QuickStepMs = 150;
// How often the window says again how long the confirmation may take.
constexpr int TickMs = 250;

QString waitingText(const ServerWaitState& state)
{
    return state.confirming() ? messageText(msg::ConfirmingWithServer, {state.secondsLeft()})
                              : messageText(msg::WaitingForServer);
}

} // namespace

int ServerWaitState::secondsLeft() const
{
    const qint64 leftMs = QDeadlineTimer(m_confirmUntilMs.load()).remainingTime();
    return int((std::max<qint64>(leftMs, 0) + 999) / 1000);
}

ServerWorker::ServerWorker() = default;

ServerWorker::~ServerWorker()
{
    if (!m_thread)
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_ready.notify_one();
    m_thread->wait();
}

void ServerWorker::post(std::function<void()> work)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
    }
    if (!m_thread) {
        m_thread.reset(QThread::create([this] { serve(); }));
        m_thread->start();
    }
    m_ready.notify_one();
}

void ServerWorker::serve()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_ending || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        work();
    }
}

void runWaitingForServer(ServerWorker& worker,
                         const std::function<void(ServerWaitState& state)>& work)
{
    const auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    const bool showsWaiting = application && QThread::currentThread() == application->thread();
    ServerWaitState state;
    std::exception_ptr failure;
    QSemaphore done;
    // Told on this thread that the work ended; it takes what is still posted
    // to it along when this returns.
    QObject notifier;
    bool ended = false;
    QEventLoop* waiting = nullptr;
    worker.post([&] {
        try {
            work(state);
        } catch (...) {
            failure = std::current_exception();
        }
        if (showsWaiting)
            QMetaObject::invokeMethod(
                &notifier,
                [&] {
                    ended = true;
                    if (waiting)
                        waiting->quit();
                },
                Qt::QueuedConnection);
        // Last: after this, nothing of this call is touched on the worker.
        done.release();
    });
    // The work uses this frame: it is left only once the work has ended,
    // also when something thrown while events run unwinds it.
    bool workEnded = false;
    const auto awaitWork = qScopeGuard([&] {
        if (!workEnded)
            done.acquire();
    });
    if (showsWaiting && !(workEnded = done.tryAcquire(1, QuickStepMs))) {
        ProgressWindow window;
        window.showWaiting(messageText(msg::WaitingForServer), waitingText(state));
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &window,
                         [&] { window.setInfo(waitingText(state)); });
        tick.start(TickMs);
        waiting = &loop;
        if (!ended)
            loop.exec();
        waiting = nullptr;
    }
    if (!workEnded) {
        done.acquire();
        workEnded = true;
    }
    if (failure)
        std::rethrow_exception(failure);
}
