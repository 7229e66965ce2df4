#pragma once

#include "Errors.h"

#include <QByteArray>
#include <QString>

// A request that got no HTTP reply (no connection, TLS refused, aborted).
class EHttpError : public Exception
{
public:
    using Exception::Exception;
};

struct THttpReply
{
    long Status = 0;
    QByteArray Body;
};

// One synchronous GET with libcurl; TLS peers and host names are verified.
// Every HTTP status comes back as a reply; only a missing reply raises
// EHttpError. The error text never contains the address, whose query may
// carry an access key.
THttpReply HttpGet(const QString& Url);
