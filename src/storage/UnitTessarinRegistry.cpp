/*
 * Stores the program's per-user settings through QSettings, under keys made of a section and a
 * name. Single values are synced before each read and after each write, which lets several running
 * processes see one another's changes. Typed readers build on the raw one and settle what a
 * missing value means, and the named settings add their own defaults and ranges. Lists take a
 * section of their own, with a count and numbered items. Every change ends in the same commit
 * step, which turns a storage error into an exception.
 */
#include "UnitTessarinRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>

TTessarinRegistry* RegistrySettings = nullptr;

namespace {

using namespace TessarinRegistryNames;

// Used when the stored number is 0, which is also what a missing value reads as.
constexpr qint32 DefaultImagesWidth = 1024;
constexpr qint32 DefaultImagesQuality = 80;

QString keyOf(TRegistryValueName value)
{
    // QSettings treats the slash as its group separator, which is why the list methods can reach
    // the same entries through beginGroup.
    return QLatin1String(value.Section) + QLatin1Char('/') + QLatin1String(value.Name);
}

// The configuration file holds the login and the remembered-login token:
// its folder and the file itself are made the owner's alone before the
// first write, and the file keeps its mode when it is rewritten.
void restrictToOwner(const QString& fileName)
{
#ifndef Q_OS_WIN
    const QFileInfo file(fileName);
    const QString folder = file.absolutePath();
    constexpr auto folderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    constexpr auto fileMode = QFile::ReadOwner | QFile::WriteOwner;
    if (!QFileInfo::exists(folder)) {
        // Parents are made with the system's default rights; only the last folder is created for
        // the owner alone.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        QDir().mkdir(folder, folderMode);
    }
    QFile::setPermissions(folder, folderMode);
    if (!file.exists()) {
        QFile create(fileName);
        // The mode is given at creation, so the new file never exists with wider rights. NewOnly
        // leaves a file alone if another process has just made it.
        if (create.open(QIODevice::WriteOnly | QIODevice::NewOnly, fileMode))
            create.close();
    }
    // Applied in any case, so a file left from earlier with wider rights is narrowed too.
    QFile::setPermissions(fileName, fileMode);
#else
    // On Windows the native format is the system registry, so there is no file whose rights could
    // be set.
    Q_UNUSED(fileName);
#endif
}

} // namespace

// Opens the user's own native store. The rights are set here, before any method can write a value.
TTessarinRegistry::TTessarinRegistry()
    : Reg(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                      QLatin1String(Organization), QLatin1String(Application)))
{
    restrictToOwner(Reg->fileName());
}

TTessarinRegistry::~TTessarinRegistry() = default;

QVariant TTessarinRegistry::ReadValue(TRegistryValueName value) const
{
    // Picks up what another process wrote since the last access.
    Reg->sync();
    return Reg->value(keyOf(value));
}

qint32 TTessarinRegistry::ReadIntegerValue(TRegistryValueName value) const
{
    const QVariant data = ReadValue(value);
    // A missing value counts as 0, while one that is present but not a whole number raises: "42"
    // gives 42, "abc" an exception.
    if (!data.isValid())
        return 0;
    bool ok = false;
    const qint32 number = data.toInt(&ok);
    if (!ok)
        throw ERegistryException(
            QStringLiteral("Invalid data type for '%1'").arg(QLatin1String(value.Name)));
    return number;
}

bool TTessarinRegistry::ReadBoolValue(TRegistryValueName value, bool defaultValue) const
{
    // The default covers only a missing value. A stored 0 is false and other numbers are true;
    // text such as "true" raises, because the value is read as an integer.
    if (!ReadValue(value).isValid())
        return defaultValue;
    return ReadIntegerValue(value) != 0;
}

QString TTessarinRegistry::ReadStringValue(TRegistryValueName value) const
{
    return ReadValue(value).toString();
}

void TTessarinRegistry::WriteValue(TRegistryValueName value, const QVariant& data)
{
    Reg->setValue(keyOf(value), data);
    Commit(QLatin1String(value.Name));
}

void TTessarinRegistry::DeleteValue(TRegistryValueName value)
{
    Reg->remove(keyOf(value));
    Commit(QLatin1String(value.Name));
}

void TTessarinRegistry::Commit(const QString& what)
{
    // QSettings holds changes in memory, so a failed write can be seen in status() only after the
    // sync.
    Reg->sync();
    if (Reg->status() != QSettings::NoError)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(what));
}

qint32 TTessarinRegistry::LanguageIndex() const
{
    // The qualified name is needed because the method of the same name hides the constant. An
    // index outside 0 to LanguageCount - 1 falls back to 0.
    const qint32 index = ReadIntegerValue(TessarinRegistryNames::LanguageIndex);
    return index >= 0 && index < LanguageCount ? index : 0;
}

qint32 TTessarinRegistry::ExportedResultImagesWidth() const
{
    const qint32 width = ReadIntegerValue(TessarinRegistryNames::ExportedResultImagesWidth);
    // A stored 0 cannot be told from a missing value and also gives 1024; any other number is
    // returned as stored.
    return width == 0 ? DefaultImagesWidth : width;
}

qint32 TTessarinRegistry::ExportedResultImagesQuality() const
{
    const qint32 quality = ReadIntegerValue(TessarinRegistryNames::ExportedResultImagesQuality);
    return quality == 0 ? DefaultImagesQuality : quality;
}

QStringList TTessarinRegistry::ReadListValue(const char* section) const
{
    // Only the items that are present are taken, in index order, however
    // large "Count" claims the list to be.
    const qint32 count = ReadIntegerValue({section, ListCount});
    // The group opens only after the count is read, since ReadValue builds a full key that would
    // otherwise be looked up inside the group.
    Reg->beginGroup(QLatin1String(section));
    QList<qint32> indexes;
    for (const QString& name : Reg->childKeys()) {
        bool ok = false;
        const qint32 index = name.toInt(&ok);
        // Comparing with the number's own text drops keys such as "01". With a count of 3 and keys
        // 0, 2 and 7, items 0 and 2 are taken and the gap closes up.
        if (ok && index >= 0 && index < count && name == QString::number(index))
            indexes.append(index);
    }
    // Sorted as numbers, since text order would put "10" before "2".
    std::sort(indexes.begin(), indexes.end());
    QStringList items;
    for (qint32 index : indexes)
        items.append(Reg->value(QString::number(index)).toString());
    Reg->endGroup();
    return items;
}

void TTessarinRegistry::WriteListValue(const char* section, const QStringList& items)
{
    // The old section goes first so that no item of a longer list survives.
    Reg->remove(QLatin1String(section));
    // An empty list leaves no section at all; ReadListValue then finds a count of 0 and returns an
    // empty list.
    if (!items.isEmpty()) {
        Reg->beginGroup(QLatin1String(section));
        Reg->setValue(QLatin1String(ListCount), qint32(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i)
            Reg->setValue(QString::number(i), items[i]);
        // The group must be closed, or later keys would be looked up beneath this section.
        Reg->endGroup();
    }
    Commit(QLatin1String(section));
}

void TTessarinRegistry::DeleteKey(const QString& Key)
{
    // Takes a full key path and removes everything beneath it as well. An empty Key makes
    // QSettings remove all entries.
    Reg->remove(Key);
    Commit(Key);
}
