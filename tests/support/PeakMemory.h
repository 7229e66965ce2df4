#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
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
