#pragma once

#include "ServerStatements.h"

#include <QObject>
#include <QString>
#include <atomic>

class QSqlDatabase;
class QThread;
class QTimer;

// Tells once the server database answers again, while a window waits for it
// to show what a step whose outcome could not be learnt has done. Each try
// opens a connection of its own to the server of the given connection and
// reads from the data, on a thread of its own: the window stays responsive however long the server
// takes to refuse. The pause between tries grows.
class ServerWatch : public QObject
{
    Q_OBJECT
public:
    // The first pause, and the longest it grows to (doubling each time).
    static constexpr int FirstPauseMs = 1000;
    static constexpr int MaxPauseMs = 8000;
    // How long a try waits for the server to take it and log it in, and for
    // each answer after: going, the watch waits for the try under way.
    static constexpr int TryTimeoutSeconds = 2;

    explicit ServerWatch(QObject* parent = nullptr);
    ~ServerWatch() override;

    // Starts watching the server of connection (again), as the connection is
    // set now; answered() ends it.
    void start(const QSqlDatabase& connection);
    bool watching() const { return m_watching; }

signals:
    void answered();

private:
    void tryOnce();
    void tryEnded();
    static bool answers(const ConnectionSettings& server);

    QTimer* m_timer;
    // Where a try logs in. Taken from the watched connection on the thread
    // that owns it: that thread may set the connection anew while a try runs.
    ConnectionSettings m_server;
    QThread* m_try = nullptr;
    std::atomic<bool> m_tryAnswered = false;
    int m_pauseMs = FirstPauseMs;
    bool m_watching = false;
};
