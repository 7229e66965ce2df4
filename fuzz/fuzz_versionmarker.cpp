// The updater's search for the version marker in an executable's bytes: a
// version it finds is one that the marker's text says.
#include "FuzzSupport.h"
#include "VersionMarker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const std::optional<quint32> version = findVersionMarker(input);
    if (!version)
        return 0;
    const QByteArray text = VersionMarkerPrefix + QByteArray::number(*version >> 16) + '.' +
                            QByteArray::number(*version & 0xFFFF) + ';';
    if (findVersionMarker(text) != version)
        Fuzz::broken("a found version is the one its marker says");
    return 0;
}
