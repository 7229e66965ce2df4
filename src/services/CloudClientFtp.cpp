#include "CloudClient.h"
#include "Errors.h"
#include "NetworkLimits.h"
#include "ProgressWindow.h"
#include "SettingsFile.h"

#include <QUuid>

namespace {

// Moves the progress window; closing it (its abort) ends the transfer.
FtpSession::Progress progressTo(WorkMode mode)
{
    return [mode](qint64 bytes) {
        if (!formWait)
            return true;
        formWait->workEvent(mode, bytes);
        return !formWait || !formWait->abort();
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
    const qint64 size = ftp.size(sizeOf);
    workBegin(WorkMode::Read, size);
    // Only the size told for the file itself can lower the bound of any
    // project.
    result.ok = ftp.retrieve(_file, result.data, NetworkLimits::ProjectFileBytes,
                             sizeOf == _file ? size : -1, progressTo(WorkMode::Read));
    if (!result.ok) {
        // Part of a file is no file: a failed download yields nothing.
        result.data.clear();
        // Only the reply to the file's own request counts: the size above
        // may have been asked of another name.
        result.missing = ftp.fileMissing();
        result.errorText = ftp.errorText();
    }
    workEnd(WorkMode::Read);
    return result;
}

// Names of the temporary and backup files of one upload of file.
QString leftoverPrefix(const QString& file)
{
    return QLatin1Char('.') + file + QLatin1Char('.');
}

// Sorts out what an earlier upload of file left behind when its connection
// was lost: an old file moved aside while the new one never arrived is put
// back, then stale temporary and backup files are deleted.
void tidyLeftovers(FtpSession& ftp, const QString& file)
{
    const std::optional<QStringList> names = ftp.nameList();
    if (!names)
        return;
    const QString prefix = leftoverPrefix(file);
    QStringList backups;
    QStringList partials;
    for (const QString& name : *names) {
        if (!name.startsWith(prefix))
            continue;
        if (name.endsWith(QLatin1String(".old")))
            backups << name;
        else if (name.endsWith(QLatin1String(".part")))
            partials << name;
    }
    if (!names->contains(file) && !backups.isEmpty()) {
        // The connection was lost while the old file stood aside.
        if (!ftp.commands(
                {QStringLiteral("RNFR ") + backups.first(), QStringLiteral("RNTO ") + file}))
            return; // nothing stands in its place: every copy stays
        backups.removeFirst();
    }
    for (const QString& name : partials + backups)
        ftp.commands({QStringLiteral("*DELE ") + name});
}

// Puts the uploaded partial file in the place of file. Where the server
// refuses to rename onto an existing file, the old one steps aside to
// backup first and comes back if the new one cannot take its place; a
// temporary file is deleted only while the old file stands.
bool replaceWith(FtpSession& ftp, const QString& partial, const QString& file,
                 const QString& backup)
{
    const auto rename = [&ftp](const QString& from, const QString& to) {
        return ftp.commands({QStringLiteral("RNFR ") + from, QStringLiteral("RNTO ") + to});
    };
    if (rename(partial, file))
        return true;
    if (!rename(file, backup)) {
        // The old file stands (or there was none): the new bytes can go.
        ftp.commands({QStringLiteral("*DELE ") + partial});
        return false;
    }
    if (rename(partial, file)) {
        ftp.commands({QStringLiteral("*DELE ") + backup});
        return true;
    }
    if (rename(backup, file))
        ftp.commands({QStringLiteral("*DELE ") + partial});
    // Otherwise both stay for the next upload of the name to sort out.
    return false;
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

    tidyLeftovers(ftp, _file);
    const QString unique =
        leftoverPrefix(_file) + QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char('.');
    const QString partial = unique + QStringLiteral("part");
    workBegin(WorkMode::Write, stream.size());
    bool stored = ftp.store(partial, stream, progressTo(WorkMode::Write));
    if (stored)
        stored = replaceWith(ftp, partial, _file, unique + QStringLiteral("old"));
    else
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

bool CloudClient::cloudFileMissing(const QString& uploadFolder, const QString& _file)
{
    const FtpSettings settings = ftpSettings();
    FtpSession ftp(settings);
    ftp.setWorkingFolder(workingFolder(settings.basePath, uploadFolder));
    const std::optional<QStringList> names = ftp.nameList();
    return names && !names->contains(_file);
}
