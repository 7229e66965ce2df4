#pragma once

#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <functional>

// Runs fill on the next modal dialog of type Dialog once it is shown (its
// exec() is running), from the event loop. fill ends the dialog itself, by
// clicking its OK or Cancel button. The test fails when no such dialog came.
template <class Dialog> void whenDialogShows(QObject* context, std::function<void(Dialog&)> fill)
{
    auto* timer = new QTimer(context);
    auto attempts = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, context, [timer, attempts, fill] {
        auto* dialog = qobject_cast<QWidget*>(QApplication::activeModalWidget());
        auto* wanted = dynamic_cast<Dialog*>(dialog);
        if (!wanted && ++*attempts < 200)
            return;
        timer->stop();
        timer->deleteLater();
        if (wanted)
            fill(*wanted);
        else
            QFAIL("The expected dialog was not shown");
    });
    timer->start(10);
}
