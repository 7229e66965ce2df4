#pragma once

#include "Errors.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <limits>

class IniDocument;

// Where each per-user value lives: a section (a registry key below
// HKEY_CURRENT_USER\SOFTWARE\Lindqvo\Tessarin on Windows, a group of the
// native configuration file elsewhere) and a value name. The updater reads
// its values with the same spelling.
struct UserSettingName
{
    const char* section;
    const char* name;
};

namespace UserSettingNames {

inline constexpr const char* Organization = "Lindqvo";
inline constexpr const char* Application = "Tessarin";

inline constexpr UserSettingName Login{"User", "Login"};
inline constexpr UserSettingName RememberLogin{"User", "RememberLogin"};
inline constexpr UserSettingName Password{"User", "Password"};
inline constexpr UserSettingName LanguageIndex{"Interface", "LanguageIndex"};
inline constexpr UserSettingName InstallPath{"Update", "InstallPath"};
// The command line the updater gives the program it starts; nothing writes it.
inline constexpr UserSettingName ExecuteParam{"Update", "ExecuteParam"};
inline constexpr UserSettingName CurrentBase{"Database", "CurrentBase"};
inline constexpr UserSettingName LastProjectPath{"Interface", "LastProjectPath"};
inline constexpr UserSettingName LastQuestionBasePath{"Interface", "LastDataBasePath"};
inline constexpr UserSettingName LastOpenFilePath{"Interface", "LastOpenFilePath"};
inline constexpr UserSettingName LastOpenBannerPath{"Interface", "LastOpenBannerPath"};
inline constexpr UserSettingName LastExportedTicketsPath{"Interface", "LastExportedTicketsPath"};
inline constexpr UserSettingName LastOpenFileItemPath{"Interface", "LastOpenFileItemPath"};
// The folders of the report window's last exports, one per kind of file and
// one for the exports that write a file per row into a folder.
inline constexpr UserSettingName LastWorkbookExportPath{"Interface", "LastWorkbookExportPath"};
inline constexpr UserSettingName LastPictureExportPath{"Interface", "LastPictureExportPath"};
inline constexpr UserSettingName LastJsonExportPath{"Interface", "LastJsonExportPath"};
inline constexpr UserSettingName LastXmlExportPath{"Interface", "LastXmlExportPath"};
inline constexpr UserSettingName LastHtmlExportPath{"Interface", "LastHtmlExportPath"};
inline constexpr UserSettingName LastFolderExportPath{"Interface", "LastFolderExportPath"};
inline constexpr UserSettingName OptionsIndex{"Interface", "OptionsIndex"};
inline constexpr UserSettingName ExportedResultImagesWidth{"Interface",
                                                           "ExportedResultImagesWidth"};
inline constexpr UserSettingName ExportedResultImagesQuality{"Interface",
                                                             "ExportedResultImagesQuality"};
inline constexpr UserSettingName TicketsContainsDigit{"Interface", "TicketsContainsDigit"};
inline constexpr UserSettingName TicketsContainsUpper{"Interface", "TicketsContainsUpper"};
inline constexpr UserSettingName TicketsContainsLower{"Interface", "TicketsContainsLower"};

// List sections: "Count" and the items named "0", "1", ...
inline constexpr const char* ReopenListProjects = "ReopenListProjects";
inline constexpr const char* ReopenListQuestionBases = "ReopenListDatabases";
inline constexpr const char* ListCount = "Count";

// Number of interface languages; every message table is indexed by the
// language index.
inline constexpr qint32 LanguageCount = 4;

} // namespace UserSettingNames

// A stored value of another type than its reader expects, or a write that
// did not reach the store.
class UserSettingsError : public Exception
{
public:
    using Exception::Exception;
};

// Per-user preferences of the program, in the configuration file where
// QSettings keeps them (its INI form; Tessarin.conf in the organisation's
// folder). Nothing is cached: every access reads the file, and every write
// reads it, changes it and replaces it whole through the program's own save,
// so that the updater and a second instance see a write at once. Writes of
// this user's processes take turns (a lock that goes with its process).
// Booleans are stored as integers. The settings folder and file are readable
// by their owner only: they hold the login and the remembered-login token.
//
// A write that cannot be completed (a full disk, the file-size limit, a file
// that cannot be read) leaves the file as it was and raises
// UserSettingsError naming the value, the file and the reason. The refused
// change is dropped: nothing keeps it to be written later.
class UserSettings
{
public:
    // Takes the settings file's place from QSettings, then removes what
    // killed writes left beside it: the program's own unfinished saves and a
    // QSettings lock of earlier versions that no live process holds.
    UserSettings();

