// A question base opened as the program opens one, edited the way its
// question-base window edits, closed and opened again. The base is one the
// program made, with a few bytes changed anywhere past its header (the first
// input byte says how many, each an offset and a value); the rest of the
// input are the edits. A base that loaded must load again after the edits
// and hold every record they wrote and every record they left alone, and no
// other.
#include "ExamTree.h"
#include "FuzzSupport.h"
#include "QuestionBaseStore.h"
#include "RecordBytes.h"
#include "ValueStream.h"

#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <vector>

namespace {

constexpr quint32 ClusterSize = 256;
// The patching in LLVMFuzzerTestOneInput starts at the same number, written there as a literal, so
// changing only one of them shifts which bytes a patch can reach.
constexpr quint32 MapArea = 4096;

QTemporaryDir& folder()
{
    // One directory serves the whole process, so every input works on the same two paths and has
    // to clear them with removeBase first.
    static QTemporaryDir dir;
    return dir;
}

QString basePath()
{
    return folder().filePath(QStringLiteral("edits.tqqbf"));
}

void removeBase()
{
    QFile::remove(basePath());
    QFile::remove(QuestionBaseStore::copyFileNameOf(basePath()));
}

std::unique_ptr<QuestionBaseStore> openStore()
{
    // An existing base keeps its own cluster size and map area.
    return std::make_unique<QuestionBaseStore>(basePath(), QString(), QString(), ClusterSize,
                                               MapArea);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fuzz::broken("the fuzzer can read its files");
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        Fuzz::broken("the fuzzer can write its files");
}

// The parent owns the child from append on, and the returned pointer only borrows it. The child
// takes the store's current free index as its first cluster, and that number later keys its record
// in Records. Whatever storeNewChild throws goes on to the caller after the child is taken off the
// end of the list again.
template <typename T> T* addChild(ExamContainer& parent, QuestionBaseStore& store)
{
    auto child = std::make_unique<T>(true);
    child->setName(QStringLiteral("new"));
    child->setClusterIndex(store.freeClusterIndex());
    T* node = parent.append(std::move(child));
    try {
        parent.storeNewChild(*node, store);
    } catch (...) {
        // What the base does not hold, the tree does not show.
        parent.nodes.remove(parent.nodes.count() - 1);
        throw;
    }
    return node;
}

// Works as addChild does, but for the folder's file list: the file is added with the free index,
// stored, and taken off the list again if storing throws.
ExamFile* addFile(ExamContainer& folder, const QByteArray& content, QuestionBaseStore& store)
{
    ExamFile* file = folder.files.add(std::make_unique<ExamFile>(FileChangedHandler()));
    file->fileName = QStringLiteral("notes.txt");
    file->fileClusterIndex = store.freeClusterIndex();
    try {
        folder.storeNewFile(*file, content, store);
    } catch (...) {
        folder.files.remove(folder.files.count() - 1);
        throw;
    }
    return file;
}

// The base every input starts from: folders, questions with pages and an
// attached file, made by the program's own model.
const QByteArray& madeBase()
{
    // Built once, on the first input; later inputs copy these bytes and patch the copy.
    static const QByteArray bytes = [] {
        removeBase();
        {
            // The inner scope closes the store before the file is read, so the bytes taken are
            // those of a closed base.
            auto store = openStore();
            QuestionBase base(basePath(), nullptr);
            // The root's own structure is saved first, so the children below are added under a
            // root the base already holds.
            base.structureSaveToBase(*store);
            auto* a = addChild<ExamContainer>(base, *store);
            auto* q = addChild<Question>(*a, *store);
            // Rewrites the record addChild has just stored, this time with more content.
            q->header()->textItem()->setText(QString(300, u'h'));
            q->dataSaveToBase(*store);
            addFile(*a, QByteArray(2000, 'f'), *store);
            auto* b = addChild<ExamContainer>(base, *store);
            addChild<Question>(*addChild<ExamContainer>(*b, *store), *store);
            addChild<Question>(base, *store);
        }
        const QByteArray made = readFile(basePath());
        removeBase();
        return made;
    }();
    return bytes;
}

// The first clusters of the records a tree lists, depth first.
void listRecords(const ExamContainer& container, std::vector<quint32>& starts)
{
    starts.push_back(container.clusterIndex());
    for (const auto& file : container.files)
        starts.push_back(file->fileClusterIndex);
    for (const auto& node : container.nodes) {
        if (const ExamContainer* child = node->asContainer())
            listRecords(*child, starts);
        else if (node->isQuestion())
            starts.push_back(node->clusterIndex());
    }
}

// The root goes into containers but not into children. So containers is never empty, and every
// listed child has a parent to save, extract from or rename under.
void listNodes(ExamContainer& container, std::vector<ExamContainer*>& containers,
               std::vector<ExamNode*>& children)
{
    containers.push_back(&container);
    for (const auto& node : container.nodes) {
        children.push_back(node.get());
        if (ExamContainer* child = node->asContainer())
            listNodes(*child, containers, children);
    }
}

using Records = std::map<quint32, QByteArray>;

// Applies edits to the loaded tree and the store, and keeps the expected bytes of each record in
// step. The map belongs to the caller, which compares it with the reopened base. Each operation
// updates the map only after its store calls have returned, so a refused edit leaves the map as it
// was, even where the tree has already changed.
class Session
{
public:
    Session(QuestionBaseStore& store, QuestionBase& base, Records& records)
        : m_store(store), m_base(base), m_records(records)
    {}

