/*
 * Tests how an exam tree becomes a ZIP archive holding exam.json and the tree's media. The export
 * tests build a tree, send it through exportPackage into a memory buffer and read the bytes back
 * with readArchive, so that libzip, not the writing code, judges names, order and contents.
 * GoldenProject supplies a tree with fixed values whose JSON is compared byte for byte with a
 * fixture, and it also feeds the failing-stream tests. The remaining tests go below the archive,
 * to child sorting, the text names of values and the writer's limit on name length. The helpers
 * only log failures; the comparisons in the tests report them.
 */
#include "CommaDecimalLocale.h"
#include "ExamTree.h"
#include "JsonWriter.h"
#include "ZipWriter.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>
#include <limits>
#include <zip.h>

namespace {

struct ZipEntry
{
    QString name;
    // Widened to int so that QCOMPARE can set it against libzip's ZIP_CM_ constants.
    int method = 0;
    QByteArray bytes;
};

// Reads an archive back with libzip's own reader, independent of the writer.
QList<ZipEntry> readArchive(const QByteArray& archive)
{
    QList<ZipEntry> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the data. It reads straight from the archive's bytes, which
    // must stay alive until zip_close.
    zip_source_t* source = zip_source_buffer_create(archive.constData(), archive.size(), 0, &error);
    // ZIP_CHECKCONS makes the open fail when the local headers and the central directory disagree,
    // so a readable directory alone is not enough to pass.
    zip_t* zip =
        source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    // A successful open hands the source to the archive, and zip_close releases it. After a failed
    // open it is still ours to free, and zip_source_free accepts null. The caller gets an empty
    // list, so tests compare names or sizes before they index an entry.
    if (!zip) {
        zip_source_free(source);
        qWarning("not a readable zip archive: %s", zip_error_strerror(&error));
        zip_error_fini(&error);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, zip_uint64_t(i), 0, &stat);
        ZipEntry entry{QString::fromUtf8(stat.name), stat.comp_method, QByteArray()};
        // stat.size is the uncompressed length and zip_fread inflates, so bytes receives the
        // original content, not its stored form.
        entry.bytes.resize(qsizetype(stat.size));
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        zip_fread(file, entry.bytes.data(), stat.size);
        zip_fclose(file);
        entries << entry;
    }
    zip_close(zip);
    zip_error_fini(&error);
    return entries;
}

QStringList entryNames(const QList<ZipEntry>& entries)
{
    QStringList names;
    for (const ZipEntry& entry : entries)
        names << entry.name;
    return names;
}

// A stream that takes only so many bytes (all of them when negative).
class FailingBuffer : public QBuffer
{
public:
    explicit FailingBuffer(qint64 writableBytes) : m_writableBytes(writableBytes) {}

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        // A write that would end past the limit is refused whole. With a limit of 200 and the
        // position at 150, 50 more bytes pass and 51 return -1.
        if (m_writableBytes >= 0 && pos() + length > m_writableBytes)
            return -1;
        return QBuffer::writeData(data, length);
    }

private:
    qint64 m_writableBytes;
};

// Returns what reached the buffer even when the export failed. The warning explains the failure in
// the log, but the test fails only when the caller compares the entries.
QByteArray exportPackage(ExamProject& root)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    if (!root.exportForWebStream(buffer))
        qWarning("export failed");
    return buffer.data();
}

