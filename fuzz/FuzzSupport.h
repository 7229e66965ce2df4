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

// The input read as a sequence of choices: each call takes the next byte,
// and an input that has run out gives zeros.
class Input
{
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_at >= m_size; }
    uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace Fuzz
