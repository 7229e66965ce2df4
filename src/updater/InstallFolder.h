#pragma once

#include <QString>
#include <QStringList>

// The folder the program is installed in, as the updater sees it:
//   "Tessarin"       the program
//   "Tessarin.temp"  the program as it was before an update, which earlier
//                    updaters moved aside while they wrote the new one: an
//                    update interrupted then left it behind
// A new program never replaces the old one in place: it is written under a
// temporary name, flushed, made executable and renamed over "Tessarin", so
// the name always holds one whole program, the old one until that rename.
class InstallFolder
{
public:
    // Path is the folder, as the program stores it (with a trailing
    // separator); only an absolute path names a folder.
    explicit InstallFolder(const QString& path);

    bool isValid() const { return !m_folder.isEmpty(); }
    QString programPath() const;
    QString backupPath() const;

    // The packed version of the marker in the installed program; all ones
    // when there is no program or no marker in it.
    quint32 installedVersion() const;

    // An update that ended half-way left a backup: beside a missing or
    // unreadable program it is put back, beside a sound program (the new one
    // was in place) it is removed. Only regular files are removed or renamed:
    // a link, folder or device under either name is not the updater's.
    void repairInterruptedUpdate();
    // Writes program in the program's place; false with why when it cannot,
    // and the old program is then as it was.
    bool install(const QByteArray& program, QString& error);

    // Starts the program by its absolute path with these arguments, never
    // through a shell; false when there is no program to start.
    bool startProgram(const QStringList& arguments) const;

private:
    QString m_folder;
};
