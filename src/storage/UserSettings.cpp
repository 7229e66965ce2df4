#include "UserSettings.h"

#include "AtomicSaveFile.h"
#include "FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <algorithm>

UserSettings* userSettings = nullptr;

namespace {

using namespace UserSettingNames;

constexpr qint32 DefaultImagesWidth = 1024;
constexpr qint32 DefaultImagesQuality = 80;

QString keyOf(UserSettingName value)
{
    return QLatin1String(value.section) + QLatin1Char('/') + QLatin1String(value.name);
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
        QDir().mkpath(QFileInfo(folder).absolutePath());
        QDir().mkdir(folder, folderMode);
    }
    QFile::setPermissions(folder, folderMode);
    if (!file.exists()) {
        QFile create(fileName);
        if (create.open(QIODevice::WriteOnly | QIODevice::NewOnly, fileMode))
            create.close();
    }
    QFile::setPermissions(fileName, fileMode);
#else
    Q_UNUSED(fileName);
#endif
}

// A write of the settings that was killed leaves the lock file of QSettings
// beside the file. It goes once the lock is free: QLockFile takes over a
// lock whose process has ended, and while a live process holds it nothing
// is touched. No other file goes, whatever its name: the temporary copies
// QSettings makes where the file system has no unnamed temporary files
// ("<file>.XXXXXX") cannot be told from the user's own, such as
// "Tessarin.conf.backup".
void removeStaleLock(const QString& fileName)
{
#ifndef Q_OS_WIN
    QLockFile lock(fileName + QLatin1String(".lock"));
    // Unlocking, when `lock` goes, removes the lock file.
    lock.tryLock(0);
#else
    Q_UNUSED(fileName);
#endif
}

// The first part of a refused write's message after the value: the file and
// the system's reason. QSettings keeps the reason to itself (its status says
// only that the write failed), so as many bytes as the file holds, and a
// block more for the change, are written beside it and given up at once:
// while the fault lasts (a full disk, a folder made read-only) they meet the
// same refusal and give its reason.
QString writeFailure(const QString& fileName)
{
    const QString what = QStringLiteral("file \"%1\"").arg(QDir::toNativeSeparators(fileName));
#ifndef Q_OS_WIN // the registry has no file to try
    constexpr qint64 ChangeBytes = 4096;
    try {
        AtomicSaveFile probe(fileName);
        probe.open(what);
        const QByteArray bytes(QFileInfo(fileName).size() + ChangeBytes, '\0');
        FileSystem::writeAll(probe.device(), bytes.constData(), bytes.size(), what);
        FileSystem::flushToDisk(probe.device(), what);
    } catch (const FileError& error) {
        return error.message();
    }
#endif
    return QStringLiteral("Cannot write %1.").arg(what);
}

} // namespace

UserSettings::UserSettings()
{
    const QString fileName = openStore()->fileName();
    removeStaleLock(fileName);
    restrictToOwner(fileName);
}

std::unique_ptr<QSettings> UserSettings::openStore()
{
    // Opening reads what other processes wrote since the last access.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QLatin1String(Organization), QLatin1String(Application));
}

void UserSettings::commit(QSettings& store, const QString& what)
{
    store.sync();
    // A store that could not be read whole (FormatError) is still written.
    if (store.status() != QSettings::AccessError)
        return;
    throw UserSettingsError(QStringLiteral("Failed to set data for '%1'. %2")
                                .arg(what, writeFailure(store.fileName())));
}

QVariant UserSettings::readValue(UserSettingName value) const
{
    return openStore()->value(keyOf(value));
}

qint32 UserSettings::readIntegerValue(UserSettingName value) const
{
    const QVariant data = readValue(value);
    if (!data.isValid())
        return 0;
    bool ok = false;
    const qint32 number = data.toInt(&ok);
    if (!ok)
        throw UserSettingsError(
            QStringLiteral("Invalid data type for '%1'").arg(QLatin1String(value.name)));
    return number;
}

bool UserSettings::readBoolValue(UserSettingName value, bool defaultValue) const
{
    if (!readValue(value).isValid())
        return defaultValue;
    return readIntegerValue(value) != 0;
}

QString UserSettings::readStringValue(UserSettingName value) const
{
    return readValue(value).toString();
}

void UserSettings::writeValue(UserSettingName value, const QVariant& data)
{
    const auto store = openStore();
    store->setValue(keyOf(value), data);
    commit(*store, QLatin1String(value.name));
}

void UserSettings::deleteValue(UserSettingName value)
{
    const auto store = openStore();
    store->remove(keyOf(value));
    commit(*store, QLatin1String(value.name));
}

qint32 UserSettings::languageIndex() const
{
    const qint32 index = readIntegerValue(UserSettingNames::LanguageIndex);
    return index >= 0 && index < LanguageCount ? index : 0;
}

qint32 UserSettings::exportedResultImagesWidth() const
{
    const qint32 width = readIntegerValue(UserSettingNames::ExportedResultImagesWidth);
    return width == 0 ? DefaultImagesWidth : width;
}

qint32 UserSettings::exportedResultImagesQuality() const
{
    const qint32 quality = readIntegerValue(UserSettingNames::ExportedResultImagesQuality);
    return quality == 0 ? DefaultImagesQuality : quality;
}

QStringList UserSettings::readListValue(const char* section, qsizetype atMost) const
{
    // Only the items that are present are taken, in index order, however
    // large "Count" claims the list to be; of a list written elsewhere with
    // many more items, only the first atMost are read.
    const qint32 count = readIntegerValue({section, ListCount});
    const auto store = openStore();
    store->beginGroup(QLatin1String(section));
    QList<qint32> indexes;
    for (const QString& name : store->childKeys()) {
        bool ok = false;
        const qint32 index = name.toInt(&ok);
        if (ok && index >= 0 && index < count && name == QString::number(index))
            indexes.append(index);
    }
    const auto taken = indexes.begin() + std::clamp<qsizetype>(atMost, 0, indexes.size());
    std::partial_sort(indexes.begin(), taken, indexes.end());
    QStringList items;
    for (auto index = indexes.begin(); index != taken; ++index)
        items.append(store->value(QString::number(*index)).toString());
    return items;
}

void UserSettings::writeListValue(const char* section, const QStringList& items)
{
    const auto store = openStore();
    // The old section goes first so that no item of a longer list survives.
    store->remove(QLatin1String(section));
    if (!items.isEmpty()) {
        store->beginGroup(QLatin1String(section));
        store->setValue(QLatin1String(ListCount), qint32(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i)
            store->setValue(QString::number(i), items[i]);
        store->endGroup();
    }
    commit(*store, QLatin1String(section));
}

void UserSettings::deleteKey(const QString& key)
{
    const auto store = openStore();
    store->remove(key);
    commit(*store, key);
}