    // One edit as the window makes it; false when the base refused it (the
    // window shows the error, and the tree may then differ from the base).
    bool edit(Fuzz::Input& input)
    {
        // The lists are rebuilt for each edit because the previous one may have added, moved or
        // destroyed nodes.
        std::vector<ExamContainer*> containers;
        std::vector<ExamNode*> children;
        listNodes(m_base, containers, children);
        // On the tree madeBase builds, with four containers and six children, the bytes 1, 7, 3
        // pick folder a, then child 7 % 6 = 1, which is question q, and delete it.
        ExamContainer& container = *containers[input.next() % containers.size()];
        ExamNode* child = children.empty() ? nullptr : children[input.next() % children.size()];
        try {
            switch (input.next() % 8) {
            case 0:
                // The root counts as depth 1, so a folder already at MaxNesting gets no subfolder.
                // Questions need no such check, since only folders count as levels here.
                if (depthOf(container) < ValueReader::MaxNesting)
                    added(*addChild<ExamContainer>(container, m_store));
                break;
            case 1:
                added(*addChild<Question>(container, m_store));
                break;
            case 2:
                if (child) {
                    child->setName(QString(input.next(), u'n'));
                    saveStructure(*child->parent());
                }
                break;
            case 3:
                if (child)
                    deleteNode(*child);
                break;
            case 4: {
                const ExamFile* file =
                    addFile(container, QByteArray(input.next() * 40, char(input.next())), m_store);
                // The expected bytes are read back from the store instead of taken from the
                // content passed in, so the later comparison shows whether they survive further
                // edits and reopening.
                m_records[file->fileClusterIndex] = m_store.readStream(file->fileClusterIndex);
                m_records[container.clusterIndex()] = structureOf(container);
                break;
            }
            case 5:
                if (!container.files.isEmpty())
                    deleteFile(container, input.next() % container.files.count());
                break;
            case 6:
                if (Question* doc = child ? child->asQuestion() : nullptr)
                    editContent(*doc, input.next());
                break;
            default:
                if (child)
                    drop(*child, container);
            }
        } catch (const ArgumentOutOfRangeError&) {
            // This handler stands before the general one so that an out-of-range error stops the
            // run instead of counting as a refusal.
            Fuzz::broken("the edits of a loaded base write only records it owns");
        } catch (const Exception&) {
            return false;
        }
        return true;
    }

private:
    static int depthOf(const ExamNode& node)
    {
        int depth = 1;
        for (const ExamNode* up = node.parent(); up; up = up->parent())
            ++depth;
        return depth;
    }

    // Counts levels of folders only: a question gives 0, a folder of questions 1, a folder holding
    // such a folder 2.
    static int folderHeight(const ExamNode& node)
    {
        int height = 0;
        if (const ExamContainer* container = node.asContainer())
            for (const auto& child : container->nodes)
                height = std::max(height, folderHeight(*child));
        return height + (node.isContainer() ? 1 : 0);
    }

    void saveStructure(ExamContainer& container)
    {
        container.structureSaveToBase(m_store);
        m_records[container.clusterIndex()] = structureOf(container);
    }

    // Adding a node changes two records, its own and the structure of the parent that now lists
    // it.
    void added(ExamNode& node)
    {
        if (const ExamContainer* container = node.asContainer())
            m_records[node.clusterIndex()] = structureOf(*container);
        else
            m_records[node.clusterIndex()] = dataOf(*node.asQuestion());
        m_records[node.parent()->clusterIndex()] = structureOf(*node.parent());
    }

    void forget(const ExamNode& node)
    {
        if (const ExamContainer* container = node.asContainer()) {
            std::vector<quint32> starts;
            listRecords(*container, starts);
            for (quint32 start : starts)
                m_records.erase(start);
        } else if (node.isQuestion()) {
            m_records.erase(node.clusterIndex());
        }
    }

