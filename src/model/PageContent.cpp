#include "PageContent.h"

#include <QFile>
#include <QFileInfo>

TMediaOpener* MediaTempFileManager = nullptr;
qint64 LastMediaFileId = 0;

qint64 NewFileId()
{
    return ++LastMediaFileId;
}

QString GuidToText(const QUuid& guid)
{
    return guid.toString(QUuid::WithBraces).toUpper();
}

// --- TPageItem -------------------------------------------------------------

TPageItem::TPageItem() : ItemGUID(QUuid::createUuid()) {}

void TPageItem::Clear()
{
    fItemType = itNone;
    fItemMode = imSingle;
    fBounds = {};
    fFramed = false;
    fFrameWidth = 1.0f;
    fFrameColor = claBlack;
    fOpacity = 1.0f;
    fMatrix = TMatrix::Identity();
}

void TPageItem::CopyFrom(const TPageItem& Item)
{
    fItemType = Item.fItemType;
    fItemMode = Item.fItemMode;
    fBounds = Item.fBounds;
    fFramed = Item.fFramed;
    fFrameWidth = Item.fFrameWidth;
    fFrameColor = Item.fFrameColor;
    fOpacity = Item.fOpacity;
    fMatrix = Item.fMatrix;
    if (fItemType == itFile) {
        auto* target = dynamic_cast<TFileItem*>(this);
        auto* source = dynamic_cast<const TFileItem*>(&Item);
        if (target && source)
            target->SetFileName(source->FileName());
    }
}

std::unique_ptr<TPageItem> TPageItem::CreateForType(TItemType type)
{
    switch (type) {
    case itText:
        return std::make_unique<TTextItem>();
    case itImage:
        return std::make_unique<TImageItem>();
    case itAudio:
        return std::make_unique<TAudioItem>();
    case itVideo:
        return std::make_unique<TVideoItem>();
    case itFile:
        return std::make_unique<TFileItem>();
    default:
        return std::make_unique<TPageItem>();
    }
}

// --- TTextItem -------------------------------------------------------------

TTextItem::TTextItem()
{
    fItemType = itText;
}

void TTextItem::Clear()
{
    TPageItem::Clear();
    fFont = TFont();
    fHorzAlign = TTextAlign::Center;
    fVertAlign = TTextAlign::Center;
    fWordWrap = false;
    fFontColor = claBlack;
    fTrimming = TTextTrimming::None;
    fText.clear();
    fItemType = itText;
}

void TTextItem::CopyFrom(const TPageItem& Item)
{
    TPageItem::CopyFrom(Item);
    if (auto* source = dynamic_cast<const TTextItem*>(&Item)) {
        fFont = source->fFont;
        fHorzAlign = source->fHorzAlign;
        fVertAlign = source->fVertAlign;
        fWordWrap = source->fWordWrap;
        fFontColor = source->fFontColor;
        fTrimming = source->fTrimming;
        fText = source->fText;
    }
}

// --- TMediaItem ------------------------------------------------------------

TMediaItem::TMediaItem() : fFileId(NewFileId()) {}

void TMediaItem::Clear()
{
    TPageItem::Clear();
    fViewStyle = vsOptimal;
    fScaleOrSpeed = 1.0f;
    fContent = QByteArray();
    fFileId = NewFileId();
    fItemType = itNone;
}

void TMediaItem::CopyFrom(const TPageItem& Item)
{
    TPageItem::CopyFrom(Item);
    if (auto* source = dynamic_cast<const TMediaItem*>(&Item)) {
        fViewStyle = source->fViewStyle;
        fScaleOrSpeed = source->fScaleOrSpeed;
        fContent = source->fContent;
    }
}

QString TMediaItem::GetMediaFileName() const
{
    return QStringLiteral("media/") + GuidToText(ItemGUID) + MediaExtension();
}

void TMediaItem::LoadFromFileForTemp(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2")
                             .arg(QFileInfo(FileName).absoluteFilePath(), file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFileError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, file.errorString()));
    fContent = std::move(bytes);
}

void TMediaItem::PlayMediaStream() const
{
    if (fContent.isEmpty() || !MediaTempFileManager)
        return;
    QString name;
    if (fItemType == itFile) {
        if (auto* file = dynamic_cast<const TFileItem*>(this); file && !file->FileName().isEmpty())
            name = QFileInfo(file->FileName()).fileName();
    }
    if (name.isEmpty())
        name = QStringLiteral("media_%1.bin").arg(fFileId);
    MediaTempFileManager->OpenFileFromStream(fContent, name, qint32(fFileId));
}

// --- media subclasses ------------------------------------------------------

TImageItem::TImageItem()
{
    fItemType = itImage;
}

void TImageItem::Clear()
{
    TMediaItem::Clear();
    fItemType = itImage;
}

TAudioItem::TAudioItem()
{
    fItemType = itAudio;
}

void TAudioItem::Clear()
{
    TMediaItem::Clear();
    fItemType = itAudio;
}

TVideoItem::TVideoItem()
{
    fItemType = itVideo;
}

void TVideoItem::Clear()
{
    TMediaItem::Clear();
    fItemType = itVideo;
}

TFileItem::TFileItem()
{
    fItemType = itFile;
}

void TFileItem::Clear()
{
    TMediaItem::Clear();
    fFileName.clear();
    fItemType = itFile;
}

QString TFileItem::MediaExtension() const
{
    // A received project's file name may hold "/", "\\" or "..": only the
    // last component's extension counts, and only letters and digits.
    const QString name = fFileName.mid(std::max(fFileName.lastIndexOf(QLatin1Char('/')),
                                                fFileName.lastIndexOf(QLatin1Char('\\'))) +
                                       1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    const bool plain =
        !suffix.isEmpty() && std::all_of(suffix.cbegin(), suffix.cend(), [](QChar c) {
            return c.isLetterOrNumber() && c.unicode() < 128;
        });
    return plain ? QLatin1Char('.') + suffix : QStringLiteral(".bin");
}

// --- TColon, TPage, TBody --------------------------------------------------

TColon::TColon() : fTextItem(std::make_unique<TTextItem>()) {}

void TColon::Clear()
{
    fColonType = ctHeader;
    fTextItem->Clear();
    fTextItem->SetItemMode(imSingle);
}

void TColon::CopyFrom(const TColon& Colon)
{
    fColonType = Colon.fColonType;
    fTextItem->CopyFrom(*Colon.fTextItem);
}

TPage::TPage() = default;

void TPage::Clear()
{
    fBackColor = claWhite;
    fPageType = ptSingleText;
    Items.Clear();
}

void TPage::CopyFrom(const TPage& Page)
{
    Clear();
    fBackColor = Page.fBackColor;
    fPageType = Page.fPageType;
    for (const auto& source : Page.Items) {
        auto item = TPageItem::CreateForType(source->ItemType());
        item->CopyFrom(*source);
        Items.Add(std::move(item));
    }
}

TBody::TBody() = default;

void TBody::Clear()
{
    CurrentPageIndex = 0;
    Pages.Clear();
}

void TBody::CopyFrom(const TBody& Body)
{
    Clear();
    for (const auto& source : Body.Pages) {
        auto page = std::make_unique<TPage>();
        page->CopyFrom(*source);
        Pages.Add(std::move(page));
    }
}
