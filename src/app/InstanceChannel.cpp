/*
 * Lets one process pass a file path to another that is already running, over a local socket named
 * after the listener's process id. The sender lists the socket files, probes them in turn and
 * sends the open request to the first that replies. One connection carries one frame and one
 * four-byte reply. On the server, AcceptConnections admits peers of the same user, ReadRequest
 * collects bytes until DecodeFrame reports a whole frame, and the handler's result goes back.
 */
#include "InstanceChannel.h"

#include "InstanceLock.h"
#include "TessarinApplication.h"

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

constexpr qsizetype HeaderSize = 8;
constexpr qsizetype ReplySize = 4;
constexpr qsizetype MaxByteCount = 2 * (MaxPathLength + 1);

QString socketFileName(qint64 processId)
{
    return QStringLiteral("instance-%1.sock").arg(processId);
}

// The receiver may run in another working directory, where a relative path would mean another
// file.
QString absolutePath(const QString& path)
{
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

// Sends one frame and waits for the reply until the deadline.
bool sendFrame(const QString& socketName, quint32 code, const QString& path,
               QDeadlineTimer deadline)
{
    // One deadline covers connecting, writing and reading together. With Forever, remainingTime()
    // gives -1, which the wait calls take as no limit.
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(deadline.remainingTime()))
        return false;
    socket.write(EncodeFrame(code, path));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(deadline.remainingTime()))
            return false;
    }
    while (socket.bytesAvailable() < ReplySize) {
        if (!socket.waitForReadyRead(deadline.remainingTime()))
            return false;
    }
    return true;
}

} // namespace

// The layout is code, byte count and UTF-16 text, all little-endian. For the path ab the count is
// 2 * (2 + 1) = 6 and the frame 14 bytes; the terminator comes from the zero fill.
QByteArray EncodeFrame(quint32 Code, const QString& Path)
{
    const qsizetype byteCount = 2 * (Path.size() + 1);
    QByteArray frame(HeaderSize + byteCount, '\0');
    qToLittleEndian<quint32>(Code, frame.data());
    qToLittleEndian<quint32>(quint32(byteCount), frame.data() + 4);
    qToLittleEndian<char16_t>(Path.utf16(), Path.size(), frame.data() + HeaderSize);
    return frame;
}

// The bytes must match the announced length exactly: fewer are Incomplete, more are Invalid. Frame
// is written only for Complete.
TFrameStatus DecodeFrame(const QByteArray& Bytes, TFrame& Frame)
{
    if (Bytes.size() < HeaderSize)
        return TFrameStatus::Incomplete;
    const quint32 byteCount = qFromLittleEndian<quint32>(Bytes.constData() + 4);
    // Tested before the length, so that an impossible count is refused at once instead of waiting
    // for its bytes. A nonzero even count also means at least one character, which text.back()
    // needs.
    if (byteCount == 0 || byteCount % 2 != 0 || byteCount > MaxByteCount)
        return TFrameStatus::Invalid;
    if (Bytes.size() < HeaderSize + qsizetype(byteCount))
        return TFrameStatus::Incomplete;
    if (Bytes.size() > HeaderSize + qsizetype(byteCount))
        return TFrameStatus::Invalid;
    const qsizetype characters = byteCount / 2;
    QString text(characters, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(Bytes.constData() + HeaderSize, characters, text.data());
    if (text.back() != QChar(0))
        return TFrameStatus::Invalid;
    Frame.Code = qFromLittleEndian<quint32>(Bytes.constData());
    // The text ends at its first terminating character.
    Frame.Path = text.left(text.indexOf(QChar(0)));
    return TFrameStatus::Complete;
}

QStringList RunningInstanceSockets(const QString& Folder)
{
    const QString own = socketFileName(QCoreApplication::applicationPid());
    QStringList sockets;
    const QDir folder(Folder);
    // On Unix, QDir lists sockets only with the System filter.
    const QStringList names = folder.entryList({QStringLiteral("instance-*.sock")},
                                               QDir::System | QDir::Files, QDir::Name);
    for (const QString& name : names) {
        if (name != own)
            sockets << folder.filePath(name);
    }
    return sockets;
}

bool SendFileProbe(const QString& SocketName, const QString& Path)
{
    return sendFrame(SocketName, CodeProbe, Path, QDeadlineTimer(ProbeTimeoutMs));
}

bool SendFileOpen(const QString& SocketName, const QString& Path)
{
    return sendFrame(SocketName, CodeOpen, Path, QDeadlineTimer(QDeadlineTimer::Forever));
}

// The probe has a time limit, so a socket file without a listener or an instance that does not
// answer is passed over. The open request has none, since the server replies only after its
// handler is done.
bool HandOverToRunningInstance(const QString& Path)
{
    const QString folder = TInstanceLock::RuntimeFolder();
    if (folder.isEmpty())
        return false;
    const QString path = absolutePath(Path);
    for (const QString& socket : RunningInstanceSockets(folder)) {
        if (!SendFileProbe(socket, path))
            continue;
        SendFileOpen(socket, path);
        return true;
    }
    return false;
}

} // namespace InstanceChannel

