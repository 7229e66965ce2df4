/*
 * Passes a file path from a newly started process to a running one, over a local socket named
 * after the receiver's process id. The sender lists the socket files in the runtime folder, probes
 * them in name order and sends the open request to the first that replies. InstanceServer accepts
 * connections of the same user, collects bytes until a frame is complete, calls the handler and
 * returns its result as four bytes. A connection carries one frame and one reply, so the probe and
 * the open request use separate connections.
 */
#include "InstanceChannel.h"

#include "InstanceLock.h"
#include "widgets/TessarinApplication.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QtEndian>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace InstanceChannel {

namespace {

constexpr qsizetype ReplySize = 4;

// Has to give the same name as InstanceServer::listen and fit the pattern in
// runningInstanceSockets; process 4711 gets instance-4711.sock. Otherwise a process would not
// recognise its own socket in the list.
QString socketFileName(qint64 processId)
{
    return QStringLiteral("instance-%1.sock").arg(processId);
}

// Sends one frame and waits for the reply until the deadline.
bool sendFrame(const QString& socketName, quint32 code, const QString& path,
               QDeadlineTimer deadline)
{
    // One deadline covers all the waits: if connecting takes 300 of 1000 ms, 700 remain for
    // writing and reading. A Forever deadline gives a remaining time of -1, which Qt takes as no
    // limit.
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(deadline.remainingTime()))
        return false;
    socket.write(encodeFrame(code, path));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(deadline.remainingTime()))
            return false;
    }
    // The reply may arrive in pieces, so one readyRead is not enough. Its bytes are only counted,
    // not read.
    while (socket.bytesAvailable() < ReplySize) {
        if (!socket.waitForReadyRead(deadline.remainingTime()))
            return false;
    }
    return true;
}

} // namespace

QString absolutePath(const QString& path)
{
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

QStringList runningInstanceSockets(const QString& folder)
{
    const QString own = socketFileName(QCoreApplication::applicationPid());
    QStringList sockets;
    const QDir dir(folder);
    // Qt lists sockets only when QDir::System is given; with QDir::Files alone the list would miss
    // them.
    const QStringList names =
        dir.entryList({QStringLiteral("instance-*.sock")}, QDir::System | QDir::Files, QDir::Name);
    for (const QString& name : names) {
        if (name != own)
            sockets << dir.filePath(name);
    }
    return sockets;
}

bool sendFileProbe(const QString& socketName, const QString& path)
{
    return sendFrame(socketName, CodeProbe, path, QDeadlineTimer(ProbeTimeoutMs));
}

bool sendFileOpen(const QString& socketName, const QString& path)
{
    return sendFrame(socketName, CodeOpen, path, QDeadlineTimer(QDeadlineTimer::Forever));
}

bool handOverToRunningInstance(const QString& path)
{
    const QString folder = InstanceLock::runtimeFolder();
    if (folder.isEmpty())
        return false;
    // Resolved here because a relative path would mean another file in a receiver with a different
    // current folder.
    const QString absolute = absolutePath(path);
    for (const QString& socket : runningInstanceSockets(folder)) {
        // An instance that does not answer costs up to ProbeTimeoutMs, so two hung ones delay the
        // start by about two seconds.
        if (!sendFileProbe(socket, absolute))
            continue;
        sendFileOpen(socket, absolute);
        return true;
    }
    return false;
}

} // namespace InstanceChannel

namespace {

bool isSameUser(const QLocalSocket& socket)
{
    // The kernel supplies the peer's user id, so the sender cannot choose it in the frame. A
    // failed query counts as a different user.
    struct ucred peer = {};
    socklen_t size = sizeof(peer);
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) ==
               0 &&
           peer.uid == ::geteuid();
}

} // namespace

InstanceServer::InstanceServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString name =
        folder + QStringLiteral("/instance-%1.sock").arg(QCoreApplication::applicationPid());
    // A socket of an earlier process with the same id.
    QLocalServer::removeServer(name);
    // Takes effect when the socket is created, so it has to be set before listen.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    return m_server->listen(name);
}

QString InstanceServer::socketName() const
{
    return m_server->fullServerName();
}

void InstanceServer::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Connected before the user check, so that it is in place for a refused socket too.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isSameUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // Bytes that came before the connect above do not raise readyRead again, so they are read
        // here.
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void InstanceServer::readRequest(QLocalSocket* socket)
{
    // A frame may come in several parts. If 5 bytes arrive first, they wait in the socket's
    // "frame" property and are put before the next ones.
    auto bytes = socket->property("frame").toByteArray() + socket->readAll();
    InstanceChannel::Frame frame;
    switch (InstanceChannel::decodeFrame(bytes, frame)) {
    case InstanceChannel::FrameStatus::Incomplete:
        socket->setProperty("frame", bytes);
        return;
    case InstanceChannel::FrameStatus::Invalid:
        socket->abort();
        return;
    case InstanceChannel::FrameStatus::Complete:
        break;
    }
    // Stops further bytes from starting a second request while the handler runs. The deleteLater
    // connection stays, because its receiver is the socket itself.
    socket->disconnect(this);
    // If the handler or showException runs an event loop, the sender can hang up meanwhile, for
    // example after its probe timed out, and the socket is deleted.
    QPointer<QLocalSocket> guarded(socket);
    // Stays 0 when the handler throws an Exception; the sender still gets a reply and does not
    // wait on.
    qint32 result = 0;
    try {
        result = m_handler(frame.code, frame.path);
    } catch (const Exception& error) {
        showException(error);
    }
    if (!guarded)
        return;
    char reply[4];
    qToLittleEndian<qint32>(result, reply);
    guarded->write(reply, sizeof(reply));
    guarded->flush();
    // Qt closes the connection only after the pending reply bytes are written.
    guarded->disconnectFromServer();
}
