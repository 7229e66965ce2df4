/*
 * Checks that a project survives saving and loading, and that damaged, malformed or oversized data
 * is refused with the right kind of error. Expected bytes come from fixtures or from the small
 * encoder in hand, so a mistake shared by writer and reader cannot hide. The compare functions
 * walk two trees side by side, stopping at the first difference. Saving is tested against a frozen
 * folder and a file size limit, loading against lowered limits. Those limits are static members,
 * so the tests that change them hold a guard that puts the old value back.
 */
#include "Errors.h"
#include "ExamTree.h"
#include "PeakMemory.h"
#include "PlainZlib.h"
#include "TestFiles.h"
#include "ValueStream.h"

#include <QBuffer>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <functional>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A tiny encoder of our own for hand-made fixtures, independent of the
// writer under test.
namespace hand {
QByteArray byte(quint8 value)
{
    return QByteArray(1, char(value));
}
// Fixed four-byte fields such as colours carry no tag before them; the stream stores them lowest
// byte first on any machine.
QByteArray le32(quint32 value)
{
    char b[4];
    qToLittleEndian(value, b);
    return QByteArray(b, 4);
}
QByteArray le64(qint64 value)
{
    char b[8];
    qToLittleEndian(value, b);
    return QByteArray(b, 8);
}
// Copies the bit pattern through memcpy, which is the defined way to view a float as an integer.
// The values follow one another without tags, unlike single, which puts tag 15 in front.
QByteArray floats(std::initializer_list<float> values)
{
    QByteArray out;
    for (float v : values) {
        quint32 bits;
        std::memcpy(&bits, &v, 4);
        out += le32(bits);
    }
    return out;
}
// The value is one signed byte, so 2 becomes 02 02 and -1 becomes 02 ff. The counts of children,
// pages and items are written this way.
QByteArray small(qint8 value) // an integer that fits tag 2
{
    return byte(2) + byte(quint8(value));
}
// The tag is the value: 9 for true and 8 for false, with no byte after it.
QByteArray boolean(bool value)
{
    return byte(value ? 9 : 8);
}
QByteArray single(float value)
{
    return byte(15) + floats({value});
}
// The length takes one byte, so the text may have at most 255. "Exam" becomes 06 04 and its four
// letters.
QByteArray ascii(const QByteArray& text)
{
    return byte(6) + byte(quint8(text.size())) + text;
}
const QByteArray identity = floats({1, 0, 0, 0, 1, 0, 0, 0, 1});
// The fields shared by every page item, in the order compareItems checks them from type to matrix.
// The left edge can be set so that a test can tell two items apart.
QByteArray itemPart(quint8 type, float left = 0)
{
    return byte(type) + byte(0) + floats({left, 0, 10, 10}) + boolean(false) + single(1) +
           le32(0xFF000000) + single(1) + identity;
}
// What a text item adds after itemPart. The weight takes four bytes in the stream though it must
// fit into one, and it is a parameter so that a test can write one that does not fit.
QByteArray textItemTail(quint32 weight = 4)
{
    return single(24) + ascii("Arial") + byte(0) + QByteArray(3, 0) + le32(weight) + le32(0) +
           le32(4) + le32(0) + le32(0) + boolean(false) + le32(0xFF000000) + le32(0) + ascii("x");
}
// The size is given apart from the content so that a test can claim more bytes than follow, or a
// negative number.
QByteArray mediaTail(qint64 size, const QByteArray& content = {})
{
    return byte(0) + single(1) + le64(size) + content;
}
// As with mediaTail, the count is not taken from the bytes; the caller must pass the number of
// items it encoded.
QByteArray page(int items, const QByteArray& itemBytes)
{
    return le32(0xFFFFFFFF) + byte(5) + small(qint8(items)) + itemBytes;
}
// The part common to all nodes: type, name, expanded flag and a GUID of 16 zero bytes. A container
// goes on with its mixing flag, the child count and the children.
QByteArray nodePart(quint8 type, const QByteArray& name = "n")
{
    return byte(type) + ascii(name) + boolean(false) + QByteArray(16, 0);
}
// The root's fields after its children, with the given advert pages.
QByteArray rootTail(const QByteArray& advert = small(0))
{
    // Two flags and 48 bytes of question parameters put the byte that opens the properties at
    // offset 50. A row of malformedStream_data overwrites it there, so a change to this layout
    // must be carried over to that row.
    return boolean(true) + boolean(true) + QByteArray(48, 0) + byte(1) + byte(0) + advert;
}
// The smallest project that still holds a page: a root without children and one advert page.
QByteArray rootWithAdvertPage(const QByteArray& pageBytes)
{
    return nodePart(1) + boolean(false) + small(0) + rootTail(small(1) + pageBytes);
}
} // namespace hand

QString fixturePath(const QString& name)
{
    // Qt looks the file up relative to this source file among other places and gives an empty
    // string if it is not found, so the tests check that what they read is not empty.
    return QFINDTESTDATA(QStringLiteral("../fixtures/") + name);
}

// Gives the plain stream before compression, so that bytes can be compared directly.
QByteArray streamOf(const ExamProject& root)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    root.writeToStream(buffer);
    return buffer.data();
}

void readStream(ExamProject& root, const QByteArray& bytes)
{
    QBuffer buffer;
    // The data has to be set before opening, as an open QBuffer ignores setData.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    root.readFromStream(buffer);
}

// The fixed seed gives the same bytes in every run. Random bytes hardly compress, so a file keeps
// about the size of its content. The size must be a multiple of 4, because whole 32-bit words are
// filled and a remainder would stay uninitialised.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// --- comparison of every stored field ---------------------------------------

