#pragma once

#include "Errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// A request that got no HTTP reply (no connection, TLS refused, time-out,
// aborted).
class EHttpError : public Exception
{
public:
    using Exception::Exception;
};

// One file part of a multipart form; the bytes are sent without a copy.
struct THttpFilePart
{
    QByteArray Field;
    QByteArray FileName;
    QByteArray ContentType;
    const QByteArray* Data = nullptr;
};

struct THttpRequest
{
    QByteArray Method = "GET";
    QString Url;
    // "Name: value" lines; "Name:" with nothing after it removes a header
    // the client would otherwise add.
    QList<QByteArray> Headers;
    QByteArray Body; // sent when not empty
    THttpFilePart FilePart; // a multipart form when Data is set
    long ConnectTimeoutMs = 0;  // 0: the client's default
    long ResponseTimeoutMs = 0; // no reply byte for this long fails; 0: none
    // Called with the bytes sent so far; returning false cancels the request.
    std::function<bool(qint64 sent)> OnSendProgress;
};

struct THttpResponse
{
    long Status = 0;
    QString StatusText; // the reason phrase of the status line
    QByteArray Body;
};

// One synchronous request with libcurl; TLS peers and host names are
// verified. Every HTTP status comes back as a response; only a missing reply
// raises EHttpError, whose text never contains the address (a query may
// carry an access key).
THttpResponse HttpSend(const THttpRequest& request);

// A plain GET.
inline THttpResponse HttpGet(const QString& Url)
{
    THttpRequest request;
    request.Url = Url;
    return HttpSend(request);
}
