/*
** How the question-base store keeps its records safe
** ==================================================
**
**  1. A store is two files, the base file and its copy "$~name~$", laid out
**     alike: header (4096 bytes), map area, clusters. After every completed
**     write both hold the same map and the same record bytes; only their
**     GUIDs differ (until a recovery copies one file whole over the other).
**
**  2. Byte 0 of each file is its state: 0 clean, 1 being written, and, in the
**     base file only, 2 "whole, but the copy has not caught up". A base
**     marked 2 marks its copy stale, whatever the copy's own byte says. An
**     empty file counts as being written.
**
**  3. What an opening finds is what reached the disk, not what was asked in
**     that order. Until a flush of a file returns, the system may put that
**     file's changes on the disk in any order, in part, or not at all; a
**     flush orders one file only, never its twin. A flush is fdatasync: it
**     carries a changed size (reads depend on it) and leaves out only times.
**     So a flush is needed exactly where a later change must not reach the
**     disk before an earlier one; and at every moment the disk must hold
**     state bytes that point an opening at a whole file.
**
**  4. A write, base file first. Four flushes, each for an order that matters:
**       a. base := 1, flush. The base's new bytes must not land while it
**          still says clean, or an opening keeps a torn base.
**       b. the base's size, clusters and map; flush. The base must be whole
**          before it says so.
**       c. base := 2, flush. The copy's new bytes must not land while the
**          base still says 1: an opening would then restore the base from a
**          torn copy, or find both marked. From here the write is on the
**          disk: every opening restores the copy from this base.
**       d. copy := 1, the copy's size, clusters and map, copy := 0; one flush.
**          While the base says 2 the copy's byte is not read, so its marks
**          need no flush of their own (its 1 only tells a reader that does
**          not know state 2 to keep the base). The flush is needed before the
**          base leaves 2, which is where the copy is trusted again: both the
**          bytes and the 0 must be on the disk by then, or the next write's
**          step a finds a torn copy, or one still marked 1 beside a base
**          marked 1.
**       e. base := 0, not flushed. If it is lost the base still says 2, and
**          the next opening restores a copy that is complete already; the
**          next write's step a overwrites it anyway.
**     At no moment are both files marked 1 on the disk, and at no moment is
**     a stale or torn copy trusted: wherever the machine stops, the opening
**     finds a whole file with the state before the write or after it. The
**     four flushes form one chain (mark, bytes, mark, the twin's bytes, and
**     on to the next write's mark), each link needing the one before it on
**     the disk: none can be dropped or merged with its neighbour.
**
**  5. Header fields are written the same way. A new store initialises each
**     file in a full bracket (1, flush, fields, flush, 0, flush): the copy
**     is empty until then, which counts as being written.
**
**  6. Opening: a base marked 2 is restored onto its copy; otherwise a file
**     marked 1 is replaced by its clean twin. A replacement is a bracket on
**     the destination with three flushes: its 1 before the size change (an
**     empty destination would otherwise grow into zeros that read clean),
**     the bytes before the 0, and the 0 itself (a restored copy must not
**     still say 1 when the next write marks the base 1). A base marked 2
**     goes back to 0 afterwards without a flush, as in step e.
**
**  7. While the store is open, the in-memory map is the authority and each
**     file's map is rewritten from it: the count, and the entries from the
**     lowest one changed since the last write (the whole map at the first
**     write after opening). A write builds its new map beside the current
**     one; the new map becomes current only once the base file holds it.
**
**  8. A write that fails leaves the failing file marked 1 (a failing copy
**     also stays behind the base's 2, which is on the disk). The current map
**     stays the one the intact file holds (the old map when the base failed,
**     the new one when only the copy failed), reads go to the intact file,
**     and every further change is refused until the store is reopened, when
**     the twin restores the failed file.
**
**  9. Map invariants, checked when a store is opened and kept by every write:
**     the count fits the map area; the file is exactly
**     4096 + map area + count x cluster size bytes long; no entry claims more
**     than a cluster; every Index is 0 or greater than its own entry; an
**     entry in use points inside the map. Every chain thus climbs and ends.
**
** 10. A free entry keeps its old Index, which may point into a chain that now
**     belongs to another record: a free entry never starts a chain to free,
**     and a walk stops at an Index past the map.
**
** 11. Limits: the map never holds more entries than its area takes, and the
**     cluster area stays below 4 GiB. A write that would break either is
**     refused before anything is written.
**
** States of a store object:
**
**     opening --twins reconciled, map valid--> open
**     opening --locked, damaged, recovery failed--> error; files it created
**                                                   are removed again
**     open --write succeeded--> open
**     open --write failed--> failed (reads from the intact file; changes
**                                    refused)
**     open, failed --destroyed--> both files closed, locks released
*/