void compareItems(const PageItem& a, const PageItem& b)
{
    // Settles the exact class first. A mismatch returns here, which is what allows the plain
    // static casts further down.
    QCOMPARE(typeid(b).name(), typeid(a).name());
    QCOMPARE(b.itemType(), a.itemType());
    QCOMPARE(b.itemMode(), a.itemMode());
    QVERIFY(b.bounds() == a.bounds());
    QCOMPARE(b.framed(), a.framed());
    QCOMPARE(b.frameWidth(), a.frameWidth());
    QCOMPARE(b.frameColor(), a.frameColor());
    QCOMPARE(b.opacity(), a.opacity());
    QVERIFY(b.matrix() == a.matrix());
    // The item GUID is not stored; an item that has been read gets a new one.
    QVERIFY(b.itemGuid != a.itemGuid);
    // Separate ifs and not a chain, so an item that matches two of these casts is compared for
    // both.
    if (auto* ta = dynamic_cast<const TextItem*>(&a)) {
        auto* tb = static_cast<const TextItem*>(&b);
        QCOMPARE(tb->font().family, ta->font().family);
        QCOMPARE(tb->font().size, ta->font().size);
        QCOMPARE(tb->font().weight, ta->font().weight);
        QCOMPARE(tb->font().slant, ta->font().slant);
        QCOMPARE(tb->font().stretch, ta->font().stretch);
        QCOMPARE(tb->font().underline, ta->font().underline);
        QCOMPARE(tb->font().strikeOut, ta->font().strikeOut);
        QCOMPARE(tb->horzAlign(), ta->horzAlign());
        QCOMPARE(tb->vertAlign(), ta->vertAlign());
        QCOMPARE(tb->wordWrap(), ta->wordWrap());
        QCOMPARE(tb->fontColor(), ta->fontColor());
        QCOMPARE(tb->trimming(), ta->trimming());
        QCOMPARE(tb->text(), ta->text());
    }
    if (auto* ma = dynamic_cast<const MediaItem*>(&a)) {
        auto* mb = static_cast<const MediaItem*>(&b);
        QCOMPARE(mb->viewStyle(), ma->viewStyle());
        QCOMPARE(mb->scaleOrSpeed(), ma->scaleOrSpeed());
        QCOMPARE(mb->content(), ma->content());
        // The file id is not stored either and grows with every new item, so b has to be the one
        // made later. Callers therefore pass the original first and the copy second.
        QVERIFY(mb->fileId() > ma->fileId());
    }
    if (auto* fa = dynamic_cast<const FileItem*>(&a))
        QCOMPARE(static_cast<const FileItem*>(&b)->fileName(), fa->fileName());
}

void compareBodies(const Body& a, const Body& b)
{
    // A differing count returns here, before the loop could index past the end of b.
    QCOMPARE(b.pages.count(), a.pages.count());
    for (qsizetype p = 0; p < a.pages.count(); ++p) {
        const Page& pa = *a.pages[p];
        const Page& pb = *b.pages[p];
        QCOMPARE(pb.backColor(), pa.backColor());
        QCOMPARE(pb.pageType(), pa.pageType());
        QCOMPARE(pb.items.count(), pa.items.count());
        for (qsizetype i = 0; i < pa.items.count(); ++i) {
            compareItems(*pa.items[i], *pb.items[i]);
            // A failed QCOMPARE leaves just the function it stands in, so the caller has to ask
            // for itself whether to go on.
            if (QTest::currentTestFailed())
                return;
        }
    }
}

void compareColons(const HeaderFooter& a, const HeaderFooter& b)
{
    QCOMPARE(b.colonType(), a.colonType());
    compareItems(*a.textItem(), *b.textItem());
}

// Compares two trees from these nodes down. The fields that belong to the project alone, such as
// the parameters of a new question and the properties, are not covered, and callers check those
// themselves.
void compareNodes(const ExamNode& a, const ExamNode& b)
{
    QCOMPARE(typeid(b).name(), typeid(a).name());
    QCOMPARE(b.nodeType(), a.nodeType());
    QCOMPARE(b.name(), a.name());
    QCOMPARE(b.expanded(), a.expanded());
    QCOMPARE(b.guid(), a.guid());
    // The classes were found equal above, so b is a question whenever a is one and the pointer can
    // be used unchecked.
    if (auto* da = a.asQuestion()) {
        const Question* db = b.asQuestion();
        compareColons(*da->header(), *db->header());
        compareBodies(*da->body(), *db->body());
        compareColons(*da->footer(), *db->footer());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(db->questionType(), da->questionType());
        QCOMPARE(db->questionDifficult(), da->questionDifficult());
        QCOMPARE(db->answerType(), da->answerType());
        QCOMPARE(db->descriptionForm(), da->descriptionForm());
        QCOMPARE(db->numberOfVariants(), da->numberOfVariants());
        QCOMPARE(db->numberOfBlocks(), da->numberOfBlocks());
        QCOMPARE(db->trueAnswer(), da->trueAnswer());
        QCOMPARE(db->examinerAnswer(), da->examinerAnswer());
        QCOMPARE(db->numerator(), da->numerator());
        QCOMPARE(db->denominator(), da->denominator());
        QCOMPARE(db->wrongRightLead(), da->wrongRightLead());
        QCOMPARE(db->wrongRightLeadCoef(), da->wrongRightLeadCoef());
        QCOMPARE(db->moveable(), da->moveable());
        QCOMPARE(db->ready(), da->ready());
    }
    if (auto* ca = a.asContainer()) {
        const ExamContainer* cb = b.asContainer();
        QCOMPARE(cb->doMix(), ca->doMix());
        QCOMPARE(cb->nodes.count(), ca->nodes.count());
        for (qsizetype i = 0; i < ca->nodes.count(); ++i) {
            // A node that has been read must point to its new container, not just sit in its list.
            QCOMPARE(static_cast<const ExamContainer*>(cb->nodes[i]->parent()), cb);
            compareNodes(*ca->nodes[i], *cb->nodes[i]);
            if (QTest::currentTestFailed())
                return;
        }
    }
}

// --- a project with every stored field away from its default ----------------

void fillItem(PageItem& item, float seed)
{
    item.setItemMode(ItemMode::Complex);
    item.setBounds({seed, seed + 1, seed + 100, seed + 50});
    item.setFramed(true);
    item.setFrameWidth(seed / 4);
    item.setFrameColor(0x80000000u + quint32(seed));
    item.setOpacity(0.25f);
    item.setMatrix({0.5f, 0.25f, 0, -0.25f, 0.5f, 0, seed, -seed, 1});
}

void fillText(TextItem& item, const QString& text, float seed)
{
    fillItem(item, seed);
    item.setFont({QStringLiteral("DejaVu Serif"), 13.5f, FontWeight::Black, FontSlant::Oblique,
                  FontStretch::UltraExpanded, true, true});
    item.setHorzAlign(TextAlign::Trailing);
    item.setVertAlign(TextAlign::Leading);
    item.setWordWrap(true);
    item.setFontColor(0xFF123456);
    item.setTrimming(TextTrimming::Character);
    item.setText(text);
}

// The page owns the item. The reference is returned so that a caller can set what the shared part
// does not know, such as a file name.
template <typename T> T& addMedia(Page& page, const QByteArray& content, float seed)
{
    T* item = page.items.add(std::make_unique<T>());
    fillItem(*item, seed);
    item->setViewStyle(ViewStyle::SameHeight);
    item->setScaleOrSpeed(0.75f);
    item->setContent(content);
    return *item;
}

