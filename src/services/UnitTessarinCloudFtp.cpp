/*
 * Moves whole files between memory and the FTP store, with a new session for each call. An
 * operation reads the settings, points the session at the base path plus folder and then
 * transfers, renames or deletes there. An upload creates a folder it cannot enter and writes under
 * a temporary name first; downloads and deletes create nothing. Progress goes to the global
 * FormWait, which may be null, and a settings engine that is not loaded raises an exception.
 */
#include "Errors.h"
#include "LKCryptorEngine.h"
#include "UnitTessarinCloud.h"
#include "UnitWait.h"

#include <QUuid>

namespace {

TFtpSession::Progress progressTo(TWorkMode mode)
{
    // FormWait is looked up at each report instead of being captured, so reports are skipped once
    // the pointer is null.
    return [mode](qint64 bytes) {
        if (FormWait)
            FormWait->WorkEvent(mode, bytes);
    };
}

void workBegin(TWorkMode mode, qint64 size)
{
    if (FormWait)
        FormWait->WorkBeginEvent(mode, size);
}

void workEnd(TWorkMode mode)
{
    if (FormWait)
        FormWait->WorkEndEvent(mode);
}

// Changes into the working folder, creating it when it cannot be entered.
// A folder that exists but is empty is simply used.
bool enterWorkingFolder(TFtpSession& ftp, const QString& folder)
{
    ftp.SetWorkingFolder(folder);
    if (ftp.Commands({}))
        return true;
    // The folder setting is cleared first, since MKD has to run from outside a folder that could
    // not be entered.
    ftp.SetWorkingFolder(QString());
    if (!ftp.Commands({QStringLiteral("*MKD ") + folder}))
        return false;
    // Entering the folder again decides the result, and it leaves the session set to that folder
    // for the transfer that follows.
    ftp.SetWorkingFolder(folder);
    return ftp.Commands({});
}

TDownloadResult download(const QString& UploadFolder, const QString& _file)
{
    TDownloadResult result;
    const TFtpSettings settings = TVorvelCloud::FtpSettings();
    TFtpSession ftp(settings);
    ftp.SetWorkingFolder(TVorvelCloud::WorkingFolder(settings.BasePath, UploadFolder));
    if (!ftp.Commands({}))
        return result;
    // The progress total can belong to another file: when the window names a project file its size
    // is asked for, while the bytes still come from _file.
    const QString sizeOf =
        FormWait && !FormWait->ProjectFile().isEmpty() ? FormWait->ProjectFile() : _file;
    workBegin(TWorkMode::Read, ftp.Size(sizeOf));
    result.Ok = ftp.Retrieve(_file, result.Data, progressTo(TWorkMode::Read));
    workEnd(TWorkMode::Read);
    return result;
}

} // namespace

TFtpSettings TVorvelCloud::FtpSettings()
{
    if (!SettingsEngine)
        throw Exception(QStringLiteral("The settings file is not loaded."));
    const TLKCryptorParams& params = SettingsEngine->Params;
    TFtpSettings settings;
    settings.Host = params[QStringLiteral("FTP_Host")].StringParam();
    settings.Port = params[QStringLiteral("FTP_Port")].UInt16Param();
    settings.UserName = params[QStringLiteral("FTP_Username")].StringParam();
    settings.Password = params[QStringLiteral("FTP_Password")].StringParam();
    settings.BasePath = params[QStringLiteral("Ftp_Path")].StringParam();
    return settings;
}

QString TVorvelCloud::WorkingFolder(const QString& basePath, const QString& folder)
{
    // A base of "/store" and the folder "7" give "/store/7"; neither part is trimmed or checked.
    return basePath + QLatin1Char('/') + folder;
}

bool TVorvelCloud::UploadStream(const QByteArray& Stream, const QString& UploadFolder,
                                const QString& _file)
{
    const TFtpSettings settings = FtpSettings();
    TFtpSession ftp(settings);
    if (!enterWorkingFolder(ftp, WorkingFolder(settings.BasePath, UploadFolder)))
        return false;

    // For "a.zip" the name is ".a.zip.", 32 random hex digits and ".part", so two uploads of the
    // same file do not write to the same temporary name.
    const QString partial =
        QStringLiteral(".%1.%2.part").arg(_file, QUuid::createUuid().toString(QUuid::Id128));
    workBegin(TWorkMode::Write, Stream.size());
    bool stored = ftp.Store(partial, Stream, progressTo(TWorkMode::Write));
    if (stored) {
        // RNTO has to come directly after RNFR, because FTP applies the new name to the rename
        // just opened.
        const QStringList rename{QStringLiteral("RNFR ") + partial,
                                 QStringLiteral("RNTO ") + _file};
        // Some servers refuse to rename onto an existing file: then the old
        // file goes first, now that the new bytes are safely on the server.
        stored = ftp.Commands(rename) ||
                 ftp.Commands(QStringList{QStringLiteral("*DELE ") + _file} + rename);
    }
    if (!stored)
        ftp.Commands({QStringLiteral("*DELE ") + partial});
    workEnd(TWorkMode::Write);
    return stored;
}

TDownloadResult TVorvelCloud::DownloadStream(const QString& UploadFolder, const QString& _file)
{
    // Does the same as DownLoadFile; a change to download() reaches both.
    return download(UploadFolder, _file);
}

TDownloadResult TVorvelCloud::DownLoadFile(const QString& UploadFolder, const QString& _file)
{
    return download(UploadFolder, _file);
}

bool TVorvelCloud::DeleteCloudFile(const QString& UploadFolder, const QString& _file)
{
    const TFtpSettings settings = FtpSettings();
    TFtpSession ftp(settings);
    ftp.SetWorkingFolder(WorkingFolder(settings.BasePath, UploadFolder));
    return ftp.Commands({QStringLiteral("DELE ") + _file});
}
