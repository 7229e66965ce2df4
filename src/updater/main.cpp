// TessarinUpdater: installs a newer published build of Tessarin and starts
// it again. It takes no arguments.
#include "FileSystem.h"
#include "UpdaterWindow.h"
#include "WidgetPrompts.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char** argv)
{
    FileSystem::ignoreFileSizeSignal();
    QApplication application(argc, argv);
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        application.setStyle(style);
    // Message boxes carry the program's name; the window its own caption.
    QCoreApplication::setApplicationName(QStringLiteral("TessarinUpdater"));
    WidgetPrompts widgetPrompts;
    PromptsGuard promptsGuard(widgetPrompts);

    UpdaterSetup setup;
    setup.programFolder = QCoreApplication::applicationDirPath();
    setup.publicKey = QByteArray::fromHex(TESSARIN_UPDATE_PUBLIC_KEY);
    UpdaterWindow window(setup);
    window.show();
    return application.exec();
}
