#pragma once

#include <QString>

// The updater's own account for the server's version table lives in a
// settings file of its own beside it (the format of "tessarin.lkc"), under
// the keys "SQL_Server", "SQL_Port", "SQL_UserName", "SQL_Password" and
// "SQL_Database". The account needs nothing but reading `TQ_versions`.
inline constexpr const char* UpdaterSettingsFileName = "TessarinUpdater.lkc";

// The highest published version, read on a connection of its own; 0 when
// the settings, the server or the query fail in any way, or the table is
// empty.
quint32 publishedVersion(const QString& settingsFileName);
