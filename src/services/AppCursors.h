#pragma once

#include <QCursor>

// Cursor numbers: 0 is the platform's default arrow, 1 to 13 the program's
// own cursors (installed at start-up), negative numbers the platform's
// standard shapes that the program uses.
inline constexpr int crDefault = 0;
inline constexpr int crBusy = 13;
inline constexpr int crSQLWait = -17;

// The cursor of a number. Until the program's own cursors are installed, a
// similar standard shape stands in for each of them.
QCursor appCursor(int number);
// Installs one of the program's own cursors (start-up does this for 1 to 13).
void setAppCursor(int number, const QCursor& cursor);

// Shows a cursor over the whole application for the guard's lifetime and
// restores the previous one on every way out, failures included.
class ScreenCursorGuard
{
public:
    explicit ScreenCursorGuard(int number);
    ~ScreenCursorGuard();
    ScreenCursorGuard(const ScreenCursorGuard&) = delete;
    ScreenCursorGuard& operator=(const ScreenCursorGuard&) = delete;

private:
    bool m_active = false;
};