// Puts one item of each class on the page, with a seed of its own. The audio item has no content,
// which covers a size of zero in the middle of a page.
void fillPage(Page& page)
{
    page.setBackColor(0xFF00FF00);
    page.setPageType(PageType::SingleVideo);
    fillItem(*page.items.add(std::make_unique<PageItem>()), 1);
    fillText(*page.items.add(std::make_unique<TextItem>()), QStringLiteral("Ünïcödé ✓ text"), 2);
    addMedia<ImageItem>(page, randomBytes(100000), 3); // streamed past the buffer
    addMedia<AudioItem>(page, QByteArray(), 4);
    addMedia<VideoItem>(page, "video", 5);
    addMedia<FileItem>(page, "notes", 6).setFileName(QStringLiteral("notes.txt"));
}

std::unique_ptr<ExamProject> richProject()
{
    auto root = std::make_unique<ExamProject>(true);
    root->setName(QStringLiteral("Итоговый экзамен 2024"));
    root->setExpanded(true);
    root->setDoMix(true);
    root->setSubjectInternalNumbering(false);
    root->setAutoShowExamResult(false);
    root->defaultQuestionParams = {QuestionType::Matching,
                                   QuestionDifficulty::Difficult,
                                   AnswerType::Digit,
                                   DescriptionForm::Vertical,
                                   7,
                                   2,
                                   0.5,
                                   3.0,
                                   true,
                                   2.5,
                                   false};
    auto& values = root->examProperties()->values;
    // An empty string inside the list has to come back as an entry of its own and must not shorten
    // the list. The second property has no strings whatever.
    values.add(std::make_unique<ExamProperty>(QStringLiteral("Group")))->strings = {
        QStringLiteral("A"), QString(), QStringLiteral("C, D")};
    values.add(std::make_unique<ExamProperty>(QStringLiteral("Name")));
    fillPage(*root->examAdvert()->pages.add(std::make_unique<Page>()));
    // An untouched page beside a filled one shows that default values are written and read as
    // well.
    root->examAdvert()->pages.add(std::make_unique<Page>());

    auto* subject = root->addNew<ExamContainer>();
    subject->setName(QStringLiteral("Subject"));
    subject->setDoMix(true);
    auto* question = subject->addNew<Question>();
    question->setName(QStringLiteral("1"));
    question->setExpanded(true);
    // Three variants in two blocks, which fits the six characters of the true answer below.
    question->storeRaw(QuestionType::Choice, QuestionDifficulty::VeryDifficult,
                       AnswerType::Alphabet, DescriptionForm::Horizontal, 3, 2);
    question->storeRawAnswers(QStringLiteral("A  B C"), QStringLiteral("AB"));
    question->storeRawScoring(-1.0, 0.0, 6.5); // readers and writers take them as they are
    question->setWrongRightLead(true);
    question->setMoveable(false);
    question->setReady(true);
    fillText(*question->header()->textItem(), QStringLiteral("Header"), 7);
    fillText(*question->footer()->textItem(), QStringLiteral("Footer"), 8);
    fillPage(*question->body()->pages.add(std::make_unique<Page>()));
    question->body()->pages.add(std::make_unique<Page>());
    // A question with default values, a subject without children and a plain node complete the
    // kinds of node a root can hold.
    subject->addNew<Question>();
    root->addNew<ExamContainer>();
    root->append(std::make_unique<ExamNode>(true));
    return root;
}

