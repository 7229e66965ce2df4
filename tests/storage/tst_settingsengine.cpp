/*
 * Exercises SettingsFile from both ends: parameters written out and read back, and bytes prepared
 * by hand, by fixtures or by a separate writer program. Saving turns the typed parameters into a
 * tagged byte stream, enciphers it with the key and compresses the result; loading undoes these
 * steps in reverse, so damage can surface at the file, zlib or parsing stage. The helpers
 * makeParam and valueOf move values between QVariant tables and the typed slots of SettingsParam.
 * The test class has no fields, so tests share nothing but the fixtures, and those that write
 * files do so in a temporary folder.
 */
#include "Errors.h"
#include "PlainZlib.h"
#include "SettingsBuildKey.h"
#include "SettingsFile.h"
#include "TestFiles.h"
#include "Zlib.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>
#include <sys/stat.h>

namespace {

// The key the fixtures in tests/fixtures/settings are enciphered with.
const QString DevelopmentKey = QStringLiteral("Tessarin-development-key-do-not-deploy-2024!");

// The source folder is taken from the environment at run time. If the variable is unset the result
// starts at "/tests", so whatever starts this program has to set it.
QString fixturePath(const QString& name)
{
    return qEnvironmentVariable("TESSARIN_SOURCE_DIR") +
           QStringLiteral("/tests/fixtures/settings/") + name;
}

// The value of the parameter's own slot, as one comparable variant.
QVariant valueOf(const SettingsParam& p)
{
    // Integers widen to qlonglong or qulonglong by their sign, and float widens to double, so a
    // table can state a value without its exact width. The width is therefore not proved by this
    // value; callers compare paramType() as well.
    switch (p.paramType()) {
    case SettingsParamType::Bool:
        return p.boolParam();
    case SettingsParamType::Int8:
        return qlonglong(p.int8Param());
    case SettingsParamType::UInt8:
        return qulonglong(p.uint8Param());
    case SettingsParamType::Int16:
        return qlonglong(p.int16Param());
    case SettingsParamType::UInt16:
        return qulonglong(p.uint16Param());
    case SettingsParamType::Int32:
        return qlonglong(p.int32Param());
    case SettingsParamType::UInt32:
        return qulonglong(p.uint32Param());
    case SettingsParamType::Int64:
        return qlonglong(p.int64Param());
    case SettingsParamType::UInt64:
        return qulonglong(p.uint64Param());
    case SettingsParamType::Single:
        return double(p.singleParam());
    case SettingsParamType::Double:
        return p.doubleParam();
    case SettingsParamType::DateTime:
        return p.dateTimeParam();
    case SettingsParamType::Char:
        return QString(p.charParam());
    case SettingsParamType::String:
        return p.stringParam();
    case SettingsParamType::Stream:
        // A null pointer becomes an invalid variant, which differs from a variant holding an empty
        // array, so a lost stream is not mistaken for an empty one.
        return p.streamParam() ? *p.streamParam() : QVariant();
    default:
        return {};
    }
}

// Counterpart of valueOf: the type picks the setter and the variant supplies the value. Narrowing
// is done by plain casts, so a table value outside the type's range would be changed without any
// error.
std::unique_ptr<SettingsParam> makeParam(SettingsParamType type, const QVariant& v)
{
    auto p = std::make_unique<SettingsParam>(type);
    switch (type) {
    case SettingsParamType::Bool:
        p->setBoolParam(v.toBool());
        break;
    case SettingsParamType::Int8:
        p->setInt8Param(qint8(v.toLongLong()));
        break;
    case SettingsParamType::UInt8:
        p->setUInt8Param(quint8(v.toULongLong()));
        break;
    case SettingsParamType::Int16:
        p->setInt16Param(qint16(v.toLongLong()));
        break;
    case SettingsParamType::UInt16:
        p->setUInt16Param(quint16(v.toULongLong()));
        break;
    case SettingsParamType::Int32:
        p->setInt32Param(qint32(v.toLongLong()));
        break;
    case SettingsParamType::UInt32:
        p->setUInt32Param(quint32(v.toULongLong()));
        break;
    case SettingsParamType::Int64:
        p->setInt64Param(v.toLongLong());
        break;
    case SettingsParamType::UInt64:
        p->setUInt64Param(v.toULongLong());
        break;
    case SettingsParamType::Single:
        p->setSingleParam(float(v.toDouble()));
        break;
    case SettingsParamType::Double:
        p->setDoubleParam(v.toDouble());
        break;
    case SettingsParamType::DateTime:
        p->setDateTimeParam(v.toDouble());
        break;
    case SettingsParamType::Char:
        // The text must hold at least one character; anything after the first is dropped.
        p->setCharParam(v.toString().at(0));
        break;
    case SettingsParamType::String:
        p->setStringParam(v.toString());
        break;
    case SettingsParamType::Stream:
        // The parameter is handed its own heap copy, also for an empty array, so it never shares
        // the table's object.
        p->setStreamParam(std::make_unique<QByteArray>(v.toByteArray()));
        break;
    // None has no slot to fill and stays as constructed.
    default:
        break;
    }
    return p;
}

// Hex digits; blanks between them only group the bytes.
QByteArray hex(const char* digits)
{
    // fromHex skips every character that is not a hex digit, not just blanks, so a mistyped digit
    // shortens the bytes silently.
    return QByteArray::fromHex(digits);
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs a test once for each row added
// by the slot of the same name ending in _data. A new test must be declared here to be run.
class TestSettingsEngine : public QObject
{
    Q_OBJECT
private slots:
    void readsIndependentFixture_data();
    void readsIndependentFixture();
    void roundTripEveryType();
    void failedSaveNamesTheFile_data();
    void failedSaveNamesTheFile();
    void keyIndexWraps_data();
    void keyIndexWraps();
    void gettersOfAnotherTypeGiveZero();
    void duplicateKeyStopsLoad();
    void missingFileKeepsParams();
    void nameOfNoFileIsRefused_data();
    void nameOfNoFileIsRefused();
    void damagedFile_data();
    void damagedFile();
    void malformedStream_data();
    void malformedStream();
    void writerTool_data();
    void writerTool();
    void inflationIsBounded_data();
    void inflationIsBounded();
};

void TestSettingsEngine::readsIndependentFixture_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("expected");

    // The key doubles as the row name, so a failure names the parameter. The type goes in as int
    // because the column is declared that way.
    const auto row = [](const QString& key, SettingsParamType type, const QVariant& value) {
        QTest::newRow(qPrintable(key)) << key << int(type) << value;
    };
    row("SQL_Provider", SettingsParamType::String, QStringLiteral("MySQL"));
    row("SQL_Server", SettingsParamType::String, QStringLiteral("127.0.0.1"));
    row("SQL_Port", SettingsParamType::UInt16, qulonglong(3306));
    row("SQL_UserName", SettingsParamType::String, QStringLiteral("tessarin"));
    row("SQL_Password", SettingsParamType::String, QStringLiteral("pässwörd"));
    // 4 + 300 + 8 = 312 characters, more than a single length byte can count, so the long form of
    // a string is read too.
    row("FTP_Host", SettingsParamType::String,
        QStringLiteral("ftp.%1.example").arg(QString(300, 'x')));
    row("FTP_Port", SettingsParamType::UInt16, qulonglong(21));
    row("Ftp_Path", SettingsParamType::String, QStringLiteral("экзамены"));
    row("Ключ", SettingsParamType::Bool, true);
    row("Int8", SettingsParamType::Int8, qlonglong(-5));
    row("Int32", SettingsParamType::Int32, qlonglong(100000));
    // Above 2147483647, so reading it as a signed 32-bit number would turn it negative. The Int64
    // value in the next row likewise does not fit in 32 bits.
    row("UInt32", SettingsParamType::UInt32, qulonglong(3000000000u));
    row("Int64", SettingsParamType::Int64, qlonglong(-(qint64(1) << 40)));
    // This and the next two values are sums of powers of two, so they are held exactly and no
    // rounding enters the comparison.
    row("Single", SettingsParamType::Single, 1.5);
    row("Double", SettingsParamType::Double, -0.125);
    row("DateTime", SettingsParamType::DateTime, 45000.75);
    row("Char", SettingsParamType::Char, QStringLiteral("Z"));
    row("Stream", SettingsParamType::Stream, hex("00ff10"));
    // The key is present but carries no value; valueOf answers with an invalid variant, which is
    // what the row expects.
    row("Nothing", SettingsParamType::None, QVariant());
}

void TestSettingsEngine::readsIndependentFixture()
{
    QFETCH(QString, key);
    QFETCH(int, type);
    QFETCH(QVariant, expected);

    // Both sources are loaded afresh for each row and must hold the same parameters, so the file
    // route and the resource route are held to one table.
    SettingsFile fromFile(DevelopmentKey);
    fromFile.loadFromFile(fixturePath("tessarin.lkc"));
    SettingsFile fromResource(DevelopmentKey);
    fromResource.loadFromResourceStream("settings/plain.zlib");

    for (SettingsFile* engine : {&fromFile, &fromResource}) {
        // Matches the 19 rows of the table, so a parameter the table does not mention is noticed.
        // A change to the fixtures has to change this number and the rows together.
        QCOMPARE(engine->params.count(), 19);
        const SettingsParam& param = engine->params.items(key);
        QCOMPARE(int(param.paramType()), type);
        QCOMPARE(valueOf(param), expected);
    }
}

void TestSettingsEngine::roundTripEveryType()
{
    // One value for each type, mostly at the edge of its range: a value stored too narrow or with
    // the wrong sign would come back different. The empty stream covers a payload of no bytes.
    const QList<std::pair<SettingsParamType, QVariant>> values = {
        {SettingsParamType::None, QVariant()},
        {SettingsParamType::Bool, true},
        {SettingsParamType::Int8, qlonglong(-128)},
        {SettingsParamType::UInt8, qulonglong(255)},
        {SettingsParamType::Int16, qlonglong(-32768)},
        {SettingsParamType::UInt16, qulonglong(65535)},
        {SettingsParamType::Int32, qlonglong(std::numeric_limits<qint32>::min())},
        {SettingsParamType::UInt32, qulonglong(4000000000u)},
        {SettingsParamType::Int64, qlonglong(std::numeric_limits<qint64>::min())},
        {SettingsParamType::UInt64, qulonglong(std::numeric_limits<quint64>::max())},
        {SettingsParamType::Single, double(3.25f)},
        {SettingsParamType::Double, 1e300},
        {SettingsParamType::DateTime, 45291.5},
        {SettingsParamType::Char, QStringLiteral("Ж")},
        {SettingsParamType::String, QStringLiteral("Ünïcode text")},
        {SettingsParamType::Stream, QByteArray()},
    };
    SettingsFile engine(DevelopmentKey);
    // Each type occurs once, so its number makes a distinct key, by which the second loop finds
    // the parameter again. The key is also non-ASCII, so its encoding is part of the round trip.
    for (const auto& [type, value] : values)
        engine.params.add(QStringLiteral("Schlüssel_%1").arg(int(type)), makeParam(type, value));
    engine.params.add(QStringLiteral("Stream with bytes"),
                      makeParam(SettingsParamType::Stream, QByteArray(5000, '\xab')));

    QTemporaryDir dir;
    const QString path = dir.filePath("tessarin.lkc");
    engine.saveToFile(path);
    // A second engine, so that nothing still held by the writing one can pass for loaded data.
    SettingsFile loaded(DevelopmentKey);
    loaded.loadFromFile(path);

    // The extra one is "Stream with bytes", which is added outside the table.
    QCOMPARE(loaded.params.count(), values.size() + 1);
    for (const auto& [type, value] : values) {
        const SettingsParam& param = loaded.params[QStringLiteral("Schlüssel_%1").arg(int(type))];
        QCOMPARE(param.paramType(), type);
        QCOMPARE(valueOf(param), value);
    }
    QCOMPARE(valueOf(loaded.params["Stream with bytes"]), QVariant(QByteArray(5000, '\xab')));
    // The file is a zlib stream that does not hold the plain parameter stream.
    const QByteArray inflated = Zlib::decompress(readFile(path));
    // Inflating removes the compression but not the cipher. The key name is plain ASCII, so it
    // would show up here if the parameters had been compressed without being enciphered.
    QVERIFY(!inflated.contains("Stream with bytes"));
}

void TestSettingsEngine::failedSaveNamesTheFile_data()
{
    // In bytes. The noise alone is 262144 bytes, so even the limit of 200000 is reached before the
    // file is complete.
    QTest::addColumn<int>("fileSizeLimit");
    QTest::newRow("no byte can be written") << 0;
    QTest::newRow("fails after 4 KiB") << 4096;
    QTest::newRow("fails near the end") << 200000;
}

// A settings file that does not fit on the disk leaves the earlier one as it
// was, and the message names the file and why, wherever the write stopped.
void TestSettingsEngine::failedSaveNamesTheFile()
{
    QFETCH(int, fileSizeLimit);
    const QTemporaryDir dir;
    const QString path = dir.filePath("tessarin.lkc");
    const QByteArray earlier("earlier bytes");
    // Has to happen before the limit is set, or this write would be subject to it too.
    writeFile(path, earlier);
    // Bytes that do not compress, so that the file passes every limit.
    QByteArray noise(256 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run. fillRange counts 32-bit words, here 262144
    // / 4 = 65536, so the size must stay a multiple of 4 or the last bytes would be left
    // uninitialized.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    SettingsFile engine(DevelopmentKey);
    engine.params.add(QStringLiteral("Stream"), makeParam(SettingsParamType::Stream, noise));
    {
        // The limit object lives inside this block and is destroyed before the files are compared
        // below, also when a check leaves the function early.
        const FileSizeLimit fullDisk{rlim_t(fileSizeLimit)};
        try {
            engine.saveToFile(path);
            QFAIL("the save did not fail");
        } catch (const FileError& error) {
            // The quotes tie the check to the whole path the caller gave; a message naming some
            // temporary file instead would not pass.
            QVERIFY2(error.message().contains(QLatin1Char('"') + path + QLatin1Char('"')),
                     qPrintable(error.message()));
            // Compared up to the opening parenthesis, so the detail that follows it is left open.
            QVERIFY2(error.message().contains(QLatin1String("The disk is full (")),
                     qPrintable(error.message()));
        }
    }
    QCOMPARE(readFile(path), earlier);
    // Hidden files are listed as well, so a partly written temporary file left behind under a dot
    // name would be found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("tessarin.lkc")});
}

void TestSettingsEngine::keyIndexWraps_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("44-character key") << DevelopmentKey;
    QTest::newRow("3-character key") << QStringLiteral("abc");
    // Four letters but eight bytes in UTF-8: the index must wrap after 8, not after 4.
    QTest::newRow("non-ASCII key, UTF-8 bytes") << QStringLiteral("ключ");
}

void TestSettingsEngine::keyIndexWraps()
{
    QFETCH(QString, key);
    SettingsFile engine(key);
    engine.params.add("k", makeParam(SettingsParamType::String, QString(120, 'q')));
    QByteArray plain;
    // Both streams come from the same unchanged parameters, once plain and once enciphered, so
    // they can be compared byte by byte.
    engine.writeToStream(plain);
    const QByteArray enciphered = engine.cryptToStream();

    const QByteArray keyBytes = key.toUtf8();
    QCOMPARE(enciphered.size(), plain.size());
    // Makes sure the key is used up more than twice, as the loop would otherwise not test the
    // wrap. The value of 120 characters exceeds 2 * 44 = 88 for the longest key.
    QVERIFY(plain.size() > 2 * keyBytes.size());
    for (qsizetype i = 0; i < plain.size(); ++i) {
        // The cipher adds a key byte modulo 256. The subtraction is done in int and narrowed back:
        // plain f0 with key byte 20 gives 10, and 10 - f0 is -224, which narrows to 20 (hex)
        // again.
        const quint8 added = quint8(enciphered[i]) - quint8(plain[i]);
        // With the key "abc", bytes 0, 1 and 2 use "a", "b" and "c", and byte 3 starts again with
        // "a".
        QCOMPARE(added, quint8(keyBytes[i % keyBytes.size()]));
    }
    SettingsFile back(key);
    back.deCryptFromStream(enciphered);
    QCOMPARE(back.params["k"].stringParam(), QString(120, 'q'));
}

void TestSettingsEngine::gettersOfAnotherTypeGiveZero()
{
    // A parameter answers for its own type alone. The text "3306" is not converted to a number,
    // and a setter of another type has no effect rather than changing the type.
    SettingsParam text(SettingsParamType::String);
    text.setStringParam("3306");
    text.setUInt16Param(21);
    QCOMPARE(text.uint16Param(), quint16(0));
    QCOMPARE(text.boolParam(), false);
    QCOMPARE(text.doubleParam(), 0.0);
    QCOMPARE(text.charParam(), QChar());
    // Null rather than an empty array, so a caller must know the type or check the pointer before
    // dereferencing it.
    QCOMPARE(text.streamParam(), nullptr);
    QCOMPARE(text.stringParam(), QStringLiteral("3306"));

    SettingsParam port(SettingsParamType::UInt16);
    port.setUInt16Param(3306);
    port.setStringParam("ignored");
    QVERIFY(port.stringParam().isEmpty());
    QCOMPARE(port.uint16Param(), quint16(3306));
    // Not even a wider integer type is served, though 3306 would fit: the type must match exactly.
    QCOMPARE(port.uint32Param(), quint32(0));

    SettingsParam stream(SettingsParamType::Stream);
    // A stream parameter owns an empty array from construction on, before any setter is called.
    QVERIFY(stream.streamParam() && stream.streamParam()->isEmpty());
}

// A load is not all or nothing: it drops the earlier parameters, and an error midway leaves those
// read so far. A caller that catches the exception must not expect the old settings back.
void TestSettingsEngine::duplicateKeyStopsLoad()
{
    // Count 3: "A" = "x", "A" = "y", "B" = "z" (0e: a string parameter).
    const QByteArray stream = hex("0203 060141 0e 060178 060141 0e 060179 060142 0e 06017a");
    SettingsFile engine(DevelopmentKey);
    // Present so that the count below can show that the load emptied the list first.
    engine.params.add("old", makeParam(SettingsParamType::Bool, true));
    try {
        engine.readFromStream(stream);
        QFAIL("a duplicate key was accepted");
    } catch (const Exception& e) {
        QCOMPARE(e.message(), QStringLiteral("Попытка добавления дублирующегося ключа: A"));
    }
    // Just the first "A" remains: "old" was dropped, the second "A" was refused without
    // overwriting "x", and "B" was never reached.
    QCOMPARE(engine.params.count(), 1);
    QCOMPARE(engine.params["A"].stringParam(), QStringLiteral("x"));
}

void TestSettingsEngine::missingFileKeepsParams()
{
    QTemporaryDir dir;
    SettingsFile engine(DevelopmentKey);
    engine.params.add("FTP_Host", makeParam(SettingsParamType::String, "host"));
    // A file that does not exist is no error: the call returns normally and the parameters already
    // set stay in force.
    engine.loadFromFile(dir.filePath("tessarin.lkc"));
    QCOMPARE(engine.params["FTP_Host"].stringParam(), QStringLiteral("host"));
    // Lookup is case-sensitive, and a key that is not there raises an error instead of giving an
    // empty parameter.
    QVERIFY_THROWS_EXCEPTION(ListError, engine.params["Ftp_Host"]);
    try {
        engine.params.items("SQL_Server");
        QFAIL("a missing key was found");
    } catch (const ListError& e) {
        QCOMPARE(e.message(), QStringLiteral("Item not found"));
    }
}

void TestSettingsEngine::nameOfNoFileIsRefused_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::newRow("named pipe") << true;
    QTest::newRow("folder") << false;
}

