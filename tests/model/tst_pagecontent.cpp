#include "PageContent.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
class RecordingOpener : public TMediaOpener
{
public:
    bool OpenFileFromStream(const QByteArray& Stream, const QString& FileName,
                            qint32 FileId) override
    {
        opened << FileName;
        bytes = Stream;
        ids << FileId;
        return true;
    }
    QStringList opened;
    QByteArray bytes;
    QList<qint32> ids;
};
} // namespace

class TestPageContent : public QObject
{
    Q_OBJECT
private slots:
    void newImageItemDefaults();
    void fileIdsAreConsecutiveAndRenewedByClear();
    void mediaFileName_data();
    void mediaFileName();
    void playMediaStream_data();
    void playMediaStream();
    void pageCopyMakesNewItemsOfTheSameClasses();
    void currentPageOfEmptyBodyRaises();
    void colonClearKeepsTextItem();
    void loadFromFileForTemp();
};

void TestPageContent::newImageItemDefaults()
{
    TImageItem item;
    QCOMPARE(item.ItemType(), itImage);
    QCOMPARE(item.FrameWidth(), 1.0f);
    QCOMPARE(item.Opacity(), 1.0f);
    QVERIFY(item.Matrix() == TMatrix::Identity());
    QCOMPARE(item.ScaleOrSpeed(), 1.0f);
    QVERIFY(item.Content().isEmpty());
    QCOMPARE(item.FrameColor(), claBlack);
    QVERIFY(!item.ItemGUID.isNull());
}

void TestPageContent::fileIdsAreConsecutiveAndRenewedByClear()
{
    TImageItem first;
    TImageItem second;
    QCOMPARE(second.FileId(), first.FileId() + 1);
    QVERIFY(first.ItemGUID != second.ItemGUID);
    second.Clear();
    QCOMPARE(second.FileId(), first.FileId() + 2);
    QCOMPARE(second.ItemType(), itImage);
    TFileItem file;
    QCOMPARE(file.FileId(), LastMediaFileId);
}

void TestPageContent::mediaFileName_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("extension");
    QTest::newRow("image") << int(itImage) << QString() << ".png";
    QTest::newRow("audio") << int(itAudio) << QString() << ".mp3";
    QTest::newRow("video") << int(itVideo) << QString() << ".mp4";
    QTest::newRow("file with extension") << int(itFile) << "notes.txt"
                                         << ".txt";
    QTest::newRow("file without extension") << int(itFile) << "README"
                                            << ".bin";
    QTest::newRow("file in a folder with dots") << int(itFile) << "a.dir/readme"
                                                << ".bin";
    QTest::newRow("backslash folder") << int(itFile) << "c:\\x.y\\data"
                                      << ".bin";
    QTest::newRow("path traversal") << int(itFile) << "../../etc/passwd"
                                    << ".bin";
    QTest::newRow("odd extension") << int(itFile) << "a.t/x"
                                   << ".bin";
    QTest::newRow("extension with symbols") << int(itFile) << "a.p$p"
                                            << ".bin";
}

void TestPageContent::mediaFileName()
{
    QFETCH(int, type);
    QFETCH(QString, fileName);
    QFETCH(QString, extension);
    auto item = TPageItem::CreateForType(TItemType(type));
    auto* media = dynamic_cast<TMediaItem*>(item.get());
    QVERIFY(media);
    if (auto* file = dynamic_cast<TFileItem*>(media))
        file->SetFileName(fileName);
    const QString name = media->GetMediaFileName();
    QCOMPARE(name, "media/" + media->ItemGUID.toString(QUuid::WithBraces).toUpper() + extension);
}

void TestPageContent::playMediaStream_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("withOpener");
    QTest::addColumn<QString>("expected"); // empty: nothing opened; %1: the file id
    QTest::newRow("named file") << "dir/notes.txt" << QByteArray("x") << true << "notes.txt";
    QTest::newRow("unnamed file") << QString() << QByteArray("x") << true << "media_%1.bin";
    QTest::newRow("empty content") << "a.txt" << QByteArray() << true << QString();
    QTest::newRow("no opener") << "a.txt" << QByteArray("x") << false << QString();
}

