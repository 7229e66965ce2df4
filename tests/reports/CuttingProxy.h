#pragma once

#include <QByteArray>
#include <atomic>
#include <thread>

// A TCP relay on 127.0.0.1 in front of a server on the same host. It cuts a
// connection as soon as its client sends bytes containing Marker: before
// passing them on (the server never sees the request), right after passing
// them on (the server runs the request, perhaps for a while yet, and finds
// its client gone only when it replies), or after the server has begun its
// reply (the request was carried out, the client never learns it). The
// client sees the server vanish in the middle of that request. Other connections are relayed
// untouched. After a cut it can refuse new connections for a while, as a server that restarts
// behind its address, or a proxy failing over, does.
class CuttingProxy
{
public:
    enum class Cut
    {
        BeforeRequest,
        AfterRequest,
        AfterReply,
        // Passes the request on, then relays nothing more either way on
        // that connection and leaves it open, as a network that drops
        // silently does; it is closed only after StallMs.
        StallAfterRequest
    };
    static constexpr int StallMs = 15000;
    // times: how many connections are cut; -1 for every one that sends Marker.
    // refuseMs: how long new connections are refused after each cut; -1 until
    // stopRefusing().
    static constexpr int RefuseUntilStopped = -1;
    CuttingProxy(quint16 serverPort, const QByteArray& marker, Cut when = Cut::BeforeRequest,
                 int times = -1, int refuseMs = 0);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    quint16 port() const { return m_port; }
    bool hasCut() const { return m_cut; }
    // New connections are relayed again.
    void stopRefusing() { m_refuseUntil = 0; }

private:
    void run();
    void cut();
    bool refusing() const;

    quint16 m_serverPort;
    QByteArray m_marker;
    Cut m_when;
    int m_cutsLeft;
    int m_refuseMs;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    // Milliseconds of the steady clock until which connections are refused.
    std::atomic<qint64> m_refuseUntil{0};
    std::thread m_thread;
};
