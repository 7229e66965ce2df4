#pragma once

#include "HttpClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTime>
#include <QUuid>

#include <functional>

class QPainter;
class QScreen;
class QWidget;

// An organiser's account as the program holds it.
struct ClientUser
{
    QString login;
    QString pass;
    QString surname;
    QString name;
    QString patronymic;
    QString guid;
    QString tel;
    QString email;
    QString os;
};

// What embedding needs of a drawing surface; the render layer's surface
// provides it.
class EmbeddableWidget
{
public:
    virtual ~EmbeddableWidget() = default;
    virtual QWidget* asWidget() = 0;
    virtual void setOrganizerMode(bool value) = 0;
};

// The program-wide date, time and number formats. They never follow the
// process locale, so texts read from the server and written to files keep
// one form everywhere.
struct FormatSettings
{
    QChar dateSeparator = QLatin1Char('-');
    QString shortDateFormat = QStringLiteral("yyyy-MM-dd");
    QString longDateFormat = QStringLiteral("yyyy-MM-dd");
    QChar timeSeparator = QLatin1Char(':');
    QString shortTimeFormat = QStringLiteral("HH:mm:ss");
    QString longTimeFormat = QStringLiteral("HH:mm:ss");
    QChar decimalSeparator = QLatin1Char('.');
    QChar thousandSeparator; // none
};
inline const FormatSettings ProgramFormatSettings;

// A date and time as text in the program-wide formats ("yyyy-MM-dd HH:mm:ss").
QString dateTimeToStr(const QDateTime& value);
// Reads that form back; raises ConvertError for any other text.
QDateTime strToDateTime(const QString& text);

// Stateless helpers shared by the windows and the model classes.
class TessarinUtils
{
public:
    TessarinUtils() = delete;

    // Window embedding ------------------------------------------------------

    // Makes the surface a borderless child filling panel that follows
    // its size from then on. The surface outlives the container: when the
    // container is destroyed, the surface is taken back out first (hidden,
    // without a parent) instead of being deleted with it.
    static void embedSurfaceInPanel(EmbeddableWidget* embeddable, QWidget* panel, bool mobile,
                                    int defaultCursor, bool organizerMode);
    static void resizeEmbeddedSurface(EmbeddableWidget* embeddable, int width, int height);

    // Shell and network -----------------------------------------------------

    static void shellOpen(const QString& url, const QString& params);
    // The "open with" chooser of the desktop; false where there is none.
    static bool openShellPicture(const QString& fileName);
    // An interface that is up, is not the loopback and has an address; or
    // what the network state put in by setNetworkState says.
    static bool internetAccess();
    // Puts in a network state of a test's own (whether a connection is up);
    // null gives back the machine's interfaces.
    static void setNetworkState(std::function<bool()> isUp);
    // GET of url under the database-wait cursor. Every status comes back
    // with its body, as the HTTP client gives it; only a missing reply
    // raises HttpError.
    static HttpResponse executePhp(const QString& url);
    // Asks the registration e-mail script to mail the code of keyword to
    // email; true exactly when it answers a 2xx status with the text "Email
    // sent successfully" (a refusing script is a refusal, not an error).
    static bool sendKeyWordToEmail(const QString& email, const QString& keyword, int lang);
    // The maker's server time; the local time when the script does not
    // answer with status 200.
    static QDateTime getServerDateTime();
    static QDateTime clientTimeToServerTime(const QDateTime& clientDateTime);
    static QDateTime serverTimeToClientTime(const QDateTime& serverDateTime);
    // Raises Exception("Network time protocol error!") on any failure.
    static QDateTime getNetworkTime();
    // The external address, or "Error: " and the status code.
    static QString getOwnExternalIp();

    // Checks and conversions ------------------------------------------------

    static bool isValidEmail(const QString& value);
    static int getStrenthOfPassword(const QString& pass);
    static QString guidToNativeStr(const QUuid& guid);
    static QString getKeyWordResFromGuid(const QUuid& guid);
    // Raises ConvertError for a negative value or a day or more.
    static QTime secondsToTime(int seconds);
    static int timeToSeconds(const QTime& time);
    static QString secondsToClock(int seconds);
    static QString formatFloatNumber(double value);
    static void initFormatSettings();
    static bool isValidTicketOrWorkNumber(const QString& value);
    // The text with each character that reorders the text around it (the
    // direction embeddings, overrides, isolates and marks) written as its
    // code, such as "<U+202E>": a name shown this way reads in the order its
    // characters really have, so "photo<U+202E>gpj.exe" cannot pass for
    // "photoexe.jpg".
    static QString withVisibleDirectionMarks(const QString& text);

    // Streams -----------------------------------------------------------------

    // Whether the file is small enough to be held in memory (128 MiB at
    // most); raises FileError when it cannot be opened.
    static bool isSafeForMemoryStream(const QString& fileName);
    // A zlib stream (fastest level) of all of lInput.
    static QByteArray saveToStreamZip(const QByteArray& lInput);
    // Everything a zlib stream inflates to; raises ZlibError on other data.
    static QByteArray loadFromStreamZip(const QByteArray& lOutput);

    // Screen capture ----------------------------------------------------------

    static QImage getDesktopImageAtMonitor(QScreen* monitor);
    static QImage getDesktopImage();
    static void copyScreenToClipboard(const QImage& desktop, const QRect& selection);
    static void drawRectangleWithAlphaBlend(QPainter& c, const QRect& selection);
    // Screen is a painter on the cover window whose coordinates are screen
    // coordinates.
    static void paintCaptureSelection(QPainter& screen, bool alphaBlend, bool cutting,
                                      const QImage& desktop, const QRect& selection,
                                      const QRect& monitorBounds);

private:
    static bool isValidEmailPart(const QString& part);
};
