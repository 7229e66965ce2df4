/*
 * Exercises pages and the items on them: defaults, file ids, names for media files, handing media
 * to an opener, copying pages and clearing. File ids come from one counter for the whole process,
 * so tests compare them with each other and not with fixed numbers. The tests of playMediaStream
 * point the global mediaTempFileManager at a RecordingOpener on the stack and have to set it back
 * to null before that object goes away. What the opener recorded is then compared with the name,
 * bytes and id expected from the item.
 */
#include "PageContent.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// Opens nothing and reports success; it keeps names and ids of all calls but the bytes of the last
// one only. Comparing the whole lists therefore also proves that there was a single call.
class RecordingOpener : public MediaOpener
{
public:
    bool openFileFromStream(const QByteArray& stream, const QString& fileName,
                            qint32 fileId) override
    {
        opened << fileName;
        bytes = stream;
        ids << fileId;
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
    void soundAndVideoAreNamedForTheirType_data();
    void soundAndVideoAreNamedForTheirType();
    void pageCopyMakesNewItemsOfTheSameClasses();
    void currentPageOfEmptyBodyRaises();
    void colonClearKeepsTextItem();
    void loadFromFileForTemp();
};

void TestPageContent::newImageItemDefaults()
{
    ImageItem item;
    QCOMPARE(item.itemType(), ItemType::Image);
    QCOMPARE(item.frameWidth(), 1.0f);
    QCOMPARE(item.opacity(), 1.0f);
    QVERIFY(item.matrix() == Matrix::identity());
    QCOMPARE(item.scaleOrSpeed(), 1.0f);
    QVERIFY(item.content().isEmpty());
    QCOMPARE(item.frameColor(), claBlack);
    QVERIFY(!item.itemGuid.isNull());
}

void TestPageContent::fileIdsAreConsecutiveAndRenewedByClear()
{
    ImageItem first;
    ImageItem second;
    // Holds only because no other item is made between the two.
    QCOMPARE(second.fileId(), first.fileId() + 1);
    QVERIFY(first.itemGuid != second.itemGuid);
    second.clear();
    // clear() draws a new id from the counter instead of keeping the old one: with first at n,
    // second goes from n + 1 to n + 2. The item type survives.
    QCOMPARE(second.fileId(), first.fileId() + 2);
    QCOMPARE(second.itemType(), ItemType::Image);
    // A file item draws from the same counter as the images, and lastMediaFileId is the id given
    // out last.
    FileItem file;
    QCOMPARE(file.fileId(), lastMediaFileId);
}

void TestPageContent::mediaFileName_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("extension");
    // For images, audio and video the item type alone decides the extension; the empty file name
    // plays no part.
    QTest::newRow("image") << int(ItemType::Image) << QString() << ".png";
    QTest::newRow("audio") << int(ItemType::Audio) << QString() << ".mp3";
    QTest::newRow("video") << int(ItemType::Video) << QString() << ".mp4";
    QTest::newRow("file with extension") << int(ItemType::File) << "notes.txt"
                                         << ".txt";
    QTest::newRow("file without extension") << int(ItemType::File) << "README"
                                            << ".bin";
    // The dot belongs to the folder, so the file counts as having no extension.
    QTest::newRow("file in a folder with dots") << int(ItemType::File) << "a.dir/readme"
                                                << ".bin";
    // A backslash separates folders too, even on systems where it is an ordinary character in file
    // names. Otherwise the extension would be taken from ".y\data".
    QTest::newRow("backslash folder") << int(ItemType::File) << "c:\\x.y\\data"
                                      << ".bin";
    // Nothing of the given path gets into the result, neither the folders nor the base name; at
    // most the extension is used.
    QTest::newRow("path traversal") << int(ItemType::File) << "../../etc/passwd"
                                    << ".bin";
    QTest::newRow("odd extension") << int(ItemType::File) << "a.t/x"
                                   << ".bin";
    // An extension with a character such as $ is dropped in favour of .bin.
    QTest::newRow("extension with symbols") << int(ItemType::File) << "a.p$p"
                                            << ".bin";
}

void TestPageContent::mediaFileName()
{
    QFETCH(int, type);
    QFETCH(QString, fileName);
    QFETCH(QString, extension);
    auto item = PageItem::createForType(ItemType(type));
    auto* media = dynamic_cast<MediaItem*>(item.get());
    QVERIFY(media);
    // Only file items have a name to set; for the other types the column stays unused.
    if (auto* file = dynamic_cast<FileItem*>(media))
        file->setFileName(fileName);
    const QString name = media->getMediaFileName();
    // The name is built from the item's GUID with braces and in capitals, while the extension
    // keeps its case.
    QCOMPARE(name, "media/" + media->itemGuid.toString(QUuid::WithBraces).toUpper() + extension);
}

