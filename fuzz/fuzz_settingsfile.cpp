// The settings file in its three forms (plain parameter stream, zlib stream,
// enciphered file form), chosen by the first byte; what is accepted writes
// back to the same plain stream.
#include "FuzzSupport.h"
#include "SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input = Fuzz::bytes(data + 1, size - 1);
    SettingsFile settings(QStringLiteral("fuzzing-key"));
    const bool read = Fuzz::accepted([&] {
        switch (data[0] % 3) {
        case 0:
            settings.readFromStream(input);
            break;
        case 1:
            settings.loadFromStreamZip(input);
            break;
        default:
            settings.deCryptFromStream(input);
        }
    });
    if (!read)
        return 0;
    QByteArray first;
    settings.writeToStream(first);
    SettingsFile again(QStringLiteral("fuzzing-key"));
    if (!Fuzz::accepted([&] { again.readFromStream(first); }))
        Fuzz::broken("written settings read back");
    QByteArray second;
    again.writeToStream(second);
    if (second != first)
        Fuzz::broken("settings read back to the same stream");
    return 0;
}
