// The hand-over frame: a frame the decoder takes encodes back to the same
// bytes, and while a frame arrives piece by piece every shorter prefix is
// still incomplete.
#include "FuzzSupport.h"
#include "InstanceFrame.h"

using namespace InstanceChannel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);
    Frame frame;
    const FrameStatus status = decodeFrame(bytes, frame);
    if (status != FrameStatus::Complete)
        return 0;
    if (frame.path.contains(QChar(0)))
        Fuzz::broken("a decoded path holds no zero character");
    const QByteArray encoded = encodeFrame(frame.code, frame.path);
    if (encoded != bytes)
        Fuzz::broken("a decoded frame encodes to the same bytes");
    Frame again;
    if (decodeFrame(encoded, again) != FrameStatus::Complete || again.code != frame.code ||
        again.path != frame.path)
        Fuzz::broken("an encoded frame decodes to the same frame");
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        Frame partial;
        if (decodeFrame(bytes.first(cut), partial) != FrameStatus::Incomplete)
            Fuzz::broken("a prefix of a frame is incomplete");
    }
    return 0;
}
