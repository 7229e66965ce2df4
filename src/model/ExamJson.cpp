// The JSON form of a project, as the hosted exam web service reads it: key
// order, value names and number forms are its interface and must not drift.

#include "ExamJson.h"

#include "Errors.h"

// --- value names -------------------------------------------------------------
// A value outside each list gets the last name given.

QString Question::questionTypeToString(QuestionType questionType)
{
    switch (questionType) {
    case QuestionType::Choice:
        return QStringLiteral("choice");
    case QuestionType::Matching:
        return QStringLiteral("matching");
    default:
        return QStringLiteral("none");
    }
}

// The backslashes in "very\_easy" and "very\_difficult" belong to the names.
QString Question::questionDifficultToString(QuestionDifficulty questionDifficult)
{
    // The default is a real level here, not "none": a difficulty outside the four cases goes out
    // as "moderate", which a reader cannot tell from a question that was graded so.
    switch (questionDifficult) {
    case QuestionDifficulty::VeryEasy:
        return QStringLiteral("very\\_easy");
    case QuestionDifficulty::Easy:
        return QStringLiteral("easy");
    case QuestionDifficulty::Difficult:
        return QStringLiteral("difficult");
    case QuestionDifficulty::VeryDifficult:
        return QStringLiteral("very\\_difficult");
    default:
        return QStringLiteral("moderate");
    }
}

QString Question::answerTypeToString(AnswerType answerType)
{
    switch (answerType) {
    case AnswerType::Alphabet:
        return QStringLiteral("alphabet");
    case AnswerType::Digit:
        return QStringLiteral("digit");
    default:
        return QStringLiteral("none");
    }
}

QString Question::descriptionFormToString(DescriptionForm descriptionForm)
{
    switch (descriptionForm) {
    case DescriptionForm::Horizontal:
        return QStringLiteral("horizontal");
    case DescriptionForm::Vertical:
        return QStringLiteral("vertical");
    default:
        return QStringLiteral("none");
    }
}

QString PageItem::itemTypeToString(ItemType itemType)
{
    switch (itemType) {
    case ItemType::Text:
        return QStringLiteral("text");
    case ItemType::Image:
        return QStringLiteral("image");
    case ItemType::Audio:
        return QStringLiteral("audio");
    case ItemType::Video:
        return QStringLiteral("video");
    case ItemType::File:
        return QStringLiteral("file");
    default:
        return QStringLiteral("none");
    }
}

QString PageItem::itemModeToString(ItemMode itemMode)
{
    // Only Complex is tested, so a mode value that is neither of the two goes out as "single".
    return itemMode == ItemMode::Complex ? QStringLiteral("complex") : QStringLiteral("single");
}

