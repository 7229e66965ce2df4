#include "ServerWatch.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <utility>

ServerWatch::ServerWatch(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ServerWatch::tryOnce);
}

ServerWatch::~ServerWatch()
{
    // A try left running could still be in the database driver when the
    // program ends and unloads it.
    if (m_try) {
        m_try->wait();
        delete m_try;
    }
}

void ServerWatch::start(const QSqlDatabase& connection)
{
    m_server = ConnectionSettings::of(connection);
    m_pauseMs = FirstPauseMs;
    m_watching = true;
    if (!m_try)
        m_timer->start(m_pauseMs);
}

void ServerWatch::tryOnce()
{
    m_try = QThread::create([this, server = m_server] { m_tryAnswered = answers(server); });
    connect(m_try, &QThread::finished, this, &ServerWatch::tryEnded);
    m_try->start();
}

void ServerWatch::tryEnded()
{
    m_try->wait();
    delete std::exchange(m_try, nullptr);
    if (!m_watching)
        return;
    if (m_tryAnswered) {
        m_watching = false;
        emit answered();
        return;
    }
    m_pauseMs = std::min(2 * m_pauseMs, MaxPauseMs);
    m_timer->start(m_pauseMs);
}

bool ServerWatch::answers(const ConnectionSettings& server)
{
    // The next try comes soon; a long one would hold whoever waits for it.
    // Some client libraries bound the login by the connect time-out, others
    // by the read time-out; the statements that set up the session after it
    // are bound by the read and write time-outs alone.
    try {
        OwnConnection probe(server, timeoutOptions(TryTimeoutSeconds));
        // A cluster node that is not ready takes logins and refuses every
        // statement on the data: only a read of it counts as an answer.
        return QSqlQuery(probe.connection())
            .exec(QStringLiteral("SELECT 1 FROM TQ_requests LIMIT 1"));
    } catch (const DatabaseError&) {
        return false;
    }
}