#include "Unit_VorvelDB_FileSystem.h"

#include "Errors.h"
#include "TrimBlanks.h"
#include "ValueStream.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>

using namespace VorvelDB;

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "map entries are moved between memory and the files as raw bytes");
static_assert(sizeof(TMapItem) == 8);

namespace {

constexpr qint64 CopyBlockSize = 1 << 20;

// Shows the busy cursor from construction to destruction.
class TBusyCursor
{
public:
    TBusyCursor() { Show(true); }
    ~TBusyCursor() { Show(false); }

private:
    static void Show(bool busy)
    {
        if (TVorvelDB_FileSystem::OnBusyCursor)
            TVorvelDB_FileSystem::OnBusyCursor(busy);
    }
};

void Inform(const char16_t* text)
{
    if (TVorvelDB_FileSystem::OnInformation)
        TVorvelDB_FileSystem::OnInformation(QString::fromUtf16(text));
}

// A user name or password field: the first 32 code units of the value,
// padded with blanks, as UTF-16LE.
QByteArray NameField(const QString& value)
{
    QByteArray bytes(2 * NameUnits, Qt::Uninitialized);
    for (int i = 0; i < NameUnits; ++i)
        qToLittleEndian<quint16>(i < value.size() ? value.at(i).unicode() : u' ',
                                 bytes.data() + 2 * i);
    return bytes;
}

quint32 ReadUInt32(const TLockedFile& file, quint64 position)
{
    char bytes[4];
    file.ReadAt(position, bytes, sizeof bytes);
    return qFromLittleEndian<quint32>(bytes);
}

// Visits the entries of the chain that begins at start (inside the map), in
// order. The walk ends at an Index of 0 or one past the map (a free entry's
// stale link); Index values only climb, so it always ends.
template <typename Map, typename Visit> void ForEachInChain(Map& map, quint32 start, Visit visit)
{
    for (quint32 cluster = start;;) {
        visit(cluster);
        const quint32 next = map[cluster].Index;
        if (next == 0 || next >= map.size())
            return;
        cluster = next;
    }
}

} // namespace

TVorvelDB_FileSystem::TVorvelDB_FileSystem(const QString& _FileName, const QString& _User,
                                           const QString& _Password, quint32 _ClusterSize,
                                           quint32 _StructureMaxMemory)
    : fFileName(_FileName), fClusterSize(_ClusterSize), fStructureMaxMemory(_StructureMaxMemory)
{
    TBusyCursor busy;
    const bool baseCreated = fBase.OpenOrCreate(fFileName);
    bool copyCreated = false;
    try {
        copyCreated = fCopy.OpenOrCreate(CopyFileNameOf(fFileName));
        if (baseCreated && copyCreated) {
            InitStartBase(_User, _Password);
            return;
        }
        if (fBase.Size() != 0 || fCopy.Size() != 0)
            ReconcileTwins();
        LoadMap();
    } catch (...) {
        // A file this opening made would only stand in the way of the next.
        if (copyCreated)
            QFile::remove(fCopy.Path());
        if (baseCreated)
            QFile::remove(fBase.Path());
        throw;
    }
}

