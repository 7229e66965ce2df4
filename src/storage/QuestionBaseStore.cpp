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
**     marked 1 is replaced by its clean twin. Twins that disagree in any
**     other way (both marked 1, or both clean but of different sizes or
**     one failing the checks of 9) were damaged from outside, never by a
**     write: the one that passes the checks of 9 replaces the other and is
**     marked clean itself, so that the twins match again; when both pass, the
**     base is kept and the damage shown; when neither does, the opening is
**     refused. A replacement is a bracket on
**     the destination with three flushes: its 1 before the size change (an
**     empty destination would otherwise grow into zeros that read clean),
**     the bytes before the 0, and the 0 itself (a restored copy must not
**     still say 1 when the next write marks the base 1). A base marked 2
**     goes back to 0 afterwards without a flush, as in step e. A replacement
**     that fails (a full disk) leaves its destination marked 1 and cut back to
**     its size before, as a failed write does (8). A base that cannot be
**     restored refuses the opening, naming the file and why. A copy that
**     cannot be restored from a whole base leaves both marks as they are (the
**     next opening tries again) and the base opens as after a failed copy
**     (8), its copy reported behind; a damaged base is refused.
**
**  7. While the store is open, the in-memory map is the authority and each
**     file's map is rewritten from it: the count, and the entries the write
**     changed (the whole map at the first write after opening). A write
**     builds its new map beside the current one, which it keeps equal to
**     the current one between writes and changes entry by entry, noting
**     each entry it changes; the new map becomes current only once the base
**     file holds it, by copying those entries over. A write thus costs what
**     it changes, however large the map.
**
**  8. A write that fails leaves the failing file marked 1 (a failing copy
**     also stays behind the base's 2, which is on the disk) and, once that
**     mark is on the disk, cut back to its size before the write, so that a
**     full disk gets back the room the write took. When the base failed, the
**     write failed: the map stays the old one and reads go to the copy. When
**     only the copy failed, the write is made, as the base's 2 says: the new
**     map is current, reads go to the base, and the caller is told that the
**     copy stayed behind, with its name and why (never as a failed write: a
**     caller that took it for one would make the change a second time).
**     Either way every further change is refused until the store is
**     reopened, when the twin restores the failed file.
**
**  9. Map invariants, checked when a store is opened and kept by every write:
**     the count fits the map area; the file is exactly
**     4096 + map area + count x cluster size bytes long; no entry claims more
**     than a cluster; every Index is 0 or greater than its own entry; an
**     entry in use points inside the map, and only to an entry in use; no
**     two entries in use point to the same entry. Every chain thus climbs
**     and ends, chains never join, and a record's chain passes only through
**     its own entries: freeing it frees no other record's cluster, a new
**     record placed at a free entry joins no other chain, and trimming the
**     free tail of the map never cuts a chain, so every chain stays inside
**     the map. A map that breaks this is damaged (restored from a whole
**     twin, as in 6); a write whose new map would break it is refused before
**     anything is written. A write checks the entries it changed: what it
**     leaves alone stays valid, since a chain it frees starts where no entry
**     in use links to, and a chain it lays out takes only free entries, which
**     no entry in use links to. The map alone cannot tell where records start:
**     the model, once it has loaded the records that a base lists, has the
**     store check that each starts at an entry in use that no entry links
**     to, and that no two start at the same one (firstRecordWithoutOwnChain),
**     and refuses the base otherwise, before any edit could free or
**     overwrite one record through another.
**
** 10. A free entry keeps its old Index, which may point into a chain that now
**     belongs to another record: a free entry never starts a chain to free
**     or to read (a record whose first entry is free is empty), and a walk
**     stops at an Index past the map. A record is freed from its first
**     cluster only: freeing from inside a chain would leave its head linking
**     to a free entry (9).
**
** 11. Limits: the map never holds more entries than its area takes, and the
**     cluster area stays below 4 GiB. A write that would break either is
**     refused before anything is written.
**
** 12. An edit gathers several records into one write. Between beginEdit and
**     the outermost endEdit, writes and frees only build the edit's new map
**     and keep each record with the chain it takes there; nothing reaches a
**     file. The edit ends as one write of 4: the base is marked, gets every
**     record's clusters and the map, and so on, so all its records share the
**     four flushes, and an opening after any crash finds all of them old or
**     all of them new. A record written twice in one edit keeps only its
**     last bytes, and a record freed after being written is not written at
**     all, so every chain written lies inside the edit's final map. Within
**     the edit, records it does not touch keep their chains and their bytes
**     on the disk, so reads go to the file by the new map, and to the edit's
**     own bytes for the records it wrote. A write refused inside an edit
**     (or an abandoned inner edit) drops the whole edit: its records depend
**     on each other, and the files keep the state before it. Until the edit
**     ends, a refused write has changed nothing: a map found full midway
**     puts back every entry the write had changed. A single write,
**     a free or a trim of the tail outside an edit is an edit of its own: the
**     map in memory never differs from the files' outside an edit.
**
** 13. Clusters of a chain need not be full: each holds the bytes its entry
**     claims, and a record is its clusters' bytes in chain order. A record
**     rewritten in place keeps the clusters before and after the bytes that
**     changed, which lie on the disk as they were, and lays the changed
**     stretch over the clusters that held it (the last of them may be partly
**     filled), when it fits there; otherwise the whole record is laid out
**     anew. A large record that grows where no room is left gets half a
**     cluster of room at that place, so that the next growth there rewrites
**     one cluster, not the record. A rewrite with the same bytes writes
**     nothing. (A header keystroke of a question holding pictures changes a
**     few bytes near the record's start and shifts all the rest.)
**
** States of a store object:
**
**     opening --twins reconciled, map valid--> open
**     opening --locked, damaged, base not restored--> error; files it
**                                                     created are removed
**     opening --copy not restored, base whole--> failed (copy behind)
**     open --write succeeded--> open
**     open --base's part failed--> failed (write refused; reads from the copy)
**     open --copy's part failed--> failed (copy behind: write made; reads
**                                          from the base)
**     failed: changes refused until reopened
**     open, failed --destroyed--> both files closed, locks released
*/

#include "QuestionBaseStore.h"

#include "Errors.h"
#include "TrimBlanks.h"
#include "ValueStream.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

using namespace QuestionBaseLayout;

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "map entries are moved between memory and the files as raw bytes");
static_assert(sizeof(MapItem) == 8);