// Makes a folder refuse new entries, also for root; undone on destruction.
class FrozenFolder
{
public:
    explicit FrozenFolder(const QString& path) : m_path(path)
    {
        // Taking away the write permission is enough for an ordinary user, but root is not bound
        // by it and needs the immutable flag below. The permissions change first because an
        // immutable folder would refuse the change.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        if (geteuid() != 0)
            return;
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        // Reads the flags, adds the immutable one to those already set and writes them back. The
        // result is true just when both calls succeed, which some file systems do not allow.
        m_frozen = m_fd >= 0 && ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                   (flags |= FS_IMMUTABLE_FL, ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0);
    }
    ~FrozenFolder()
    {
        if (m_frozen) {
            int flags = 0;
            // Reads the flags afresh and clears a single bit, so that other flags of the folder
            // are kept.
            ioctl(m_fd, FS_IOC_GETFLAGS, &flags);
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
        }
        if (m_fd >= 0)
            ::close(m_fd);
        // Comes after the flag is cleared, since an immutable folder refuses new permissions. With
        // write access back, the temporary folder can be removed with its files.
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Ask this before relying on the folder: for root it is false if the flag could not be set,
    // and files could then still be created.
    bool works() const { return geteuid() != 0 || m_frozen; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_frozen = false;
};

} // namespace

class TestProjectStream : public QObject
{
    Q_OBJECT
private slots:
    void emptyProjectLayout();
    void oneQuestionFixture();
    void emptyMediaWritesZeroSize();
    void unknownTypeBytes();
    void everyStoredFieldRoundTrips();
    void truncatedStreamIsReadError();
    void truncatedFileIsZlibError();
    void damagedFile_data();
    void damagedFile();
    void highlyCompressedMedia();
    void malformedStream_data();
    void malformedStream();
    void missingFileChangesNothing();
    void failedSaveKeepsEarlierFile_data();
    void failedSaveKeepsEarlierFile();
    void nestingDepthOnSave_data();
    void nestingDepthOnSave();
    void mediaSizeLimit_data();
    void mediaSizeLimit();
    void inflateBudget_data();
    void inflateBudget();
    void textWithinBudgetInMemory_data();
    void textWithinBudgetInMemory();
};

void TestProjectStream::emptyProjectLayout()
{
    ExamProject root(false);
    root.setName(QStringLiteral("Exam"));
    root.setGuid(QUuid(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}")));
    // The GUID shows the mixed byte order: its first three groups are stored lowest byte first, so
    // 00112233 becomes 33221100, while the last eight bytes stay in reading order.
    const QByteArray expected = QByteArray::fromHex("01"
                                                    "06044578616d"                     // name
                                                    "08"                               // expanded
                                                    "33221100554477668899aabbccddeeff" // GUID
                                                    "08"                               // mixing
                                                    "0200"                             // children
                                                    "0909" // numbering, auto result
                                                    // the parameters of a new question
                                                    "0000000005010000"
                                                    "000000000000f03f"
                                                    "000000000000f03f"
                                                    "0000000000000000"
                                                    "0000000000001040"
                                                    "0100000000000000"
                                                    "0100"   // properties
                                                    "0200"); // advert pages
    // Both sides are turned into spaced hex so that a mismatch can be read in the test log.
    QCOMPARE(streamOf(root).toHex(' '), expected.toHex(' '));

    ExamProject read(true);
    readStream(read, expected);
    compareNodes(root, read);
    // Checked here because compareNodes stops at the fields of a container.
    QVERIFY(read.defaultQuestionParams == root.defaultQuestionParams);
    QVERIFY(read.subjectInternalNumbering() && read.autoShowExamResult());
}

void TestProjectStream::oneQuestionFixture()
{
    // The fixture comes in two forms: the plain stream and the compressed project file made from
    // it. The first is what the writer has to reproduce after the second has been loaded.
    const QByteArray stream = readFile(fixturePath("project-one-question.stream"));
    QVERIFY(!stream.isEmpty());
    ExamProject root(false);
    QVERIFY(root.loadFromFile(fixturePath("project-one-question.tqproj")));

    QCOMPARE(root.name(), QStringLiteral("Exam"));
    QCOMPARE(root.guid(), QUuid(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}")));
    QVERIFY(!root.subjectInternalNumbering());
    QVERIFY(root.autoShowExamResult());
    const DefaultQuestionParams params{QuestionType::Matching,
                                       QuestionDifficulty::VeryDifficult,
                                       AnswerType::Digit,
                                       DescriptionForm::Vertical,
                                       6,
                                       3,
                                       0.5,
                                       2.0,
                                       true,
                                       5.0,
                                       false};
    QVERIFY(root.defaultQuestionParams == params);
    QCOMPARE(root.examProperties()->values.count(), 2);
    QCOMPARE(root.examProperties()->values[0]->name, QStringLiteral("Group"));
    QCOMPARE(root.examProperties()->values[0]->strings, QStringList({"A", "B"}));
    QVERIFY(root.examProperties()->values[1]->strings.isEmpty());
    QCOMPARE(root.examAdvert()->pages.count(), 0);

    QCOMPARE(root.nodes.count(), 1);
    const ExamContainer* subject = root.nodes[0]->asContainer();
    QVERIFY(subject);
    QCOMPARE(subject->name(), QStringLiteral("Физика"));
    QVERIFY(subject->expanded() && subject->doMix());
    QCOMPARE(subject->nodes.count(), 1);
    const Question* question = subject->nodes[0]->asQuestion();
    QVERIFY(question);
    QCOMPARE(question->guid(), QUuid(QStringLiteral("{22222222-3333-4444-5555-666666666666}")));
    QCOMPARE(question->questionType(), QuestionType::Choice);
    QCOMPARE(question->questionDifficult(), QuestionDifficulty::Moderate);
    QCOMPARE(question->answerType(), AnswerType::Alphabet);
    QCOMPARE(question->descriptionForm(), DescriptionForm::Horizontal);
    QCOMPARE(question->numberOfVariants(), 4);
    QCOMPARE(question->trueAnswer(), QStringLiteral("  C "));
    QCOMPARE(question->examinerAnswer(), QString());
    QCOMPARE(question->numerator(), 2.0);
    QCOMPARE(question->wrongRightLeadCoef(), 3.0);
    QVERIFY(question->wrongRightLead() && !question->moveable() && question->ready());

    const TextItem* header = question->header()->textItem();
    QCOMPARE(question->header()->colonType(), HeaderFooterKind::Header);
    QCOMPARE(header->text(), QStringLiteral("Header"));
    const Font headerFont{QStringLiteral("Segoe UI"),
                          24.0f,
                          FontWeight::Bold,
                          FontSlant::Italic,
                          FontStretch::Regular,
                          true,
                          false};
    QVERIFY(header->font() == headerFont);
    QCOMPARE(header->horzAlign(), TextAlign::Leading);
    QCOMPARE(header->trimming(), TextTrimming::Word);
    QCOMPARE(header->fontColor(), 0xFF112233u);
    QVERIFY(header->wordWrap());
    QCOMPARE(question->footer()->colonType(), HeaderFooterKind::Footer);
    QCOMPARE(question->footer()->textItem()->text(), QStringLiteral("Footer"));

    QCOMPARE(question->body()->pages.count(), 1);
    const Page* page = question->body()->pages[0];
    QCOMPARE(page->pageType(), PageType::Complex);
    QCOMPARE(page->items.count(), 2);
    const auto* text = dynamic_cast<const TextItem*>(page->items[0]);
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("Sum 2+2?"));
    const Font textFont{QStringLiteral("Liberation Sans"),
                        18.0f,
                        FontWeight::Medium,
                        FontSlant::Oblique,
                        FontStretch::Expanded,
                        false,
                        true};
    QVERIFY(text->font() == textFont);
    QCOMPARE(text->horzAlign(), TextAlign::Trailing);
    QCOMPARE(text->vertAlign(), TextAlign::Leading);
    const auto* image = dynamic_cast<const ImageItem*>(page->items[1]);
    QVERIFY(image);
    // The parentheses around the braces are needed, as the preprocessor would otherwise take the
    // commas for argument separators.
    QVERIFY(image->bounds() == (RectF{10, 60, 310, 260}));
    QVERIFY(image->framed());
    QCOMPARE(image->frameWidth(), 2.0f);
    QCOMPARE(image->frameColor(), 0xFF0000FFu);
    QCOMPARE(image->opacity(), 0.5f);
    QVERIFY(image->matrix() == (Matrix{2, 0, 0, 0, 2, 0, 5, 6, 1}));
    QCOMPARE(image->viewStyle(), ViewStyle::Fit);
    QCOMPARE(image->scaleOrSpeed(), 1.5f);
    QCOMPARE(image->content(), QByteArray::fromHex("89504e470d0a1a0a"));

    // Written back, the same bytes; saved, one zlib stream at the fastest level.
    QCOMPARE(streamOf(root).toHex(' '), stream.toHex(' '));
    const QTemporaryDir dir;
    const QString path = dir.filePath("saved.tqproj");
    root.saveToFile(path);
    const QByteArray saved = readFile(path);
    QCOMPARE(saved.left(2).toHex(), QByteArray("7801"));
    // Unpacks with plainInflate and not with the project's own loader, so the file is checked
    // independently of the code that will read it.
    QCOMPARE(plainInflate(saved, stream.size()), stream);
    // Saving to memory and saving to a file have to give the same bytes.
    QCOMPARE(root.saveToStreamZip(), saved);

    ExamProject fromMemory(false);
    fromMemory.loadFromStreamZip(saved);
    compareNodes(root, fromMemory);
}

void TestProjectStream::emptyMediaWritesZeroSize()
{
    AudioItem item;
    QByteArray bytes;
    ValueWriter writer(bytes);
    item.writeTo(writer);
    // The size field is written even without content: eight zero bytes, and the item ends there. A
    // reader can therefore expect the field on every media item.
    QCOMPARE(bytes.toHex(' '), (hand::byte(3) + hand::byte(0) + hand::floats({0, 0, 0, 0}) +
                                hand::boolean(false) + hand::single(1) + hand::le32(0xFF000000) +
                                hand::single(1) + hand::identity + hand::mediaTail(0))
                                   .toHex(' '));
}

void TestProjectStream::unknownTypeBytes()
{
    // A page item of type 9 reads as a plain item, and the next one still reads.
    const QByteArray pageBytes =
        hand::page(2, hand::itemPart(9, 3) + hand::itemPart(2, 4) + hand::mediaTail(2, "ab"));
    // A node of type 7 reads only the node part.
    const QByteArray stream = hand::nodePart(1) + hand::boolean(false) + hand::small(2) +
                              hand::nodePart(7, "odd") + hand::nodePart(1, "next") +
                              hand::boolean(false) + hand::small(0) +
                              hand::rootTail(hand::small(1) + pageBytes);
    // An unknown type carries no bytes beyond the common part. The reader takes just that part, so
    // the node or item after it begins at the right place.
    ExamProject root(false);
    readStream(root, stream);

    QCOMPARE(root.nodes.count(), 2);
    QCOMPARE(typeid(*root.nodes[0]).name(), typeid(ExamNode).name());
    // The unknown byte is not kept: the node reports None instead of 7, and so does the item of
    // type 9 below.
    QCOMPARE(root.nodes[0]->nodeType(), ExamNodeType::None);
    QCOMPARE(root.nodes[0]->name(), QStringLiteral("odd"));
    QCOMPARE(root.nodes[1]->name(), QStringLiteral("next"));
    const Page* page = root.examAdvert()->pages[0];
    QCOMPARE(page->items.count(), 2);
    QCOMPARE(typeid(*page->items[0]).name(), typeid(PageItem).name());
    QCOMPARE(page->items[0]->itemType(), ItemType::None);
    QCOMPARE(page->items[0]->bounds().left, 3.0f);
    QCOMPARE(page->items[1]->itemType(), ItemType::Image);
    QCOMPARE(static_cast<const MediaItem*>(page->items[1])->content(), QByteArray("ab"));
}

void TestProjectStream::everyStoredFieldRoundTrips()
{
    const auto original = richProject();
    ExamProject read(false);
    // Goes through compression and back in memory, so the reader also meets content longer than
    // its buffer.
    read.loadFromStreamZip(original->saveToStreamZip());

    compareNodes(*original, read);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(read.subjectInternalNumbering(), false);
    QCOMPARE(read.autoShowExamResult(), false);
    QVERIFY(read.defaultQuestionParams == original->defaultQuestionParams);
    QCOMPARE(read.examProperties()->values.count(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        QCOMPARE(read.examProperties()->values[i]->name,
                 original->examProperties()->values[i]->name);
        QCOMPARE(read.examProperties()->values[i]->strings,
                 original->examProperties()->values[i]->strings);
    }
    compareBodies(*original->examAdvert(), *read.examAdvert());
}

void TestProjectStream::truncatedStreamIsReadError()
{
    const QByteArray stream = readFile(fixturePath("project-one-question.stream"));
    QVERIFY(!stream.isEmpty());
    // Cuts the stream after every possible number of bytes, from none to one short of the end. No
    // field is optional, so each cut has to raise ReadError; an exception of another type would
    // escape and fail the test.
    for (qsizetype size = 0; size < stream.size(); ++size) {
        ExamProject root(false);
        try {
            readStream(root, stream.left(size));
            QFAIL(qPrintable(QStringLiteral("%1 bytes read without error").arg(size)));
        } catch (const ReadError&) {
        }
    }
}

void TestProjectStream::truncatedFileIsZlibError()
{
    const QByteArray file = readFile(fixturePath("project-one-question.tqproj"));
    QVERIFY(!file.isEmpty());
    for (qsizetype size = 0; size < file.size(); ++size) {
        ExamProject root(false);
        root.setName(QStringLiteral("before"));
        // Even when just the closing check sum is cut and the project itself is complete, the load
        // must fail and leave the name as it was. Loaded values may thus not reach the root before
        // the whole file has been verified.
        QVERIFY_THROWS_EXCEPTION(ZlibError, root.loadFromStreamZip(file.left(size)));
        QCOMPARE(root.name(), QStringLiteral("before"));
    }
}

void TestProjectStream::damagedFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = readFile(fixturePath("project-one-question.tqproj"));
    // XOR with a value other than zero is sure to change the byte, whatever the fixture holds
    // there.
    auto flipped = [&](qsizetype at) {
        QByteArray bytes = good;
        bytes[at] = char(bytes[at] ^ 0x5a);
        return bytes;
    };
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not zlib") << QByteArray("just some text, not compressed");
    // Offset 0 lies in the two-byte zlib header, offset 2 is the first byte of the deflate data,
    // and the last byte belongs to the check sum that ends a zlib stream.
    QTest::newRow("bad header") << flipped(0);
    QTest::newRow("bad deflate data") << flipped(2);
    QTest::newRow("bad check sum") << flipped(good.size() - 1);
    // The root is whole long before the check sum: it is checked all the same.
    using namespace hand;
    // The 200000 zero bytes stand between the end of the root and the check sum, so a reader that
    // stopped once the root was complete would miss the damage.
    QByteArray trailing = plainCompress(
        nodePart(1) + boolean(false) + small(0) + rootTail() + QByteArray(200000, 0), 9);
    trailing[trailing.size() - 1] = char(trailing.back() ^ 0x5a);
    QTest::newRow("bad check sum after trailing bytes") << trailing;
}

void TestProjectStream::damagedFile()
{
    QFETCH(QByteArray, bytes);
    const QTemporaryDir dir;
    const QString path = dir.filePath("damaged.tqproj");
    writeFile(path, bytes);
    ExamProject root(false);
    try {
        root.loadFromFile(path);
        QFAIL("loaded");
    } catch (const ZlibError& error) {
        QVERIFY(error.message().startsWith(QStringLiteral("Zlib error")));
    }
    // A failed load leaves no half-read children behind.
    QCOMPARE(root.nodes.count(), 0);
}

// Content that deflate shrinks at its highest ratio: the bound on lengths
// must still admit it, and a cut anywhere in the file is the decompressor's
// error, whether it falls before the content, inside it or after it.
void TestProjectStream::highlyCompressedMedia()
{
    using namespace hand;
    // Deflate reaches a ratio of about 1000 to 1 at best, so these 4 MiB of zeros shrink to
    // roughly four thousand bytes. A check that compares a declared length with the size of the
    // file has to allow for that.
    const QByteArray content(4 << 20, '\0');
    const QByteArray file = plainCompress(
        rootWithAdvertPage(page(1, itemPart(2) + mediaTail(content.size(), content))), 9);
    const QTemporaryDir dir;
    const QString path = dir.filePath("zeros.tqproj");
    writeFile(path, file);
    ExamProject fromBuffer(false);
    fromBuffer.loadFromStreamZip(file);
    ExamProject fromFile(false);
    QVERIFY(fromFile.loadFromFile(path));
    for (const ExamProject* root : {&fromBuffer, &fromFile}) {
        QCOMPARE(root->examAdvert()->pages.count(), 1);
        const auto* image = dynamic_cast<const ImageItem*>(root->examAdvert()->pages[0]->items[0]);
        QVERIFY(image);
        QCOMPARE(image->content(), content);
    }

    // Steps of 61 bytes keep the number of loads small while the cuts still fall in front of the
    // content, inside it and behind it.
    for (qsizetype size = 0; size < file.size(); size += 61) {
        ExamProject root(false);
        QVERIFY_THROWS_EXCEPTION(ZlibError, root.loadFromStreamZip(file.left(size)));
    }
}

void TestProjectStream::malformedStream_data()
{
    using namespace hand;
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("valid");

    // Containers nested below the root, each holding the next.
    auto nested = [](int depth) {
        QByteArray out;
        for (int i = 0; i < depth; ++i)
            out += nodePart(1) + boolean(false) + small(1);
        // A container's bytes end with its children.
        return out + nodePart(1) + boolean(false) + small(0);
    };
    const int limit = ValueReader::MaxNesting;
    // limit - 1 containers and the innermost one make exactly the number allowed. The tail is
    // added once, since the root alone has fields after its children.
    QTest::newRow("nesting at the limit") << nested(limit - 1) + rootTail() << true;
    QTest::newRow("nesting past the limit") << nested(limit) + rootTail() << false;
    // Tag 4 is followed by a four-byte integer. Over two thousand million children are declared
    // and none of them follows, so the reader must not reserve room on the strength of the count.
    QTest::newRow("child count past the data")
        << nodePart(1) + boolean(false) + byte(4) + le32(0x7fffffff) + rootTail() << false;
    QTest::newRow("negative page count")
        << nodePart(1) + boolean(false) + small(0) + rootTail(small(-1)) << false;
    // The page is spelled out here with its colour, type and count, because the item count is the
    // point of the row.
    QTest::newRow("negative item count")
        << rootWithAdvertPage(le32(0) + byte(0) + small(-3)) << false;
    QTest::newRow("content size past the data")
        << rootWithAdvertPage(page(1, itemPart(2) + mediaTail(0x7fffffffffffffff, "abc"))) << false;
    QTest::newRow("negative content size")
        << rootWithAdvertPage(page(1, itemPart(2) + mediaTail(-1, "abc"))) << false;
    // 0x100 has its low byte at zero, so a reader that cut the value down to a byte would accept
    // it unnoticed.
    QTest::newRow("font weight outside a byte")
        << rootWithAdvertPage(page(1, itemPart(1) + textItemTail(0x100))) << false;
    // Offset 50 in the root's tail is the byte that says a list of properties follows; see
    // rootTail for the count.
    QTest::newRow("properties without a list")
        << nodePart(1) + boolean(false) + small(0) + rootTail().replace(50, 1, byte(2)) << false;
}

void TestProjectStream::malformedStream()
{
    QFETCH(QByteArray, stream);
    QFETCH(bool, valid);
    ExamProject root(false);
    // A valid row passes if the read raises nothing, as an exception would leave the slot and fail
    // it.
    if (valid) {
        readStream(root, stream);
        return;
    }
    QVERIFY_THROWS_EXCEPTION(ReadError, readStream(root, stream));
}

void TestProjectStream::missingFileChangesNothing()
{
    const QTemporaryDir dir;
    ExamProject root(false);
    root.setName(QStringLiteral("kept"));
    root.addNew<ExamContainer>();
    // A file that does not exist is reported by the return value and not by an exception, and the
    // tree in memory stays as it was.
    QVERIFY(!root.loadFromFile(dir.filePath("absent.tqproj")));
    QCOMPARE(root.name(), QStringLiteral("kept"));
    QCOMPARE(root.nodes.count(), 1);
}

void TestProjectStream::failedSaveKeepsEarlierFile_data()
{
    QTest::addColumn<int>("fileSizeLimit"); // -1: the folder refuses new files
    // What the message must name: a write that stops part way leaves Qt
    // without a reason of its own ("Unknown error").
    QTest::addColumn<QString>("reason");
    const QString full = QStringLiteral("disk is full");
    QTest::newRow("unwritable folder") << -1 << QString();
    QTest::newRow("no byte can be written") << 0 << full;
    QTest::newRow("fails after 1 byte") << 1 << full;
    QTest::newRow("fails after 4 KiB") << 4096 << full;
    // Just under the 262144 bytes of the image, so the fault comes when nearly everything has been
    // written.
    QTest::newRow("fails near the end") << 260000 << full;
}

void TestProjectStream::failedSaveKeepsEarlierFile()
{
    QFETCH(int, fileSizeLimit);
    QFETCH(QString, reason);
    const QTemporaryDir dir;
    const QString path = dir.filePath("exam.tqproj");
    const QByteArray earlier = readFile(fixturePath("project-one-question.tqproj"));
    writeFile(path, earlier);

    ExamProject project(true);
    Page* page = project.examAdvert()->pages.add(std::make_unique<Page>());
    // Random content does not shrink, so the file is sure to grow past the largest limit in the
    // table.
    page->items.add(std::make_unique<ImageItem>())->setContent(randomBytes(256 * 1024));
    {
        // The faults last as long as this block. They have to be gone before the files are
        // compared and before the save is tried again. Pointers are used because a row needs one
        // of the two and not both.
        std::unique_ptr<FrozenFolder> frozen;
        std::unique_ptr<FileSizeLimit> limit;
        if (fileSizeLimit < 0) {
            frozen = std::make_unique<FrozenFolder>(dir.path());
            if (!frozen->works())
                QSKIP("this file system cannot make a folder refuse root");
        } else {
            limit = std::make_unique<FileSizeLimit>(rlim_t(fileSizeLimit));
        }
        try {
            project.saveToFile(path);
            QFAIL("the save did not fail");
        } catch (const FileError& error) {
            QVERIFY2(!error.message().contains(QLatin1String("Unknown error")),
                     qPrintable(error.message()));
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        }
    }
    // The old file is intact byte for byte, and it is the one entry in the folder. Hidden files
    // are listed too, so that a leftover temporary file with a leading dot would be noticed.
    QCOMPARE(readFile(path), earlier);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("exam.tqproj")});

