#pragma once

#include <QString>
#include <algorithm>

// The answer grid of a question: numberOfBlocks blocks of numberOfVariants
// characters, a blank for a variant not chosen, otherwise a symbol of the
// question's alphabet.
namespace AnswerGrid {

inline constexpr QChar Blank = QLatin1Char(' ');
// Eleven symbols each, then the blank.
inline constexpr QLatin1StringView LetterSymbols("ABCDEFGHIJK ");
inline constexpr QLatin1StringView DigitSymbols("0123456789. ");

// True when the text holds nothing but blanks and control characters, so
// trimming it would leave it empty.
inline bool isTrimmedEmpty(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0x20; });
}

} // namespace AnswerGrid
