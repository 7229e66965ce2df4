#pragma once

#include <QIODevice>
#include <QString>

// A device that reads through another one and folds every byte it reads
// into a 32-bit rotate-xor hash: per byte b, hash = rotl(hash, 5) xor b.
// Writes and seeks pass through unhashed. The hash is cheap but weak (two
// equal bytes 32 positions apart swap unnoticed): it names a content, it
// does not prove that a content is unchanged.
class HashStream : public QIODevice
{
public:
    // Opens over stream, which must be open; owned when ownStream is set.
    explicit HashStream(QIODevice* stream, bool ownStream = false);
    ~HashStream() override;

    quint32 hash() const { return m_hash; }
    // Eight upper-case hexadecimal digits.
    QString hashAsString() const;

    bool isSequential() const override { return m_stream->isSequential(); }
    qint64 size() const override { return m_stream->size(); }
    bool seek(qint64 position) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QIODevice* m_stream;
    bool m_ownStream;
    quint32 m_hash = 0;
};
