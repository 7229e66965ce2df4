// buildsign: makes the key pair that published builds are signed with, and
// turns a built program into the two files to publish.
//
//   buildsign keygen <secret key file>
//       writes a new secret key (readable by its owner only) and prints the
//       public key in hexadecimal, the value of TESSARIN_UPDATE_PUBLIC_KEY
//   buildsign sign <secret key file> <program> <output folder>
//       reads the version marker of the program and writes
//       "Tessarin_<n>" (the program as one zlib stream) and
//       "Tessarin_<n>.sig" into the folder; prints n

#include "BuildSignature.h"
#include "Errors.h"
#include "PublishedBuild.h"
#include "VersionMarker.h"
#include "Zlib.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>
#include <sodium.h>

namespace {

struct Failure
{
    QString text;
};

QByteArray readFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure{QStringLiteral("%1: %2").arg(fileName, file.errorString())};
    return file.readAll();
}

void writeFile(const QString& fileName, const QByteArray& bytes, QFile::Permissions permissions)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(permissions) ||
        file.write(bytes) != bytes.size() || !file.commit())
        throw Failure{QStringLiteral("%1: %2").arg(fileName, file.errorString())};
}

void print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
}

int keygen(const QString& secretKeyFile)
{
    QByteArray publicKey(BuildSignature::PublicKeySize, Qt::Uninitialized);
    QByteArray secretKey(BuildSignature::SecretKeySize, Qt::Uninitialized);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
    writeFile(secretKeyFile, secretKey, QFile::ReadOwner | QFile::WriteOwner);
    sodium_memzero(secretKey.data(), size_t(secretKey.size()));
    print(QString::fromLatin1(publicKey.toHex()));
    return 0;
}

int sign(const QString& secretKeyFile, const QString& programFile, const QString& folder)
{
    const QByteArray secretKey = readFile(secretKeyFile);
    if (secretKey.size() != BuildSignature::SecretKeySize)
        throw Failure{QStringLiteral("%1 is not a secret key made by keygen").arg(secretKeyFile)};
    const QByteArray program = readFile(programFile);
    const std::optional<quint32> version = findVersionMarker(program);
    if (!version)
        throw Failure{QStringLiteral("%1 carries no version marker").arg(programFile)};
    const QString base = folder + QLatin1Char('/');
    constexpr auto readable =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    writeFile(base + PublishedBuilds::buildFileName(*version), Zlib::compress(program), readable);
    writeFile(base + PublishedBuilds::signatureFileName(*version),
              BuildSignature::sign(*version, program, secretKey), readable);
    print(QString::number(*version));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    try {
        if (sodium_init() < 0)
            throw Failure{QStringLiteral("libsodium cannot start")};
        if (args.size() == 3 && args[1] == QLatin1String("keygen"))
            return keygen(args[2]);
        if (args.size() == 5 && args[1] == QLatin1String("sign"))
            return sign(args[2], args[3], args[4]);
        std::fprintf(stderr, "usage: buildsign keygen <secret key file>\n"
                             "       buildsign sign <secret key file> <program> <output folder>\n");
        return 2;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "buildsign: %s\n", failure.text.toUtf8().constData());
    } catch (const Exception& error) {
        std::fprintf(stderr, "buildsign: %s\n", error.what());
    }
    return 1;
}
