/*
 * Prepares a private folder for temporary files, turns received names into usable ones, writes the
 * files and clears out old ones. A caller gets the folder, fits the name, writes the file and
 * registers its path, because the clean-up deletes every listed file that is not registered.
 * Before opening, the type is judged by name and by content, and a runnable file depends on the
 * installed confirmation. The registered paths, that confirmation and the viewer launcher are
 * state shared by the whole process.
 */
#include "TempFiles.h"

#include "Errors.h"
#include "FileSystem.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>

namespace {

constexpr auto OwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
// No execute right is given, so a written file cannot be started directly as a program.
constexpr auto OwnerFile = QFile::ReadOwner | QFile::WriteOwner;

// Longest extension kept when a name is cut, in UTF-16 units.
constexpr qsizetype MaxExtensionLength = 16;

// Types whose opening runs code, by MIME type and everything derived from
// them.
constexpr const char* RunnableTypes[] = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-pie-executable",
    "application/x-shellscript",
    "application/x-desktop",
    "application/x-msdownload",
    "application/x-ms-dos-executable",
    "application/vnd.microsoft.portable-executable",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-bat",
    "application/x-perl",
    "application/x-ruby",
    "text/x-python",
    "text/x-python3",
    "application/javascript",
    "text/javascript",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
    "application/vnd.debian.binary-package",
    "application/x-rpm",
    "application/x-appimage",
    "application/vnd.flatpak",
    "application/vnd.flatpak.ref",
    "application/x-powershell",
    "application/x-vbscript",
};

// A static inside a function is built on first use, so it is ready even for callers that run
// during program start.
QSet<QString>& liveFiles()
{
    static QSet<QString> files;
    return files;
}

std::function<bool(const QString&)>& runnableConfirmation()
{
    static std::function<bool(const QString&)> confirm;
    return confirm;
}

// A plain pointer that is never deleted here; whoever installs a launcher keeps it alive until
// another one or null takes its place.
ViewerLauncher* installedLauncher = nullptr;

bool isRunnableType(const QMimeType& type)
{
    for (const char* runnable : RunnableTypes) {
        // inherits is true for the type itself as well as for its descendants, so one entry covers
        // a whole family.
        if (type.inherits(QString::fromLatin1(runnable)))
            return true;
    }
    return false;
}

bool isUnsafeCharacter(QChar c)
{
    // Both slash and backslash are in the set, so no path separator survives: "../a.txt" becomes
    // ".._a.txt".
    return c.category() == QChar::Other_Control || QStringView(u"\"*/:<>?\\|").contains(c);
}

// Whether a surrogate pair starts at the index.
bool isSurrogatePair(const QString& text, qsizetype at)
{
    return text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
}

} // namespace

namespace TempFiles {

QString folderPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without this test the fixed part would be joined to nothing and name a folder at the file
    // system's root.
    if (base.isEmpty())
        return {};
    return base + QLatin1String("/Lindqvo/Tessarin/TempFiles/");
}

void makeFolder(const QString& path)
{
    if (path.isEmpty())
        throw FileError(QStringLiteral("There is no folder for application data."));
    QStringList missing;
    // Climbs until it meets an existing folder or the root, which is its own parent. Prepending
    // puts the outermost first: with only /a present, /a/b/c/ yields /a/b, then /a/b/c. Making
    // them one by one gives each new folder the owner-only mode.
    for (QString part = QDir::cleanPath(path);
         !QFileInfo(part).isDir() && part != QFileInfo(part).path(); part = QFileInfo(part).path())
        missing.prepend(part);
    for (const QString& part : missing) {
        if (!QDir().mkdir(part, OwnerFolder))
            throw FileError(QStringLiteral("Cannot create folder \"%1\".").arg(part));
    }
    // Opened attachments may be private: the folder is its owner's alone.
    QFile::setPermissions(path, OwnerFolder);
}

QString folder()
{
    const QString path = folderPath();
    // An empty path raises an error in makeFolder, so the result is never empty. The mode is also
    // set again on each call.
    makeFolder(path);
    return path;
}

