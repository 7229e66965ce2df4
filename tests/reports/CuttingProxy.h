#pragma once

#include <QByteArray>
#include <atomic>
#include <thread>

// A TCP relay on 127.0.0.1 in front of a server on the same host. It cuts a
// connection as soon as its client sends bytes containing Marker: either
// before passing them on (the server never sees the request), or after the
// server has received them and begun its reply (the request was carried
// out, the client never learns it). The client sees the server vanish in
// the middle of that request. Other connections are relayed untouched.
class CuttingProxy
{
public:
    enum class Cut
    {
        BeforeRequest,
        AfterReply
    };
    // times: how many connections are cut; -1 for every one that sends Marker.
    CuttingProxy(quint16 serverPort, const QByteArray& marker, Cut when = Cut::BeforeRequest,
                 int times = -1);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    quint16 port() const { return m_port; }
    bool hasCut() const { return m_cut; }

private:
    void run();

    quint16 m_serverPort;
    QByteArray m_marker;
    Cut m_when;
    int m_cutsLeft;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    std::thread m_thread;
};
