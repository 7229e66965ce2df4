/*
 * Moves the destruction of handed-over values off the calling thread. Callers push a shared_ptr
 * into one process-wide queue; a single worker waits on the condition variable, takes the queued
 * values as a batch and drops its references. The mutex guards the queue and the stop flag.
 */
#include "BackgroundRelease.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The thread starts with the first value handed over; at exit it frees what
// is still queued, then ends.
class Releaser
{
public:
    static Releaser& shared()
    {
        static Releaser releaser;
        return releaser;
    }

    void post(std::shared_ptr<void> held)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
            m_queue.push_back(std::move(held));
        }
        m_wake.notify_one();
    }

    ~Releaser()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    Releaser() = default;

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return; // stopping, and nothing is left
            std::vector<std::shared_ptr<void>> batch;
            // The swap empties the queue in one step, so the destructors behind clear() run with
            // the mutex released. Held through clear(), it would make a caller in post() wait for
            // the whole batch to be freed.
            batch.swap(m_queue);
            lock.unlock();
            batch.clear();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::shared_ptr<void>> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace

void releaseHeldInBackground(std::shared_ptr<void> held)
{
    Releaser::shared().post(std::move(held));
}
