#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

class AtomicSaveFile;
class QIODevice;

// A name of a file inside a chosen folder made from examinee data: path
// separators, "..", control characters and the characters that file systems
// refuse become "_", blanks and dots at the end go (Windows drops them), and
// a name left empty becomes fallback. The result never leaves the folder.
QString safeFileName(const QString& name, const QString& fallback);

// folder + "/" + baseName + extension (with its dot).
QString exportFilePath(const QString& folder, const QString& baseName, const QString& extension);

// A file name as chosen in a save dialog with its extension replaced by (or
// given) extension, with its dot.
QString withExtension(const QString& fileName, const QString& extension);

// Streaming exports hand their text to the file in pieces of about this
// size, so a large report needs little memory.
inline constexpr qsizetype ExportWriteChunk = qsizetype(1) << 20;

// An export file being written: the bytes go to a temporary file beside the
// target and replace it at commit(), so the file appears whole or not at
// all, as a save replaces it (through links, keeping its owner, group and
// mode). Every failure raises FileError naming the file.
class ExportFileWriter
{
public:
    explicit ExportFileWriter(const QString& path);
    ~ExportFileWriter();
    ExportFileWriter(const ExportFileWriter&) = delete;
    ExportFileWriter& operator=(const ExportFileWriter&) = delete;

    QIODevice& device();
    void write(QByteArrayView bytes);
    void commit();

private:
    std::unique_ptr<AtomicSaveFile> m_file;
    QString m_what;
};

// Writes an export file whole or not at all, replacing an existing one;
// raises FileError naming the file.
void saveExportFile(const QString& path, const QByteArray& bytes);
