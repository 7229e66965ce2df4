#pragma once

#include <QByteArray>
#include <QtGlobal>

// What the question-base model needs of the cluster file that stores its
// records (the file itself lives in the storage layer).
class TClusterStore
{
public:
    virtual ~TClusterStore() = default;

    // Stores the bytes as the record that starts at ClusterIndex.
    virtual void WriteStream(const QByteArray& Stream, quint32 ClusterIndex) = 0;
    // The record that starts at ClusterIndex (empty past the map).
    virtual QByteArray ReadStream(quint32 ClusterIndex) = 0;
    // Frees a chain in the in-memory map only, without writing the file.
    virtual void Deletecluster_UnState(quint32 StartClusterIndex) = 0;
    // Makes the preceding Deletecluster_UnState calls permanent in the file.
    virtual void ClearGarbageTail() = 0;
    virtual quint32 FreeClusterIndex() = 0;
};
