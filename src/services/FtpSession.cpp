/*
 * Runs FTP requests one after another on a single libcurl handle, which can keep its connection
 * between them. A request passes through perform, which checks its texts, gets the folder commands
 * from enterCommands, resets the handle with prepare, lets the caller's lambda add options and
 * ends in run. On failure, run fills the error text and the missing-file flag. The order matters:
 * prepare wipes the options and renews the Watch shared with the progress callback, so anything
 * special to a request must be set after it.
 */
#include "FtpSession.h"

#include "BuildSettings.h"
#include "CurlSupport.h"
#include "NetworkLimits.h"
#include <QUrl>

#include <curl/curl.h>

namespace {

// Owns a libcurl string list for the length of a scope. Appending copies the text, so the
// temporary UTF-8 buffer may go at once.
struct SList
{
    curl_slist* list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    void append(const QString& line) { list = curl_slist_append(list, line.toUtf8().constData()); }
};

// Reports the whole block as taken; a smaller count would make libcurl end the transfer with a
// write error.
size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// What the progress callback of one request looks after.
struct Watch
{
    CurlSupport::TransferLimits limits{0, 0, 0};
    const FtpSession::Progress* progress = nullptr;
    bool aborted = false;
};

// libcurl calls this while a request runs, and a non-zero result ends the transfer.
int reportProgress(void* data, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto* watch = static_cast<Watch*>(data);
    return watch->limits.fault().guarded(1, [&] {
        // The sum of both directions is passed, so bytes moving either way change the figure.
        if (watch->limits.stalled(dlnow + ulnow))
            return 1;
        // The pointer is null for requests that did not call watchProgress, and the function
        // behind it may be empty. The larger count is reported because the body moves one way: 0
        // down and 4096 up gives 4096.
        if (watch->progress && *watch->progress &&
            !(*watch->progress)(qint64(std::max(dlnow, ulnow)))) {
            // libcurl's result code does not say why the callback stopped it, so run() reads this
            // flag to name an abort.
            watch->aborted = true;
            return 1;
        }
        return 0;
    });
}

} // namespace

// libcurl is given the addresses of errorBuffer and watch, so this object must stay in place while
// the handle is in use.
struct FtpSession::Private
{
    CURL* curl = curl_easy_init();
    QByteArray rootUrl;
    QByteArray user;
    QByteArray password;
    QString host;
    quint16 port = 0;
    QString entryPath; // the login folder, as the server reported it
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Watch watch;

    ~Private() { curl_easy_cleanup(curl); }

    // Resets the options of the previous request; the connection stays.
    void prepare(const QByteArray& url, const FtpSession::Receiving& receiving)
    {
        curl_easy_reset(curl);
        // Emptied so that run() does not take an older message for one of this request.
        errorBuffer[0] = '\0';
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        // With NOCWD libcurl sends no CWD of its own, so the folder entered by the quoted commands
        // stays in force for the file name.
        curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
        curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, BuildSettings::connectLimitMs());
        // Every request, commands included, ends when nothing moves and at
        // its deadline.
        watch = Watch{CurlSupport::TransferLimits(receiving.maxBytes, BuildSettings::stallLimitMs(),
                                                  receiving.deadlineMs)};
        // The progress callback runs only while NOPROGRESS is 0, and the stall check depends on
        // it.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &watch);
        // Requests without a body still "receive" the server's file facts;
        // left alone, libcurl would print them on standard output.
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        watch.limits.apply(curl, receiving.target);
    }
    // A slash is encoded too, so a name stays one path segment: "a b#1" becomes "a%20b%231". An
    // empty name gives the root URL, which stands for the folder.
    QByteArray fileUrl(const QString& file) const
    {
        return rootUrl + QUrl::toPercentEncoding(file);
    }
    // The address the last request reached, or the configured one when it
    // reached none (the name may resolve to several).
    QString address() const
    {
        const char* ip = nullptr;
        long usedPort = 0;
        curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &ip);
        curl_easy_getinfo(curl, CURLINFO_PRIMARY_PORT, &usedPort);
        if (!ip || !*ip || usedPort <= 0)
            return QStringLiteral("%1:%2").arg(host).arg(port);
        const QString text = QString::fromLatin1(ip);
        // An IPv6 address contains colons itself, so brackets set it apart from the port.
        return text.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2").arg(text).arg(usedPort)
                                               : QStringLiteral("%1:%2").arg(text).arg(usedPort);
    }
    // Keeps a pointer, not a copy: the function must live until run() returns. Call it after
    // prepare, which replaces watch.
    void watchProgress(const FtpSession::Progress& progress) { watch.progress = &progress; }
};

FtpSession::FtpSession(const FtpSettings& settings) : d(std::make_unique<Private>())
{
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(settings.host);
    url.setPort(settings.port);
    d->rootUrl = url.toEncoded() + '/';
    d->host = settings.host;
    d->port = settings.port;
    d->user = settings.userName.toUtf8();
    d->password = settings.password.toUtf8();
}

FtpSession::~FtpSession() = default;

// CR and LF end a control line and a NUL ends a C string, so "a\r\nDELE b" is refused.
bool FtpSession::isSafeArgument(const QString& text)
{
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0);
    });
}

