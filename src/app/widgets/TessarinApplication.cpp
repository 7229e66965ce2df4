/*
 * Runs the message loop around the main window and turns an Exception thrown by an event handler
 * into a shown message. Two flags let terminate() work both before and during the loop.
 */
#include "TessarinApplication.h"

#include "Prompts.h"

#include <QWidget>

TessarinApplication::TessarinApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Tessarin"));
    // The main window decides when the program ends.
    setQuitOnLastWindowClosed(false);
}

TessarinApplication* TessarinApplication::current()
{
    return qobject_cast<TessarinApplication*>(QCoreApplication::instance());
}

bool TessarinApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& error) {
        // Exceptions of other types pass through.
        showException(error);
        return false;
    }
}

void TessarinApplication::terminate()
{
    m_terminated = true;
    emit terminateRequested();
    // quit() has no effect before exec(), so run() checks m_terminated instead.
    if (m_running)
        quit();
}

void TessarinApplication::run(QWidget& mainWindow)
{
    mainWindow.show();
    if (m_terminated)
        return;
    m_running = true;
    exec();
    m_running = false;
}
