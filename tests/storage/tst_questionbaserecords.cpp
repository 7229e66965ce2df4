/*
 * Checks how the tree of a question base becomes records in a cluster store and comes back from
 * them. One group of helpers puts expected records together byte by byte, apart from the program's
 * writer, and another builds matching trees through the model, so a test can compare the two in
 * both directions. A folder's structure record lists its children and files, while a question's
 * pages and a file's blob lie in records of their own, found by cluster index. Tests of stored
 * bases work on one path in a fresh temporary folder, and several close the store and open it
 * again. Where new nodes are stored, the parent is saved first, then a free cluster is chosen,
 * then the child is written.
 */
#include "Errors.h"
#include "ExamTree.h"
#include "PlainZlib.h"
#include "QuestionBaseStore.h"
#include "StoreImage.h"
#include "ValueStream.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <cstring>

namespace {

// Small enough that a modest record spills into a second cluster, which the chain tests depend on;
// the 256-byte splits in recordsOwnTheirChains rely on this value.
constexpr quint32 SmallCluster = 256;

// The GUID whose raw bytes (Microsoft layout) are 00 01 02 ... 0F.
const QUuid countingGuid(QStringLiteral("{03020100-0504-0706-0809-0a0b0c0d0e0f}"));

// Two digits make one byte, and fromHex skips characters that are not hex digits, so a typing slip
// shortens the fixture without an error. In the records here 02, 03, 04 and 13 open integers of
// one, two, four and eight bytes, 06 and 12 strings with a one-byte and a four-byte length, 15 a
// double, and 08 and 09 are false and true.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The raw form of countingGuid; the two must change together, since the fixtures hold these bytes
// and the model trees hold the QUuid.
QByteArray countingGuidBytes()
{
    return hex("000102030405060708090a0b0c0d0e0f");
}

// A tag byte 21 (hex 15), then the IEEE 754 bits in little-endian order: 2.0 is 4000000000000000,
// so its bytes end in 40.
QByteArray doubleBytes(double value)
{
    // Left uninitialized because the tag and the eight bytes after it fill all nine.
    QByteArray bytes(9, Qt::Uninitialized);
    bytes[0] = char(21);
    quint64 bits;
    // The bits are copied with memcpy since reading a double through an integer pointer would be
    // undefined behaviour.
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian(bits, bytes.data() + 1);
    return bytes;
}

// Tag 6, a one-byte length and the raw bytes, so "AB" gives 06 02 41 42. The length byte limits
// the text to 255 bytes; the longest used here is the 250-byte root name.
QByteArray shortString(const QByteArray& text)
{
    return char(6) + QByteArray(1, char(text.size())) + text;
}

// A child's entry in a structure record: index, type (1 folder, 2
// question), name, not expanded, the counting GUID.
QByteArray childEntry(quint32 clusterIndex, char type, const QByteArray& name)
{
    // A child's cluster index is four raw little-endian bytes without a tag, unlike a file's
    // index, whose width depends on its value. With a one-letter name the entry takes 4 + 1 + 3 +
    // 1 + 16 = 25 bytes.
    char index[4];
    qToLittleEndian(clusterIndex, index);
    return QByteArray(index, 4) + type + shortString(name) + hex("08") + countingGuidBytes();
}

// What a question's entry holds after its common part, parameters set raw.
QByteArray questionFields()
{
    // The first five values are bare bytes without tags. Difficulty is not among them but closes
    // the entry, whereas the root's parameter block has it in second place, so the two layouts
    // cannot share a fixture.
    return hex("0101020403")                                 // type, answer, form, variants, blocks
           + doubleBytes(2.0) + doubleBytes(3.0) + hex("09") // numerator, denominator, lead
           + doubleBytes(4.5) + hex("08")                    // coefficient, not moveable
           + shortString("AB") + hex("1200000000")           // key, empty examiner answer
           + hex("09") + hex("03");                          // ready, difficult
}

// The root's own fields at the start of its record.
QByteArray rootFields(const QByteArray& name)
{
    // In order: the internal numbering flag, 48 bytes of default question parameters, the type
    // byte 1, the name, the expanded flag and the GUID. That is 69 bytes plus the length of the
    // name.
    return hex("09") + QByteArray(48, '\0') + hex("01") + shortString(name) + hex("08") +
           countingGuidBytes();
}

// A folder with one question (parameters set raw) and one attached file, as
// its structure record must read, put together byte by byte.
QByteArray folderRecordFixture(const QByteArray& fileIndexBytes)
{
    // Both lists begin with the index of their last element, not with a count, so 02 00 announces
    // one entry and 02 ff, which is -1, none.
    return hex("0200") + childEntry(7, 2, "Q") + questionFields() // one child
           + hex("0200") + fileIndexBytes + shortString("a.pdf"); // one file
}

// The folder holds the question and the file; the two pointers only refer into it and are valid no
// longer than it is.
struct FolderFixture
{
    ExamContainer folder{false};
    Question* doc = nullptr;
    ExamFile* file = nullptr;
};

// Builds through the model what folderRecordFixture spells out in bytes: cluster 7, name Q, 4
// variants, 3 blocks, scores 2.0, 3.0 and 4.5, key AB. A value changed here must change in
// childEntry's arguments or in questionFields too.
void fillFolder(FolderFixture& fixture, quint32 fileIndex)
{
    Question* doc = fixture.folder.addNew<Question>(false);
    doc->setClusterIndex(7);
    doc->setName(QStringLiteral("Q"));
    doc->setGuid(countingGuid);
    // The raw setters are used so that the values reach the record exactly as given, with a key of
    // two letters for four variants and three blocks.
    doc->storeRaw(QuestionType::Choice, QuestionDifficulty::Difficult, AnswerType::Alphabet,
                  DescriptionForm::Vertical, 4, 3);
    doc->storeRawScoring(2.0, 3.0, 4.5);
    doc->setWrongRightLead(true);
    doc->setMoveable(false);
    doc->storeRawAnswers(QStringLiteral("AB"), QString());
    doc->setReady(true);
    fixture.doc = doc;
    fixture.file = fixture.folder.files.add(std::make_unique<ExamFile>(FileChangedHandler()));
    fixture.file->fileClusterIndex = fileIndex;
    fixture.file->fileName = QStringLiteral("a.pdf");
}

// A question with one page holding a picture, a header text and a footer.
void fillContent(Question& doc, const QByteArray& picture)
{
    // The header and footer texts are fixed; just the picture differs between callers, which is
    // enough to tell one question's content from another's.
    doc.header()->textItem()->setText(QStringLiteral("Header text"));
    Page* page = doc.body()->pages.add(std::make_unique<Page>());
    auto image = std::make_unique<ImageItem>();
    image->setContent(picture);
    page->items.add(std::move(image));
    doc.footer()->textItem()->setText(QStringLiteral("Footer text"));
}

// The content as one byte string, so that a single comparison covers header, pages and footer
// together.
QByteArray dataOf(const Question& doc)
{
    QByteArray bytes;
    doc.dataWriteToStream(bytes);
    return bytes;
}

// Serializes without a store, which lets the layout tests compare bytes with no file or cluster
// involved.
QByteArray structureOf(const ExamContainer& container)
{
    QByteArray bytes;
    container.structureWriteToStream(bytes);
    return bytes;
}

// The names of a tree, depth first, as "root(A(A1 A2) B)".
QString treeText(const ExamNode& node)
{
    QString text = node.name();
    const ExamContainer* container = node.asContainer();
    // An empty folder prints as a bare name, just as a question does: in "A(A1 q)" the text alone
    // does not tell which of the two is the folder.
    if (!container || container->nodes.isEmpty())
        return text;
    QStringList children;
    for (const auto& child : container->nodes)
        children << treeText(*child);
    return text + u'(' + children.join(u' ') + u')';
}

// Passes everything to a real store and logs the records read.
class ReadLoggingStore : public ClusterStore
{
public:
    // Keeps a reference, so the wrapped store must outlive this object.
    explicit ReadLoggingStore(ClusterStore& store) : m_store(store) {}
    void writeStream(const QByteArray& stream, quint32 index) override
    {
        m_store.writeStream(stream, index);
    }
    QByteArray readStream(quint32 index) override
    {
        // Logged before the call is passed on, so a read that throws is in the list as well.
        reads << index;
        return m_store.readStream(index);
    }
    void freeChainInMemory(quint32 index) override { m_store.freeChainInMemory(index); }
    void clearGarbageTail() override { m_store.clearGarbageTail(); }
    quint32 freeClusterIndex() override { return m_store.freeClusterIndex(); }
    qsizetype firstRecordWithoutOwnChain(const std::vector<quint32>& starts) const override
    {
        return m_store.firstRecordWithoutOwnChain(starts);
    }
    // Cluster indexes in the order of the calls, repeats included; recursiveLoad needs both the
    // order and the repeats to show that no record is read twice.
    QList<quint32> reads;

private:
    ClusterStore& m_store;
};

} // namespace

