#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The program's own exception: it carries the text that the user is shown.
// The event-loop boundary catches it and shows message().
class Exception : public std::exception
{
public:
    explicit Exception(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A list index outside the list.
class ArgumentOutOfRangeError : public Exception
{
public:
    using Exception::Exception;
};

// Malformed or truncated data in a value stream or a record.
class ReadError : public Exception
{
public:
    using Exception::Exception;
};

// A file that cannot be created, opened, written or read.
class FileError : public Exception
{
public:
    using Exception::Exception;
};

// Data that is not a valid zlib stream, or a stream that cannot be written.
class ZlibError : public Exception
{
public:
    using Exception::Exception;
};

// A text that cannot be converted (a GUID, a JSON document, a number).
class ConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A dictionary lookup of a missing key, or an addition of a present one.
class ListError : public Exception
{
public:
    using Exception::Exception;
};

// A value of another kind than the one asked for (a JSON array where an
// object belongs).
class InvalidCastError : public Exception
{
public:
    using Exception::Exception;
};

// A JSON document without a value that its reader needs.
class JsonError : public Exception
{
public:
    using Exception::Exception;
};
