#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Where the FTP store is and how to sign in.
struct TFtpSettings
{
    QString Host;
    quint16 Port = 21;
    QString UserName;
    QString Password;
    QString BasePath;
};

// One FTP control connection (libcurl), passive, binary transfers. Commands
// run in the order called; the connection stays open for the session's life.
class TFtpSession
{
public:
    // Called with the bytes moved so far during a transfer.
    using Progress = std::function<void(qint64 bytes)>;

    explicit TFtpSession(const TFtpSettings& settings);
    ~TFtpSession();
    TFtpSession(const TFtpSession&) = delete;
    TFtpSession& operator=(const TFtpSession&) = delete;

    // Control commands such as "CWD x"; a leading "*" lets that command fail
    // without failing the call. False when a command failed.
    bool Commands(const QStringList& commands);
    // Names listed by NLST for a path (empty path: the current folder).
    std::optional<QStringList> NameList(const QString& path);
    // Size of a file of the current folder; -1 when the server cannot say.
    qint64 Size(const QString& file);
    bool Store(const QString& file, const QByteArray& data, const Progress& progress);
    bool Retrieve(const QString& file, QByteArray& data, const Progress& progress);

    // A name or path that would smuggle a second command into a control line.
    static bool IsSafeArgument(const QString& text);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