    QString login() const { return readStringValue(UserSettingNames::Login); }
    void setLogin(const QString& value) { writeStringValue(UserSettingNames::Login, value); }
    bool rememberLogin() const { return readBoolValue(UserSettingNames::RememberLogin); }
    void setRememberLogin(bool value) { writeBoolValue(UserSettingNames::RememberLogin, value); }
    // 0 .. LanguageCount - 1; anything else stored reads as 0.
    qint32 languageIndex() const;
    void setLanguageIndex(qint32 value)
    {
        writeIntegerValue(UserSettingNames::LanguageIndex, value);
    }
    QString installPath() const { return readStringValue(UserSettingNames::InstallPath); }
    void setInstallPath(const QString& value)
    {
        writeStringValue(UserSettingNames::InstallPath, value);
    }
    QString executeParam() const { return readStringValue(UserSettingNames::ExecuteParam); }
    QString currentBase() const { return readStringValue(UserSettingNames::CurrentBase); }
    void setCurrentBase(const QString& value)
    {
        writeStringValue(UserSettingNames::CurrentBase, value);
    }
    QString lastProjectPath() const { return readStringValue(UserSettingNames::LastProjectPath); }
    void setLastProjectPath(const QString& value)
    {
        writeStringValue(UserSettingNames::LastProjectPath, value);
    }
    QString lastQuestionBasePath() const
    {
        return readStringValue(UserSettingNames::LastQuestionBasePath);
    }
    void setLastQuestionBasePath(const QString& value)
    {
        writeStringValue(UserSettingNames::LastQuestionBasePath, value);
    }
    QString lastOpenFilePath() const { return readStringValue(UserSettingNames::LastOpenFilePath); }
    void setLastOpenFilePath(const QString& value)
    {
        writeStringValue(UserSettingNames::LastOpenFilePath, value);
    }
    QString lastOpenBannerPath() const
    {
        return readStringValue(UserSettingNames::LastOpenBannerPath);
    }
    void setLastOpenBannerPath(const QString& value)
    {
        writeStringValue(UserSettingNames::LastOpenBannerPath, value);
    }
    // One of the LastXxxExportPath names.
    QString lastExportPath(const UserSettingName& kind) const { return readStringValue(kind); }
    void setLastExportPath(const UserSettingName& kind, const QString& folder)
    {
        writeStringValue(kind, folder);
    }
    QString lastExportedTicketsPath() const
    {
        return readStringValue(UserSettingNames::LastExportedTicketsPath);
    }
    void setLastExportedTicketsPath(const QString& value)
    {
        writeStringValue(UserSettingNames::LastExportedTicketsPath, value);
    }
    QString lastOpenFileItemPath() const
    {
        return readStringValue(UserSettingNames::LastOpenFileItemPath);
    }
    void setLastOpenFileItemPath(const QString& value)
    {
        writeStringValue(UserSettingNames::LastOpenFileItemPath, value);
    }
    qint32 optionsIndex() const { return readIntegerValue(UserSettingNames::OptionsIndex); }
    void setOptionsIndex(qint32 value) { writeIntegerValue(UserSettingNames::OptionsIndex, value); }
    // 1024 when missing or stored as 0.
    qint32 exportedResultImagesWidth() const;
    void setExportedResultImagesWidth(qint32 value)
    {
        writeIntegerValue(UserSettingNames::ExportedResultImagesWidth, value);
    }
    // 80 when missing or stored as 0.
    qint32 exportedResultImagesQuality() const;
    void setExportedResultImagesQuality(qint32 value)
    {
        writeIntegerValue(UserSettingNames::ExportedResultImagesQuality, value);
    }
    bool ticketsContainsDigit() const
    {
        return readBoolValue(UserSettingNames::TicketsContainsDigit, true);
    }
    void setTicketsContainsDigit(bool value)
    {
        writeBoolValue(UserSettingNames::TicketsContainsDigit, value);
    }
    bool ticketsContainsUpper() const
    {
        return readBoolValue(UserSettingNames::TicketsContainsUpper, true);
    }
    void setTicketsContainsUpper(bool value)
    {
        writeBoolValue(UserSettingNames::TicketsContainsUpper, value);
    }
    bool ticketsContainsLower() const
    {
        return readBoolValue(UserSettingNames::TicketsContainsLower, true);
    }
    void setTicketsContainsLower(bool value)
    {
        writeBoolValue(UserSettingNames::TicketsContainsLower, value);
    }
    // The recent-file lists: at most atMost paths, the newest first.
    QStringList reopenListProjects(qsizetype atMost = std::numeric_limits<qint32>::max()) const
    {
        return readListValue(UserSettingNames::ReopenListProjects, atMost);
    }
    void setReopenListProjects(const QStringList& value)
    {
        writeListValue(UserSettingNames::ReopenListProjects, value);
    }
    QStringList reopenListQuestionBases(qsizetype atMost = std::numeric_limits<qint32>::max()) const
    {
        return readListValue(UserSettingNames::ReopenListQuestionBases, atMost);
    }
    void setReopenListQuestionBases(const QStringList& value)
    {
        writeListValue(UserSettingNames::ReopenListQuestionBases, value);
    }

    // The remembered login: an opaque token handed over by the login window,
    // stored as it is. Never a digest of the password, which would be as good
    // as the password itself.
    void saveHashPassword(const QString& rememberToken)
    {
        writeStringValue(UserSettingNames::Password, rememberToken);
    }
    QString readHashPassword() const { return readStringValue(UserSettingNames::Password); }
    // Forgets the remembered login's token.
    void deleteHashPassword() { deleteValue(UserSettingNames::Password); }

    // Removes a section with everything in it.
    void deleteKey(const QString& key);

private:
    // The values as the file holds them now; a file that is missing or cannot
    // be read holds none.
    IniDocument readStore() const;
    // Applies edit to the values the file holds and saves them; raises
    // UserSettingsError "Failed to set data for '<what>'. <why>".
    void change(const QString& what, const std::function<void(IniDocument&)>& edit);
    QVariant readValue(UserSettingName value) const;
    bool readBoolValue(UserSettingName value, bool defaultValue = false) const;
    qint32 readIntegerValue(UserSettingName value) const;
    QString readStringValue(UserSettingName value) const;
    void writeValue(UserSettingName value, const QVariant& data);
    void deleteValue(UserSettingName value);
    void writeBoolValue(UserSettingName value, bool data) { writeValue(value, qint32(data)); }
    void writeIntegerValue(UserSettingName value, qint32 data) { writeValue(value, data); }
    void writeStringValue(UserSettingName value, const QString& data) { writeValue(value, data); }
    QStringList readListValue(const char* section, qsizetype atMost) const;
    void writeListValue(const char* section, const QStringList& items);

    QString m_fileName;
};

// The program's one instance, created and freed by the main window.
extern UserSettings* userSettings;
