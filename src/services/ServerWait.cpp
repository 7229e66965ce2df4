#include "ServerWait.h"

#include "MessageTable.h"
#include "ProgressWindow.h"

#include <QApplication>
#include <QEventLoop>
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

void runWaitingForServer(const std::function<void(ServerWaitState& state)>& work)
{
    ServerWaitState state;
    const auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application || QThread::currentThread() != application->thread()) {
        work(state);
        return;
    }
    std::exception_ptr failure;
    const std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work(state);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    thread->start();
    if (!thread->wait(QDeadlineTimer(QuickStepMs))) {
        ProgressWindow window;
        window.showWaiting(messageText(msg::WaitingForServer), waitingText(state));
        QEventLoop loop;
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &window,
                         [&] { window.setInfo(waitingText(state)); });
        tick.start(TickMs);
        if (!thread->isFinished())
            loop.exec();
        thread->wait();
    }
    if (failure)
        std::rethrow_exception(failure);
}
