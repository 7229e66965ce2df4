#pragma once

#include "MessageTable.h"
#include "Prompts.h"
#include "UserSettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <memory>

// What a window that talks to no server needs around it in a test: a folder
// of the test's own holding new registry settings, scripted prompts, and
// English. Made in init() and dropped in cleanup(), so every test starts
// with nothing remembered.
class LocalTestSettings
{
public:
    LocalTestSettings()
    {
        userSettings = &settings;
        setLanguageIndex(0);
    }
    ~LocalTestSettings() { userSettings = nullptr; }
    LocalTestSettings(const LocalTestSettings&) = delete;
    LocalTestSettings& operator=(const LocalTestSettings&) = delete;

    QTemporaryDir dir;

private:
    // The registry settings are read from the folder as they are made.
    struct ConfigFolder
    {
        explicit ConfigFolder(const QTemporaryDir& dir)
        {
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                               dir.filePath("config"));
        }
    } m_configFolder{dir};

public:
    UserSettings settings;
    ScriptedPrompts prompts;

private:
    PromptsGuard m_promptsGuard{prompts};
};
