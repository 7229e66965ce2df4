#include "Errors.h"
#include "LKCryptorEngine.h"
#include "SettingsBuildKey.h"
#include "TestFiles.h"
#include "Zlib.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>

namespace {

// The key the fixtures in tests/fixtures/settings are enciphered with.
const QString DevelopmentKey = QStringLiteral("Tessarin-development-key-do-not-deploy-2024!");

QString fixturePath(const QString& name)
{
    return qEnvironmentVariable("TESSARIN_SOURCE_DIR") +
           QStringLiteral("/tests/fixtures/settings/") + name;
}

// The value of the parameter's own slot, as one comparable variant.
QVariant valueOf(const TLKCryptorParam& p)
{
    switch (p.ParamType()) {
    case cptBool:
        return p.BoolParam();
    case cptInt8:
        return qlonglong(p.Int8Param());
    case cptUInt8:
        return qulonglong(p.UInt8Param());
    case cptInt16:
        return qlonglong(p.Int16Param());
    case cptUInt16:
        return qulonglong(p.UInt16Param());
    case cptInt32:
        return qlonglong(p.Int32Param());
    case cptUInt32:
        return qulonglong(p.UInt32Param());
    case cptInt64:
        return qlonglong(p.Int64Param());
    case cptUInt64:
        return qulonglong(p.UInt64Param());
    case cptSingle:
        return double(p.SingleParam());
    case cptDouble:
        return p.DoubleParam();
    case cptDateTime:
        return p.DateTimeParam();
    case cptChar:
        return QString(p.CharParam());
    case cptString:
        return p.StringParam();
    case cptStream:
        return p.StreamParam() ? *p.StreamParam() : QVariant();
    default:
        return {};
    }
}

std::unique_ptr<TLKCryptorParam> makeParam(TLKCryptorParamType type, const QVariant& v)
{
    auto p = std::make_unique<TLKCryptorParam>(type);
    switch (type) {
    case cptBool:
        p->SetBoolParam(v.toBool());
        break;
    case cptInt8:
        p->SetInt8Param(qint8(v.toLongLong()));
        break;
    case cptUInt8:
        p->SetUInt8Param(quint8(v.toULongLong()));
        break;
    case cptInt16:
        p->SetInt16Param(qint16(v.toLongLong()));
        break;
    case cptUInt16:
        p->SetUInt16Param(quint16(v.toULongLong()));
        break;
    case cptInt32:
        p->SetInt32Param(qint32(v.toLongLong()));
        break;
    case cptUInt32:
        p->SetUInt32Param(quint32(v.toULongLong()));
        break;
    case cptInt64:
        p->SetInt64Param(v.toLongLong());
        break;
    case cptUInt64:
        p->SetUInt64Param(v.toULongLong());
        break;
    case cptSingle:
        p->SetSingleParam(float(v.toDouble()));
        break;
    case cptDouble:
        p->SetDoubleParam(v.toDouble());
        break;
    case cptDateTime:
        p->SetDateTimeParam(v.toDouble());
        break;
    case cptChar:
        p->SetCharParam(v.toString().at(0));
        break;
    case cptString:
        p->SetStringParam(v.toString());
        break;
    case cptStream:
        p->SetStreamParam(std::make_unique<QByteArray>(v.toByteArray()));
        break;
    default:
        break;
    }
    return p;
}

// Hex digits; blanks between them only group the bytes.
QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

} // namespace

class TestSettingsEngine : public QObject
{
    Q_OBJECT
private slots:
    void readsIndependentFixture_data();
    void readsIndependentFixture();
    void roundTripEveryType();
    void keyIndexWraps_data();
    void keyIndexWraps();
    void gettersOfAnotherTypeGiveZero();
    void duplicateKeyStopsLoad();
    void missingFileKeepsParams();
    void damagedFile_data();
    void damagedFile();
    void malformedStream_data();
    void malformedStream();
    void writerTool_data();
    void writerTool();
};

