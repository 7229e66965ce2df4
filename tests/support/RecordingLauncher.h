#pragma once

#include "ShellLauncher.h"

#include <QStringList>

// Stands in for the desktop's launcher: records what the program opened, as
// "target|params", instead of opening it.
class RecordingLauncher : public ShellLauncher
{
public:
    void open(const QString& target, const QString& params) override
    {
        opened << target + QLatin1Char('|') + params;
    }
    bool openWithChooser(const QString&) override { return false; }

    QStringList opened;
};
