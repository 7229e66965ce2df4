#include "CloudClient.h"
#include "Errors.h"
#include "ProgressWindow.h"
#include "SettingsFile.h"

#include <QUuid>

namespace {

FtpSession::Progress progressTo(WorkMode mode)
{
    return [mode](qint64 bytes) {
        if (formWait)
            formWait->workEvent(mode, bytes);
    };
}

void workBegin(WorkMode mode, qint64 size)
{
    if (formWait)
        formWait->workBeginEvent(mode, size);
}

void workEnd(WorkMode mode)
{
    if (formWait)
        formWait->workEndEvent(mode);
}

// Changes into the working folder, creating it when it cannot be entered.
// A folder that exists but is empty is simply used.
bool enterWorkingFolder(FtpSession& ftp, const QString& folder)
{
    ftp.setWorkingFolder(folder);
    if (ftp.commands({}))
        return true;
    ftp.setWorkingFolder(QString());
    if (!ftp.commands({QStringLiteral("*MKD ") + folder}))
        return false;
    ftp.setWorkingFolder(folder);
    return ftp.commands({});
}

DownloadResult download(const QString& uploadFolder, const QString& _file)
{
    DownloadResult result;
    const FtpSettings settings = CloudClient::ftpSettings();
    FtpSession ftp(settings);
    ftp.setWorkingFolder(CloudClient::workingFolder(settings.basePath, uploadFolder));
    if (!ftp.commands({})) {
        result.errorText = ftp.errorText();
        return result;
    }
    const QString sizeOf =
        formWait && !formWait->projectFile().isEmpty() ? formWait->projectFile() : _file;
    workBegin(WorkMode::Read, ftp.size(sizeOf));
    result.ok = ftp.retrieve(_file, result.data, progressTo(WorkMode::Read));
    if (!result.ok) {
        // Only the reply to the file's own request counts: the size above
        // may have been asked of another name.
        result.missing = ftp.fileMissing();
        result.errorText = ftp.errorText();
    }
    workEnd(WorkMode::Read);
    return result;
}

} // namespace

FtpSettings CloudClient::ftpSettings()
{
    if (!settingsFile)
        throw Exception(QStringLiteral("The settings file is not loaded."));
    const SettingsParams& params = settingsFile->params;
    FtpSettings settings;
    settings.host = params[QStringLiteral("FTP_Host")].stringParam();
    settings.port = params[QStringLiteral("FTP_Port")].uint16Param();
    settings.userName = params[QStringLiteral("FTP_Username")].stringParam();
    settings.password = params[QStringLiteral("FTP_Password")].stringParam();
    settings.basePath = params[QStringLiteral("Ftp_Path")].stringParam();
    return settings;
}

QString CloudClient::workingFolder(const QString& basePath, const QString& folder)
{
    return basePath + QLatin1Char('/') + folder;
}

bool CloudClient::uploadStream(const QByteArray& stream, const QString& uploadFolder,
                               const QString& _file)
{
    const FtpSettings settings = ftpSettings();
    FtpSession ftp(settings);
    if (!enterWorkingFolder(ftp, workingFolder(settings.basePath, uploadFolder)))
        return false;

    const QString partial =
        QStringLiteral(".%1.%2.part").arg(_file, QUuid::createUuid().toString(QUuid::Id128));
    workBegin(WorkMode::Write, stream.size());
    bool stored = ftp.store(partial, stream, progressTo(WorkMode::Write));
    if (stored) {
        const QStringList rename{QStringLiteral("RNFR ") + partial,
                                 QStringLiteral("RNTO ") + _file};
        // Some servers refuse to rename onto an existing file: then the old
        // file goes first, now that the new bytes are safely on the server.
        stored = ftp.commands(rename) ||
                 ftp.commands(QStringList{QStringLiteral("*DELE ") + _file} + rename);
    }
    if (!stored)
        ftp.commands({QStringLiteral("*DELE ") + partial});
    workEnd(WorkMode::Write);
    return stored;
}

DownloadResult CloudClient::downloadStream(const QString& uploadFolder, const QString& _file)
{
    return download(uploadFolder, _file);
}

DownloadResult CloudClient::downLoadFile(const QString& uploadFolder, const QString& _file)
{
    return download(uploadFolder, _file);
}

bool CloudClient::deleteCloudFile(const QString& uploadFolder, const QString& _file)
{
    const FtpSettings settings = ftpSettings();
    FtpSession ftp(settings);
    ftp.setWorkingFolder(workingFolder(settings.basePath, uploadFolder));
    return ftp.commands({QStringLiteral("DELE ") + _file});
}
