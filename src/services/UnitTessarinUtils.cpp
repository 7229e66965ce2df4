#include "UnitTessarinUtils.h"

#include "AppCursors.h"
#include "BuildSettings.h"
#include "Errors.h"
#include "HttpClient.h"
#include "ShellLauncher.h"
#include "Zlib.h"

#include <QClipboard>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkInterface>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QUdpSocket>
#include <QUrl>
#include <QWidget>
#include <QtEndian>
#include <cmath>

namespace {

// Keeps an embedded surface filling its container, and takes it back out
// when the container goes: the surfaces belong to the main window, not to
// the panels that show them for a while. The container's destroyed signal
// comes before it deletes its children, so the surface is still whole then.
class TSurfaceEmbedding : public QObject
{
    Q_OBJECT
public:
    TSurfaceEmbedding(QWidget* surface, QWidget* container)
        : QObject(surface), fSurface(surface), fContainer(container)
    {
        container->installEventFilter(this);
        connect(container, &QObject::destroyed, this, &TSurfaceEmbedding::TakeSurfaceOut);
    }
    ~TSurfaceEmbedding() override
    {
        if (fContainer)
            fContainer->removeEventFilter(this);
    }

    void Fit() { fSurface->setGeometry(0, 0, fContainer->width(), fContainer->height()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == fContainer && event->type() == QEvent::Resize)
            Fit();
        return false;
    }

private:
    void TakeSurfaceOut()
    {
        fContainer = nullptr;
        fSurface->hide();
        fSurface->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
        deleteLater();
    }

    QWidget* fSurface;
    QWidget* fContainer;
};

// The GUID's 16 bytes as a Windows GUID lies in memory: the first three
// fields little-endian, then the eight final bytes in order.
std::array<quint8, 16> MemoryBytes(const QUuid& guid)
{
    std::array<quint8, 16> bytes{};
    qToLittleEndian(guid.data1, bytes.data());
    qToLittleEndian(guid.data2, bytes.data() + 4);
    qToLittleEndian(guid.data3, bytes.data() + 6);
    std::copy(std::begin(guid.data4), std::end(guid.data4), bytes.begin() + 8);
    return bytes;
}

QString TwoDigits(int value)
{
    const QString text = QString::number(value);
    return text.size() == 1 ? QLatin1Char('0') + text : text;
}

// The general number format at 15 significant digits: fixed notation while
// the value has at most 15 digits before the point and is at least 0.00001,
// scientific ("1.5E-10") otherwise; no trailing zeros in either.
QString GeneralFormat15(double value)
{
    const QString scientific = QString::number(std::fabs(value), 'e', 14); // d.ddddddddddddddde+XX
    const qsizetype e = scientific.indexOf(QLatin1Char('e'));
    int exponent = scientific.mid(e + 1).toInt();
    QString digits = scientific.left(e);
    digits.remove(QLatin1Char('.'));
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    if (exponent >= 15 || std::fabs(value) < 1e-5) {
        QString text = sign + digits.left(1);
        if (digits.size() > 1)
            text += QLatin1Char('.') + digits.mid(1);
        return text + QLatin1Char('E') + QString::number(exponent);
    }
    if (exponent < 0)
        return sign + QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    const QString whole = digits.left(exponent + 1).leftJustified(exponent + 1, QLatin1Char('0'));
    const QString fraction = digits.mid(exponent + 1);
    return sign + whole + (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction);
}

QByteArray Encoded(const QString& value)
{
    return QUrl::toPercentEncoding(value);
}

} // namespace

QString DateTimeToStr(const QDateTime& Value)
{
    const TFormatSettings& f = ProgramFormatSettings;
    static const QString format = f.ShortDateFormat + QLatin1Char(' ') + f.LongTimeFormat;
    // The program's own form is written digit by digit: a report formats
    // two of these per row, and the general formatter costs many times more.
    static const bool ownForm = format == QLatin1String("yyyy-MM-dd HH:mm:ss");
    const QDate date = Value.date();
    const int year = date.year();
    if (!ownForm || !Value.isValid() || year < 1 || year > 9999)
        return Value.toString(format);
    const QTime time = Value.time();
    QString text(19, Qt::Uninitialized);
    QChar* out = text.data();
    const auto put = [&out](int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            out[i] = QLatin1Char(char('0' + value % 10));
        out += digits;
    };
    const auto separate = [&out](char separator) { *out++ = QLatin1Char(separator); };
    put(year, 4);
    separate('-');
    put(date.month(), 2);
    separate('-');
    put(date.day(), 2);
    separate(' ');
    put(time.hour(), 2);
    separate(':');
    put(time.minute(), 2);
    separate(':');
    put(time.second(), 2);
    return text;
}

