/*
 * Turns passwords into salted Argon2id text and checks typed ones against what is stored. A check
 * first asks isPasswordHash what the stored text is: libsodium verifies a hash with the salt and
 * costs it carries, while other text is compared through digests. Each path that reaches libsodium
 * runs initSodium first, so callers need no set-up.
 */
#include "PasswordHash.h"

#include "Errors.h"

#include <sodium.h>

namespace {

void initSodium()
{
    // A repeated call does no harm: sodium_init returns 1 when the library is already set up, and
    // only a negative result is a failure.
    if (sodium_init() < 0)
        throw Exception(QStringLiteral("The cryptographic library could not be initialised."));
}

// A fixed-size digest, so that plain passwords of different lengths compare
// in the same time.
QByteArray digest(const QByteArray& bytes)
{
    QByteArray digest(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), size_t(digest.size()),
                       reinterpret_cast<const unsigned char*>(bytes.constData()),
                       quint64(bytes.size()), nullptr, 0);
    return digest;
}

} // namespace

QString hashPassword(const QString& password)
{
    initSodium();
    const QByteArray bytes = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, bytes.constData(), quint64(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Exception(QStringLiteral("Not enough memory to protect the password."));
    return QString::fromLatin1(hash);
}

bool isPasswordHash(const QString& stored)
{
    // The whole textual form is parsed: a plain password that merely starts
    // like a hash is still a plain password.
    initSodium();
    const QByteArray hash = stored.toLatin1();
    // toLatin1 replaces characters outside Latin-1, so text holding one differs after the way back
    // and counts as plain. The size limit is strict because STRBYTES includes the terminating
    // zero.
    if (stored.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES ||
        QString::fromLatin1(hash) != stored)
        return false;
    // Both 0 (these costs) and 1 (a valid hash with other costs) mean a hash; -1 means the text
    // could not be parsed.
    return crypto_pwhash_str_needs_rehash(hash.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

PasswordCheck checkPassword(const QString& stored, const QString& typed)
{
    // An account without a password never signs in.
    if (stored.isEmpty())
        return PasswordCheck::Mismatch;
    initSodium();
    const QByteArray typedBytes = typed.toUtf8();
    if (isPasswordHash(stored)) {
        const QByteArray hash = stored.toLatin1();
        const bool ok = crypto_pwhash_str_verify(hash.constData(), typedBytes.constData(),
                                                 quint64(typedBytes.size())) == 0;
        return ok ? PasswordCheck::Match : PasswordCheck::Mismatch;
    }
    const QByteArray a = digest(stored.toUtf8());
    const QByteArray b = digest(typedBytes);
    return sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0
               ? PasswordCheck::MatchPlain
               : PasswordCheck::Mismatch;
}
