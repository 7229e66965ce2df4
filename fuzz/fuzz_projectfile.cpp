// Project files: what the reader accepts writes back to bytes that read to
// the same tree (written again, the same bytes). The first byte says whether
// the rest is the file itself or the value stream inside it (mutating
// compressed bytes rarely reaches the reader, so the stream is fuzzed
// directly and compressed here).
#include "ExamTree.h"
#include "FuzzSupport.h"
#include "Zlib.h"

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
    if (size == 0)
        return 0;
    const QByteArray rest = Fuzz::bytes(data + 1, size - 1);
    const QByteArray input = data[0] & 1 ? Zlib::compress(rest) : rest;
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
