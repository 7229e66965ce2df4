#pragma once

#include <QByteArray>
#include <atomic>
#include <thread>

// A TCP relay on 127.0.0.1 in front of a server on the same host. It cuts a
// connection, without passing the bytes on, as soon as its client sends
// bytes containing Marker: the client then sees the server vanish in the
// middle of that request. Other connections are relayed untouched.
class CuttingProxy
{
public:
    CuttingProxy(quint16 serverPort, const QByteArray& marker);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    quint16 port() const { return m_port; }
    bool hasCut() const { return m_cut; }

private:
    void run();

    quint16 m_serverPort;
    QByteArray m_marker;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    std::thread m_thread;
};