    // Once the fault is gone the same save replaces the file.
    project.saveToFile(path);
    ExamProject read(false);
    QVERIFY(read.loadFromFile(path));
    QCOMPARE(read.guid(), project.guid());
}

void TestProjectStream::nestingDepthOnSave_data()
{
    // Containers in a chain below the root; the root holds the first level.
    QTest::addColumn<int>("containers");
    QTest::addColumn<bool>("saved");
    const int limit = ValueReader::MaxNesting;
    // The root counts as a level of its own: limit - 1 containers below it make exactly the depth
    // that the reader takes.
    QTest::newRow("at the reader's limit") << limit - 1 << true;
    QTest::newRow("one level past it") << limit << false;
    QTest::newRow("far past it") << 4 * limit << false;
}

// The writer must not make a file that the reader refuses to open.
void TestProjectStream::nestingDepthOnSave()
{
    QFETCH(int, containers);
    QFETCH(bool, saved);
    const QTemporaryDir dir;
    const QString path = dir.filePath("exam.tqproj");
    const QByteArray earlier = readFile(fixturePath("project-one-question.tqproj"));
    writeFile(path, earlier);

    ExamProject project(true);
    // Starts at the root and moves down with every new container, so zero containers would name
    // the root itself.
    ExamContainer* deepest = &project;
    for (int i = 0; i < containers; ++i)
        deepest = deepest->addNew<ExamContainer>();
    deepest->setName(QStringLiteral("deepest"));

    if (!saved) {
        // The refusal has to come before the existing file is replaced, and no temporary file may
        // stay behind.
        QVERIFY_THROWS_EXCEPTION(FileError, project.saveToFile(path));
        QCOMPARE(readFile(path), earlier);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("exam.tqproj")});
        // Saving to memory keeps to the same depth, so it cannot serve as a way round the check.
        QVERIFY_THROWS_EXCEPTION(FileError, project.saveToStreamZip());
        return;
    }
    project.saveToFile(path);
    ExamProject read(false);
    QVERIFY(read.loadFromFile(path));
    // Walks down the chain and expects a single child at each level. The name at the bottom proves
    // that the whole depth came back.
    const ExamContainer* node = &read;
    for (int i = 0; i < containers; ++i) {
        QCOMPARE(node->nodes.count(), 1);
        node = node->nodes[0]->asContainer();
        QVERIFY(node);
    }
    QCOMPARE(node->name(), QStringLiteral("deepest"));
}

