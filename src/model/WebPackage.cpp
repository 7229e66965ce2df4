// The web package of a project: "exam.json" first, then one deflated entry
// per non-empty media content, in tree order (subjects, their questions'
// header, pages and footer, then the advert pages).

#include "ExamTree.h"
#include "JsonWriter.h"
#include "ZipWriter.h"

#include <QIODevice>

void MediaItem::addMediaToZip(ZipWriter& zipFile) const
{
    if (!m_content.isEmpty())
        zipFile.addEntry(getMediaFileName(), m_content);
}

void HeaderFooter::addMediaToZip(ZipWriter& zipFile) const
{
    if (m_textItem)
        m_textItem->addMediaToZip(zipFile);
}

void Page::addMediaToZip(ZipWriter& zipFile) const
{
    for (const auto& item : items)
        item->addMediaToZip(zipFile);
}

void Body::addMediaToZip(ZipWriter& zipFile) const
{
    for (const auto& page : pages)
        page->addMediaToZip(zipFile);
}

void ExamContainer::addMediaToZip(ZipWriter& zipFile) const
{
    for (const auto& node : nodes)
        node->addMediaToZip(zipFile);
}

void Question::addMediaToZip(ZipWriter& zipFile) const
{
    m_header->addMediaToZip(zipFile);
    m_body->addMediaToZip(zipFile);
    m_footer->addMediaToZip(zipFile);
}

void ExamProject::addMediaToZip(ZipWriter& zipFile) const
{
    ExamContainer::addMediaToZip(zipFile);
    m_examAdvert->addMediaToZip(zipFile);
}

bool ExamProject::exportForWebStream(QIODevice& stream)
{
    try {
        // With orders equal to list positions, the JSON keeps the list order.
        setOrdersRecursively();
        ZipWriter zip(stream);
        JsonWriter json;
        toJsonObject(json);
        zip.addEntry(QStringLiteral("exam.json"), json.takeText());
        addMediaToZip(zip);
        zip.close();
        return true;
    } catch (const std::exception&) {
        // The caller only needs to know that nothing must be uploaded.
        return false;
    }
}
