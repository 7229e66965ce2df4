/*
 * Gathers helpers the windows share: showing a borrowed widget inside a panel, opening links, web
 * and time requests, checks and text forms of values, compression and screen capture. Shared state
 * is small: the network check set by setNetworkState, the default locale set by
 * initFormatSettings, and the format settings behind dateTimeToStr and strToDateTime. The web and
 * time requests hold up the calling thread until there is an answer or a failure.
 */
#include "TessarinUtils.h"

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
class SurfaceEmbedding : public QObject
{
    Q_OBJECT
public:
    // As a child of the surface this object dies with it. takeSurfaceOut clears m_container, so
    // the destructor does not reach for a container that is gone.
    SurfaceEmbedding(QWidget* surface, QWidget* container)
        : QObject(surface), m_surface(surface), m_container(container)
    {
        container->installEventFilter(this);
        connect(container, &QObject::destroyed, this, &SurfaceEmbedding::takeSurfaceOut);
    }
    ~SurfaceEmbedding() override
    {
        if (m_container)
            m_container->removeEventFilter(this);
    }

    void fit() { m_surface->setGeometry(0, 0, m_container->width(), m_container->height()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_container && event->type() == QEvent::Resize)
            fit();
        return false;
    }

private:
    void takeSurfaceOut()
    {
        // Only the QObject part of the container is left by now, so the pointer is dropped first.
        // Without losing its parent the surface would be deleted among the container's children.
        // This object's own deletion waits for the event loop, because the signal is still being
        // delivered to it.
        m_container = nullptr;
        m_surface->hide();
        m_surface->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
        deleteLater();
    }

    QWidget* m_surface;
    QWidget* m_container;
};

// The GUID's 16 bytes as a Windows GUID lies in memory: the first three
// fields little-endian, then the eight final bytes in order.
std::array<quint8, 16> memoryBytes(const QUuid& guid)
{
    // A GUID starting 00112233-4455 gives 33 22 11 00 55 44, whatever the byte order of the
    // machine.
    std::array<quint8, 16> bytes{};
    qToLittleEndian(guid.data1, bytes.data());
    qToLittleEndian(guid.data2, bytes.data() + 4);
    qToLittleEndian(guid.data3, bytes.data() + 6);
    std::copy(std::begin(guid.data4), std::end(guid.data4), bytes.begin() + 8);
    return bytes;
}

QString twoDigits(int value)
{
    const QString text = QString::number(value);
    return text.size() == 1 ? QLatin1Char('0') + text : text;
}

// The general number format at 15 significant digits: fixed notation while
// the value has at most 15 digits before the point and is at least 0.00001,
// scientific ("1.5E-10") otherwise; no trailing zeros in either.
QString generalFormat15(double value)
{
    // Rounding comes first, so the exponent read below already includes a carry: 999999999999999.9
    // becomes 1.00000000000000e+15 and takes the scientific form. 0.25 gives the digits 25 and the
    // exponent -1.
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
    // 1200 is left with the digits 12 and the exponent 3, so the zeros chopped above are put back;
    // 1200.5 splits 12005 into 1200 and 5.
    const QString whole = digits.left(exponent + 1).leftJustified(exponent + 1, QLatin1Char('0'));
    const QString fraction = digits.mid(exponent + 1);
    return sign + whole + (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction);
}

QByteArray encoded(const QString& value)
{
    return QUrl::toPercentEncoding(value);
}

} // namespace

