#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <mutex>
#include <thread>

// A web server on 127.0.0.1 that answers a fixed list of requests, one per
// connection, on its own thread (the client under test blocks the test's
// thread). It records the target of every request ("/path?query").
class LocalHttpStandIn
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
    };

    explicit LocalHttpStandIn(QList<Answer> answers);
    ~LocalHttpStandIn();
    LocalHttpStandIn(const LocalHttpStandIn&) = delete;
    LocalHttpStandIn& operator=(const LocalHttpStandIn&) = delete;

    QString baseUrl() const; // "http://127.0.0.1:<port>/"
    QStringList targets() const;

private:
    void serve(QList<Answer> answers);

    int m_listener = -1;
    quint16 m_port = 0;
    mutable std::mutex m_lock;
    QStringList m_targets;
    std::thread m_thread;
};

// A network time server on 127.0.0.1 that answers one query with a fixed
// transmit time, on its own thread.
class LocalSntpStandIn
{
public:
    LocalSntpStandIn(quint32 seconds, quint32 fraction);
    ~LocalSntpStandIn();
    LocalSntpStandIn(const LocalSntpStandIn&) = delete;
    LocalSntpStandIn& operator=(const LocalSntpStandIn&) = delete;

    QString host() const; // "127.0.0.1:<port>"

private:
    int m_socket = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};
