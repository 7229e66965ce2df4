/*
 * Turns free text into file names and writes export files by way of a temporary. The writer's
 * constructor checks the path and opens the file, bytes then go in through write() or device(),
 * and commit() comes last. saveExportFile() runs that sequence for bytes already in memory.
 */
#include "ExportFiles.h"

#include "AtomicSaveFile.h"
#include "Errors.h"
#include "FileSystem.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The characters that Windows refuses in a file name; "/" is also the
// separator everywhere else.
bool refusedInFileName(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || QStringView(u"/\\<>:\"|?*").contains(c);
}

} // namespace

QString safeFileName(const QString& name, const QString& fallback)
{
    QString safe = name;
    for (QChar& c : safe)
        if (refusedInFileName(c))
            c = QLatin1Char('_');
    // This runs before the trimming: "a..." becomes "a__." here and "a__" after the loop below, so
    // the name keeps a trace of its dots.
    safe.replace(QStringLiteral(".."), QStringLiteral("__"));
    while (!safe.isEmpty() && (safe.back() == QLatin1Char(' ') || safe.back() == QLatin1Char('.')))
        safe.chop(1);
    return safe.isEmpty() ? fallback : safe;
}

QString exportFilePath(const QString& folder, const QString& baseName, const QString& extension)
{
    return QDir(folder).filePath(baseName + extension);
}

QString withExtension(const QString& fileName, const QString& extension)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    // The extra 1 is the dot: "list.old.csv" loses ".csv" and keeps "list.old".
    const QString base = suffix.isEmpty() ? fileName : fileName.chopped(suffix.size() + 1);
    return base + extension;
}

ExportFileWriter::ExportFileWriter(const QString& path)
    : m_what(QStringLiteral("file \"%1\"").arg(QDir::toNativeSeparators(path)))
{
    FileSystem::checkPath(path);
    m_file = std::make_unique<AtomicSaveFile>(path);
    m_file->open(m_what);
}

// Defined here because unique_ptr needs the complete AtomicSaveFile, which the header only
// declares.
ExportFileWriter::~ExportFileWriter() = default;

QIODevice& ExportFileWriter::device()
{
    return m_file->device();
}

void ExportFileWriter::write(QByteArrayView bytes)
{
    FileSystem::writeAll(m_file->device(), bytes.constData(), bytes.size(), m_what);
}

void ExportFileWriter::commit()
{
    m_file->commit(m_what);
}

void saveExportFile(const QString& path, const QByteArray& bytes)
{
    ExportFileWriter file(path);
    file.write(bytes);
    file.commit();
}
