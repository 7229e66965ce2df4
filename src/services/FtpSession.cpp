#include "FtpSession.h"

#include <QUrl>
#include <curl/curl.h>

namespace {

struct SList
{
    curl_slist* list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    void Append(const QString& line) { list = curl_slist_append(list, line.toUtf8().constData()); }
};

size_t appendToBuffer(char* data, size_t size, size_t count, void* buffer)
{
    static_cast<QByteArray*>(buffer)->append(data, qsizetype(size * count));
    return size * count;
}

struct Upload
{
    const QByteArray* data;
    qsizetype sent = 0;
};

size_t readFromUpload(char* out, size_t size, size_t count, void* source)
{
    auto* upload = static_cast<Upload*>(source);
    const size_t n = std::min(size * count, size_t(upload->data->size() - upload->sent));
    std::memcpy(out, upload->data->constData() + upload->sent, n);
    upload->sent += qsizetype(n);
    return n;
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
    }
    QByteArray FileUrl(const QString& file) const
    {
        return rootUrl + QUrl::toPercentEncoding(file);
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

bool TFtpSession::Commands(const QStringList& commands)
{
    if (!std::all_of(commands.cbegin(), commands.cend(), IsSafeArgument))
        return false;
    d->Prepare(d->rootUrl);
    SList quote;
    for (const QString& command : commands)
        quote.Append(command);
    curl_easy_setopt(d->curl, CURLOPT_QUOTE, quote.list);
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
    return curl_easy_perform(d->curl) == CURLE_OK;
}

std::optional<QStringList> TFtpSession::NameList(const QString& path)
{
    if (!IsSafeArgument(path))
        return std::nullopt;
    d->Prepare(d->rootUrl);
    const QByteArray request = path.isEmpty() ? QByteArray("NLST") : "NLST " + path.toUtf8();
    curl_easy_setopt(d->curl, CURLOPT_CUSTOMREQUEST, request.constData());
    QByteArray listing;
    curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, appendToBuffer);
    curl_easy_setopt(d->curl, CURLOPT_WRITEDATA, &listing);
    const CURLcode rc = curl_easy_perform(d->curl);
    // A missing folder lists as nothing on most servers (450/550 replies).
    if (rc != CURLE_OK && rc != CURLE_REMOTE_FILE_NOT_FOUND && rc != CURLE_FTP_COULDNT_RETR_FILE)
        return std::nullopt;
    QStringList names;
    for (const QByteArray& line : listing.split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

qint64 TFtpSession::Size(const QString& file)
{
    if (!IsSafeArgument(file))
        return -1;
    d->Prepare(d->FileUrl(file));
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(d->curl, CURLOPT_FILETIME, 0L);
    if (curl_easy_perform(d->curl) != CURLE_OK)
        return -1;
    curl_off_t size = -1;
    curl_easy_getinfo(d->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return qint64(size);
}

bool TFtpSession::Store(const QString& file, const QByteArray& data, const Progress& progress)
{
    if (!IsSafeArgument(file))
        return false;
    d->Prepare(d->FileUrl(file));
    Upload upload{&data};
    curl_easy_setopt(d->curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(d->curl, CURLOPT_READFUNCTION, readFromUpload);
    curl_easy_setopt(d->curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(d->curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));
    curl_easy_setopt(d->curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(d->curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(d->curl, CURLOPT_XFERINFODATA, &progress);
    return curl_easy_perform(d->curl) == CURLE_OK;
}

bool TFtpSession::Retrieve(const QString& file, QByteArray& data, const Progress& progress)
{
    if (!IsSafeArgument(file))
        return false;
    d->Prepare(d->FileUrl(file));
    curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, appendToBuffer);
    curl_easy_setopt(d->curl, CURLOPT_WRITEDATA, &data);
    curl_easy_setopt(d->curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(d->curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(d->curl, CURLOPT_XFERINFODATA, &progress);
    return curl_easy_perform(d->curl) == CURLE_OK;
}
