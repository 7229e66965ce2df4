#include "Errors.h"
#include "ExamTree.h"
#include "PlainZlib.h"
#include "TestFiles.h"
#include "ValueStream.h"

#include <QBuffer>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A tiny encoder of our own for hand-made fixtures, independent of the
// writer under test.
namespace hand {
QByteArray byte(quint8 value)
{
    return QByteArray(1, char(value));
}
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
QByteArray small(qint8 value) // an integer that fits tag 2
{
    return byte(2) + byte(quint8(value));
}
QByteArray boolean(bool value)
{
    return byte(value ? 9 : 8);
}
QByteArray single(float value)
{
    return byte(15) + floats({value});
}
QByteArray ascii(const QByteArray& text)
{
    return byte(6) + byte(quint8(text.size())) + text;
}
const QByteArray identity = floats({1, 0, 0, 0, 1, 0, 0, 0, 1});
QByteArray itemPart(quint8 type, float left = 0)
{
    return byte(type) + byte(0) + floats({left, 0, 10, 10}) + boolean(false) + single(1) +
           le32(0xFF000000) + single(1) + identity;
}
QByteArray textItemTail(quint32 weight = 4)
{
    return single(24) + ascii("Arial") + byte(0) + QByteArray(3, 0) + le32(weight) + le32(0) +
           le32(4) + le32(0) + le32(0) + boolean(false) + le32(0xFF000000) + le32(0) + ascii("x");
}
QByteArray mediaTail(qint64 size, const QByteArray& content = {})
{
    return byte(0) + single(1) + le64(size) + content;
}
QByteArray page(int items, const QByteArray& itemBytes)
{
    return le32(0xFFFFFFFF) + byte(5) + small(qint8(items)) + itemBytes;
}
QByteArray nodePart(quint8 type, const QByteArray& name = "n")
{
    return byte(type) + ascii(name) + boolean(false) + QByteArray(16, 0);
}
// The root's fields after its children, with the given advert pages.
QByteArray rootTail(const QByteArray& advert = small(0))
{
    return boolean(true) + boolean(true) + QByteArray(48, 0) + byte(1) + byte(0) + advert;
}
QByteArray rootWithAdvertPage(const QByteArray& pageBytes)
{
    return nodePart(1) + boolean(false) + small(0) + rootTail(small(1) + pageBytes);
}
} // namespace hand

QString fixturePath(const QString& name)
{
    return QFINDTESTDATA(QStringLiteral("../fixtures/") + name);
}

QByteArray streamOf(const TExamTreeBase& root)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    root.WriteToStream(buffer);
    return buffer.data();
}

