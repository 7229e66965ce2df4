#pragma once

#include "ClusterStore.h"
#include "LockedFile.h"

#include <QString>
#include <QUuid>
#include <functional>
#include <unordered_map>
#include <vector>

// Layout of a question-base file and of its twin copy (both identical):
// a 4096-byte header, the cluster map, then equal-sized clusters.
namespace QuestionBaseLayout {

inline constexpr quint64 DirtyOffset = 0;
// Values of the dirty byte. A base file holds AheadOfTwin between finishing
// its own part of a write and the copy catching up: it is whole, its copy is
// not to be trusted.
enum class FileState : quint8
{
    Clean = 0,
    Writing = 1,
    AheadOfTwin = 2,
};
inline constexpr quint64 GuidOffset = 1;
inline constexpr quint64 UserOffset = 17;
inline constexpr quint64 PasswordOffset = 81;
inline constexpr quint64 ClusterSizeOffset = 145;
inline constexpr quint64 StructureMaxMemoryOffset = 149;
inline constexpr quint64 RememberLoginOffset = 153;
inline constexpr quint64 MachineTextOffset = 154;
inline constexpr quint64 HeaderSize = 4096;
inline constexpr quint64 MapCountOffset = HeaderSize;
inline constexpr quint64 MapEntriesOffset = HeaderSize + 4;
inline constexpr int NameUnits = 32; // user name and password, UTF-16 code units

inline constexpr quint32 DefaultClusterSize = 4096;
inline constexpr quint32 DefaultStructureMaxMemory = 4194304;
// What the window that creates a base accepts: at least a few map entries and
// clusters that hold a small record; at most a cluster of 1 MiB (every record
// takes one at least) and a map area of 128 MiB, which holds the entries of a
// full 4 GiB cluster area of the smallest clusters. A larger area could never
// be used, and creating the base would write it as zeros.
inline constexpr quint32 MinClusterSize = 256;
inline constexpr quint32 MaxClusterSize = quint32(1) << 20;
inline constexpr quint32 MinStructureMaxMemory = 1024;
inline constexpr quint32 MaxStructureMaxMemory = quint32(128) << 20;
// Cluster positions were once 32-bit: the cluster area stays below this.
inline constexpr quint64 ClusterAreaLimit = quint64(1) << 32;

// Fixed texts shown when the twins disagree; they do not follow the
// user-interface language.
inline constexpr char16_t BothDamagedText[] = u"Baza və nüsxəsi korlanmışdır!";
inline constexpr char16_t BaseRestoredText[] = u"Baza ehtiyat nüsxə ilə bərpa olundu!";
inline constexpr char16_t BaseRestoreFailedText[] =
    u"Bazanı ehtiyat nüsxə ilə bərpa etmək mümkün olmadı!";
inline constexpr char16_t CopyRestoredText[] = u"Ehtiyat nüsxə baza vasitəsilə bərpa olundu!";
inline constexpr char16_t CopyRestoreFailedText[] =
    u"Ehtiyat nüsxəni baza ilə bərpa etmək mümkün olmadı!";

} // namespace QuestionBaseLayout

// One map entry: the next cluster of the chain (0 = last) and the bytes of
// this cluster that hold data (0 = free). Same layout in memory and on disk.
struct MapItem
{
    quint32 index = 0;
    quint32 dataSize = 0;

    bool operator==(const MapItem&) const = default;
};
using ClusterMap = std::vector<MapItem>;

// The question-base container: variable-length records addressed by their
// first cluster, kept in a base file and its twin copy so that a crash in
// the middle of a write always leaves one intact file to restore from.
class QuestionBaseStore : public ClusterStore
{
public:
    // Set by the windows: shows a fixed information text (one OK button) and
    // switches the busy cursor on and off. Storage shows nothing itself.
    static inline std::function<void(const QString&)> onInformation;
    static inline std::function<void(bool busy)> onBusyCursor;
    // Set by the windows: the base is whole and holds every change, but its
    // copy (copyPath) could not be brought up to date, for the reason given:
    // after a change, which counts as made, or when the opening tried to
    // restore it. The store then reads the base and refuses changes until an
    // opening restores the copy.
    enum class CopyBehind
    {
        AfterChange,
        AtOpening
    };
    static inline std::function<void(CopyBehind when, const QString& copyPath,
                                     const QString& reason)>
        onCopyBehind;

    // Opens the store, creating both files when neither exists and restoring
    // one from the other when needed. An existing store keeps its own cluster
    // size and map area; user and password only go into new files.
    QuestionBaseStore(const QString& _FileName, const QString& _User, const QString& _Password,
                      quint32 _ClusterSize, quint32 _StructureMaxMemory);
    ~QuestionBaseStore() override;