std::optional<QStringList> FtpSession::enterCommands()
{
    // The first request signs in without a body, and libcurl notes the folder the server reports.
    // Later calls reuse that path, even after a reconnection.
    if (d->entryPath.isEmpty()) {
        d->prepare(d->rootUrl, command());
        curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
        if (!run())
            return std::nullopt;
        const char* entry = nullptr;
        curl_easy_getinfo(d->curl, CURLINFO_FTP_ENTRY_PATH, &entry);
        d->entryPath = QString::fromUtf8(entry ? entry : "/");
    }
    // Login folder /home/x and working folder "in" give "CWD /home/x" and "CWD in". An absolute
    // working folder fits as well, since the second CWD then replaces the first.
    QStringList commands{QStringLiteral("CWD ") + d->entryPath};
    if (!m_workingFolder.isEmpty())
        commands << QStringLiteral("CWD ") + m_workingFolder;
    return commands;
}

bool FtpSession::run()
{
    const CURLcode code = curl_easy_perform(d->curl);
    if (code == CURLE_OK)
        return true;
    long reply = 0;
    curl_easy_getinfo(d->curl, CURLINFO_RESPONSE_CODE, &reply);
    // libcurl gives this code for a 550 to the file's own RETR or SIZE; a
    // refused quoted command, such as entering a folder, is a quote error.
    m_fileMissing = code == CURLE_REMOTE_FILE_NOT_FOUND && reply == 550;
    // The most specific reason comes first: a limit, then an abort by the caller, then libcurl's
    // message, and last the general text for the code.
    QString detail = d->watch.limits.endedBy(code);
    if (detail.isEmpty())
        detail = d->watch.aborted ? QStringLiteral("the transfer was aborted")
                                  : QString::fromUtf8(d->errorBuffer[0] ? d->errorBuffer
                                                                        : curl_easy_strerror(code));
    m_errorText = QStringLiteral("FTP server %1: %2").arg(d->address(), detail);
    return false;
}

bool FtpSession::perform(const QString& file, const QStringList& commands,
                         const std::function<void()>& configure, const Receiving& receiving)
{
    // Cleared before the checks, so a request that is refused unsent does not show the previous
    // outcome.
    m_errorText.clear();
    m_fileMissing = false;
    if (!isSafeArgument(file) || !isSafeArgument(m_workingFolder) ||
        !std::all_of(commands.cbegin(), commands.cend(), isSafeArgument)) {
        m_errorText = QStringLiteral("FTP server %1:%2: a file, folder or command holds a "
                                     "line break and was not sent")
                          .arg(d->host)
                          .arg(d->port);
        return false;
    }
    // Has to come before prepare: the first call performs a request on the same handle, and
    // prepare then wipes its options.
    const std::optional<QStringList> enter = enterCommands();
    if (!enter)
        return false;
    d->prepare(d->fileUrl(file), receiving);
    // libcurl keeps only a pointer to this list, so it must outlive run(). The CWD commands go
    // first, so that the others act in the working folder.
    SList quote;
    for (const QString& command : *enter + commands)
        quote.append(command);
    curl_easy_setopt(d->curl, CURLOPT_QUOTE, quote.list);
    // Called last, so that the request's own options override those set by prepare.
    configure();
    return run();
}

FtpSession::Receiving FtpSession::command()
{
    return {nullptr, 0, NetworkLimits::deadlineMs(0)};
}

bool FtpSession::commands(const QStringList& commands)
{
    return perform(
        QString(), commands, [this] { curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L); }, command());
}

qint64 FtpSession::size(const QString& file)
{
    const bool ok = perform(
        file, {}, [this] { curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L); }, command());
    // Stays -1 after a failed request; libcurl also gives -1 when it knows no length.
    curl_off_t size = -1;
    if (ok)
        curl_easy_getinfo(d->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return qint64(size);
}

bool FtpSession::store(const QString& file, const QByteArray& data, const Progress& progress)
{
    // libcurl reads through this object's address. perform returns only when the transfer has
    // ended, so a local is enough.
    CurlSupport::ByteArrayReader upload{&data};
    return perform(file, {},
                   [&] {
                       curl_easy_setopt(d->curl, CURLOPT_UPLOAD, 1L);
                       curl_easy_setopt(d->curl, CURLOPT_READFUNCTION,
                                        CurlSupport::readFromByteArray);
                       curl_easy_setopt(d->curl, CURLOPT_READDATA, &upload);
                       curl_easy_setopt(d->curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));
                       d->watchProgress(progress);
                   },
                   {nullptr, 0, NetworkLimits::deadlineMs(data.size())});
}

bool FtpSession::retrieve(const QString& file, QByteArray& data, qint64 bound, qint64 toldSize,
                          const Progress& progress)
{
    // With a bound of 1000, a told size of 400 allows 400 bytes, 5000 still allows 1000, and -1
    // also gives 1000.
    const qint64 maxBytes = toldSize >= 0 ? std::min(toldSize, bound) : bound;
    return perform(file, {}, [&] { d->watchProgress(progress); },
                   {&data, maxBytes, NetworkLimits::deadlineMs(maxBytes)});
}

std::optional<QStringList> FtpSession::nameList()
{
    QByteArray listing;
    const bool ok =
        perform(QString(), {}, [&] { curl_easy_setopt(d->curl, CURLOPT_DIRLISTONLY, 1L); },
                {&listing, NetworkLimits::FolderListingBytes, NetworkLimits::listingDeadlineMs()});
    if (!ok)
        return std::nullopt;
    QStringList names;
    for (const QByteArray& line : listing.split('\n')) {
        // Splitting at LF leaves the CR of a CR LF ending, which trimmed() removes along with
        // blanks around the name. The empty piece after the last LF is skipped.
        const QByteArray name = line.trimmed();
        if (!name.isEmpty())
            names << QString::fromUtf8(name);
    }
    return names;
}
