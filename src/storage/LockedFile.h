#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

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
    // Returns once everything written to this file so far has reached the
    // disk, a changed size included (fdatasync carries the size, which reads
    // depend on, and leaves out only the times). Other files are not flushed.
    void Sync();

    // A failing disk for tests: the n-th write, size change or flush from now
    // (on any file) fails with an I/O error; persistent makes every later one
    // fail too. n = 0 switches the fault off.
    static void InjectFault(int n, bool persistent = false);
    // A change as the file was asked to make it, for tests that replay what
    // a machine crash may leave on the disk: bytes written at a position, a
    // new size, or a flush.
    struct TChange
    {
        enum TKind
        {
            Write,
            Resize,
            Flush
        };
        TKind Kind;
        QString Path;
        quint64 Position = 0; // where Bytes were written, or the new size
        QByteArray Bytes;
    };
    // Appends every later successful change of any file to log, in order (the
    // same changes InjectFault counts); nullptr stops.
    static void RecordChanges(std::vector<TChange>* log);

private:
    void BeforeChange(const char* what) const;
    void Record(TChange::TKind kind, quint64 position, const void* data = nullptr,
                qint64 size = 0) const;
    [[noreturn]] void Fail(const char* what, int error) const;

    int fHandle = -1;
    QString fPath;
};