// Qt Test calls init before each test function and again before each data row, so no row sees
// files left by an earlier one.
class TestQuestionBaseRecords : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void emptyContainer();
    void structureRecordBytes_data();
    void structureRecordBytes();
    void rootRecord();
    void damagedStructureRecord_data();
    void damagedStructureRecord();
    void filesAreAppended();
    void questionParamsWithoutPages();
    void dataRecord();
    void recursiveLoad();
    void sharedChainRefused_data();
    void sharedChainRefused();
    void recordsOwnTheirChains_data();
    void recordsOwnTheirChains();
    void nestingLimit();
    void writeOrder();
    void attachedFiles_data();
    void attachedFiles();
    void damagedBlob_data();
    void damagedBlob();

private:
    QString basePath() const { return m_dir->filePath(QStringLiteral("Records.tqqbf")); }
    // The path is the same at each call. Tests that reopen a base destroy the earlier store first,
    // so that what they read has to come from the files and not from its memory.
    std::unique_ptr<QuestionBaseStore> openStore(quint32 clusterSize = SmallCluster) const
    {
        return std::make_unique<QuestionBaseStore>(basePath(), QString(), QString(), clusterSize,
                                                   QuestionBaseLayout::DefaultStructureMaxMemory);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestQuestionBaseRecords::init()
{
    // Replacing the pointer destroys the previous QTemporaryDir, which removes its folder with the
    // base files in it. If the check below fails, Qt Test skips the test function.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestQuestionBaseRecords::emptyContainer()
{
    // The first 02 ff stands for no children and the second for no files; both are present even
    // when there is nothing to list.
    QCOMPARE(structureOf(ExamContainer(true)), hex("02ff02ff"));
    ExamContainer read(false);
    read.structureReadFromStream(hex("02ff02ff"));
    QVERIFY(read.nodes.isEmpty());
    QVERIFY(read.files.isEmpty());
}

void TestQuestionBaseRecords::structureRecordBytes_data()
{
    QTest::addColumn<quint32>("fileIndex");
    QTest::addColumn<QByteArray>("fileIndexBytes");
    // The integer takes the narrowest form that holds it as a signed value: 100 is 64 in one byte,
    // 300 is 012c and so 2c 01 in two.
    QTest::newRow("one byte") << 100u << hex("0264");
    QTest::newRow("two bytes") << 300u << hex("032c01");
    QTest::newRow("four bytes") << 2147483647u << hex("04ffffff7f");
    // 3000000000 is b2d05e00, more than a signed 32-bit integer holds, so it takes the eight-byte
    // form although the field itself is an unsigned 32-bit one. Written in four bytes it would
    // read back as a negative number.
    QTest::newRow("past 32-bit signed") << 3000000000u << hex("13005ed0b200000000");
}

// The question fields in this record's own order, the file index by the
// 64-bit integer rule; read back, every value is the same.
void TestQuestionBaseRecords::structureRecordBytes()
{
    QFETCH(quint32, fileIndex);
    QFETCH(QByteArray, fileIndexBytes);
    FolderFixture written;
    fillFolder(written, fileIndex);
    const QByteArray fixture = folderRecordFixture(fileIndexBytes);
    // Compared as spaced hex so that a failure shows readable bytes.
    QCOMPARE(structureOf(written.folder).toHex(' '), fixture.toHex(' '));

    ExamContainer read(false);
    read.structureReadFromStream(fixture);
    QCOMPARE(read.nodes.count(), 1);
    const Question* doc = read.nodes.first()->asQuestion();
    QVERIFY(doc);
    QCOMPARE(doc->clusterIndex(), 7u);
    // The parent is not in the record; the reader has to set it while it builds the child.
    QCOMPARE(doc->parent(), &read);
    QCOMPARE(doc->guid(), countingGuid);
    QCOMPARE(doc->questionType(), QuestionType::Choice);
    QCOMPARE(doc->answerType(), AnswerType::Alphabet);
    QCOMPARE(doc->descriptionForm(), DescriptionForm::Vertical);
    QCOMPARE(doc->numberOfVariants(), quint8(4));
    QCOMPARE(doc->numberOfBlocks(), quint8(3));
    QCOMPARE(doc->numerator(), 2.0);
    QCOMPARE(doc->denominator(), 3.0);
    QVERIFY(doc->wrongRightLead());
    QCOMPARE(doc->wrongRightLeadCoef(), 4.5);
    QVERIFY(!doc->moveable());
    QCOMPARE(doc->trueAnswer(), QStringLiteral("AB"));
    QVERIFY(doc->ready());
    QCOMPARE(doc->questionDifficult(), QuestionDifficulty::Difficult);
    QCOMPARE(read.files.count(), 1);
    QCOMPARE(read.files.first()->fileClusterIndex, fileIndex);
    QCOMPARE(read.files.first()->fileName, QStringLiteral("a.pdf"));
    // Writing the tree again also covers the fields not compared one by one above, such as the
    // question's name and its empty examiner answer.
    QCOMPARE(structureOf(read), fixture);
}

// The root's own fields come first; the padding of its parameter block is
// ignored.
void TestQuestionBaseRecords::rootRecord()
{
    // The block is laid out at fixed offsets: one-byte values at 0 to 5, doubles at 8, 16 and 32,
    // and flags at 24 and 40. The bytes between them are padding, and filling them with 5a shows
    // that the reader does not let them leak into a value.
    QByteArray params(48, char(0x5a)); // padding that is not zero
    params[0] = 2;                     // matching
    params[1] = 4;                     // very difficult
    params[2] = 2;                     // digits
    params[3] = 1;                     // horizontal
    params[4] = 6;
    params[5] = 2;
    // The doubles here are bare bits without the tag that doubleBytes puts in front, since the
    // whole block is raw.
    qToLittleEndian(quint64(0x4014000000000000), params.data() + 8);  // 5.0
    qToLittleEndian(quint64(0x4000000000000000), params.data() + 16); // 2.0
    params[24] = 1;
    qToLittleEndian(quint64(0x4008000000000000), params.data() + 32); // 3.0
    params[40] = 0;
    const QByteArray head =
        hex("08") + params + hex("01") + shortString("Library") + hex("09") + countingGuidBytes();

    // The record is handed over as bytes, so no store is opened under this name.
    QuestionBase base(QStringLiteral("unused.tqqbf"), nullptr);
    base.structureReadFromStream(head + hex("02ff02ff"));
    QVERIFY(!base.containerInternalNumbering());
    QCOMPARE(base.name(), QStringLiteral("Library"));
    QVERIFY(base.expanded());
    QCOMPARE(base.guid(), countingGuid);
    DefaultQuestionParams expected;
    expected.questionType = QuestionType::Matching;
    expected.questionDifficult = QuestionDifficulty::VeryDifficult;
    expected.answerType = AnswerType::Digit;
    expected.descriptionForm = DescriptionForm::Horizontal;
    expected.numberOfVariants = 6;
    expected.numberOfBlocks = 2;
    expected.numerator = 5.0;
    expected.denominator = 2.0;
    expected.wrongRightLead = true;
    expected.wrongRightLeadCoef = 3.0;
    expected.moveable = false;
    QCOMPARE(base.defaultQuestionParams, expected);

    // Written again, the padding is zero and everything else the same.
    QByteArray zeroPadded = head;
    // These are the padding offsets within the block; the 1 added below steps over the numbering
    // flag that precedes the block in the record.
    for (int at : {6, 7, 25, 26, 27, 28, 29, 30, 31, 41, 42, 43, 44, 45, 46, 47})
        zeroPadded[1 + at] = 0;
    QCOMPARE(structureOf(base).toHex(' '), (zeroPadded + hex("02ff02ff")).toHex(' '));
}

void TestQuestionBaseRecords::damagedStructureRecord_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("childrenKept");
    QTest::addColumn<int>("filesKept");
    // A complete folder entry for cluster 9, placed in front of the damage so that the rows can
    // show it survives.
    const QByteArray child =
        hex("09000000") + hex("01") + shortString("F") + hex("08") + countingGuidBytes();
    QTest::newRow("empty") << QByteArray() << 0 << 0;
    // fe is -2, while the lowest valid value is -1 for an empty list.
    QTest::newRow("count below -1") << hex("02fe02ff") << 0 << 0;
    // The value is 127, which promises 128 children, but the record ends right after it.
    QTest::newRow("count past the record") << hex("047f000000") << 0 << 0;
    // The second entry has type 7, which is neither folder nor question, so reading stops with the
    // first child kept.
    QTest::newRow("unknown type byte")
        << hex("0201") + child + hex("09000000") + hex("07") + shortString("X") << 1 << 0;
    // Just two of the four bytes of the second child's index are there.
    QTest::newRow("second child cut off") << hex("0201") + child + hex("0900") << 1 << 0;
    // An empty child list, then two files: the first is complete, and the second begins with 0e
    // where an integer tag is expected.
    QTest::newRow("invalid tag in a file")
        << hex("02ff0201") + hex("0201") + shortString("a") + hex("0e") << 0 << 1;
    // The index is -1, which no cluster has, so the file is not kept even though its name could be
    // read.
    QTest::newRow("negative file index")
        << hex("02ff0200") + hex("02ff") + shortString("a") << 0 << 0;
    // The value is 4294967296, one more than 32 bits hold. Cut down to 32 bits it would become 0,
    // the cluster of the root's record, so it has to be refused and not truncated.
    QTest::newRow("file index past 32 bits")
        << hex("02ff0200") + hex("130000000001000000") + shortString("a") << 0 << 0;
}

// A damaged record raises the read error and keeps what was read before it.
void TestQuestionBaseRecords::damagedStructureRecord()
{
    QFETCH(QByteArray, record);
    QFETCH(int, childrenKept);
    QFETCH(int, filesKept);
    ExamContainer folder(false);
    // A child from before the reading. Since the rows expect as few as 0 children afterwards, even
    // for an empty record, the old children must be dropped before the first value is read.
    folder.addNew<Question>();
    QVERIFY_THROWS_EXCEPTION(ReadError, folder.structureReadFromStream(record));
    QCOMPARE(folder.nodes.count(), childrenKept);
    QCOMPARE(folder.files.count(), filesKept);
}

// Unlike children, files already in the container stay, and those of the record follow them.
// Reading the same record twice into one container therefore lists its files twice.
void TestQuestionBaseRecords::filesAreAppended()
{
    ExamContainer folder(false);
    for (const char* name : {"one.doc", "two.doc"})
        folder.files.add(std::make_unique<ExamFile>(FileChangedHandler()))->fileName =
            QString::fromLatin1(name);
    // No children, then two files with the one-byte indexes 5 and 6.
    folder.structureReadFromStream(hex("02ff0201") + hex("0205") + shortString("three.doc") +
                                   hex("0206") + shortString("four.doc"));
    QStringList names;
    for (const auto& file : folder.files)
        names << file->fileName;
    QCOMPARE(names, QStringList({"one.doc", "two.doc", "three.doc", "four.doc"}));
    QCOMPARE(folder.files.at(3)->fileClusterIndex, 6u);
}

// A question's parameters travel in its parent's record, its pages in its
// own data record only.
void TestQuestionBaseRecords::questionParamsWithoutPages()
{
    const QByteArray picture(3000, 'p');
    auto store = openStore();
    // Takes cluster 0, which belongs to the root, so that the folder gets another one.
    store->writeStream("the root's record", 0);
    ExamContainer folder(false);
    folder.setClusterIndex(store->freeClusterIndex());
    // Saved before the question asks for its cluster: a free index is not reserved, so both would
    // otherwise be given the same one.
    folder.structureSaveToBase(*store);
    Question* doc = folder.addNew<Question>();
    DefaultQuestionParams params;
    params.questionType = QuestionType::Choice;
    params.answerType = AnswerType::Digit;
    params.numberOfVariants = 7;
    params.numerator = 0.25;
    params.wrongRightLead = true;
    doc->setQuestionParams(params);
    // The key is edited in place to keep its length, which comes from the parameters set just
    // before.
    QString key = doc->answer();
    key[0] = u'3';
    doc->setAnswer(key);
    doc->setQuestionDifficult(QuestionDifficulty::Moderate);
    doc->setClusterIndex(store->freeClusterIndex());
    fillContent(*doc, picture);
    folder.storeNewChild(*doc, *store);
    // The picture alone has 3000 bytes, so a folder record below 200 cannot contain the page.
    QVERIFY(store->getMemoryInCluster(folder.clusterIndex()) < 200);
    const QByteArray expectedData = dataOf(*doc);
    store.reset();

    store = openStore();
    ExamContainer read(false);
    read.setClusterIndex(folder.clusterIndex());
    read.structureLoadFromBase(*store);
    Question* readDoc = read.nodes.first()->asQuestion();
    QVERIFY(readDoc);
    DefaultQuestionParams readParams;
    readDoc->getQuestionParams(readParams);
    // The parameters are taken back from the written question, so both sides of the comparison
    // pass through the same getter.
    DefaultQuestionParams writtenParams;
    doc->getQuestionParams(writtenParams);
    QCOMPARE(readParams, writtenParams);
    // Without this check two blank keys would be equal and the next comparison would prove
    // nothing.
    QVERIFY(!doc->answer().trimmed().isEmpty());
    QCOMPARE(readDoc->answer(), doc->answer());
    QCOMPARE(readDoc->questionDifficult(), QuestionDifficulty::Moderate);
    QCOMPARE(readDoc->guid(), doc->guid());
    // Loading the folder brings the parameters but no content; that arrives with dataLoadFromBase
    // below.
    QVERIFY(readDoc->body()->pages.isEmpty());
    QVERIFY(readDoc->header()->textItem()->text().isEmpty());

    readDoc->dataLoadFromBase(*store);
    QCOMPARE(readDoc->body()->pages.count(), 1);
    QCOMPARE(static_cast<ImageItem*>(readDoc->body()->pages.first()->items.first())->content(),
             picture);
    QCOMPARE(readDoc->footer()->textItem()->text(), QStringLiteral("Footer text"));
    QCOMPARE(dataOf(*readDoc), expectedData);
}

// The data record is the question's header, body and footer as in a project
// stream, with nothing before or after; reading empties them first.
void TestQuestionBaseRecords::dataRecord()
{
    Question doc(true);
    fillContent(doc, QByteArray(10, 'x'));
    QByteArray project;
    ValueWriter projectWriter(project);
    doc.writeTo(projectWriter);
    QByteArray nodePart;
    ValueWriter nodeWriter(nodePart);
    // The qualified call writes just the base class part. Its length tells where the content
    // begins in the project stream, which runs node part, content, remaining fields.
    doc.ExamNode::writeTo(nodeWriter);
    const QByteArray data = dataOf(doc);
    QCOMPARE(project.mid(nodePart.size(), data.size()), data);
    // What follows the content in the project stream comes to 6 + 10 + 27 + 3 = 46 bytes. A field
    // added to or taken from that tail changes this sum.
    QCOMPARE(project.size() - nodePart.size() - data.size(), 6 + 2 * 5 + 3 * 9 + 3);

    Question read(false);
    // Filled with other content first: if reading did not empty the question, it would end up with
    // two pages instead of one.
    fillContent(read, QByteArray(5, 'y'));
    read.dataReadFromStream(data);
    QCOMPARE(read.body()->pages.count(), 1);
    QCOMPARE(dataOf(read), data);
    QVERIFY_THROWS_EXCEPTION(ReadError, read.dataReadFromStream(QByteArray()));
    // One missing byte at the end is enough for a refusal, so a shortened record cannot pass as a
    // shorter question.
    QVERIFY_THROWS_EXCEPTION(ReadError, read.dataReadFromStream(data.left(data.size() - 1)));
}

// A base of nested folders written through the model and opened again:
// every folder's record is read once, depth first in list order.
void TestQuestionBaseRecords::recursiveLoad()
{
    auto store = openStore();
    {
        QuestionBase base(basePath(), nullptr);
        base.setName(QStringLiteral("root"));
        // The root is written first and so takes cluster 0, where the loading starts.
        base.structureSaveToBase(*store);
        const auto addFolder = [&](ExamContainer& parent, const char* name) {
            ExamContainer* folder = parent.addNew<ExamContainer>();
            folder->setName(QString::fromLatin1(name));
            // The index has to be set before storeNewChild, which writes the folder at that index
            // and puts the same index into the parent's record.
            folder->setClusterIndex(store->freeClusterIndex());
            parent.storeNewChild(*folder, *store);
            return folder;
        };
        ExamContainer* a = addFolder(base, "A");
        addFolder(*a, "A1");
        Question* doc = a->addNew<Question>();
        doc->setName(QStringLiteral("q"));
        doc->setClusterIndex(store->freeClusterIndex());
        a->storeNewChild(*doc, *store);
        addFolder(*addFolder(*a, "A2"), "A2x");
        addFolder(base, "B");
    }
    store.reset();
    store = openStore();
    ReadLoggingStore logging(*store);
    QuestionBase base(basePath(), nullptr);
    base.structureLoadFromBaseRecursive(logging);
    QCOMPARE(treeText(base), QStringLiteral("root(A(A1 q A2(A2x)) B)"));
    // The root is read first, from cluster 0.
    QList<quint32> expectedReads{0};
    // A lambda cannot name itself, so it gets itself as an argument in order to recurse.
    const auto collect = [&](const auto& self, const ExamContainer& container) -> void {
        // Questions are passed over: their parameters come with the parent's record and the load
        // does not read their data, so q adds nothing to the expected reads.
        for (const auto& node : container.nodes)
            if (const ExamContainer* child = node->asContainer()) {
                expectedReads << child->clusterIndex();
                self(self, *child);
            }
    };
    collect(collect, base);
    QCOMPARE(logging.reads, expectedReads);
    // Six different clusters for root, A, A1, A2, A2x and B; a set of six rules out that two
    // folders were given the same index.
    QCOMPARE(QSet<quint32>(logging.reads.begin(), logging.reads.end()).size(), 6);
}

void TestQuestionBaseRecords::sharedChainRefused_data()
{
    QTest::addColumn<QString>("shape");
    // Folders named by where their record points: "0" is the root's chain.
    QTest::newRow("child points at the root") << QStringLiteral("A=0");
    // Folder A lies at cluster 1 and lists a child at cluster 1, so it contains itself.
    QTest::newRow("grandchild points at its parent") << QStringLiteral("A=1 A/B=1");
    QTest::newRow("two siblings share a record") << QStringLiteral("A=1 B=1");
}

// Records written by hand: folders whose chains repeat are refused instead
// of being read again (for ever, when a folder contains itself).
void TestQuestionBaseRecords::sharedChainRefused()
{
    QFETCH(QString, shape);
    auto store = openStore();
    // Each folder's entry in its parent's record, by the parent's cluster.
    QMap<quint32, QList<quint32>> children;
    // "A/B=1" splits into the path A/B and the cluster 1. A path of one name hangs under the root
    // at cluster 0, a longer one under cluster 1, where A lies in that shape. "A=1 A/B=1" thus
    // gives clusters 0 and 1 one child each, both pointing at 1.
    for (const QString& folder : shape.split(u' ')) {
        const QStringList path = folder.section(u'=', 0, 0).split(u'/');
        const quint32 cluster = folder.section(u'=', 1).toUInt();
        const quint32 parent = path.size() == 1 ? 0 : 1;
        children[parent] << cluster;
    }
    const auto record = [&](quint32 cluster) {
        QByteArray bytes = cluster == 0 ? rootFields("root") : QByteArray();
        // The size less one gives the last index; for a cluster without children it is -1, which
        // becomes the byte ff.
        bytes += char(2) + QByteArray(1, char(children[cluster].size() - 1));
        for (quint32 child : children[cluster])
            bytes += childEntry(child, 1, "F");
        return bytes + hex("02ff");
    };
    store->writeStream(record(0), 0);
    // Written for each shape, also for "A=0", where no entry leads to it.
    store->writeStream(record(1), 1);
    QuestionBase base(basePath(), nullptr);
    QVERIFY_THROWS_EXCEPTION(ReadError, base.structureLoadFromBaseRecursive(*store));
}

void TestQuestionBaseRecords::recordsOwnTheirChains_data()
{
    QTest::addColumn<quint32>("folder");
    QTest::addColumn<quint32>("question");
    QTest::addColumn<quint32>("file");
    QTest::addColumn<quint32>("rootLink"); // where the root's second cluster goes on
    QTest::addColumn<bool>("refused");

    // The root's record takes clusters 0 and 1, the folder's 2, the
    // question's 3, the file's blob 4; cluster 5 is free.
    QTest::newRow("each record in its own chain") << 2u << 3u << 4u << 0u << false;
    // The link 2 makes the root's chain 0, 1, 2, so the folder's record would lie inside it. In
    // the other rows the link is 0, which ends the chain at cluster 1.
    QTest::newRow("root's chain runs on into the folder's first cluster")
        << 2u << 3u << 4u << 2u << true;
    // Cluster 1 is the second of the root's chain, so saving the question there would overwrite
    // the end of the root's record.
    QTest::newRow("question in the root's chain") << 2u << 1u << 4u << 0u << true;
    QTest::newRow("question at the root's first cluster") << 2u << 0u << 4u << 0u << true;
    QTest::newRow("file at the folder's record") << 2u << 3u << 2u << 0u << true;
    QTest::newRow("file at the question's record") << 2u << 3u << 3u << 0u << true;
    // The map has six entries, 0 to 5, so index 6 lies just past its end.
    QTest::newRow("question past the map") << 2u << 6u << 4u << 0u << true;
    // Cluster 5 belongs to no record, so a later record could be given it while the file still
    // points there.
    QTest::newRow("file at a free cluster") << 2u << 3u << 5u << 0u << true;
}

// A base put together byte by byte whose records point into each other's
// chains is refused as it loads, before an edit could overwrite or free one
// record through another; the opening writes nothing to either file.
void TestQuestionBaseRecords::recordsOwnTheirChains()
{
    QFETCH(quint32, folder);
    QFETCH(quint32, question);
    QFETCH(quint32, file);
    QFETCH(quint32, rootLink);
    QFETCH(bool, refused);

    // The long name stretches the record over two clusters: 319 bytes of root fields, 2 for the
    // child count, 25 for each of two entries, 45 of question fields and 2 for no files make 418,
    // that is 256 and 162.
    const QByteArray root = rootFields(QByteArray(250, 'r')) + hex("0201") +
                            childEntry(folder, 1, "F") + childEntry(question, 2, "Q") +
                            questionFields() + hex("02ff");
    // The file index is one signed byte after its tag, enough for the small clusters used here.
    const QByteArray folderRecord =
        hex("02ff") + hex("0200") + hex("02") + char(file) + shortString("a.pdf");
    StoreImage image;
    // Each pair is the next cluster in the chain, 0 at its end, and the number of bytes used.
    // "data" and "blob" are not real content, yet the accepted row loads, since loading the tree
    // checks where those records lie without reading them.
    image.map = {{1, 256},
                 {rootLink, quint32(root.size() - 256)},
                 {0, quint32(folderRecord.size())},
                 {0, 4},
                 {0, 4},
                 {0, 0}};
    image.clusters = {root.left(256), root.mid(256), folderRecord, "data", "blob", {}};
    const QByteArray bytes = image.bytes();
    const QString copyPath = QuestionBaseStore::copyFileNameOf(basePath());
    // The store keeps the base and a copy of it, and both start out the same so that the
    // comparison at the end covers both.
    for (const QString& path : {basePath(), copyPath}) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), bytes.size());
    }
    {
        // The inner block closes the store before the files are read back, so anything written
        // while closing would show up too.
        auto store = openStore();
        QuestionBase base(basePath(), nullptr);
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(ReadError, base.structureLoadFromBaseRecursive(*store));
        } else {
            base.structureLoadFromBaseRecursive(*store);
            QCOMPARE(treeText(base), QString(250, u'r') + QStringLiteral("(F Q)"));
        }
    }
    for (const QString& path : {basePath(), copyPath}) {
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), bytes);
    }
}

