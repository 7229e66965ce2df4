/*
 * Resets and deep-copies the content of questions and passes media bytes to an outside program. A
 * copy runs from Body through Page to the items, where createForType() picks the class and the
 * virtual copyFrom() fills it. Identity is not copied: a new item has its own GUID and, for media,
 * its own id from a process-wide counter. Each clear() override calls its base first and then
 * restores the item type that the base has reset.
 */
#include "PageContent.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

MediaOpener* mediaTempFileManager = nullptr;
qint64 lastMediaFileId = 0;

qint64 newFileId()
{
    return ++lastMediaFileId;
}

QString guidToText(const QUuid& guid)
{
    // Qt writes the hex digits in lower case, hence the conversion.
    return guid.toString(QUuid::WithBraces).toUpper();
}

namespace {

bool isSoundOrVideo(const QMimeType& type)
{
    return type.name().startsWith(QLatin1String("audio/")) ||
           type.name().startsWith(QLatin1String("video/"));
}

// The extension, with its dot, of the sound or video type that content's
// bytes show; empty when they show none. The desktop picks the program for
// a file by its extension alone.
QString soundOrVideoExtension(const QByteArray& content, ItemType kind)
{
    const QMimeDatabase types;
    // Only the bytes are examined here; the file name plays no part.
    const QMimeType sniffed = types.mimeTypeForData(content);
    // A type without an extension of its own (sound in a WebM file) is
    // opened as its parent type.
    for (QMimeType type = sniffed; type.isValid() && isSoundOrVideo(type);
         type = types.mimeTypeForName(type.parentMimeTypes().value(0))) {
        // The nearest type with a suffix wins. Without a parent, value(0) is an empty string,
        // which gives an invalid type and ends the loop.
        if (!type.preferredSuffix().isEmpty())
            return QLatin1Char('.') + type.preferredSuffix();
    }
    // Containers that hold sound or video alike: the item's kind decides.
    const bool sound = kind == ItemType::Audio;
    // Tests the sniffed type again, not the one the loop has climbed to; inherits() also matches
    // the type itself. A Matroska container in an audio item thus becomes ".mka", in a video item
    // ".mkv".
    if (sniffed.inherits(QStringLiteral("application/ogg")))
        return QLatin1String(sound ? ".ogg" : ".ogv");
    if (sniffed.inherits(QStringLiteral("application/x-matroska")))
        return QLatin1String(sound ? ".mka" : ".mkv");
    // Empty makes playMediaStream() fall back to ".bin".
    return {};
}

} // namespace

// --- PageItem --------------------------------------------------------------

PageItem::PageItem() : itemGuid(QUuid::createUuid()) {}

void PageItem::clear()
{
    // The item's GUID stays, since the object is still the same item. Derived classes must set
    // their own type again after this call.
    m_itemType = ItemType::None;
    m_itemMode = ItemMode::Single;
    m_bounds = {};
    m_framed = false;
    m_frameWidth = 1.0f;
    m_frameColor = claBlack;
    m_opacity = 1.0f;
    m_matrix = Matrix::identity();
}

void PageItem::copyFrom(const PageItem& item)
{
    // The type is copied along with the look, but not itemGuid, so source and copy remain
    // distinguishable.
    m_itemType = item.m_itemType;
    m_itemMode = item.m_itemMode;
    m_bounds = item.m_bounds;
    m_framed = item.m_framed;
    m_frameWidth = item.m_frameWidth;
    m_frameColor = item.m_frameColor;
    m_opacity = item.m_opacity;
    m_matrix = item.m_matrix;
    // FileItem has no copyFrom() of its own, so its name is carried over here. The casts are
    // needed because the type field alone does not prove that both objects are FileItems.
    if (m_itemType == ItemType::File) {
        auto* target = dynamic_cast<FileItem*>(this);
        auto* source = dynamic_cast<const FileItem*>(&item);
        if (target && source)
            target->setFileName(source->fileName());
    }
}

