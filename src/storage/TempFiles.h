#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// What the two temporary-file managers share: their folder, the names they
// write there, the viewers they start and the question asked before a file
// that could run code is handed to one.
namespace TempFiles {

// The error texts the managers report.
inline constexpr const char* InvalidStream = "Invalid stream";
inline constexpr const char* FailedToOpen = "Failed to open file with associated application";
inline constexpr const char* ErrorOpening = "Error opening file: ";

// "Lindqvo/Tessarin/TempFiles/" in the per-user application data location;
// empty when the system gives no such location. Nothing is made.
QString folderPath();
// Makes the folder with its missing parents, readable by its owner only;
// raises FileError when it cannot be made.
void makeFolder(const QString& path);
// Both: the folder, made when missing.
QString folder();

// base, cut on a character boundary as far as needed, followed by tail, so
// that the whole name fits the file system's limit (FileSystem::MaxNameBytes);
// tail is kept whole unless it does not fit on its own.
QString fittedName(const QString& base, const QString& tail);

// A name from a received project or base reduced to a plain file name: the
// nine characters " * / : < > ? \ | , control characters and surrogates
// without their pair become "_", a name of dots only becomes "_", and a long
// name is cut to the file system's limit (its extension kept when that is
// short). The folder lists the file under the very name kept for it.
QString safeFileName(const QString& name);

// Writes content to a new file readable and writable by its owner only
// (never executable); raises FileError.
void writeNewFile(const QString& path, const QByteArray& content);

// Deletes the files directly in folder that no live manager of this process
// lists; errors are ignored, subfolders left alone.
void deleteLeftoverFiles(const QString& folder);
// The files that live managers list, so that another manager's emptying of
// the folder leaves them alone.
void registerLiveFile(const QString& path);
void unregisterLiveFile(const QString& path);

// Whether opening the file could run code: programs, scripts, desktop
// entries, installers, by the type its name or its content gives.
bool isRunnable(const QString& path, const QByteArray& content);
// Asked with the file's name before a runnable file is opened; no answer
// set means no.
void setRunnableConfirmation(std::function<bool(const QString& fileName)> confirm);
bool confirmRunnable(const QString& fileName);

} // namespace TempFiles

// A viewer started on a temporary file. It reports its end once, when the
// program has ended; one that cannot be waited for (the desktop handed the
// file to a running program) reports nothing.
class ViewerProcess : public QObject
{
    Q_OBJECT
public:
    virtual bool canWait() const = 0;

signals:
    void finished();
};

// Starts the program the desktop associates with a file's type. The
// desktop's own is installed by the program; tests install it over
// temporary desktop entries.
class ViewerLauncher
{
public:
    virtual ~ViewerLauncher() = default;
    // Null when the type has no program or it could not be started.
    virtual std::unique_ptr<ViewerProcess> launch(const QString& path) = 0;
};

// The installed launcher, or null (no file can then be opened).
ViewerLauncher* viewerLauncher();
void setViewerLauncher(ViewerLauncher* launcher);
