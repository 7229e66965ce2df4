// Question-base records: what the readers accept writes back to bytes that
// read to the same values (written again, the same bytes). The first byte
// picks the reader: a folder's structure record, the root's, a question's
// data record, or a whole base whose records are the rest of the input cut
// at each "\xA5\x5A", the n-th record at cluster n, loaded recursively.
#include "ExamTree.h"
#include "FuzzSupport.h"
#include "RecordBytes.h"

#include <map>
#include <set>

namespace {

// Records in memory, addressed like the store's.
class MemoryStore : public ClusterStore
{
public:
    void writeStream(const QByteArray& stream, quint32 clusterIndex) override
    {
        records[clusterIndex] = stream;
    }
    QByteArray readStream(quint32 clusterIndex) override
    {
        const auto found = records.find(clusterIndex);
        return found == records.end() ? QByteArray() : found->second;
    }
    void freeChainInMemory(quint32 clusterIndex) override { records.erase(clusterIndex); }
    void clearGarbageTail() override {}
    quint32 freeClusterIndex() override
    {
        return records.empty() ? 0 : records.rbegin()->first + 1;
    }
    // Records in memory share no bytes: only one listed twice is shared.
    qsizetype firstRecordWithoutOwnChain(const std::vector<quint32>& starts) const override
    {
        std::set<quint32> seen;
        for (size_t at = 0; at < starts.size(); ++at)
            if (!seen.insert(starts[at]).second)
                return qsizetype(at);
        return -1;
    }

    std::map<quint32, QByteArray> records;
};

template <typename Node, typename Make, typename Read, typename Write>
void checkRecord(const QByteArray& input, Make make, Read read, Write write)
{
    std::unique_ptr<Node> node = make();
    if (!Fuzz::accepted([&] { read(*node, input); }))
        return;
    const QByteArray first = write(*node);
    std::unique_ptr<Node> again = make();
    if (!Fuzz::accepted([&] { read(*again, first); }))
        Fuzz::broken("a written record reads back");
    if (write(*again) != first)
        Fuzz::broken("a record reads back to the same values");
}

// Every folder's structure record, depth first, and the root's.
void saveStructures(const ExamContainer& container, ClusterStore& store)
{
    container.structureSaveToBase(store);
    for (const auto& node : container.nodes)
        if (const ExamContainer* child = node->asContainer())
            saveStructures(*child, store);
}

void checkBase(const QByteArray& input)
{
    MemoryStore store;
    quint32 cluster = 0;
    for (qsizetype start = 0;; ++cluster) {
        const qsizetype end = input.indexOf("\xA5\x5A", start);
        store.records[cluster] = input.mid(start, end < 0 ? -1 : end - start);
        if (end < 0)
            break;
        start = end + 2;
    }
    QuestionBase base(QStringLiteral("fuzz.tqqbf"), nullptr);
    if (!Fuzz::accepted([&] { base.structureLoadFromBaseRecursive(store); }))
        return;
    MemoryStore written;
    saveStructures(base, written);
    QuestionBase again(QStringLiteral("fuzz.tqqbf"), nullptr);
    if (!Fuzz::accepted([&] { again.structureLoadFromBaseRecursive(written); }))
        Fuzz::broken("a written base loads again");
    MemoryStore rewritten;
    saveStructures(again, rewritten);
    if (rewritten.records != written.records)
        Fuzz::broken("a base loads again to the same values");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input = Fuzz::bytes(data + 1, size - 1);
    const auto readStructure = [](ExamContainer& container, const QByteArray& bytes) {
        container.structureReadFromStream(bytes);
    };
    switch (data[0] % 4) {
    case 0:
        checkRecord<ExamContainer>(
            input, [] { return std::make_unique<ExamContainer>(false); }, readStructure,
            structureOf);
        break;
    case 1:
        checkRecord<QuestionBase>(
            input,
            [] { return std::make_unique<QuestionBase>(QStringLiteral("fuzz.tqqbf"), nullptr); },
            readStructure, structureOf);
        break;
    case 2:
        checkRecord<Question>(
            input, [] { return std::make_unique<Question>(false); },
            [](Question& doc, const QByteArray& bytes) { doc.dataReadFromStream(bytes); }, dataOf);
        break;
    default:
        checkBase(input);
    }
    return 0;
}