QDateTime StrToDateTime(const QString& Text)
{
    const TFormatSettings& f = ProgramFormatSettings;
    const QDateTime value = QDateTime::fromString(
        Text.trimmed(), f.ShortDateFormat + QLatin1Char(' ') + f.LongTimeFormat);
    if (!value.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(Text));
    return value;
}

// Window embedding -------------------------------------------------------------

void TTessarinUtils::EmbedFMXFormInVcl(TEmbeddableForm* FMXForm, QWidget* VCLContainer, bool Mobile,
                                       int DefaultCursor, bool OrganizerMode)
{
    QWidget* surface = FMXForm->FormWidget();
    delete surface->findChild<TSurfaceEmbedding*>(QString(), Qt::FindDirectChildrenOnly);
    FMXForm->SetOrganizerMode(OrganizerMode);
    surface->setParent(VCLContainer, Qt::Widget);
    auto* embedding = new TSurfaceEmbedding(surface, VCLContainer);
    embedding->Fit();
    surface->show();
    if (!Mobile)
        surface->setCursor(AppCursor(DefaultCursor));
}

void TTessarinUtils::FXMFormResize(TEmbeddableForm* FMXForm, int Width, int Height)
{
    FMXForm->FormWidget()->setGeometry(0, 0, Width, Height);
}

// Shell and network --------------------------------------------------------------

void TTessarinUtils::ShellOpen(const QString& Url, const QString& Params)
{
    ShellLauncher().Open(Url, Params);
}

bool TTessarinUtils::OpenShellPicture(const QString& FileName)
{
    return ShellLauncher().OpenWithChooser(FileName);
}

bool TTessarinUtils::InternetAccess()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    return std::any_of(interfaces.begin(), interfaces.end(), [](const QNetworkInterface& i) {
        return i.flags().testFlag(QNetworkInterface::IsUp) &&
               !i.flags().testFlag(QNetworkInterface::IsLoopBack) && !i.addressEntries().isEmpty();
    });
}

QString TTessarinUtils::ExecutePHP(const QString& AUrl)
{
    TScreenCursorGuard cursor(crSQLWait);
    const THttpResponse reply = HttpGet(AUrl);
    if (reply.Status < 200 || reply.Status >= 300)
        throw EHttpError(QStringLiteral("HTTP error %1").arg(reply.Status));
    return QString::fromUtf8(reply.Body);
}

bool TTessarinUtils::SendKeyWordToEmail(const QString& email, const QString& keyword, int lang)
{
    // Built by concatenation: percent-encoded values must not meet QString::arg.
    const QString url = BuildSettings::SiteUrl() + QStringLiteral("tq_email_register.php?key=") +
                        QString::fromLatin1(Encoded(BuildSettings::EmailScriptKey())) +
                        QStringLiteral("&email=") + QString::fromLatin1(Encoded(email)) +
                        QStringLiteral("&keyword=") + QString::fromLatin1(Encoded(keyword)) +
                        QStringLiteral("&lang=L") + QString::number(lang);
    return ExecutePHP(url) == QStringLiteral("Email sent successfully");
}

QDateTime TTessarinUtils::GetServerDateTime()
{
    const THttpResponse reply =
        HttpGet(BuildSettings::SiteUrl() + QStringLiteral("getServerTime.php"));
    if (reply.Status != 200)
        return QDateTime::currentDateTime();
    return StrToDateTime(QString::fromUtf8(reply.Body));
}

QDateTime TTessarinUtils::ClientTimeToServerTime(const QDateTime& ClientDateTime)
{
    const qint64 offset = QDateTime::currentDateTime().msecsTo(GetServerDateTime());
    return ClientDateTime.addMSecs(offset);
}

QDateTime TTessarinUtils::ServerTimeToClientTime(const QDateTime& ServerDateTime)
{
    const qint64 offset = QDateTime::currentDateTime().msecsTo(GetServerDateTime());
    return ServerDateTime.addMSecs(-offset);
}

