/*
 * Sends one HTTP request with libcurl and turns the outcome into an HttpResponse or an HttpError.
 * httpSend sets up a fresh handle for each call and blocks in curl_easy_perform, during which
 * libcurl calls back into readStatusLine and reportProgress. Both reach the request, its limits
 * and the response's reason phrase through one Transfer on httpSend's stack. After a failed
 * transfer the limits are asked first whether they ended it, and only then libcurl's own error
 * text is used.
 */
#include "HttpClient.h"
#include "CurlSupport.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

// Global set-up must not run in two threads at once, and curl_easy_init would start it itself if
// it had not been done; call_once makes concurrent first callers wait.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the callbacks of one request look after: the limits, the caller's
// report of sent bytes and the reply's reason phrase.
struct Transfer
{
    // The references point into httpSend's argument and local response, so a Transfer must not
    // outlive that call.
    const HttpRequest& request;
    CurlSupport::TransferLimits limits;
    QString& statusText;
};

// Keeps the reason phrase of the last status line ("HTTP/1.1 404 Not Found").
size_t readStatusLine(char* data, size_t size, size_t count, void* transfer)
{
    // libcurl calls this once per header line, so the status line after an interim "100 Continue"
    // overwrites the earlier phrase.
    auto* t = static_cast<Transfer*>(transfer);
    return t->limits.fault().guarded(size_t(0), [&] {
        const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
        if (line.startsWith("HTTP/")) {
            // "HTTP/1.1 404 Not Found" gives four parts, and those from index 2 on join to "Not
            // Found"; "HTTP/2 200" has only two and leaves the phrase empty.
            const QList<QByteArray> parts = line.split(' ');
            t->statusText = QString::fromLatin1(parts.mid(2).join(' '));
        }
        return size * count;
    });
}

long deadlineOf(const HttpRequest& request)
{
    // A positive deadline of the request wins. Otherwise a 1000-byte body with a 5000-byte reply
    // limit gets the deadline for 6000 bytes; a file part is counted instead of the body, as
    // httpSend sends only one of them.
    if (request.deadlineMs > 0)
        return request.deadlineMs;
    const qint64 sent = request.filePart.data ? request.filePart.data->size() : request.body.size();
    return NetworkLimits::deadlineMs(sent + request.maxReplyBytes);
}

int reportProgress(void* transfer, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    // Any result but 0 makes libcurl abort. Bytes of both directions are added, so a long upload
    // with no reply yet still counts as movement.
    auto* t = static_cast<Transfer*>(transfer);
    return t->limits.fault().guarded(1, [&] {
        if (t->limits.stalled(dlnow + ulnow))
            return 1;
        if (t->request.onSendProgress && !t->request.onSendProgress(qint64(ulnow)))
            return 1;
        return 0;
    });
}

} // namespace

HttpResponse httpSend(const HttpRequest& request)
{
    initCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr,
                                                                        curl_slist_free_all);
    std::unique_ptr<curl_mime, decltype(&curl_mime_free)> form(nullptr, curl_mime_free);
    if (!curl)
        throw HttpError(QStringLiteral("The HTTP client could not be created"));
    CURL* h = curl.get();

    const QByteArray url = request.url.toUtf8();
    char errorText[CURL_ERROR_SIZE] = {};
    HttpResponse response;
    Transfer transfer{request,
                      CurlSupport::TransferLimits(request.maxReplyBytes, request.responseTimeoutMs,
                                                  deadlineOf(request)),
                      response.statusText};
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, readStatusLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    // At 0 or below libcurl's own default connection limit stays in force.
    if (request.connectTimeoutMs > 0)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);

    CurlSupport::ByteArrayReader reader{request.filePart.data};
    if (request.filePart.data) {
        form.reset(curl_mime_init(h));
        curl_mimepart* part = curl_mime_addpart(form.get());
        curl_mime_name(part, request.filePart.field.constData());
        curl_mime_filename(part, request.filePart.fileName.constData());
        curl_mime_type(part, request.filePart.contentType.constData());
        curl_mime_data_cb(part, curl_off_t(request.filePart.data->size()),
                          CurlSupport::readFromByteArray, CurlSupport::seekInByteArray, nullptr,
                          &reader);
        curl_easy_setopt(h, CURLOPT_MIMEPOST, form.get());
    } else if (!request.body.isEmpty()) {
        // libcurl keeps only the pointer, so the body must stay unchanged until the transfer ends;
        // the explicit size lets it contain zero bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    // Setting a body or form switches libcurl to POST, so the method word is put back here, even
    // for a GET with a body.
    if (request.method != "GET" || request.filePart.data || !request.body.isEmpty())
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.constData());
    else
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);

    for (const QByteArray& line : request.headers)
        headers.reset(curl_slist_append(headers.release(), line.constData()));
    if (headers)
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    transfer.limits.apply(h, &response.body);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        const QString limit = transfer.limits.endedBy(rc);
        if (!limit.isEmpty())
            throw HttpError(QStringLiteral("HTTP request failed: %1").arg(limit));
        // libcurl may fail without filling errorText, which then still starts with the zero set
        // above.
        const QString detail = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(rc));
        throw HttpError(QStringLiteral("HTTP request failed: %1").arg(detail));
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}
