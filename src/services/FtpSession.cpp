#include "FtpSession.h"

#include "CurlSupport.h"
#include <QUrl>

#include <curl/curl.h>

namespace {

struct SList
{
    curl_slist* list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    void Append(const QString& line) { list = curl_slist_append(list, line.toUtf8().constData()); }
};

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

int reportProgress(void* progress, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    // FTP transfers always run to their end; the progress only informs.
    const auto& callback = *static_cast<const TFtpSession::Progress*>(progress);
    if (callback)
        callback(qint64(std::max(dlnow, ulnow)));
    return 0;
}

} // namespace

struct TFtpSession::Private
{
    CURL* curl = curl_easy_init();
    QByteArray rootUrl;
    QByteArray user;
    QByteArray password;
    QString entryPath; // the login folder, as the server reported it

    ~Private() { curl_easy_cleanup(curl); }

    // Resets the options of the previous request; the connection stays.
    void Prepare(const QByteArray& url)
    {
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
        curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        // Requests without a body still "receive" the server's file facts;
        // left alone, libcurl would print them on standard output.
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    }
    QByteArray FileUrl(const QString& file) const
    {
        return rootUrl + QUrl::toPercentEncoding(file);
    }
    void WatchProgress(const TFtpSession::Progress& progress)
    {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
    }
};

TFtpSession::TFtpSession(const TFtpSettings& settings) : d(std::make_unique<Private>())
{
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(settings.Host);
    url.setPort(settings.Port);
    d->rootUrl = url.toEncoded() + '/';
    d->user = settings.UserName.toUtf8();
    d->password = settings.Password.toUtf8();
}

TFtpSession::~TFtpSession() = default;

bool TFtpSession::IsSafeArgument(const QString& text)
{
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0);
    });
}

std::optional<QStringList> TFtpSession::EnterCommands()
{
    if (d->entryPath.isEmpty()) {
        d->Prepare(d->rootUrl);
        curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
        if (curl_easy_perform(d->curl) != CURLE_OK)
            return std::nullopt;
        const char* entry = nullptr;
        curl_easy_getinfo(d->curl, CURLINFO_FTP_ENTRY_PATH, &entry);
        d->entryPath = QString::fromUtf8(entry ? entry : "/");
    }
    QStringList commands{QStringLiteral("CWD ") + d->entryPath};
    if (!fWorkingFolder.isEmpty())
        commands << QStringLiteral("CWD ") + fWorkingFolder;
    return commands;
}

bool TFtpSession::Perform(const QByteArray& url, const QStringList& commands,
                          const std::function<void()>& configure)
{
    if (!IsSafeArgument(fWorkingFolder) ||
        !std::all_of(commands.cbegin(), commands.cend(), IsSafeArgument))
        return false;
    const std::optional<QStringList> enter = EnterCommands();
    if (!enter)
        return false;
    d->Prepare(url);
    SList quote;
    for (const QString& command : *enter + commands)
        quote.Append(command);
    curl_easy_setopt(d->curl, CURLOPT_QUOTE, quote.list);
    configure();
    return curl_easy_perform(d->curl) == CURLE_OK;
}

bool TFtpSession::Commands(const QStringList& commands)
{
    return Perform(d->rootUrl, commands, [this] { curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L); });
}

qint64 TFtpSession::Size(const QString& file)
{
    const bool ok = IsSafeArgument(file) && Perform(d->FileUrl(file), {}, [this] {
                        curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
                    });
    curl_off_t size = -1;
    if (ok)
        curl_easy_getinfo(d->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return qint64(size);
}

bool TFtpSession::Store(const QString& file, const QByteArray& data, const Progress& progress)
{
    CurlSupport::TByteArrayReader upload{&data};
    return IsSafeArgument(file) && Perform(d->FileUrl(file), {}, [&] {
               curl_easy_setopt(d->curl, CURLOPT_UPLOAD, 1L);
               curl_easy_setopt(d->curl, CURLOPT_READFUNCTION, CurlSupport::ReadFromByteArray);
               curl_easy_setopt(d->curl, CURLOPT_READDATA, &upload);
               curl_easy_setopt(d->curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));
               d->WatchProgress(progress);
           });
}

bool TFtpSession::Retrieve(const QString& file, QByteArray& data, const Progress& progress)
{
    return IsSafeArgument(file) && Perform(d->FileUrl(file), {}, [&] {
               curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, CurlSupport::AppendToByteArray);
               curl_easy_setopt(d->curl, CURLOPT_WRITEDATA, &data);
               d->WatchProgress(progress);
           });
}
