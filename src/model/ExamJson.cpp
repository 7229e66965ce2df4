// The JSON form of a project, as the hosted exam web service reads it: key
// order, value names and number forms are its interface and must not drift.

#include "ExamJson.h"

#include "Errors.h"

// --- value names -------------------------------------------------------------
// A value outside each list gets the last name given.

QString TExamDocument::QuestionTypeToString(TQuestionType AQuestionType)
{
    switch (AQuestionType) {
    case qtChoice:
        return QStringLiteral("choice");
    case qtMatching:
        return QStringLiteral("matching");
    default:
        return QStringLiteral("none");
    }
}

// The backslashes in "very\_easy" and "very\_difficult" belong to the names.
QString TExamDocument::QuestionDifficultToString(TQuestionDifficult AQuestionDifficult)
{
    switch (AQuestionDifficult) {
    case qdVeryEasy:
        return QStringLiteral("very\\_easy");
    case qdEasy:
        return QStringLiteral("easy");
    case qdDifficult:
        return QStringLiteral("difficult");
    case qdVeryDifficult:
        return QStringLiteral("very\\_difficult");
    default:
        return QStringLiteral("moderate");
    }
}

QString TExamDocument::AnswerTypeToString(TAnswerType AAnswerType)
{
    switch (AAnswerType) {
    case atAlphabet:
        return QStringLiteral("alphabet");
    case atDigit:
        return QStringLiteral("digit");
    default:
        return QStringLiteral("none");
    }
}

QString TExamDocument::DescriptionFormToString(TDescriptionForm ADescriptionForm)
{
    switch (ADescriptionForm) {
    case dfHorizontal:
        return QStringLiteral("horizontal");
    case dfVertical:
        return QStringLiteral("vertical");
    default:
        return QStringLiteral("none");
    }
}

QString TPageItem::ItemTypeToString(TItemType AItemType)
{
    switch (AItemType) {
    case itText:
        return QStringLiteral("text");
    case itImage:
        return QStringLiteral("image");
    case itAudio:
        return QStringLiteral("audio");
    case itVideo:
        return QStringLiteral("video");
    case itFile:
        return QStringLiteral("file");
    default:
        return QStringLiteral("none");
    }
}

QString TPageItem::ItemModeToString(TItemMode AItemMode)
{
    return AItemMode == imComplex ? QStringLiteral("complex") : QStringLiteral("single");
}

// A literal backslash and number sign, then eight upper-case digits of ARGB.
QString TPageItem::AlphaColorToWebString(TAlphaColor AColor)
{
    return QStringLiteral("\\#%1").arg(AColor, 8, 16, QLatin1Char('0')).toUpper();
}

QString TColon::ColonTypeToString(TColonType AColonType)
{
    switch (AColonType) {
    case ctHeader:
        return QStringLiteral("header");
    case ctFooter:
        return QStringLiteral("footer");
    default:
        return QStringLiteral("unknown");
    }
}

QString TPage::PageTypeToString(TPageType APageType)
{
    switch (APageType) {
    case ptSingleText:
        return QStringLiteral("singleText");
    case ptSingleImage:
        return QStringLiteral("singleImage");
    case ptSingleAudio:
        return QStringLiteral("singleAudio");
    case ptSingleVideo:
        return QStringLiteral("singleVideo");
    case ptSingleFile:
        return QStringLiteral("singleFile");
    default:
        return QStringLiteral("complex");
    }
}

QString TMediaItem::ViewStyleToString(TViewStyle AViewStyle)
{
    switch (AViewStyle) {
    case vsSameWidth:
        return QStringLiteral("same\\_width");
    case vsSameHeight:
        return QStringLiteral("same\\_height");
    case vsFit:
        return QStringLiteral("fit");
    default:
        return QStringLiteral("optimal");
    }
}

QString TTextItem::TextAlignToString(TTextAlign AAlign)
{
    switch (AAlign) {
    case TTextAlign::Center:
        return QStringLiteral("center");
    case TTextAlign::Trailing:
        return QStringLiteral("right");
    default:
        return QStringLiteral("left");
    }
}

