#pragma once

#include "PythonStandIn.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The exam web service stand-in (tools/exam_service_standin.py) run for one
// test program on 127.0.0.1, checking tokens against the MariaDB fixture.
// While it lives, the program's web-service address points at it.
class WebServiceStandIn
{
public:
    WebServiceStandIn();
    ~WebServiceStandIn();
    WebServiceStandIn(const WebServiceStandIn&) = delete;
    WebServiceStandIn& operator=(const WebServiceStandIn&) = delete;

    // Empty when it runs, else why not.
    const QString& problem() const { return m_problem; }
    QString baseUrl() const;

    // Tells a route (health, upload, update, delete, results) to answer a
    // status, to wait some seconds first, or to drop the connection.
    void setBehaviour(const QString& route, const QJsonObject& behaviour);
    void resetBehaviour();

    // Every request so far, oldest first, as the stand-in recorded it.
    QList<QJsonObject> requests() const;
    // What examinees do on the real service: the control request that adds
    // participations of an exam (see tools/exam_service_standin.py for the
    // request). The reply's "participations" ({"id", "sid", "identity"}
    // each); empty after a failure, which is reported as a test warning.
    QJsonArray addParticipations(const QJsonObject& request) const;

    // What the stand-in keeps of an exam: "<id>.zip", "<id>.exam.json",
    // "<id>.settings.json"; empty when absent.
    QByteArray stored(const QString& name) const;

private:
    void writeControl();

    QString m_problem;
    PythonStandIn m_service;
    QJsonObject m_control;
};
