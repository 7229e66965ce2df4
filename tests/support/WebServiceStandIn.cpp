#include "WebServiceStandIn.h"

#include "ServiceEnv.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

TWebServiceStandIn::TWebServiceStandIn()
{
    const QString databaseEnv = TestStateFolder() + QStringLiteral("/mariadb.env");
    if (!QFile::exists(databaseEnv)) {
        fProblem = QStringLiteral("The MariaDB fixture did not run");
        return;
    }
    const QString script = qEnvironmentVariable("TESSARIN_SOURCE_DIR") +
                           QStringLiteral("/tools/exam_service_standin.py");
    const QString ready = fFolder.filePath(QStringLiteral("port"));
    WriteControl();
    fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fProcess.start(QStringLiteral("/usr/bin/python3"),
                   {script, QStringLiteral("--database-env"), databaseEnv,
                    QStringLiteral("--store"), fFolder.filePath(QStringLiteral("store")),
                    QStringLiteral("--log"), fFolder.filePath(QStringLiteral("requests.log")),
                    QStringLiteral("--control"), fFolder.filePath(QStringLiteral("control.json")),
                    QStringLiteral("--ready"), ready});
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(ready) && !deadline.hasExpired() &&
           fProcess.state() != QProcess::NotRunning)
        QThread::msleep(20);
    QFile portFile(ready);
    if (!portFile.open(QIODevice::ReadOnly)) {
        fProblem = QStringLiteral("The web service stand-in did not start");
        return;
    }
    fPort = portFile.readAll().trimmed().toUShort();
    qputenv("TESSARIN_WEB_SERVICE_URL", BaseUrl().toUtf8());
}

TWebServiceStandIn::~TWebServiceStandIn()
{
    qunsetenv("TESSARIN_WEB_SERVICE_URL");
    fProcess.kill();
    fProcess.waitForFinished(3000);
}

QString TWebServiceStandIn::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(fPort);
}

void TWebServiceStandIn::SetBehaviour(const QString& route, const QJsonObject& behaviour)
{
    fControl.insert(route, behaviour);
    WriteControl();
}

void TWebServiceStandIn::ResetBehaviour()
{
    fControl = QJsonObject();
    WriteControl();
}

void TWebServiceStandIn::WriteControl()
{
    QFile control(fFolder.filePath(QStringLiteral("control.json")));
    if (control.open(QIODevice::WriteOnly | QIODevice::Truncate))
        control.write(QJsonDocument(fControl).toJson());
}

QList<QJsonObject> TWebServiceStandIn::Requests() const
{
    QList<QJsonObject> requests;
    QFile log(fFolder.filePath(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            requests << QJsonDocument::fromJson(line).object();
    return requests;
}

QByteArray TWebServiceStandIn::Stored(const QString& name) const
{
    QFile file(fFolder.filePath(QStringLiteral("store/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
