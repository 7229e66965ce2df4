/*
 * Sends requests to the exam web service: a health check, an upload, an update and two kinds of
 * deletion. For a signed request, TApiToken stores the hash of a random token in the database, the
 * request carries the token itself, and the destructor removes the row, so the token object must
 * outlive HttpSend. The update and the deletions share sendSigned; the upload goes through the
 * same steps itself, with packing and a progress window in between. An unexpected status gives
 * false and a message there, whereas the health check raises.
 */
#include "AppCursors.h"
#include "ExamTree.h"
#include "HttpClient.h"
#include "MessageTable.h"
#include "UnitDataModule.h"
#include "UnitTessarinCloud.h"
#include "UnitWait.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QUuid>

namespace {

// A one-time token: stored (as the Base64 of its SHA-256) for the account
// before a request and withdrawn when the request is over, whatever its outcome.
class TApiToken
{
public:
    // The hash is taken over the text exactly as it is sent, 38 characters with braces and capital
    // letters, so a change to the form of one must be made to both.
    explicit TApiToken(qint32 userId)
        : fUserId(userId), fToken(QUuid::createUuid().toString(QUuid::WithBraces).toUpper()),
          fHash(QString::fromLatin1(
              QCryptographicHash::hash(fToken.toUtf8(), QCryptographicHash::Sha256).toBase64()))
    {
        try {
            // A null data module and a database error both end as not stored, so callers must test
            // Stored() before sending.
            fStored = DataModuleMain && DataModuleMain->InsertApiToken(fUserId, fHash);
        } catch (const Exception&) {
            fStored = false;
        }
    }
    ~TApiToken()
    {
        if (!fStored)
            return;
        // Nothing may escape from here: an exception leaving a destructor ends the program.
        try {
            DataModuleMain->DeleteApiToken(fUserId, fHash);
        } catch (const Exception&) {
            // The server is gone; its token rows are of no use to anyone.
        }
    }
    // A copy would withdraw the same row when it is destroyed, possibly while the request is still
    // running.
    TApiToken(const TApiToken&) = delete;
    TApiToken& operator=(const TApiToken&) = delete;