namespace {

// A failed query of the peer's user id counts as another user.
bool isSameUser(const QLocalSocket& socket)
{
    struct ucred peer = {};
    socklen_t size = sizeof(peer);
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) ==
               0 &&
           peer.uid == ::geteuid();
}

} // namespace

TInstanceServer::TInstanceServer(THandler Handler, QObject* parent)
    : QObject(parent), fHandler(std::move(Handler)), fServer(new QLocalServer(this))
{
    connect(fServer, &QLocalServer::newConnection, this, &TInstanceServer::AcceptConnections);
}

TInstanceServer::~TInstanceServer() = default;

bool TInstanceServer::Listen(const QString& Folder)
{
    if (Folder.isEmpty())
        return false;
    // Has to match the pattern used by RunningInstanceSockets, or other instances would not find
    // this one.
    const QString name =
        Folder + QStringLiteral("/instance-%1.sock").arg(QCoreApplication::applicationPid());
    // A socket of an earlier process with the same id.
    QLocalServer::removeServer(name);
    fServer->setSocketOptions(QLocalServer::UserAccessOption);
    return fServer->listen(name);
}

QString TInstanceServer::SocketName() const
{
    return fServer->fullServerName();
}

void TInstanceServer::AcceptConnections()
{
    while (QLocalSocket* socket = fServer->nextPendingConnection()) {
        // Connected before the user test, so that an aborted socket is deleted too.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isSameUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
        // Data that arrived before readyRead was connected may bring no further signal, so it is
        // read at once.
        if (socket->bytesAvailable() > 0)
            ReadRequest(socket);
    }
}

void TInstanceServer::ReadRequest(QLocalSocket* Socket)
{
    auto bytes = Socket->property("frame").toByteArray() + Socket->readAll();
    InstanceChannel::TFrame frame;
    switch (InstanceChannel::DecodeFrame(bytes, frame)) {
    case InstanceChannel::TFrameStatus::Incomplete:
        // The partial frame stays on the socket itself; the next call puts it in front of the new
        // bytes.
        Socket->setProperty("frame", bytes);
        return;
    case InstanceChannel::TFrameStatus::Invalid:
        Socket->abort();
        return;
    case InstanceChannel::TFrameStatus::Complete:
        break;
    }
    // Ends further ReadRequest calls for this socket. The deleteLater connection stays, as its
    // receiver is the socket, not this server.
    Socket->disconnect(this);
    // If the handler or the error display runs an event loop, a client hanging up can delete the
    // socket meanwhile; the pointer then turns null.
    QPointer<QLocalSocket> socket(Socket);
    // Stays 0 when the handler throws an Exception; the reply is still sent, so a client waiting
    // without a limit is released.
    qint32 result = 0;
    try {
        result = fHandler(frame.Code, frame.Path);
    } catch (const Exception& error) {
        ShowException(error);
    }
    if (!socket)
        return;
    char reply[4];
    qToLittleEndian<qint32>(result, reply);
    socket->write(reply, sizeof(reply));
    socket->flush();
    socket->disconnectFromServer();
}
