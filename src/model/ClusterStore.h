#pragma once

#include <QByteArray>
#include <QtGlobal>

// What the question-base model needs of the cluster file that stores its
// records (the file itself lives in the storage layer).
class ClusterStore
{
public:
    virtual ~ClusterStore() = default;

    // Stores the bytes as the record that starts at clusterIndex.
    virtual void writeStream(const QByteArray& stream, quint32 clusterIndex) = 0;
    // The record that starts at clusterIndex (empty past the map).
    virtual QByteArray readStream(quint32 clusterIndex) = 0;
    // Frees a chain in the in-memory map only, without writing the file.
    virtual void freeChainInMemory(quint32 startClusterIndex) = 0;
    // Makes the preceding freeChainInMemory calls permanent in the file.
    virtual void clearGarbageTail() = 0;
    virtual quint32 freeClusterIndex() = 0;
};