void TestProjectStream::mediaSizeLimit_data()
{
    QTest::addColumn<qint64>("claimed");
    QTest::addColumn<qint64>("present"); // content bytes the stream really holds
    QTest::addColumn<bool>("valid");
    // Limit is lowered to Small for the test; the zeros inflate from a few
    // hundred bytes, the way a hostile file claims far more than it is.
    constexpr qint64 small = 64 * 1024;
    QTest::newRow("at the limit") << small << small << true;
    QTest::newRow("one byte past, all present") << small + 1 << small + 1 << false;
    QTest::newRow("far past, all present") << 16 * small << 16 * small << false;
    // The shift is done in 64 bits, as 3 << 30 does not fit into an int. The bytes are mostly
    // absent, and the refusal must still be a ReadError about the size and not the error of a
    // stream that ends early.
    QTest::newRow("3 GiB claimed") << (qint64(3) << 30) << small << false;
}

// A media item larger than the program takes is refused when its size is
// read, not after its bytes have been inflated into memory.
void TestProjectStream::mediaSizeLimit()
{
    QFETCH(qint64, claimed);
    QFETCH(qint64, present);
    QFETCH(bool, valid);
    using namespace hand;
    const qint64 realLimit = MediaItem::contentSizeLimit;
    // The same number as the constant in the data function; the two have to be changed together.
    MediaItem::contentSizeLimit = 64 * 1024;
    // The limit is static and shared by all media items. The guard restores it even when a failed
    // check leaves the slot early, so later tests see the real value.
    const auto restore = qScopeGuard([&] { MediaItem::contentSizeLimit = realLimit; });

    const QByteArray content(present, '\0');
    const QByteArray file =
        plainCompress(rootWithAdvertPage(page(1, itemPart(2) + mediaTail(claimed, content))), 9);
    const QTemporaryDir dir;
    const QString path = dir.filePath("media.tqproj");
    writeFile(path, file);

    ExamProject fromBuffer(false);
    ExamProject fromFile(false);
    if (!valid) {
        QVERIFY_THROWS_EXCEPTION(ReadError, fromBuffer.loadFromStreamZip(file));
        QVERIFY_THROWS_EXCEPTION(ReadError, fromFile.loadFromFile(path));
        return;
    }
    fromBuffer.loadFromStreamZip(file);
    QVERIFY(fromFile.loadFromFile(path));
    for (const ExamProject* root : {&fromBuffer, &fromFile}) {
        const auto* image = dynamic_cast<const ImageItem*>(root->examAdvert()->pages[0]->items[0]);
        QVERIFY(image);
        QCOMPARE(image->content(), content);
    }
}

