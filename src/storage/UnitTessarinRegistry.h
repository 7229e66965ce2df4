#pragma once

#include "Errors.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class QSettings;

// Where each per-user value lives: a section (a registry key below
// HKEY_CURRENT_USER\SOFTWARE\Lindqvo\Tessarin on Windows, a group of the
// native configuration file elsewhere) and a value name. The updater reads
// its values with the same spelling.
struct TRegistryValueName
{
    const char* Section;
    const char* Name;
};

namespace TessarinRegistryNames {

inline constexpr const char* Organization = "Lindqvo";
inline constexpr const char* Application = "Tessarin";

inline constexpr TRegistryValueName Login{"User", "Login"};
inline constexpr TRegistryValueName RememberLogin{"User", "RememberLogin"};
inline constexpr TRegistryValueName Password{"User", "Password"};
inline constexpr TRegistryValueName LanguageIndex{"Interface", "LanguageIndex"};
inline constexpr TRegistryValueName InstallPath{"Update", "InstallPath"};
inline constexpr TRegistryValueName CurrentBase{"Database", "CurrentBase"};
inline constexpr TRegistryValueName LastProjectPath{"Interface", "LastProjectPath"};
inline constexpr TRegistryValueName LastDataBasePath{"Interface", "LastDataBasePath"};
inline constexpr TRegistryValueName LastOpenFilePath{"Interface", "LastOpenFilePath"};
inline constexpr TRegistryValueName LastOpenBannerPath{"Interface", "LastOpenBannerPath"};
inline constexpr TRegistryValueName LastExportedTicketsPath{"Interface", "LastExportedTicketsPath"};
inline constexpr TRegistryValueName LastOpenFileItemPath{"Interface", "LastOpenFileItemPath"};
inline constexpr TRegistryValueName OptionsIndex{"Interface", "OptionsIndex"};
inline constexpr TRegistryValueName ExportedResultImagesWidth{"Interface",
                                                              "ExportedResultImagesWidth"};
inline constexpr TRegistryValueName ExportedResultImagesQuality{"Interface",
                                                                "ExportedResultImagesQuality"};
inline constexpr TRegistryValueName TicketsContainsDigit{"Interface", "TicketsContainsDigit"};
inline constexpr TRegistryValueName TicketsContainsUpper{"Interface", "TicketsContainsUpper"};
inline constexpr TRegistryValueName TicketsContainsLower{"Interface", "TicketsContainsLower"};

// List sections: "Count" and the items named "0", "1", ...
inline constexpr const char* ReopenListProjects = "ReopenListProjects";
inline constexpr const char* ReopenListDatabases = "ReopenListDatabases";
inline constexpr const char* ListCount = "Count";

// Number of interface languages; every message table is indexed by the
// language index.
inline constexpr qint32 LanguageCount = 4;

} // namespace TessarinRegistryNames

// A stored value of another type than its reader expects, or a write that
// did not reach the store.
class ERegistryException : public Exception
{
public:
    using Exception::Exception;
};

// Per-user preferences of the program. Nothing is cached: every read takes
// the store as it is now and every write reaches it at once, so that the
// updater and a second instance see it. Booleans are stored as integers.
// The settings folder and file are readable by their owner only: they hold
// the login and the remembered-login token.
class TTessarinRegistry
{
public:
    TTessarinRegistry();
    ~TTessarinRegistry();

