/*
 * Starts a script from the source tree's tools folder, polls for the file in which it reports its
 * port, and builds the base address from that port. The destructor ends the process.
 */
#include "PythonStandIn.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

PythonStandIn::~PythonStandIn()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The process is ended here, before the members, and with them its temporary folder, are
    // destroyed.
    m_process.kill();
    m_process.waitForFinished(3000);
}

void PythonStandIn::start(const QString& script, const QStringList& arguments)
{
    const QString path =
        qEnvironmentVariable("TESSARIN_SOURCE_DIR") + QStringLiteral("/tools/") + script;
    const QString ready = filePath(QStringLiteral("port"));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{path} + arguments + QStringList{QStringLiteral("--ready"), ready});
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(ready) && !deadline.hasExpired() &&
           m_process.state() != QProcess::NotRunning)
        QThread::msleep(20);
    // Whatever ended the wait, a readable port file is what counts as started.
    QFile portFile(ready);
    if (!portFile.open(QIODevice::ReadOnly)) {
        m_problem = QStringLiteral("%1 did not start").arg(script);
        return;
    }
    m_port = portFile.readAll().trimmed().toUShort();
    m_problem.clear();
}

QString PythonStandIn::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}