// Lowers the budget of project loads until the returned guard goes.
[[nodiscard]] auto lowerInflateBudget(qint64 budget)
{
    const qint64 real = std::exchange(ExamProject::inflateBudget, budget);
    return qScopeGuard([real] { ExamProject::inflateBudget = real; });
}

void TestProjectStream::inflateBudget_data()
{
    QTest::addColumn<QList<qint64>>("sizes"); // declared by the media items
    QTest::addColumn<bool>("present");        // whether their bytes follow
    QTest::addColumn<bool>("valid");
    // The budget is lowered to 1 MiB for the test; each item alone is within
    // the content limit, and the zeros inflate from a few kilobytes.
    constexpr qint64 KiB = 1024;
    // 300 and 300 KiB make 600, which is below 1024. In the next row 600 and 600 make 1200.
    QTest::newRow("within it together") << QList<qint64>{300 * KiB, 300 * KiB} << true << true;
    QTest::newRow("past it together") << QList<qint64>{600 * KiB, 600 * KiB} << true << false;
    // Twelve items of 100 KiB: the first ten come to 1000 KiB and still fit, and the eleventh goes
    // past 1024. The round brackets make a list of twelve equal values, where braces would make a
    // list of two.
    QTest::newRow("many small past it") << QList<qint64>(12, 100 * KiB) << true << false;
    // Refused from the declared size alone, before a byte of it is read.
    QTest::newRow("declared past it, nothing behind")
        << QList<qint64>{64 * 1024 * KiB} << false << false;
}

// A small file whose items together unpack to more than the budget is
// refused with a read error, however small each item is.
void TestProjectStream::inflateBudget()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(bool, present);
    QFETCH(bool, valid);
    using namespace hand;
    const auto restore = lowerInflateBudget(qint64(1) << 20);

    QByteArray items;
    // Each size is written as declared, with as many zeros behind it or with nothing, depending on
    // the row.
    for (const qint64 size : sizes)
        items += itemPart(2) + mediaTail(size, present ? QByteArray(size, '\0') : QByteArray());
    const QByteArray file = plainCompress(rootWithAdvertPage(page(int(sizes.size()), items)), 9);
    const QTemporaryDir dir;
    const QString path = dir.filePath("media.tqproj");
    writeFile(path, file);

    ExamProject fromBuffer(false);
    ExamProject fromFile(false);
    // Loading from memory and from a file have to agree, so both run through the same checks.
    const std::function<void()> loads[] = {[&] { fromBuffer.loadFromStreamZip(file); },
                                           [&] { fromFile.loadFromFile(path); }};
    for (const auto& load : loads) {
        if (valid) {
            load();
            continue;
        }
        try {
            load();
            QFAIL("the project was not refused");
        } catch (const ReadError& error) {
            // The text names the limit in force, so it shows the lowered budget of 1 MiB. That
            // also tells this refusal apart from other read errors.
            QCOMPARE(error.message(), QStringLiteral("The project unpacks to more than 1 MiB."));
        }
    }
    if (valid)
        QCOMPARE(fromFile.examAdvert()->pages[0]->items.count(), sizes.size());
}

