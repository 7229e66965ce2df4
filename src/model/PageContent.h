#pragma once

#include "ObjectList.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QtGlobal>
#include <memory>

class JsonWriter;
class ZipWriter;
class ValueReader;
class ValueWriter;

// The content of a question's pages, header and footer, and of advert
// pages. Fonts, colours and geometry are plain values so that the binary
// and JSON forms round-trip exactly.

using AlphaColor = quint32; // ARGB, alpha in the top byte

inline constexpr AlphaColor claBlack = 0xFF000000u;
inline constexpr AlphaColor claWhite = 0xFFFFFFFFu;

enum class ItemType : quint8
{
    None,
    Text,
    Image,
    Audio,
    Video,
    File
};
enum class ItemMode : quint8
{
    Single,
    Complex
};
enum class ViewStyle : quint8
{
    Optimal,
    SameWidth,
    SameHeight,
    Fit
};
enum class HeaderFooterKind : quint8
{
    Header,
    Footer
};
enum class PageType : quint8
{
    SingleText,
    SingleImage,
    SingleAudio,
    SingleVideo,
    SingleFile,
    Complex
};

enum class TextAlign : quint8
{
    Center,
    Leading,
    Trailing
};
enum class TextTrimming : quint8
{
    None,
    Character,
    Word
};
enum class FontWeight : quint8
{
    Thin,
    UltraLight,
    Light,
    SemiLight,
    Regular,
    Medium,
    SemiBold,
    Bold,
    UltraBold,
    Black,
    UltraBlack
};
enum class FontSlant : quint8
{
    Regular,
    Italic,
    Oblique
};
enum class FontStretch : quint8
{
    UltraCondensed,
    ExtraCondensed,
    Condensed,
    SemiCondensed,
    Regular,
    SemiExpanded,
    Expanded,
    ExtraExpanded,
    UltraExpanded
};

struct Font
{
    QString family = QStringLiteral("Segoe UI");
    float size = 24.0f;
    FontWeight weight = FontWeight::Regular;
    FontSlant slant = FontSlant::Regular;
    FontStretch stretch = FontStretch::Regular;
    bool underline = false;
    bool strikeOut = false;

    bool operator==(const Font&) const = default;
};

struct RectF
{
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;

    float width() const { return right - left; }
    float height() const { return bottom - top; }
    bool operator==(const RectF&) const = default;
};

struct Matrix
{
    float m11 = 1, m12 = 0, m13 = 0;
    float m21 = 0, m22 = 1, m23 = 0;
    float m31 = 0, m32 = 0, m33 = 1;

    static constexpr Matrix identity() { return {}; }
    bool operator==(const Matrix&) const = default;
};

// The GUID text of JSON and media entry names: braces, upper-case digits.
QString guidToText(const QUuid& guid);

// ---------------------------------------------------------------------------

// Base of every page item.
class PageItem
{
public:
    PageItem();
    virtual ~PageItem() = default;
    PageItem(const PageItem&) = delete;
    PageItem& operator=(const PageItem&) = delete;

    virtual void clear();
    virtual void copyFrom(const PageItem& item);
    // The binary form; the type byte is read only when canReadType is true.
    virtual void writeTo(ValueWriter& writer) const;
    virtual void readFrom(ValueReader& reader, bool canReadType);

    ItemType itemType() const { return m_itemType; }
    ItemMode itemMode() const { return m_itemMode; }
    void setItemMode(ItemMode value) { m_itemMode = value; }
    const RectF& bounds() const { return m_bounds; }
    void setBounds(const RectF& value) { m_bounds = value; }
    bool framed() const { return m_framed; }
    void setFramed(bool value) { m_framed = value; }
    float frameWidth() const { return m_frameWidth; }
    void setFrameWidth(float value) { m_frameWidth = value; }
    AlphaColor frameColor() const { return m_frameColor; }
    void setFrameColor(AlphaColor value) { m_frameColor = value; }
    float opacity() const { return m_opacity; }
    void setOpacity(float value) { m_opacity = value; }
    const Matrix& matrix() const { return m_matrix; }
    void setMatrix(const Matrix& value) { m_matrix = value; }