TVorvelDB_FileSystem::~TVorvelDB_FileSystem() = default;

QString TVorvelDB_FileSystem::CopyFileNameOf(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.path() + QStringLiteral("/$~") + info.fileName() + QStringLiteral("~$");
}

// --- opening ----------------------------------------------------------------

void TVorvelDB_FileSystem::ReconcileTwins()
{
    if (fBase.Size() != 0 && fBase.ReadByteAt(DirtyOffset) == quint8(TFileState::AheadOfTwin)) {
        if (!Recovery(fBase, fCopy))
            throw EFileError(QString::fromUtf16(CopyRestoreFailedText));
        SetFileState(fBase, TFileState::Clean);
        Inform(CopyRestoredText);
        return;
    }
    const bool baseDirty = DirtyState(fBase);
    const bool copyDirty = DirtyState(fCopy);
    if (baseDirty && copyDirty) {
        Inform(BothDamagedText);
    } else if (baseDirty) {
        if (!Recovery(fCopy, fBase))
            throw EFileError(QString::fromUtf16(BaseRestoreFailedText));
        Inform(BaseRestoredText);
    } else if (copyDirty) {
        if (!Recovery(fBase, fCopy))
            throw EFileError(QString::fromUtf16(CopyRestoreFailedText));
        Inform(CopyRestoredText);
    } else if (fBase.Size() != fCopy.Size()) {
        Inform(BothDamagedText);
    }
}