    // The node leaves the tree first, so the parent's structure is saved without it. The local
    // owner keeps the subtree alive until forget has walked it for the record numbers to erase.
    void deleteNode(ExamNode& node)
    {
        ExamContainer* parent = node.parent();
        std::unique_ptr<ExamNode> owned = parent->extract(&node);
        // Freeing the records, saving the parent and trimming the tail form one edit, written by
        // commit.
        ClusterStore::Edit edit(m_store);
        owned->removeStoredRecords(m_store);
        parent->structureSaveToBase(m_store);
        m_store.clearGarbageTail();
        edit.commit();
        forget(*owned);
        m_records[parent->clusterIndex()] = structureOf(*parent);
    }

    void deleteFile(ExamContainer& folder, qsizetype index)
    {
        std::unique_ptr<ExamFile> file = folder.files.extract(index);
        ClusterStore::Edit edit(m_store);
        m_store.freeChainInMemory(file->fileClusterIndex);
        folder.structureSaveToBase(m_store);
        m_store.clearGarbageTail();
        edit.commit();
        m_records.erase(file->fileClusterIndex);
        m_records[folder.clusterIndex()] = structureOf(folder);
    }

    void editContent(Question& doc, uint8_t length)
    {
        // The window loads a question before it edits it; one whose record
        // does not read is not edited.
        if (!Fuzz::accepted([&] { doc.dataLoadFromBase(m_store); }))
            return;
        // The text has 0 to 255 * 8 = 2040 characters, so a record can shrink as well as grow.
        doc.header()->textItem()->setText(QString(length * 8, u'e'));
        doc.dataSaveToBase(m_store);
        m_records[doc.clusterIndex()] = dataOf(doc);
    }

    // The sum is the depth of the deepest folder after the move: a folder of height 2 dropped into
    // one at depth 3 reaches depth 5. Only the two parents' structures are saved, as the moved
    // records keep their clusters.
    void drop(ExamNode& node, ExamContainer& folder)
    {
        if (!folder.canDragAccept(&node) ||
            depthOf(folder) + folderHeight(node) > ValueReader::MaxNesting)
            return;
        ExamContainer* oldParent = node.parent();
        folder.insert(0, oldParent->extract(&node));
        ClusterStore::Edit edit(m_store);
        oldParent->structureSaveToBase(m_store);
        folder.structureSaveToBase(m_store);
        edit.commit();
        m_records[oldParent->clusterIndex()] = structureOf(*oldParent);
        m_records[folder.clusterIndex()] = structureOf(folder);
    }

    QuestionBaseStore& m_store;
    QuestionBase& m_base;
    Records& m_records;
};

// The records the loaded tree lists, as the store reads them.
Records recordsOf(const QuestionBase& base, QuestionBaseStore& store)
{
    std::vector<quint32> starts;
    listRecords(base, starts);
    // Nodes that name the same first cluster share one entry.
    Records records;
    for (quint32 start : starts)
        records[start] = store.readStream(start);
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::Input input(data, size);
    QByteArray bytes = madeBase();
    for (int patches = input.next() % 8; patches > 0; --patches) {
        // The modulo wraps the offset into the part after the first 4096 bytes: in a base of 12288
        // bytes, offset 10000 gives 10000 % 8192 = 1808, so byte 5904 changes.
        const quint32 offset = input.next() | quint32(input.next()) << 8;
        bytes[qsizetype(4096 + offset % quint32(bytes.size() - 4096))] = char(input.next());
    }
    removeBase();
    writeFile(basePath(), bytes);
    // The twin gets the same patched bytes, so the store finds two equal copies and no unpatched
    // one to fall back on.
    writeFile(QuestionBaseStore::copyFileNameOf(basePath()), bytes);

    std::unique_ptr<QuestionBaseStore> store;
    if (!Fuzz::accepted([&] { store = openStore(); }))
        return 0;
    auto base = std::make_unique<QuestionBase>(basePath(), nullptr);
    if (!Fuzz::accepted([&] { base->structureLoadFromBaseRecursive(*store); }))
        return 0;
    // The starting point is what the patched base actually loads, which also covers the records no
    // edit will touch.
    Records records = recordsOf(*base, *store);
    Session session(*store, *base, records);
    bool allWritten = true;
    for (int edits = 0; edits < 12 && !input.atEnd() && allWritten; ++edits)
        allWritten = session.edit(input);

    // The first store is closed before the file is opened again, and a fresh tree is loaded, so
    // nothing held in memory can stand in for what was written.
    store.reset();
    if (!Fuzz::accepted([&] { store = openStore(); }))
        Fuzz::broken("a base the program edited opens again");
    auto again = std::make_unique<QuestionBase>(basePath(), nullptr);
    if (!Fuzz::accepted([&] { again->structureLoadFromBaseRecursive(*store); }))
        Fuzz::broken("a base the program edited loads again");
    // After a refused edit the tree and the map may no longer match the base, so only opening and
    // loading are required then. Otherwise the maps must be equal, which catches lost, changed and
    // extra records.
    if (allWritten && recordsOf(*again, *store) != records)
        Fuzz::broken("a base holds the records its edits wrote and those they left alone");
    return 0;
}