    // Identity of this loaded copy; never stored, new for every item.
    QUuid itemGuid;

    // Makes an empty item of the class that belongs to the type.
    static std::unique_ptr<PageItem> createForType(ItemType type);

    virtual void toJsonObject(JsonWriter& json) const;
    virtual void addMediaToZip(ZipWriter&) const {}
    static QString itemTypeToString(ItemType itemType);
    static QString itemModeToString(ItemMode itemMode);
    static QString alphaColorToWebString(AlphaColor color);

protected:
    void writeJsonItemPart(JsonWriter& json) const;

    ItemType m_itemType = ItemType::None;

private:
    ItemMode m_itemMode = ItemMode::Single;
    RectF m_bounds;
    bool m_framed = false;
    float m_frameWidth = 1.0f;
    AlphaColor m_frameColor = claBlack;
    float m_opacity = 1.0f;
    Matrix m_matrix;
};

class TextItem : public PageItem
{
public:
    TextItem();

    void clear() override;
    void copyFrom(const PageItem& item) override;
    void writeTo(ValueWriter& writer) const override;
    void readFrom(ValueReader& reader, bool canReadType) override;

    const Font& font() const { return m_font; }
    Font& font() { return m_font; }
    void setFont(const Font& value) { m_font = value; }
    TextAlign horzAlign() const { return m_horzAlign; }
    void setHorzAlign(TextAlign value) { m_horzAlign = value; }
    TextAlign vertAlign() const { return m_vertAlign; }
    void setVertAlign(TextAlign value) { m_vertAlign = value; }
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool value) { m_wordWrap = value; }
    AlphaColor fontColor() const { return m_fontColor; }
    void setFontColor(AlphaColor value) { m_fontColor = value; }
    TextTrimming trimming() const { return m_trimming; }
    void setTrimming(TextTrimming value) { m_trimming = value; }
    const QString& text() const { return m_text; }
    void setText(const QString& value) { m_text = value; }

    void toJsonObject(JsonWriter& json) const override;
    static QString textAlignToString(TextAlign align);
    static QString textTrimmingToString(TextTrimming trimming);

private:
    Font m_font;
    TextAlign m_horzAlign = TextAlign::Center;
    TextAlign m_vertAlign = TextAlign::Center;
    bool m_wordWrap = false;
    AlphaColor m_fontColor = claBlack;
    TextTrimming m_trimming = TextTrimming::None;
    QString m_text;
};

// The program-wide opener of media copies in their associated program.
// The storage layer provides it; the model only asks.
class MediaOpener
{
public:
    virtual ~MediaOpener() = default;
    virtual bool openFileFromStream(const QByteArray& stream, const QString& fileName,
                                    qint32 fileId) = 0;
};

// Set by the program at start-up; null when media cannot be opened.
extern MediaOpener* mediaTempFileManager;

// Media file ids: process-wide, 64-bit, the first id is 1.
extern qint64 lastMediaFileId;
qint64 newFileId();

class MediaItem : public PageItem
{
public:
    MediaItem();

    void clear() override;
    void copyFrom(const PageItem& item) override;
    void writeTo(ValueWriter& writer) const override;
    void readFrom(ValueReader& reader, bool canReadType) override;

    ViewStyle viewStyle() const { return m_viewStyle; }
    void setViewStyle(ViewStyle value) { m_viewStyle = value; }
    float scaleOrSpeed() const { return m_scaleOrSpeed; }
    void setScaleOrSpeed(float value) { m_scaleOrSpeed = value; }
    const QByteArray& content() const { return m_content; }
    // Replaces the media bytes; a new content is a new loaded copy.
    void setContent(QByteArray value) { m_content = std::move(value); }
    qint64 fileId() const { return m_fileId; }
    // A new identity for freshly read content.
    void renewFileId() { m_fileId = newFileId(); }

    // Name of the item's entry in a web package.
    virtual QString getMediaFileName() const;