// Refused at once: a pipe under the settings file's name would otherwise
// hold the program's start until something wrote to it.
void TestSettingsEngine::nameOfNoFileIsRefused()
{
    QFETCH(bool, pipe);
    QTemporaryDir dir;
    const QString path = dir.filePath("tessarin.lkc");
    // Either object makes the path exist, so the load cannot take the quiet route for a missing
    // file.
    if (pipe)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(path));
    SettingsFile engine(DevelopmentKey);
    try {
        // Nothing opens the other end of the pipe in this test, so an ordinary blocking open would
        // hang the run instead of failing it.
        engine.loadFromFile(path);
        QFAIL("no error");
    } catch (const FileError& e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Cannot open file \"%1\". It is not a regular file.").arg(path));
    }
}

void TestSettingsEngine::damagedFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("key");

    const QByteArray good = readFile(fixturePath("tessarin.lkc"));
    // Stops before the rows are built if the fixture yields no bytes; the code below indexes into
    // it.
    QVERIFY(!good.isEmpty());
    // Unlike a missing file, an existing file of no bytes is an error.
    QTest::newRow("empty file") << QByteArray() << DevelopmentKey;
    QTest::newRow("not zlib") << QByteArray("these are not compressed bytes") << DevelopmentKey;
    QTest::newRow("zlib cut in half") << good.left(good.size() / 2) << DevelopmentKey;
    // The last four bytes of a zlib stream are its Adler-32 checksum. All compressed data is still
    // there, so this row fails only if the missing end is noticed.
    QTest::newRow("zlib without its checksum") << good.chopped(4) << DevelopmentKey;
    // The file inflates without error here; the wrong key shows up once the deciphered bytes are
    // parsed.
    QTest::newRow("wrong key") << good << QStringLiteral("another key of some other deployment");
    QByteArray flipped = good;
    // Turns over one bit behind the two-byte zlib header. The fixture must be longer than 20
    // bytes.
    flipped[20] = char(flipped[20] ^ 0x40);
    QTest::newRow("flipped byte") << flipped << DevelopmentKey;
}

