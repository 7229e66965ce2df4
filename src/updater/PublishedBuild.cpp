/*
 * Names a build's files in the store and turns a received build into a program fit to install. The
 * plain size checks come first, then inflating, the signature and the marker; a failed check
 * leaves as BuildRefusedError with its reason.
 */
#include "PublishedBuild.h"

#include "BuildSignature.h"
#include "VersionMarker.h"
#include "Zlib.h"

namespace PublishedBuilds {

QString buildFileName(quint32 version)
{
    return QStringLiteral("Tessarin_%1").arg(version);
}

QString signatureFileName(quint32 version)
{
    return buildFileName(version) + QStringLiteral(".sig");
}

QByteArray verifiedProgram(const PublishedBuild& build, const QByteArray& publicKey)
{
    if (build.packed.isEmpty())
        throw BuildRefusedError(QStringLiteral("nothing was received"));
    if (build.serverSize >= 0 && build.serverSize != build.packed.size())
        throw BuildRefusedError(QStringLiteral("%1 bytes received, the server has %2")
                                    .arg(build.packed.size())
                                    .arg(build.serverSize));
    if (build.signature.isEmpty())
        throw BuildRefusedError(QStringLiteral("the build is not signed"));
    QByteArray program;
    try {
        // Inflating has to precede the signature check because the signature covers the inflated
        // bytes. The stream is still unproven here, hence the size limit.
        program = Zlib::decompressExact(build.packed, MaxProgramSize);
    } catch (const ZlibError& error) {
        throw BuildRefusedError(error.message());
    }
    if (!BuildSignature::verify(build.signature, build.version, program, publicKey))
        throw BuildRefusedError(QStringLiteral("the signature does not verify"));
    // A program without a marker gives an empty optional, which differs from any number and is
    // refused too.
    if (findVersionMarker(program) != build.version)
        throw BuildRefusedError(QStringLiteral("the program carries another version"));
    return program;
}

} // namespace PublishedBuilds