// Folders nest as deep as the readers of the program allow, and no deeper:
// the tree is freed recursively.
void TestQuestionBaseRecords::nestingLimit()
{
    auto store = openStore();
    // Writes one folder per level, with level n at cluster n and its single child at n + 1. The
    // records have at most 102 bytes, so each stays in its own cluster. The root counts as a
    // level.
    const auto writeChain = [&](int depth) {
        // One edit spans the writes of the whole chain and is committed once at the end.
        ClusterStore::Edit edit(*store);
        for (int level = 0; level < depth; ++level) {
            QByteArray bytes = level == 0 ? rootFields("root") : QByteArray();
            if (level + 1 < depth) {
                bytes += hex("0200") + childEntry(quint32(level + 1), 1, "F");
            } else {
                bytes += hex("02ff");
            }
            store->writeStream(bytes + hex("02ff"), quint32(level));
        }
        edit.commit();
    };
    writeChain(ValueReader::MaxNesting);
    QuestionBase deepest(basePath(), nullptr);
    deepest.structureLoadFromBaseRecursive(*store);
    // The same clusters are written again with one more level: the record that had no child now
    // points to it.
    writeChain(ValueReader::MaxNesting + 1);
    QuestionBase tooDeep(basePath(), nullptr);
    QVERIFY_THROWS_EXCEPTION(ReadError, tooDeep.structureLoadFromBaseRecursive(*store));
}

