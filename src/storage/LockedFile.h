#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

// A file held open for reading and writing under an exclusive lock for the
// whole life of the object, with positioned reads and writes that either
// complete or raise FileError. A second opener of the same file, in this
// process or another, is refused while the lock is held.
class LockedFile
{
public:
    LockedFile() = default;
    ~LockedFile() { close(); }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // Opens the file, or creates it readable and writable by its owner only
    // when it does not exist. Returns true when the file was created.
    bool openOrCreate(const QString& path);
    void close();

    const QString& path() const { return m_path; }
    quint64 size() const;

    // Reads exactly size bytes; a short file is an error.
    void readAt(quint64 position, void* data, qint64 size) const;
    void writeAt(quint64 position, const void* data, qint64 size);
    void writeByteAt(quint64 position, quint8 value) { writeAt(position, &value, 1); }
    quint8 readByteAt(quint64 position) const;
    void resize(quint64 size);
    // Returns once everything written to this file so far has reached the
    // disk, a changed size included (fdatasync carries the size, which reads
    // depend on, and leaves out only the times). Other files are not flushed.
    void sync();

    // A failing disk for tests: the n-th write, size change or flush from now
    // (on any file, or on the file at path only) fails with the error (errno),
    // an I/O error unless told; persistent makes every later one fail too.
    // n = 0 switches the fault off.
    static void injectFault(int n, bool persistent = false, int error = 0,
                            const QString& path = QString());
    // A change as the file was asked to make it, for tests that replay what
    // a machine crash may leave on the disk: bytes written at a position, a
    // new size, or a flush.
    struct Change
    {
        enum Kind
        {
            Write,
            Resize,
            Flush
        };
        Kind kind;
        QString path;
        quint64 position = 0; // where bytes were written, or the new size
        QByteArray bytes;
    };
    // Appends every later successful change of any file to log, in order (the
    // same changes injectFault counts); nullptr stops.
    static void recordChanges(std::vector<Change>* log);

private:
    void beforeChange(const char* what) const;
    void record(Change::Kind kind, quint64 position, const void* data = nullptr,
                qint64 size = 0) const;
    [[noreturn]] void fail(const char* what, int error) const;

    int m_handle = -1;
    QString m_path;
};