namespace {

constexpr qint64 CopyBlockSize = 1 << 20;
// Changed map entries this close together are written in one run.
constexpr quint32 MapRunGap = 64;
// Records of at least this many clusters get room where they grow
// (invariant 13); smaller ones are rewritten whole, which costs little.
constexpr qint64 RoomyRecordClusters = 16;
// How many clusters after a changed stretch may take in its growth.
constexpr size_t MaxWidening = 4;
// Map entries checked together at opening.
constexpr size_t MapCheckRun = 256;

// Whether every entry of a run of MapCheckRun entries ends a chain or is
// free, none claiming more than a cluster: most entries do, and such a run
// has nothing more to check. Without branches and over a fixed count, the
// compiler does it a vector at a time, which costs what reading the run did.
bool isPlainRun(const MapItem* run, quint32 clusterSize)
{
    quint32 links = 0;
    quint32 tooLarge = 0;
    for (size_t i = 0; i < MapCheckRun; ++i) {
        links |= run[i].index;
        tooLarge |= quint32(run[i].dataSize > clusterSize);
    }
    return (links | tooLarge) == 0;
}

// Shows the busy cursor from construction to destruction.
class BusyCursor
{
public:
    BusyCursor() { show(true); }
    ~BusyCursor() { show(false); }

private:
    static void show(bool busy)
    {
        if (QuestionBaseStore::onBusyCursor)
            QuestionBaseStore::onBusyCursor(busy);
    }
};

// How many bytes two byte runs share at their start, and at their ends
// (given as one past the last byte), looking at most at limit bytes. Whole
// blocks are compared with memcmp: a record's unchanged stretch runs to many
// megabytes.
constexpr qint64 CompareBlock = 4096;

qint64 commonPrefix(const char* a, const char* b, qint64 limit)
{
    qint64 at = 0;
    while (at + CompareBlock <= limit && std::memcmp(a + at, b + at, CompareBlock) == 0)
        at += CompareBlock;
    while (at < limit && a[at] == b[at])
        ++at;
    return at;
}

qint64 commonSuffix(const char* aEnd, const char* bEnd, qint64 limit)
{
    qint64 length = 0;
    while (length + CompareBlock <= limit &&
           std::memcmp(aEnd - length - CompareBlock, bEnd - length - CompareBlock, CompareBlock) ==
               0)
        length += CompareBlock;
    while (length < limit && aEnd[-length - 1] == bEnd[-length - 1])
        ++length;
    return length;
}

void inform(const char16_t* text)
{
    if (QuestionBaseStore::onInformation)
        QuestionBaseStore::onInformation(QString::fromUtf16(text));
}

// A refused opening: the fixed text alone would name neither the file nor
// what stopped its restoring.
FileError restoreFailed(const char16_t* text, const QString& failure)
{
    return FileError(QString::fromUtf16(text) + u' ' + failure);
}

// A user name or password field: the first 32 code units of the value,
// padded with blanks, as UTF-16LE.
QByteArray nameField(const QString& value)
{
    QByteArray bytes(2 * NameUnits, Qt::Uninitialized);
    for (int i = 0; i < NameUnits; ++i)
        qToLittleEndian<quint16>(i < value.size() ? value.at(i).unicode() : u' ',
                                 bytes.data() + 2 * i);
    return bytes;
}

quint32 readUInt32(const LockedFile& file, quint64 position)
{
    char bytes[4];
    file.readAt(position, bytes, sizeof bytes);
    return qFromLittleEndian<quint32>(bytes);
}

// Visits the entries of the chain that begins at start (inside the map), in
// order. The walk ends at an Index of 0 or one past the map (a free entry's
// stale link); Index values only climb, so it always ends.
template <typename Map, typename Visit> void forEachInChain(Map& map, quint32 start, Visit visit)
{
    for (quint32 cluster = start;;) {
        visit(cluster);
        const quint32 next = map[cluster].index;
        if (next == 0 || next >= map.size())
            return;
        cluster = next;
    }
}

} // namespace

QuestionBaseStore::QuestionBaseStore(const QString& _FileName, const QString& _User,
                                     const QString& _Password, quint32 _ClusterSize,
                                     quint32 _StructureMaxMemory)
    : m_fileName(_FileName), m_clusterSize(_ClusterSize), m_structureMaxMemory(_StructureMaxMemory)
{
    BusyCursor busy;
    const bool baseCreated = m_base.openOrCreate(m_fileName);
    bool copyCreated = false;
    try {
        copyCreated = m_copy.openOrCreate(copyFileNameOf(m_fileName));
        if (baseCreated && copyCreated) {
            initStartBase(_User, _Password);
            return;
        }
        // Two empty files are refused by reading the base's map.
        const bool anyBytes = m_base.size() != 0 || m_copy.size() != 0;
        const Opening opening = anyBytes ? reconcileTwins() : Opening::TwinsCompared;
        if (opening != Opening::MapLoaded)
            loadMap(opening == Opening::TwinsUncompared);
        m_newMap = m_map;
        reportCopyBehind(CopyBehind::AtOpening);
    } catch (...) {
        // A file this opening made would only stand in the way of the next.
        if (copyCreated)
            QFile::remove(m_copy.path());
        if (baseCreated)
            QFile::remove(m_base.path());
        throw;
    }
}

QuestionBaseStore::~QuestionBaseStore() = default;

QString QuestionBaseStore::copyFileNameOf(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.path() + QStringLiteral("/$~") + info.fileName() + QStringLiteral("~$");
}

// --- opening ----------------------------------------------------------------