void TestSettingsEngine::damagedFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, key);
    QTemporaryDir dir;
    const QString path = dir.filePath("tessarin.lkc");
    writeFile(path, bytes);
    SettingsFile engine(key);
    // The rows fail at different stages, so the common base class is all that is asked for.
    QVERIFY_THROWS_EXCEPTION(Exception, engine.loadFromFile(path));
}

// Each row breaks one rule of the tagged format. Most begin with 0201, a count of one, and 060141,
// the key "A" as tag, length and letter; the type byte and the value follow.
void TestSettingsEngine::malformedStream_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("count without parameters") << hex("0205");
    // Little-endian for 2147483647 parameters, with a few bytes behind it: the reader has to run
    // out of data with an error, whatever count it was promised.
    QTest::newRow("huge count") << hex("04ffffff7f 060141 0109");
    QTest::newRow("key without type") << hex("0201 060141");
    QTest::newRow("truncated integer") << hex("0201 060141 05 03e8");
    QTest::newRow("Boolean of another tag") << hex("0201 060141 01 02");
    QTest::newRow("char of two letters") << hex("0201 060141 0d 06024142");
    // The length is 16777215 in little-endian order and no byte of text follows.
    QTest::newRow("string length past the end") << hex("0201 060141 0e 14ffffff00");
    QTest::newRow("stream without list start") << hex("0201 060141 0f 0300000000000000");
    // Announces 4096 bytes where a single one is left.
    QTest::newRow("stream size past the end") << hex("0201 060141 0f 01 0010000000000000 00");
    // The size is 4294967297. Cut to 32 bits it would be 1, which the remaining byte would
    // satisfy, so the upper half must be looked at.
    QTest::newRow("stream size above 4 GiB") << hex("0201 060141 0f 01 0100000001000000 00");
    // The announced byte, aa, is there, but 05 stands where the list should end.
    QTest::newRow("stream without list end") << hex("0201 060141 0f 01 0100000000000000 aa 05");
}