    bool Stored() const { return fStored; }
    QByteArray AuthorizationHeader() const { return "Authorization: Bearer " + fToken.toLatin1(); }

private:
    qint32 fUserId;
    // Must stay declared before fHash: members are initialised in the order of declaration, and
    // the hash is computed from this text.
    QString fToken;
    QString fHash;
    bool fStored = false;
};

QString serverReplied(const THttpResponse& response)
{
    return MessageText(msg::WebServerReplied,
                       {qint64(response.Status), QString::fromUtf8(response.Body)});
}

// Sends a signed request: a token that cannot be stored sends nothing.
bool sendSigned(qint32 userId, THttpRequest request, std::initializer_list<long> success,
                int tokenFailedMessage, int exceptionMessage, QString& AServerResponse)
{
    AServerResponse.clear();
    // Lives until the function returns, so the row is withdrawn only after the reply has arrived
    // or the send has failed.
    TApiToken token(userId);
    if (!token.Stored()) {
        AServerResponse = MessageText(tokenFailedMessage);
        return false;
    }
    request.Headers << token.AuthorizationHeader();
    try {
        const THttpResponse response = HttpSend(request);
        // The plain body stays only for an accepted status; otherwise it is replaced below by a
        // message holding both status and body.
        AServerResponse = QString::fromUtf8(response.Body);
        if (std::find(success.begin(), success.end(), response.Status) != success.end())
            return true;
        AServerResponse = serverReplied(response);
    } catch (const Exception& error) {
        AServerResponse = MessageText(exceptionMessage) + error.Message();
    }
    return false;
}

QString jsonBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString TVorvelCloud::WebServiceUrl()
{
    // Tests and the local demo point the program at a stand-in.
    const QString overridden = qEnvironmentVariable("TESSARIN_WEB_SERVICE_URL");
    QString url = overridden.isEmpty() ? QStringLiteral(TESSARIN_WEB_SERVICE_URL) : overridden;
    // Callers append paths that begin with "/", so a base ending in "//" loses both slashes and
    // "/health" follows with just one.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

bool TVorvelCloud::IsGoServiceAvailable()
{
    TScreenCursorGuard cursor(crBusy);
    THttpRequest request;
    request.Url = WebServiceUrl() + QStringLiteral("/health");
    request.ConnectTimeoutMs = 5000;
    request.ResponseTimeoutMs = 5000;
    // An exception from HttpSend is not caught here, so it reaches the caller like the one raised
    // below for a status other than 200.
    const THttpResponse response = HttpSend(request);
    if (response.Status != 200)
        throw Exception(
            MessageText(msg::WebNotAccessible, {qint64(response.Status), response.StatusText}));
    return true;
}

bool TVorvelCloud::UploadExamToWebServer(qint32 AUserID, TExamTreeBase& AUploadProject,
                                         QString& AServerResponse)
{
    AServerResponse.clear();
    TFormWait wait;
    FormWait = &wait;
    // Each return after this point must go through finish, since FormWait points at a local window
    // and would dangle once the function ends.
    auto finish = [&wait](bool result) {
        wait.finishProgress();
        FormWait = nullptr;
        return result;
    };

    TApiToken token(AUserID);
    // Checked before the export, so no package is built when the request could not be signed.
    if (!token.Stored()) {
        AServerResponse = MessageText(msg::WebTokenSaveFailed);
        return finish(false);
    }
    QBuffer package;
    package.open(QIODevice::ReadWrite);
    if (!AUploadProject.ExportForWebStream(package)) {
        AServerResponse = MessageText(msg::WebZipFailed);
        return finish(false);
    }
    // FilePart below receives the address of these bytes, so package must stay alive and unchanged
    // until HttpSend returns.
    const QByteArray& bytes = package.data();
    wait.initProgress(MessageText(msg::WebPublishing), MessageText(msg::WebPreparing),
                      bytes.size());
    wait.startProgress();

    THttpRequest request;
    request.Method = "POST";
    request.Url = WebServiceUrl() + QStringLiteral("/api/exams/upload");
    request.Headers << token.AuthorizationHeader();
    request.FilePart = {"examFile", "_package.zip", "application/zip", &bytes};
    // The result says whether to go on: false once the window reports an abort, true otherwise or
    // when there is no window.
    request.OnSendProgress = [](qint64 sent) {
        if (!FormWait)
            return true;
        FormWait->nextProgressPoint(sent);
        return !FormWait->Abort();
    };
    wait.SetInfo(MessageText(msg::WebSending));
    try {
        const THttpResponse response = HttpSend(request);
        AServerResponse = QString::fromUtf8(response.Body);
        // Only 201 (Created) counts as published; even a 200 ends as a failure with the server's
        // reply in the message.
        if (response.Status == 201)
            return finish(true);
        AServerResponse = serverReplied(response);
    } catch (const Exception& error) {
        AServerResponse = MessageText(msg::WebUploadCritical) + error.Message();
    }
    return finish(false);
}

bool TVorvelCloud::UpdateExamOnWebServer(qint32 AUserID, const TUploadExam& AUploadExam,
                                         QString& AServerResponse)
{
    THttpRequest request;
    request.Method = "PUT";
    request.Url = WebServiceUrl() + QStringLiteral("/api/exams/") + QString::number(AUploadExam.ID);
    // A duration of 45 with auto result and active set, but not free, gives
    // {"duration":45,"auto_result":true,"active":true,"is_free":false}.
    request.Body =
        QStringLiteral("{\"duration\":%1,\"auto_result\":%2,\"active\":%3,\"is_free\":%4}")
            .arg(QString::number(AUploadExam.Duration), jsonBool(AUploadExam.AutoResult),
                 jsonBool(AUploadExam.Active), jsonBool(AUploadExam.IsFree))
            .toUtf8();
    request.Headers << "Content-Type:"; // the service takes the body without a content type
    // Only 200 is accepted, so a 404 makes an update fail although it counts as success when
    // deleting an exam.
    return sendSigned(AUserID, request, {200}, msg::WebUpdateTokenFailed, msg::WebUpdateCritical,
                      AServerResponse);
}

bool TVorvelCloud::DeleteExamFromWebServer(qint32 AUserID, qint64 AMainID, QString& AServerResponse)
{
    THttpRequest request;
    request.Method = "DELETE";
    request.Url = WebServiceUrl() + QStringLiteral("/api/exams/") + QString::number(AMainID);
    // 404: the service no longer knows the exam, which is what was asked.
    return sendSigned(AUserID, request, {200, 404}, msg::WebDeleteTokenFailed,
                      msg::WebDeleteCritical, AServerResponse);
}

bool TVorvelCloud::DeleteExamResultsFromServer(qint32 AUserID, const QList<qint64>& ASeIDList,
                                               QString& AServerResponse)
{
    // An empty list is refused before a token is stored or anything is sent.
    if (ASeIDList.isEmpty()) {
        AServerResponse = MessageText(msg::DeleteIdListEmpty);
        return false;
    }
    QStringList ids;
    for (qint64 id : ASeIDList)
        ids << QString::number(id);
    THttpRequest request;
    request.Method = "DELETE";
    request.Url = WebServiceUrl() + QStringLiteral("/api/exam-results");
    // The ids 12 and 15 give {"seids": [12,15]}; order and duplicates are passed on as they come.
    request.Body = "{\"seids\": [" + ids.join(QLatin1Char(',')).toLatin1() + "]}";
    request.Headers << "Content-Type: application/json";
    // Here 404 is a failure, unlike in DeleteExamFromWebServer, though both use the same two
    // messages.
    return sendSigned(AUserID, request, {200}, msg::WebDeleteTokenFailed, msg::WebDeleteCritical,
                      AServerResponse);
}