QString TTextItem::TextTrimmingToString(TTextTrimming ATrimming)
{
    switch (ATrimming) {
    case TTextTrimming::Character:
        return QStringLiteral("character");
    case TTextTrimming::Word:
        return QStringLiteral("word");
    default:
        return QStringLiteral("none");
    }
}

// --- shared builders ---------------------------------------------------------

void RectFToJSONObject(TJsonWriter& Json, const TRectF& Rect)
{
    Json.BeginObject()
        .Key("left")
        .Float(Rect.Left)
        .Key("top")
        .Float(Rect.Top)
        .Key("width")
        .Float(Rect.Width())
        .Key("height")
        .Float(Rect.Height())
        .EndObject();
}

void MatrixToJSONObject(TJsonWriter& Json, const TMatrix& Matrix)
{
    Json.BeginObject()
        .Key("m11")
        .Float(Matrix.m11)
        .Key("m12")
        .Float(Matrix.m12)
        .Key("m13")
        .Float(Matrix.m13)
        .Key("m21")
        .Float(Matrix.m21)
        .Key("m22")
        .Float(Matrix.m22)
        .Key("m23")
        .Float(Matrix.m23)
        .Key("m31")
        .Float(Matrix.m31)
        .Key("m32")
        .Float(Matrix.m32)
        .Key("m33")
        .Float(Matrix.m33)
        .EndObject();
}

void FontStyleExtToJSONArray(TJsonWriter& Json, const TFont& Font)
{
    Json.BeginArray();
    if (Font.Weight > TFontWeight::Regular)
        Json.String("bold");
    if (Font.Slant != TFontSlant::Regular)
        Json.String("italic");
    if (Font.Underline)
        Json.String("underline");
    if (Font.StrikeOut)
        Json.String("strike");
    Json.EndArray();
}

void FontToJSONObject(TJsonWriter& Json, const TFont& Font)
{
    Json.BeginObject().Key("family").String(Font.Family).Key("size").Float(Font.Size).Key("style");
    FontStyleExtToJSONArray(Json, Font);
    Json.EndObject();
}

void StringListToJSONArray(TJsonWriter& Json, const QStringList& Strings)
{
    Json.BeginArray();
    for (const QString& line : Strings)
        Json.String(line);
    Json.EndArray();
}

void DefaultDocumentParamsToJSONObject(TJsonWriter& Json, const TDefaultDocumentParams& Params)
{
    Json.BeginObject()
        .Key("questionType")
        .String(TExamDocument::QuestionTypeToString(Params.QuestionType))
        .Key("questionDifficult")
        .String(TExamDocument::QuestionDifficultToString(Params.QuestionDifficult))
        .Key("answerType")
        .String(TExamDocument::AnswerTypeToString(Params.AnswerType))
        .Key("descriptionForm")
        .String(TExamDocument::DescriptionFormToString(Params.DescriptionForm))
        .Key("numberOfVariants")
        .Int(Params.NumberOfVariants)
        .Key("numberOfBlocks")
        .Int(Params.NumberOfBloks)
        .Key("numerator")
        .Float(Params.Numerator)
        .Key("denominator")
        .Float(Params.Denominator)
        .Key("wrongRightLead")
        .Bool(Params.WrongRightLead)
        .Key("wrongRightLeadCoef")
        .Float(Params.WrongRightLeadCoef)
        .Key("isMoveable")
        .Bool(Params.Moveable)
        .EndObject();
}

// --- page content ------------------------------------------------------------

void TPageItem::WriteJSONItemPart(TJsonWriter& Json) const
{
    Json.Key("itemType").String(ItemTypeToString(fItemType));
    Json.Key("itemMode").String(ItemModeToString(fItemMode));
    Json.Key("bounds");
    RectFToJSONObject(Json, fBounds);
    Json.Key("isFramed").Bool(fFramed);
    Json.Key("frameWidth").Float(fFrameWidth);
    Json.Key("frameColor").String(AlphaColorToWebString(fFrameColor));
    Json.Key("opacity").Float(fOpacity);
    Json.Key("transformMatrix");
    MatrixToJSONObject(Json, fMatrix);
}

