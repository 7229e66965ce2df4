#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QIODevice;

// The deflate level of every entry: zlib's own balance of speed and size
// (libzip left alone would take the slowest level).
inline constexpr int ZipDeflateLevel = 6;

// Writes a zip archive onto a random-access device, entries deflated and in
// the order they are added. Entry bytes are not copied: the writer keeps a
// shared reference to each QByteArray until Close has written the archive.
// Every failure raises Exception; an archive that is not closed leaves
// whatever was already written on the device.
class TZipWriter
{
public:
    // Starts the archive at the device's current position.
    explicit TZipWriter(QIODevice& Stream);
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    void AddEntry(const QString& Name, const QByteArray& Bytes);
    // Compresses the entries and writes the whole archive.
    void Close();

    struct TState;

private:
    std::unique_ptr<TState> f;
};