// A literal backslash and number sign, then eight upper-case digits of ARGB.
QString PageItem::alphaColorToWebString(AlphaColor color)
{
    // The value is padded with zeros to eight digits, so a color with zero alpha keeps its length:
    // 0x000000ff gives \#000000FF. toUpper() runs over the whole text, which is harmless because
    // the prefix has no letters.
    return QStringLiteral("\\#%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

QString HeaderFooter::colonTypeToString(HeaderFooterKind colonType)
{
    // The fallback is "unknown" here, where most of the other lists fall back to "none" or to an
    // ordinary value.
    switch (colonType) {
    case HeaderFooterKind::Header:
        return QStringLiteral("header");
    case HeaderFooterKind::Footer:
        return QStringLiteral("footer");
    default:
        return QStringLiteral("unknown");
    }
}

QString Page::pageTypeToString(PageType pageType)
{
    // Every page type that is not one of the five single-item ones goes out as "complex",
    // unexpected values included.
    switch (pageType) {
    case PageType::SingleText:
        return QStringLiteral("singleText");
    case PageType::SingleImage:
        return QStringLiteral("singleImage");
    case PageType::SingleAudio:
        return QStringLiteral("singleAudio");
    case PageType::SingleVideo:
        return QStringLiteral("singleVideo");
    case PageType::SingleFile:
        return QStringLiteral("singleFile");
    default:
        return QStringLiteral("complex");
    }
}

QString MediaItem::viewStyleToString(ViewStyle viewStyle)
{
    // As with the difficulty names, the backslash before the underscore is part of the name; the
    // doubled one in the source is only C++ escaping.
    switch (viewStyle) {
    case ViewStyle::SameWidth:
        return QStringLiteral("same\\_width");
    case ViewStyle::SameHeight:
        return QStringLiteral("same\\_height");
    case ViewStyle::Fit:
        return QStringLiteral("fit");
    default:
        return QStringLiteral("optimal");
    }
}

QString TextItem::textAlignToString(TextAlign align)
{
    // TextItem uses this for both axes, so the names are the horizontal ones even for "vertAlign":
    // a text with trailing vertical alignment is written as "right", and one that is neither
    // centered nor trailing as "left".
    switch (align) {
    case TextAlign::Center:
        return QStringLiteral("center");
    case TextAlign::Trailing:
        return QStringLiteral("right");
    default:
        return QStringLiteral("left");
    }
}

QString TextItem::textTrimmingToString(TextTrimming trimming)
{
    switch (trimming) {
    case TextTrimming::Character:
        return QStringLiteral("character");
    case TextTrimming::Word:
        return QStringLiteral("word");
    default:
        return QStringLiteral("none");
    }
}

// --- shared builders ---------------------------------------------------------

void rectFToJsonObject(JsonWriter& json, const RectF& rect)
{
    // The rectangle goes out as a corner and a size, not as four edges; width() and height()
    // supply the size.
    json.beginObject()
        .key("left")
        .number(rect.left)
        .key("top")
        .number(rect.top)
        .key("width")
        .number(rect.width())
        .key("height")
        .number(rect.height())
        .endObject();
}

void matrixToJsonObject(JsonWriter& json, const Matrix& matrix)
{
    // All nine elements are written row by row, even for an identity matrix, so the reader never
    // has to assume a default.
    json.beginObject()
        .key("m11")
        .number(matrix.m11)
        .key("m12")
        .number(matrix.m12)
        .key("m13")
        .number(matrix.m13)
        .key("m21")
        .number(matrix.m21)
        .key("m22")
        .number(matrix.m22)
        .key("m23")
        .number(matrix.m23)
        .key("m31")
        .number(matrix.m31)
        .key("m32")
        .number(matrix.m32)
        .key("m33")
        .number(matrix.m33)
        .endObject();
}

void fontStyleExtToJsonArray(JsonWriter& json, const Font& font)
{
    // The array lists only the styles that are on, in the fixed order bold, italic, underline,
    // strike. A plain font gives an empty array, not null or a missing key.
    json.beginArray();
    // Any weight above Regular becomes "bold", and the exact weight is lost; one below Regular
    // leaves no trace. The test relies on the FontWeight values rising with the weight.
    if (font.weight > FontWeight::Regular)
        json.string("bold");
    // Every slant other than Regular counts as "italic"; the form has no separate name for other
    // slants.
    if (font.slant != FontSlant::Regular)
        json.string("italic");
    if (font.underline)
        json.string("underline");
    if (font.strikeOut)
        json.string("strike");
    json.endArray();
}

void fontToJsonObject(JsonWriter& json, const Font& font)
{
    // The chain stops right after the "style" key, which still awaits its value. The next call
    // must therefore write exactly one value, the style array, before the object is closed.
    json.beginObject().key("family").string(font.family).key("size").number(font.size).key("style");
    fontStyleExtToJsonArray(json, font);
    json.endObject();
}

void stringListToJsonArray(JsonWriter& json, const QStringList& strings)
{
    // An empty list still gives an array, so "strings" is present in every exam property.
    json.beginArray();
    for (const QString& line : strings)
        json.string(line);
    json.endArray();
}

void defaultQuestionParamsToJsonObject(JsonWriter& json, const DefaultQuestionParams& params)
{
    // These eleven keys also appear, with the same names and value forms, in
    // Question::toJsonObject, which writes them from a question's own fields. A key renamed or a
    // form changed here has to change there too, or defaults and questions stop matching.
    json.beginObject()
        .key("questionType")
        .string(Question::questionTypeToString(params.questionType))
        .key("questionDifficult")
        .string(Question::questionDifficultToString(params.questionDifficult))
        .key("answerType")
        .string(Question::answerTypeToString(params.answerType))
        .key("descriptionForm")
        .string(Question::descriptionFormToString(params.descriptionForm))
        .key("numberOfVariants")
        .integer(params.numberOfVariants)
        .key("numberOfBlocks")
        .integer(params.numberOfBlocks)
        .key("numerator")
        .number(params.numerator)
        .key("denominator")
        .number(params.denominator)
        .key("wrongRightLead")
        .boolean(params.wrongRightLead)
        .key("wrongRightLeadCoef")
        .number(params.wrongRightLeadCoef)
        .key("isMoveable")
        .boolean(params.moveable)
        .endObject();
}

// --- page content ------------------------------------------------------------

void PageItem::writeJsonItemPart(JsonWriter& json) const
{
    // Writes keys without braces: the caller has opened the object and closes it. That lets the
    // text and media items add their own keys to the same object after these common ones.
    json.key("itemType").string(itemTypeToString(m_itemType));
    json.key("itemMode").string(itemModeToString(m_itemMode));
    json.key("bounds");
    rectFToJsonObject(json, m_bounds);
    json.key("isFramed").boolean(m_framed);
    json.key("frameWidth").number(m_frameWidth);
    json.key("frameColor").string(alphaColorToWebString(m_frameColor));
    json.key("opacity").number(m_opacity);
    json.key("transformMatrix");
    matrixToJsonObject(json, m_matrix);
}

void PageItem::toJsonObject(JsonWriter& json) const
{
    json.beginObject();
    writeJsonItemPart(json);
    json.endObject();
}

void TextItem::toJsonObject(JsonWriter& json) const
{
    json.beginObject();
    writeJsonItemPart(json);
    json.key("font");
    fontToJsonObject(json, m_font);
    json.key("horzAlign").string(textAlignToString(m_horzAlign));
    json.key("vertAlign").string(textAlignToString(m_vertAlign));
    json.key("wordWrap").boolean(m_wordWrap);
    json.key("fontColor").string(alphaColorToWebString(m_fontColor));
    json.key("trimming").string(textTrimmingToString(m_trimming));
    json.key("text").string(m_text);
    json.endObject();
}

void MediaItem::writeJsonMediaPart(JsonWriter& json) const
{
    // Like the item part, this leaves the braces to the caller, so that FileItem can append its
    // extra key to the object that MediaItem would close at once.
    writeJsonItemPart(json);
    json.key("viewStyle").string(viewStyleToString(m_viewStyle));
    json.key("scaleOrSpeed").number(m_scaleOrSpeed);
    // The same name as the content's entry in the package, from the same GUID.
    json.key("src");
    // An item without content keeps its "src" key with a null value, so the reader sees that there
    // is nothing to fetch instead of looking for a file that does not exist.
    if (m_content.isEmpty())
        json.null();
    else
        json.string(getMediaFileName());
}

void MediaItem::toJsonObject(JsonWriter& json) const
{
    json.beginObject();
    writeJsonMediaPart(json);
    json.endObject();
}

void FileItem::toJsonObject(JsonWriter& json) const
{
    json.beginObject();
    writeJsonMediaPart(json);
    // "src" holds a name made from a GUID, so the file name kept in m_fileName reaches the reader
    // only through this key.
    json.key("originalFileName").string(m_fileName);
    json.endObject();
}

void HeaderFooter::toJsonObject(JsonWriter& json) const
{
    // The text item is optional: without one the object still has both keys, with "textItem" null.
    json.beginObject().key("colonType").string(colonTypeToString(m_colonType)).key("textItem");
    if (m_textItem)
        m_textItem->toJsonObject(json);
    else
        json.null();
    json.endObject();
}

void Page::toJsonObject(JsonWriter& json) const
{
    json.beginObject();
    json.key("backgroundColor").string(PageItem::alphaColorToWebString(m_backColor));
    json.key("pageType").string(pageTypeToString(m_pageType));
    // Items keep the order they have in the page; unlike exam nodes they are not sorted before
    // writing.
    json.key("items").beginArray();
    for (const auto& item : items)
        item->toJsonObject(json);
    json.endArray().endObject();
}

void Body::toJsonArray(JsonWriter& json) const
{
    // The body is a bare array of pages with no object around it, whereas the header and footer of
    // the same question are objects.
    json.beginArray();
    for (const auto& page : pages)
        page->toJsonObject(json);
    json.endArray();
}

// --- exam tree ---------------------------------------------------------------

void ExamNode::writeJsonNodePart(JsonWriter& json, bool withGuid) const
{
    // The caller decides on the GUID: ordinary nodes pass true, while the project passes false and
    // so has no "guid" key at its root.
    if (withGuid)
        json.key("guid").string(guidToText(m_guid));
    json.key("nodeType").string(nodeTypeToString(m_nodeType));
    json.key("name").string(m_name);
    json.key("isExpanded").boolean(m_expanded);
    // The stored number goes out unchanged. Sorting the siblings moves nodes but does not renumber
    // them, so gaps and equal numbers stay visible to the reader.
    json.key("order").integer(m_order);
}

void ExamNode::toJsonObject(JsonWriter& json)
{
    // The node writers are not const, unlike those of the page content, because writing a
    // container sorts its nodes.
    json.beginObject();
    writeJsonNodePart(json, true);
    json.endObject();
}

namespace {
// Two containers, or two questions, go by order(); a container and a question
// are equal. That relation is not a strict weak ordering, so std::sort and
// std::stable_sort may not use it: a stable insertion sort is sound with any
// relation and does nothing to a list that is already in order.
bool orderedBefore(const ExamNode& a, const ExamNode& b)
{
    // Why the relation fails as an ordering: take question 3, a container and question 1. The
    // container equals both questions, yet question 1 goes before question 3, so "equal" does not
    // carry over from one pair to the next.
    const bool sameKind =
        (a.isContainer() && b.isContainer()) || (a.isQuestion() && b.isQuestion());
    // The comparison is strict, so nodes of one kind with the same order() are never swapped and
    // keep their document order.
    return sameKind && a.order() < b.order();
}

void sortByOrder(ObjectList<ExamNode>& nodes)
{
    // A reference to the list's own storage: the swaps below rearrange the project itself, not a
    // copy.
    auto& items = nodes.items();
    // Each node moves left until its neighbor need not follow it. Questions 3 and 1 followed by a
    // container become 1, 3, container. With the container between them nothing moves: question 1
    // is compared with the container, counts as equal and stops there. A node of the other kind
    // thus acts as a barrier, and the result depends on the starting order. A list in reverse
    // order costs about n*n/2 swaps.
    for (size_t i = 1; i < items.size(); ++i)
        for (size_t j = i; j > 0 && orderedBefore(*items[j], *items[j - 1]); --j)
            std::swap(items[j], items[j - 1]);
}
} // namespace

void ExamContainer::writeJsonContainerPart(JsonWriter& json, bool withGuid)
{
    // Adds the container keys to an object the caller has opened, as the node part does; a
    // container closes it at once, while the project goes on with its own keys.
    writeJsonNodePart(json, withGuid);
    json.key("doMix").boolean(m_doMix);
    // Must run before the loop below, since the array order is the order the reader gets. It sorts
    // the direct children only, and the new order remains in the project after the export.
    sortByOrder(nodes);
    json.key("nodes").beginArray();
    for (const auto& node : nodes)
        node->toJsonObject(json);
    json.endArray();
}

void ExamContainer::toJsonObject(JsonWriter& json)
{
    json.beginObject();
    writeJsonContainerPart(json, true);
    json.endObject();
}

void Question::toJsonObject(JsonWriter& json)
{
    json.beginObject();
    // The common node keys come first, then the question's own, then its three content parts.
    writeJsonNodePart(json, true);
    json.key("questionType").string(questionTypeToString(m_questionType));
    json.key("questionDifficult").string(questionDifficultToString(m_questionDifficult));
    json.key("answerType").string(answerTypeToString(m_answerType));
    json.key("descriptionForm").string(descriptionFormToString(m_descriptionForm));
    json.key("numberOfVariants").integer(m_numberOfVariants);
    json.key("numberOfBlocks").integer(m_numberOfBlocks);
    json.key("trueAnswer").string(m_trueAnswer);
    // Numerator and denominator go out as two numbers; nothing is divided here, so a zero
    // denominator does not disturb the writing.
    json.key("numerator").number(m_numerator);
    json.key("denominator").number(m_denominator);
    json.key("wrongRightLead").boolean(m_wrongRightLead);
    json.key("wrongRightLeadCoef").number(m_wrongRightLeadCoef);
    json.key("isMoveable").boolean(m_moveable);
    // Header, body and footer are used without a null test, so a question must own all three
    // before it is written. An absent header text is expressed inside the header object, not by a
    // missing header.
    json.key("headerContent");
    m_header->toJsonObject(json);
    json.key("bodyContent");
    m_body->toJsonArray(json);
    json.key("footerContent");
    m_footer->toJsonObject(json);
    json.endObject();
}

void ExamProperty::toJsonObject(JsonWriter& json) const
{
    json.beginObject().key("name").string(name).key("strings");
    stringListToJsonArray(json, strings);
    json.endObject();
}

void ExamProperties::toJsonArray(JsonWriter& json) const
{
    // Properties go out as an array of name and strings pairs, not as an object keyed by name, so
    // their order is kept and two with the same name both survive.
    json.beginArray();
    for (const auto& property : values)
        property->toJsonObject(json);
    json.endArray();
}

void ExamProject::toJsonObject(JsonWriter& json)
{
    // The exam's id, key and flags below come from uploadExam, so a project without one has no
    // such form. The test stands before the first write: when it throws, the writer has received
    // nothing and no nodes have been sorted.
    if (!uploadExam)
        throw Exception(QStringLiteral("The project has no uploaded exam"));
    json.beginObject();
    // The project is the root container and writes its subtree into its own object; false leaves
    // out its GUID.
    writeJsonContainerPart(json, false);
    // The keys taken from uploadExam are in lower case with underscores, those of the project
    // itself in camel case. Both spellings belong to the interface and should not be unified.
    json.key("main_id").integer(uploadExam->id);
    json.key("ex_key").string(uploadExam->exKey);
    json.key("duration").integer(uploadExam->duration);
    json.key("auto_result").boolean(uploadExam->autoResult);
    json.key("active").boolean(uploadExam->active);
    json.key("is_free").boolean(uploadExam->isFree);
    json.key("subjectInternalNumbering").boolean(m_subjectInternalNumbering);
    json.key("autoShowExamResult").boolean(m_autoShowExamResult);
    // The key says "Document", but its value is the set of question defaults.
    json.key("defaultDocumentParams");
    defaultQuestionParamsToJsonObject(json, defaultQuestionParams);
    // Both m_examProperties and m_examAdvert are used without a null test and must exist; of the
    // project's parts written here, only uploadExam is checked.
    json.key("examProperties");
    m_examProperties->toJsonArray(json);
    json.key("examAdvert");
    m_examAdvert->toJsonArray(json);
    json.endObject();
}
