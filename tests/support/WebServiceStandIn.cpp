#include "WebServiceStandIn.h"

#include "ServiceEnv.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtTest>

WebServiceStandIn::WebServiceStandIn()
{
    const QString databaseEnv = testStateFolder() + QStringLiteral("/mariadb.env");
    if (!QFile::exists(databaseEnv)) {
        m_problem = QStringLiteral("The MariaDB fixture did not run");
        return;
    }
    // Written before the start, so the script finds a control file, still an empty object, from
    // the beginning.
    writeControl();
    m_service.start(QStringLiteral("exam_service_standin.py"),
                    {QStringLiteral("--database-env"), databaseEnv, QStringLiteral("--store"),
                     m_service.filePath(QStringLiteral("store")), QStringLiteral("--log"),
                     m_service.filePath(QStringLiteral("requests.log")),
                     QStringLiteral("--control"),
                     m_service.filePath(QStringLiteral("control.json"))});
    m_problem = m_service.problem();
    if (m_problem.isEmpty())
        qputenv("TESSARIN_WEB_SERVICE_URL", baseUrl().toUtf8());
}

WebServiceStandIn::~WebServiceStandIn()
{
    qunsetenv("TESSARIN_WEB_SERVICE_URL");
}

QString WebServiceStandIn::baseUrl() const
{
    return m_service.baseUrl();
}

void WebServiceStandIn::setBehaviour(const QString& route, const QJsonObject& behaviour)
{
    // Replaces the route's whole entry, so settings of an earlier call for it do not linger; other
    // routes keep theirs.
    m_control.insert(route, behaviour);
    writeControl();
}

void WebServiceStandIn::resetBehaviour()
{
    m_control = QJsonObject();
    writeControl();
}

void WebServiceStandIn::writeControl()
{
    QFile control(m_service.filePath(QStringLiteral("control.json")));
    if (control.open(QIODevice::WriteOnly | QIODevice::Truncate))
        control.write(QJsonDocument(m_control).toJson());
}

QList<QJsonObject> WebServiceStandIn::requests() const
{
    QList<QJsonObject> requests;
    QFile log(m_service.filePath(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return requests;
    // One JSON object per line. The split leaves an empty piece after the last newline, which is
    // skipped.
    for (const QByteArray& line : log.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            requests << QJsonDocument::fromJson(line).object();
    return requests;
}

QByteArray WebServiceStandIn::stored(const QString& name) const
{
    QFile file(m_service.filePath(QStringLiteral("store/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonArray WebServiceStandIn::addParticipations(const QJsonObject& request) const
{
    QNetworkAccessManager network;
    QNetworkRequest post(QUrl(baseUrl() + QStringLiteral("/control/participations")));
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.post(post, QJsonDocument(request).toJson());
    // Makes the asynchronous post wait for its reply. The finished signal is delivered from an
    // event loop, so connecting after post() misses nothing.
    QEventLoop wait;
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    wait.exec();
    // Read before the error is looked at, because the body of a refusal goes into the warning.
    const QByteArray body = reply->readAll();
    const bool failed = reply->error() != QNetworkReply::NoError;
    reply->deleteLater();
    if (failed) {
        QWARN(qPrintable(QStringLiteral("participations refused: ") + QString::fromUtf8(body)));
        return {};
    }
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("participations")).toArray();
}