std::unique_ptr<PageItem> PageItem::createForType(ItemType type)
{
    switch (type) {
    case ItemType::Text:
        return std::make_unique<TextItem>();
    case ItemType::Image:
        return std::make_unique<ImageItem>();
    case ItemType::Audio:
        return std::make_unique<AudioItem>();
    case ItemType::Video:
        return std::make_unique<VideoItem>();
    case ItemType::File:
        return std::make_unique<FileItem>();
    // None and unknown values give a plain PageItem, so callers such as Page::copyFrom() can use
    // the result without a null test.
    default:
        return std::make_unique<PageItem>();
    }
}

// --- TextItem --------------------------------------------------------------

TextItem::TextItem()
{
    m_itemType = ItemType::Text;
}

void TextItem::clear()
{
    PageItem::clear();
    m_font = Font();
    m_horzAlign = TextAlign::Center;
    m_vertAlign = TextAlign::Center;
    m_wordWrap = false;
    m_fontColor = claBlack;
    m_trimming = TextTrimming::None;
    m_text.clear();
    m_itemType = ItemType::Text;
}

void TextItem::copyFrom(const PageItem& item)
{
    PageItem::copyFrom(item);
    // A source of another class supplies only the common part; font, alignment and text then stay
    // as they were.
    if (auto* source = dynamic_cast<const TextItem*>(&item)) {
        m_font = source->m_font;
        m_horzAlign = source->m_horzAlign;
        m_vertAlign = source->m_vertAlign;
        m_wordWrap = source->m_wordWrap;
        m_fontColor = source->m_fontColor;
        m_trimming = source->m_trimming;
        m_text = source->m_text;
    }
}

// --- MediaItem -------------------------------------------------------------

MediaItem::MediaItem() : m_fileId(newFileId()) {}

void MediaItem::clear()
{
    PageItem::clear();
    m_viewStyle = ViewStyle::Optimal;
    m_scaleOrSpeed = 1.0f;
    m_content = QByteArray();
    // The emptied item takes a new id, so content set later is not played under the id of the old
    // one.
    m_fileId = newFileId();
    m_itemType = ItemType::None;
}

void MediaItem::copyFrom(const PageItem& item)
{
    PageItem::copyFrom(item);
    // The file id is left out on purpose of the copy: the target keeps its own, and two items
    // never share one through copying.
    if (auto* source = dynamic_cast<const MediaItem*>(&item)) {
        m_viewStyle = source->m_viewStyle;
        m_scaleOrSpeed = source->m_scaleOrSpeed;
        m_content = source->m_content;
    }
}

QString MediaItem::getMediaFileName() const
{
    // An image item gives "media/{GUID}.png". As the GUID is new for every item object, the entry
    // name differs from one load to the next.
    return QStringLiteral("media/") + guidToText(itemGuid) + mediaExtension();
}

void MediaItem::loadFromFileForTemp(const QString& fileName)
{
    // The size is tested before any byte is read. The message shows the limit in MiB by shifting
    // out 20 bits, so 2 GiB reads as 2048.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(QFileInfo(fileName).absoluteFilePath(), file.errorString()));
    // What could be taken in here could not be opened again from the project.
    if (file.size() > contentSizeLimit)
        throw FileError(QStringLiteral("Cannot take file \"%1\". It is larger than %2 MiB.")
                            .arg(QFileInfo(fileName).absoluteFilePath())
                            .arg(contentSizeLimit >> 20));
    // Read into a local first, so that a failure leaves the item's present content untouched.
    // readAll() itself returns whatever it got; only error() tells a short read from a complete
    // one.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    m_content = std::move(bytes);
}

void MediaItem::playMediaStream() const
{
    // Nothing to play or no opener set: returns without an error.
    if (m_content.isEmpty() || !mediaTempFileManager)
        return;
    QString name;
    if (m_itemType == ItemType::File) {
        // Only the last path component is used. A name ending in "/" has none and falls through to
        // the generated name below.
        if (auto* file = dynamic_cast<const FileItem*>(this); file && !file->fileName().isEmpty())
            name = QFileInfo(file->fileName()).fileName();
    }
    // The id keeps generated names apart. Image content is not sniffed, so an image with file id 7
    // becomes "media_7.bin".
    if (name.isEmpty()) {
        QString extension;
        if (m_itemType == ItemType::Audio || m_itemType == ItemType::Video)
            extension = soundOrVideoExtension(m_content, m_itemType);
        name = QStringLiteral("media_%1%2")
                   .arg(m_fileId)
                   .arg(extension.isEmpty() ? QStringLiteral(".bin") : extension);
    }
    mediaTempFileManager->openFileFromStream(m_content, name, qint32(m_fileId));
}

