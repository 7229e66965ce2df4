#pragma once

#include "Errors.h"

#include <QObject>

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