void readStream(TExamTreeBase& root, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    root.ReadFromStream(buffer);
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// --- comparison of every stored field ---------------------------------------

void compareItems(const TPageItem& a, const TPageItem& b)
{
    QCOMPARE(typeid(b).name(), typeid(a).name());
    QCOMPARE(b.ItemType(), a.ItemType());
    QCOMPARE(b.ItemMode(), a.ItemMode());
    QVERIFY(b.Bounds() == a.Bounds());
    QCOMPARE(b.Framed(), a.Framed());
    QCOMPARE(b.FrameWidth(), a.FrameWidth());
    QCOMPARE(b.FrameColor(), a.FrameColor());
    QCOMPARE(b.Opacity(), a.Opacity());
    QVERIFY(b.Matrix() == a.Matrix());
    QVERIFY(b.ItemGUID != a.ItemGUID);
    if (auto* ta = dynamic_cast<const TTextItem*>(&a)) {
        auto* tb = static_cast<const TTextItem*>(&b);
        QCOMPARE(tb->Font().Family, ta->Font().Family);
        QCOMPARE(tb->Font().Size, ta->Font().Size);
        QCOMPARE(tb->Font().Weight, ta->Font().Weight);
        QCOMPARE(tb->Font().Slant, ta->Font().Slant);
        QCOMPARE(tb->Font().Stretch, ta->Font().Stretch);
        QCOMPARE(tb->Font().Underline, ta->Font().Underline);
        QCOMPARE(tb->Font().StrikeOut, ta->Font().StrikeOut);
        QCOMPARE(tb->HorzAlign(), ta->HorzAlign());
        QCOMPARE(tb->VertAlign(), ta->VertAlign());
        QCOMPARE(tb->WordWrap(), ta->WordWrap());
        QCOMPARE(tb->FontColor(), ta->FontColor());
        QCOMPARE(tb->Trimming(), ta->Trimming());
        QCOMPARE(tb->Text(), ta->Text());
    }
    if (auto* ma = dynamic_cast<const TMediaItem*>(&a)) {
        auto* mb = static_cast<const TMediaItem*>(&b);
        QCOMPARE(mb->ViewStyle(), ma->ViewStyle());
        QCOMPARE(mb->ScaleOrSpeed(), ma->ScaleOrSpeed());
        QCOMPARE(mb->Content(), ma->Content());
        QVERIFY(mb->FileId() > ma->FileId());
    }
    if (auto* fa = dynamic_cast<const TFileItem*>(&a))
        QCOMPARE(static_cast<const TFileItem*>(&b)->FileName(), fa->FileName());
}

void compareBodies(const TBody& a, const TBody& b)
{
    QCOMPARE(b.Pages.Count(), a.Pages.Count());
    for (qsizetype p = 0; p < a.Pages.Count(); ++p) {
        const TPage& pa = *a.Pages[p];
        const TPage& pb = *b.Pages[p];
        QCOMPARE(pb.BackColor(), pa.BackColor());
        QCOMPARE(pb.PageType(), pa.PageType());
        QCOMPARE(pb.Items.Count(), pa.Items.Count());
        for (qsizetype i = 0; i < pa.Items.Count(); ++i) {
            compareItems(*pa.Items[i], *pb.Items[i]);
            if (QTest::currentTestFailed())
                return;
        }
    }
}

void compareColons(const TColon& a, const TColon& b)
{
    QCOMPARE(b.ColonType(), a.ColonType());
    compareItems(*a.TextItem(), *b.TextItem());
}

void compareNodes(const TExamNode& a, const TExamNode& b)
{
    QCOMPARE(typeid(b).name(), typeid(a).name());
    QCOMPARE(b.NodeType(), a.NodeType());
    QCOMPARE(b.Name(), a.Name());
    QCOMPARE(b.Expanded(), a.Expanded());
    QCOMPARE(b.GUID(), a.GUID());
    if (auto* da = a.AsDocument()) {
        const TExamDocument* db = b.AsDocument();
        compareColons(*da->Header(), *db->Header());
        compareBodies(*da->Body(), *db->Body());
        compareColons(*da->Footer(), *db->Footer());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(db->QuestionType(), da->QuestionType());
        QCOMPARE(db->QuestionDifficult(), da->QuestionDifficult());
        QCOMPARE(db->AnswerType(), da->AnswerType());
        QCOMPARE(db->DescriptionForm(), da->DescriptionForm());
        QCOMPARE(db->NumberOfVariants(), da->NumberOfVariants());
        QCOMPARE(db->NumberOfBloks(), da->NumberOfBloks());
        QCOMPARE(db->TrueAnswer(), da->TrueAnswer());
        QCOMPARE(db->ExaminerAnswer(), da->ExaminerAnswer());
        QCOMPARE(db->Numerator(), da->Numerator());
        QCOMPARE(db->Denominator(), da->Denominator());
        QCOMPARE(db->WrongRightLead(), da->WrongRightLead());
        QCOMPARE(db->WrongRightLeadCoef(), da->WrongRightLeadCoef());
        QCOMPARE(db->Moveable(), da->Moveable());
        QCOMPARE(db->Ready(), da->Ready());
    }
    if (auto* ca = a.AsContainer()) {
        const TExamContainer* cb = b.AsContainer();
        QCOMPARE(cb->DoMix(), ca->DoMix());
        QCOMPARE(cb->Nodes.Count(), ca->Nodes.Count());
        for (qsizetype i = 0; i < ca->Nodes.Count(); ++i) {
            QCOMPARE(static_cast<const TExamContainer*>(cb->Nodes[i]->Parent()), cb);
            compareNodes(*ca->Nodes[i], *cb->Nodes[i]);
            if (QTest::currentTestFailed())
                return;
        }
    }
}

// --- a project with every stored field away from its default ----------------

void fillItem(TPageItem& item, float seed)
{
    item.SetItemMode(imComplex);
    item.SetBounds({seed, seed + 1, seed + 100, seed + 50});
    item.SetFramed(true);
    item.SetFrameWidth(seed / 4);
    item.SetFrameColor(0x80000000u + quint32(seed));
    item.SetOpacity(0.25f);
    item.SetMatrix({0.5f, 0.25f, 0, -0.25f, 0.5f, 0, seed, -seed, 1});
}

void fillText(TTextItem& item, const QString& text, float seed)
{
    fillItem(item, seed);
    item.SetFont({QStringLiteral("DejaVu Serif"), 13.5f, TFontWeight::Black, TFontSlant::Oblique,
                  TFontStretch::UltraExpanded, true, true});
    item.SetHorzAlign(TTextAlign::Trailing);
    item.SetVertAlign(TTextAlign::Leading);
    item.SetWordWrap(true);
    item.SetFontColor(0xFF123456);
    item.SetTrimming(TTextTrimming::Character);
    item.SetText(text);
}

template <typename T> T& addMedia(TPage& page, const QByteArray& content, float seed)
{
    T* item = page.Items.Add(std::make_unique<T>());
    fillItem(*item, seed);
    item->SetViewStyle(vsSameHeight);
    item->SetScaleOrSpeed(0.75f);
    item->SetContent(content);
    return *item;
}

void fillPage(TPage& page)
{
    page.SetBackColor(0xFF00FF00);
    page.SetPageType(ptSingleVideo);
    fillItem(*page.Items.Add(std::make_unique<TPageItem>()), 1);
    fillText(*page.Items.Add(std::make_unique<TTextItem>()), QStringLiteral("Ünïcödé ✓ text"), 2);
    addMedia<TImageItem>(page, randomBytes(100000), 3); // streamed past the buffer
    addMedia<TAudioItem>(page, QByteArray(), 4);
    addMedia<TVideoItem>(page, "video", 5);
    addMedia<TFileItem>(page, "notes", 6).SetFileName(QStringLiteral("notes.txt"));
}

std::unique_ptr<TExamTreeBase> richProject()
{
    auto root = std::make_unique<TExamTreeBase>(true);
    root->SetName(QStringLiteral("Итоговый экзамен 2024"));
    root->SetExpanded(true);
    root->SetDoMix(true);
    root->SetSubjectInternalNumbering(false);
    root->SetAutoShowExamResult(false);
    root->DefaultDocumentParams = {qtMatching, qdDifficult, atDigit, dfVertical, 7,    2,
                                   0.5,        3.0,         true,    2.5,        false};
    auto& values = root->ExamProperties()->Values;
    values.Add(std::make_unique<TExamProperty>(QStringLiteral("Group")))->Strings = {
        QStringLiteral("A"), QString(), QStringLiteral("C, D")};
    values.Add(std::make_unique<TExamProperty>(QStringLiteral("Name")));
    fillPage(*root->ExamAdvert()->Pages.Add(std::make_unique<TPage>()));
    root->ExamAdvert()->Pages.Add(std::make_unique<TPage>());

    auto* subject = root->AddNew<TExamContainer>();
    subject->SetName(QStringLiteral("Subject"));
    subject->SetDoMix(true);
    auto* question = subject->AddNew<TExamDocument>();
    question->SetName(QStringLiteral("1"));
    question->SetExpanded(true);
    question->StoreRaw(qtChoice, qdVeryDifficult, atAlphabet, dfHorizontal, 3, 2);
    question->StoreRawAnswers(QStringLiteral("A  B C"), QStringLiteral("AB"));
    question->StoreRawScoring(-1.0, 0.0, 6.5); // readers and writers take them as they are
    question->SetWrongRightLead(true);
    question->SetMoveable(false);
    question->SetReady(true);
    fillText(*question->Header()->TextItem(), QStringLiteral("Header"), 7);
    fillText(*question->Footer()->TextItem(), QStringLiteral("Footer"), 8);
    fillPage(*question->Body()->Pages.Add(std::make_unique<TPage>()));
    question->Body()->Pages.Add(std::make_unique<TPage>());
    subject->AddNew<TExamDocument>();
    root->AddNew<TExamContainer>();
    root->Append(std::make_unique<TExamNode>(true));
    return root;
}

// Makes a folder refuse new entries, also for root; undone on destruction.
class FrozenFolder
{
public:
    explicit FrozenFolder(const QString& path) : fPath(path)
    {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        if (geteuid() != 0)
            return;
        fFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        fFrozen = fFd >= 0 && ioctl(fFd, FS_IOC_GETFLAGS, &flags) == 0 &&
                  (flags |= FS_IMMUTABLE_FL, ioctl(fFd, FS_IOC_SETFLAGS, &flags) == 0);
    }
    ~FrozenFolder()
    {
        if (fFrozen) {
            int flags = 0;
            ioctl(fFd, FS_IOC_GETFLAGS, &flags);
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fFd, FS_IOC_SETFLAGS, &flags);
        }
        if (fFd >= 0)
            ::close(fFd);
        QFile::setPermissions(fPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool Works() const { return geteuid() != 0 || fFrozen; }

private:
    QString fPath;
    int fFd = -1;
    bool fFrozen = false;
};

// Files of this process may grow only to the given size while it lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        fOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &fOld);
        rlimit limit = fOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &fOld);
        std::signal(SIGXFSZ, fOldHandler);
    }

