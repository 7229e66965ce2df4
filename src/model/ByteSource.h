#pragma once

#include <QtGlobal>

// Bytes that arrive piece by piece, such as an inflating file, for a reader
// that cannot hold all of them at once.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Copies up to size bytes into destination and returns how many; 0 only
    // when nothing is left.
    virtual qsizetype read(char* destination, qsizetype size) = 0;
    // No more than this many bytes can still come. Readers check a length
    // against it before they allocate for it.
    virtual qint64 maxRemaining() const = 0;
};
