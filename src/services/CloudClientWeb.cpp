/*
 * Sends the exam web service its health check, uploads, updates and deletions. The signed calls
 * store the hash of a fresh token in the database, send the token itself in the bearer header and
 * delete the hash when the token object goes out of scope. The update and both deletions share
 * sendSigned(); the upload handles its token itself, because it also builds a package and drives
 * the global progress window. The health check raises on failure, while the signed calls turn a
 * bad status or a failed request into false and a text in serverResponse.
 */
#include "AppCursors.h"
#include "CloudClient.h"

#include "BuildSettings.h"
#include "DataModule.h"
#include "ExamTree.h"
#include "HttpClient.h"
#include "MessageTable.h"
#include "ProgressWindow.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QUuid>

namespace {

// A one-time token: stored (as the Base64 of its SHA-256) for the account
// before a request and withdrawn when the request is over, whatever its outcome.
class ApiToken
{
public:
    // Members are initialised in the order they are declared, so m_token must stay declared before
    // m_hash, which is computed from it. The hash covers the exact text sent in the header, braces
    // and capitals included.
    explicit ApiToken(qint32 userId)
        : m_userId(userId), m_token(QUuid::createUuid().toString(QUuid::WithBraces).toUpper()),
          m_hash(QString::fromLatin1(
              QCryptographicHash::hash(m_token.toUtf8(), QCryptographicHash::Sha256).toBase64()))
    {
        try {
            // A missing data module and a raised database error end alike: the token counts as not
            // stored and the callers send no request.
            m_stored = dataModule && dataModule->insertApiToken(m_userId, m_hash);
        } catch (const Exception&) {
            m_stored = false;
        }
    }
    ~ApiToken()
    {
        if (!m_stored)
            return;
        // An exception leaving a destructor would end the program, so a failed withdrawal is
        // dropped here.
        try {
            dataModule->deleteApiToken(m_userId, m_hash);
        } catch (const Exception&) {
            // The server is gone; its token rows are of no use to anyone.
        }
    }
    // A copy would withdraw the row when the first of the two objects died, while the other might
    // still be in use.
    ApiToken(const ApiToken&) = delete;
    ApiToken& operator=(const ApiToken&) = delete;

