/*
 * Joins a version number and a program's hash into one message, and makes or checks a detached
 * Ed25519 signature over it with libsodium. Signing and checking both build the message through
 * signedMessage, so a change to its bytes makes every signature already made fail.
 */
#include "BuildSignature.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <sodium.h>

namespace BuildSignature {

QByteArray signedMessage(quint32 version, const QByteArray& program)
{
    // The byte order is fixed so that the message is the same on any machine: version 131077
    // (0x00020005) gives the bytes 05 00 02 00.
    QByteArray message(4, Qt::Uninitialized);
    qToLittleEndian(version, message.data());
    return message + QCryptographicHash::hash(program, QCryptographicHash::Sha256);
}

QByteArray sign(quint32 version, const QByteArray& program, const QByteArray& secretKey)
{
    // libsodium gets bare pointers and reads fixed lengths, so the size must be right first.
    // sodium_init may be called repeatedly; only a negative result is a failure, and the caller
    // then gets an empty signature.
    if (secretKey.size() != SecretKeySize || sodium_init() < 0)
        return {};
    const QByteArray message = signedMessage(version, program);
    QByteArray signature(SignatureSize, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         quint64(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
}

bool verify(const QByteArray& signature, quint32 version, const QByteArray& program,
            const QByteArray& publicKey)
{
    if (signature.size() != SignatureSize || publicKey.size() != PublicKeySize || sodium_init() < 0)
        return false;
    const QByteArray message = signedMessage(version, program);
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

} // namespace BuildSignature
