#pragma once

#include <QString>

// Drops leading and trailing characters up to U+0020 (blanks and control
// characters), the way the dialogs clean what was typed. Unlike
// QString::trimmed it keeps non-breaking and other Unicode spaces.
inline QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}
