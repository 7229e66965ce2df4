#pragma once

#include <QByteArray>
#include <QString>

#include <sys/resource.h>

// The whole content of a file; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Writes the bytes as the whole file; fails the running test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);
// The number of pages of a PDF file as pdfinfo counts them; -1 when it
// cannot tell.
int pdfPageCount(const QString& path);

// Names folder as the user's documents folder, as the desktop's folder
// settings do, for the guard's lifetime (the test's own configuration
// folder holds them).
class DocumentsFolder
{
public:
    explicit DocumentsFolder(const QString& folder);
    ~DocumentsFolder();
    DocumentsFolder(const DocumentsFolder&) = delete;
    DocumentsFolder& operator=(const DocumentsFolder&) = delete;
};

// Files of this process may grow only to the given size while it lives: a
// write past it fails as on a full disk (EFBIG instead of a signal).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};
