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
    qint64 serverSize = -1; // what the server said that file's size was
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

QString buildFileName(quint32 version);
QString signatureFileName(quint32 version);

// The inflated program, once the build is whole and is what its publisher
// signed for this version: all the server's bytes arrived, they are exactly
// one zlib stream, the signature verifies with the public key and the
// program carries this version in its marker. Raises BuildRefusedError.
QByteArray verifiedProgram(const PublishedBuild& build, const QByteArray& publicKey);

} // namespace PublishedBuilds
