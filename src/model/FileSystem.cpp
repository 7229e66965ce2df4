#include "FileSystem.h"

#include "Errors.h"

namespace FileSystem {
void checkPath(const QString& fileName)
{
    if (!fileName.contains(QChar(0)))
        return;
    QString shown = fileName;
    shown.replace(QChar(0), QLatin1String("\\0"));
    throw FileError(
        QStringLiteral("Cannot use file \"%1\". Its name holds a NUL character.").arg(shown));
}

} // namespace FileSystem
