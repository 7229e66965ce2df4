/*
 * Fetches one address with a blocking libcurl GET, collecting the body through AppendBody and
 * throwing EHttpError when the transfer fails.
 */
#include "HttpGet.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

void InitCurlOnce()
{
    // The flag makes the global set-up run once even when several threads make their first request
    // together.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t AppendBody(char* data, size_t size, size_t count, void* target)
{
    // libcurl delivers a body in pieces, so each is added to the end; returning less than the size
    // offered would make it fail the transfer.
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

} // namespace

THttpReply HttpGet(const QString& Url)
{
    InitCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        throw EHttpError(QStringLiteral("The HTTP client could not be created"));
    const QByteArray url = Url.toUtf8();
    char errorText[CURL_ERROR_SIZE] = {};
    THttpReply reply;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.Body);
    const CURLcode rc = curl_easy_perform(curl.get());
    if (rc != CURLE_OK) {
        // errorText stays empty when libcurl has no details, and the general text for the code is
        // used instead.
        const QString detail = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(rc));
        throw EHttpError(QStringLiteral("HTTP request failed: %1").arg(detail));
    }
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.Status);
    return reply;
}
