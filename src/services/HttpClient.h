#pragma once

#include "BuildSettings.h"
#include "Errors.h"
#include "NetworkLimits.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// A request that got no HTTP reply, or none within its limits (no
// connection, TLS refused, time-out, reply too large, aborted).
class HttpError : public Exception
{
public:
    using Exception::Exception;
};

// One file part of a multipart form; the bytes are sent without a copy.
struct HttpFilePart
{
    QByteArray field;
    QByteArray fileName;
    QByteArray contentType;
    const QByteArray* data = nullptr;
};

struct HttpRequest
{
    QByteArray method = "GET";
    QString url;
    // "Name: value" lines; "Name:" with nothing after it removes a header
    // the client would otherwise add.
    QList<QByteArray> headers;
    QByteArray body;       // sent when not empty
    HttpFilePart filePart; // a multipart form when Data is set
    long connectTimeoutMs = BuildSettings::connectLimitMs();
    // Sending or receiving no byte for this long fails the request; 0: no limit.
    long responseTimeoutMs = BuildSettings::stallLimitMs();
    // A reply's body longer than this fails the request.
    qint64 maxReplyBytes = NetworkLimits::AnswerReplyBytes;
    // The time the whole request may take; 0: the deadline of the bytes it
    // may move, sent and received (NetworkLimits::deadlineMs).
    long deadlineMs = 0;
    // Called with the bytes sent so far; returning false cancels the request.
    std::function<bool(qint64 sent)> onSendProgress;
};

struct HttpResponse
{
    long status = 0;
    QString statusText; // the reason phrase of the status line
    QByteArray body;
};

// One synchronous request with libcurl; TLS peers and host names are
// verified. Every HTTP status comes back as a response; only a missing reply,
// or one that passes the request's size or time limits, raises HttpError,
// whose text never contains the address (a query may carry an access key).
HttpResponse httpSend(const HttpRequest& request);

// A plain GET.
inline HttpResponse httpGet(const QString& url)
{
    HttpRequest request;
    request.url = url;
    return httpSend(request);
}
