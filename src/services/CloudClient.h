#pragma once

#include "FtpSession.h"

#include <QByteArray>
#include <QList>
#include <QString>

class ExamProject;
class UploadExam;

// What a download brought: the bytes received and whether the transfer
// completed (a failed one may leave an empty or partial data). A failed one
// tells a file the server does not have (missing) from a server that could
// not be reached, refused the sign-in or the folder, or broke the transfer;
// errorText says which, naming the address used.
struct DownloadResult
{
    QByteArray data;
    bool ok = false;
    bool missing = false;
    QString errorText;
};

// The client of the hosted exam service's two stores: the FTP store of
// uploaded projects and (elsewhere in this class) the exam web service.
// Each call opens its own connection and closes it again; transfers show
// their progress in the global progress window when the caller made one.
class CloudClient
{
public:
    // The FTP account of the settings file; a missing key raises.
    static FtpSettings ftpSettings();
    // "%s/%s": the base path, a "/" and the folder, sent as one path.
    static QString workingFolder(const QString& basePath, const QString& folder);

    // Stores the bytes as _file in the folder, never losing an earlier file
    // of that name: they go to a temporary name first and are renamed over it.
    static bool uploadStream(const QByteArray& stream, const QString& uploadFolder,
                             const QString& _file);
    static DownloadResult downloadStream(const QString& uploadFolder, const QString& _file);
    static DownloadResult downLoadFile(const QString& uploadFolder, const QString& _file);
    static bool deleteCloudFile(const QString& uploadFolder, const QString& _file);
    // True only when the folder's listing could be read and lacks _file.
    static bool cloudFileMissing(const QString& uploadFolder, const QString& _file);

    // The exam web service. Every call but the health check signs its
    // request with a one-time token stored for the account (the low 32 bits
    // of its id) and withdraws that token afterwards. serverResponse ends
    // as the reply's text, or the message explaining the failure.
    // True, or raises with the text to show.
    static bool isGoServiceAvailable();
    static bool uploadExamToWebServer(qint32 userId, ExamProject& uploadProject,
                                      QString& serverResponse);
    static bool updateExamOnWebServer(qint32 userId, const UploadExam& uploadExam,
                                      QString& serverResponse);
    static bool deleteExamFromWebServer(qint32 userId, qint64 mainId, QString& serverResponse);
    static bool deleteExamResultsFromServer(qint32 userId, const QList<qint64>& seIdList,
                                            QString& serverResponse);
};
