#include "PythonStandIn.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

TPythonStandIn::~TPythonStandIn()
{
    if (fProcess.state() == QProcess::NotRunning)
        return;
    fProcess.kill();
    fProcess.waitForFinished(3000);
}

void TPythonStandIn::Start(const QString& script, const QStringList& arguments)
{
    const QString path =
        qEnvironmentVariable("TESSARIN_SOURCE_DIR") + QStringLiteral("/tools/") + script;
    const QString ready = FilePath(QStringLiteral("port"));
    fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fProcess.start(QStringLiteral("/usr/bin/python3"),
                   QStringList{path} + arguments + QStringList{QStringLiteral("--ready"), ready});
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(ready) && !deadline.hasExpired() &&
           fProcess.state() != QProcess::NotRunning)
        QThread::msleep(20);
    QFile portFile(ready);
    if (!portFile.open(QIODevice::ReadOnly)) {
        fProblem = QStringLiteral("%1 did not start").arg(script);
        return;
    }
    fPort = portFile.readAll().trimmed().toUShort();
    fProblem.clear();
}

QString TPythonStandIn::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(fPort);
}