QDateTime TTessarinUtils::GetNetworkTime()
{
    constexpr int TimeoutMs = 5000;
    constexpr quint16 SntpPort = 123;
    constexpr qint64 SecondsFrom1900To1970 = 2208988800LL;
    const Exception failure(QStringLiteral("Network time protocol error!"));

    QString host = BuildSettings::NtpHost();
    quint16 port = SntpPort;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && host.indexOf(QLatin1Char(':')) == colon) {
        bool ok = false;
        port = host.mid(colon + 1).toUShort(&ok);
        if (!ok)
            throw failure;
        host.truncate(colon);
    }
    QUdpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(TimeoutMs))
        throw failure;
    QByteArray request(48, '\0');
    request[0] = char(0x1B); // no leap warning, version 3, client
    if (socket.write(request) != request.size() || !socket.waitForReadyRead(TimeoutMs))
        throw failure;
    const QByteArray reply = socket.read(512);
    if (reply.size() < 48 || (reply[0] & 0x07) != 4) // server mode
        throw failure;
    const quint32 seconds = qFromBigEndian<quint32>(reply.constData() + 40);
    const quint32 fraction = qFromBigEndian<quint32>(reply.constData() + 44);
    if (seconds == 0)
        throw failure;
    // Timestamps wrap in 2036; values below 2^31 belong to the next era.
    const qint64 fullSeconds =
        seconds < 0x80000000u ? qint64(seconds) + (qint64(1) << 32) : seconds;
    const qint64 msecs =
        (fullSeconds - SecondsFrom1900To1970) * 1000 + ((qint64(fraction) * 1000) >> 32);
    return QDateTime::fromMSecsSinceEpoch(msecs);
}

QString TTessarinUtils::GetOwnExternalIP()
{
    const THttpResponse reply = HttpGet(BuildSettings::ExternalIpUrl());
    if (reply.Status != 200)
        return QStringLiteral("Error: ") + QString::number(reply.Status);
    return QString::fromUtf8(reply.Body);
}

// Checks and conversions ------------------------------------------------------------