void TestSettingsEngine::readsIndependentFixture_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("expected");

    const auto row = [](const QString& key, TLKCryptorParamType type, const QVariant& value) {
        QTest::newRow(qPrintable(key)) << key << int(type) << value;
    };
    row("SQL_Provider", cptString, QStringLiteral("MySQL"));
    row("SQL_Server", cptString, QStringLiteral("127.0.0.1"));
    row("SQL_Port", cptUInt16, qulonglong(3306));
    row("SQL_UserName", cptString, QStringLiteral("tessarin"));
    row("SQL_Password", cptString, QStringLiteral("pässwörd"));
    row("FTP_Host", cptString, QStringLiteral("ftp.%1.example").arg(QString(300, 'x')));
    row("FTP_Port", cptUInt16, qulonglong(21));
    row("Ftp_Path", cptString, QStringLiteral("экзамены"));
    row("Ключ", cptBool, true);
    row("Int8", cptInt8, qlonglong(-5));
    row("Int32", cptInt32, qlonglong(100000));
    row("UInt32", cptUInt32, qulonglong(3000000000u));
    row("Int64", cptInt64, qlonglong(-(qint64(1) << 40)));
    row("Single", cptSingle, 1.5);
    row("Double", cptDouble, -0.125);
    row("DateTime", cptDateTime, 45000.75);
    row("Char", cptChar, QStringLiteral("Z"));
    row("Stream", cptStream, hex("00ff10"));
    row("Nothing", cptNone, QVariant());
}

void TestSettingsEngine::readsIndependentFixture()
{
    QFETCH(QString, key);
    QFETCH(int, type);
    QFETCH(QVariant, expected);

    TLKCryptorEngine fromFile(DevelopmentKey);
    fromFile.LoadFromFile(fixturePath("tessarin.lkc"));
    TLKCryptorEngine fromResource(DevelopmentKey);
    fromResource.LoadFromResourceStream("settings/plain.zlib");

    for (TLKCryptorEngine* engine : {&fromFile, &fromResource}) {
        QCOMPARE(engine->Params.Count(), 19);
        const TLKCryptorParam& param = engine->Params.Items(key);
        QCOMPARE(int(param.ParamType()), type);
        QCOMPARE(valueOf(param), expected);
    }
}

void TestSettingsEngine::roundTripEveryType()
{
    const QList<std::pair<TLKCryptorParamType, QVariant>> values = {
        {cptNone, QVariant()},
        {cptBool, true},
        {cptInt8, qlonglong(-128)},
        {cptUInt8, qulonglong(255)},
        {cptInt16, qlonglong(-32768)},
        {cptUInt16, qulonglong(65535)},
        {cptInt32, qlonglong(std::numeric_limits<qint32>::min())},
        {cptUInt32, qulonglong(4000000000u)},
        {cptInt64, qlonglong(std::numeric_limits<qint64>::min())},
        {cptUInt64, qulonglong(std::numeric_limits<quint64>::max())},
        {cptSingle, double(3.25f)},
        {cptDouble, 1e300},
        {cptDateTime, 45291.5},
        {cptChar, QStringLiteral("Ж")},
        {cptString, QStringLiteral("Ünïcode text")},
        {cptStream, QByteArray()},
    };
    TLKCryptorEngine engine(DevelopmentKey);
    for (const auto& [type, value] : values)
        engine.Params.Add(QStringLiteral("Schlüssel_%1").arg(int(type)), makeParam(type, value));
    engine.Params.Add(QStringLiteral("Stream with bytes"),
                      makeParam(cptStream, QByteArray(5000, '\xab')));

    QTemporaryDir dir;
    const QString path = dir.filePath("tessarin.lkc");
    engine.SaveToFile(path);
    TLKCryptorEngine loaded(DevelopmentKey);
    loaded.LoadFromFile(path);

    QCOMPARE(loaded.Params.Count(), values.size() + 1);
    for (const auto& [type, value] : values) {
        const TLKCryptorParam& param = loaded.Params[QStringLiteral("Schlüssel_%1").arg(int(type))];
        QCOMPARE(param.ParamType(), type);
        QCOMPARE(valueOf(param), value);
    }
    QCOMPARE(valueOf(loaded.Params["Stream with bytes"]), QVariant(QByteArray(5000, '\xab')));
    // The file is a zlib stream that does not hold the plain parameter stream.
    const QByteArray inflated = Zlib::Decompress(readFile(path));
    QVERIFY(!inflated.contains("Stream with bytes"));
}