QuestionBaseStore::Opening QuestionBaseStore::reconcileTwins()
{
    if (m_base.size() != 0 && m_base.readByteAt(DirtyOffset) == quint8(FileState::AheadOfTwin)) {
        if (!restoreCopyFromBase())
            return Opening::MapLoaded;
        setFileState(m_base, FileState::Clean);
        inform(CopyRestoredText);
        return Opening::TwinsUncompared;
    }
    const bool baseDirty = dirtyState(m_base);
    const bool copyDirty = dirtyState(m_copy);
    if (baseDirty && !copyDirty) {
        if (const QString failure = recovery(m_copy, m_base); !failure.isEmpty())
            throw restoreFailed(BaseRestoreFailedText, failure);
        inform(BaseRestoredText);
        return Opening::TwinsUncompared;
    }
    if (copyDirty && !baseDirty) {
        if (!restoreCopyFromBase())
            return Opening::MapLoaded;
        inform(CopyRestoredText);
        return Opening::TwinsUncompared;
    }
    // Clean twins of one size: the usual opening. The base's map is read and
    // checked once; a copy that holds the same structure is whole with it,
    // and comparing costs no more than reading. A copy that differs is
    // checked on its own, and damage on either side is repaired from the
    // whole one.
    if (!baseDirty && m_base.size() == m_copy.size() &&
        !readStructure(m_base, m_clusterSize, m_structureMaxMemory, m_map) &&
        (copyHoldsMapOfBase() || isWhole(m_copy)))
        return Opening::MapLoaded;
    restoreFromWholeTwin();
    return Opening::TwinsCompared;
}

bool QuestionBaseStore::copyHoldsMapOfBase() const
{
    if (readUInt32(m_copy, ClusterSizeOffset) != m_clusterSize ||
        readUInt32(m_copy, StructureMaxMemoryOffset) != m_structureMaxMemory ||
        readUInt32(m_copy, MapCountOffset) != m_map.size())
        return false;
    // In blocks: the copy's map never needs memory of its own.
    std::array<MapItem, 4096> block;
    for (size_t at = 0; at < m_map.size(); at += block.size()) {
        const size_t count = std::min(block.size(), m_map.size() - at);
        const qint64 bytes = qint64(count * sizeof(MapItem));
        m_copy.readAt(MapEntriesOffset + at * sizeof(MapItem), block.data(), bytes);
        if (std::memcmp(block.data(), m_map.data() + at, size_t(bytes)) != 0)
            return false;
    }
    return true;
}

bool QuestionBaseStore::isWhole(const LockedFile& file)
{
    quint32 clusterSize = 0;
    quint32 mapArea = 0;
    ClusterMap map;
    return !readStructure(file, clusterSize, mapArea, map);
}

void QuestionBaseStore::restoreFromWholeTwin()
{
    quint32 clusterSize = 0;
    quint32 mapArea = 0;
    ClusterMap map;
    const bool baseWhole = !readStructure(m_base, clusterSize, mapArea, map);
    const bool copyWhole = !readStructure(m_copy, clusterSize, mapArea, map);
    if (baseWhole == copyWhole) {
        // Both whole: the base is kept. Neither: loading the base refuses it.
        inform(BothDamagedText);
        return;
    }
    LockedFile& source = baseWhole ? m_base : m_copy;
    LockedFile& dest = baseWhole ? m_copy : m_base;
    const char16_t* failed = baseWhole ? CopyRestoreFailedText : BaseRestoreFailedText;
    if (const QString failure = recovery(source, dest); !failure.isEmpty()) {
        if (!baseWhole)
            throw restoreFailed(failed, failure);
        // Both files keep their marks: the next opening tries again.
        keepBaseWithoutCopy(failure);
        return;
    }
    // The source may still say 1; left so, it could stand marked beside a
    // base marked 1 by the next write (invariant 4). Its 0 follows the
    // destination's, which recovery has flushed.
    if (dirtyState(source)) {
        try {
            setFileState(source, FileState::Clean);
            source.sync();
        } catch (const Exception& error) {
            throw restoreFailed(failed, error.message());
        }
    }
    inform(baseWhole ? CopyRestoredText : BaseRestoredText);
}

bool QuestionBaseStore::restoreCopyFromBase()
{
    const QString failure = recovery(m_base, m_copy);
    if (failure.isEmpty())
        return true;
    keepBaseWithoutCopy(failure);
    return false;
}

void QuestionBaseStore::keepBaseWithoutCopy(const QString& failure)
{
    // Only a whole base may be worked with while its copy is behind.
    if (readStructure(m_base, m_clusterSize, m_structureMaxMemory, m_map))
        throw restoreFailed(CopyRestoreFailedText, failure);
    m_failed = FailedFile::Copy;
    m_copyBehind = failure;
}

QString QuestionBaseStore::recovery(LockedFile& source, LockedFile& dest)
{
    try {
        // A destination that cannot take the source's bytes (a full disk)
        // gives back what it grew by, as a failed write does.
        markedIfFailing(dest, [&] {
            setFileState(dest, FileState::Writing);
            dest.sync();
            const quint64 size = source.size();
            dest.resize(size);
            // Everything but the source's state byte is copied.
            QByteArray block(qsizetype(std::min<quint64>(CopyBlockSize, size)), Qt::Uninitialized);
            for (quint64 position = DirtyOffset + 1; position < size;) {
                const qint64 length = qint64(std::min<quint64>(block.size(), size - position));
                source.readAt(position, block.data(), length);
                dest.writeAt(position, block.constData(), length);
                position += quint64(length);
            }
            dest.sync();
            setFileState(dest, FileState::Clean);
            dest.sync();
        });
        return {};
    } catch (const Exception& error) {
        return error.message();
    }
}

void QuestionBaseStore::loadMap(bool mayRestoreFromCopy)
{
    const char* reason = readStructure(m_base, m_clusterSize, m_structureMaxMemory, m_map);
    if (reason && mayRestoreFromCopy) {
        // A damaged base beside a whole copy is restored from it.
        restoreFromWholeTwin();
        reason = readStructure(m_base, m_clusterSize, m_structureMaxMemory, m_map);
    }
    if (reason)
        throw FileError(QStringLiteral("The question base \"%1\" is damaged: %2.")
                            .arg(m_fileName, QLatin1String(reason)));
}