void TestSettingsEngine::malformedStream()
{
    QFETCH(QByteArray, stream);
    SettingsFile engine(DevelopmentKey);
    QVERIFY_THROWS_EXCEPTION(ReadError, engine.readFromStream(stream));
    // The same bytes, properly compressed: inflating succeeds, so the error must still be the
    // parser's and not a ZlibError. Reusing the engine does no harm, since a load discards what
    // the failed one left.
    QVERIFY_THROWS_EXCEPTION(ReadError, engine.loadFromStreamZip(Zlib::compress(stream)));
}

void TestSettingsEngine::writerTool_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");

    // Arguments come in threes: key, type, value. The type is written once in capitals, as the
    // tool takes it in either case.
    const QStringList accounts = {"SQL_Server", "string",   "db.example", "SQL_Port", "uint16",
                                  "3306",       "Ftp_Path", "STRING",     "экзамены/"};
    QTest::newRow("accounts") << accounts << 0;
    // The none parameter still needs its empty value to complete the group of three. The hex
    // digits mix cases on purpose.
    QTest::newRow("every kind of value")
        << QStringList{"b",      "bool",       "true",   "i",      "int64", "-9000000000", "u",
                       "uint32", "4000000000", "d",      "double", "0.25",  "c",           "char",
                       "Я",      "s",          "stream", "00fF",   "n",     "none",        ""}
        << 0;
    QTest::newRow("no parameters") << QStringList() << 0;
    // Cut to 16 bits, 70000 would become 4464, a plausible but wrong port, so the tool must refuse
    // it instead.
    QTest::newRow("value out of range") << QStringList{"SQL_Port", "uint16", "70000"} << 2;
    QTest::newRow("negative unsigned") << QStringList{"SQL_Port", "uint16", "-1"} << 2;
    QTest::newRow("unknown type") << QStringList{"SQL_Port", "word", "1"} << 2;
    QTest::newRow("odd hex digits") << QStringList{"s", "stream", "abc"} << 2;
    // QByteArray::fromHex would skip both letters and give an empty array without complaint, so a
    // conversion by that call alone would not report this input.
    QTest::newRow("not hex") << QStringList{"s", "stream", "zz"} << 2;
    QTest::newRow("two characters for a char") << QStringList{"c", "char", "ab"} << 2;
    QTest::newRow("key given twice") << QStringList{"a", "int8", "1", "a", "int8", "2"} << 2;
    QTest::newRow("value missing") << QStringList{"SQL_Port", "uint16"} << 2;
}