// A new folder's cluster is chosen while the parent's record still fits its
// own chain. Written first, the parent's grown record would take that cluster
// and the child could only overwrite it; the child first keeps both whole.
void TestQuestionBaseRecords::writeOrder()
{
    const auto freshBase = [&] {
        auto base = std::make_unique<QuestionBase>(basePath(), nullptr);
        // The root's record just fits one cluster.
        base->setName(QString(SmallCluster - 80 - 10, u'n'));
        return base;
    };
    {
        auto store = openStore();
        auto base = freshBase();
        base->structureSaveToBase(*store);
        QCOMPARE(store->countOfClusters(), 1u);
        ExamContainer* folder = base->addNew<ExamContainer>();
        folder->setName(QStringLiteral("new"));
        // This names a free cluster without reserving it, so the next record that grows can still
        // take it.
        folder->setClusterIndex(store->freeClusterIndex());
        QCOMPARE(folder->clusterIndex(), 1u);
        // Parent first: its record now runs through cluster 1.
        base->structureSaveToBase(*store);
        QCOMPARE(store->countOfClusters(), 2u);
        // Cluster 1 is now the second of the root's chain, not the start of a record, so the
        // folder can neither be written there nor, below, be read from there.
        QVERIFY_THROWS_EXCEPTION(ArgumentOutOfRangeError, folder->structureSaveToBase(*store));
        QVERIFY_THROWS_EXCEPTION(ReadError, folder->structureLoadFromBase(*store));
    }
    // Both files have to go, so that the second half begins with a new base.
    QVERIFY(QFile::remove(basePath()));
    QVERIFY(QFile::remove(QuestionBaseStore::copyFileNameOf(basePath())));
    {
        auto store = openStore();
        auto base = freshBase();
        base->structureSaveToBase(*store);
        ExamContainer* folder = base->addNew<ExamContainer>();
        folder->setName(QStringLiteral("new"));
        folder->setClusterIndex(store->freeClusterIndex());
        // Writes the child at cluster 1 while the root still fits cluster 0; the root's grown
        // record then has to find another cluster.
        base->storeNewChild(*folder, *store);
    }
    auto store = openStore();
    QuestionBase read(basePath(), nullptr);
    read.structureLoadFromBaseRecursive(*store);
    QCOMPARE(read.nodes.count(), 1);
    QCOMPARE(read.nodes.first()->name(), QStringLiteral("new"));
    QVERIFY(read.nodes.first()->clusterIndex() != 0);
}

