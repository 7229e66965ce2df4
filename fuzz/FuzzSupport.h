#pragma once

#include "Errors.h"

#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What every target shares: the input as bytes, the program's own
// exceptions as the expected way to refuse input, and a loud stop when a
// property does not hold.
namespace Fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

[[noreturn]] inline void broken(const char* property)
{
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

// Runs a reader; our exceptions refuse the input, anything else escapes
// and is a finding.
template <class Read> bool accepted(Read&& read)
{
    try {
        read();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace Fuzz
