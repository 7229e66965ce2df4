// The server watch against a server that takes the connection and then
// stalls: a try ends within its bound, so a window that goes while one is
// under way is not held beyond it, and a try logs in where the watched
// connection pointed when the watch started, whatever it is set to later.
#include "ServerWatch.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSqlDatabase>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A MySQL server on 127.0.0.1 that accepts connections and then keeps its
// clients waiting: for its greeting, for the answer to their login, or, once
// they are logged in, for the answer to their first command. It lets a
// connection go after HoldMs, so that a client without bounds fails a test
// instead of hanging it.
class StallingServer
{
public:
    enum class Stall
    {
        BeforeGreeting,
        InLogin,
        AfterLogin
    };
    static constexpr int HoldMs = 20000;

    explicit StallingServer(Stall stall) : m_stall(stall)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            qFatal("the stalling server cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~StallingServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    StallingServer(const StallingServer&) = delete;
    StallingServer& operator=(const StallingServer&) = delete;

    quint16 port() const { return m_port; }
    int accepted() const { return m_accepted; }
    // A client waits for the answer the server holds back.
    bool stalled() const { return m_stalled; }
    // What clients sent: their login packets.
    QByteArray received() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_received;
    }

private:
    // A protocol 10 greeting offering mysql_native_password, without TLS.
    static QByteArray greeting()
    {
        QByteArray payload;
        payload += '\x0a';
        payload += QByteArrayLiteral("5.5.5-10.11.0-stalling");
        payload += '\0';
        payload += QByteArray("\x01\x00\x00\x00", 4); // connection id
        payload += QByteArrayLiteral("abcdefgh");     // scramble, first part
        payload += '\0';
        // Long password, connect with database, protocol 4.1, secure
        // connection; charset utf8; autocommit; plugin authentication.
        payload += QByteArray("\x09\x82\x21\x02\x00\x08\x00", 7);
        payload += char(21); // length of the whole scramble
        payload += QByteArray(10, '\0');
        payload += QByteArrayLiteral("ijklmnopqrst");
        payload += '\0';
        payload += QByteArrayLiteral("mysql_native_password");
        payload += '\0';
        const auto size = quint32(payload.size());
        const char header[4] = {char(size & 0xff), char((size >> 8) & 0xff),
                                char((size >> 16) & 0xff), 0};
        return QByteArray(header, 4) + payload;
    }

    // The answer to a login: OK, nothing changed, autocommit on.
    static QByteArray loggedIn()
    {
        return QByteArray("\x07\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00", 11);
    }

    static void send(int fd, const QByteArray& bytes)
    {
        ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }

    void run()
    {
        using Clock = std::chrono::steady_clock;
        struct Client
        {
            int fd;
            Clock::time_point since;
            bool loggedIn = false;
        };
        std::vector<Client> clients;
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
            for (const Client& client : clients)
                fds.push_back({client.fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 50);
            for (size_t i = clients.size(); i-- > 0;) {
                bool gone = Clock::now() - clients[i].since > std::chrono::milliseconds(HoldMs);
                if (fds[1 + i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    char buffer[4096];
                    const ssize_t got = ::recv(clients[i].fd, buffer, sizeof buffer, 0);
                    if (got > 0) {
                        const QMutexLocker lock(&m_mutex);
                        m_received.append(buffer, got);
                    }
                    if (got > 0 && m_stall == Stall::AfterLogin && !clients[i].loggedIn) {
                        send(clients[i].fd, loggedIn());
                        clients[i].loggedIn = true;
                    } else if (got > 0) {
                        m_stalled = true;
                    }
                    gone = gone || got <= 0;
                }
                if (gone) {
                    ::close(clients[i].fd);
                    clients.erase(clients.begin() + qsizetype(i));
                }
            }
            if (fds[0].revents & POLLIN) {
                const int fd = ::accept(m_listener, nullptr, nullptr);
                if (fd < 0)
                    continue;
                clients.push_back({fd, Clock::now()});
                if (m_stall == Stall::BeforeGreeting)
                    m_stalled = true;
                else
                    send(fd, greeting());
                ++m_accepted;
            }
        }
        for (const Client& client : clients)
            ::close(client.fd);
    }

    Stall m_stall;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::atomic<bool> m_stalled{false};
    mutable QMutex m_mutex;
    QByteArray m_received;
    std::thread m_thread;
};

const QString WatchedName = QStringLiteral("watched");

} // namespace

class TestServerWatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void goingWaitsOnlyForTheTry_data();
    void goingWaitsOnlyForTheTry();
    void triesWhereTheConnectionPointedAtStart();

private:
    QSqlDatabase m_watched;
};

void TestServerWatch::init()
{
    m_watched = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), WatchedName);
    m_watched.setHostName(QStringLiteral("127.0.0.1"));
    m_watched.setUserName(QStringLiteral("watcher"));
    m_watched.setPassword(QStringLiteral("secret"));
    m_watched.setDatabaseName(QStringLiteral("watched_db"));
}

void TestServerWatch::cleanup()
{
    m_watched = QSqlDatabase();
    QSqlDatabase::removeDatabase(WatchedName);
}

void TestServerWatch::goingWaitsOnlyForTheTry_data()
{
    QTest::addColumn<StallingServer::Stall>("stall");
    QTest::newRow("silent after accepting") << StallingServer::Stall::BeforeGreeting;
    QTest::newRow("stalls in the login") << StallingServer::Stall::InLogin;
    QTest::newRow("stalls after the login") << StallingServer::Stall::AfterLogin;
}

void TestServerWatch::goingWaitsOnlyForTheTry()
{
    QFETCH(StallingServer::Stall, stall);
    StallingServer server(stall);
    m_watched.setPort(server.port());
    auto watch = std::make_unique<ServerWatch>();
    watch->start(m_watched);
    QTRY_VERIFY(server.stalled());
    // From here on the try waits for one answer at most.
    QElapsedTimer going;
    going.start();
    watch.reset();
    const qint64 bound = ServerWatch::TryTimeoutSeconds * 1000 + 1000;
    QVERIFY2(going.elapsed() < bound, qPrintable(QString::number(going.elapsed())));
}

void TestServerWatch::triesWhereTheConnectionPointedAtStart()
{
    StallingServer first(StallingServer::Stall::InLogin);
    StallingServer second(StallingServer::Stall::InLogin);
    m_watched.setPort(first.port());
    ServerWatch watch;
    watch.start(m_watched);
    // The data module sets its connection anew for its next step.
    m_watched.setPort(second.port());
    m_watched.setUserName(QStringLiteral("other"));
    m_watched.setDatabaseName(QStringLiteral("other_db"));
    QTRY_VERIFY(first.received().contains("watched_db"));
    QVERIFY(first.received().contains("watcher"));
    QCOMPARE(second.accepted(), 0);
}

QTEST_GUILESS_MAIN(TestServerWatch)
#include "tst_serverwatch.moc"
