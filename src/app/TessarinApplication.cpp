/*
 * Runs the Qt event loop so that the program's own exceptions end in a message, and so that the
 * loop stops on request rather than with the last window. Terminate records the request before it
 * announces it, and Run reads that record before it enters the loop.
 */
#include "TessarinApplication.h"

#include "Prompts.h"

#include <QWidget>

void ShowException(const Exception& error)
{
    Prompts().ShowMessage(error.Message());
}

TTessarinApplication::TTessarinApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Tessarin"));
    setApplicationDisplayName(QStringLiteral("Tessarin"));
    // The main window decides when the program ends.
    setQuitOnLastWindowClosed(false);
}

TTessarinApplication* TTessarinApplication::Instance()
{
    return qobject_cast<TTessarinApplication*>(QCoreApplication::instance());
}

bool TTessarinApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& error) {
        ShowException(error);
        return false;
    }
}

void TTessarinApplication::Terminate()
{
    fTerminated = true;
    emit TerminateRequested();
    if (fRunning)
        quit();
}

void TTessarinApplication::Run(QWidget& MainForm)
{
    MainForm.show();
    // Tested after show(), whose handlers may already have called Terminate. quit() has no effect
    // before exec(), so the request would otherwise be lost.
    if (fTerminated)
        return;
    fRunning = true;
    exec();
    fRunning = false;
}
