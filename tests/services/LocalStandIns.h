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
        int Status = 200;
        QByteArray Body;
    };

    explicit LocalHttpStandIn(QList<Answer> answers);
    ~LocalHttpStandIn();
    LocalHttpStandIn(const LocalHttpStandIn&) = delete;
    LocalHttpStandIn& operator=(const LocalHttpStandIn&) = delete;

    QString BaseUrl() const; // "http://127.0.0.1:<port>/"
    QStringList Targets() const;

private:
    void Serve(QList<Answer> answers);

    int fListener = -1;
    quint16 fPort = 0;
    mutable std::mutex fLock;
    QStringList fTargets;
    std::thread fThread;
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

    QString Host() const; // "127.0.0.1:<port>"

private:
    int fSocket = -1;
    quint16 fPort = 0;
    std::thread fThread;
};
