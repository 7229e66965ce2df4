#include "CommaDecimalLocale.h"
#include "ExamTree.h"
#include "JsonWriter.h"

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
    int method = 0;
    QByteArray bytes;
};

// Reads an archive back with libzip's own reader, independent of the writer.
QList<ZipEntry> ReadArchive(const QByteArray& archive)
{
    QList<ZipEntry> entries;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.constData(), archive.size(), 0, &error);
    zip_t* zip =
        source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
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

QStringList Names(const QList<ZipEntry>& entries)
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
    explicit FailingBuffer(qint64 writableBytes) : fWritableBytes(writableBytes) {}

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        if (fWritableBytes >= 0 && pos() + length > fWritableBytes)
            return -1;
        return QBuffer::writeData(data, length);
    }

private:
    qint64 fWritableBytes;
};

QByteArray Export(TExamTreeBase& root)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    if (!root.ExportForWebStream(buffer))
        qWarning("export failed");
    return buffer.data();
}

// Every "src" that is not null, in document order.
QStringList SourcesInJson(const QByteArray& json)
{
    static const QRegularExpression source(QStringLiteral(R"re("src":"([^"]*)")re"));
    QStringList sources;
    for (const auto& match : source.globalMatch(QString::fromUtf8(json)))
        sources << match.captured(1);
    return sources;
}

template <typename T> T* AddItem(TPage* page)
{
    return page->Items.Add(std::make_unique<T>());
}

TPage* AddPage(TBody* body, TPageType type = ptComplex)
{
    TPage* page = body->Pages.Add(std::make_unique<TPage>());
    page->SetPageType(type);
    return page;
}

// The small project of the golden document, with fixed GUIDs.
struct GoldenProject
{
    TUploadExam upload;
    TExamTreeBase root{true};

    GoldenProject()
    {
        upload.ID = 9000000000;
        upload.ExKey = QStringLiteral("Xy7#Qp2!");
        upload.Duration = 5400;
        upload.AutoResult = true;
        upload.IsFree = true;
        root.UploadExam = &upload;
        root.SetName(QStringLiteral("Final exam"));
        root.SetExpanded(true);
        root.SetAutoShowExamResult(false);
        root.DefaultDocumentParams = {
            qtChoice, qdVeryDifficult, atDigit, dfVertical, 4, 2, 2.5, 3.0, true, 4.0, false};
        auto* property = root.ExamProperties()->Values.Add(
            std::make_unique<TExamProperty>(QStringLiteral("Group")));
        property->Strings = QStringList{QStringLiteral("A-1"), QStringLiteral("B \"2\"")};

        auto* subject = root.AddNew<TExamContainer>();
        subject->SetGUID(QUuid(QStringLiteral("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}")));
        subject->SetName(QStringLiteral("Algebra"));
        subject->SetExpanded(true);
        subject->SetDoMix(true);

        auto* question = subject->AddNew<TExamDocument>();
        question->SetGUID(QUuid(QStringLiteral("{a1b2c3d4-e5f6-4789-9abc-def012345678}")));
        question->SetName(QStringLiteral("1"));
        question->SetQuestionType(qtChoice);
        question->SetAnswerType(atAlphabet);
        question->SetDescriptionForm(dfHorizontal);
        question->SetNumberOfVariants(4);
        question->StoreRawAnswers(QStringLiteral("C   "), QStringLiteral("A   "));
        question->SetNumerator(0.5);

        TTextItem* header = question->Header()->TextItem();
        header->SetText(QStringLiteral("Read carefully"));
        header->Font().Weight = TFontWeight::Bold;
        header->Font().Slant = TFontSlant::Italic;
        header->Font().StrikeOut = true;
        header->SetHorzAlign(TTextAlign::Leading);
        header->SetVertAlign(TTextAlign::Trailing);
        header->SetWordWrap(true);
        header->SetTrimming(TTextTrimming::Word);

        TPage* page = AddPage(question->Body());
        page->SetBackColor(0xFFFFEECC);
        auto* image = AddItem<TImageItem>(page);
        image->ItemGUID = QUuid(QStringLiteral("{12345678-9abc-def0-1234-56789abcdef0}"));
        image->SetBounds({10.0f, 20.5f, 110.0f, 70.25f});
        TMatrix matrix;
        matrix.m11 = 0.1f;
        matrix.m22 = 2.0f;
        image->SetMatrix(matrix);
        image->SetFramed(true);
        image->SetFrameWidth(std::numeric_limits<float>::infinity());
        image->SetFrameColor(0x80FF0000);
        image->SetOpacity(0.5f);
        image->SetViewStyle(vsSameWidth);
        image->SetScaleOrSpeed(1.5f);
        image->SetContent(QByteArray("PNG bytes"));
        auto* file = AddItem<TFileItem>(page);
        file->SetFileName(QStringLiteral("report.pdf"));
        file->SetViewStyle(vsFit);

        auto* audio = AddItem<TAudioItem>(AddPage(root.ExamAdvert(), ptSingleAudio));
        audio->ItemGUID = QUuid(QStringLiteral("{0000000a-0000-0000-0000-00000000000b}"));
        audio->SetContent(QByteArray("ID3 bytes"));
    }
};

// The golden document, written by hand from the service's key tables.
QByteArray GoldenExamJson()
{
    QFile file(qEnvironmentVariable("TESSARIN_SOURCE_DIR") +
               QStringLiteral("/tests/fixtures/webpackage/exam.json"));
    if (!file.open(QIODevice::ReadOnly))
        qWarning("golden document missing");
    return file.readAll();
}

} // namespace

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
};

void TestWebPackage::goldenPackage_data()
{
    QTest::addColumn<bool>("commaLocale");
    QTest::newRow("C locale") << false;
    QTest::newRow("comma-decimal locale") << true;
}

void TestWebPackage::goldenPackage()
{
    QFETCH(bool, commaLocale);
    std::optional<CommaDecimalLocale> comma;
    if (commaLocale) {
        comma.emplace();
        QVERIFY(comma->IsActive());
    }
    GoldenProject project;
    const QList<ZipEntry> entries = ReadArchive(Export(project.root));
    QCOMPARE(Names(entries),
             QStringList({QStringLiteral("exam.json"),
                          QStringLiteral("media/{12345678-9ABC-DEF0-1234-56789ABCDEF0}.png"),
                          QStringLiteral("media/{0000000A-0000-0000-0000-00000000000B}.mp3")}));
    for (const ZipEntry& entry : entries)
        QCOMPARE(entry.method, ZIP_CM_DEFLATE);
    QCOMPARE(entries[0].bytes, GoldenExamJson());
    QCOMPARE(entries[1].bytes, QByteArray("PNG bytes"));
    QCOMPARE(entries[2].bytes, QByteArray("ID3 bytes"));
}

void TestWebPackage::oneImageQuestionGivesTwoEntries()
{
    TUploadExam upload;
    TExamTreeBase root(true);
    root.UploadExam = &upload;
    auto* question = root.AddNew<TExamContainer>()->AddNew<TExamDocument>();
    auto* image = AddItem<TImageItem>(AddPage(question->Body(), ptSingleImage));
    image->SetContent(QByteArray(1000, 'x'));

    const QList<ZipEntry> entries = ReadArchive(Export(root));
    const QString name = QStringLiteral("media/") + GuidToText(image->ItemGUID) + ".png";
    QCOMPARE(Names(entries), QStringList({QStringLiteral("exam.json"), name}));
    QCOMPARE(SourcesInJson(entries[0].bytes), QStringList{name});
}

void TestWebPackage::mediaEntriesFollowTreeOrder()
{
    TUploadExam upload;
    TExamTreeBase root(true);
    root.UploadExam = &upload;
    QStringList expected{QStringLiteral("exam.json")};
    auto add = [&expected](auto* item, const QString& extension) {
        item->SetContent(QByteArray("bytes of ") + extension.toUtf8());
        expected << QStringLiteral("media/") + GuidToText(item->ItemGUID) + extension;
    };
    auto* first = root.AddNew<TExamContainer>()->AddNew<TExamDocument>();
    TPage* page = AddPage(first->Body());
    add(AddItem<TImageItem>(page), QStringLiteral(".png"));
    AddItem<TTextItem>(page);
    AddItem<TImageItem>(page); // empty: neither an entry nor a "src"
    add(AddItem<TVideoItem>(page), QStringLiteral(".mp4"));
    add(AddItem<TAudioItem>(AddPage(first->Body())), QStringLiteral(".mp3"));
    auto* second = root.AddNew<TExamContainer>()->AddNew<TExamDocument>();
    TPage* filePage = AddPage(second->Body(), ptSingleFile);
    auto* report = AddItem<TFileItem>(filePage);
    report->SetFileName(QStringLiteral("C:\\work\\report.pdf"));
    add(report, QStringLiteral(".pdf"));
    auto* hostile = AddItem<TFileItem>(filePage);
    hostile->SetFileName(QStringLiteral("x.pdf/../../etc/passwd"));
    add(hostile, QStringLiteral(".bin"));
    add(AddItem<TImageItem>(AddPage(root.ExamAdvert(), ptSingleImage)), QStringLiteral(".png"));

    const QList<ZipEntry> entries = ReadArchive(Export(root));
    QCOMPARE(Names(entries), expected);
    QCOMPARE(SourcesInJson(entries[0].bytes), expected.mid(1));
    QCOMPARE(entries[4].bytes, QByteArray("bytes of .pdf"));
}

void TestWebPackage::staleOrdersDoNotReorderTheList()
{
    TUploadExam upload;
    TExamTreeBase root(true);
    root.UploadExam = &upload;
    const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    const QList<qint32> staleOrders{2, 0, 1};
    for (int i = 0; i < names.size(); ++i) {
        auto* subject = root.AddNew<TExamContainer>();
        subject->SetName(names[i]);
        subject->SetOrder(staleOrders[i]);
        for (const qint32 order : {1, 0}) {
            auto* question = subject->AddNew<TExamDocument>();
            question->SetName(names[i] + QString::number(order));
            question->SetOrder(order);
        }
    }

    const QJsonObject json =
        QJsonDocument::fromJson(ReadArchive(Export(root)).value(0).bytes).object();
    const QJsonArray subjects = json.value(QLatin1String("nodes")).toArray();
    QCOMPARE(subjects.size(), 3);
    for (int i = 0; i < subjects.size(); ++i) {
        const QJsonObject subject = subjects[i].toObject();
        QCOMPARE(subject.value(QLatin1String("name")).toString(), names[i]);
        QCOMPARE(subject.value(QLatin1String("order")).toInt(), i);
        const QJsonArray questions = subject.value(QLatin1String("nodes")).toArray();
        QCOMPARE(questions.size(), 2);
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
    QTest::newRow("a container and a question are equal")
        << QStringList{"q1a", "c0b"} << QStringList{"q1a", "c0b"};
}

void TestWebPackage::containerSortsByOrderStably()
{
    QFETCH(QStringList, children);
    QFETCH(QStringList, sorted);
    TExamContainer container(true);
    for (const QString& child : children) {
        TExamNode* node = child[0] == 'c'
                              ? static_cast<TExamNode*>(container.AddNew<TExamContainer>())
                              : container.AddNew<TExamDocument>();
        node->SetOrder(child.mid(1, 1).toInt());
        node->SetName(child);
    }
    TJsonWriter json;
    container.ToJSONObject(json);

    QStringList inList;
    for (const auto& node : container.Nodes)
        inList << node->Name();
    QCOMPARE(inList, sorted);
    const QJsonArray written =
        QJsonDocument::fromJson(json.Text()).object().value(QLatin1String("nodes")).toArray();
    QStringList inJson;
    for (const QJsonValue& node : written)
        inJson << node.toObject().value(QLatin1String("name")).toString();
    QCOMPARE(inJson, sorted);
}

void TestWebPackage::failedExportReturnsFalse_data()
{
    QTest::addColumn<bool>("withUploadExam");
    QTest::addColumn<qint64>("writableBytes");
    QTest::newRow("no uploaded exam") << false << Q_INT64_C(-1);
    QTest::newRow("stream refuses the first write") << true << Q_INT64_C(0);
    QTest::newRow("stream fails inside an entry") << true << Q_INT64_C(200);
}

void TestWebPackage::failedExportReturnsFalse()
{
    QFETCH(bool, withUploadExam);
    QFETCH(qint64, writableBytes);
    GoldenProject project;
    if (!withUploadExam)
        project.root.UploadExam = nullptr;
    FailingBuffer buffer(writableBytes);
    buffer.open(QIODevice::ReadWrite);
    QVERIFY(!project.root.ExportForWebStream(buffer));
}

void TestWebPackage::valueNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("very easy") << TExamDocument::QuestionDifficultToString(qdVeryEasy)
                               << QStringLiteral("very\\_easy");
    QTest::newRow("difficulty out of range")
        << TExamDocument::QuestionDifficultToString(TQuestionDifficult(7))
        << QStringLiteral("moderate");
    QTest::newRow("same height") << TMediaItem::ViewStyleToString(vsSameHeight)
                                 << QStringLiteral("same\\_height");
    QTest::newRow("view style out of range")
        << TMediaItem::ViewStyleToString(TViewStyle(9)) << QStringLiteral("optimal");
    QTest::newRow("colon out of range")
        << TColon::ColonTypeToString(TColonType(2)) << QStringLiteral("unknown");
    QTest::newRow("page out of range")
        << TPage::PageTypeToString(TPageType(6)) << QStringLiteral("complex");
    QTest::newRow("item out of range")
        << TPageItem::ItemTypeToString(TItemType(6)) << QStringLiteral("none");
    QTest::newRow("item mode out of range")
        << TPageItem::ItemModeToString(TItemMode(3)) << QStringLiteral("single");
    QTest::newRow("leading alignment")
        << TTextItem::TextAlignToString(TTextAlign::Leading) << QStringLiteral("left");
    QTest::newRow("black") << TPageItem::AlphaColorToWebString(claBlack)
                           << QStringLiteral("\\#FF000000");
    QTest::newRow("transparent") << TPageItem::AlphaColorToWebString(0x0000ab01)
                                 << QStringLiteral("\\#0000AB01");
}

void TestWebPackage::valueNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(name, expected);
}

QTEST_GUILESS_MAIN(TestWebPackage)
#include "tst_webpackage.moc"