void TestSettingsEngine::keyIndexWraps_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("44-character key") << DevelopmentKey;
    QTest::newRow("3-character key") << QStringLiteral("abc");
    QTest::newRow("non-ASCII key, UTF-8 bytes") << QStringLiteral("ключ");
}

void TestSettingsEngine::keyIndexWraps()
{
    QFETCH(QString, key);
    TLKCryptorEngine engine(key);
    engine.Params.Add("k", makeParam(cptString, QString(120, 'q')));
    QByteArray plain;
    engine.WriteToStream(plain);
    const QByteArray enciphered = engine.CryptToStream();

    const QByteArray keyBytes = key.toUtf8();
    QCOMPARE(enciphered.size(), plain.size());
    QVERIFY(plain.size() > 2 * keyBytes.size());
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const quint8 added = quint8(enciphered[i]) - quint8(plain[i]);
        QCOMPARE(added, quint8(keyBytes[i % keyBytes.size()]));
    }
    TLKCryptorEngine back(key);
    back.DeCryptFromStream(enciphered);
    QCOMPARE(back.Params["k"].StringParam(), QString(120, 'q'));
}

void TestSettingsEngine::gettersOfAnotherTypeGiveZero()
{
    TLKCryptorParam text(cptString);
    text.SetStringParam("3306");
    text.SetUInt16Param(21);
    QCOMPARE(text.UInt16Param(), quint16(0));
    QCOMPARE(text.BoolParam(), false);
    QCOMPARE(text.DoubleParam(), 0.0);
    QCOMPARE(text.CharParam(), QChar());
    QCOMPARE(text.StreamParam(), nullptr);
    QCOMPARE(text.StringParam(), QStringLiteral("3306"));

    TLKCryptorParam port(cptUInt16);
    port.SetUInt16Param(3306);
    port.SetStringParam("ignored");
    QVERIFY(port.StringParam().isEmpty());
    QCOMPARE(port.UInt16Param(), quint16(3306));
    QCOMPARE(port.UInt32Param(), quint32(0));

    TLKCryptorParam stream(cptStream);
    QVERIFY(stream.StreamParam() && stream.StreamParam()->isEmpty());
}

void TestSettingsEngine::duplicateKeyStopsLoad()
{
    // Count 3: "A" = "x", "A" = "y", "B" = "z" (0e: a string parameter).
    const QByteArray stream = hex("0203 060141 0e 060178 060141 0e 060179 060142 0e 06017a");
    TLKCryptorEngine engine(DevelopmentKey);
    engine.Params.Add("old", makeParam(cptBool, true));
    try {
        engine.ReadFromStream(stream);
        QFAIL("a duplicate key was accepted");
    } catch (const Exception& e) {
        QCOMPARE(e.Message(), QStringLiteral("Попытка добавления дублирующегося ключа: A"));
    }
    QCOMPARE(engine.Params.Count(), 1);
    QCOMPARE(engine.Params["A"].StringParam(), QStringLiteral("x"));
}

void TestSettingsEngine::missingFileKeepsParams()
{
    QTemporaryDir dir;
    TLKCryptorEngine engine(DevelopmentKey);
    engine.Params.Add("FTP_Host", makeParam(cptString, "host"));
    engine.LoadFromFile(dir.filePath("tessarin.lkc"));
    QCOMPARE(engine.Params["FTP_Host"].StringParam(), QStringLiteral("host"));
    QVERIFY_THROWS_EXCEPTION(EListError, engine.Params["Ftp_Host"]);
    try {
        engine.Params.Items("SQL_Server");
        QFAIL("a missing key was found");
    } catch (const EListError& e) {
        QCOMPARE(e.Message(), QStringLiteral("Item not found"));
    }
}

void TestSettingsEngine::damagedFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("key");

    const QByteArray good = readFile(fixturePath("tessarin.lkc"));
    QVERIFY(!good.isEmpty());
    QTest::newRow("empty file") << QByteArray() << DevelopmentKey;
    QTest::newRow("not zlib") << QByteArray("these are not compressed bytes") << DevelopmentKey;
    QTest::newRow("zlib cut in half") << good.left(good.size() / 2) << DevelopmentKey;
    QTest::newRow("zlib without its checksum") << good.chopped(4) << DevelopmentKey;
    QTest::newRow("wrong key") << good << QStringLiteral("another key of some other deployment");
    QByteArray flipped = good;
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
    TLKCryptorEngine engine(key);
    QVERIFY_THROWS_EXCEPTION(Exception, engine.LoadFromFile(path));
}