QString dateTimeToStr(const QDateTime& value)
{
    const FormatSettings& f = ProgramFormatSettings;
    // Both statics are set on the first call: a later change of the format settings has no effect
    // here, while strToDateTime reads them anew each time.
    static const QString format = f.shortDateFormat + QLatin1Char(' ') + f.longTimeFormat;
    // The program's own form is written digit by digit: a report formats
    // two of these per row, and the general formatter costs many times more.
    static const bool ownForm = format == QLatin1String("yyyy-MM-dd HH:mm:ss");
    const QDate date = value.date();
    const int year = date.year();
    // The fixed 19 characters have room for four year digits and no sign. An invalid value gives
    // an empty text from toString.
    if (!ownForm || !value.isValid() || year < 1 || year > 9999)
        return value.toString(format);
    const QTime time = value.time();
    QString text(19, Qt::Uninitialized);
    QChar* out = text.data();
    const auto put = [&out](int number, int digits) {
        for (int i = digits - 1; i >= 0; --i, number /= 10)
            out[i] = QLatin1Char(char('0' + number % 10));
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

QDateTime strToDateTime(const QString& text)
{
    const FormatSettings& f = ProgramFormatSettings;
    const QDateTime value = QDateTime::fromString(
        text.trimmed(), f.shortDateFormat + QLatin1Char(' ') + f.longTimeFormat);
    if (!value.isValid())
        throw ConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return value;
}

// Window embedding -------------------------------------------------------------

void TessarinUtils::embedSurfaceInPanel(EmbeddableWidget* embeddable, QWidget* panel, bool mobile,
                                        int defaultCursor, bool organizerMode)
{
    QWidget* surface = embeddable->asWidget();
    // A surface can move straight from one panel to another. The earlier embedding goes first, and
    // its event filter with it, or the old panel's resizing and end would still act on the
    // surface.
    delete surface->findChild<SurfaceEmbedding*>(QString(), Qt::FindDirectChildrenOnly);
    embeddable->setOrganizerMode(organizerMode);
    surface->setParent(panel, Qt::Widget);
    auto* embedding = new SurfaceEmbedding(surface, panel);
    embedding->fit();
    surface->show();
    if (!mobile)
        surface->setCursor(appCursor(defaultCursor));
}

void TessarinUtils::resizeEmbeddedSurface(EmbeddableWidget* embeddable, int width, int height)
{
    embeddable->asWidget()->setGeometry(0, 0, width, height);
}

// Shell and network --------------------------------------------------------------

void TessarinUtils::shellOpen(const QString& url, const QString& params)
{
    shellLauncher().open(url, params);
}

bool TessarinUtils::openShellPicture(const QString& fileName)
{
    return shellLauncher().openWithChooser(fileName);
}

namespace {

std::function<bool()>& networkState()
{
    static std::function<bool()> state;
    return state;
}

} // namespace

void TessarinUtils::setNetworkState(std::function<bool()> isUp)
{
    networkState() = std::move(isUp);
}

bool TessarinUtils::internetAccess()
{
    // An installed check replaces the look at the interfaces altogether; setting an empty function
    // brings it back. The interfaces show only that a link is up with an address, not that a
    // server can be reached.
    if (networkState())
        return networkState()();
    const auto interfaces = QNetworkInterface::allInterfaces();
    return std::any_of(interfaces.begin(), interfaces.end(), [](const QNetworkInterface& i) {
        return i.flags().testFlag(QNetworkInterface::IsUp) &&
               !i.flags().testFlag(QNetworkInterface::IsLoopBack) && !i.addressEntries().isEmpty();
    });
}

HttpResponse TessarinUtils::executePhp(const QString& url)
{
    ScreenCursorGuard cursor(crSQLWait);
    return httpGet(url);
}

bool TessarinUtils::sendKeyWordToEmail(const QString& email, const QString& keyword, int lang)
{
    // Built by concatenation: percent-encoded values must not meet QString::arg.
    const QString url = BuildSettings::siteUrl() + QStringLiteral("tq_email_register.php?key=") +
                        QString::fromLatin1(encoded(BuildSettings::emailScriptKey())) +
                        QStringLiteral("&email=") + QString::fromLatin1(encoded(email)) +
                        QStringLiteral("&keyword=") + QString::fromLatin1(encoded(keyword)) +
                        QStringLiteral("&lang=L") + QString::number(lang);
    const HttpResponse reply = executePhp(url);
    // A success status is not enough: the body must be exactly this text, without even a line end
    // after it.
    return reply.status >= 200 && reply.status < 300 &&
           QString::fromUtf8(reply.body) == QStringLiteral("Email sent successfully");
}

QDateTime TessarinUtils::getServerDateTime()
{
    const HttpResponse reply =
        httpGet(BuildSettings::siteUrl() + QStringLiteral("getServerTime.php"));
    // Any status but 200 falls back to this computer's clock, which makes the offset in the two
    // conversions below about zero. A 200 with an unreadable body raises ConvertError instead.
    if (reply.status != 200)
        return QDateTime::currentDateTime();
    return strToDateTime(QString::fromUtf8(reply.body));
}

QDateTime TessarinUtils::clientTimeToServerTime(const QDateTime& clientDateTime)
{
    // Positive when the server is ahead: at 12:00:00 here and 12:00:05 there it is 5000 ms, which
    // serverTimeToClientTime takes off again. Each conversion makes its own request, so a loop
    // over many values would ask as many times.
    const qint64 offset = QDateTime::currentDateTime().msecsTo(getServerDateTime());
    return clientDateTime.addMSecs(offset);
}

QDateTime TessarinUtils::serverTimeToClientTime(const QDateTime& serverDateTime)
{
    const qint64 offset = QDateTime::currentDateTime().msecsTo(getServerDateTime());
    return serverDateTime.addMSecs(-offset);
}

QDateTime TessarinUtils::getNetworkTime()
{
    constexpr int timeoutMs = 5000;
    constexpr quint16 sntpPort = 123;
    constexpr qint64 secondsFrom1900To1970 = 2208988800LL;
    const Exception failure(QStringLiteral("Network time protocol error!"));

    QString host = BuildSettings::ntpHost();
    quint16 port = sntpPort;
    // A port is split off only when the setting has exactly one colon, and not at its start; an
    // IPv6 address with its several colons stays whole.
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
    if (!socket.waitForConnected(timeoutMs))
        throw failure;
    QByteArray request(48, '\0');
    request[0] = char(0x1B); // no leap warning, version 3, client
    if (socket.write(request) != request.size() || !socket.waitForReadyRead(timeoutMs))
        throw failure;
    const QByteArray reply = socket.read(512);
    if (reply.size() < 48 || (reply[0] & 0x07) != 4) // server mode
        throw failure;
    // Bytes 40 to 47 hold the server's transmit time: whole seconds since 1900, then the fraction
    // in units of 1/2^32 second.
    const quint32 seconds = qFromBigEndian<quint32>(reply.constData() + 40);
    const quint32 fraction = qFromBigEndian<quint32>(reply.constData() + 44);
    if (seconds == 0)
        throw failure;
    // Timestamps wrap in 2036; values below 2^31 belong to the next era.
    const qint64 fullSeconds =
        seconds < 0x80000000u ? qint64(seconds) + (qint64(1) << 32) : seconds;
    // A fraction of 0x80000000 is half a second: times 1000 and shifted right by 32 it gives 500.
    // The product needs 64 bits.
    const qint64 msecs =
        (fullSeconds - secondsFrom1900To1970) * 1000 + ((qint64(fraction) * 1000) >> 32);
    return QDateTime::fromMSecsSinceEpoch(msecs);
}

QString TessarinUtils::getOwnExternalIp()
{
    const HttpResponse reply = httpGet(BuildSettings::externalIpUrl());
    if (reply.status != 200)
        return QStringLiteral("Error: ") + QString::number(reply.status);
    return QString::fromUtf8(reply.body);
}

// Checks and conversions ------------------------------------------------------------

bool TessarinUtils::isValidEmailPart(const QString& part)
{
    // An empty part passes here; isValidEmail rules that out by its length tests. Letters are
    // compared as ASCII ranges, so accented ones fail.
    return std::all_of(part.begin(), part.end(), [](QChar c) {
        return c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_') ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    });
}

bool TessarinUtils::isValidEmail(const QString& value)
{
    // A blank field counts as valid, so a caller that requires an address must test for one
    // itself.
    const bool blank =
        std::all_of(value.begin(), value.end(), [](QChar c) { return c.unicode() <= 0x20; });
    if (blank)
        return true;
    const qsizetype at = value.indexOf(QLatin1Char('@'));
    if (at < 0)
        return false;
    const QString local = value.left(at);
    const QString domain = value.mid(at + 1);
    if (local.isEmpty() || domain.size() < 5)
        return false;
    // At least two characters must follow the first dot: ab.cd passes with 3 against 3, abc.d
    // fails with 4 against 3.
    const qsizetype dot = domain.indexOf(QLatin1Char('.'));
    if (dot < 0 || dot + 1 > domain.size() - 2)
        return false;
    return isValidEmailPart(local) && isValidEmailPart(domain);
}

int TessarinUtils::getStrenthOfPassword(const QString& pass)
{
    QSet<QChar> distinct(pass.begin(), pass.end());
    // 32 different characters in a text of 32 give 32 * 32 * 100 / 1024 = 100, while aaaa gives 0.
    // Longer texts can pass 100; the product is taken in 64 bits before the division.
    return int(qint64(distinct.size()) * pass.size() * 100 / 1024);
}

QString TessarinUtils::guidToNativeStr(const QUuid& guid)
{
    // These bytes come in the order of the GUID's written text, unlike those of memoryBytes, so
    // the two must not be exchanged.
    return QString::fromLatin1(guid.toRfc4122().toHex()).toUpper();
}

// The confirmation code of a GUID, which the registration e-mail script
// computes the same way from the GUID's 32-digit text. With b[0..15] the
// GUID's bytes in memory order (memoryBytes), digit i (i = 1..8, left to
// right) is (1·b[0] + 2·b[1] + ... + 2i·b[2i-1]) mod 10: each digit is a
// weighted sum of the first 2i bytes.
QString TessarinUtils::getKeyWordResFromGuid(const QUuid& guid)
{
    const auto bytes = memoryBytes(guid);
    QString code;
    // The sum runs on from digit to digit. With the first bytes 0x33 and 0x22 the first digit
    // comes from 1*51 + 2*34 = 119, a 9, and the second digit adds to that 119.
    int sum = 0;
    for (int i = 1; i <= 8; ++i) {
        for (int j = 2 * (i - 1); j < 2 * i; ++j)
            sum += (j + 1) * bytes[j];
        code += QChar(u'0' + sum % 10);
    }
    return code;
}

QTime TessarinUtils::secondsToTime(int seconds)
{
    // 86399 is the last value taken and gives 23:59:59; 86400 is refused, not wrapped to midnight.
    if (seconds < 0 || seconds >= 86400)
        throw ConvertError(QStringLiteral("Invalid argument to time encode"));
    return QTime(seconds / 3600, seconds % 3600 / 60, seconds % 60, 0);
}

int TessarinUtils::timeToSeconds(const QTime& time)
{
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

QString TessarinUtils::secondsToClock(int seconds)
{
    // Hours run past 24: 90061 seconds give 25:01:01.
    return twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits(seconds % 3600 / 60) +
           QLatin1Char(':') + twoDigits(seconds % 60);
}

QString TessarinUtils::formatFloatNumber(double value)
{
    // Whole values show all their digits, even past the 15 that generalFormat15 keeps. The test
    // for zero turns -0.0 into 0.0, as it would otherwise print as -0.
    if (std::trunc(value) == value)
        return QString::number(value == 0 ? 0.0 : value, 'f', 0);
    // Leading zeros go ("0.25" shows as ".25"). The general format leaves no
    // trailing zeros after a point, and zeros at the end of a rounded whole
    // number or of an exponent are digits, so they stay.
    QString text = generalFormat15(value);
    while (text.startsWith(QLatin1Char('0')))
        text.remove(0, 1);
    return text;
}

void TessarinUtils::initFormatSettings()
{
    // Widgets and QLocale-based texts follow the program-wide number form:
    // "." as the decimal separator and no group separator. Qt never replaces
    // the default locale by itself when the system's settings change.
    QLocale fixed = QLocale::c();
    fixed.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(fixed);
}

QString TessarinUtils::withVisibleDirectionMarks(const QString& text)
{
    // The ranges hold the embeddings and overrides (202A to 202E) and the isolates (2066 to 2069);
    // the single codes are the left-to-right, right-to-left and Arabic letter marks. Each is
    // replaced by its number, so 202E reads <U+202E> and no longer reorders the text after it.
    const auto reorders = [](char16_t c) {
        return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
               c == 0x200F || c == 0x061C;
    };
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (reorders(c.unicode()))
            result += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        else
            result += c;
    }
    return result;
}

// A ticket or work number: eight characters of Alphabet; the last is the
// check character of the first seven: with v1..v7 their values (positions in
// Alphabet), the check value is (1·v1 + 2·v2 + ... + 7·v7) mod 62.
bool TessarinUtils::isValidTicketOrWorkNumber(const QString& value)
{
    static const QString alphabet =
        QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    if (value.size() != 8)
        return false;
    int weighted = 0;
    for (int i = 0; i < 8; ++i) {
        const qsizetype v = alphabet.indexOf(value[i]);
        if (v < 0)
            return false;
        // In 00000017 only v7 = 1 counts: 7 * 1 mod 62 is 7, the value of the last character. Case
        // matters, as A is 10 and a is 36.
        if (i < 7)
            weighted += (i + 1) * int(v);
        else
            return weighted % alphabet.size() == v;
    }
    return false;
}

// Streams ---------------------------------------------------------------------------

bool TessarinUtils::isSafeForMemoryStream(const QString& fileName)
{
    constexpr qint64 maxMemoryStreamSize = 134217728; // 128 MiB
    QFile file(fileName);
    // An unreadable file raises instead of giving false, so false means too large. A file of
    // exactly the limit still passes.
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    return file.size() <= maxMemoryStreamSize;
}

QByteArray TessarinUtils::saveToStreamZip(const QByteArray& lInput)
{
    return Zlib::compress(lInput, Zlib::FastestLevel);
}

QByteArray TessarinUtils::loadFromStreamZip(const QByteArray& lOutput)
{
    return Zlib::decompress(lOutput);
}

// Screen capture ----------------------------------------------------------------------

QImage TessarinUtils::getDesktopImageAtMonitor(QScreen* monitor)
{
    const QRect bounds = monitor->geometry();
    QImage image(bounds.size(), QImage::Format_ARGB32);
    // What the grab does not deliver stays black. The bounds are in Qt's logical pixels, so a grab
    // from a scaled screen is drawn down to that size.
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, monitor->grabWindow(0, 0, 0, bounds.width(), bounds.height()));
    return image;
}

QImage TessarinUtils::getDesktopImage()
{
    return getDesktopImageAtMonitor(QGuiApplication::primaryScreen());
}

void TessarinUtils::copyScreenToClipboard(const QImage& desktop, const QRect& selection)
{
    QGuiApplication::clipboard()->setImage(
        desktop.copy(selection).convertToFormat(QImage::Format_ARGB32));
}

void TessarinUtils::drawRectangleWithAlphaBlend(QPainter& c, const QRect& selection)
{
    c.save();
    c.setRenderHint(QPainter::Antialiasing);
    // An alpha of 0x40 is 64 of 255, about a quarter black, so the picture stays visible beneath.
    // The pen of width 2 lies half inside and half outside the edge.
    c.fillRect(QRectF(selection), QColor::fromRgba(0x40000000u));
    c.setPen(QPen(Qt::black, 2.0));
    c.setBrush(Qt::NoBrush);
    c.drawRect(QRectF(selection));
    c.restore();
}

void TessarinUtils::paintCaptureSelection(QPainter& screen, bool alphaBlend, bool cutting,
                                          const QImage& desktop, const QRect& selection,
                                          const QRect& monitorBounds)
{
    if (!alphaBlend || !cutting || selection.width() <= 0 || selection.height() <= 0)
        return;
    // The shading goes onto a copy, so desktop stays as captured and can still be copied to the
    // clipboard without it.
    QImage shown = desktop.convertToFormat(QImage::Format_ARGB32);
    {
        QPainter painter(&shown);
        drawRectangleWithAlphaBlend(painter, selection);
    }
    screen.drawImage(monitorBounds.topLeft(), shown);
}

#include "TessarinUtils.moc"