namespace {

// What the child process reports about one load. If the child could not be started or said
// nothing, the outcome tells so and the growth stays 0.
struct ChildLoad
{
    QString outcome; // the error's text, or "loaded" and the root's name size
    qint64 memoryGrowth = 0;
};

// Loads the file in a child process, so that its peak memory is the load's
// own and not that of an earlier test.
ChildLoad loadInChild(const QString& path)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {QStringLiteral("no pipe")};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // Taken after the fork and before the load, so memory that the process already had is left
        // out of the result.
        const qint64 before = peakMemoryBytes();
        QString outcome;
        try {
            ExamProject root(false);
            root.loadFromFile(path);
            outcome = QStringLiteral("loaded %1").arg(root.name().size());
        } catch (const Exception& error) {
            outcome = error.message();
        }
        // The project is already destroyed here, but a peak does not fall when memory is freed, so
        // the highest point of the load still shows.
        const qint64 growth = peakMemoryBytes() - before;
        const QByteArray report = QByteArray::number(growth) + ' ' + outcome.toUtf8();
        // The report is a number, a blank and the outcome, for example "25165824 loaded 12582912".
        // The child then leaves through _exit, which skips the clean-up of the test program it was
        // copied from.
        const bool sent = ::write(channel[1], report.constData(), size_t(report.size())) ==
                          ssize_t(report.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[256];
    // Reads until the pipe reports its end, which it does once no process holds the writing side.
    // That is why the parent closed its own copy first. Reading comes before waiting, so a child
    // with a long report could not get stuck on a full pipe.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, got);
    ::close(channel[0]);
    // After a failed fork the value is -1, which waitpid would take to mean whatever child there
    // is. The report is then empty and the blank is not found.
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    // The first blank ends the number; the outcome may contain more of them and is kept whole.
    const qsizetype blank = report.indexOf(' ');
    if (blank < 0)
        return {QStringLiteral("the child reported nothing")};
    return {QString::fromUtf8(report.mid(blank + 1)), report.left(blank).toLongLong()};
}

} // namespace

void TestProjectStream::textWithinBudgetInMemory_data()
{
    QTest::addColumn<quint8>("tag");
    QTest::addColumn<qint64>("units"); // UTF-16 code units the text reads as
    QTest::addColumn<bool>("valid");
    // The budget is lowered to 32 MiB. A single-byte or UTF-8 text takes two
    // bytes in memory for each of its bytes, a UTF-16 text its bytes: the
    // texts within it take 24 MiB, those past it 36 MiB.
    constexpr qint64 Mi = 1 << 20;
    // The tags 12, 20 and 18 stand for single-byte, UTF-8 and UTF-16 text, each with a four-byte
    // length. 12 Mi units of two bytes make 24 MiB, below the budget of 32, and 18 Mi make 36,
    // above it.
    QTest::newRow("single-byte within") << quint8(12) << 12 * Mi << true;
    QTest::newRow("single-byte past") << quint8(12) << 18 * Mi << false;
    QTest::newRow("UTF-8 within") << quint8(20) << 12 * Mi << true;
    QTest::newRow("UTF-8 past") << quint8(20) << 18 * Mi << false;
    QTest::newRow("UTF-16 within") << quint8(18) << 12 * Mi << true;
    QTest::newRow("UTF-16 past") << quint8(18) << 18 * Mi << false;
}

// A file of a few kilobytes whose one text, the root's name, unpacks to
// nearly the whole budget would take several times that in memory while it
// is decoded. What loading holds stays within the budget: a text that fits
// loads, and one that does not is refused with the budget's message before
// it takes the memory.
void TestProjectStream::textWithinBudgetInMemory()
{
    QFETCH(quint8, tag);
    QFETCH(qint64, units);
    QFETCH(bool, valid);
    using namespace hand;
    // Set before the fork, so the child process inherits the lowered budget with the rest of the
    // memory.
    const auto restore = lowerInflateBudget(qint64(32) << 20);

    // Plain ASCII letters in each encoding, one byte a unit or two, built in
    // place: copies of a text this long take longer than the load.
    const qsizetype unitSize = tag == 18 ? 2 : 1;
    QByteArray stream;
    // The fields around the text come to 80 bytes, so 128 spare ones are enough to keep the array
    // from being moved and copied while it grows.
    stream.reserve(unitSize * units + 128);
    // The start of a root node, with the name written by hand since the helper ascii is limited to
    // 255 bytes. The length counts units, so a UTF-16 text is followed by twice as many bytes.
    stream += byte(1) + byte(tag) + le32(quint32(units));
    const qsizetype start = stream.size();
    // Filled with zeros first, so for UTF-16 it is enough to set every second byte: the letter a
    // is 61 00 there. In the other encodings the step is 1 and every byte is set.
    stream.resize(start + unitSize * units, '\0');
    for (qsizetype i = start; i < stream.size(); i += unitSize)
        stream[i] = 'a';
    // Finishes the node part with the expanded flag and the GUID, then the container part without
    // children and the root's tail.
    stream += boolean(false) + QByteArray(16, 0) + boolean(false) + small(0) + rootTail();
    const QByteArray file = plainCompress(stream, 9);
    // Gives the memory back before the fork, so that the child does not start with this long
    // buffer in it.
    stream.clear();
    const QTemporaryDir dir;
    const QString path = dir.filePath("name.tqproj");
    writeFile(path, file);

    const ChildLoad load = loadInChild(path);
    // A name that loads must have its full length in units. A refused one must bring the message
    // of the budget and not some other error.
    QCOMPARE(load.outcome, valid ? QStringLiteral("loaded %1").arg(units)
                                 : QStringLiteral("The project unpacks to more than 32 MiB."));
    // The guard still holds, so this compares with 32 MiB. For a text of 24 MiB that leaves 8 MiB
    // for the buffers of the load, too little for a second copy of the text.
    QVERIFY2(load.memoryGrowth <= ExamProject::inflateBudget,
             qPrintable(QString::number(load.memoryGrowth >> 20) + " MiB"));
}

// Runs with a core application object and without a display.
QTEST_GUILESS_MAIN(TestProjectStream)
#include "tst_projectstream.moc"
