/*
 * Answers HTTP and SNTP requests on loopback sockets from background threads, so a blocking client
 * can run in the same process. Each constructor binds its socket before it starts the thread, so
 * the port is known once construction returns. The HTTP side works through its answers one
 * connection at a time and records the request targets under a mutex that the reader shares. The
 * SNTP side handles a single datagram. Both destructors wake a waiting thread, join it and only
 * then close the socket.
 */
#include "LocalStandIns.h"

#include <QtEndian>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Limit in milliseconds for one wait, so a client that never connects or falls silent cannot hold
// a server thread for good.
constexpr int WaitMs = 10000;

int boundSocket(int type, quint16& port)
{
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The port was bound as zero, which lets the system pick a free one; getsockname reads back
    // which.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// A hang-up also counts as readable: true means the next accept or recv will not block, not that
// bytes arrived.
bool readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, WaitMs) == 1;
}

} // namespace

LocalHttpStandIn::LocalHttpStandIn(QList<Answer> answers)
{
    m_listener = boundSocket(SOCK_STREAM, m_port);
    ::listen(m_listener, 8);
    m_thread = std::thread(&LocalHttpStandIn::serve, this, std::move(answers));
}

LocalHttpStandIn::~LocalHttpStandIn()
{
    ::shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    ::close(m_listener);
}

QString LocalHttpStandIn::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

QStringList LocalHttpStandIn::targets() const
{
    std::lock_guard guard(m_lock);
    return m_targets;
}

void LocalHttpStandIn::serve(QList<Answer> answers)
{
    for (const Answer& answer : answers) {
        if (!readable(m_listener))
            return;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n") && readable(client)) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, n);
        }
        // "GET /a?b HTTP/1.1" splits into three parts and part 1 is "/a?b". A malformed line
        // records an empty target, since value() tolerates a missing index.
        const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
        {
            std::lock_guard guard(m_lock);
            m_targets << QString::fromLatin1(requestLine.value(1));
        }
        const QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) +
                                 " Stand-in\r\nContent-Type: text/html\r\nContent-Length: " +
                                 QByteArray::number(answer.body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + answer.body;
        ::send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
        ::close(client);
    }
}

LocalSntpStandIn::LocalSntpStandIn(quint32 seconds, quint32 fraction)
{
    m_socket = boundSocket(SOCK_DGRAM, m_port);
    m_thread = std::thread([this, seconds, fraction] {
        if (!readable(m_socket))
            return;
        char query[128];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        // An SNTP message has at least 48 bytes. Anything shorter, such as the destructor's
        // one-byte datagram, ends the thread without a reply.
        if (::recvfrom(m_socket, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from),
                       &length) < 48)
            return;
        unsigned char reply[48] = {};
        reply[0] = 0x1C; // no leap warning, version 3, server
        reply[1] = 1;    // stratum
        // The transmit timestamp fills bytes 40 to 47: whole seconds first, then the fraction,
        // both big-endian.
        qToBigEndian(seconds, reply + 40);
        qToBigEndian(fraction, reply + 44);
        ::sendto(m_socket, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), length);
    });
}

LocalSntpStandIn::~LocalSntpStandIn()
{
    // A short datagram wakes a server still waiting for its query.
    const int waker = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_port);
    ::sendto(waker, "x", 1, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(waker);
    m_thread.join();
    ::close(m_socket);
}

QString LocalSntpStandIn::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}