void TestPageContent::playMediaStream()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(bool, withOpener);
    QFETCH(QString, expected);
    RecordingOpener opener;
    MediaTempFileManager = withOpener ? &opener : nullptr;
    TFileItem item;
    item.SetFileName(fileName);
    item.SetContent(content);
    item.PlayMediaStream();
    MediaTempFileManager = nullptr;
    if (expected.isEmpty()) {
        QVERIFY(opener.opened.isEmpty());
        return;
    }
    QCOMPARE(opener.opened, QStringList{expected.arg(item.FileId())});
    QCOMPARE(opener.bytes, content);
    QCOMPARE(opener.ids, QList<qint32>{qint32(item.FileId())});
}

void TestPageContent::pageCopyMakesNewItemsOfTheSameClasses()
{
    TPage source;
    source.SetBackColor(0xFF102030);
    source.SetPageType(ptComplex);
    auto* text = source.Items.Add(std::make_unique<TTextItem>());
    text->SetText(QStringLiteral("Question"));
    text->Font().Size = 12;
    text->SetBounds({1, 2, 3, 4});
    auto* image = source.Items.Add(std::make_unique<TImageItem>());
    image->SetContent("PNGDATA");
    image->SetScaleOrSpeed(2.5f);
    auto* file = source.Items.Add(std::make_unique<TFileItem>());
    file->SetFileName(QStringLiteral("a.pdf"));

    TPage copy;
    copy.Items.Add(std::make_unique<TTextItem>()); // replaced by the copy
    copy.CopyFrom(source);
    QCOMPARE(copy.Items.Count(), 3);
    QCOMPARE(copy.BackColor(), 0xFF102030u);
    QCOMPARE(copy.PageType(), ptComplex);
    auto* copiedText = dynamic_cast<TTextItem*>(copy.Items[0]);
    auto* copiedImage = dynamic_cast<TImageItem*>(copy.Items[1]);
    auto* copiedFile = dynamic_cast<TFileItem*>(copy.Items[2]);
    QVERIFY(copiedText && copiedImage && copiedFile);
    QCOMPARE(copiedText->Text(), QStringLiteral("Question"));
    QCOMPARE(copiedText->Font().Size, 12.0f);
    QVERIFY(copiedText->Bounds() == text->Bounds());
    QCOMPARE(copiedImage->Content(), QByteArray("PNGDATA"));
    QCOMPARE(copiedImage->ScaleOrSpeed(), 2.5f);
    QCOMPARE(copiedFile->FileName(), QStringLiteral("a.pdf"));
    QVERIFY(copiedText->ItemGUID != text->ItemGUID);
    QVERIFY(copiedImage->FileId() != image->FileId());
}

void TestPageContent::currentPageOfEmptyBodyRaises()
{
    TBody body;
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange, body.CurrentPage());
    body.Pages.Add(std::make_unique<TPage>());
    QVERIFY(body.CurrentPage() == body.Pages[0]);
    body.CurrentPageIndex = 1;
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange, body.CurrentPage());
}

void TestPageContent::colonClearKeepsTextItem()
{
    TColon colon;
    colon.SetColonType(ctFooter);
    TTextItem* item = colon.TextItem();
    item->SetText(QStringLiteral("x"));
    item->SetItemMode(imComplex);
    colon.Clear();
    QCOMPARE(colon.ColonType(), ctHeader);
    QCOMPARE(colon.TextItem(), item);
    QCOMPARE(item->Text(), QString());
    QCOMPARE(item->ItemMode(), imSingle);
    QCOMPARE(item->ItemType(), itText);
}

void TestPageContent::loadFromFileForTemp()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("banner.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("banner bytes");
    file.close();
    TImageItem item;
    item.LoadFromFileForTemp(path);
    QCOMPARE(item.Content(), QByteArray("banner bytes"));
    QVERIFY_THROWS_EXCEPTION(EFileError,
                             item.LoadFromFileForTemp(dir.filePath(QStringLiteral("missing"))));
}

QTEST_GUILESS_MAIN(TestPageContent)
#include "tst_pagecontent.moc"
