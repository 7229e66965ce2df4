#include "WebServiceStandIn.h"

#include "ServiceEnv.h"

#include <QFile>
#include <QJsonDocument>

TWebServiceStandIn::TWebServiceStandIn()
{
    const QString databaseEnv = TestStateFolder() + QStringLiteral("/mariadb.env");
    if (!QFile::exists(databaseEnv)) {
        fProblem = QStringLiteral("The MariaDB fixture did not run");
        return;
    }
    WriteControl();
    fService.Start(QStringLiteral("exam_service_standin.py"),
                   {QStringLiteral("--database-env"), databaseEnv, QStringLiteral("--store"),
                    fService.FilePath(QStringLiteral("store")), QStringLiteral("--log"),
                    fService.FilePath(QStringLiteral("requests.log")), QStringLiteral("--control"),
                    fService.FilePath(QStringLiteral("control.json"))});
    fProblem = fService.Problem();
    if (fProblem.isEmpty())
        qputenv("TESSARIN_WEB_SERVICE_URL", BaseUrl().toUtf8());
}

TWebServiceStandIn::~TWebServiceStandIn()
{
    qunsetenv("TESSARIN_WEB_SERVICE_URL");
}

QString TWebServiceStandIn::BaseUrl() const
{
    return fService.BaseUrl();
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
    QFile control(fService.FilePath(QStringLiteral("control.json")));
    if (control.open(QIODevice::WriteOnly | QIODevice::Truncate))
        control.write(QJsonDocument(fControl).toJson());
}

QList<QJsonObject> TWebServiceStandIn::Requests() const
{
    QList<QJsonObject> requests;
    QFile log(fService.FilePath(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            requests << QJsonDocument::fromJson(line).object();
    return requests;
}

QByteArray TWebServiceStandIn::Stored(const QString& name) const
{
    QFile file(fService.FilePath(QStringLiteral("store/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
