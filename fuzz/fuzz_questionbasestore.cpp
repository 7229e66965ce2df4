// Opening a question base: the input is the base file, and its first byte
// says how the twin copy is found (equal, missing, marked dirty, cut short
// or with a map one bit off). A store that opened reads every record, still opens after one of
// its own writes, and reads that record back.
#include "CopyFound.h"
#include "FuzzSupport.h"
#include "QuestionBaseStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        Fuzz::broken("the fuzzer can write its files");
}

std::unique_ptr<QuestionBaseStore> open(const QString& path)
{
    return std::make_unique<QuestionBaseStore>(path, QString(), QString(), 256, 4096);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("base.tqqbf"));
    QFile::remove(path);
    QFile::remove(QuestionBaseStore::copyFileNameOf(path));
    const QByteArray base = Fuzz::bytes(data + 1, size - 1);
    writeFile(path, base);
    QByteArray copy = base;
    const CopyFound found = CopyFound(data[0] % CopyFoundKinds);
    switch (found) {
    case CopyFound::Equal:
    case CopyFound::Missing:
        break;
    case CopyFound::MarkedDirty:
        if (!copy.isEmpty())
            copy[0] = 1;
        break;
    case CopyFound::CutShort:
        copy.chop(copy.size() / 2);
        break;
    case CopyFound::MapDiffers:
        if (constexpr qsizetype FirstDataSizeOffset = 4104; copy.size() > FirstDataSizeOffset)
            copy[FirstDataSizeOffset] = char(copy[FirstDataSizeOffset] ^ 1);
    }
    if (found != CopyFound::Missing)
        writeFile(QuestionBaseStore::copyFileNameOf(path), copy);

    std::unique_ptr<QuestionBaseStore> store;
    if (!Fuzz::accepted([&] { store = open(path); }))
        return 0;
    const quint32 free = store->freeClusterIndex();
    for (quint32 index = 0; index < std::min<quint32>(free, 64); ++index)
        Fuzz::accepted([&] { store->readStream(index); });
    const QByteArray record(300, 'r');
    if (!Fuzz::accepted([&] { store->writeStream(record, free); }))
        return 0;
    store.reset();
    if (!Fuzz::accepted([&] { store = open(path); }))
        Fuzz::broken("a store that opened still opens after one of its own writes");
    if (store->readStream(free) != record)
        Fuzz::broken("a written record reads back");
    return 0;
}