void TPageItem::ToJSONObject(TJsonWriter& Json) const
{
    Json.BeginObject();
    WriteJSONItemPart(Json);
    Json.EndObject();
}

void TTextItem::ToJSONObject(TJsonWriter& Json) const
{
    Json.BeginObject();
    WriteJSONItemPart(Json);
    Json.Key("font");
    FontToJSONObject(Json, fFont);
    Json.Key("horzAlign").String(TextAlignToString(fHorzAlign));
    Json.Key("vertAlign").String(TextAlignToString(fVertAlign));
    Json.Key("wordWrap").Bool(fWordWrap);
    Json.Key("fontColor").String(AlphaColorToWebString(fFontColor));
    Json.Key("trimming").String(TextTrimmingToString(fTrimming));
    Json.Key("text").String(fText);
    Json.EndObject();
}

void TMediaItem::WriteJSONMediaPart(TJsonWriter& Json) const
{
    WriteJSONItemPart(Json);
    Json.Key("viewStyle").String(ViewStyleToString(fViewStyle));
    Json.Key("scaleOrSpeed").Float(fScaleOrSpeed);
    // The same name as the content's entry in the package, from the same GUID.
    Json.Key("src");
    if (fContent.isEmpty())
        Json.Null();
    else
        Json.String(GetMediaFileName());
}

void TMediaItem::ToJSONObject(TJsonWriter& Json) const
{
    Json.BeginObject();
    WriteJSONMediaPart(Json);
    Json.EndObject();
}

void TFileItem::ToJSONObject(TJsonWriter& Json) const
{
    Json.BeginObject();
    WriteJSONMediaPart(Json);
    Json.Key("originalFileName").String(fFileName);
    Json.EndObject();
}

void TColon::ToJSONObject(TJsonWriter& Json) const
{
    Json.BeginObject().Key("colonType").String(ColonTypeToString(fColonType)).Key("textItem");
    if (fTextItem)
        fTextItem->ToJSONObject(Json);
    else
        Json.Null();
    Json.EndObject();
}

void TPage::ToJSONObject(TJsonWriter& Json) const
{
    Json.BeginObject();
    Json.Key("backgroundColor").String(TPageItem::AlphaColorToWebString(fBackColor));
    Json.Key("pageType").String(PageTypeToString(fPageType));
    Json.Key("items").BeginArray();
    for (const auto& item : Items)
        item->ToJSONObject(Json);
    Json.EndArray().EndObject();
}

void TBody::ToJSONArray(TJsonWriter& Json) const
{
    Json.BeginArray();
    for (const auto& page : Pages)
        page->ToJSONObject(Json);
    Json.EndArray();
}

// --- exam tree ---------------------------------------------------------------

void TExamNode::WriteJSONNodePart(TJsonWriter& Json, bool WithGUID) const
{
    if (WithGUID)
        Json.Key("guid").String(GuidToText(fGUID));
    Json.Key("nodeType").String(NodeTypeToString(fNodeType));
    Json.Key("name").String(fName);
    Json.Key("isExpanded").Bool(fExpanded);
    Json.Key("order").Int(fOrder);
}

void TExamNode::ToJSONObject(TJsonWriter& Json)
{
    Json.BeginObject();
    WriteJSONNodePart(Json, true);
    Json.EndObject();
}

