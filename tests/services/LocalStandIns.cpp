#include "LocalStandIns.h"

#include <QtEndian>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int WaitMs = 10000;

int BoundSocket(int type, quint16& port)
{
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

bool Readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, WaitMs) == 1;
}

} // namespace

LocalHttpStandIn::LocalHttpStandIn(QList<Answer> answers)
{
    fListener = BoundSocket(SOCK_STREAM, fPort);
    ::listen(fListener, 8);
    fThread = std::thread(&LocalHttpStandIn::Serve, this, std::move(answers));
}

LocalHttpStandIn::~LocalHttpStandIn()
{
    ::shutdown(fListener, SHUT_RDWR);
    fThread.join();
    ::close(fListener);
}

QString LocalHttpStandIn::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(fPort);
}

QStringList LocalHttpStandIn::Targets() const
{
    std::lock_guard guard(fLock);
    return fTargets;
}

void LocalHttpStandIn::Serve(QList<Answer> answers)
{
    for (const Answer& answer : answers) {
        if (!Readable(fListener))
            return;
        const int client = ::accept(fListener, nullptr, nullptr);
        if (client < 0)
            return;
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n") && Readable(client)) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, n);
        }
        const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
        {
            std::lock_guard guard(fLock);
            fTargets << QString::fromLatin1(requestLine.value(1));
        }
        const QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.Status) +
                                 " Stand-in\r\nContent-Type: text/html\r\nContent-Length: " +
                                 QByteArray::number(answer.Body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + answer.Body;
        ::send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
        ::close(client);
    }
}

LocalSntpStandIn::LocalSntpStandIn(quint32 seconds, quint32 fraction)
{
    fSocket = BoundSocket(SOCK_DGRAM, fPort);
    fThread = std::thread([this, seconds, fraction] {
        if (!Readable(fSocket))
            return;
        char query[128];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        if (::recvfrom(fSocket, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from),
                       &length) < 48)
            return;
        unsigned char reply[48] = {};
        reply[0] = 0x1C; // no leap warning, version 3, server
        reply[1] = 1;    // stratum
        qToBigEndian(seconds, reply + 40);
        qToBigEndian(fraction, reply + 44);
        ::sendto(fSocket, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), length);
    });
}

LocalSntpStandIn::~LocalSntpStandIn()
{
    // A short datagram wakes a server still waiting for its query.
    const int waker = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(fPort);
    ::sendto(waker, "x", 1, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(waker);
    fThread.join();
    ::close(fSocket);
}

QString LocalSntpStandIn::Host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(fPort);
}
