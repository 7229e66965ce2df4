#pragma once

#include <QObject>
#include <QSqlDatabase>

class QTimer;

// Tells once the server database answers again, while a window waits for it
// to show what a step whose outcome could not be learnt has done. Each try
// opens a connection of its own, with the address and account of the given
// connection, on a thread of its own: the window stays responsive however
// long the server takes to refuse. The pause between tries grows.
class ServerWatch : public QObject
{
    Q_OBJECT
public:
    // The first pause, and the longest it grows to (doubling each time).
    static constexpr int FirstPauseMs = 1000;
    static constexpr int MaxPauseMs = 8000;

    explicit ServerWatch(QObject* parent = nullptr);

    // Starts watching the server of connection (again); answered() ends it.
    void start(const QSqlDatabase& connection);
    bool watching() const { return m_watching; }

signals:
    void answered();

private:
    struct Address
    {
        QString host;
        int port = 0;
        QString user;
        QString password;
        QString database;
        QString options;
    };
    void tryOnce();
    static bool answers(const Address& address);

    QTimer* m_timer;
    Address m_address;
    int m_pauseMs = FirstPauseMs;
    bool m_watching = false;
};