void TestQuestionBaseRecords::attachedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    // Pseudo-random bytes from a fixed start, so each run gets the same content. The state wraps
    // at 32 bits, which unsigned arithmetic defines, and the top byte is used because the low bits
    // of such a generator repeat after short periods.
    QByteArray varied(6 << 20, Qt::Uninitialized);
    quint32 state = 12345;
    for (char& byte : varied) {
        state = state * 1103515245 + 12345;
        byte = char(state >> 24);
    }
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short") << QByteArray("hello");
    QTest::newRow("6 MiB that do not compress") << varied;
    // The opposite case: long content whose stored blob is very small.
    QTest::newRow("3 MiB of zeros") << QByteArray(3 << 20, '\0');
}

// A file's blob is its zlib stream at level 1, written before the folder's
// record that lists it, and comes back whole after reopening.
void TestQuestionBaseRecords::attachedFiles()
{
    QFETCH(QByteArray, content);
    quint32 blobIndex = 0;
    {
        auto store = openStore(QuestionBaseLayout::DefaultClusterSize);
        QuestionBase base(basePath(), nullptr);
        base.structureSaveToBase(*store);
        ExamContainer* folder = base.addNew<ExamContainer>();
        folder->setClusterIndex(store->freeClusterIndex());
        // The folder is stored before the file asks for a cluster, for the same reason as with a
        // child node: the free index is not reserved.
        base.storeNewChild(*folder, *store);
        ExamFile* file = folder->files.add(std::make_unique<ExamFile>(examFileChangedHandler));
        file->fileName = QStringLiteral("notes.txt");
        file->fileClusterIndex = blobIndex = store->freeClusterIndex();
        folder->storeNewFile(*file, content, *store);
        // Compared with the exact compressed bytes, so a change of compression level fails here
        // even if the content would still inflate correctly.
        QCOMPARE(store->readStream(blobIndex), plainCompress(content, 1));
    }
    // Reopened with the default argument, SmallCluster, although the base was made with
    // DefaultClusterSize; the blob must come back whole all the same.
    auto store = openStore();
    QuestionBase base(basePath(), nullptr);
    base.structureLoadFromBaseRecursive(*store);
    const ExamContainer* folder = base.nodes.first()->asContainer();
    QCOMPARE(folder->files.count(), 1);
    QCOMPARE(folder->files.first()->fileName, QStringLiteral("notes.txt"));
    QCOMPARE(folder->files.first()->fileClusterIndex, blobIndex);
    QCOMPARE(folder->files.first()->dataLoadFromBase(*store), content);
}