void TestSettingsEngine::writerTool()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    const QString path = dir.filePath("tessarin.lkc");

    QProcess tool;
    tool.start(QStringLiteral(LKCWRITE_PATH), QStringList{path} + arguments);
    // False if the program could not be started or is still running when the default wait ends.
    QVERIFY(tool.waitForFinished());
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), exitCode);
    // Checked ahead of the branch on the exit code, so error messages are covered as well as
    // normal output.
    QVERIFY(!tool.readAllStandardOutput().contains(SettingsBuildKey));
    QVERIFY(!tool.readAllStandardError().contains(SettingsBuildKey));
    if (exitCode != 0) {
        // The folder is new, so any file here would come from the tool: a refused command must
        // leave nothing behind.
        QVERIFY(!QFile::exists(path));
        return;
    }

    // The tool enciphers with the build's key, not with the development key of the fixtures.
    SettingsFile engine(QString::fromLatin1(SettingsBuildKey));
    engine.loadFromFile(path);
    QCOMPARE(engine.params.count(), arguments.size() / 3);
    for (qsizetype i = 0; i < arguments.size(); i += 3) {
        const SettingsParam& param = engine.params[arguments[i]];
        const QString type = arguments[i + 1].toLower();
        const QString text = arguments[i + 2];
        // Bool, double and stream are compared with the constants of the one row that uses them,
        // so a changed value there must be changed here too. Types not named fall through to the
        // None check; a new type in a successful row needs its own branch.
        if (type == "string")
            QCOMPARE(param.stringParam(), text);
        else if (type == "uint16")
            QCOMPARE(param.uint16Param(), text.toUShort());
        else if (type == "bool")
            QCOMPARE(param.boolParam(), true);
        else if (type == "int64")
            QCOMPARE(param.int64Param(), text.toLongLong());
        else if (type == "uint32")
            QCOMPARE(param.uint32Param(), text.toUInt());
        else if (type == "double")
            QCOMPARE(param.doubleParam(), 0.25);
        else if (type == "char")
            QCOMPARE(param.charParam(), text.at(0));
        else if (type == "stream")
            QCOMPARE(*param.streamParam(), hex("00ff"));
        else
            QCOMPARE(param.paramType(), SettingsParamType::None);
    }
}

