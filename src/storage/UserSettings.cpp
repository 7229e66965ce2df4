#include "UserSettings.h"

#include "AtomicSaveFile.h"
#include "FileSystem.h"
#include "IniDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

UserSettings* userSettings = nullptr;

namespace {

using namespace UserSettingNames;

constexpr qint32 DefaultImagesWidth = 1024;
constexpr qint32 DefaultImagesQuality = 80;

QString keyOf(UserSettingName value)
{
    return QLatin1String(value.section) + QLatin1Char('/') + QLatin1String(value.name);
}

// Where QSettings keeps the user's configuration, so that files of earlier
// versions are found where they were written (and the updater finds the
// program's).
QString settingsFileName()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(Organization),
                     QLatin1String(Application))
        .fileName();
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

// Makes the writes of this user's processes take turns: each reads the
// file, changes it and replaces it, and one between another's read and
// replace would be lost. The lock is on the settings folder, so it leaves
// no file behind, and it goes with its process: no write ever waits on a
// lock a killed process left. Where the folder cannot be locked the write
// goes ahead alone.
class WriterTurn
{
public:
    explicit WriterTurn(const QString& folder)
    {
#ifdef Q_OS_UNIX
        m_handle =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_handle >= 0) {
            while (::flock(m_handle, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
#else
        Q_UNUSED(folder);
#endif
    }
    ~WriterTurn()
    {
#ifdef Q_OS_UNIX
        if (m_handle >= 0)
            ::close(m_handle);
#endif
    }
    WriterTurn(const WriterTurn&) = delete;
    WriterTurn& operator=(const WriterTurn&) = delete;

private:
    int m_handle = -1;
};

} // namespace

UserSettings::UserSettings() : m_fileName(settingsFileName())
{
    // Earlier versions wrote through QSettings, whose lock a killed write
    // left behind, empty or not. While a live process holds it, it stays.
    FileSystem::removeIfUnheld(m_fileName + QLatin1String(".lock"));
    // Only the program's own unfinished saves go. The copies QSettings made
    // where the file system has no unnamed temporary files
    // ("<file>.XXXXXX") cannot be told from the user's own, such as
    // "Tessarin.conf.backup", and stay.
    AtomicSaveFile::removeStaleTemporaries(QFileInfo(m_fileName).absolutePath());
    restrictToOwner(m_fileName);
}

IniDocument UserSettings::readStore() const
{
    QFile file(m_fileName);
    if (!FileSystem::openRegularForReading(file).isEmpty())
        return IniDocument();
    return IniDocument(file.readAll());
}

void UserSettings::change(const QString& what, const std::function<void(IniDocument&)>& edit)
{
    const QString file = QStringLiteral("file \"%1\"").arg(QDir::toNativeSeparators(m_fileName));
    const auto refused = [&](const QString& why) {
        return UserSettingsError(QStringLiteral("Failed to set data for '%1'. %2").arg(what, why));
    };
    restrictToOwner(m_fileName);
    const WriterTurn turn(QFileInfo(m_fileName).absolutePath());
    QFile current(m_fileName);
    QByteArray stored;
    if (current.exists()) {
        // Writing without what the file holds would lose every other value.
        const QString failure = FileSystem::openRegularForReading(current);
        if (!failure.isEmpty())
            throw refused(QStringLiteral("Cannot read %1. %2").arg(file, failure));
        stored = current.readAll();
        if (current.error() != QFileDevice::NoError)
            throw refused(QStringLiteral("Cannot read %1. %2").arg(file, current.errorString()));
        current.close();
    }
    IniDocument store(stored);
    edit(store);
    const QByteArray changed = store.toBytes();
    if (changed == stored)
        return;
    try {
        AtomicSaveFile save(m_fileName);
        save.open(file);
        FileSystem::writeAll(save.device(), changed.constData(), changed.size(), file);
        save.commit(file);
    } catch (const FileError& error) {
        throw refused(error.message());
    }
}

QVariant UserSettings::readValue(UserSettingName value) const
{
    return readStore().value(keyOf(value));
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
    change(QLatin1String(value.name),
           [&](IniDocument& store) { store.setValue(keyOf(value), data.toString()); });
}

void UserSettings::deleteValue(UserSettingName value)
{
    change(QLatin1String(value.name), [&](IniDocument& store) { store.remove(keyOf(value)); });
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
    const IniDocument store = readStore();
    const QString group = QLatin1String(section) + QLatin1Char('/');
    QList<qint32> indexes;
    for (const QString& name : store.childKeys(QLatin1String(section))) {
        bool ok = false;
        const qint32 index = name.toInt(&ok);
        if (ok && index >= 0 && index < count && name == QString::number(index))
            indexes.append(index);
    }
    const auto taken = indexes.begin() + std::clamp<qsizetype>(atMost, 0, indexes.size());
    std::partial_sort(indexes.begin(), taken, indexes.end());
    QStringList items;
    for (auto index = indexes.begin(); index != taken; ++index)
        items.append(store.value(group + QString::number(*index)).toString());
    return items;
}

void UserSettings::writeListValue(const char* section, const QStringList& items)
{
    change(QLatin1String(section), [&](IniDocument& store) {
        // The old section goes first so that no item of a longer list
        // survives.
        const QString group = QLatin1String(section) + QLatin1Char('/');
        store.remove(QLatin1String(section));
        if (items.isEmpty())
            return;
        store.setValue(group + QLatin1String(ListCount), QString::number(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i)
            store.setValue(group + QString::number(i), items[i]);
    });
}

void UserSettings::deleteKey(const QString& key)
{
    change(key, [&](IniDocument& store) { store.remove(key); });
}
