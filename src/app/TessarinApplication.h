#pragma once

#include "Errors.h"

#include <QApplication>

class QWidget;

// Shows a failure that nobody else handled and lets the program go on: the
// program's default handler.
void showException(const Exception& error);

// Runs a handler that a signal calls: no exception may cross a signal, so
// ours are shown here as the default handler would show them.
template <class Handler> void runGuarded(Handler&& handler)
{
    try {
        handler();
    } catch (const Exception& error) {
        showException(error);
    }
}

// Connects signal of sender to a handler that runs guarded: what a button or
// action starts may fail, and the failure is shown where it happened.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, QObject* context,
                                       Handler handler)
{
    return QObject::connect(sender, signal, context, [handler] { runGuarded(handler); });
}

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
