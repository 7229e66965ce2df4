#pragma once

#include <QFile>
#include <QString>

// A file replaced whole or not at all. Its bytes go to a temporary file
// beside the target, held under an exclusive lock for as long as it is
// written; commit() puts every byte on the disk and renames it over the
// target. Until then the target is untouched, and a save that fails or is
// given up removes its temporary file. A target that is a symbolic link is
// followed to the file it names, which is replaced; the link stays. The new
// file keeps the replaced one's group and mode, and its owner where the
// process may give it (the superuser); a new file gets the mode the umask
// leaves.
//
// A save that is killed leaves its temporary file behind, unlocked. Such
// files carry the program's own name pattern, ".<target>.<6 letters or
// digits>.tqsave", and are removed by the next save into the same folder
// (and by whoever calls removeStaleTemporaries, such as the program's start
// for the folder of its settings file).
class AtomicSaveFile
{
public:
    explicit AtomicSaveFile(const QString& target);
    ~AtomicSaveFile();
    AtomicSaveFile(const AtomicSaveFile&) = delete;
    AtomicSaveFile& operator=(const AtomicSaveFile&) = delete;

    // Removes the stale temporary files of the folder the save goes into
    // (reached through links and ".." as the system reaches it), then
    // creates this save's own, with the target's owner, group and mode when
    // it exists; raises FileError "Cannot create <what>. <reason>". Where
    // the group cannot be kept and its members had other rights than
    // everyone else, the save is refused ("Its group could not be kept")
    // rather than change who may use the file.
    void open(const QString& what);
    // Where the bytes go.
    QFile& device() { return m_file; }
    // Flushes the bytes to the disk and renames the file over the target;
    // raises FileError "Cannot write <what>. <reason>".
    void commit(const QString& what);

    // Removes the temporary files of saves into folder that were killed:
    // regular files of this user, of the program's own pattern, that no
    // live process holds. Anything else under such a name (a pipe, a link,
    // another user's file) stays, and nothing it is can make this wait.
    // Failures are ignored.
    static void removeStaleTemporaries(const QString& folder);
    // Whether a file name follows the temporary files' pattern.
    static bool isTemporaryName(const QString& fileName);

private:
    void discard();

    QString m_target;
    QFile m_file;
};
