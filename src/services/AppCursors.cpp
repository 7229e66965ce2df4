#include "AppCursors.h"

#include <QGuiApplication>
#include <QHash>

namespace {

QHash<int, QCursor>& InstalledCursors()
{
    static QHash<int, QCursor> cursors;
    return cursors;
}

Qt::CursorShape StandInShape(int Number)
{
    switch (Number) {
    case 1:
        return Qt::SizeFDiagCursor;
    case 2:
        return Qt::SizeBDiagCursor;
    case 3:
        return Qt::SizeHorCursor;
    case 4:
        return Qt::SizeVerCursor;
    case 5:
        return Qt::SizeAllCursor;
    case 6:
        return Qt::CrossCursor;
    case crBusy:
        return Qt::WaitCursor;
    case crSQLWait:
        return Qt::BusyCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

QCursor AppCursor(int Number)
{
    const auto found = InstalledCursors().constFind(Number);
    return found != InstalledCursors().constEnd() ? *found : QCursor(StandInShape(Number));
}

void SetAppCursor(int Number, const QCursor& Cursor)
{
    InstalledCursors().insert(Number, Cursor);
}

TScreenCursorGuard::TScreenCursorGuard(int Number) : fActive(qGuiApp != nullptr)
{
    if (fActive)
        QGuiApplication::setOverrideCursor(AppCursor(Number));
}

TScreenCursorGuard::~TScreenCursorGuard()
{
    if (fActive)
        QGuiApplication::restoreOverrideCursor();
}