void TestQuestionBaseRecords::damagedBlob_data()
{
    QTest::addColumn<QByteArray>("blob");
    const QByteArray whole = plainCompress(QByteArray(1000, 'a'), 1);
    QTest::newRow("missing") << QByteArray();
    // A zlib stream ends with a four-byte checksum, so with two bytes gone the compressed data is
    // still complete and just the checksum is short. It must be refused nevertheless.
    QTest::newRow("cut short") << whole.left(whole.size() - 2);
    // The first byte is 70 in hex; its low half is 0, where a zlib header has 8 for deflate.
    QTest::newRow("not zlib") << QByteArray("plain bytes");
    // One byte more than the limit. The zeros compress to a small blob, so the size of the stored
    // record gives no warning and the limit has to apply to the inflated content.
    QTest::newRow("inflates past 128 MiB")
        << plainCompress(QByteArray(ExamFile::MaxContentSize + 1, '\0'), 1);
}

void TestQuestionBaseRecords::damagedBlob()
{
    QFETCH(QByteArray, blob);
    auto store = openStore(QuestionBaseLayout::DefaultClusterSize);
    ExamFile file{FileChangedHandler()};
    file.fileClusterIndex = store->freeClusterIndex();
    // For the "missing" row nothing is written, so the index leads to a cluster without a record;
    // that too has to end in a ZlibError.
    if (!blob.isEmpty())
        store->writeStream(blob, file.fileClusterIndex);
    QVERIFY_THROWS_EXCEPTION(ZlibError, file.dataLoadFromBase(*store));
}

// Starts the tests with a QCoreApplication, without a display. The generated moc code is included
// below because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestQuestionBaseRecords)
#include "tst_questionbaserecords.moc"
