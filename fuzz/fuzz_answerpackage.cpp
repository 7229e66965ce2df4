// Answer packages, both forms: the first byte chooses the binary (zlib'd
// value stream) or the JSON form, and whether the rest is the package or the
// text inside it (compressed here, so that mutations reach the parser); what
// is accepted writes back and reads to the same answers.
#include "CompactAnswers.h"
#include "FuzzSupport.h"
#include "Zlib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest = Fuzz::bytes(data + 1, size - 1);
    const QByteArray input = data[0] & 2 ? Zlib::compress(rest) : rest;
    CompactAnswers answers;
    const bool json = data[0] & 1;
    if (!Fuzz::accepted([&] {
            json ? answers.decompressAndParseJson(input) : answers.loadFromStreamZip(input);
        }))
        return 0;
    CompactAnswers again;
    if (!Fuzz::accepted([&] { again.loadFromStreamZip(answers.saveToStreamZip()); }))
        Fuzz::broken("written answers read back");
    if (again.answers.size() != answers.answers.size())
        Fuzz::broken("answers read back to as many entries");
    for (qsizetype i = 0; i < answers.answers.size(); ++i)
        if (again.answers[i].guid != answers.answers[i].guid ||
            again.answers[i].answer != answers.answers[i].answer)
            Fuzz::broken("answers read back to the same entries");
    return 0;
}