// Every "src" that is not null, in document order.
QStringList sourcesInJson(const QByteArray& json)
{
    // The pattern needs the compact form without a space after the colon. A null has no opening
    // quote and so never matches. Escapes inside the value are not undone. The raw string has the
    // delimiter "re" because the pattern itself contains a closing parenthesis followed by a
    // quote.
    static const QRegularExpression source(QStringLiteral(R"re("src":"([^"]*)")re"));
    QStringList sources;
    for (const auto& match : source.globalMatch(QString::fromUtf8(json)))
        sources << match.captured(1);
    return sources;
}

// T cannot be deduced, so callers name it, as in addItem<ImageItem>(page). The unique_ptr passes
// ownership to the page's list; the returned pointer only serves to fill in the item.
template <typename T> T* addItem(Page* page)
{
    return page->items.add(std::make_unique<T>());
}

Page* addPage(Body* body, PageType type = PageType::Complex)
{
    Page* page = body->pages.add(std::make_unique<Page>());
    page->setPageType(type);
    return page;
}

// The small project of the golden document, with fixed GUIDs.
struct GoldenProject
{
    // Declared before root, which keeps a pointer to it: members are destroyed in reverse order,
    // so the pointer stays valid for as long as root exists.
    UploadExam upload;
    ExamProject root{true};

    GoldenProject()
    {
        // Larger than 4,294,967,295, so the golden document also shows that the id is not squeezed
        // through 32 bits.
        upload.id = 9000000000;
        upload.exKey = QStringLiteral("Xy7#Qp2!");
        upload.duration = 5400;
        upload.autoResult = true;
        upload.isFree = true;
        root.uploadExam = &upload;
        root.setName(QStringLiteral("Final exam"));
        root.setExpanded(true);
        root.setAutoShowExamResult(false);
        // The values are matched to fields by position, so a field added or moved in the parameter
        // type shifts what each one means here.
        root.defaultQuestionParams = {QuestionType::Choice,
                                      QuestionDifficulty::VeryDifficult,
                                      AnswerType::Digit,
                                      DescriptionForm::Vertical,
                                      4,
                                      2,
                                      2.5,
                                      3.0,
                                      true,
                                      4.0,
                                      false};
        auto* property = root.examProperties()->values.add(
            std::make_unique<ExamProperty>(QStringLiteral("Group")));
        // The inner quotes have to be escaped in the JSON.
        property->strings = QStringList{QStringLiteral("A-1"), QStringLiteral("B \"2\"")};

        auto* subject = root.addNew<ExamContainer>();
        subject->setGuid(QUuid(QStringLiteral("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}")));
        subject->setName(QStringLiteral("Algebra"));
        subject->setExpanded(true);
        subject->setDoMix(true);

        auto* question = subject->addNew<Question>();
        question->setGuid(QUuid(QStringLiteral("{a1b2c3d4-e5f6-4789-9abc-def012345678}")));
        question->setName(QStringLiteral("1"));
        question->setQuestionType(QuestionType::Choice);
        question->setAnswerType(AnswerType::Alphabet);
        question->setDescriptionForm(DescriptionForm::Horizontal);
        question->setNumberOfVariants(4);
        question->storeRawAnswers(QStringLiteral("C   "), QStringLiteral("A   "));
        question->setNumerator(0.5);

        TextItem* header = question->header()->textItem();
        header->setText(QStringLiteral("Read carefully"));
        header->font().weight = FontWeight::Bold;
        header->font().slant = FontSlant::Italic;
        header->font().strikeOut = true;
        header->setHorzAlign(TextAlign::Leading);
        header->setVertAlign(TextAlign::Trailing);
        header->setWordWrap(true);
        header->setTrimming(TextTrimming::Word);

        Page* page = addPage(question->body());
        page->setBackColor(0xFFFFEECC);
        auto* image = addItem<ImageItem>(page);
        image->itemGuid = QUuid(QStringLiteral("{12345678-9abc-def0-1234-56789abcdef0}"));
        image->setBounds({10.0f, 20.5f, 110.0f, 70.25f});
        Matrix matrix;
        // 0.1f has no exact binary form, so the golden text also pins down how many digits a float
        // is written with.
        matrix.m11 = 0.1f;
        matrix.m22 = 2.0f;
        image->setMatrix(matrix);
        image->setFramed(true);
        // JSON has no number for infinity; the fixture fixes what is written in its place.
        image->setFrameWidth(std::numeric_limits<float>::infinity());
        image->setFrameColor(0x80FF0000);
        image->setOpacity(0.5f);
        image->setViewStyle(ViewStyle::SameWidth);
        image->setScaleOrSpeed(1.5f);
        image->setContent(QByteArray("PNG bytes"));
        // Gets a file name but no content, so it appears in the tree without adding an archive
        // entry. That is why goldenPackage expects three entries and not four.
        auto* file = addItem<FileItem>(page);
        file->setFileName(QStringLiteral("report.pdf"));
        file->setViewStyle(ViewStyle::Fit);

        // The advert belongs to the root and not to a subject. Its media is expected after that of
        // the questions.
        auto* audio = addItem<AudioItem>(addPage(root.examAdvert(), PageType::SingleAudio));
        audio->itemGuid = QUuid(QStringLiteral("{0000000a-0000-0000-0000-00000000000b}"));
        audio->setContent(QByteArray("ID3 bytes"));
    }
};

// The golden document, written by hand from the service's key tables.
QByteArray goldenExamJson()
{
    // The test run has to set TESSARIN_SOURCE_DIR to the source root. If the file can't be opened,
    // the function returns an empty array and the comparison with exam.json fails.
    QFile file(qEnvironmentVariable("TESSARIN_SOURCE_DIR") +
               QStringLiteral("/tests/fixtures/webpackage/exam.json"));
    if (!file.open(QIODevice::ReadOnly))
        qWarning("golden document missing");
    return file.readAll();
}

} // namespace

// Qt Test runs the private slots in the order they are declared here and calls a test once for
// each row of its _data slot. Since the class with Q_OBJECT lives in a .cpp file, the generated
// .moc has to be included at the end.
class TestWebPackage : public QObject
{
    Q_OBJECT
private slots:
    void goldenPackage_data();
    void goldenPackage();
    void oneImageQuestionGivesTwoEntries();
    void mediaEntriesFollowTreeOrder();
    void staleOrdersDoNotReorderTheList();
    void containerSortsByOrderStably_data();
    void containerSortsByOrderStably();
    void failedExportReturnsFalse_data();
    void failedExportReturnsFalse();
    void valueNames_data();
    void valueNames();
    void entryNamesMustFitTheFormat();
};

void TestWebPackage::goldenPackage_data()
{
    QTest::addColumn<bool>("commaLocale");
    QTest::newRow("C locale") << false;
    QTest::newRow("comma-decimal locale") << true;
}

// Both rows must give the same bytes: values such as 2.5 and 20.5 keep their decimal point even
// where the locale writes a comma.
void TestWebPackage::goldenPackage()
{
    QFETCH(bool, commaLocale);
    // The optional keeps the locale object alive until the test returns, and creates it only in
    // the comma row. Without the isActive check, a system lacking such a locale would pass without
    // testing anything.
    std::optional<CommaDecimalLocale> comma;
    if (commaLocale) {
        comma.emplace();
        QVERIFY(comma->isActive());
    }
    GoldenProject project;
    const QList<ZipEntry> entries = readArchive(exportPackage(project.root));
    // The GUIDs were set in lower case and are expected in upper case with braces. This comparison
    // also guards the indexing below, since a failed QCOMPARE leaves the function.
    QCOMPARE(entryNames(entries),
             QStringList({QStringLiteral("exam.json"),
                          QStringLiteral("media/{12345678-9ABC-DEF0-1234-56789ABCDEF0}.png"),
                          QStringLiteral("media/{0000000A-0000-0000-0000-00000000000B}.mp3")}));
    for (const ZipEntry& entry : entries)
        QCOMPARE(entry.method, ZIP_CM_DEFLATE);
    // Compared as bytes, so key order, spacing and even a trailing newline in the fixture count.
    QCOMPARE(entries[0].bytes, goldenExamJson());
    QCOMPARE(entries[1].bytes, QByteArray("PNG bytes"));
    QCOMPARE(entries[2].bytes, QByteArray("ID3 bytes"));
}

// The name in the archive and the "src" in the JSON must be the same text, because that is the
// only link between an item and its media.
void TestWebPackage::oneImageQuestionGivesTwoEntries()
{
    UploadExam upload;
    ExamProject root(true);
    root.uploadExam = &upload;
    auto* question = root.addNew<ExamContainer>()->addNew<Question>();
    auto* image = addItem<ImageItem>(addPage(question->body(), PageType::SingleImage));
    image->setContent(QByteArray(1000, 'x'));

    const QList<ZipEntry> entries = readArchive(exportPackage(root));
    const QString name = QStringLiteral("media/") + guidToText(image->itemGuid) + ".png";
    QCOMPARE(entryNames(entries), QStringList({QStringLiteral("exam.json"), name}));
    QCOMPARE(sourcesInJson(entries[0].bytes), QStringList{name});
}

void TestWebPackage::mediaEntriesFollowTreeOrder()
{
    UploadExam upload;
    ExamProject root(true);
    root.uploadExam = &upload;
    QStringList expected{QStringLiteral("exam.json")};
    // Appends the expected name at the moment of the call, so the calls must follow the order in
    // which the tree is walked. The extension is only what the test expects: for file items the
    // exporter has to derive it from the file name. It also goes into the content, which tells the
    // entries apart.
    auto add = [&expected](auto* item, const QString& extension) {
        item->setContent(QByteArray("bytes of ") + extension.toUtf8());
        expected << QStringLiteral("media/") + guidToText(item->itemGuid) + extension;
    };
    auto* first = root.addNew<ExamContainer>()->addNew<Question>();
    Page* page = addPage(first->body());
    add(addItem<ImageItem>(page), QStringLiteral(".png"));
    addItem<TextItem>(page);
    addItem<ImageItem>(page); // empty: neither an entry nor a "src"
    add(addItem<VideoItem>(page), QStringLiteral(".mp4"));
    add(addItem<AudioItem>(addPage(first->body())), QStringLiteral(".mp3"));
    auto* second = root.addNew<ExamContainer>()->addNew<Question>();
    Page* filePage = addPage(second->body(), PageType::SingleFile);
    auto* report = addItem<FileItem>(filePage);
    report->setFileName(QStringLiteral("C:\\work\\report.pdf"));
    add(report, QStringLiteral(".pdf"));
    auto* hostile = addItem<FileItem>(filePage);
    // The text after the dot contains slashes, which would put directories into the entry name, so
    // .bin is expected instead.
    hostile->setFileName(QStringLiteral("x.pdf/../../etc/passwd"));
    add(hostile, QStringLiteral(".bin"));
    // An extension longer than an entry name can carry: the format keeps
    // names to 65,535 bytes.
    auto* longSuffix = addItem<FileItem>(filePage);
    // "media/" takes 6 bytes, the GUID with braces 38, the dot 1 and the suffix 65,500: 65,545 in
    // all, ten more than a name may have.
    longSuffix->setFileName(QStringLiteral("notes.") + QString(65500, QLatin1Char('x')));
    add(longSuffix, QStringLiteral(".bin"));
    auto* sixteen = addItem<FileItem>(filePage);
    // A suffix of sixteen letters is still kept as it is.
    sixteen->setFileName(QStringLiteral("data.abcdefghijklmnop"));
    add(sixteen, QStringLiteral(".abcdefghijklmnop"));
    add(addItem<ImageItem>(addPage(root.examAdvert(), PageType::SingleImage)),
        QStringLiteral(".png"));

    const QList<ZipEntry> entries = readArchive(exportPackage(root));
    QCOMPARE(entryNames(entries), expected);
    // mid(1) drops exam.json, which no item refers to.
    QCOMPARE(sourcesInJson(entries[0].bytes), expected.mid(1));
    // Index 4 is the report: exam.json, .png, .mp4 and .mp3 come before it.
    QCOMPARE(entries[4].bytes, QByteArray("bytes of .pdf"));
}

// In a whole export the position in the list wins over the stored order. Sorting by the orders 2,
// 0, 1 would give B, C, A; expected are A, B, C, written with the orders 0, 1, 2.
void TestWebPackage::staleOrdersDoNotReorderTheList()
{
    UploadExam upload;
    ExamProject root(true);
    root.uploadExam = &upload;
    const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    const QList<qint32> staleOrders{2, 0, 1};
    for (int i = 0; i < names.size(); ++i) {
        auto* subject = root.addNew<ExamContainer>();
        subject->setName(names[i]);
        subject->setOrder(staleOrders[i]);
        for (const qint32 order : {1, 0}) {
            auto* question = subject->addNew<Question>();
            question->setName(names[i] + QString::number(order));
            question->setOrder(order);
        }
    }

    // value(0) yields an empty entry when the archive can't be read, so the size check below fails
    // instead of an index going out of range.
    const QJsonObject json =
        QJsonDocument::fromJson(readArchive(exportPackage(root)).value(0).bytes).object();
    const QJsonArray subjects = json.value(QLatin1String("nodes")).toArray();
    QCOMPARE(subjects.size(), 3);
    for (int i = 0; i < subjects.size(); ++i) {
        const QJsonObject subject = subjects[i].toObject();
        QCOMPARE(subject.value(QLatin1String("name")).toString(), names[i]);
        QCOMPARE(subject.value(QLatin1String("order")).toInt(), i);
        const QJsonArray questions = subject.value(QLatin1String("nodes")).toArray();
        QCOMPARE(questions.size(), 2);
        // The question added first was given order 1 and is named "A1", "B1" or "C1". It stays
        // first, and the second one, set to 0, is written with order 1.
        QCOMPARE(questions[0].toObject().value(QLatin1String("name")).toString(), names[i] + "1");
        QCOMPARE(questions[1].toObject().value(QLatin1String("order")).toInt(), 1);
    }
}

void TestWebPackage::containerSortsByOrderStably_data()
{
    // Each child is named by its kind ('c' container, 'q' question), its
    // Order digit and a letter that tells equal orders apart.
    QTest::addColumn<QStringList>("children");
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("ties keep list order")
        << QStringList{"q1a", "q0b", "q1c", "q0d"} << QStringList{"q0b", "q0d", "q1a", "q1c"};
    QTest::newRow("already in order")
        << QStringList{"q0a", "q1b", "q2c"} << QStringList{"q0a", "q1b", "q2c"};
    QTest::newRow("containers") << QStringList{"c2a", "c0b", "c1c"}
                                << QStringList{"c0b", "c1c", "c2a"};
    // Orders are compared only within one kind. By number c0b would move ahead of q1a, but the
    // pair counts as equal and keeps its list order.
    QTest::newRow("a container and a question are equal")
        << QStringList{"q1a", "c0b"} << QStringList{"q1a", "c0b"};
}

void TestWebPackage::containerSortsByOrderStably()
{
    QFETCH(QStringList, children);
    QFETCH(QStringList, sorted);
    ExamContainer container(true);
    for (const QString& child : children) {
        // The two branches yield unrelated pointer types, so one is cast to the common base to
        // give the conditional a single type.
        ExamNode* node = child[0] == 'c' ? static_cast<ExamNode*>(container.addNew<ExamContainer>())
                                         : container.addNew<Question>();
        node->setOrder(child.mid(1, 1).toInt());
        node->setName(child);
    }
    JsonWriter json;
    // Called on a container directly, this sorts by order, unlike the whole export. It rearranges
    // container.nodes itself, so the list is read only after the call.
    container.toJsonObject(json);

    QStringList inList;
    for (const auto& node : container.nodes)
        inList << node->name();
    QCOMPARE(inList, sorted);
    const QJsonArray written =
        QJsonDocument::fromJson(json.text()).object().value(QLatin1String("nodes")).toArray();
    QStringList inJson;
    for (const QJsonValue& node : written)
        inJson << node.toObject().value(QLatin1String("name")).toString();
    QCOMPARE(inJson, sorted);
}

// The first row has no byte limit, so only the missing exam can make it fail. The literals are
// Q_INT64_C because a row value must have exactly the type of its column.
void TestWebPackage::failedExportReturnsFalse_data()
{
    QTest::addColumn<bool>("withUploadExam");
    QTest::addColumn<qint64>("writableBytes");
    QTest::newRow("no uploaded exam") << false << Q_INT64_C(-1);
    QTest::newRow("stream refuses the first write") << true << Q_INT64_C(0);
    // A ZIP local header is 30 bytes plus the name, 39 for exam.json before any extra field. The
    // limit of 200 has room for that and fails a write that would go beyond it.
    QTest::newRow("stream fails inside an entry") << true << Q_INT64_C(200);
}

void TestWebPackage::failedExportReturnsFalse()
{
    QFETCH(bool, withUploadExam);
    QFETCH(qint64, writableBytes);
    GoldenProject project;
    if (!withUploadExam)
        project.root.uploadExam = nullptr;
    FailingBuffer buffer(writableBytes);
    buffer.open(QIODevice::ReadWrite);
    QVERIFY(!project.root.exportForWebStream(buffer));
}

// The names are computed while the rows are built; valueNames only compares them. Underscores and
// the colour's # are expected with a backslash before them. A number outside an enum gives a fixed
// fallback, which differs from one function to the next.
void TestWebPackage::valueNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("very easy") << Question::questionDifficultToString(QuestionDifficulty::VeryEasy)
                               << QStringLiteral("very\\_easy");
    QTest::newRow("difficulty out of range")
        << Question::questionDifficultToString(QuestionDifficulty(7)) << QStringLiteral("moderate");
    QTest::newRow("same height") << MediaItem::viewStyleToString(ViewStyle::SameHeight)
                                 << QStringLiteral("same\\_height");
    QTest::newRow("view style out of range")
        << MediaItem::viewStyleToString(ViewStyle(9)) << QStringLiteral("optimal");
    QTest::newRow("colon out of range")
        << HeaderFooter::colonTypeToString(HeaderFooterKind(2)) << QStringLiteral("unknown");
    QTest::newRow("page out of range")
        << Page::pageTypeToString(PageType(6)) << QStringLiteral("complex");
    QTest::newRow("item out of range")
        << PageItem::itemTypeToString(ItemType(6)) << QStringLiteral("none");
    QTest::newRow("item mode out of range")
        << PageItem::itemModeToString(ItemMode(3)) << QStringLiteral("single");
    QTest::newRow("leading alignment")
        << TextItem::textAlignToString(TextAlign::Leading) << QStringLiteral("left");
    QTest::newRow("black") << PageItem::alphaColorToWebString(claBlack)
                           << QStringLiteral("\\#FF000000");
    // Leading zeros must survive and letters become upper case: 0x0000ab01 gives eight digits, not
    // AB01.
    QTest::newRow("transparent") << PageItem::alphaColorToWebString(0x0000ab01)
                                 << QStringLiteral("\\#0000AB01");
}

void TestWebPackage::valueNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(name, expected);
}

// Runs on QCoreApplication, so the tests need no display and must not create GUI objects.
QTEST_GUILESS_MAIN(TestWebPackage)
// A name the format cannot hold is refused, not stored cut short.
void TestWebPackage::entryNamesMustFitTheFormat()
{
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::ReadWrite));
    ZipWriter zip(buffer);
    // ZIP stores the name length in 16 bits. 65,535 is the largest value; 65,536 would wrap to 0.
    // The names are ASCII, so characters and UTF-8 bytes are equal in number.
    zip.addEntry(QString(0xFFFF, QLatin1Char('n')), "fits");
    QVERIFY_THROWS_EXCEPTION(Exception, zip.addEntry(QString(0x10000, QLatin1Char('n')), "no"));
    // The refused entry must not spoil the archive: it still has to close, pass libzip's
    // consistency check and hold the first entry alone.
    zip.close();
    const QList<ZipEntry> entries = readArchive(buffer.data());
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].name.size(), 0xFFFF);
}

#include "tst_webpackage.moc"
