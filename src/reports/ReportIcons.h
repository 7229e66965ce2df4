#pragma once

#include <QIcon>
#include <QString>

// The 32 × 32 pictures of the report window's tool buttons: the kind of file
// an export writes, as a labelled sheet, and a printer.
QIcon fileKindIcon(const QString& label, const QColor& colour);
QIcon printerIcon(bool allRows);