    // The largest content the program takes. Video clips are the largest
    // media, and every reader (the designer, the web package, the exam
    // player) holds a content whole in memory: 2 GiB keeps one within reach
    // of an ordinary machine. A project file that claims more is damaged, and
    // its reader refuses it before it inflates a byte of it.
    static constexpr qint64 MaxContentSize = qint64(2) << 30;
    // The limit in force: MaxContentSize, lowered by tests that cannot spend
    // gigabytes to pass it.
    static inline qint64 contentSizeLimit = MaxContentSize;

    // Replaces the content with the bytes of a file; raises FileError, also
    // for a file larger than the content size limit.
    void loadFromFileForTemp(const QString& fileName);
    // Opens a copy of the content in its associated program, when possible.
    // A sound or video copy is named for the type its bytes show, a file
    // item's copy after its file name.
    void playMediaStream() const;

    void toJsonObject(JsonWriter& json) const override;
    void addMediaToZip(ZipWriter& zipFile) const override;
    static QString viewStyleToString(ViewStyle viewStyle);

protected:
    void writeJsonMediaPart(JsonWriter& json) const;
    virtual QString mediaExtension() const { return QStringLiteral(".bin"); }

private:
    ViewStyle m_viewStyle = ViewStyle::Optimal;
    float m_scaleOrSpeed = 1.0f;
    QByteArray m_content;
    qint64 m_fileId = 0;
};

class ImageItem : public MediaItem
{
public:
    ImageItem();
    void clear() override;

protected:
    QString mediaExtension() const override { return QStringLiteral(".png"); }
};

class AudioItem : public MediaItem
{
public:
    AudioItem();
    void clear() override;

protected:
    QString mediaExtension() const override { return QStringLiteral(".mp3"); }
};

class VideoItem : public MediaItem
{
public:
    VideoItem();
    void clear() override;

protected:
    QString mediaExtension() const override { return QStringLiteral(".mp4"); }
};

class FileItem : public MediaItem
{
public:
    FileItem();
    void clear() override;
    void writeTo(ValueWriter& writer) const override;
    void readFrom(ValueReader& reader, bool canReadType) override;

    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& value) { m_fileName = value; }

    void toJsonObject(JsonWriter& json) const override;

protected:
    QString mediaExtension() const override;

private:
    QString m_fileName;
};

// The header or footer line of a question.
class HeaderFooter
{
public:
    HeaderFooter();

    void clear();
    void copyFrom(const HeaderFooter& colon);
    void writeTo(ValueWriter& writer) const;
    void readFrom(ValueReader& reader);

    HeaderFooterKind colonType() const { return m_colonType; }
    void setColonType(HeaderFooterKind value) { m_colonType = value; }
    TextItem* textItem() const { return m_textItem.get(); }

    void toJsonObject(JsonWriter& json) const;
    void addMediaToZip(ZipWriter& zipFile) const;
    static QString colonTypeToString(HeaderFooterKind colonType);

private:
    HeaderFooterKind m_colonType = HeaderFooterKind::Header;
    std::unique_ptr<TextItem> m_textItem;
};

class Page
{
public:
    Page();

    void clear();
    void copyFrom(const Page& page);
    void writeTo(ValueWriter& writer) const;
    void readFrom(ValueReader& reader);

    AlphaColor backColor() const { return m_backColor; }
    void setBackColor(AlphaColor value) { m_backColor = value; }
    PageType pageType() const { return m_pageType; }
    void setPageType(PageType value) { m_pageType = value; }

    void toJsonObject(JsonWriter& json) const;
    void addMediaToZip(ZipWriter& zipFile) const;
    static QString pageTypeToString(PageType pageType);

    ObjectList<PageItem> items;

private:
    AlphaColor m_backColor = claWhite;
    PageType m_pageType = PageType::SingleText;
};

class Body
{
public:
    Body();

    void clear();
    void copyFrom(const Body& body);
    void writeTo(ValueWriter& writer) const;
    void readFrom(ValueReader& reader);

    qint32 currentPageIndex = 0; // the page shown and edited; not stored
    // Raises ArgumentOutOfRangeError when there is no page at currentPageIndex.
    Page* currentPage() const { return pages.at(currentPageIndex); }

    void toJsonArray(JsonWriter& json) const;
    void addMediaToZip(ZipWriter& zipFile) const;

    ObjectList<Page> pages;
};