void TestPageContent::playMediaStream_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("withOpener");
    QTest::addColumn<QString>("expected"); // empty: nothing opened; %1: the file id
    // The folder is stripped before the name reaches the opener.
    QTest::newRow("named file") << "dir/notes.txt" << QByteArray("x") << true << "notes.txt";
    // Without a name one is made from the file id, which is known only when the test runs, hence
    // the placeholder.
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
    // A null manager is a valid state: playMediaStream then returns without opening anything.
    mediaTempFileManager = withOpener ? &opener : nullptr;
    FileItem item;
    item.setFileName(fileName);
    item.setContent(content);
    item.playMediaStream();
    // Reset before the checks, because a failing QCOMPARE or QVERIFY returns at once and would
    // leave the global pointing at a destroyed opener.
    mediaTempFileManager = nullptr;
    if (expected.isEmpty()) {
        QVERIFY(opener.opened.isEmpty());
        return;
    }
    // The id is filled in where the row has %1; a row without it passes through arg() unchanged.
    QCOMPARE(opener.opened, QStringList{expected.arg(item.fileId())});
    QCOMPARE(opener.bytes, content);
    QCOMPARE(opener.ids, QList<qint32>{qint32(item.fileId())});
}

void TestPageContent::soundAndVideoAreNamedForTheirType_data()
{
    QTest::addColumn<bool>("sound"); // an audio item, else a video item
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("extension");
    const QByteArray padding(64, '\0');
    // The length is given explicitly here and in other rows, since the zero bytes would otherwise
    // end the literal early.
    QTest::newRow("MP3 with ID3 tag")
        << true << QByteArray("ID3\x04\0\0\0\0\0\0", 10) + padding << ".mp3";
    QTest::newRow("MP3 frame") << true << QByteArray("\xFF\xFB\x90\x64", 4) + padding << ".mp3";
    // WAV and AVI both begin with RIFF; the four letters after the size field, WAVE or "AVI ",
    // tell them apart.
    QTest::newRow("WAV") << true << QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + padding << ".wav";
    QTest::newRow("FLAC") << true << QByteArray("fLaC\0\0\0\x22", 8) + padding << ".flac";
    QTest::newRow("Ogg") << true << QByteArray("OggS\0\x02", 6) + padding << ".ogg";
    QTest::newRow("AVI") << false << QByteArray("RIFF\x24\0\0\0AVI LIST", 16) + padding << ".avi";
    // The literal is split after \x18 because the f of ftyp is a hex digit and would be read as
    // part of the escape. The first four bytes hold the length of this block: 0x18 = 24, the same
    // number that is passed as size.
    QTest::newRow("MP4") << false
                         << QByteArray("\0\0\0\x18"
                                       "ftypisom\0\0\x02\0isomiso2",
                                       24) +
                                padding
                         << ".mp4";
    // EBML header whose document type is "webm".
    QTest::newRow("WebM") << false
                          << QByteArray::fromHex("1a45dfa39f4286810142f7810142f2810442f38108"
                                                 "4282847765626d") +
                                 padding
                          << ".webm";
    // Unrecognised content gets .bin although the item is an audio item, unlike getMediaFileName,
    // which gives .mp3 for that type without regard to the bytes.
    QTest::newRow("unknown bytes") << true << QByteArray("\x01\x02\x03\x04") + padding << ".bin";
}

// The desktop picks a program by the file's extension alone: a sound or
// video copy carries the extension of the type its bytes show.
void TestPageContent::soundAndVideoAreNamedForTheirType()
{
    QFETCH(bool, sound);
    QFETCH(QByteArray, content);
    QFETCH(QString, extension);
    RecordingOpener opener;
    mediaTempFileManager = &opener;
    // Runs on each way out of the function, a failed QCOMPARE included. It is declared after
    // opener and so runs before opener is destroyed.
    const auto restore = qScopeGuard([] { mediaTempFileManager = nullptr; });
    std::unique_ptr<MediaItem> item;
    if (sound)
        item = std::make_unique<AudioItem>();
    else
        item = std::make_unique<VideoItem>();
    item->setContent(content);
    item->renewFileId();
    item->playMediaStream();
    // The id is read after renewFileId, so the file name must carry the renewed one.
    QCOMPARE(opener.opened,
             QStringList{QStringLiteral("media_%1%2").arg(item->fileId()).arg(extension)});
}

