#pragma once

#include "ObjectList.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QtGlobal>
#include <memory>

class TJsonWriter;
class TZipWriter;
class TValueReader;
class TValueWriter;

// The content of a question's pages, header and footer, and of advert
// pages. Fonts, colours and geometry are plain values so that the binary
// and JSON forms round-trip exactly.

using TAlphaColor = quint32; // ARGB, alpha in the top byte

inline constexpr TAlphaColor claBlack = 0xFF000000u;
inline constexpr TAlphaColor claWhite = 0xFFFFFFFFu;

enum TItemType : quint8
{
    itNone,
    itText,
    itImage,
    itAudio,
    itVideo,
    itFile
};
enum TItemMode : quint8
{
    imSingle,
    imComplex
};
enum TViewStyle : quint8
{
    vsOptimal,
    vsSameWidth,
    vsSameHeight,
    vsFit
};
enum TColonType : quint8
{
    ctHeader,
    ctFooter
};
enum TPageType : quint8
{
    ptSingleText,
    ptSingleImage,
    ptSingleAudio,
    ptSingleVideo,
    ptSingleFile,
    ptComplex
};

enum class TTextAlign : quint8
{
    Center,
    Leading,
    Trailing
};
enum class TTextTrimming : quint8
{
    None,
    Character,
    Word
};
enum class TFontWeight : quint8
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
enum class TFontSlant : quint8
{
    Regular,
    Italic,
    Oblique
};
enum class TFontStretch : quint8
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

struct TFont
{
    QString Family = QStringLiteral("Segoe UI");
    float Size = 24.0f;
    TFontWeight Weight = TFontWeight::Regular;
    TFontSlant Slant = TFontSlant::Regular;
    TFontStretch Stretch = TFontStretch::Regular;
    bool Underline = false;
    bool StrikeOut = false;

    bool operator==(const TFont&) const = default;
};

struct TRectF
{
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;

    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
    bool operator==(const TRectF&) const = default;
};

struct TMatrix
{
    float m11 = 1, m12 = 0, m13 = 0;
    float m21 = 0, m22 = 1, m23 = 0;
    float m31 = 0, m32 = 0, m33 = 1;

    static constexpr TMatrix Identity() { return {}; }
    bool operator==(const TMatrix&) const = default;
};

// The GUID text of JSON and media entry names: braces, upper-case digits.
QString GuidToText(const QUuid& guid);

// ---------------------------------------------------------------------------

// Base of every page item.
class TPageItem
{
public:
    TPageItem();
    virtual ~TPageItem() = default;
    TPageItem(const TPageItem&) = delete;
    TPageItem& operator=(const TPageItem&) = delete;

    virtual void Clear();
    virtual void CopyFrom(const TPageItem& Item);
    // The binary form; the type byte is read only when CanReadType is true.
    virtual void WriteTo(TValueWriter& Writer) const;
    virtual void ReadFrom(TValueReader& Reader, bool CanReadType);

    TItemType ItemType() const { return fItemType; }
    TItemMode ItemMode() const { return fItemMode; }
    void SetItemMode(TItemMode value) { fItemMode = value; }
    const TRectF& Bounds() const { return fBounds; }
    void SetBounds(const TRectF& value) { fBounds = value; }
    bool Framed() const { return fFramed; }
    void SetFramed(bool value) { fFramed = value; }
    float FrameWidth() const { return fFrameWidth; }
    void SetFrameWidth(float value) { fFrameWidth = value; }
    TAlphaColor FrameColor() const { return fFrameColor; }
    void SetFrameColor(TAlphaColor value) { fFrameColor = value; }
    float Opacity() const { return fOpacity; }
    void SetOpacity(float value) { fOpacity = value; }
    const TMatrix& Matrix() const { return fMatrix; }
    void SetMatrix(const TMatrix& value) { fMatrix = value; }

    // Identity of this loaded copy; never stored, new for every item.
    QUuid ItemGUID;

