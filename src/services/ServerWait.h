#pragma once

#include <QDeadlineTimer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

// What a step that waits on the server is doing, for the window that shows
// it: written by the step's thread, read by the window's.
class ServerWaitState
{
public:
    // From now on the step confirms its outcome with the server, at the
    // latest until deadline.
    void confirmUntil(const QDeadlineTimer& deadline) { m_confirmUntilMs = deadline.deadline(); }
    bool confirming() const { return m_confirmUntilMs.load() != NotConfirming; }
    // Whole seconds left for confirming, rounded up.
    int secondsLeft() const;

private:
    static constexpr qint64 NotConfirming = -1;
    std::atomic<qint64> m_confirmUntilMs{NotConfirming};
};

// One thread that runs the work handed to it, one piece after another, for
// as long as it exists: what the work keeps between pieces (a connection
// left open for the next step) is made, used and closed on that one thread.
class ServerWorker
{
public:
    ServerWorker();
    // Runs the work handed over so far, then ends the thread.
    ~ServerWorker();
    ServerWorker(const ServerWorker&) = delete;
    ServerWorker& operator=(const ServerWorker&) = delete;

    // Hands work over, which must not raise; the thread starts with the
    // first piece.
    void post(std::function<void()> work);
    bool started() const { return m_thread != nullptr; }

private:
    void serve();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_queue;
    bool m_ending = false;
    std::unique_ptr<QThread> m_thread;
};

// Runs work, which talks to the server only on connections of the worker's
// thread, on that thread. Meanwhile the calling thread keeps handling events
// and, once the work takes longer than a round trip or two, shows what it
// waits for in a progress window: the other windows are locked while it
// exists (see ProgressWindow), and nothing cancels the work, whose outcome
// must be learnt. What work raises is raised here. Off the GUI thread (or
// without one) the calling thread simply waits.
void runWaitingForServer(ServerWorker& worker,
                         const std::function<void(ServerWaitState& state)>& work);