    QString Login() const { return ReadStringValue(TessarinRegistryNames::Login); }
    void SetLogin(const QString& value) { WriteStringValue(TessarinRegistryNames::Login, value); }
    bool RememberLogin() const { return ReadBoolValue(TessarinRegistryNames::RememberLogin); }
    void SetRememberLogin(bool value)
    {
        WriteBoolValue(TessarinRegistryNames::RememberLogin, value);
    }
    // 0 .. LanguageCount - 1; anything else stored reads as 0.
    qint32 LanguageIndex() const;
    void SetLanguageIndex(qint32 value)
    {
        WriteIntegerValue(TessarinRegistryNames::LanguageIndex, value);
    }
    QString InstallPath() const { return ReadStringValue(TessarinRegistryNames::InstallPath); }
    void SetInstallPath(const QString& value)
    {
        WriteStringValue(TessarinRegistryNames::InstallPath, value);
    }
    QString CurrentBase() const { return ReadStringValue(TessarinRegistryNames::CurrentBase); }
    void SetCurrentBase(const QString& value)
    {
        WriteStringValue(TessarinRegistryNames::CurrentBase, value);
    }
    QString LastProjectPath() const
    {
        return ReadStringValue(TessarinRegistryNames::LastProjectPath);
    }
    void SetLastProjectPath(const QString& value)
    {
        WriteStringValue(TessarinRegistryNames::LastProjectPath, value);
    }
    QString LastDataBasePath() const
    {
        return ReadStringValue(TessarinRegistryNames::LastDataBasePath);
    }
    void SetLastDataBasePath(const QString& value)
    {
        WriteStringValue(TessarinRegistryNames::LastDataBasePath, value);
    }
    QString LastOpenFilePath() const
    {
        return ReadStringValue(TessarinRegistryNames::LastOpenFilePath);
    }
    void SetLastOpenFilePath(const QString& value)
    {
        WriteStringValue(TessarinRegistryNames::LastOpenFilePath, value);
    }
    QString LastOpenBannerPath() const
    {
        return ReadStringValue(TessarinRegistryNames::LastOpenBannerPath);
    }
    void SetLastOpenBannerPath(const QString& value)
    {
        WriteStringValue(TessarinRegistryNames::LastOpenBannerPath, value);
    }
    QString LastExportedTicketsPath() const
    {
        return ReadStringValue(TessarinRegistryNames::LastExportedTicketsPath);
    }
    void SetLastExportedTicketsPath(const QString& value)
    {
        WriteStringValue(TessarinRegistryNames::LastExportedTicketsPath, value);
    }
    QString LastOpenFileItemPath() const
    {
        return ReadStringValue(TessarinRegistryNames::LastOpenFileItemPath);
    }
    void SetLastOpenFileItemPath(const QString& value)
    {
        WriteStringValue(TessarinRegistryNames::LastOpenFileItemPath, value);
    }
    qint32 OptionsIndex() const { return ReadIntegerValue(TessarinRegistryNames::OptionsIndex); }
    void SetOptionsIndex(qint32 value)
    {
        WriteIntegerValue(TessarinRegistryNames::OptionsIndex, value);
    }
    // 1024 when missing or stored as 0.
    qint32 ExportedResultImagesWidth() const;
    void SetExportedResultImagesWidth(qint32 value)
    {
        WriteIntegerValue(TessarinRegistryNames::ExportedResultImagesWidth, value);
    }
    // 80 when missing or stored as 0.
    qint32 ExportedResultImagesQuality() const;
    void SetExportedResultImagesQuality(qint32 value)
    {
        WriteIntegerValue(TessarinRegistryNames::ExportedResultImagesQuality, value);
    }
    bool TicketsContainsDigit() const
    {
        return ReadBoolValue(TessarinRegistryNames::TicketsContainsDigit, true);
    }
    void SetTicketsContainsDigit(bool value)
    {
        WriteBoolValue(TessarinRegistryNames::TicketsContainsDigit, value);
    }
    bool TicketsContainsUpper() const
    {
        return ReadBoolValue(TessarinRegistryNames::TicketsContainsUpper, true);
    }
    void SetTicketsContainsUpper(bool value)
    {
        WriteBoolValue(TessarinRegistryNames::TicketsContainsUpper, value);
    }
    bool TicketsContainsLower() const
    {
        return ReadBoolValue(TessarinRegistryNames::TicketsContainsLower, true);
    }
    void SetTicketsContainsLower(bool value)
    {
        WriteBoolValue(TessarinRegistryNames::TicketsContainsLower, value);
    }
    QStringList ReopenListProjects() const
    {
        return ReadListValue(TessarinRegistryNames::ReopenListProjects);
    }
    void SetReopenListProjects(const QStringList& value)
    {
        WriteListValue(TessarinRegistryNames::ReopenListProjects, value);
    }
    QStringList ReopenListDatabases() const
    {
        return ReadListValue(TessarinRegistryNames::ReopenListDatabases);
    }
    void SetReopenListDatabases(const QStringList& value)
    {
        WriteListValue(TessarinRegistryNames::ReopenListDatabases, value);
    }

    // The remembered login: an opaque token handed over by the login window,
    // stored as it is. Never a digest of the password, which would be as good
    // as the password itself.
    void SaveHashPassword(const QString& RememberToken)
    {
        WriteStringValue(TessarinRegistryNames::Password, RememberToken);
    }
    QString ReadHashPassword() const { return ReadStringValue(TessarinRegistryNames::Password); }
    // Forgets the remembered login's token.
    void DeleteHashPassword() { DeleteValue(TessarinRegistryNames::Password); }

    // Removes a section with everything in it.
    void DeleteKey(const QString& Key);

private:
    QVariant ReadValue(TRegistryValueName value) const;
    bool ReadBoolValue(TRegistryValueName value, bool defaultValue = false) const;
    qint32 ReadIntegerValue(TRegistryValueName value) const;
    QString ReadStringValue(TRegistryValueName value) const;
    void WriteValue(TRegistryValueName value, const QVariant& data);
    void DeleteValue(TRegistryValueName value);
    void WriteBoolValue(TRegistryValueName value, bool data) { WriteValue(value, qint32(data)); }
    void WriteIntegerValue(TRegistryValueName value, qint32 data) { WriteValue(value, data); }
    void WriteStringValue(TRegistryValueName value, const QString& data)
    {
        WriteValue(value, data);
    }
    QStringList ReadListValue(const char* section) const;
    void WriteListValue(const char* section, const QStringList& items);
    void Commit(const QString& what);

    std::unique_ptr<QSettings> Reg;
};

// The program's one instance, created and freed by the main window.
extern TTessarinRegistry* RegistrySettings;
