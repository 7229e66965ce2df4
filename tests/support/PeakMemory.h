#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QFile>
#include <sys/resource.h>
#include <unistd.h>
#endif

// The most memory this process has held so far (its peak resident size), in
// bytes; 0 where the system does not tell. A test compares it before and
// after a call to show that the call kept its memory bounded.
inline qint64 peakMemoryBytes()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        return qint64(usage.ru_maxrss) * 1024; // kilobytes on Linux
#endif
    return 0;
}

// While it lives, the process may take at most growth bytes of address space
// more than it holds now: an allocation past that fails (std::bad_alloc)
// instead of taking the machine's memory, so that a test can run a call that
// must read only a bounded part of an endless source.
class MemoryGrowthLimit
{
public:
    explicit MemoryGrowthLimit(qint64 growth)
    {
#ifdef Q_OS_UNIX
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly) || getrlimit(RLIMIT_AS, &m_old) != 0)
            return;
        const qint64 held =
            statm.readLine().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
        rlimit limit = m_old;
        limit.rlim_cur = rlim_t(held + growth);
        m_set = held > 0 && (m_old.rlim_cur == RLIM_INFINITY || limit.rlim_cur < m_old.rlim_cur) &&
                setrlimit(RLIMIT_AS, &limit) == 0;
#else
        Q_UNUSED(growth);
#endif
    }
    ~MemoryGrowthLimit()
    {
#ifdef Q_OS_UNIX
        if (m_set)
            setrlimit(RLIMIT_AS, &m_old);
#endif
    }
    MemoryGrowthLimit(const MemoryGrowthLimit&) = delete;
    MemoryGrowthLimit& operator=(const MemoryGrowthLimit&) = delete;

private:
#ifdef Q_OS_UNIX
    rlimit m_old{};
    bool m_set = false;
#endif
};
