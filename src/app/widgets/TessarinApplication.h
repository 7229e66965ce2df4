#pragma once

#include "GuardedCall.h"

#include <QApplication>

class QWidget;

// The program's application object. Our exceptions that reach the event
// loop are caught here, shown, and the event counts as not handled.
class TessarinApplication : public QApplication
{
    Q_OBJECT
public:
    TessarinApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Asks the program to end. Before the message loop runs, the request is
    // kept and takes effect as soon as the loop would start.
    void terminate();
    bool terminated() const { return m_terminated; }
    // Shows the main window and runs the message loop until it closes or
    // Terminate is called; a request made earlier still lets the window be
    // shown once.
    void run(QWidget& mainWindow);

    static TessarinApplication* current();

signals:
    void terminateRequested();

private:
    bool m_terminated = false;
    bool m_running = false;
};
