#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <atomic>

class QThread;
class QTimer;

// Tells once the server database answers again, while a window waits for it
// to show what a step whose outcome could not be learnt has done. Each try
// opens a connection of its own, a clone of the given connection, on a
// thread of its own: the window stays responsive however long the server
// takes to refuse. The pause between tries grows.
class ServerWatch : public QObject
{
    Q_OBJECT
public:
    // The first pause, and the longest it grows to (doubling each time).
    static constexpr int FirstPauseMs = 1000;
    static constexpr int MaxPauseMs = 8000;
    // How long one try waits for the server: going, the watch waits for the
    // try under way.
    static constexpr int TryTimeoutSeconds = 2;

    explicit ServerWatch(QObject* parent = nullptr);
    ~ServerWatch() override;

    // Starts watching the server of connection (again); answered() ends it.
    void start(const QSqlDatabase& connection);
    bool watching() const { return m_watching; }

signals:
    void answered();

private:
    void tryOnce();
    void tryEnded();
    static bool answers(const QString& connectionName);

    QTimer* m_timer;
    QString m_connectionName;
    QThread* m_try = nullptr;
    std::atomic<bool> m_tryAnswered = false;
    int m_pauseMs = FirstPauseMs;
    bool m_watching = false;
};