    // "$~name~$" beside the base file.
    static QString copyFileNameOf(const QString& fileName);

    void writeStream(const QByteArray& stream, quint32 clusterIndex) override;
    // Within an edit, reads and the map's figures below see the edit's
    // records and frees as if they were written.
    QByteArray readStream(quint32 clusterIndex) override;
    // Outside an edit it writes the map to both files at once.
    void freeChainInMemory(quint32 _StartClusterIndex) override;
    void clearGarbageTail() override;
    quint32 freeClusterIndex() override;
    qsizetype firstRecordWithoutOwnChain(const std::vector<quint32>& starts) const override;
    // An edit's records share one write of both files (invariant 12).
    // Header fields are written at once, outside any edit.
    void beginEdit() override;
    void endEdit() override;
    void abandonEdit() override;
    // Frees the record that starts at the cluster and shrinks the files;
    // false, with nothing written, when no record starts there (a free
    // cluster, one past the map or one inside another record's chain).
    bool deleteCluster(quint32 _StartClusterIndex);
    quint64 getMemoryInCluster(quint32 clusterIndex) const;

    const QString& fileName() const { return m_fileName; }
    quint32 clusterSize() const { return m_clusterSize; }
    quint32 structureMaxMemory() const { return m_structureMaxMemory; }
    quint64 size() const;
    quint32 freeClustersCount() const;
    quint64 unUsedMemory() const;
    quint32 countOfClusters() const { return quint32(currentMap().size()); }

    // Header fields: read from the base file, written to both files.
    bool baseFileState() const { return dirtyState(m_base); }
    void setBaseFileState(bool value) { setDirtyState(m_base, value); }
    bool copyFileState() const { return dirtyState(m_copy); }
    void setCopyFileState(bool value) { setDirtyState(m_copy, value); }
    QUuid guid() const;
    void setGuid(const QUuid& value);
    QString user() const { return readName(QuestionBaseLayout::UserOffset); }
    void setUser(const QString& value);
    QString password() const { return readName(QuestionBaseLayout::PasswordOffset); }
    void setPassword(const QString& value);
    bool rememberLogin() const;
    void setRememberLogin(bool value);
    QString motherboardAndProcessor() const;
    void setMotherboardAndProcessor(const QString& value);

private:
    enum class FailedFile
    {
        None,
        Base,
        Copy
    };

    // What bringing the twins together leaves to do: nothing (the base's map
    // is read, and both files are whole), or reading the base's map, when the
    // twins' structures were not compared yet or already were.
    enum class Opening
    {
        MapLoaded,
        TwinsUncompared,
        TwinsCompared
    };
    // Brings the twins together after an interrupted write or damage.
    Opening reconcileTwins();
    // Whether the copy holds the cluster size, map area and map read from
    // the base; the file sizes are equal already.
    bool copyHoldsMapOfBase() const;
    void restoreFromWholeTwin();
    // Restores the copy from the base; false when it could not, the base
    // being whole and its map read (keepBaseWithoutCopy).
    bool restoreCopyFromBase();
    // Opens a whole base whose copy could not be restored, changes refused;
    // a damaged one is refused with the reason the copy failed.
    void keepBaseWithoutCopy(const QString& failure);
    // Copies one file over the other; why it failed, or an empty text.
    QString recovery(LockedFile& source, LockedFile& dest);
    // Reads the base's map; a damaged base is restored from a whole copy
    // first when the twins were not compared yet.
    void loadMap(bool mayRestoreFromCopy);
    // Reads a file's cluster size, map area and map and checks them
    // (invariant 9); returns why the file is damaged, or nullptr when whole.
    static const char* readStructure(const LockedFile& file, quint32& clusterSize, quint32& mapArea,
                                     ClusterMap& map);
    static const char* mapDamage(const ClusterMap& map, quint32 clusterSize);
    static const char* entryDamage(const ClusterMap& map, size_t i, quint32 clusterSize);
    static bool isWhole(const LockedFile& file);
    void initStartBase(const QString& user, const QString& password);
    void initStart(LockedFile& file, const QString& user, const QString& password);

    static quint32 maxClusterCountOf(quint32 mapArea);
    quint32 maxClusterCount() const;
    // Changes to the new map, each noted (invariant 7).
    quint32 addCluster();
    MapItem& changeEntry(quint32 cluster);
    void freeChain(quint32 start);
    void trimGarbageTail();
    // Whether a record's chain begins at the cluster: in use, and no entry in
    // use links to it.
    static bool startsRecord(const ClusterMap& map, quint32 cluster);
    // The first free entry of the new map at or above from (its size when
    // none is).
    quint32 firstFreeFrom(quint32 from);
    quint32 getNextFreeClusterIndex(quint32 a);
    static quint32 getLengthOfGarbageTail(const ClusterMap& map);
    // Copies the entries the open edit changed, and the size.
    void copyChangedEntries(ClusterMap& to, const ClusterMap& from) const;
    bool mapChanged() const;
    const char* changedEntriesDamage() const;
    static quint64 memoryInChain(const ClusterMap& map, quint32 clusterIndex);
    quint64 fileSizeFor(const ClusterMap& map) const;