namespace {
// Two containers, or two questions, go by Order; a container and a question
// are equal. That relation is not a strict weak ordering, so std::sort and
// std::stable_sort may not use it: a stable insertion sort is sound with any
// relation and does nothing to a list that is already in order.
bool OrderedBefore(const TExamNode& a, const TExamNode& b)
{
    const bool sameKind =
        (a.IsContainer() && b.IsContainer()) || (a.IsDocument() && b.IsDocument());
    return sameKind && a.Order() < b.Order();
}

void SortByOrder(TObjectList<TExamNode>& nodes)
{
    auto& items = nodes.Items();
    for (size_t i = 1; i < items.size(); ++i)
        for (size_t j = i; j > 0 && OrderedBefore(*items[j], *items[j - 1]); --j)
            std::swap(items[j], items[j - 1]);
}
} // namespace

void TExamContainer::WriteJSONContainerPart(TJsonWriter& Json, bool WithGUID)
{
    WriteJSONNodePart(Json, WithGUID);
    Json.Key("doMix").Bool(fDoMix);
    SortByOrder(Nodes);
    Json.Key("nodes").BeginArray();
    for (const auto& node : Nodes)
        node->ToJSONObject(Json);
    Json.EndArray();
}

void TExamContainer::ToJSONObject(TJsonWriter& Json)
{
    Json.BeginObject();
    WriteJSONContainerPart(Json, true);
    Json.EndObject();
}

void TExamDocument::ToJSONObject(TJsonWriter& Json)
{
    Json.BeginObject();
    WriteJSONNodePart(Json, true);
    Json.Key("questionType").String(QuestionTypeToString(fQuestionType));
    Json.Key("questionDifficult").String(QuestionDifficultToString(fQuestionDifficult));
    Json.Key("answerType").String(AnswerTypeToString(fAnswerType));
    Json.Key("descriptionForm").String(DescriptionFormToString(fDescriptionForm));
    Json.Key("numberOfVariants").Int(fNumberOfVariants);
    Json.Key("numberOfBlocks").Int(fNumberOfBloks);
    Json.Key("trueAnswer").String(fTrueAnswer);
    Json.Key("numerator").Float(fNumerator);
    Json.Key("denominator").Float(fDenominator);
    Json.Key("wrongRightLead").Bool(fWrongRightLead);
    Json.Key("wrongRightLeadCoef").Float(fWrongRightLeadCoef);
    Json.Key("isMoveable").Bool(fMoveable);
    Json.Key("headerContent");
    fHeader->ToJSONObject(Json);
    Json.Key("bodyContent");
    fBody->ToJSONArray(Json);
    Json.Key("footerContent");
    fFooter->ToJSONObject(Json);
    Json.EndObject();
}

void TExamProperty::ToJSONObject(TJsonWriter& Json) const
{
    Json.BeginObject().Key("name").String(Name).Key("strings");
    StringListToJSONArray(Json, Strings);
    Json.EndObject();
}

void TExamProperties::ToJSONArray(TJsonWriter& Json) const
{
    Json.BeginArray();
    for (const auto& property : Values)
        property->ToJSONObject(Json);
    Json.EndArray();
}

void TExamTreeBase::ToJSONObject(TJsonWriter& Json)
{
    if (!UploadExam)
        throw Exception(QStringLiteral("The project has no uploaded exam"));
    Json.BeginObject();
    WriteJSONContainerPart(Json, false);
    Json.Key("main_id").Int(UploadExam->ID);
    Json.Key("ex_key").String(UploadExam->ExKey);
    Json.Key("duration").Int(UploadExam->Duration);
    Json.Key("auto_result").Bool(UploadExam->AutoResult);
    Json.Key("active").Bool(UploadExam->Active);
    Json.Key("is_free").Bool(UploadExam->IsFree);
    Json.Key("subjectInternalNumbering").Bool(fSubjectInternalNumbering);
    Json.Key("autoShowExamResult").Bool(fAutoShowExamResult);
    Json.Key("defaultDocumentParams");
    DefaultDocumentParamsToJSONObject(Json, DefaultDocumentParams);
    Json.Key("examProperties");
    fExamProperties->ToJSONArray(Json);
    Json.Key("examAdvert");
    fExamAdvert->ToJSONArray(Json);
    Json.EndObject();
}
