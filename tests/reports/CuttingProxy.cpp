#include "CuttingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace {

sockaddr_in Loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool SendAll(int fd, const char* data, ssize_t size)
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

} // namespace

TCuttingProxy::TCuttingProxy(quint16 ServerPort, const QByteArray& Marker)
    : fServerPort(ServerPort), fMarker(Marker)
{
    fListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (fListener < 0 || ::bind(fListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fListener, 16) != 0 ||
        ::getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the proxy cannot listen");
    fPort = ntohs(address.sin_port);
    fThread = std::thread([this] { Run(); });
}

TCuttingProxy::~TCuttingProxy()
{
    fStop = true;
    fThread.join();
    ::close(fListener);
}

void TCuttingProxy::Run()
{
    struct TPair
    {
        int Client;
        int Server;
    };
    std::vector<TPair> pairs;
    const auto drop = [&pairs](size_t i) {
        ::close(pairs[i].Client);
        ::close(pairs[i].Server);
        pairs.erase(pairs.begin() + qsizetype(i));
    };
    while (!fStop) {
        std::vector<pollfd> fds{{fListener, POLLIN, 0}};
        for (const TPair& pair : pairs) {
            fds.push_back({pair.Client, POLLIN, 0});
            fds.push_back({pair.Server, POLLIN, 0});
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
                if (got > 0 && fromClient &&
                    QByteArray::fromRawData(buffer, got).contains(fMarker)) {
                    fCut = true;
                    drop(i);
                    break;
                }
                const int to = fromClient ? pairs[i].Server : pairs[i].Client;
                if (got <= 0 || !SendAll(to, buffer, got)) {
                    drop(i);
                    break;
                }
            }
        }
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(fListener, nullptr, nullptr);
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in address = Loopback(fServerPort);
            if (client >= 0 && server >= 0 &&
                ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                pairs.push_back({client, server});
            else {
                ::close(client);
                ::close(server);
            }
        }
    }
    while (!pairs.empty())
        drop(pairs.size() - 1);
}
