#pragma once

#include "ExamTree.h"

#include <QByteArray>

// The bytes the model writes for a record, to compare with what a store or
// a reader gives back.
inline QByteArray structureOf(const ExamContainer& container)
{
    QByteArray bytes;
    container.structureWriteToStream(bytes);
    return bytes;
}

inline QByteArray dataOf(const Question& doc)
{
    QByteArray bytes;
    doc.dataWriteToStream(bytes);
    return bytes;
}
