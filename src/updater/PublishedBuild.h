#pragma once

#include "Errors.h"

#include <QByteArray>
#include <QString>

// A published build as the updater received it from the FTP store, in the
// folder "TQ_Versions" below the store's base path.
struct PublishedBuild
{
    quint32 version = 0;
    QByteArray packed;      // "Tessarin_<version>": the program as one zlib stream
    qint64 serverSize = -1; // what the server said that file's size was; -1: it did not say
    QByteArray signature;   // "Tessarin_<version>.sig"; empty when there is none
};

// A build the updater will not install, and why.
class BuildRefusedError : public Exception
{
public:
    using Exception::Exception;
};

namespace PublishedBuilds {

inline constexpr const char* Folder = "TQ_Versions";
// No program comes near this; a stream that inflates further is not one.
inline constexpr qsizetype MaxProgramSize = qsizetype(512) << 20;
// The most a zlib stream of such a program can take (stored blocks and the
// wrapper add a little): a download past it is no build.
inline constexpr qint64 MaxPackedSize = MaxProgramSize + MaxProgramSize / 1024 + 1024;
// An Ed25519 signature is 64 bytes.
inline constexpr qint64 MaxSignatureSize = 4096;

QString buildFileName(quint32 version);
QString signatureFileName(quint32 version);

// The inflated program, once the build is whole and is what its publisher
// signed for this version: all the server's bytes arrived (where the server
// told their number), they are exactly one zlib stream, the signature
// verifies with the public key and the program carries this version in its
// marker. The signature alone proves the build whole, so a server that
// cannot tell a file's size takes nothing from the checks. Raises
// BuildRefusedError.
QByteArray verifiedProgram(const PublishedBuild& build, const QByteArray& publicKey);

} // namespace PublishedBuilds
