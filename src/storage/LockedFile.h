#pragma once

#include <QString>
#include <QtGlobal>

// A file held open for reading and writing under an exclusive lock for the
// whole life of the object, with positioned reads and writes that either
// complete or raise EFileError. A second opener of the same file, in this
// process or another, is refused while the lock is held.
class TLockedFile
{
public:
    TLockedFile() = default;
    ~TLockedFile() { Close(); }
    TLockedFile(const TLockedFile&) = delete;
    TLockedFile& operator=(const TLockedFile&) = delete;

    // Opens the file, or creates it readable and writable by its owner only
    // when it does not exist. Returns true when the file was created.
    bool OpenOrCreate(const QString& path);
    void Close();

    const QString& Path() const { return fPath; }
    quint64 Size() const;

    // Reads exactly size bytes; a short file is an error.
    void ReadAt(quint64 position, void* data, qint64 size) const;
    void WriteAt(quint64 position, const void* data, qint64 size);
    void WriteByteAt(quint64 position, quint8 value) { WriteAt(position, &value, 1); }
    quint8 ReadByteAt(quint64 position) const;
    void Resize(quint64 size);
    // Returns once everything written so far has reached the disk.
    void Sync();

    // A failing disk for tests: the n-th write, size change or flush from now
    // (on any file) fails with an I/O error; persistent makes every later one
    // fail too. n = 0 switches the fault off.
    static void InjectFault(int n, bool persistent = false);
    // Writes, size changes and flushes done so far (to size a fault sweep).
    static int ChangeCount();

private:
    void BeforeChange(const char* what) const;
    [[noreturn]] void Fail(const char* what, int error) const;

    int fHandle = -1;
    QString fPath;
};
