#pragma once

#include <QtGlobal>

// How fuzz_questionbasestore lays out the twin copy beside the base file it
// is given, told by the first byte of its input (taken modulo 4).
enum class CopyFound : quint8
{
    Equal = 0,
    Missing = 1,
    MarkedDirty = 2,
    CutShort = 3,
};
