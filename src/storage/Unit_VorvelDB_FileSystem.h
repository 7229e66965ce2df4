#pragma once

#include "ClusterStore.h"
#include "LockedFile.h"

#include <QString>
#include <QUuid>
#include <functional>
#include <vector>

// Layout of a question-base file and of its twin copy (both identical):
// a 4096-byte header, the cluster map, then equal-sized clusters.
namespace VorvelDB {

inline constexpr quint64 DirtyOffset = 0;
// Values of the dirty byte. A base file holds AheadOfTwin between finishing
// its own part of a write and the copy catching up: it is whole, its copy is
// not to be trusted.
enum class TFileState : quint8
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

} // namespace VorvelDB

// One map entry: the next cluster of the chain (0 = last) and the bytes of
// this cluster that hold data (0 = free). Same layout in memory and on disk.
struct TMapItem
{
    quint32 Index = 0;
    quint32 DataSize = 0;
};
using TMap = std::vector<TMapItem>;

// The question-base container: variable-length records addressed by their
// first cluster, kept in a base file and its twin copy so that a crash in
// the middle of a write always leaves one intact file to restore from.
class TVorvelDB_FileSystem : public TClusterStore
{
public:
    // Set by the windows: shows a fixed information text (one OK button) and
    // switches the busy cursor on and off. Storage shows nothing itself.
    static inline std::function<void(const QString&)> OnInformation;
    static inline std::function<void(bool busy)> OnBusyCursor;

    // Opens the store, creating both files when neither exists and restoring
    // one from the other when needed. An existing store keeps its own cluster
    // size and map area; user and password only go into new files.
    TVorvelDB_FileSystem(const QString& _FileName, const QString& _User, const QString& _Password,
                         quint32 _ClusterSize, quint32 _StructureMaxMemory);
    ~TVorvelDB_FileSystem() override;

    // "$~name~$" beside the base file.
    static QString CopyFileNameOf(const QString& fileName);

    void WriteStream(const QByteArray& Stream, quint32 ClusterIndex) override;
    QByteArray ReadStream(quint32 ClusterIndex) override;
    void Deletecluster_UnState(quint32 _StartClusterIndex) override;
    void ClearGarbageTail() override;
    quint32 FreeClusterIndex() override;
    void DeleteCluster(quint32 _StartClusterIndex);
    quint64 GetMemoryInCluster(quint32 ClusterIndex) const;

    const QString& FileName() const { return fFileName; }
    quint32 ClusterSize() const { return fClusterSize; }
    quint32 StructureMaxMemory() const { return fStructureMaxMemory; }
    quint64 Size() const;
    quint32 FreeClustersCount() const;
    quint64 UnUsedMemory() const;
    quint32 CountOfClusters() const { return quint32(fMap.size()); }

    // Header fields: read from the base file, written to both files.
    bool BaseFileState() const { return DirtyState(fBase); }
    void SetBaseFileState(bool value) { SetDirtyState(fBase, value); }
    bool CopyFileState() const { return DirtyState(fCopy); }
    void SetCopyFileState(bool value) { SetDirtyState(fCopy, value); }
    QUuid GUID() const;
    void SetGUID(const QUuid& value);
    QString User() const { return ReadName(VorvelDB::UserOffset); }
    void SetUser(const QString& value);
    QString Password() const { return ReadName(VorvelDB::PasswordOffset); }
    void SetPassword(const QString& value);
    bool RememberLogin() const;
    void SetRememberLogin(bool value);
    QString MotherBoard_and_Proccessor() const;
    void SetMotherBoard_and_Proccessor(const QString& value);

private:
    enum class TFailed
    {
        None,
        Base,
        Copy
    };

    void ReconcileTwins();
    bool Recovery(TLockedFile& source, TLockedFile& dest);
    void LoadMap();
    void InitStartBase(const QString& user, const QString& password);
    void InitStart(TLockedFile& file, const QString& user, const QString& password);

    quint32 MaxClusterCount() const;
    quint32 AddCluster(TMap& map) const;
    static void FreeChain(TMap& map, quint32 start);
    static quint32 GetNextFreeClusterIndex(const TMap& map, quint32 a);
    static quint32 GetLengthOfGarbageTail(const TMap& map);
    quint64 FileSizeFor(const TMap& map) const;

    void CommitNewMap(const QByteArray& stream);
    void SetFileState(TLockedFile& file, VorvelDB::TFileState state);
    void WriteStreamToFileStream(TLockedFile& file, const TMap& map, const QByteArray& stream);
    void WriteStructure(TLockedFile& file, const TMap& map);
    void WriteHeaderField(quint64 offset, const QByteArray& bytes);
    template <typename Change>
    void UnderDirtyByte(TLockedFile& file, VorvelDB::TFileState end, Change change);
    template <typename Change> void CatchUpCopy(Change change);
    template <typename Change> void MarkedIfFailing(TLockedFile& file, Change change);
    template <typename Change> void ChangeBothFiles(Change change, bool commitNewMap);
    void RefuseAfterFailedWrite() const;

    const TLockedFile& ReadFile() const;
    bool DirtyState(const TLockedFile& file) const;
    void SetDirtyState(TLockedFile& file, bool value);
    QString ReadName(quint64 offset) const;

    QString fFileName;
    quint32 fClusterSize = 0;
    quint32 fStructureMaxMemory = 0;
    TLockedFile fBase;
    TLockedFile fCopy;
    TMap fMap;
    // Entries below this one are the same in memory and in both files.
    quint32 fMapChangedFrom = 0;
    // Scratch for a write in progress: the map it builds and the chain of the
    // record; kept to reuse their memory.
    TMap fNewMap;
    std::vector<quint32> fChain;
    TFailed fFailed = TFailed::None;
};