QString fittedName(const QString& base, const QString& tail)
{
    // Measured as the system is given it: toUtf8() writes a lone surrogate
    // as one "?", the file name gets the three bytes of the replacement
    // character, as cutToUtf8Bytes counts it.
    const qsizetype room = FileSystem::MaxNameBytes - QFile::encodeName(tail).size();
    // Negative room means the tail alone is too long, and the joined name is cut as a whole. Were
    // the limit 10 bytes, a tail of ".txt" would leave 6 for the base.
    if (room < 0)
        return FileSystem::cutToUtf8Bytes(base + tail, FileSystem::MaxNameBytes);
    return FileSystem::cutToUtf8Bytes(base, room) + tail;
}

QString safeFileName(const QString& name)
{
    // A surrogate without its pair has no UTF-8 form: the file would be
    // stored under a replacement character, a name that no longer matches
    // the one kept for it (and that emptying the folder then deletes).
    QString safe = name;
    for (qsizetype i = 0; i < safe.size(); ++i) {
        // A complete pair is stepped over as a unit, so characters outside the basic plane, such
        // as emoji, stay intact.
        if (isSurrogatePair(safe, i))
            ++i;
        else if (isUnsafeCharacter(safe[i]) || safe[i].isSurrogate())
            safe[i] = QLatin1Char('_');
    }
    // Names such as "." and ".." mean folders, so they cannot serve as file names.
    if (safe.isEmpty() || safe.count(QLatin1Char('.')) == safe.size())
        return QStringLiteral("_");
    const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    // The length includes the dot: in "report.txt" the dot is at 6 and 10 - 6 gives 4. A dot at
    // index 0 starts a hidden name such as ".profile", not an extension.
    const qsizetype extension = dot > 0 ? safe.size() - dot : 0;
    if (extension > 0 && extension <= MaxExtensionLength)
        return fittedName(safe.left(dot), safe.mid(dot));
    return FileSystem::cutToUtf8Bytes(safe, FileSystem::MaxNameBytes);
}

void writeNewFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // NewOnly makes the call fail when the name already exists, so no earlier file is overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerFile))
        throw FileError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    // write may only fill the buffer, so a full disk can first show at the flush.
    if (file.write(content) != content.size() || !file.flush()) {
        // The text is saved first because remove() resets the file's error. The partly written
        // file is then deleted before the exception leaves.
        const QString reason = file.errorString();
        file.remove();
        throw FileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason));
    }
}

void deleteLeftoverFiles(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(name);
        // Paths are compared in the cleaned form used at registration. Cleaning does not make a
        // relative path absolute, so the folder and the registered paths must be given in the same
        // form.
        if (!liveFiles().contains(QDir::cleanPath(path)))
            QFile::remove(path);
    }
}

void registerLiveFile(const QString& path)
{
    liveFiles().insert(QDir::cleanPath(path));
}

void unregisterLiveFile(const QString& path)
{
    // The set keeps a path once, so a single call releases it even after several registrations.
    liveFiles().remove(QDir::cleanPath(path));
}

bool isRunnable(const QString& path, const QByteArray& content)
{
    const QMimeDatabase types;
    // Either judgement is enough. The name is matched by its extension alone, so a script renamed
    // to look like a picture has to be caught by its content.
    return isRunnableType(types.mimeTypeForFile(path, QMimeDatabase::MatchExtension)) ||
           isRunnableType(types.mimeTypeForData(content));
}

void setRunnableConfirmation(std::function<bool(const QString& fileName)> confirm)
{
    runnableConfirmation() = std::move(confirm);
}

bool confirmRunnable(const QString& fileName)
{
    // The first test is needed because calling an empty std::function throws; with none installed
    // the answer is no.
    return runnableConfirmation() && runnableConfirmation()(fileName);
}

} // namespace TempFiles

ViewerLauncher* viewerLauncher()
{
    return installedLauncher;
}

void setViewerLauncher(ViewerLauncher* launcher)
{
    installedLauncher = launcher;
}
