#pragma once

#include <QByteArray>
#include <atomic>
#include <thread>

// A TCP relay on 127.0.0.1 in front of a server on the same host. It cuts a
// connection, without passing the bytes on, as soon as its client sends
// bytes containing Marker: the client then sees the server vanish in the
// middle of that request. Other connections are relayed untouched.
class TCuttingProxy
{
public:
    TCuttingProxy(quint16 ServerPort, const QByteArray& Marker);
    ~TCuttingProxy();
    TCuttingProxy(const TCuttingProxy&) = delete;
    TCuttingProxy& operator=(const TCuttingProxy&) = delete;

    quint16 Port() const { return fPort; }
    bool HasCut() const { return fCut; }

private:
    void Run();

    quint16 fServerPort;
    QByteArray fMarker;
    int fListener = -1;
    quint16 fPort = 0;
    std::atomic<bool> fStop{false};
    std::atomic<bool> fCut{false};
    std::thread fThread;
};
