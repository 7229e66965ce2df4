#pragma once

#include "FtpSession.h"

#include <QByteArray>
#include <QString>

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
};