const char* QuestionBaseStore::readStructure(const LockedFile& file, quint32& clusterSize,
                                             quint32& mapArea, ClusterMap& map)
{
    const quint64 fileSize = file.size();
    if (fileSize < MapEntriesOffset)
        return "the file is too short";
    clusterSize = readUInt32(file, ClusterSizeOffset);
    mapArea = readUInt32(file, StructureMaxMemoryOffset);
    const quint32 count = readUInt32(file, MapCountOffset);
    if (clusterSize == 0)
        return "its cluster size is 0";
    if (mapArea < 4 || count > maxClusterCountOf(mapArea))
        return "its map does not fit its map area";
    if (fileSize != HeaderSize + mapArea + quint64(count) * clusterSize)
        return "its size does not match its map";
    map.resize(count);
    if (count > 0)
        file.readAt(MapEntriesOffset, map.data(), qint64(count) * qint64(sizeof(MapItem)));
    return mapDamage(map, clusterSize);
}

// Inline: the opening runs it over every entry that links on.
inline const char* QuestionBaseStore::entryDamage(const ClusterMap& map, size_t i,
                                                  quint32 clusterSize)
{
    const MapItem& item = map[i];
    if (item.dataSize > clusterSize)
        return "a cluster claims more bytes than it holds";
    if (item.index != 0 && item.index <= i)
        return "a chain of clusters runs backwards";
    if (item.dataSize == 0 || item.index == 0)
        return nullptr;
    if (item.index >= map.size())
        return "a chain of clusters leaves the map";
    // Trimming the free tail would cut such a chain, and a record placed at
    // the free entry would join it.
    if (map[item.index].dataSize == 0)
        return "a chain of clusters runs through a free cluster";
    return nullptr;
}

const char* QuestionBaseStore::mapDamage(const ClusterMap& map, quint32 clusterSize)
{
    // Entries that an entry in use links to. A byte each, not a bit: links
    // to neighbouring entries then touch different bytes, and no check waits
    // for the one before it to store its mark.
    std::vector<quint8> linked(map.size());
    for (size_t first = 0; first < map.size(); first += MapCheckRun) {
        const size_t end = std::min(map.size(), first + MapCheckRun);
        if (end - first == MapCheckRun && isPlainRun(map.data() + first, clusterSize))
            continue;
        for (size_t i = first; i < end; ++i) {
            if (const char* reason = entryDamage(map, i, clusterSize))
                return reason;
            const MapItem& item = map[i];
            if (item.dataSize == 0 || item.index == 0)
                continue;
            // Freeing either record would free the other's clusters too.
            if (std::exchange(linked[item.index], 1) != 0)
                return "two chains of clusters join";
        }
    }
    return nullptr;
}

void QuestionBaseStore::initStartBase(const QString& user, const QString& password)
{
    if (m_clusterSize == 0 || m_structureMaxMemory < 4)
        throw FileError(QStringLiteral("Cannot create the question base \"%1\": the cluster size "
                                       "must be above 0 and the map area at least 4 bytes.")
                            .arg(m_fileName));
    initStart(m_base, user, password);
    initStart(m_copy, user, password);
}

void QuestionBaseStore::initStart(LockedFile& file, const QString& user, const QString& password)
{
    // Bytes 1 to 152; the rest of the header and the map area read as zero.
    QByteArray fields;
    fields.reserve(RememberLoginOffset - GuidOffset);
    fields += guidToRawBytes(QUuid::createUuid());
    fields += nameField(trimBlanks(user));
    fields += nameField(trimBlanks(password));
    char sizes[8];
    qToLittleEndian(m_clusterSize, sizes);
    qToLittleEndian(m_structureMaxMemory, sizes + 4);
    fields.append(sizes, sizeof sizes);
    // A new copy counts as being written while it is empty: the base can end
    // its bracket clean.
    underDirtyByte(file, FileState::Clean, [&] {
        file.writeAt(GuidOffset, fields.constData(), fields.size());
        file.resize(HeaderSize + m_structureMaxMemory);
    });
}

// --- the map in memory ------------------------------------------------------

quint32 QuestionBaseStore::maxClusterCountOf(quint32 mapArea)
{
    return (mapArea - 4) / sizeof(MapItem);
}

quint32 QuestionBaseStore::maxClusterCount() const
{
    return maxClusterCountOf(m_structureMaxMemory);
}

quint32 QuestionBaseStore::addCluster()
{
    ClusterMap& map = m_newMap;
    const quint64 count = map.size() + 1;
    if (count > maxClusterCount())
        throw FileError(
            QStringLiteral("The question base \"%1\" is full: its map has room for %2 clusters.")
                .arg(m_fileName)
                .arg(maxClusterCount()));
    if (count * m_clusterSize >= ClusterAreaLimit)
        throw FileError(
            QStringLiteral("The question base \"%1\" has reached its size limit of 4 GiB.")
                .arg(m_fileName));
    map.push_back({});
    const quint32 added = quint32(count - 1);
    m_touched.push_back(added);
    m_inUseBelow = std::min(m_inUseBelow, added);
    return added;
}

MapItem& QuestionBaseStore::changeEntry(quint32 cluster)
{
    m_touched.push_back(cluster);
    if (m_logPlacement)
        m_placementLog.emplace_back(cluster, m_newMap[cluster]);
    return m_newMap[cluster];
}

void QuestionBaseStore::freeChain(quint32 start)
{
    forEachInChain(m_newMap, start, [this](quint32 cluster) {
        changeEntry(cluster).dataSize = 0;
        m_inUseBelow = std::min(m_inUseBelow, cluster);
    });
}

quint32 QuestionBaseStore::firstFreeFrom(quint32 from)
{
    const ClusterMap& map = m_newMap;
    // A dropped edit can leave the bound past the end of a map it shrank.
    size_t i = std::min<size_t>(std::max(from, m_inUseBelow), map.size());
    while (i < map.size() && map[i].dataSize != 0)
        ++i;
    if (from <= m_inUseBelow)
        m_inUseBelow = quint32(i);
    return quint32(i);
}

quint32 QuestionBaseStore::getNextFreeClusterIndex(quint32 a)
{
    return firstFreeFrom(a + 1);
}

quint32 QuestionBaseStore::getLengthOfGarbageTail(const ClusterMap& map)
{
    const auto lastUsed = std::find_if(map.rbegin(), map.rend(),
                                       [](const MapItem& item) { return item.dataSize != 0; });
    return quint32(lastUsed - map.rbegin());
}