// --- media subclasses ------------------------------------------------------

ImageItem::ImageItem()
{
    m_itemType = ItemType::Image;
}

void ImageItem::clear()
{
    MediaItem::clear();
    m_itemType = ItemType::Image;
}

AudioItem::AudioItem()
{
    m_itemType = ItemType::Audio;
}

void AudioItem::clear()
{
    MediaItem::clear();
    m_itemType = ItemType::Audio;
}

VideoItem::VideoItem()
{
    m_itemType = ItemType::Video;
}

void VideoItem::clear()
{
    MediaItem::clear();
    m_itemType = ItemType::Video;
}

FileItem::FileItem()
{
    m_itemType = ItemType::File;
}

void FileItem::clear()
{
    MediaItem::clear();
    m_fileName.clear();
    m_itemType = ItemType::File;
}

QString FileItem::mediaExtension() const
{
    // A received project's file name may hold "/", "\\" or "..": only the
    // last component's extension counts, only letters and digits, and only a
    // short one (an entry name must fit the zip format's 16-bit length).
    constexpr qsizetype MaxExtensionLength = 16;
    // lastIndexOf() gives -1 when a separator is absent, so a bare name starts at 0 and is kept
    // whole. For "a/b\c.pdf" the larger index is 3, and the name taken is "c.pdf".
    const QString name = m_fileName.mid(std::max(m_fileName.lastIndexOf(QLatin1Char('/')),
                                                 m_fileName.lastIndexOf(QLatin1Char('\\'))) +
                                        1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    // isLetterOrNumber() accepts letters of every script, so the test below 128 narrows it to
    // ASCII. "x.tar.gz" gives ".gz"; a suffix of 17 characters, or none, gives ".bin".
    const bool plain = !suffix.isEmpty() && suffix.size() <= MaxExtensionLength &&
                       std::all_of(suffix.cbegin(), suffix.cend(), [](QChar c) {
                           return c.isLetterOrNumber() && c.unicode() < 128;
                       });
    return plain ? QLatin1Char('.') + suffix : QStringLiteral(".bin");
}

// --- HeaderFooter, Page, Body ----------------------------------------------

HeaderFooter::HeaderFooter() : m_textItem(std::make_unique<TextItem>()) {}

void HeaderFooter::clear()
{
    // Every line becomes a header here, a footer too; the owner has to set the kind again, as
    // Question::clearData() does.
    m_colonType = HeaderFooterKind::Header;
    m_textItem->clear();
    m_textItem->setItemMode(ItemMode::Single);
}

void HeaderFooter::copyFrom(const HeaderFooter& colon)
{
    m_colonType = colon.m_colonType;
    // Copies into the existing text item instead of replacing it, so pointers from textItem() stay
    // valid.
    m_textItem->copyFrom(*colon.m_textItem);
}

Page::Page() = default;

void Page::clear()
{
    m_backColor = claWhite;
    m_pageType = PageType::SingleText;
    items.clear();
}

void Page::copyFrom(const Page& page)
{
    // The source must be a different page: clearing comes first and would empty it before the
    // loop.
    clear();
    m_backColor = page.m_backColor;
    m_pageType = page.m_pageType;
    for (const auto& source : page.items) {
        // The object has to be of the source's class before copyFrom() runs, or the fields of that
        // class would have nowhere to go.
        auto item = PageItem::createForType(source->itemType());
        item->copyFrom(*source);
        items.add(std::move(item));
    }
}

Body::Body() = default;

void Body::clear()
{
    // Since copyFrom() starts with this and does not take over the source's index, a copied body
    // opens at its first page.
    currentPageIndex = 0;
    pages.clear();
}

void Body::copyFrom(const Body& body)
{
    // As with pages, the source must be another body, because its pages are read after this call.
    clear();
    for (const auto& source : body.pages) {
        auto page = std::make_unique<Page>();
        page->copyFrom(*source);
        pages.add(std::move(page));
    }
}
