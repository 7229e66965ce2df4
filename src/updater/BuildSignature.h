#pragma once

#include <QByteArray>
#include <QtGlobal>

// Every published build "Tessarin_<n>" (the program as one zlib stream) has a
// detached signature beside it, "Tessarin_<n>.sig": the 64-byte Ed25519
// signature of the 36 bytes
//   n (unsigned 32 bits, little-endian) | SHA-256 of the inflated program
// made with the publisher's secret key (tools/buildsign). The updater holds
// the public key, a build setting, and runs nothing that does not verify.
namespace BuildSignature {

inline constexpr qsizetype PublicKeySize = 32;
inline constexpr qsizetype SecretKeySize = 64;
inline constexpr qsizetype SignatureSize = 64;

QByteArray signedMessage(quint32 version, const QByteArray& program);
QByteArray sign(quint32 version, const QByteArray& program, const QByteArray& secretKey);
// False also for a key or signature of the wrong size.
bool verify(const QByteArray& signature, quint32 version, const QByteArray& program,
            const QByteArray& publicKey);

} // namespace BuildSignature