    // Makes an empty item of the class that belongs to the type.
    static std::unique_ptr<TPageItem> CreateForType(TItemType type);

    virtual void ToJSONObject(TJsonWriter& Json) const;
    virtual void AddMediaToZip(TZipWriter&) const {}
    static QString ItemTypeToString(TItemType AItemType);
    static QString ItemModeToString(TItemMode AItemMode);
    static QString AlphaColorToWebString(TAlphaColor AColor);

protected:
    void WriteJSONItemPart(TJsonWriter& Json) const;

    TItemType fItemType = itNone;

private:
    TItemMode fItemMode = imSingle;
    TRectF fBounds;
    bool fFramed = false;
    float fFrameWidth = 1.0f;
    TAlphaColor fFrameColor = claBlack;
    float fOpacity = 1.0f;
    TMatrix fMatrix;
};

class TTextItem : public TPageItem
{
public:
    TTextItem();

    void Clear() override;
    void CopyFrom(const TPageItem& Item) override;
    void WriteTo(TValueWriter& Writer) const override;
    void ReadFrom(TValueReader& Reader, bool CanReadType) override;

    const TFont& Font() const { return fFont; }
    TFont& Font() { return fFont; }
    void SetFont(const TFont& value) { fFont = value; }
    TTextAlign HorzAlign() const { return fHorzAlign; }
    void SetHorzAlign(TTextAlign value) { fHorzAlign = value; }
    TTextAlign VertAlign() const { return fVertAlign; }
    void SetVertAlign(TTextAlign value) { fVertAlign = value; }
    bool WordWrap() const { return fWordWrap; }
    void SetWordWrap(bool value) { fWordWrap = value; }
    TAlphaColor FontColor() const { return fFontColor; }
    void SetFontColor(TAlphaColor value) { fFontColor = value; }
    TTextTrimming Trimming() const { return fTrimming; }
    void SetTrimming(TTextTrimming value) { fTrimming = value; }
    const QString& Text() const { return fText; }
    void SetText(const QString& value) { fText = value; }

    void ToJSONObject(TJsonWriter& Json) const override;
    static QString TextAlignToString(TTextAlign AAlign);
    static QString TextTrimmingToString(TTextTrimming ATrimming);

private:
    TFont fFont;
    TTextAlign fHorzAlign = TTextAlign::Center;
    TTextAlign fVertAlign = TTextAlign::Center;
    bool fWordWrap = false;
    TAlphaColor fFontColor = claBlack;
    TTextTrimming fTrimming = TTextTrimming::None;
    QString fText;
};

// The program-wide opener of media copies in their associated program.
// The storage layer provides it; the model only asks.
class TMediaOpener
{
public:
    virtual ~TMediaOpener() = default;
    virtual bool OpenFileFromStream(const QByteArray& Stream, const QString& FileName,
                                    qint32 FileId) = 0;
};

// Set by the program at start-up; null when media cannot be opened.
extern TMediaOpener* MediaTempFileManager;

// Media file ids: process-wide, 64-bit, the first id is 1.
extern qint64 LastMediaFileId;
qint64 NewFileId();

class TMediaItem : public TPageItem
{
public:
    TMediaItem();

    void Clear() override;
    void CopyFrom(const TPageItem& Item) override;
    void WriteTo(TValueWriter& Writer) const override;
    void ReadFrom(TValueReader& Reader, bool CanReadType) override;

    TViewStyle ViewStyle() const { return fViewStyle; }
    void SetViewStyle(TViewStyle value) { fViewStyle = value; }
    float ScaleOrSpeed() const { return fScaleOrSpeed; }
    void SetScaleOrSpeed(float value) { fScaleOrSpeed = value; }
    const QByteArray& Content() const { return fContent; }
    // Replaces the media bytes; a new content is a new loaded copy.
    void SetContent(QByteArray value) { fContent = std::move(value); }
    qint64 FileId() const { return fFileId; }
    // A new identity for freshly read content.
    void RenewFileId() { fFileId = NewFileId(); }

