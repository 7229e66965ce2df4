// Project files: what the reader accepts writes back to bytes that read to
// the same tree (written again, the same bytes).
#include "ExamTree.h"
#include "FuzzSupport.h"

#include <QBuffer>

namespace {

QByteArray streamOf(const ExamProject& project)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    project.writeToStream(buffer);
    return buffer.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    ExamProject project(false);
    if (!Fuzz::accepted([&] { project.loadFromStreamZip(input); }))
        return 0;
    QByteArray first;
    if (!Fuzz::accepted([&] { first = streamOf(project); }))
        return 0; // a tree the writer refuses (too deep) is refused, not written
    ExamProject again(false);
    if (!Fuzz::accepted([&] { again.loadFromStreamZip(project.saveToStreamZip()); }))
        Fuzz::broken("a written project reads back");
    if (streamOf(again) != first)
        Fuzz::broken("a project reads back to the same tree");
    return 0;
}