bool TVorvelDB_FileSystem::Recovery(TLockedFile& source, TLockedFile& dest)
{
    try {
        SetFileState(dest, TFileState::Writing);
        dest.Sync();
        const quint64 size = source.Size();
        dest.Resize(size);
        // Everything but the source's state byte is copied.
        QByteArray block(qsizetype(std::min<quint64>(CopyBlockSize, size)), Qt::Uninitialized);
        for (quint64 position = DirtyOffset + 1; position < size;) {
            const qint64 length = qint64(std::min<quint64>(block.size(), size - position));
            source.ReadAt(position, block.data(), length);
            dest.WriteAt(position, block.constData(), length);
            position += quint64(length);
        }
        dest.Sync();
        SetFileState(dest, TFileState::Clean);
        dest.Sync();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void TVorvelDB_FileSystem::LoadMap()
{
    const auto damaged = [this](const char* reason) {
        throw EFileError(QStringLiteral("The question base \"%1\" is damaged: %2.")
                             .arg(fFileName, QLatin1String(reason)));
    };
    const quint64 fileSize = fBase.Size();
    if (fileSize < MapEntriesOffset)
        damaged("the file is too short");
    fClusterSize = ReadUInt32(fBase, ClusterSizeOffset);
    fStructureMaxMemory = ReadUInt32(fBase, StructureMaxMemoryOffset);
    const quint32 count = ReadUInt32(fBase, MapCountOffset);
    if (fClusterSize == 0)
        damaged("its cluster size is 0");
    if (fStructureMaxMemory < 4 || count > MaxClusterCount())
        damaged("its map does not fit its map area");
    if (fileSize != HeaderSize + fStructureMaxMemory + quint64(count) * fClusterSize)
        damaged("its size does not match its map");
    fMap.resize(count);
    if (count > 0)
        fBase.ReadAt(MapEntriesOffset, fMap.data(), qint64(count) * qint64(sizeof(TMapItem)));
    for (quint32 i = 0; i < count; ++i) {
        const TMapItem& item = fMap[i];
        if (item.DataSize > fClusterSize)
            damaged("a cluster claims more bytes than it holds");
        if (item.Index != 0 && item.Index <= i)
            damaged("a chain of clusters runs backwards");
        if (item.DataSize != 0 && item.Index >= count)
            damaged("a chain of clusters leaves the map");
    }
}

void TVorvelDB_FileSystem::InitStartBase(const QString& user, const QString& password)
{
    if (fClusterSize == 0 || fStructureMaxMemory < 4)
        throw EFileError(QStringLiteral("Cannot create the question base \"%1\": the cluster size "
                                        "must be above 0 and the map area at least 4 bytes.")
                             .arg(fFileName));
    InitStart(fBase, user, password);
    InitStart(fCopy, user, password);
}

void TVorvelDB_FileSystem::InitStart(TLockedFile& file, const QString& user,
                                     const QString& password)
{
    // Bytes 1 to 152; the rest of the header and the map area read as zero.
    QByteArray fields;
    fields.reserve(RememberLoginOffset - GuidOffset);
    fields += GuidToRawBytes(QUuid::createUuid());
    fields += NameField(TrimBlanks(user));
    fields += NameField(TrimBlanks(password));
    char sizes[8];
    qToLittleEndian(fClusterSize, sizes);
    qToLittleEndian(fStructureMaxMemory, sizes + 4);
    fields.append(sizes, sizeof sizes);
    // A new copy counts as being written while it is empty: the base can end
    // its bracket clean.
    UnderDirtyByte(file, TFileState::Clean, [&] {
        file.WriteAt(GuidOffset, fields.constData(), fields.size());
        file.Resize(HeaderSize + fStructureMaxMemory);
    });
}

// --- the map in memory ------------------------------------------------------

quint32 TVorvelDB_FileSystem::MaxClusterCount() const
{
    return (fStructureMaxMemory - 4) / sizeof(TMapItem);
}

quint32 TVorvelDB_FileSystem::AddCluster(TMap& map) const
{
    const quint64 count = map.size() + 1;
    if (count > MaxClusterCount())
        throw EFileError(
            QStringLiteral("The question base \"%1\" is full: its map has room for %2 clusters.")
                .arg(fFileName)
                .arg(MaxClusterCount()));
    if (count * fClusterSize >= ClusterAreaLimit)
        throw EFileError(
            QStringLiteral("The question base \"%1\" has reached its size limit of 4 GiB.")
                .arg(fFileName));
    map.push_back({});
    return quint32(count - 1);
}

void TVorvelDB_FileSystem::FreeChain(TMap& map, quint32 start)
{
    ForEachInChain(map, start, [&map](quint32 cluster) { map[cluster].DataSize = 0; });
}

quint32 TVorvelDB_FileSystem::GetNextFreeClusterIndex(const TMap& map, quint32 a)
{
    for (size_t i = size_t(a) + 1; i < map.size(); ++i)
        if (map[i].DataSize == 0)
            return quint32(i);
    return quint32(map.size());
}

quint32 TVorvelDB_FileSystem::GetLengthOfGarbageTail(const TMap& map)
{
    const auto lastUsed = std::find_if(map.rbegin(), map.rend(),
                                       [](const TMapItem& item) { return item.DataSize != 0; });
    return quint32(lastUsed - map.rbegin());
}

quint64 TVorvelDB_FileSystem::FileSizeFor(const TMap& map) const
{
    return HeaderSize + fStructureMaxMemory + quint64(map.size()) * fClusterSize;
}

quint32 TVorvelDB_FileSystem::FreeClusterIndex()
{
    // Cluster 0 belongs to the root record: a free entry 0 is never handed out.
    const auto free = std::find_if(fMap.begin(), fMap.end(),
                                   [](const TMapItem& item) { return item.DataSize == 0; });
    if (free == fMap.end() || free == fMap.begin())
        return quint32(fMap.size());
    return quint32(free - fMap.begin());
}

void TVorvelDB_FileSystem::Deletecluster_UnState(quint32 _StartClusterIndex)
{
    if (_StartClusterIndex < fMap.size() && fMap[_StartClusterIndex].DataSize != 0) {
        FreeChain(fMap, _StartClusterIndex);
        fMapChangedFrom = std::min(fMapChangedFrom, _StartClusterIndex);
    }
}

quint64 TVorvelDB_FileSystem::GetMemoryInCluster(quint32 ClusterIndex) const
{
    if (ClusterIndex >= fMap.size())
        return 0;
    quint64 size = 0;
    ForEachInChain(fMap, ClusterIndex, [&](quint32 cluster) { size += fMap[cluster].DataSize; });
    return size;
}

quint64 TVorvelDB_FileSystem::Size() const
{
    return FileSizeFor(fMap);
}

quint32 TVorvelDB_FileSystem::FreeClustersCount() const
{
    return quint32(std::count_if(fMap.begin(), fMap.end(),
                                 [](const TMapItem& item) { return item.DataSize == 0; }));
}

quint64 TVorvelDB_FileSystem::UnUsedMemory() const
{
    quint64 unused = 0;
    for (const TMapItem& item : fMap)
        unused += fClusterSize - item.DataSize;
    return unused;
}

// --- records ----------------------------------------------------------------

void TVorvelDB_FileSystem::WriteStream(const QByteArray& Stream, quint32 ClusterIndex)
{
    RefuseAfterFailedWrite();
    if (ClusterIndex > fMap.size())
        throw EArgumentOutOfRange(
            QStringLiteral("Cluster %1 lies past the end of the question base \"%2\".")
                .arg(ClusterIndex)
                .arg(fFileName));
    // The whole new map and chain are built in memory first; a refusal
    // leaves both files and the current map untouched.
    fNewMap = fMap;
    if (ClusterIndex < fNewMap.size() && fNewMap[ClusterIndex].DataSize != 0)
        FreeChain(fNewMap, ClusterIndex);
    fChain.clear();
    quint64 remaining = quint64(Stream.size());
    if (remaining > 0) {
        quint32 a = ClusterIndex < fNewMap.size() ? ClusterIndex : AddCluster(fNewMap);
        fChain.push_back(a);
        while (remaining > fClusterSize) {
            remaining -= fClusterSize;
            fNewMap[a].DataSize = fClusterSize;
            // Successors are only looked for above: chains climb.
            quint32 b = GetNextFreeClusterIndex(fNewMap, a);
            if (b == fNewMap.size())
                b = AddCluster(fNewMap);
            fNewMap[a].Index = b;
            a = b;
            fChain.push_back(a);
        }
        fNewMap[a].Index = 0;
        fNewMap[a].DataSize = quint32(remaining);
    }
    fNewMap.resize(fNewMap.size() - GetLengthOfGarbageTail(fNewMap));
    // Freeing and allocating only touch entries from ClusterIndex upwards.
    fMapChangedFrom = std::min(fMapChangedFrom, ClusterIndex);
    CommitNewMap(Stream);
}

QByteArray TVorvelDB_FileSystem::ReadStream(quint32 ClusterIndex)
{
    if (ClusterIndex >= fMap.size())
        return {};
    QByteArray stream(qsizetype(GetMemoryInCluster(ClusterIndex)), Qt::Uninitialized);
    const TLockedFile& file = ReadFile();
    const quint64 clusterArea = HeaderSize + fStructureMaxMemory;
    // Adjacent clusters of which all but the last are full lie back to back
    // in the file: one read each.
    qsizetype filled = 0;
    quint32 runStart = 0;
    qint64 runLength = 0;
    quint32 previous = 0;
    const auto readRun = [&] {
        if (runLength == 0)
            return;
        file.ReadAt(clusterArea + quint64(runStart) * fClusterSize, stream.data() + filled,
                    runLength);
        filled += runLength;
    };
    ForEachInChain(fMap, ClusterIndex, [&](quint32 cluster) {
        const quint32 size = fMap[cluster].DataSize;
        if (size == 0)
            return;
        const bool continuesRun =
            runLength > 0 && cluster == previous + 1 && fMap[previous].DataSize == fClusterSize;
        if (!continuesRun) {
            readRun();
            runStart = cluster;
            runLength = 0;
        }
        runLength += size;
        previous = cluster;
    });
    readRun();
    return stream;
}

void TVorvelDB_FileSystem::ClearGarbageTail()
{
    RefuseAfterFailedWrite();
    fNewMap = fMap;
    fNewMap.resize(fNewMap.size() - GetLengthOfGarbageTail(fNewMap));
    fChain.clear();
    CommitNewMap({});
}

void TVorvelDB_FileSystem::DeleteCluster(quint32 _StartClusterIndex)
{
    if (fMap.empty())
        return;
    TBusyCursor busy;
    Deletecluster_UnState(_StartClusterIndex);
    ClearGarbageTail();
}

void TVorvelDB_FileSystem::CommitNewMap(const QByteArray& stream)
{
    ChangeBothFiles(
        [&](TLockedFile& file, const TMap& map) { WriteStreamToFileStream(file, map, stream); },
        true);
    fMapChangedFrom = quint32(fMap.size());
}

void TVorvelDB_FileSystem::WriteStreamToFileStream(TLockedFile& file, const TMap& map,
                                                   const QByteArray& stream)
{
    const quint64 size = FileSizeFor(map);
    if (file.Size() != size)
        file.Resize(size);
    const quint64 clusterArea = HeaderSize + fStructureMaxMemory;
    qsizetype from = 0;
    for (size_t first = 0; first < fChain.size();) {
        size_t end = first + 1;
        while (end < fChain.size() && fChain[end] == fChain[end - 1] + 1)
            ++end;
        const qint64 length =
            std::min<qint64>(stream.size() - from, qint64(end - first) * fClusterSize);
        file.WriteAt(clusterArea + quint64(fChain[first]) * fClusterSize, stream.constData() + from,
                     length);
        from += length;
        first = end;
    }
    WriteStructure(file, map);
}

void TVorvelDB_FileSystem::WriteStructure(TLockedFile& file, const TMap& map)
{
    char count[4];
    qToLittleEndian(quint32(map.size()), count);
    file.WriteAt(MapCountOffset, count, sizeof count);
    if (fMapChangedFrom < map.size())
        file.WriteAt(MapEntriesOffset + quint64(fMapChangedFrom) * sizeof(TMapItem),
                     map.data() + fMapChangedFrom,
                     qint64((map.size() - fMapChangedFrom) * sizeof(TMapItem)));
}

template <typename Change>
void TVorvelDB_FileSystem::UnderDirtyByte(TLockedFile& file, TFileState end, Change change)
{
    MarkedIfFailing(file, [&] {
        SetFileState(file, TFileState::Writing);
        file.Sync();
        change();
        file.Sync();
        SetFileState(file, end);
        file.Sync();
    });
}

template <typename Change> void TVorvelDB_FileSystem::CatchUpCopy(Change change)
{
    // The base says 2 on the disk: until it says otherwise an opening
    // restores the copy from it, so the copy's marks go down with its bytes.
    MarkedIfFailing(fCopy, [&] {
        SetFileState(fCopy, TFileState::Writing);
        change();
        SetFileState(fCopy, TFileState::Clean);
        fCopy.Sync();
    });
}

template <typename Change>
void TVorvelDB_FileSystem::MarkedIfFailing(TLockedFile& file, Change change)
{
    try {
        change();
    } catch (const Exception&) {
        fFailed = &file == &fBase ? TFailed::Base : TFailed::Copy;
        // Whatever reached the file, it must be restored from its twin.
        try {
            SetFileState(file, TFileState::Writing);
        } catch (const Exception&) {
        }
        throw;
    }
}

// change(file, map) makes one file hold map; with commitNewMap the new map
// (fNewMap) becomes current once the base file holds it.
template <typename Change>
void TVorvelDB_FileSystem::ChangeBothFiles(Change change, bool commitNewMap)
{
    UnderDirtyByte(fBase, TFileState::AheadOfTwin,
                   [&] { change(fBase, commitNewMap ? fNewMap : fMap); });
    if (commitNewMap)
        fMap.swap(fNewMap);
    CatchUpCopy([&] { change(fCopy, fMap); });
    try {
        SetFileState(fBase, TFileState::Clean);
    } catch (const Exception&) {
        // Both files are whole: a base left at AheadOfTwin only makes the next
        // opening restore a copy that is complete already.
    }
}

void TVorvelDB_FileSystem::SetFileState(TLockedFile& file, TFileState state)
{
    file.WriteByteAt(DirtyOffset, quint8(state));
}

void TVorvelDB_FileSystem::RefuseAfterFailedWrite() const
{
    if (fFailed != TFailed::None)
        throw EFileError(QStringLiteral("A write to the question base \"%1\" failed. Close and "
                                        "reopen the base before changing it again.")
                             .arg(fFileName));
}

// --- header fields ----------------------------------------------------------

const TLockedFile& TVorvelDB_FileSystem::ReadFile() const
{
    return fFailed == TFailed::Base ? fCopy : fBase;
}

bool TVorvelDB_FileSystem::DirtyState(const TLockedFile& file) const
{
    return file.Size() == 0 || file.ReadByteAt(DirtyOffset) != 0;
}

void TVorvelDB_FileSystem::SetDirtyState(TLockedFile& file, bool value)
{
    RefuseAfterFailedWrite();
    if (file.Size() == 0)
        return;
    file.WriteByteAt(DirtyOffset, value ? 1 : 0);
    file.Sync();
}

void TVorvelDB_FileSystem::WriteHeaderField(quint64 offset, const QByteArray& bytes)
{
    RefuseAfterFailedWrite();
    ChangeBothFiles([&](TLockedFile& file,
                        const TMap&) { file.WriteAt(offset, bytes.constData(), bytes.size()); },
                    false);
}

QUuid TVorvelDB_FileSystem::GUID() const
{
    char bytes[16];
    ReadFile().ReadAt(GuidOffset, bytes, sizeof bytes);
    return GuidFromRawBytes(bytes);
}

void TVorvelDB_FileSystem::SetGUID(const QUuid& value)
{
    WriteHeaderField(GuidOffset, GuidToRawBytes(value));
}

QString TVorvelDB_FileSystem::ReadName(quint64 offset) const
{
    char bytes[2 * NameUnits];
    ReadFile().ReadAt(offset, bytes, sizeof bytes);
    QString name(NameUnits, Qt::Uninitialized);
    for (int i = 0; i < NameUnits; ++i)
        name[i] = QChar(qFromLittleEndian<quint16>(bytes + 2 * i));
    return TrimBlanks(name);
}

void TVorvelDB_FileSystem::SetUser(const QString& value)
{
    WriteHeaderField(UserOffset, NameField(value));
}

void TVorvelDB_FileSystem::SetPassword(const QString& value)
{
    WriteHeaderField(PasswordOffset, NameField(value));
}

bool TVorvelDB_FileSystem::RememberLogin() const
{
    return ReadFile().ReadByteAt(RememberLoginOffset) != 0;
}

void TVorvelDB_FileSystem::SetRememberLogin(bool value)
{
    WriteHeaderField(RememberLoginOffset, QByteArray(1, value ? 1 : 0));
}

QString TVorvelDB_FileSystem::MotherBoard_and_Proccessor() const
{
    QByteArray bytes(qsizetype(HeaderSize - MachineTextOffset), Qt::Uninitialized);
    ReadFile().ReadAt(MachineTextOffset, bytes.data(), bytes.size());
    // A base whose machine text was never written holds zero there.
    if (bytes.at(0) == 0)
        return {};
    // The reader sees only the header: a text running past it is refused.
    return TValueReader(bytes).ReadString();
}

void TVorvelDB_FileSystem::SetMotherBoard_and_Proccessor(const QString& value)
{
    QByteArray bytes;
    TValueWriter(bytes).WriteString(value);
    if (MachineTextOffset + quint64(bytes.size()) > HeaderSize)
        throw EArgumentOutOfRange(
            QStringLiteral("The machine text is too long for the header of the question base."));
    WriteHeaderField(MachineTextOffset, bytes);
}
