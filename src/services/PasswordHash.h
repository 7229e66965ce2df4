#pragma once

#include <QString>

// Organiser passwords are kept on the server only as Argon2id hashes in
// libsodium's textual form ("$argon2id$..."). Rows written by older clients
// may still hold the password itself; they verify once and are then rewritten.

// The Argon2id hash of password, with a fresh salt.
QString hashPassword(const QString& password);

enum class PasswordCheck
{
    Mismatch,
    Match,
    // The stored value was the password itself: it matched and should now be
    // replaced with a hash.
    MatchPlain
};

// Checks typed against a stored hash, or against a stored plain password in
// constant time. An empty stored password matches nothing.
PasswordCheck checkPassword(const QString& stored, const QString& typed);

// Whether stored is a whole Argon2id hash in libsodium's form rather than a
// plain password.
bool isPasswordHash(const QString& stored);