    // Name of the item's entry in a web package.
    virtual QString GetMediaFileName() const;

    // Replaces the content with the bytes of a file; raises EFileError.
    void LoadFromFileForTemp(const QString& FileName);
    // Opens a copy of the content in its associated program, when possible.
    void PlayMediaStream() const;

    void ToJSONObject(TJsonWriter& Json) const override;
    void AddMediaToZip(TZipWriter& AZipFile) const override;
    static QString ViewStyleToString(TViewStyle AViewStyle);

protected:
    void WriteJSONMediaPart(TJsonWriter& Json) const;
    virtual QString MediaExtension() const { return QStringLiteral(".bin"); }

private:
    TViewStyle fViewStyle = vsOptimal;
    float fScaleOrSpeed = 1.0f;
    QByteArray fContent;
    qint64 fFileId = 0;
};

class TImageItem : public TMediaItem
{
public:
    TImageItem();
    void Clear() override;

protected:
    QString MediaExtension() const override { return QStringLiteral(".png"); }
};

class TAudioItem : public TMediaItem
{
public:
    TAudioItem();
    void Clear() override;

protected:
    QString MediaExtension() const override { return QStringLiteral(".mp3"); }
};

class TVideoItem : public TMediaItem
{
public:
    TVideoItem();
    void Clear() override;

protected:
    QString MediaExtension() const override { return QStringLiteral(".mp4"); }
};

class TFileItem : public TMediaItem
{
public:
    TFileItem();
    void Clear() override;
    void WriteTo(TValueWriter& Writer) const override;
    void ReadFrom(TValueReader& Reader, bool CanReadType) override;

    const QString& FileName() const { return fFileName; }
    void SetFileName(const QString& value) { fFileName = value; }

    void ToJSONObject(TJsonWriter& Json) const override;

protected:
    QString MediaExtension() const override;

private:
    QString fFileName;
};

// The header or footer line of a question.
class TColon
{
public:
    TColon();

    void Clear();
    void CopyFrom(const TColon& Colon);
    void WriteTo(TValueWriter& Writer) const;
    void ReadFrom(TValueReader& Reader);

    TColonType ColonType() const { return fColonType; }
    void SetColonType(TColonType value) { fColonType = value; }
    TTextItem* TextItem() const { return fTextItem.get(); }

    void ToJSONObject(TJsonWriter& Json) const;
    void AddMediaToZip(TZipWriter& AZipFile) const;
    static QString ColonTypeToString(TColonType AColonType);

private:
    TColonType fColonType = ctHeader;
    std::unique_ptr<TTextItem> fTextItem;
};

class TPage
{
public:
    TPage();

    void Clear();
    void CopyFrom(const TPage& Page);
    void WriteTo(TValueWriter& Writer) const;
    void ReadFrom(TValueReader& Reader);

    TAlphaColor BackColor() const { return fBackColor; }
    void SetBackColor(TAlphaColor value) { fBackColor = value; }
    TPageType PageType() const { return fPageType; }
    void SetPageType(TPageType value) { fPageType = value; }

    void ToJSONObject(TJsonWriter& Json) const;
    void AddMediaToZip(TZipWriter& AZipFile) const;
    static QString PageTypeToString(TPageType APageType);

    TObjectList<TPageItem> Items;

private:
    TAlphaColor fBackColor = claWhite;
    TPageType fPageType = ptSingleText;
};

class TBody
{
public:
    TBody();

    void Clear();
    void CopyFrom(const TBody& Body);
    void WriteTo(TValueWriter& Writer) const;
    void ReadFrom(TValueReader& Reader);

    qint32 CurrentPageIndex = 0; // the page shown and edited; not stored
    // Raises EArgumentOutOfRange when there is no page at CurrentPageIndex.
    TPage* CurrentPage() const { return Pages.At(CurrentPageIndex); }

    void ToJSONArray(TJsonWriter& Json) const;
    void AddMediaToZip(TZipWriter& AZipFile) const;

    TObjectList<TPage> Pages;
};
