#pragma once

#include <QByteArray>
#include <QString>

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

// Writes an export file whole or not at all, replacing an existing one;
// raises FileError naming the file.
void saveExportFile(const QString& path, const QByteArray& bytes);
