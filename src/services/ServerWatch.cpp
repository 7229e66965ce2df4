#include "ServerWatch.h"

#include <QThread>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <memory>

ServerWatch::ServerWatch(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ServerWatch::tryOnce);
}

void ServerWatch::start(const QSqlDatabase& connection)
{
    m_address = {connection.hostName(), connection.port(),         connection.userName(),
                 connection.password(), connection.databaseName(), connection.connectOptions()};
    m_pauseMs = FirstPauseMs;
    m_watching = true;
    m_timer->start(m_pauseMs);
}

void ServerWatch::tryOnce()
{
    // The thread owns copies of what it needs: the watch may be gone when
    // the try ends.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    QThread* thread =
        QThread::create([address = m_address, answered] { *answered = answers(address); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, answered] {
        if (!m_watching)
            return;
        if (*answered) {
            m_watching = false;
            emit this->answered();
            return;
        }
        m_pauseMs = std::min(2 * m_pauseMs, MaxPauseMs);
        m_timer->start(m_pauseMs);
    });
    thread->start();
}

bool ServerWatch::answers(const Address& address)
{
    const QString name = QStringLiteral("TessarinServerWatch") + QUuid::createUuid().toString();
    bool opened = false;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        probe.setHostName(address.host);
        probe.setPort(address.port);
        probe.setUserName(address.user);
        probe.setPassword(address.password);
        probe.setDatabaseName(address.database);
        probe.setConnectOptions(address.options);
        opened = probe.open();
        probe.close();
    }
    QSqlDatabase::removeDatabase(name);
    return opened;
}
