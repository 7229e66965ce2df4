// The web package of a project: "exam.json" first, then one deflated entry
// per non-empty media content, in tree order (subjects, their questions'
// header, pages and footer, then the advert pages).

#include "ExamTree.h"
#include "JsonWriter.h"
#include "ZipWriter.h"

#include <QIODevice>

void TMediaItem::AddMediaToZip(TZipWriter& AZipFile) const
{
    if (!fContent.isEmpty())
        AZipFile.AddEntry(GetMediaFileName(), fContent);
}

void TColon::AddMediaToZip(TZipWriter& AZipFile) const
{
    if (fTextItem)
        fTextItem->AddMediaToZip(AZipFile);
}

void TPage::AddMediaToZip(TZipWriter& AZipFile) const
{
    for (const auto& item : Items)
        item->AddMediaToZip(AZipFile);
}

void TBody::AddMediaToZip(TZipWriter& AZipFile) const
{
    for (const auto& page : Pages)
        page->AddMediaToZip(AZipFile);
}

void TExamContainer::AddMediaToZip(TZipWriter& AZipFile) const
{
    for (const auto& node : Nodes)
        node->AddMediaToZip(AZipFile);
}

void TExamDocument::AddMediaToZip(TZipWriter& AZipFile) const
{
    fHeader->AddMediaToZip(AZipFile);
    fBody->AddMediaToZip(AZipFile);
    fFooter->AddMediaToZip(AZipFile);
}

void TExamTreeBase::AddMediaToZip(TZipWriter& AZipFile) const
{
    TExamContainer::AddMediaToZip(AZipFile);
    fExamAdvert->AddMediaToZip(AZipFile);
}

bool TExamTreeBase::ExportForWebStream(QIODevice& AStream)
{
    try {
        // With orders equal to list positions, the JSON keeps the list order.
        SetOrdersRecursively();
        TZipWriter zip(AStream);
        TJsonWriter json;
        ToJSONObject(json);
        zip.AddEntry(QStringLiteral("exam.json"), json.TakeText());
        AddMediaToZip(zip);
        zip.Close();
        return true;
    } catch (const std::exception&) {
        // The caller only needs to know that nothing must be uploaded.
        return false;
    }
}