    bool stored() const { return m_stored; }
    QByteArray authorizationHeader() const { return "Authorization: Bearer " + m_token.toLatin1(); }

private:
    qint32 m_userId;
    QString m_token;
    QString m_hash;
    bool m_stored = false;
};

QString serverReplied(const HttpResponse& response)
{
    return messageText(msg::WebServerReplied,
                       {qint64(response.status), QString::fromUtf8(response.body)});
}

// Sends a signed request: a token that cannot be stored sends nothing.
bool sendSigned(qint32 userId, HttpRequest request, std::initializer_list<long> success,
                int tokenFailedMessage, int exceptionMessage, QString& serverResponse)
{
    serverResponse.clear();
    // Lives until the function returns, so the stored hash is there while httpSend() runs and is
    // withdrawn on every way out.
    ApiToken token(userId);
    if (!token.stored()) {
        serverResponse = messageText(tokenFailedMessage);
        return false;
    }
    request.headers << token.authorizationHeader();
    try {
        const HttpResponse response = httpSend(request);
        serverResponse = QString::fromUtf8(response.body);
        // On a listed status serverResponse keeps the plain body; on others it becomes a message
        // with the status and the body. A 404 is thus a success for {200, 404} and a failure for
        // {200}.
        if (std::find(success.begin(), success.end(), response.status) != success.end())
            return true;
        serverResponse = serverReplied(response);
    } catch (const Exception& error) {
        serverResponse = messageText(exceptionMessage) + error.message();
    }
    return false;
}

QString jsonBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

bool CloudClient::isGoServiceAvailable()
{
    ScreenCursorGuard cursor(crBusy);
    HttpRequest request;
    request.url = BuildSettings::webServiceUrl() + QStringLiteral("/health");
    request.connectTimeoutMs = NetworkLimits::HealthDeadlineMs;
    request.responseTimeoutMs = NetworkLimits::HealthDeadlineMs;
    request.deadlineMs = NetworkLimits::HealthDeadlineMs;
    request.maxReplyBytes = NetworkLimits::HealthReplyBytes;
    // Not caught here: an exception from the request reaches the caller just as the one raised
    // below for a status other than 200.
    const HttpResponse response = httpSend(request);
    if (response.status != 200)
        throw Exception(
            messageText(msg::WebNotAccessible, {qint64(response.status), response.statusText}));
    return true;
}

bool CloudClient::uploadExamToWebServer(qint32 userId, ExamProject& uploadProject,
                                        QString& serverResponse)
{
    serverResponse.clear();
    ProgressWindow wait;
    // The send callback reaches the window through this global. It points at a local object, so
    // the returns below go through finish(), which clears it before the window is destroyed.
    formWait = &wait;
    auto finish = [&wait](bool result) {
        wait.finishProgress();
        formWait = nullptr;
        return result;
    };

    // Stored before the package is built, so a token failure is reported without the cost of the
    // export.
    ApiToken token(userId);
    if (!token.stored()) {
        serverResponse = messageText(msg::WebTokenSaveFailed);
        return finish(false);
    }
    QBuffer package;
    package.open(QIODevice::ReadWrite);
    if (!uploadProject.exportForWebStream(package)) {
        serverResponse = messageText(msg::WebZipFailed);
        return finish(false);
    }
    // The request takes the address of this array, which belongs to package, so package must stay
    // alive and unchanged until httpSend() returns.
    const QByteArray& bytes = package.data();
    wait.initProgress(messageText(msg::WebPublishing), messageText(msg::WebPreparing),
                      bytes.size());
    wait.startProgress();

    HttpRequest request;
    request.method = "POST";
    request.url = BuildSettings::webServiceUrl() + QStringLiteral("/api/exams/upload");
    request.headers << token.authorizationHeader();
    request.filePart = {"examFile", "_package.zip", "application/zip", &bytes};
    request.onSendProgress = [](qint64 sent) {
        if (!formWait)
            return true;
        formWait->nextProgressPoint(sent);
        return !formWait->abort();
    };
    wait.setInfo(messageText(msg::WebSending));
    try {
        const HttpResponse response = httpSend(request);
        serverResponse = QString::fromUtf8(response.body);
        // Only 201 counts as published; even a 200 falls through to the failure text.
        if (response.status == 201)
            return finish(true);
        serverResponse = serverReplied(response);
    } catch (const Exception& error) {
        serverResponse = messageText(msg::WebUploadCritical) + error.message();
    }
    return finish(false);
}

bool CloudClient::updateExamOnWebServer(qint32 userId, const UploadExam& uploadExam,
                                        QString& serverResponse)
{
    HttpRequest request;
    request.method = "PUT";
    request.url = BuildSettings::webServiceUrl() + QStringLiteral("/api/exams/") +
                  QString::number(uploadExam.id);
    // The values are numbers and true/false words, so nothing needs escaping. A duration of 90
    // with true, false, true gives
    // {"duration":90,"auto_result":true,"active":false,"is_free":true}.
    request.body =
        QStringLiteral("{\"duration\":%1,\"auto_result\":%2,\"active\":%3,\"is_free\":%4}")
            .arg(QString::number(uploadExam.duration), jsonBool(uploadExam.autoResult),
                 jsonBool(uploadExam.active), jsonBool(uploadExam.isFree))
            .toUtf8();
    request.headers << "Content-Type:"; // the service takes the body without a content type
    return sendSigned(userId, request, {200}, msg::WebUpdateTokenFailed, msg::WebUpdateCritical,
                      serverResponse);
}

bool CloudClient::deleteExamFromWebServer(qint32 userId, qint64 mainId, QString& serverResponse)
{
    HttpRequest request;
    request.method = "DELETE";
    request.url =
        BuildSettings::webServiceUrl() + QStringLiteral("/api/exams/") + QString::number(mainId);
    // 404: the service no longer knows the exam, which is what was asked.
    return sendSigned(userId, request, {200, 404}, msg::WebDeleteTokenFailed,
                      msg::WebDeleteCritical, serverResponse);
}

bool CloudClient::deleteExamResultsFromServer(qint32 userId, const QList<qint64>& seIdList,
                                              QString& serverResponse)
{
    // Tested before sendSigned(), so an empty list stores no token and sends nothing.
    if (seIdList.isEmpty()) {
        serverResponse = messageText(msg::DeleteIdListEmpty);
        return false;
    }
    QStringList ids;
    for (qint64 id : seIdList)
        ids << QString::number(id);
    HttpRequest request;
    request.method = "DELETE";
    request.url = BuildSettings::webServiceUrl() + QStringLiteral("/api/exam-results");
    // The ids 5 and 8 give {"seids": [5,8]}.
    request.body = "{\"seids\": [" + ids.join(QLatin1Char(',')).toLatin1() + "]}";
    request.headers << "Content-Type: application/json";
    return sendSigned(userId, request, {200}, msg::WebDeleteTokenFailed, msg::WebDeleteCritical,
                      serverResponse);
}
