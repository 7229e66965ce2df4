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
class ZipWriter
{
public:
    // Starts the archive at the device's current position.
    explicit ZipWriter(QIODevice& stream);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void addEntry(const QString& name, const QByteArray& bytes);
    // Compresses the entries and writes the whole archive.
    void close();

    struct State;

private:
    std::unique_ptr<State> f;
};
