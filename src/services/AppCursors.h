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
QCursor AppCursor(int Number);
// Installs one of the program's own cursors (start-up does this for 1 to 13).
void SetAppCursor(int Number, const QCursor& Cursor);

// Shows a cursor over the whole application for the guard's lifetime and
// restores the previous one on every way out, failures included.
class TScreenCursorGuard
{
public:
    explicit TScreenCursorGuard(int Number);
    ~TScreenCursorGuard();
    TScreenCursorGuard(const TScreenCursorGuard&) = delete;
    TScreenCursorGuard& operator=(const TScreenCursorGuard&) = delete;

private:
    bool fActive = false;
};