void QuestionBaseStore::trimGarbageTail()
{
    ClusterMap& map = m_newMap;
    const size_t size = map.size() - getLengthOfGarbageTail(map);
    // Noted, so that a dropped edit can put them back.
    for (size_t cluster = size; cluster < map.size(); ++cluster)
        m_touched.push_back(quint32(cluster));
    map.resize(size);
}

quint64 QuestionBaseStore::fileSizeFor(const ClusterMap& map) const
{
    return HeaderSize + m_structureMaxMemory + quint64(map.size()) * m_clusterSize;
}

quint32 QuestionBaseStore::freeClusterIndex()
{
    // Outside an edit the new map equals the current one.
    const ClusterMap& map = m_newMap;
    // Cluster 0 belongs to the root record: a free entry 0 is never handed out.
    if (!map.empty() && map[0].dataSize == 0)
        return quint32(map.size());
    return firstFreeFrom(0);
}

bool QuestionBaseStore::startsRecord(const ClusterMap& map, quint32 cluster)
{
    if (cluster >= map.size() || map[cluster].dataSize == 0)
        return false;
    // Chains climb: a cluster's predecessor, if any, lies below it. A free
    // entry's stale link does not count (invariant 10).
    return std::none_of(map.begin(), map.begin() + cluster, [cluster](const MapItem& item) {
        return item.dataSize != 0 && item.index == cluster;
    });
}

void QuestionBaseStore::freeChainInMemory(quint32 _StartClusterIndex)
{
    // Outside an edit the frees are an edit of their own: the map in memory
    // never runs ahead of the files (invariant 7), so a later trim of the
    // tail cannot find nothing to write and lose them.
    Edit edit(*this);
    // A free or foreign index releases nothing; one inside another record's
    // chain would cut that record short (invariant 10).
    if (startsRecord(m_newMap, _StartClusterIndex)) {
        freeChain(_StartClusterIndex);
        dropPendingRecord(_StartClusterIndex);
        if (_StartClusterIndex == m_recentStart)
            m_recentRecord = QByteArray();
    }
    edit.commit();
}

qsizetype QuestionBaseStore::firstRecordWithoutOwnChain(const std::vector<quint32>& starts) const
{
    const ClusterMap& map = currentMap();
    // Entries that another entry in use links to, or where a record of the
    // list starts. Chains climb and never join (invariant 9): records that
    // start at distinct entries linked from nowhere own disjoint chains.
    std::vector<bool> taken(map.size());
    for (const MapItem& item : map)
        if (item.dataSize != 0 && item.index != 0 && item.index < map.size())
            taken[item.index] = true;
    for (size_t at = 0; at < starts.size(); ++at) {
        const quint32 start = starts[at];
        if (start >= map.size() || map[start].dataSize == 0 || taken[start])
            return qsizetype(at);
        taken[start] = true;
    }
    return -1;
}

quint64 QuestionBaseStore::memoryInChain(const ClusterMap& map, quint32 clusterIndex)
{
    // A free first entry's Index is stale (invariant 10): the record is empty.
    if (clusterIndex >= map.size() || map[clusterIndex].dataSize == 0)
        return 0;
    quint64 size = 0;
    forEachInChain(map, clusterIndex, [&](quint32 cluster) { size += map[cluster].dataSize; });
    return size;
}

quint64 QuestionBaseStore::getMemoryInCluster(quint32 clusterIndex) const
{
    return memoryInChain(currentMap(), clusterIndex);
}

quint64 QuestionBaseStore::size() const
{
    return fileSizeFor(currentMap());
}

quint32 QuestionBaseStore::freeClustersCount() const
{
    const ClusterMap& map = currentMap();
    return quint32(std::count_if(map.begin(), map.end(),
                                 [](const MapItem& item) { return item.dataSize == 0; }));
}

quint64 QuestionBaseStore::unUsedMemory() const
{
    quint64 unused = 0;
    for (const MapItem& item : currentMap())
        unused += m_clusterSize - item.dataSize;
    return unused;
}

// --- records ----------------------------------------------------------------

void QuestionBaseStore::writeStream(const QByteArray& stream, quint32 clusterIndex)
{
    Edit edit(*this);
    placeRecord(stream, clusterIndex);
    edit.commit();
}

void QuestionBaseStore::placeRecord(const QByteArray& stream, quint32 clusterIndex)
{
    ClusterMap& map = m_newMap;
    if (clusterIndex > map.size())
        throw ArgumentOutOfRangeError(
            QStringLiteral("Cluster %1 lies past the end of the question base \"%2\".")
                .arg(clusterIndex)
                .arg(m_fileName));
    // Freeing from inside a chain would cut another record short, and the
    // new record would join it.
    const bool inUse = clusterIndex < map.size() && map[clusterIndex].dataSize != 0;
    if (inUse && !startsRecord(map, clusterIndex))
        throw ArgumentOutOfRangeError(
            QStringLiteral("Cluster %1 of the question base \"%2\" lies inside another record.")
                .arg(clusterIndex)
                .arg(m_fileName));
    // A record already written in this edit is not on the disk yet: laid out
    // anew.
    qint64 growthAt = -1;
    if (inUse && !m_pendingIndex.contains(clusterIndex) &&
        replaceChangedPart(stream, clusterIndex, growthAt))
        return;
    // Where a large record grew, half a cluster is left free (invariant 13).
    const qint64 roomyChunk = growthAt >= 0 && stream.size() >= RoomyRecordClusters * m_clusterSize
                                  ? growthAt / m_clusterSize
                                  : -1;
    PendingRecord record{clusterIndex, stream, {}};
    {
        // Only here can a map found full refuse the write, midway.
        PlacementUndo undo(*this);
        if (inUse)
            freeChain(clusterIndex);
        layOutChain(record, roomyChunk);
        undo.keep();
    }
    dropPendingRecord(clusterIndex);
    if (!record.spans.empty()) {
        m_pendingIndex[clusterIndex] = m_pending.size();
        m_pending.push_back(std::move(record));
    }
    trimGarbageTail();
}

