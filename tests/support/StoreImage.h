#pragma once

#include <QByteArray>
#include <QList>
#include <QtEndian>
#include <optional>
#include <utility>

// A question-base store file put together byte by byte, apart from the class
// under test: header fields, the map and the clusters.
struct StoreImage
{
    quint32 clusterSize = 256;
    quint32 mapArea = 1024;
    quint8 dirty = 0;
    QList<std::pair<quint32, quint32>> map; // Index, dataSize
    std::optional<quint32> count;           // a count that disagrees with the map
    QList<QByteArray> clusters;             // each padded to a whole cluster
    QByteArray header;                      // bytes from offset 154

    QByteArray bytes() const
    {
        QByteArray bytes(4096 + qsizetype(mapArea), '\0');
        const auto put = [&bytes](qsizetype at, quint32 value) {
            if (bytes.size() < at + 4)
                bytes.resize(at + 4, '\0');
            qToLittleEndian(value, bytes.data() + at);
        };
        bytes[0] = char(dirty);
        put(145, clusterSize);
        put(149, mapArea);
        bytes.replace(154, header.size(), header);
        put(4096, count.value_or(quint32(map.size())));
        for (qsizetype i = 0; i < map.size(); ++i) {
            put(4100 + 8 * i, map[i].first);
            put(4104 + 8 * i, map[i].second);
        }
        for (const QByteArray& cluster : clusters)
            bytes += cluster.leftJustified(clusterSize, '\0', true);
        return bytes;
    }
};
