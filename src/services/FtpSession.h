#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Where the FTP store is and how to sign in.
struct FtpSettings
{
    QString host;
    quint16 port = 21;
    QString userName;
    QString password;
    QString basePath;
};

// One FTP session (libcurl), passive, binary transfers. libcurl drops the
// connection after a refused command and signs in again, so every request
// first returns to the login folder and then enters the working folder.
// A failed request leaves why it failed in errorText and fileMissing. No
// request waits for ever or takes more than it may: connecting, moving no
// byte, the whole request's time and the bytes received are limited
// (BuildSettings, NetworkLimits).
class FtpSession
{
public:
    // Called with the bytes moved so far during a transfer; false ends the
    // transfer (the organiser aborted it).
    using Progress = std::function<bool(qint64 bytes)>;

    explicit FtpSession(const FtpSettings& settings);
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // The folder (relative to the login folder, or absolute) that every
    // later request works in; empty: the login folder.
    void setWorkingFolder(const QString& folder) { m_workingFolder = folder; }

    // Control commands such as "DELE x" in the working folder; a leading "*"
    // lets that command fail without failing the call. False when entering
    // the folder or a command failed.
    bool commands(const QStringList& commands);
    // Size of a file of the current folder; -1 when the server cannot say.
    qint64 size(const QString& file);
    bool store(const QString& file, const QByteArray& data, const Progress& progress);
    // Receives file into data. A file longer than bound, the most the caller
    // takes of such a file, or than toldSize, the size the server told for
    // it (negative: it told none), fails the request, and the request's
    // deadline follows the smaller of the two: a server may claim any size,
    // which can lower the limits but never raise them.
    bool retrieve(const QString& file, QByteArray& data, qint64 bound, qint64 toldSize,
                  const Progress& progress);
    // The names in the working folder; nullopt when it cannot be listed.
    std::optional<QStringList> nameList();

    // Why the last request failed, naming the server address it used;
    // empty after a success.
    const QString& errorText() const { return m_errorText; }
    // The last request failed because the server has no such file: it
    // answered RETR or SIZE with 550. A refused folder, sign-in or transfer
    // is not a missing file.
    bool fileMissing() const { return m_fileMissing; }

    // A name or path that would smuggle a second command into a control line.
    static bool isSafeArgument(const QString& text);

private:
    struct Private;
    std::unique_ptr<Private> d;
    QString m_workingFolder;
    QString m_errorText;
    bool m_fileMissing = false;

    // Signs in (once) and gives the commands that lead to the working folder.
    std::optional<QStringList> enterCommands();
    // Where a request's received bytes go (null: nowhere), how many it may
    // receive, and how long it may take in all.
    struct Receiving
    {
        QByteArray* target;
        qint64 maxBytes;
        long deadlineMs;
    };
    // What a command receives: nothing, within the base deadline.
    static Receiving command();
    // A request on File of the working folder (empty: the folder itself).
    bool perform(const QString& file, const QStringList& commands,
                 const std::function<void()>& configure, const Receiving& receiving);
    // Runs the prepared request; on failure notes why.
    bool run();
};
