#pragma once

#include <QString>

// Marks that the program runs. Every running instance holds a shared lock on
// one file in the user's runtime folder; the first one to start finds nobody
// else holding it. The updater refuses to replace the program while any
// instance holds the lock. The folder also holds each instance's hand-over
// socket, so it is readable by its owner only.
class InstanceLock
{
public:
    enum class State
    {
        Created,        // no other instance held the lock
        AlreadyExisted, // another instance holds it; this one holds it too
        Failed          // the lock could not be taken; nothing is held
    };

    InstanceLock();
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return m_state; }

    // "<runtime folder>/Tessarin", created with mode 0700 when missing and
    // refused (empty text) when it belongs to another user or others may
    // enter it.
    static QString runtimeFolder();
    static QString lockFileName();
    // Whether some process holds the lock (the updater's test).
    static bool isHeldByAnyInstance();

private:
    int m_handle = -1;
    State m_state = State::Failed;
};