bool TTessarinUtils::IsValidEmailPart(const QString& Part)
{
    return std::all_of(Part.begin(), Part.end(), [](QChar c) {
        return c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_') ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    });
}

bool TTessarinUtils::IsValidEmail(const QString& Value)
{
    const bool blank =
        std::all_of(Value.begin(), Value.end(), [](QChar c) { return c.unicode() <= 0x20; });
    if (blank)
        return true;
    const qsizetype at = Value.indexOf(QLatin1Char('@'));
    if (at < 0)
        return false;
    const QString local = Value.left(at);
    const QString domain = Value.mid(at + 1);
    if (local.isEmpty() || domain.size() < 5)
        return false;
    const qsizetype dot = domain.indexOf(QLatin1Char('.'));
    if (dot < 0 || dot + 1 > domain.size() - 2)
        return false;
    return IsValidEmailPart(local) && IsValidEmailPart(domain);
}

int TTessarinUtils::GetStrenthOfPassword(const QString& pass)
{
    QSet<QChar> distinct(pass.begin(), pass.end());
    return int(qint64(distinct.size()) * pass.size() * 100 / 1024);
}

QString TTessarinUtils::GUIDToNativeStr(const QUuid& GUID)
{
    return QString::fromLatin1(GUID.toRfc4122().toHex()).toUpper();
}

// The confirmation code of a GUID, which the registration e-mail script
// computes the same way from the GUID's 32-digit text. With b[0..15] the
// GUID's bytes in memory order (MemoryBytes), digit i (i = 1..8, left to
// right) is (1·b[0] + 2·b[1] + ... + 2i·b[2i-1]) mod 10: each digit is a
// weighted sum of the first 2i bytes.
QString TTessarinUtils::GetKeyWordResFromGUID(const QUuid& GUID)
{
    const auto bytes = MemoryBytes(GUID);
    QString code;
    int sum = 0;
    for (int i = 1; i <= 8; ++i) {
        for (int j = 2 * (i - 1); j < 2 * i; ++j)
            sum += (j + 1) * bytes[j];
        code += QChar(u'0' + sum % 10);
    }
    return code;
}

QTime TTessarinUtils::SecondsToTime(int Seconds)
{
    if (Seconds < 0 || Seconds >= 86400)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return QTime(Seconds / 3600, Seconds % 3600 / 60, Seconds % 60, 0);
}

int TTessarinUtils::TimeToSeconds(const QTime& Time)
{
    return Time.hour() * 3600 + Time.minute() * 60 + Time.second();
}

QString TTessarinUtils::SecondsToClock(int Seconds)
{
    return TwoDigits(Seconds / 3600) + QLatin1Char(':') + TwoDigits(Seconds % 3600 / 60) +
           QLatin1Char(':') + TwoDigits(Seconds % 60);
}

QString TTessarinUtils::FormatFloatNumber(double Value)
{
    if (std::trunc(Value) == Value)
        return QString::number(Value == 0 ? 0.0 : Value, 'f', 0);
    // Leading zeros go ("0.25" shows as ".25"). The general format leaves no
    // trailing zeros after a point, and zeros at the end of a rounded whole
    // number or of an exponent are digits, so they stay.
    QString text = GeneralFormat15(Value);
    while (text.startsWith(QLatin1Char('0')))
        text.remove(0, 1);
    return text;
}

void TTessarinUtils::InitFormatSettings()
{
    // Widgets and QLocale-based texts follow the program-wide number form:
    // "." as the decimal separator and no group separator. Qt never replaces
    // the default locale by itself when the system's settings change.
    QLocale fixed = QLocale::c();
    fixed.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(fixed);
}

// A ticket or work number: eight characters of Alphabet; the last is the
// check character of the first seven: with v1..v7 their values (positions in
// Alphabet), the check value is (1·v1 + 2·v2 + ... + 7·v7) mod 62.
bool TTessarinUtils::IsValidTicketOrWorkNumber(const QString& Value)
{
    static const QString Alphabet =
        QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    if (Value.size() != 8)
        return false;
    int weighted = 0;
    for (int i = 0; i < 8; ++i) {
        const qsizetype v = Alphabet.indexOf(Value[i]);
        if (v < 0)
            return false;
        if (i < 7)
            weighted += (i + 1) * int(v);
        else
            return weighted % Alphabet.size() == v;
    }
    return false;
}

// Streams ---------------------------------------------------------------------------

bool TTessarinUtils::IsSafeForMemoryStream(const QString& FileName)
{
    constexpr qint64 MaxMemoryStreamSize = 134217728; // 128 MiB
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    return file.size() <= MaxMemoryStreamSize;
}

QByteArray TTessarinUtils::SaveToStreamZip(const QByteArray& LInput)
{
    return Zlib::Compress(LInput, Zlib::FastestLevel);
}

QByteArray TTessarinUtils::LoadFromStreamZip(const QByteArray& LOutput)
{
    return Zlib::Decompress(LOutput);
}

// Screen capture ----------------------------------------------------------------------

QImage TTessarinUtils::GetDesktopImageAtMonitor(QScreen* AMonitor)
{
    const QRect bounds = AMonitor->geometry();
    QImage image(bounds.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, AMonitor->grabWindow(0, 0, 0, bounds.width(), bounds.height()));
    return image;
}

QImage TTessarinUtils::GetDesktopImage()
{
    return GetDesktopImageAtMonitor(QGuiApplication::primaryScreen());
}

void TTessarinUtils::CopyScreenToClipboard(const QImage& Desktop, const QRect& Selection)
{
    QGuiApplication::clipboard()->setImage(
        Desktop.copy(Selection).convertToFormat(QImage::Format_ARGB32));
}

void TTessarinUtils::DrawRectangleWithAlphaBlend(QPainter& C, const QRect& Selection)
{
    C.save();
    C.setRenderHint(QPainter::Antialiasing);
    C.fillRect(QRectF(Selection), QColor::fromRgba(0x40000000u));
    C.setPen(QPen(Qt::black, 2.0));
    C.setBrush(Qt::NoBrush);
    C.drawRect(QRectF(Selection));
    C.restore();
}

void TTessarinUtils::PaintCaptureSelection(QPainter& Screen, bool AlphaBlend, bool Cutting,
                                           const QImage& Desktop, const QRect& Selection,
                                           const QRect& MonitorBounds)
{
    if (!AlphaBlend || !Cutting || Selection.width() <= 0 || Selection.height() <= 0)
        return;
    QImage shown = Desktop.convertToFormat(QImage::Format_ARGB32);
    {
        QPainter painter(&shown);
        DrawRectangleWithAlphaBlend(painter, Selection);
    }
    Screen.drawImage(MonitorBounds.topLeft(), shown);
}

#include "UnitTessarinUtils.moc"
