#pragma once

#include <QString>

// The updater's own texts in the four languages of the program (0 English,
// 1 Azerbaijani, 2 Russian, 3 Turkish). The braces of "{Tessarin}" belong to
// the texts.
namespace UpdaterTexts {

// Rows of the window texts.
inline constexpr int Caption = 0;
inline constexpr int Downloading = 1;
inline constexpr int Abort = 2;

// Rows of the messages.
inline constexpr int LatestVersionInstalled = 0;
inline constexpr int CloseAllPrograms = 1;

// A row in a language; a language outside 0..3 reads as English.
QString text(int row, int language);
QString message(int row, int language);

} // namespace UpdaterTexts