void TestPageContent::pageCopyMakesNewItemsOfTheSameClasses()
{
    Page source;
    // Fields get values that a new page or item is unlikely to have, so a field left out of the
    // copy shows up below. The raw pointers stay usable since source owns the items until the end
    // of the test.
    source.setBackColor(0xFF102030);
    source.setPageType(PageType::Complex);
    auto* text = source.items.add(std::make_unique<TextItem>());
    text->setText(QStringLiteral("Question"));
    text->font().size = 12;
    text->setBounds({1, 2, 3, 4});
    auto* image = source.items.add(std::make_unique<ImageItem>());
    image->setContent("PNGDATA");
    image->setScaleOrSpeed(2.5f);
    auto* file = source.items.add(std::make_unique<FileItem>());
    file->setFileName(QStringLiteral("a.pdf"));

    Page copy;
    copy.items.add(std::make_unique<TextItem>()); // replaced by the copy
    copy.copyFrom(source);
    QCOMPARE(copy.items.count(), 3);
    QCOMPARE(copy.backColor(), 0xFF102030u);
    QCOMPARE(copy.pageType(), PageType::Complex);
    // The casts check the class of each copied item: one copied as a mere base object, or out of
    // order, would give null here.
    auto* copiedText = dynamic_cast<TextItem*>(copy.items[0]);
    auto* copiedImage = dynamic_cast<ImageItem*>(copy.items[1]);
    auto* copiedFile = dynamic_cast<FileItem*>(copy.items[2]);
    // Stops the test before a null pointer is used in the checks below.
    QVERIFY(copiedText && copiedImage && copiedFile);
    QCOMPARE(copiedText->text(), QStringLiteral("Question"));
    QCOMPARE(copiedText->font().size, 12.0f);
    QVERIFY(copiedText->bounds() == text->bounds());
    QCOMPARE(copiedImage->content(), QByteArray("PNGDATA"));
    QCOMPARE(copiedImage->scaleOrSpeed(), 2.5f);
    QCOMPARE(copiedFile->fileName(), QStringLiteral("a.pdf"));
    // Content is copied but identity is not: the copy gets its own GUID and file id, so media of
    // the two pages cannot collide under one name.
    QVERIFY(copiedText->itemGuid != text->itemGuid);
    QVERIFY(copiedImage->fileId() != image->fileId());
}

void TestPageContent::currentPageOfEmptyBodyRaises()
{
    Body body;
    // Without pages no index is valid, so the call throws and there is no null result to test for.
    QVERIFY_THROWS_EXCEPTION(ArgumentOutOfRangeError, body.currentPage());
    body.pages.add(std::make_unique<Page>());
    QVERIFY(body.currentPage() == body.pages[0]);
    // One page makes 0 the only valid index; 1 is the first value past the end.
    body.currentPageIndex = 1;
    QVERIFY_THROWS_EXCEPTION(ArgumentOutOfRangeError, body.currentPage());
}

void TestPageContent::colonClearKeepsTextItem()
{
    HeaderFooter colon;
    colon.setColonType(HeaderFooterKind::Footer);
    // Kept across clear() to show that the text item is reset in place, so pointers held elsewhere
    // remain usable.
    TextItem* item = colon.textItem();
    item->setText(QStringLiteral("x"));
    item->setItemMode(ItemMode::Complex);
    colon.clear();
    // clear() also turns a footer back into a header; code that clears a footer and goes on using
    // it has to set the kind again.
    QCOMPARE(colon.colonType(), HeaderFooterKind::Header);
    QCOMPARE(colon.textItem(), item);
    QCOMPARE(item->text(), QString());
    QCOMPARE(item->itemMode(), ItemMode::Single);
    QCOMPARE(item->itemType(), ItemType::Text);
}

void TestPageContent::loadFromFileForTemp()
{
    // Removes the folder and the file in it when the test ends, also after a failed check.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("banner.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("banner bytes");
    // Closing flushes the buffered bytes to disk; without it the item could read an empty file.
    file.close();
    ImageItem item;
    item.loadFromFileForTemp(path);
    QCOMPARE(item.content(), QByteArray("banner bytes"));
    // A file that cannot be opened raises an error, so a caller can tell it from a file with no
    // content.
    QVERIFY_THROWS_EXCEPTION(FileError,
                             item.loadFromFileForTemp(dir.filePath(QStringLiteral("missing"))));
}

QTEST_GUILESS_MAIN(TestPageContent)
#include "tst_pagecontent.moc"
