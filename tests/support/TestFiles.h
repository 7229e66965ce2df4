#pragma once

#include <QByteArray>
#include <QString>

// The whole content of a file; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Writes the bytes as the whole file; fails the running test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);
// The number of pages of a PDF file as pdfinfo counts them; -1 when it
// cannot tell.
int pdfPageCount(const QString& path);
