#include "UserSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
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
// and, where the file system has no unnamed temporary files, its temporary
// copy ("<file>.XXXXXX") beside the file. Both go once the lock is free:
// QLockFile takes over a lock whose process has ended, and while a live
// process holds it nothing is touched.
void removeStaleWriteFiles(const QString& fileName)
{
#ifndef Q_OS_WIN
    QLockFile lock(fileName + QLatin1String(".lock"));
    if (!lock.tryLock(0))
        return;
    const QFileInfo file(fileName);
    const QRegularExpression temporary(QLatin1Char('^') +
                                       QRegularExpression::escape(file.fileName()) +
                                       QLatin1String("\\.[A-Za-z0-9]{6}$"));
    const QDir folder = file.dir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (temporary.match(name).hasMatch())
            QFile::remove(folder.filePath(name));
    }
    // Unlocking removes the lock file.
#else
    Q_UNUSED(fileName);
#endif
}

} // namespace

UserSettings::UserSettings()
    : m_reg(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                        QLatin1String(Organization), QLatin1String(Application)))
{
    removeStaleWriteFiles(m_reg->fileName());
    restrictToOwner(m_reg->fileName());
}

UserSettings::~UserSettings() = default;

QVariant UserSettings::readValue(UserSettingName value) const
{
    // Picks up what another process wrote since the last access.
    m_reg->sync();
    return m_reg->value(keyOf(value));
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
    m_reg->setValue(keyOf(value), data);
    commit(QLatin1String(value.name));
}

void UserSettings::deleteValue(UserSettingName value)
{
    m_reg->remove(keyOf(value));
    commit(QLatin1String(value.name));
}

void UserSettings::commit(const QString& what)
{
    m_reg->sync();
    if (m_reg->status() != QSettings::NoError)
        throw UserSettingsError(QStringLiteral("Failed to set data for '%1'").arg(what));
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
    m_reg->beginGroup(QLatin1String(section));
    QList<qint32> indexes;
    for (const QString& name : m_reg->childKeys()) {
        bool ok = false;
        const qint32 index = name.toInt(&ok);
        if (ok && index >= 0 && index < count && name == QString::number(index))
            indexes.append(index);
    }
    const auto taken = indexes.begin() + std::clamp<qsizetype>(atMost, 0, indexes.size());
    std::partial_sort(indexes.begin(), taken, indexes.end());
    QStringList items;
    for (auto index = indexes.begin(); index != taken; ++index)
        items.append(m_reg->value(QString::number(*index)).toString());
    m_reg->endGroup();
    return items;
}

void UserSettings::writeListValue(const char* section, const QStringList& items)
{
    // The old section goes first so that no item of a longer list survives.
    m_reg->remove(QLatin1String(section));
    if (!items.isEmpty()) {
        m_reg->beginGroup(QLatin1String(section));
        m_reg->setValue(QLatin1String(ListCount), qint32(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i)
            m_reg->setValue(QString::number(i), items[i]);
        m_reg->endGroup();
    }
    commit(QLatin1String(section));
}

void UserSettings::deleteKey(const QString& key)
{
    m_reg->remove(key);
    commit(key);
}