// Supplies main with a QCoreApplication, so no display is needed. It can stand before the last
// definitions because it needs just the class declaration.
QTEST_GUILESS_MAIN(TestSettingsEngine)
void TestSettingsEngine::inflationIsBounded_data()
{
    QTest::addColumn<qsizetype>("inflatedSize");
    // The smallest size that must be refused, which pins the limit to the exact byte.
    QTest::newRow("one byte past the limit") << MaxSettingsStreamSize + 1;
    QTest::newRow("four times the limit") << 4 * MaxSettingsStreamSize;
}

// A small file that inflates far beyond what a settings file can hold fails
// at the limit instead of taking memory for all of it.
void TestSettingsEngine::inflationIsBounded()
{
    QFETCH(qsizetype, inflatedSize);
    // Zero bytes shrink roughly a thousandfold at the highest level, so the file stays small while
    // its content exceeds the limit.
    const QByteArray bytes = plainCompress(QByteArray(inflatedSize, '\0'), 9);
    QVERIFY(!bytes.isEmpty());
    // The shift binds tighter than the comparison: the bound is 1048576 bytes. It shows that the
    // size of the file itself cannot be what triggers the error.
    QVERIFY(bytes.size() < 1 << 20);
    QTemporaryDir dir;
    const QString path = dir.filePath("tessarin.lkc");
    writeFile(path, bytes);

    SettingsFile engine(DevelopmentKey);
    // ZlibError rather than ReadError shows that loading stops while inflating, before any of the
    // zero bytes reach the parser.
    QVERIFY_THROWS_EXCEPTION(ZlibError, engine.loadFromFile(path));
    QVERIFY_THROWS_EXCEPTION(ZlibError, engine.loadFromStreamZip(bytes));
}

#include "tst_settingsengine.moc"