void QuestionBaseStore::layOutChain(PendingRecord& record, qint64 roomyChunk)
{
    ClusterMap& map = m_newMap;
    qint64 remaining = record.stream.size();
    if (remaining == 0)
        return;
    quint32 a = record.start < map.size() ? record.start : addCluster();
    for (qint64 chunk = 0, from = 0;; ++chunk) {
        const qint64 room = chunk == roomyChunk ? m_clusterSize / 2 : m_clusterSize;
        const qint64 length = std::min(remaining, std::max<qint64>(room, 1));
        record.spans.push_back({a, from, length});
        changeEntry(a).dataSize = quint32(length);
        from += length;
        remaining -= length;
        if (remaining == 0)
            break;
        // Successors are only looked for above: chains climb.
        quint32 b = getNextFreeClusterIndex(a);
        if (b == map.size())
            b = addCluster();
        changeEntry(a).index = b;
        a = b;
    }
    changeEntry(a).index = 0;
}

QuestionBaseStore::PlacementUndo::PlacementUndo(QuestionBaseStore& store)
    : m_store(store), m_touched(store.m_touched.size()), m_mapSize(store.m_newMap.size()),
      m_inUseBelow(store.m_inUseBelow)
{
    m_store.m_placementLog.clear();
    m_store.m_logPlacement = true;
}

QuestionBaseStore::PlacementUndo::~PlacementUndo()
{
    m_store.m_logPlacement = false;
    if (m_kept)
        return;
    // Back to the map as the placement found it, newest change first; the
    // clusters it appended go again.
    ClusterMap& map = m_store.m_newMap;
    const auto& log = m_store.m_placementLog;
    for (auto change = log.rbegin(); change != log.rend(); ++change)
        if (change->first < m_mapSize)
            map[change->first] = change->second;
    map.resize(m_mapSize);
    m_store.m_touched.resize(m_touched);
    m_store.m_inUseBelow = m_inUseBelow;
}

bool QuestionBaseStore::replaceChangedPart(const QByteArray& stream, quint32 clusterIndex,
                                           qint64& growthAt)
{
    ClusterMap& map = m_newMap;
    std::vector<quint32> chain;
    std::vector<qint64> starts; // of each cluster's bytes in the old record
    qint64 oldSize = 0;
    forEachInChain(map, clusterIndex, [&](quint32 cluster) {
        chain.push_back(cluster);
        starts.push_back(oldSize);
        oldSize += map[cluster].dataSize;
    });
    const QByteArray old = m_recentStart == clusterIndex && m_recentRecord.size() == oldSize
                               ? m_recentRecord
                               : readStream(clusterIndex);
    const qint64 newSize = stream.size();
    if (old.size() != oldSize || newSize == 0)
        return false;
    const qint64 common = std::min(oldSize, newSize);
    const qint64 prefix = commonPrefix(old.constData(), stream.constData(), common);
    if (prefix == oldSize && oldSize == newSize)
        return true; // the same bytes: nothing to write
    const qint64 suffix =
        commonSuffix(old.constData() + oldSize, stream.constData() + newSize, common - prefix);
    const auto clusterOf = [&](qint64 offset) {
        return size_t(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin() - 1);
    };
    // The old clusters that held the changed bytes, widened over a few
    // clusters after them until the new bytes fit: only room left in those
    // helps, and rewriting many would cost what a new layout costs.
    const size_t first = clusterOf(std::min(prefix, oldSize - 1));
    size_t last = std::max(first, clusterOf(std::max<qint64>(oldSize - suffix - 1, 0)));
    const size_t widest = std::min(chain.size() - 1, last + MaxWidening);
    const qint64 growth = newSize - oldSize;
    const auto endOf = [&](size_t at) { return starts[at] + map[chain[at]].dataSize; };
    qint64 length = endOf(last) - starts[first] + growth;
    while (length > qint64(last - first + 1) * m_clusterSize && last < widest) {
        ++last;
        length = endOf(last) - starts[first] + growth;
    }
    const qint64 count = qint64(last - first + 1);
    if (length > count * m_clusterSize) {
        growthAt = prefix;
        return false;
    }
    // A change that frees a whole cluster's worth is laid out anew, which
    // gives the cluster back.
    if (length <= (count - 1) * m_clusterSize)
        return false;
    dropPendingRecord(clusterIndex);
    PendingRecord record{clusterIndex, stream, {}};
    qint64 from = starts[first];
    for (size_t at = first; at <= last; ++at) {
        const qint64 span = at < last ? m_clusterSize : length - (count - 1) * m_clusterSize;
        record.spans.push_back({chain[at], from, span});
        changeEntry(chain[at]).dataSize = quint32(span);
        from += span;
    }
    m_pendingIndex[clusterIndex] = m_pending.size();
    m_pending.push_back(std::move(record));
    return true;
}

void QuestionBaseStore::dropPendingRecord(quint32 start)
{
    // Left in place with nothing to write: an edit of many records finds a
    // record's entry at once and never shifts the others.
    const auto found = m_pendingIndex.find(start);
    if (found == m_pendingIndex.end())
        return;
    PendingRecord& record = m_pending[found->second];
    record.stream = QByteArray();
    record.spans.clear();
    m_pendingIndex.erase(found);
}

