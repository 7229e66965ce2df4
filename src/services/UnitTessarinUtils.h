#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTime>
#include <QUuid>

class QPainter;
class QScreen;
class QWidget;

// An organiser's account as the program holds it.
struct TClientUserRec
{
    QString Login;
    QString Pass;
    QString Surname;
    QString Name;
    QString Patronymic;
    QString GUID;
    QString Tel;
    QString Email;
    QString OS;
};

// What embedding needs of a drawing surface; the render layer's surface
// provides it.
class TEmbeddableForm
{
public:
    virtual ~TEmbeddableForm() = default;
    virtual QWidget* FormWidget() = 0;
    virtual void SetOrganizerMode(bool value) = 0;
};

// The program-wide date, time and number formats. They never follow the
// process locale, so texts read from the server and written to files keep
// one form everywhere.
struct TFormatSettings
{
    QChar DateSeparator = QLatin1Char('-');
    QString ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    QString LongDateFormat = QStringLiteral("yyyy-MM-dd");
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortTimeFormat = QStringLiteral("HH:mm:ss");
    QString LongTimeFormat = QStringLiteral("HH:mm:ss");
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator; // none
};
inline const TFormatSettings ProgramFormatSettings;

// A date and time as text in the program-wide formats ("yyyy-MM-dd HH:mm:ss").
QString DateTimeToStr(const QDateTime& Value);
// Reads that form back; raises EConvertError for any other text.
QDateTime StrToDateTime(const QString& Text);

// Stateless helpers shared by the windows and the model classes.
class TTessarinUtils
{
public:
    TTessarinUtils() = delete;

    // Window embedding ------------------------------------------------------

    // Makes the surface a borderless child filling VCLContainer that follows
    // its size from then on. The surface outlives the container: when the
    // container is destroyed, the surface is taken back out first (hidden,
    // without a parent) instead of being deleted with it.
    static void EmbedFMXFormInVcl(TEmbeddableForm* FMXForm, QWidget* VCLContainer, bool Mobile,
                                  int DefaultCursor, bool OrganizerMode);
    static void FXMFormResize(TEmbeddableForm* FMXForm, int Width, int Height);

    // Shell and network -----------------------------------------------------

    static void ShellOpen(const QString& Url, const QString& Params);
    // The "open with" chooser of the desktop; false where there is none.
    static bool OpenShellPicture(const QString& FileName);
    // An interface that is up, is not the loopback and has an address.
    static bool InternetAccess();
    // GET of AUrl under the database-wait cursor; the body as text. A missing
    // reply or a status other than 2xx raises EHttpError.
    static QString ExecutePHP(const QString& AUrl);
    // Asks the registration e-mail script to mail the code of keyword to
    // email; true exactly when it answers "Email sent successfully".
    static bool SendKeyWordToEmail(const QString& email, const QString& keyword, int lang);
    // The maker's server time; the local time when the script does not
    // answer with status 200.
    static QDateTime GetServerDateTime();
    static QDateTime ClientTimeToServerTime(const QDateTime& ClientDateTime);
    static QDateTime ServerTimeToClientTime(const QDateTime& ServerDateTime);
    // Raises Exception("Network time protocol error!") on any failure.
    static QDateTime GetNetworkTime();
    // The external address, or "Error: " and the status code.
    static QString GetOwnExternalIP();

    // Checks and conversions ------------------------------------------------

    static bool IsValidEmail(const QString& Value);
    static int GetStrenthOfPassword(const QString& pass);
    static QString GUIDToNativeStr(const QUuid& GUID);
    static QString GetKeyWordResFromGUID(const QUuid& GUID);
    // Raises EConvertError for a negative value or a day or more.
    static QTime SecondsToTime(int Seconds);
    static int TimeToSeconds(const QTime& Time);
    static QString SecondsToClock(int Seconds);
    static QString FormatFloatNumber(double Value);
    static void InitFormatSettings();
    static bool IsValidTicketOrWorkNumber(const QString& Value);

    // Streams -----------------------------------------------------------------

    // Whether the file is small enough to be held in memory (128 MiB at
    // most); raises EFileError when it cannot be opened.
    static bool IsSafeForMemoryStream(const QString& FileName);
    // A zlib stream (fastest level) of all of LInput.
    static QByteArray SaveToStreamZip(const QByteArray& LInput);
    // Everything a zlib stream inflates to; raises EZlibError on other data.
    static QByteArray LoadFromStreamZip(const QByteArray& LOutput);

    // Screen capture ----------------------------------------------------------

    static QImage GetDesktopImageAtMonitor(QScreen* AMonitor);
    static QImage GetDesktopImage();
    static void CopyScreenToClipboard(const QImage& Desktop, const QRect& Selection);
    static void DrawRectangleWithAlphaBlend(QPainter& C, const QRect& Selection);
    // Screen is a painter on the cover window whose coordinates are screen
    // coordinates.
    static void PaintCaptureSelection(QPainter& Screen, bool AlphaBlend, bool Cutting,
                                      const QImage& Desktop, const QRect& Selection,
                                      const QRect& MonitorBounds);

private:
    static bool IsValidEmailPart(const QString& Part);
};
