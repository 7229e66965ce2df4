#pragma once

#include "PythonStandIn.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The exam web service stand-in (tools/exam_service_standin.py) run for one
// test program on 127.0.0.1, checking tokens against the MariaDB fixture.
// While it lives, the program's web-service address points at it.
class TWebServiceStandIn
{
public:
    TWebServiceStandIn();
    ~TWebServiceStandIn();
    TWebServiceStandIn(const TWebServiceStandIn&) = delete;
    TWebServiceStandIn& operator=(const TWebServiceStandIn&) = delete;

    // Empty when it runs, else why not.
    const QString& Problem() const { return fProblem; }
    QString BaseUrl() const;

    // Tells a route (health, upload, update, delete, results) to answer a
    // status, to wait some seconds first, or to drop the connection.
    void SetBehaviour(const QString& route, const QJsonObject& behaviour);
    void ResetBehaviour();

    // Every request so far, oldest first, as the stand-in recorded it.
    QList<QJsonObject> Requests() const;
    // What the stand-in keeps of an exam: "<id>.zip", "<id>.exam.json",
    // "<id>.settings.json"; empty when absent.
    QByteArray Stored(const QString& name) const;

private:
    void WriteControl();

    QString fProblem;
    TPythonStandIn fService;
    QJsonObject fControl;
};
