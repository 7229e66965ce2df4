#pragma once

#include "InstanceFrame.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;
class QLocalSocket;

// Hands a file from a second start of the program to an instance that is
// already running. Every running instance listens on its own local socket in
// the user's runtime folder (see InstanceLock) for one frame (InstanceFrame.h).
namespace InstanceChannel {

// A running instance that has not answered a probe by then counts as hung.
inline constexpr int ProbeTimeoutMs = 1000;

// The sockets of the other running instances, in name order.
QStringList runningInstanceSockets(const QString& folder);

// True when the instance behind socketName handled the probe within
// ProbeTimeoutMs (its answer is not looked at).
bool sendFileProbe(const QString& socketName, const QString& path);
// Waits as long as the receiver takes to handle the request; false when the
// connection failed or broke.
bool sendFileOpen(const QString& socketName, const QString& path);

// The path as the instances compare it: absolute, relative to the current
// folder; an empty path stays empty.
QString absolutePath(const QString& path);

// Offers path (made absolute) to the running instances in turn: the first
// one that answers the probe is told to open it and come to the front. True
// when the path was handed over.
bool handOverToRunningInstance(const QString& path);

} // namespace InstanceChannel

// The receiving side: listens for frames from processes of the same user and
// answers each with Handler's result.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<qint32(quint32 code, const QString& path)>;

    explicit InstanceServer(Handler handler, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens on this process's socket in Folder; false when it cannot.
    bool listen(const QString& folder);
    QString socketName() const;

private:
    void acceptConnections();
    void readRequest(QLocalSocket* socket);

    Handler m_handler;
    QLocalServer* m_server;
};
