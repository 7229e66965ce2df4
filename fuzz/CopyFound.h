#pragma once

#include <QtGlobal>

// How fuzz_questionbasestore lays out the twin copy beside the base file it
// is given, told by the first byte of its input (taken modulo CopyFoundKinds).
enum class CopyFound : quint8
{
    Equal = 0,
    Missing = 1,
    MarkedDirty = 2,
    CutShort = 3,
    // Of the same size, with the first map entry's byte count one off in its
    // lowest bit: twins that were compared and differ.
    MapDiffers = 4,
};
inline constexpr quint8 CopyFoundKinds = 5;
