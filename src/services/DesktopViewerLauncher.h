#pragma once

#include "TempFiles.h"

// Starts the desktop's default application for a file's type: GIO's choice
// on free desktops, with the started process watched through a pidfd on the
// event loop; elsewhere the desktop's opener, whose program cannot be
// waited for.
class DesktopViewerLauncher : public ViewerLauncher
{
public:
    std::unique_ptr<ViewerProcess> launch(const QString& path) override;
};
