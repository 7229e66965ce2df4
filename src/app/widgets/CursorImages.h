#pragma once

#include <QCursor>

// The program's own cursors 1 to 13, 32 x 32 pixels each: resize, move and
// select shapes (1 to 6, black and white), zoom, hand and drag shapes (7 to
// 12, in colour) and the busy cursor 13.
inline constexpr int AppCursorCount = 13;

QCursor makeAppCursor(int number);
// Installs all thirteen as the application's cursors.
void loadApplicationCursors();
