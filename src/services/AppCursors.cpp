/*
 * Maps a cursor number to the installed cursor, or to a similar standard shape when there is none,
 * and lays it over the application while a guard lives.
 */
#include "AppCursors.h"

#include <QGuiApplication>
#include <QHash>

namespace {

QHash<int, QCursor>& installedCursors()
{
    // Created on the first call, so no cursor table is built during static initialisation.
    static QHash<int, QCursor> cursors;
    return cursors;
}

Qt::CursorShape standInShape(int number)
{
    switch (number) {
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

QCursor appCursor(int number)
{
    const auto found = installedCursors().constFind(number);
    return found != installedCursors().constEnd() ? *found : QCursor(standInShape(number));
}

void setAppCursor(int number, const QCursor& cursor)
{
    installedCursors().insert(number, cursor);
}

ScreenCursorGuard::ScreenCursorGuard(int number) : m_active(qGuiApp != nullptr)
{
    // Without an application object nothing is pushed; the destructor tests the same flag, so it
    // pops only what this guard pushed.
    if (m_active)
        QGuiApplication::setOverrideCursor(appCursor(number));
}

ScreenCursorGuard::~ScreenCursorGuard()
{
    if (m_active)
        QGuiApplication::restoreOverrideCursor();
}
