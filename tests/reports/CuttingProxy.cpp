/*
 * Relays TCP connections between clients and a server on the loopback address and breaks a
 * connection once its client sends the marker. The constructor opens a listening socket on a port
 * the system picks and starts one thread, which stays in run() until the destructor raises the
 * stop flag and joins it. That thread owns the socket pairs and counts down the cuts left; the cut
 * flag and the refusal deadline are atomic because the test's own thread reads or resets them. A
 * pass of the loop polls the sockets, moves what arrived, then accepts at most one new connection.
 */
#include "CuttingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Port and address go in network byte order. Port 0 lets bind() pick a free port, which
// getsockname() then reports.
sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// send() may take only part of the bytes, so it is repeated for the rest. MSG_NOSIGNAL turns a
// write to a closed peer into an error return; without it SIGPIPE would end the test program.
bool sendAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Refuses a connection: a reset, as from a port nobody listens on.
void refuse(int client)
{
    // Lingering for zero seconds makes close() send a reset in place of the orderly end of a
    // connection.
    const linger reset{1, 0};
    ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(client);
}

} // namespace

CuttingProxy::CuttingProxy(quint16 serverPort, const QByteArray& marker, Cut when, int times,
                           int refuseMs)
    : m_serverPort(serverPort), m_marker(marker), m_when(when), m_cutsLeft(times),
      m_refuseMs(refuseMs)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the proxy cannot listen");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

CuttingProxy::~CuttingProxy()
{
    // The thread sees the flag within one poll timeout. The listener is closed after the join
    // because the thread polls and accepts on it until then.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

void CuttingProxy::cut()
{
    m_cut = true;
    // Zero leaves the deadline alone, 3000 sets it three seconds ahead, and a negative value sets
    // one that is not reached.
    if (m_refuseMs != 0)
        m_refuseUntil =
            m_refuseMs < 0 ? std::numeric_limits<qint64>::max() : steadyMs() + m_refuseMs;
}

bool CuttingProxy::refusing() const
{
    return steadyMs() < m_refuseUntil;
}

void CuttingProxy::run()
{
    struct Pair
    {
        int client;
        int server;
        bool cutOnReply = false;
        // Steady-clock milliseconds until which a stalled pair is kept
        // open without relaying; 0 for a pair that relays.
        qint64 stalledUntil = 0;
    };
    std::vector<Pair> pairs;
    const auto drop = [&pairs](size_t i) {
        ::close(pairs[i].client);
        ::close(pairs[i].server);
        pairs.erase(pairs.begin() + qsizetype(i));
    };
    while (!m_stop) {
        // The listener is entry 0 and pair i has entries 1 + 2i and 2 + 2i: pair 1 sits at 3 and
        // 4.
        std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
        for (const Pair& pair : pairs) {
            // poll() passes over a negative descriptor: a stalled pair is
            // never read.
            const bool stalled = pair.stalledUntil != 0;
            fds.push_back({stalled ? -1 : pair.client, POLLIN, 0});
            fds.push_back({stalled ? -1 : pair.server, POLLIN, 0});
        }
        for (size_t i = pairs.size(); i-- > 0;)
            if (pairs[i].stalledUntil != 0 && steadyMs() >= pairs[i].stalledUntil) {
                drop(i);
                // The pair's two entries go with it, or the later pairs would be matched with the
                // wrong results. For i = 1 this erases entries 3 and 4.
                fds.erase(fds.begin() + qsizetype(1 + 2 * i), fds.begin() + qsizetype(3 + 2 * i));
            }
        if (::poll(fds.data(), fds.size(), 50) <= 0)
            continue;
        // Pairs from the back, so that dropping one keeps the others' places.
        for (size_t i = pairs.size(); i-- > 0;) {
            const pollfd& client = fds[1 + 2 * i];
            const pollfd& server = fds[2 + 2 * i];
            for (const pollfd* from : {&client, &server}) {
                if (!(from->revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buffer[65536];
                const ssize_t got = ::recv(from->fd, buffer, sizeof buffer, 0);
                const bool fromClient = from == &client;
                // The first bytes of the reply are thrown away with the pair, so the client
                // receives none of it.
                if (got > 0 && !fromClient && pairs[i].cutOnReply) {
                    cut();
                    drop(i);
                    break;
                }
                // A count of -1 is not lowered and so does not run out; a positive count stops the
                // cuts at zero.
                if (got > 0 && fromClient && m_cutsLeft != 0 &&
                    QByteArray::fromRawData(buffer, got).contains(m_marker)) {
                    if (m_cutsLeft > 0)
                        --m_cutsLeft;
                    if (m_when == Cut::AfterRequest || m_when == Cut::StallAfterRequest)
                        sendAll(pairs[i].server, buffer, got);
                    if (m_when == Cut::StallAfterRequest) {
                        cut();
                        pairs[i].stalledUntil = steadyMs() + StallMs;
                        break;
                    }
                    if (m_when != Cut::AfterReply) {
                        cut();
                        drop(i);
                        break;
                    }
                    pairs[i].cutOnReply = true;
                }
                // A read of 0 bytes is the peer's orderly end and a negative one an error. Either
                // way both sockets are closed, so the other side notices too.
                const int to = fromClient ? pairs[i].server : pairs[i].client;
                if (got <= 0 || !sendAll(to, buffer, got)) {
                    drop(i);
                    break;
                }
            }
        }
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client >= 0 && refusing()) {
                refuse(client);
                continue;
            }
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in address = loopback(m_serverPort);
            if (client >= 0 && server >= 0 &&
                ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                pairs.push_back({client, server, false});
            else {
                ::close(client);
                ::close(server);
            }
        }
    }
    while (!pairs.empty())
        drop(pairs.size() - 1);
}
