#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <vector>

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
    // Where the first record of the list (given by first clusters) that does
    // not own a chain alone stands in it, or -1 when every one does. A record
    // owns its chain when it starts inside the map at a cluster in use that no
    // other cluster links to, and no other record of the list starts there.
    virtual qsizetype firstRecordWithoutOwnChain(const std::vector<quint32>& starts) const = 0;

    // The records written between beginEdit and the matching endEdit reach
    // the file together: after a crash all of them are old or all new. Edits
    // nest; the outermost endEdit writes. abandonEdit ends an edit whose
    // writes are to be dropped (the whole outermost edit is). A store
    // without durability needs none of it.
    virtual void beginEdit() {}
    virtual void endEdit() {}
    virtual void abandonEdit() {}

    // One edit for the life of a scope: leaving it by an exception, or
    // without commit(), drops the edit's writes.
    class Edit
    {
    public:
        explicit Edit(ClusterStore& store) : m_store(store) { m_store.beginEdit(); }
        ~Edit()
        {
            if (!m_ended)
                m_store.abandonEdit();
        }
        Edit(const Edit&) = delete;
        Edit& operator=(const Edit&) = delete;
        void commit()
        {
            m_ended = true;
            m_store.endEdit();
        }

    private:
        ClusterStore& m_store;
        bool m_ended = false;
    };
};
