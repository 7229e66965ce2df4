#pragma once

#include "FtpSession.h"

#include <QByteArray>
#include <QList>
#include <QString>

class TExamTreeBase;
class TUploadExam;

// What a download brought: the bytes received and whether the transfer
// completed (a failed one may leave an empty or partial Data).
struct TDownloadResult
{
    QByteArray Data;
    bool Ok = false;
};

// The client of the hosted exam service's two stores: the FTP store of
// uploaded projects and (elsewhere in this class) the exam web service.
// Each call opens its own connection and closes it again; transfers show
// their progress in the global progress window when the caller made one.
class TVorvelCloud
{
public:
    // The FTP account of the settings file; a missing key raises.
    static TFtpSettings FtpSettings();
    // "%s/%s": the base path, a "/" and the folder, sent as one path.
    static QString WorkingFolder(const QString& basePath, const QString& folder);

    // Stores the bytes as _file in the folder, never losing an earlier file
    // of that name: they go to a temporary name first and are renamed over it.
    static bool UploadStream(const QByteArray& Stream, const QString& UploadFolder,
                             const QString& _file);
    static TDownloadResult DownloadStream(const QString& UploadFolder, const QString& _file);
    static TDownloadResult DownLoadFile(const QString& UploadFolder, const QString& _file);
    static bool DeleteCloudFile(const QString& UploadFolder, const QString& _file);

    // The exam web service. Every call but the health check signs its
    // request with a one-time token stored for the account (the low 32 bits
    // of its id) and withdraws that token afterwards. AServerResponse ends
    // as the reply's text, or the message explaining the failure.
    static QString WebServiceUrl();
    // True, or raises with the text to show.
    static bool IsGoServiceAvailable();
    static bool UploadExamToWebServer(qint32 AUserID, TExamTreeBase& AUploadProject,
                                      QString& AServerResponse);
    static bool UpdateExamOnWebServer(qint32 AUserID, const TUploadExam& AUploadExam,
                                      QString& AServerResponse);
    static bool DeleteExamFromWebServer(qint32 AUserID, qint64 AMainID, QString& AServerResponse);
    static bool DeleteExamResultsFromServer(qint32 AUserID, const QList<qint64>& ASeIDList,
                                            QString& AServerResponse);
};