QByteArray QuestionBaseStore::readStream(quint32 clusterIndex)
{
    const ClusterMap& map = currentMap();
    if (clusterIndex >= map.size() || map[clusterIndex].dataSize == 0)
        return {};
    if (m_editDepth > 0) {
        const auto pending = m_pendingIndex.find(clusterIndex);
        if (pending != m_pendingIndex.end())
            return m_pending[pending->second].stream;
    }
    QByteArray stream(qsizetype(memoryInChain(map, clusterIndex)), Qt::Uninitialized);
    const LockedFile& file = readFile();
    const quint64 clusterArea = HeaderSize + m_structureMaxMemory;
    // Adjacent clusters of which all but the last are full lie back to back
    // in the file: one read each.
    qsizetype filled = 0;
    quint32 runStart = 0;
    qint64 runLength = 0;
    quint32 previous = 0;
    const auto readRun = [&] {
        if (runLength == 0)
            return;
        file.readAt(clusterArea + quint64(runStart) * m_clusterSize, stream.data() + filled,
                    runLength);
        filled += runLength;
    };
    forEachInChain(map, clusterIndex, [&](quint32 cluster) {
        const quint32 size = map[cluster].dataSize;
        if (size == 0)
            return;
        const bool continuesRun =
            runLength > 0 && cluster == previous + 1 && map[previous].dataSize == m_clusterSize;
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

void QuestionBaseStore::clearGarbageTail()
{
    Edit edit(*this);
    trimGarbageTail();
    edit.commit();
}

bool QuestionBaseStore::deleteCluster(quint32 _StartClusterIndex)
{
    if (!startsRecord(currentMap(), _StartClusterIndex))
        return false;
    BusyCursor busy;
    Edit edit(*this);
    freeChainInMemory(_StartClusterIndex);
    trimGarbageTail();
    edit.commit();
    return true;
}

void QuestionBaseStore::beginEdit()
{
    refuseAfterFailedWrite();
    if (m_editDepth++ > 0)
        return;
    dropEdit();
    m_editAbandoned = false;
}

void QuestionBaseStore::endEdit()
{
    if (--m_editDepth > 0)
        return;
    {
        // The records let go of the callers' bytes however the write ends.
        struct Clear
        {
            QuestionBaseStore& store;
            ~Clear() { store.dropEdit(); }
        } clear{*this};
        if (!m_editAbandoned)
            commitEdit();
    }
    reportCopyBehind(CopyBehind::AfterChange);
}

void QuestionBaseStore::abandonEdit()
{
    m_editAbandoned = true;
    if (--m_editDepth == 0)
        dropEdit();
}

void QuestionBaseStore::dropEdit()
{
    // An edit that was not written leaves its entries behind: the new map
    // takes the current one's back.
    copyChangedEntries(m_newMap, m_map);
    for (quint32 cluster : m_touched)
        if (cluster < m_newMap.size() && m_newMap[cluster].dataSize == 0)
            m_inUseBelow = std::min(m_inUseBelow, cluster);
    m_touched.clear();
    m_pending.clear();
    m_pendingIndex.clear();
}

void QuestionBaseStore::copyChangedEntries(ClusterMap& to, const ClusterMap& from) const
{
    to.resize(from.size());
    for (quint32 cluster : m_touched)
        if (cluster < from.size())
            to[cluster] = from[cluster];
}

bool QuestionBaseStore::mapChanged() const
{
    return m_newMap.size() != m_map.size() ||
           std::any_of(m_touched.cbegin(), m_touched.cend(), [this](quint32 cluster) {
               return cluster < m_map.size() && !(m_newMap[cluster] == m_map[cluster]);
           });
}

const char* QuestionBaseStore::changedEntriesDamage() const
{
    for (quint32 cluster : m_touched)
        if (cluster < m_newMap.size())
            if (const char* reason = entryDamage(m_newMap, cluster, m_clusterSize))
                return reason;
    return nullptr;
}

void QuestionBaseStore::commitEdit()
{
    std::sort(m_touched.begin(), m_touched.end());
    m_touched.erase(std::unique(m_touched.begin(), m_touched.end()), m_touched.end());
    // The next opening checks the map this write leaves: a write must never
    // leave one that it refuses (invariant 9).
    if (const char* reason = changedEntriesDamage())
        throw FileError(
            QStringLiteral("A write to the question base \"%1\" was refused: %2 in its new map.")
                .arg(m_fileName, QLatin1String(reason)));
    const bool recordsToWrite =
        std::any_of(m_pending.cbegin(), m_pending.cend(),
                    [](const PendingRecord& r) { return !r.spans.empty(); });
    if (!recordsToWrite && !mapChanged())
        return; // an edit that changes nothing
    changeBothFiles([&](LockedFile& file, const ClusterMap& map) { writeRecordsToFile(file, map); },
                    true);
    m_writeWholeMap = false;
    m_touched.clear();
    rememberRecentRecord();
}

void QuestionBaseStore::rememberRecentRecord()
{
    const PendingRecord* written = nullptr;
    for (const PendingRecord& record : m_pending) {
        if (record.spans.empty())
            continue;
        if (written) {
            m_recentRecord = QByteArray();
            return;
        }
        written = &record;
    }
    m_recentStart = written ? written->start : 0;
    m_recentRecord = written ? written->stream : QByteArray();
}

void QuestionBaseStore::writeRecordsToFile(LockedFile& file, const ClusterMap& map)
{
    const quint64 size = fileSizeFor(map);
    if (file.size() != size)
        file.resize(size);
    const quint64 clusterArea = HeaderSize + m_structureMaxMemory;
    for (const PendingRecord& record : m_pending) {
        const std::vector<Span>& spans = record.spans;
        // Full clusters that follow each other on the disk and in the record
        // go in one write.
        for (size_t first = 0; first < spans.size();) {
            size_t end = first + 1;
            qint64 length = spans[first].length;
            while (end < spans.size() && spans[end].cluster == spans[end - 1].cluster + 1 &&
                   spans[end - 1].length == m_clusterSize &&
                   spans[end].from == spans[end - 1].from + spans[end - 1].length) {
                length += spans[end].length;
                ++end;
            }
            file.writeAt(clusterArea + quint64(spans[first].cluster) * m_clusterSize,
                         record.stream.constData() + spans[first].from, length);
            first = end;
        }
    }
    writeStructure(file, map);
}

void QuestionBaseStore::writeStructure(LockedFile& file, const ClusterMap& map)
{
    char count[4];
    qToLittleEndian(quint32(map.size()), count);
    file.writeAt(MapCountOffset, count, sizeof count);
    const auto writeEntries = [&](size_t first, size_t end) {
        file.writeAt(MapEntriesOffset + quint64(first) * sizeof(MapItem), map.data() + first,
                     qint64((end - first) * sizeof(MapItem)));
    };
    if (m_writeWholeMap) {
        if (!map.empty())
            writeEntries(0, map.size());
        return;
    }
    // The changed entries (sorted), in runs: entries between two changed ones
    // close together go along, as the file holds them already.
    const auto inMap = std::lower_bound(m_touched.cbegin(), m_touched.cend(), map.size());
    for (auto first = m_touched.cbegin(); first != inMap;) {
        auto last = first;
        while (last + 1 != inMap && *(last + 1) - *last <= MapRunGap)
            ++last;
        writeEntries(*first, size_t(*last) + 1);
        first = last + 1;
    }
}

template <typename Change>
void QuestionBaseStore::underDirtyByte(LockedFile& file, FileState end, Change change)
{
    markedIfFailing(file, [&] {
        setFileState(file, FileState::Writing);
        file.sync();
        change();
        file.sync();
        setFileState(file, end);
        file.sync();
    });
}

template <typename Change> void QuestionBaseStore::catchUpCopy(Change change)
{
    // The base says 2 on the disk: until it says otherwise an opening
    // restores the copy from it, so the copy's marks go down with its bytes.
    markedIfFailing(m_copy, [&] {
        setFileState(m_copy, FileState::Writing);
        change();
        setFileState(m_copy, FileState::Clean);
        m_copy.sync();
    });
}

template <typename Change> void QuestionBaseStore::markedIfFailing(LockedFile& file, Change change)
{
    const quint64 sizeBefore = file.size();
    try {
        change();
    } catch (const Exception&) {
        m_failed = &file == &m_base ? FailedFile::Base : FailedFile::Copy;
        // Whatever reached the file, it must be restored from its twin. The
        // room the write took goes back to a disk that is likely full, once
        // the mark is on the disk: a cut file must never read as whole.
        try {
            setFileState(file, FileState::Writing);
            file.sync();
            if (file.size() > sizeBefore)
                file.resize(sizeBefore);
        } catch (const Exception&) {
        }
        throw;
    }
}

// change(file, map) makes one file hold map; with commitNewMap the new map
// (m_newMap) becomes current once the base file holds it.
template <typename Change> void QuestionBaseStore::changeBothFiles(Change change, bool commitNewMap)
{
    underDirtyByte(m_base, FileState::AheadOfTwin,
                   [&] { change(m_base, commitNewMap ? m_newMap : m_map); });
    if (commitNewMap)
        copyChangedEntries(m_map, m_newMap);
    // From here the change is made: every opening restores the copy from the
    // base. A copy that fails stays behind it (invariant 8).
    try {
        catchUpCopy([&] { change(m_copy, m_map); });
    } catch (const Exception& error) {
        m_copyBehind = error.message();
        return;
    }
    try {
        setFileState(m_base, FileState::Clean);
    } catch (const Exception&) {
        // Both files are whole: a base left at AheadOfTwin only makes the next
        // opening restore a copy that is complete already.
    }
}

void QuestionBaseStore::setFileState(LockedFile& file, FileState state)
{
    file.writeByteAt(DirtyOffset, quint8(state));
}

void QuestionBaseStore::reportCopyBehind(CopyBehind when)
{
    if (m_copyBehind.isEmpty())
        return;
    const QString failure = std::exchange(m_copyBehind, QString());
    if (onCopyBehind)
        onCopyBehind(when, m_copy.path(), failure);
}

void QuestionBaseStore::refuseAfterFailedWrite() const
{
    if (m_failed == FailedFile::Base)
        throw FileError(QStringLiteral("A write to the question base \"%1\" failed. Close and "
                                       "reopen the base before changing it again.")
                            .arg(m_fileName));
    if (m_failed == FailedFile::Copy)
        throw FileError(QStringLiteral("The backup copy \"%1\" of the question base is behind "
                                       "it. Close and reopen the base before changing it again.")
                            .arg(m_copy.path()));
}

// --- header fields ----------------------------------------------------------

const LockedFile& QuestionBaseStore::readFile() const
{
    return m_failed == FailedFile::Base ? m_copy : m_base;
}

bool QuestionBaseStore::dirtyState(const LockedFile& file) const
{
    return file.size() == 0 || file.readByteAt(DirtyOffset) != 0;
}

void QuestionBaseStore::setDirtyState(LockedFile& file, bool value)
{
    refuseAfterFailedWrite();
    if (file.size() == 0)
        return;
    file.writeByteAt(DirtyOffset, value ? 1 : 0);
    file.sync();
}

void QuestionBaseStore::writeHeaderField(quint64 offset, const QByteArray& bytes)
{
    refuseAfterFailedWrite();
    changeBothFiles(
        [&](LockedFile& file, const ClusterMap&) {
            file.writeAt(offset, bytes.constData(), bytes.size());
        },
        false);
    reportCopyBehind(CopyBehind::AfterChange);
}

QUuid QuestionBaseStore::guid() const
{
    char bytes[16];
    readFile().readAt(GuidOffset, bytes, sizeof bytes);
    return guidFromRawBytes(bytes);
}

void QuestionBaseStore::setGuid(const QUuid& value)
{
    writeHeaderField(GuidOffset, guidToRawBytes(value));
}

QString QuestionBaseStore::readName(quint64 offset) const
{
    char bytes[2 * NameUnits];
    readFile().readAt(offset, bytes, sizeof bytes);
    QString name(NameUnits, Qt::Uninitialized);
    for (int i = 0; i < NameUnits; ++i)
        name[i] = QChar(qFromLittleEndian<quint16>(bytes + 2 * i));
    return trimBlanks(name);
}

void QuestionBaseStore::setUser(const QString& value)
{
    writeHeaderField(UserOffset, nameField(value));
}

void QuestionBaseStore::setPassword(const QString& value)
{
    writeHeaderField(PasswordOffset, nameField(value));
}

bool QuestionBaseStore::rememberLogin() const
{
    return readFile().readByteAt(RememberLoginOffset) != 0;
}

void QuestionBaseStore::setRememberLogin(bool value)
{
    writeHeaderField(RememberLoginOffset, QByteArray(1, value ? 1 : 0));
}

QString QuestionBaseStore::motherboardAndProcessor() const
{
    QByteArray bytes(qsizetype(HeaderSize - MachineTextOffset), Qt::Uninitialized);
    readFile().readAt(MachineTextOffset, bytes.data(), bytes.size());
    // A base whose machine text was never written holds zero there.
    if (bytes.at(0) == 0)
        return {};
    // The reader sees only the header: a text running past it is refused.
    return ValueReader(bytes).readString();
}

void QuestionBaseStore::setMotherboardAndProcessor(const QString& value)
{
    QByteArray bytes;
    ValueWriter(bytes).writeString(value);
    if (MachineTextOffset + quint64(bytes.size()) > HeaderSize)
        throw ArgumentOutOfRangeError(
            QStringLiteral("The machine text is too long for the header of the question base."));
    writeHeaderField(MachineTextOffset, bytes);
}
