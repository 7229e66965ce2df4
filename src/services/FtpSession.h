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

// One FTP session (libcurl), passive, binary transfers. libcurl drops the
// connection after a refused command and signs in again, so every request
// first returns to the login folder and then enters the working folder.
class TFtpSession
{
public:
    // Called with the bytes moved so far during a transfer.
    using Progress = std::function<void(qint64 bytes)>;

    explicit TFtpSession(const TFtpSettings& settings);
    ~TFtpSession();
    TFtpSession(const TFtpSession&) = delete;
    TFtpSession& operator=(const TFtpSession&) = delete;

    // The folder (relative to the login folder, or absolute) that every
    // later request works in; empty: the login folder.
    void SetWorkingFolder(const QString& folder) { fWorkingFolder = folder; }

    // Control commands such as "DELE x" in the working folder; a leading "*"
    // lets that command fail without failing the call. False when entering
    // the folder or a command failed.
    bool Commands(const QStringList& commands);
    // Size of a file of the current folder; -1 when the server cannot say.
    qint64 Size(const QString& file);
    bool Store(const QString& file, const QByteArray& data, const Progress& progress);
    bool Retrieve(const QString& file, QByteArray& data, const Progress& progress);

    // A name or path that would smuggle a second command into a control line.
    static bool IsSafeArgument(const QString& text);

private:
    struct Private;
    std::unique_ptr<Private> d;
    QString fWorkingFolder;

    // Signs in (once) and gives the commands that lead to the working folder.
    std::optional<QStringList> EnterCommands();
    bool Perform(const QByteArray& url, const QStringList& commands,
                 const std::function<void()>& configure);
};
