// Sequences of store operations, inside and outside edits, against a plain
// model of the records: after every operation each record reads as the
// model says, the free index starts none of them, and after the store is
// closed and opened again (outside an edit) nothing has changed. Each input
// byte picks an operation; the bytes after it are its arguments.
#include "FuzzSupport.h"
#include "QuestionBaseStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <map>

namespace {

// Small clusters, so that records span many of them.
constexpr quint32 ClusterSize = 64;
constexpr quint32 MapArea = 4096;
constexpr int MaxEditDepth = 3;

using Records = std::map<quint32, QByteArray>;

// The records a store holds as a map from first cluster to bytes, with
// edits: what an edit does shows at once, and is undone when the edit is
// dropped (an inner edit abandoned, or a write refused, drops the whole
// outermost edit).
class Model
{
public:
    Records records;
    int depth = 0;

    void begin()
    {
        if (depth++ == 0) {
            m_before = records;
            m_dropped = false;
        }
    }
    void end()
    {
        if (--depth == 0 && m_dropped)
            records = m_before;
    }
    void abandon()
    {
        m_dropped = true;
        end();
    }
    // A refused operation changed nothing outside an edit and drops the edit
    // inside one.
    void refused()
    {
        if (depth > 0)
            m_dropped = true;
    }
    void set(quint32 start, const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            records.erase(start);
        else
            records[start] = bytes;
    }

private:
    Records m_before;
    bool m_dropped = false;
};

QString basePath()
{
    static QTemporaryDir folder;
    return folder.filePath(QStringLiteral("ops.tqqbf"));
}

std::unique_ptr<QuestionBaseStore> openStore()
{
    return std::make_unique<QuestionBaseStore>(basePath(), QString(), QString(), ClusterSize,
                                               MapArea);
}

QByteArray newBytes(Fuzz::Input& input, quint32& version)
{
    const qsizetype size = qsizetype(input.next()) * 3;
    QByteArray bytes(size, Qt::Uninitialized);
    ++version;
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(version * 31 + quint32(i) * 7);
    return bytes;
}

// A record of the model picked by the next byte, or none.
const std::pair<const quint32, QByteArray>* pick(const Model& model, Fuzz::Input& input)
{
    if (model.records.empty())
        return nullptr;
    auto at = model.records.begin();
    std::advance(at, input.next() % model.records.size());
    return &*at;
}

void check(QuestionBaseStore& store, const Model& model)
{
    for (const auto& [start, bytes] : model.records) {
        if (store.readStream(start) != bytes)
            Fuzz::broken("every record reads as written");
        if (store.getMemoryInCluster(start) != quint64(bytes.size()))
            Fuzz::broken("a record's length is the sum along its chain");
    }
    if (model.records.contains(store.freeClusterIndex()))
        Fuzz::broken("the free index starts no record");
}

// Runs one operation on the store and the model; our exceptions are the
// store refusing it.
template <typename Operation> void run(Model& model, Operation operation)
{
    try {
        operation();
    } catch (const Exception&) {
        model.refused();
    }
}

// The outermost end writes the edit; refused, the edit is dropped.
void endEdit(QuestionBaseStore& store, Model& model)
{
    try {
        store.endEdit();
        model.end();
    } catch (const Exception&) {
        model.abandon();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QFile::remove(basePath());
    QFile::remove(QuestionBaseStore::copyFileNameOf(basePath()));
    Fuzz::Input input(data, size);
    auto store = openStore();
    Model model;
    quint32 version = 0;
    for (int steps = 0; steps < 64 && !input.atEnd(); ++steps) {
        switch (input.next() % 10) {
        case 0: { // a new record at the free index
            const quint32 start = store->freeClusterIndex();
            const QByteArray bytes = newBytes(input, version);
            run(model, [&] {
                store->writeStream(bytes, start);
                model.set(start, bytes);
            });
            break;
        }
        case 1: // a record rewritten whole
            if (const auto* record = pick(model, input)) {
                const quint32 start = record->first;
                const QByteArray bytes = newBytes(input, version);
                run(model, [&] {
                    store->writeStream(bytes, start);
                    model.set(start, bytes);
                });
            }
            break;
        case 2: // bytes inserted into a record, or taken out of it
            if (const auto* record = pick(model, input)) {
                const quint32 start = record->first;
                QByteArray bytes = record->second;
                const qsizetype at = input.next() * bytes.size() / 256;
                const uint8_t count = input.next();
                if (count & 0x80)
                    bytes.remove(at, count & 0x7F);
                else
                    bytes.insert(at, QByteArray(count * 2, char(++version)));
                run(model, [&] {
                    store->writeStream(bytes, start);
                    model.set(start, bytes);
                });
            }
            break;
        case 3: { // a chain freed in memory: a record's, or any cluster's
            const auto* record = pick(model, input);
            const quint32 cluster = input.next() & 1 || !record ? input.next() : record->first;
            run(model, [&] {
                store->freeChainInMemory(cluster);
                model.records.erase(cluster);
            });
            break;
        }
        case 4:
            run(model, [&] { store->clearGarbageTail(); });
            break;
        case 5: { // a record deleted at once
            const auto* record = pick(model, input);
            const quint32 cluster = input.next() & 1 || !record ? input.next() : record->first;
            run(model, [&] {
                if (store->deleteCluster(cluster) != (model.records.erase(cluster) > 0))
                    Fuzz::broken("only a record's first cluster deletes it");
            });
            break;
        }
        case 6:
            if (model.depth < MaxEditDepth) {
                store->beginEdit();
                model.begin();
            }
            break;
        case 7:
            if (model.depth > 0)
                endEdit(*store, model);
            break;
        case 8:
            if (model.depth > 0) {
                store->abandonEdit();
                model.abandon();
            }
            break;
        default:
            if (model.depth == 0) {
                store.reset();
                store = openStore();
            }
        }
        check(*store, model);
    }
    while (model.depth > 0)
        endEdit(*store, model);
    check(*store, model);
    store.reset();
    store = openStore();
    check(*store, model);
    return 0;
}
