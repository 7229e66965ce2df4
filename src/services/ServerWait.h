#pragma once

#include <QDeadlineTimer>
#include <atomic>
#include <functional>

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

// Runs work, which talks to the server only on connections it opens itself,
// on a thread of its own. Meanwhile the calling thread keeps handling events
// and, once the work takes longer than a round trip or two, shows what it
// waits for in a progress window: the other windows are locked while it
// exists (see ProgressWindow), and nothing cancels the work, whose outcome
// must be learnt. What work raises is raised here. Off the GUI thread (or
// without one) work simply runs in the calling thread.
void runWaitingForServer(const std::function<void(ServerWaitState& state)>& work);