private:
    rlimit fOld{};
    void (*fOldHandler)(int) = nullptr;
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
};

void TestProjectStream::emptyProjectLayout()
{
    TExamTreeBase root(false);
    root.SetName(QStringLiteral("Exam"));
    root.SetGUID(QUuid(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}")));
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
    QCOMPARE(streamOf(root).toHex(' '), expected.toHex(' '));

    TExamTreeBase read(true);
    readStream(read, expected);
    compareNodes(root, read);
    QVERIFY(read.DefaultDocumentParams == root.DefaultDocumentParams);
    QVERIFY(read.SubjectInternalNumbering() && read.AutoShowExamResult());
}

void TestProjectStream::oneQuestionFixture()
{
    const QByteArray stream = readFile(fixturePath("project-one-question.stream"));
    QVERIFY(!stream.isEmpty());
    TExamTreeBase root(false);
    QVERIFY(root.LoadFromFile(fixturePath("project-one-question.tqproj")));

    QCOMPARE(root.Name(), QStringLiteral("Exam"));
    QCOMPARE(root.GUID(), QUuid(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}")));
    QVERIFY(!root.SubjectInternalNumbering());
    QVERIFY(root.AutoShowExamResult());
    const TDefaultDocumentParams params{
        qtMatching, qdVeryDifficult, atDigit, dfVertical, 6, 3, 0.5, 2.0, true, 5.0, false};
    QVERIFY(root.DefaultDocumentParams == params);
    QCOMPARE(root.ExamProperties()->Values.Count(), 2);
    QCOMPARE(root.ExamProperties()->Values[0]->Name, QStringLiteral("Group"));
    QCOMPARE(root.ExamProperties()->Values[0]->Strings, QStringList({"A", "B"}));
    QVERIFY(root.ExamProperties()->Values[1]->Strings.isEmpty());
    QCOMPARE(root.ExamAdvert()->Pages.Count(), 0);

    QCOMPARE(root.Nodes.Count(), 1);
    const TExamContainer* subject = root.Nodes[0]->AsContainer();
    QVERIFY(subject);
    QCOMPARE(subject->Name(), QStringLiteral("Физика"));
    QVERIFY(subject->Expanded() && subject->DoMix());
    QCOMPARE(subject->Nodes.Count(), 1);
    const TExamDocument* question = subject->Nodes[0]->AsDocument();
    QVERIFY(question);
    QCOMPARE(question->GUID(), QUuid(QStringLiteral("{22222222-3333-4444-5555-666666666666}")));
    QCOMPARE(question->QuestionType(), qtChoice);
    QCOMPARE(question->QuestionDifficult(), qdModerate);
    QCOMPARE(question->AnswerType(), atAlphabet);
    QCOMPARE(question->DescriptionForm(), dfHorizontal);
    QCOMPARE(question->NumberOfVariants(), 4);
    QCOMPARE(question->TrueAnswer(), QStringLiteral("  C "));
    QCOMPARE(question->ExaminerAnswer(), QString());
    QCOMPARE(question->Numerator(), 2.0);
    QCOMPARE(question->WrongRightLeadCoef(), 3.0);
    QVERIFY(question->WrongRightLead() && !question->Moveable() && question->Ready());

    const TTextItem* header = question->Header()->TextItem();
    QCOMPARE(question->Header()->ColonType(), ctHeader);
    QCOMPARE(header->Text(), QStringLiteral("Header"));
    const TFont headerFont{QStringLiteral("Segoe UI"),
                           24.0f,
                           TFontWeight::Bold,
                           TFontSlant::Italic,
                           TFontStretch::Regular,
                           true,
                           false};
    QVERIFY(header->Font() == headerFont);
    QCOMPARE(header->HorzAlign(), TTextAlign::Leading);
    QCOMPARE(header->Trimming(), TTextTrimming::Word);
    QCOMPARE(header->FontColor(), 0xFF112233u);
    QVERIFY(header->WordWrap());
    QCOMPARE(question->Footer()->ColonType(), ctFooter);
    QCOMPARE(question->Footer()->TextItem()->Text(), QStringLiteral("Footer"));

    QCOMPARE(question->Body()->Pages.Count(), 1);
    const TPage* page = question->Body()->Pages[0];
    QCOMPARE(page->PageType(), ptComplex);
    QCOMPARE(page->Items.Count(), 2);
    const auto* text = dynamic_cast<const TTextItem*>(page->Items[0]);
    QVERIFY(text);
    QCOMPARE(text->Text(), QStringLiteral("Sum 2+2?"));
    const TFont textFont{QStringLiteral("Liberation Sans"),
                         18.0f,
                         TFontWeight::Medium,
                         TFontSlant::Oblique,
                         TFontStretch::Expanded,
                         false,
                         true};
    QVERIFY(text->Font() == textFont);
    QCOMPARE(text->HorzAlign(), TTextAlign::Trailing);
    QCOMPARE(text->VertAlign(), TTextAlign::Leading);
    const auto* image = dynamic_cast<const TImageItem*>(page->Items[1]);
    QVERIFY(image);
    QVERIFY(image->Bounds() == (TRectF{10, 60, 310, 260}));
    QVERIFY(image->Framed());
    QCOMPARE(image->FrameWidth(), 2.0f);
    QCOMPARE(image->FrameColor(), 0xFF0000FFu);
    QCOMPARE(image->Opacity(), 0.5f);
    QVERIFY(image->Matrix() == (TMatrix{2, 0, 0, 0, 2, 0, 5, 6, 1}));
    QCOMPARE(image->ViewStyle(), vsFit);
    QCOMPARE(image->ScaleOrSpeed(), 1.5f);
    QCOMPARE(image->Content(), QByteArray::fromHex("89504e470d0a1a0a"));

    // Written back, the same bytes; saved, one zlib stream at the fastest level.
    QCOMPARE(streamOf(root).toHex(' '), stream.toHex(' '));
    const QTemporaryDir dir;
    const QString path = dir.filePath("saved.tqproj");
    root.SaveToFile(path);
    const QByteArray saved = readFile(path);
    QCOMPARE(saved.left(2).toHex(), QByteArray("7801"));
    QCOMPARE(plainInflate(saved, stream.size()), stream);
    QCOMPARE(root.SaveToStreamZip(), saved);

    TExamTreeBase fromMemory(false);
    fromMemory.LoadFromStreamZip(saved);
    compareNodes(root, fromMemory);
}

void TestProjectStream::emptyMediaWritesZeroSize()
{
    TAudioItem item;
    QByteArray bytes;
    TValueWriter writer(bytes);
    item.WriteTo(writer);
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
    TExamTreeBase root(false);
    readStream(root, stream);

    QCOMPARE(root.Nodes.Count(), 2);
    QCOMPARE(typeid(*root.Nodes[0]).name(), typeid(TExamNode).name());
    QCOMPARE(root.Nodes[0]->NodeType(), entNone);
    QCOMPARE(root.Nodes[0]->Name(), QStringLiteral("odd"));
    QCOMPARE(root.Nodes[1]->Name(), QStringLiteral("next"));
    const TPage* page = root.ExamAdvert()->Pages[0];
    QCOMPARE(page->Items.Count(), 2);
    QCOMPARE(typeid(*page->Items[0]).name(), typeid(TPageItem).name());
    QCOMPARE(page->Items[0]->ItemType(), itNone);
    QCOMPARE(page->Items[0]->Bounds().Left, 3.0f);
    QCOMPARE(page->Items[1]->ItemType(), itImage);
    QCOMPARE(static_cast<const TMediaItem*>(page->Items[1])->Content(), QByteArray("ab"));
}

void TestProjectStream::everyStoredFieldRoundTrips()
{
    const auto original = richProject();
    TExamTreeBase read(false);
    read.LoadFromStreamZip(original->SaveToStreamZip());

    compareNodes(*original, read);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(read.SubjectInternalNumbering(), false);
    QCOMPARE(read.AutoShowExamResult(), false);
    QVERIFY(read.DefaultDocumentParams == original->DefaultDocumentParams);
    QCOMPARE(read.ExamProperties()->Values.Count(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        QCOMPARE(read.ExamProperties()->Values[i]->Name,
                 original->ExamProperties()->Values[i]->Name);
        QCOMPARE(read.ExamProperties()->Values[i]->Strings,
                 original->ExamProperties()->Values[i]->Strings);
    }
    compareBodies(*original->ExamAdvert(), *read.ExamAdvert());
}

void TestProjectStream::truncatedStreamIsReadError()
{
    const QByteArray stream = readFile(fixturePath("project-one-question.stream"));
    QVERIFY(!stream.isEmpty());
    for (qsizetype size = 0; size < stream.size(); ++size) {
        TExamTreeBase root(false);
        try {
            readStream(root, stream.left(size));
            QFAIL(qPrintable(QStringLiteral("%1 bytes read without error").arg(size)));
        } catch (const EReadError&) {
        }
    }
}

void TestProjectStream::truncatedFileIsZlibError()
{
    const QByteArray file = readFile(fixturePath("project-one-question.tqproj"));
    QVERIFY(!file.isEmpty());
    for (qsizetype size = 0; size < file.size(); ++size) {
        TExamTreeBase root(false);
        root.SetName(QStringLiteral("before"));
        QVERIFY_THROWS_EXCEPTION(EZlibError, root.LoadFromStreamZip(file.left(size)));
        QCOMPARE(root.Name(), QStringLiteral("before"));
    }
}

void TestProjectStream::damagedFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = readFile(fixturePath("project-one-question.tqproj"));
    auto flipped = [&](qsizetype at) {
        QByteArray bytes = good;
        bytes[at] = char(bytes[at] ^ 0x5a);
        return bytes;
    };
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not zlib") << QByteArray("just some text, not compressed");
    QTest::newRow("bad header") << flipped(0);
    QTest::newRow("bad deflate data") << flipped(2);
    QTest::newRow("bad check sum") << flipped(good.size() - 1);
    // The root is whole long before the check sum: it is checked all the same.
    using namespace hand;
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
    TExamTreeBase root(false);
    try {
        root.LoadFromFile(path);
        QFAIL("loaded");
    } catch (const EZlibError& error) {
        QVERIFY(error.Message().startsWith(QStringLiteral("Zlib error")));
    }
    QCOMPARE(root.Nodes.Count(), 0);
}

// Content that deflate shrinks at its highest ratio: the bound on lengths
// must still admit it, and a cut anywhere in the file is the decompressor's
// error, whether it falls before the content, inside it or after it.
void TestProjectStream::highlyCompressedMedia()
{
    using namespace hand;
    const QByteArray content(4 << 20, '\0');
    const QByteArray file = plainCompress(
        rootWithAdvertPage(page(1, itemPart(2) + mediaTail(content.size(), content))), 9);
    const QTemporaryDir dir;
    const QString path = dir.filePath("zeros.tqproj");
    writeFile(path, file);
    TExamTreeBase fromBuffer(false);
    fromBuffer.LoadFromStreamZip(file);
    TExamTreeBase fromFile(false);
    QVERIFY(fromFile.LoadFromFile(path));
    for (const TExamTreeBase* root : {&fromBuffer, &fromFile}) {
        QCOMPARE(root->ExamAdvert()->Pages.Count(), 1);
        const auto* image = dynamic_cast<const TImageItem*>(root->ExamAdvert()->Pages[0]->Items[0]);
        QVERIFY(image);
        QCOMPARE(image->Content(), content);
    }

    for (qsizetype size = 0; size < file.size(); size += 61) {
        TExamTreeBase root(false);
        QVERIFY_THROWS_EXCEPTION(EZlibError, root.LoadFromStreamZip(file.left(size)));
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
    const int limit = TValueReader::MaxNesting;
    QTest::newRow("nesting at the limit") << nested(limit - 1) + rootTail() << true;
    QTest::newRow("nesting past the limit") << nested(limit) + rootTail() << false;
    QTest::newRow("child count past the data")
        << nodePart(1) + boolean(false) + byte(4) + le32(0x7fffffff) + rootTail() << false;
    QTest::newRow("negative page count")
        << nodePart(1) + boolean(false) + small(0) + rootTail(small(-1)) << false;
    QTest::newRow("negative item count")
        << rootWithAdvertPage(le32(0) + byte(0) + small(-3)) << false;
    QTest::newRow("content size past the data")
        << rootWithAdvertPage(page(1, itemPart(2) + mediaTail(0x7fffffffffffffff, "abc"))) << false;
    QTest::newRow("negative content size")
        << rootWithAdvertPage(page(1, itemPart(2) + mediaTail(-1, "abc"))) << false;
    QTest::newRow("font weight outside a byte")
        << rootWithAdvertPage(page(1, itemPart(1) + textItemTail(0x100))) << false;
    QTest::newRow("properties without a list")
        << nodePart(1) + boolean(false) + small(0) + rootTail().replace(50, 1, byte(2)) << false;
}

void TestProjectStream::malformedStream()
{
    QFETCH(QByteArray, stream);
    QFETCH(bool, valid);
    TExamTreeBase root(false);
    if (valid) {
        readStream(root, stream);
        return;
    }
    QVERIFY_THROWS_EXCEPTION(EReadError, readStream(root, stream));
}

void TestProjectStream::missingFileChangesNothing()
{
    const QTemporaryDir dir;
    TExamTreeBase root(false);
    root.SetName(QStringLiteral("kept"));
    root.AddNew<TExamContainer>();
    QVERIFY(!root.LoadFromFile(dir.filePath("absent.tqproj")));
    QCOMPARE(root.Name(), QStringLiteral("kept"));
    QCOMPARE(root.Nodes.Count(), 1);
}

void TestProjectStream::failedSaveKeepsEarlierFile_data()
{
    QTest::addColumn<int>("fileSizeLimit"); // -1: the folder refuses new files
    QTest::newRow("unwritable folder") << -1;
    QTest::newRow("no byte can be written") << 0;
    QTest::newRow("fails after 1 byte") << 1;
    QTest::newRow("fails after 4 KiB") << 4096;
    QTest::newRow("fails near the end") << 260000;
}

void TestProjectStream::failedSaveKeepsEarlierFile()
{
    QFETCH(int, fileSizeLimit);
    const QTemporaryDir dir;
    const QString path = dir.filePath("exam.tqproj");
    const QByteArray earlier = readFile(fixturePath("project-one-question.tqproj"));
    writeFile(path, earlier);

    TExamTreeBase project(true);
    TPage* page = project.ExamAdvert()->Pages.Add(std::make_unique<TPage>());
    page->Items.Add(std::make_unique<TImageItem>())->SetContent(randomBytes(256 * 1024));
    {
        std::unique_ptr<FrozenFolder> frozen;
        std::unique_ptr<FileSizeLimit> limit;
        if (fileSizeLimit < 0) {
            frozen = std::make_unique<FrozenFolder>(dir.path());
            if (!frozen->Works())
                QSKIP("this file system cannot make a folder refuse root");
        } else {
            limit = std::make_unique<FileSizeLimit>(rlim_t(fileSizeLimit));
        }
        QVERIFY_THROWS_EXCEPTION(EFileError, project.SaveToFile(path));
    }
    QCOMPARE(readFile(path), earlier);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("exam.tqproj")});

    // Once the fault is gone the same save replaces the file.
    project.SaveToFile(path);
    TExamTreeBase read(false);
    QVERIFY(read.LoadFromFile(path));
    QCOMPARE(read.GUID(), project.GUID());
}

QTEST_GUILESS_MAIN(TestProjectStream)
#include "tst_projectstream.moc"