    // The map that reads and figures go by: the edit's while one is open.
    const ClusterMap& currentMap() const { return m_editDepth > 0 ? m_newMap : m_map; }
    // Lays out a record of the open edit in its new map; refused, it leaves
    // the new map as it was.
    void placeRecord(const QByteArray& stream, quint32 clusterIndex);
    // Lays out a new version of the record that starts at clusterIndex over
    // the clusters of its changed stretch only; false when the change does not
    // fit there. growthAt is then where a change that grew began, or -1.
    bool replaceChangedPart(const QByteArray& stream, quint32 clusterIndex, qint64& growthAt);
    void dropPendingRecord(quint32 start);
    struct PendingRecord;
    // Takes the record's chain from its first cluster on, in free and new
    // entries of the new map; roomyChunk (or -1) is the chunk given half a
    // cluster.
    void layOutChain(PendingRecord& record, qint64 roomyChunk);
    // Puts back the entries a placement changed, unless it is kept.
    class PlacementUndo
    {
    public:
        explicit PlacementUndo(QuestionBaseStore& store);
        ~PlacementUndo();
        PlacementUndo(const PlacementUndo&) = delete;
        PlacementUndo& operator=(const PlacementUndo&) = delete;
        void keep() { m_kept = true; }

    private:
        QuestionBaseStore& m_store;
        size_t m_touched;
        size_t m_mapSize;
        quint32 m_inUseBelow;
        bool m_kept = false;
    };
    // Lets go of the records of the edit (and of the callers' bytes).
    void dropEdit();
    void commitEdit();
    void rememberRecentRecord();
    void setFileState(LockedFile& file, QuestionBaseLayout::FileState state);
    void writeRecordsToFile(LockedFile& file, const ClusterMap& map);
    void writeStructure(LockedFile& file, const ClusterMap& map);
    void writeHeaderField(quint64 offset, const QByteArray& bytes);
    template <typename Change>
    void underDirtyByte(LockedFile& file, QuestionBaseLayout::FileState end, Change change);
    template <typename Change> void catchUpCopy(Change change);
    template <typename Change> void markedIfFailing(LockedFile& file, Change change);
    template <typename Change> void changeBothFiles(Change change, bool commitNewMap);
    void refuseAfterFailedWrite() const;
    // Tells the windows once that the copy stayed behind.
    void reportCopyBehind(CopyBehind when);

    const LockedFile& readFile() const;
    bool dirtyState(const LockedFile& file) const;
    void setDirtyState(LockedFile& file, bool value);
    QString readName(quint64 offset) const;

    QString m_fileName;
    quint32 m_clusterSize = 0;
    quint32 m_structureMaxMemory = 0;
    LockedFile m_base;
    LockedFile m_copy;
    ClusterMap m_map;
    // The first write after opening writes the whole map to both files.
    bool m_writeWholeMap = true;
    // The open edit: the map it builds and its records, each with the bytes
    // it writes to clusters of that map. Kept between edits to reuse their
    // memory.
    struct Span
    {
        quint32 cluster = 0;
        qint64 from = 0; // in the record's stream
        qint64 length = 0;
    };
    struct PendingRecord
    {
        quint32 start = 0;
        QByteArray stream;
        std::vector<Span> spans;
    };
    // Equal to m_map outside an edit; inside one, the edit's map, whose
    // changed entries m_touched notes (repeats allowed until the write).
    ClusterMap m_newMap;
    std::vector<quint32> m_touched;
    // While a placement runs, each entry it changes with its value before.
    std::vector<std::pair<quint32, MapItem>> m_placementLog;
    bool m_logPlacement = false;
    // No entry of m_newMap below this one is free.
    quint32 m_inUseBelow = 0;
    std::vector<PendingRecord> m_pending;
    // Where each record's entry is in m_pending.
    std::unordered_map<quint32, size_t> m_pendingIndex;
    // The record last written alone, as the files hold it: its next rewrite
    // compares against these bytes instead of reading the record back
    // (invariant 13). Dropped when its chain is freed or another edit writes
    // several records.
    quint32 m_recentStart = 0;
    QByteArray m_recentRecord;
    int m_editDepth = 0;
    bool m_editAbandoned = false;
    FailedFile m_failed = FailedFile::None;
    // Why the copy could not be brought up to date, until that is reported.
    QString m_copyBehind;
};