void TestSettingsEngine::malformedStream_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("count without parameters") << hex("0205");
    QTest::newRow("huge count") << hex("04ffffff7f 060141 0109");
    QTest::newRow("key without type") << hex("0201 060141");
    QTest::newRow("truncated integer") << hex("0201 060141 05 03e8");
    QTest::newRow("Boolean of another tag") << hex("0201 060141 01 02");
    QTest::newRow("char of two letters") << hex("0201 060141 0d 06024142");
    QTest::newRow("string length past the end") << hex("0201 060141 0e 14ffffff00");
    QTest::newRow("stream without list start") << hex("0201 060141 0f 0300000000000000");
    QTest::newRow("stream size past the end") << hex("0201 060141 0f 01 0010000000000000 00");
    QTest::newRow("stream size above 4 GiB") << hex("0201 060141 0f 01 0100000001000000 00");
    QTest::newRow("stream without list end") << hex("0201 060141 0f 01 0100000000000000 aa 05");
}

void TestSettingsEngine::malformedStream()
{
    QFETCH(QByteArray, stream);
    TLKCryptorEngine engine(DevelopmentKey);
    QVERIFY_THROWS_EXCEPTION(EReadError, engine.ReadFromStream(stream));
    QVERIFY_THROWS_EXCEPTION(EReadError, engine.LoadFromStreamZip(Zlib::Compress(stream)));
}

void TestSettingsEngine::writerTool_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");

    const QStringList accounts = {"SQL_Server", "string",   "db.example", "SQL_Port", "uint16",
                                  "3306",       "Ftp_Path", "STRING",     "экзамены/"};
    QTest::newRow("accounts") << accounts << 0;
    QTest::newRow("every kind of value")
        << QStringList{"b",      "bool",       "true",   "i",      "int64", "-9000000000", "u",
                       "uint32", "4000000000", "d",      "double", "0.25",  "c",           "char",
                       "Я",      "s",          "stream", "00fF",   "n",     "none",        ""}
        << 0;
    QTest::newRow("no parameters") << QStringList() << 0;
    QTest::newRow("value out of range") << QStringList{"SQL_Port", "uint16", "70000"} << 2;
    QTest::newRow("negative unsigned") << QStringList{"SQL_Port", "uint16", "-1"} << 2;
    QTest::newRow("unknown type") << QStringList{"SQL_Port", "word", "1"} << 2;
    QTest::newRow("odd hex digits") << QStringList{"s", "stream", "abc"} << 2;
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
    QVERIFY(tool.waitForFinished());
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), exitCode);
    QVERIFY(!tool.readAllStandardOutput().contains(SettingsBuildKey));
    QVERIFY(!tool.readAllStandardError().contains(SettingsBuildKey));
    if (exitCode != 0) {
        QVERIFY(!QFile::exists(path));
        return;
    }

    TLKCryptorEngine engine(QString::fromLatin1(SettingsBuildKey));
    engine.LoadFromFile(path);
    QCOMPARE(engine.Params.Count(), arguments.size() / 3);
    for (qsizetype i = 0; i < arguments.size(); i += 3) {
        const TLKCryptorParam& param = engine.Params[arguments[i]];
        const QString type = arguments[i + 1].toLower();
        const QString text = arguments[i + 2];
        if (type == "string")
            QCOMPARE(param.StringParam(), text);
        else if (type == "uint16")
            QCOMPARE(param.UInt16Param(), text.toUShort());
        else if (type == "bool")
            QCOMPARE(param.BoolParam(), true);
        else if (type == "int64")
            QCOMPARE(param.Int64Param(), text.toLongLong());
        else if (type == "uint32")
            QCOMPARE(param.UInt32Param(), text.toUInt());
        else if (type == "double")
            QCOMPARE(param.DoubleParam(), 0.25);
        else if (type == "char")
            QCOMPARE(param.CharParam(), text.at(0));
        else if (type == "stream")
            QCOMPARE(*param.StreamParam(), hex("00ff"));
        else
            QCOMPARE(param.ParamType(), cptNone);
    }
}

QTEST_GUILESS_MAIN(TestSettingsEngine)
#include "tst_settingsengine.moc"
