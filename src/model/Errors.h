#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The program's own exception: it carries the text that the user is shown.
// The event-loop boundary catches it and shows Message().
class Exception : public std::exception
{
public:
    explicit Exception(const QString& message) : fMessage(message), fUtf8(message.toUtf8()) {}
    const QString& Message() const noexcept { return fMessage; }
    const char* what() const noexcept override { return fUtf8.constData(); }

private:
    QString fMessage;
    QByteArray fUtf8;
};

// A list index outside the list.
class EArgumentOutOfRange : public Exception
{
public:
    using Exception::Exception;
};

// Malformed or truncated data in a value stream or a record.
class EReadError : public Exception
{
public:
    using Exception::Exception;
};

// A file that cannot be created, opened, written or read.
class EFileError : public Exception
{
public:
    using Exception::Exception;
};

// Data that is not a valid zlib stream, or a stream that cannot be written.
class EZlibError : public Exception
{
public:
    using Exception::Exception;
};

// A text that cannot be converted (a GUID, a JSON document, a number).
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A dictionary lookup of a missing key, or an addition of a present one.
class EListError : public Exception
{
public:
    using Exception::Exception;
};

// A value of another kind than the one asked for (a JSON array where an
// object belongs).
class EInvalidCast : public Exception
{
public:
    using Exception::Exception;
};

// A JSON document without a value that its reader needs.
class EJSONException : public Exception
{
public:
    using Exception::Exception;
};
