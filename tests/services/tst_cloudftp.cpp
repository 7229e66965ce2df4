#include "Errors.h"
#include "LKCryptorEngine.h"
#include "ServiceEnv.h"
#include "UnitTessarinCloud.h"
#include "UnitWait.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// The FTP half of the cloud client against a real FTP server (pyftpdlib).
class TestCloudFtp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void uploadIntoMissingFolder();
    void uploadIntoExistingEmptyFolder();
    void uploadOverExistingFile();
    void refusedStoreKeepsOldBytes();
    void renameOntoExistingFileRefused();
    void download_data();
    void download();
    void downloadWithoutSizeStillEnds();
    void deleteCloudFile_data();
    void deleteCloudFile();
    void basePathEndingInSlash();
    void missingSettingRaises();
    void commandSmugglingRefused();

private:
    QString folderOnServer(const QString& folder) const;
    void writeServerFile(const QString& folder, const QString& name, const QByteArray& bytes);
    QByteArray serverFile(const QString& folder, const QString& name) const;
    QStringList commandsSince(qint64 offset) const;
    qint64 logSize() const;
    void useBasePath(const QString& basePath);

    QHash<QString, QString> fEnv;
    std::unique_ptr<TLKCryptorEngine> fEngine;
    QString fBase;
};

void TestCloudFtp::initTestCase()
{
    fEnv = ReadServiceEnv(QStringLiteral("ftp"));
    if (fEnv.isEmpty())
        QSKIP("The FTP fixture did not run");
    fEngine = std::make_unique<TLKCryptorEngine>(QString());
    SettingsEngine = fEngine.get();
    // Every test run works below a base folder of its own.
    fBase = QStringLiteral("cloudftp");
    QDir(fEnv.value(QStringLiteral("FTP_ROOT"))).mkpath(fBase);
}

void TestCloudFtp::init()
{
    useBasePath(fBase);
}

void TestCloudFtp::cleanupTestCase()
{
    SettingsEngine = nullptr;
}

void TestCloudFtp::useBasePath(const QString& basePath)
{
    auto add = [this](const QString& key, TLKCryptorParamType type) -> TLKCryptorParam& {
        return fEngine->Params.AddOrSetValue(key, std::make_unique<TLKCryptorParam>(type));
    };
    add(QStringLiteral("FTP_Host"), cptString)
        .SetStringParam(fEnv.value(QStringLiteral("FTP_HOST")));
    add(QStringLiteral("FTP_Port"), cptUInt16)
        .SetUInt16Param(fEnv.value(QStringLiteral("FTP_PORT")).toUShort());
    add(QStringLiteral("FTP_Username"), cptString)
        .SetStringParam(fEnv.value(QStringLiteral("FTP_USER")));
    add(QStringLiteral("FTP_Password"), cptString)
        .SetStringParam(fEnv.value(QStringLiteral("FTP_PASSWORD")));
    add(QStringLiteral("Ftp_Path"), cptString).SetStringParam(basePath);
}

QString TestCloudFtp::folderOnServer(const QString& folder) const
{
    return fEnv.value(QStringLiteral("FTP_ROOT")) + QLatin1Char('/') + fBase + QLatin1Char('/') +
           folder;
}

void TestCloudFtp::writeServerFile(const QString& folder, const QString& name,
                                   const QByteArray& bytes)
{
    QDir().mkpath(folderOnServer(folder));
    QFile file(folderOnServer(folder) + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray TestCloudFtp::serverFile(const QString& folder, const QString& name) const
{
    QFile file(folderOnServer(folder) + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 TestCloudFtp::logSize() const
{
    return QFileInfo(fEnv.value(QStringLiteral("FTP_LOG"))).size();
}

QStringList TestCloudFtp::commandsSince(qint64 offset) const
{
    QFile log(fEnv.value(QStringLiteral("FTP_LOG")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    log.seek(offset);
    QStringList commands;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() >= 2)
            commands << QString::fromUtf8(parts.mid(1).join(' ')).trimmed();
    }
    return commands;
}

void TestCloudFtp::uploadIntoMissingFolder()
{
    const qint64 offset = logSize();
    const QByteArray bytes(100000, 'p');
    TFormWait wait;
    FormWait = &wait;
    wait.CompactProgress(QStringLiteral("Uploading"), QStringLiteral("..."));
    QVERIFY(TVorvelCloud::UploadStream(bytes, QStringLiteral("new1"), QStringLiteral("7_1")));
    FormWait = nullptr;
    QCOMPARE(serverFile(QStringLiteral("new1"), QStringLiteral("7_1")), bytes);
    QCOMPARE(wait.Position(), qint64(bytes.size()));
    QVERIFY(!wait.isVisible());
    const QStringList sent = commandsSince(offset);
    QVERIFY2(sent.contains(QStringLiteral("MKD cloudftp/new1")), qPrintable(sent.join('|')));
    // Stored under a temporary name, then renamed over the final one.
    const auto stor = std::find_if(sent.begin(), sent.end(),
                                   [](const QString& c) { return c.startsWith("STOR "); });
    QVERIFY(stor != sent.end());
    QVERIFY(stor->endsWith(QStringLiteral(".part")));
    QVERIFY(sent.contains(QStringLiteral("RNTO 7_1")));
    QVERIFY(
        QDir(folderOnServer(QStringLiteral("new1"))).entryList(QDir::Files | QDir::Hidden).size() ==
        1);
}

void TestCloudFtp::uploadIntoExistingEmptyFolder()
{
    QDir().mkpath(folderOnServer(QStringLiteral("empty")));
    QVERIFY(TVorvelCloud::UploadStream("abc", QStringLiteral("empty"), QStringLiteral("1_2")));
    QCOMPARE(serverFile(QStringLiteral("empty"), QStringLiteral("1_2")), QByteArray("abc"));
}

void TestCloudFtp::uploadOverExistingFile()
{
    writeServerFile(QStringLiteral("over"), QStringLiteral("1_3"), "old bytes");
    QVERIFY(TVorvelCloud::UploadStream("new bytes", QStringLiteral("over"), QStringLiteral("1_3")));
    QCOMPARE(serverFile(QStringLiteral("over"), QStringLiteral("1_3")), QByteArray("new bytes"));
}

void TestCloudFtp::refusedStoreKeepsOldBytes()
{
    writeServerFile(QStringLiteral("refuse"), QStringLiteral("1_4"), "old bytes");
    writeServerFile(QStringLiteral("refuse"), QStringLiteral(".refuse-stor"), "");
    QVERIFY(
        !TVorvelCloud::UploadStream("new bytes", QStringLiteral("refuse"), QStringLiteral("1_4")));
    QCOMPARE(serverFile(QStringLiteral("refuse"), QStringLiteral("1_4")), QByteArray("old bytes"));
}

void TestCloudFtp::renameOntoExistingFileRefused()
{
    writeServerFile(QStringLiteral("norename"), QStringLiteral("1_5"), "old bytes");
    writeServerFile(QStringLiteral("norename"), QStringLiteral(".no-rename-over"), "");
    QVERIFY(
        TVorvelCloud::UploadStream("new bytes", QStringLiteral("norename"), QStringLiteral("1_5")));
    QCOMPARE(serverFile(QStringLiteral("norename"), QStringLiteral("1_5")),
             QByteArray("new bytes"));
}

void TestCloudFtp::download_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("present") << true << QByteArray(300000, 'd');
    QTest::newRow("empty file") << true << QByteArray();
    QTest::newRow("missing") << false << QByteArray();
}

void TestCloudFtp::download()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, bytes);
    const QString name = QStringLiteral("9_%1").arg(QTest::currentDataTag()).replace(' ', '_');
    if (present)
        writeServerFile(QStringLiteral("down"), name, bytes);
    TFormWait wait;
    FormWait = &wait;
    wait.SetProjectFile(name);
    wait.CompactProgress(QStringLiteral("Loading"), QStringLiteral("..."));
    const TDownloadResult result = TVorvelCloud::DownloadStream(QStringLiteral("down"), name);
    FormWait = nullptr;
    QCOMPARE(result.Ok, present);
    QCOMPARE(result.Data, bytes);
    QCOMPARE(wait.Count(), present ? qint64(bytes.size()) : qint64(-1));
    QVERIFY(!wait.isVisible());
}

void TestCloudFtp::downloadWithoutSizeStillEnds()
{
    writeServerFile(QStringLiteral("nosize"), QStringLiteral("2_1"), "content");
    writeServerFile(QStringLiteral("nosize"), QStringLiteral(".no-size"), "");
    TFormWait wait;
    FormWait = &wait;
    wait.SetProjectFile(QStringLiteral("2_1"));
    wait.CompactProgress(QStringLiteral("Loading"), QStringLiteral("..."));
    const TDownloadResult result =
        TVorvelCloud::DownloadStream(QStringLiteral("nosize"), QStringLiteral("2_1"));
    FormWait = nullptr;
    QVERIFY(result.Ok);
    QCOMPARE(result.Data, QByteArray("content"));
    QCOMPARE(wait.Count(), qint64(-1));
    QVERIFY(!wait.isVisible());
}

void TestCloudFtp::deleteCloudFile_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("present") << true;
    QTest::newRow("missing") << false;
}

void TestCloudFtp::deleteCloudFile()
{
    QFETCH(bool, present);
    if (present)
        writeServerFile(QStringLiteral("del"), QStringLiteral("3_1"), "x");
    QDir().mkpath(folderOnServer(QStringLiteral("del")));
    QCOMPARE(TVorvelCloud::DeleteCloudFile(QStringLiteral("del"), QStringLiteral("3_1")), present);
    QVERIFY(!QFile::exists(folderOnServer(QStringLiteral("del")) + QStringLiteral("/3_1")));
}

void TestCloudFtp::basePathEndingInSlash()
{
    useBasePath(fBase + QLatin1Char('/'));
    const qint64 offset = logSize();
    QVERIFY(TVorvelCloud::UploadStream("slash", QStringLiteral("slash"), QStringLiteral("4_1")));
    QCOMPARE(serverFile(QStringLiteral("slash"), QStringLiteral("4_1")), QByteArray("slash"));
    QVERIFY(commandsSince(offset).contains(QStringLiteral("CWD cloudftp//slash")));
}

void TestCloudFtp::missingSettingRaises()
{
    fEngine->Params.Remove(QStringLiteral("FTP_Host"));
    QVERIFY_THROWS_EXCEPTION(
        Exception, TVorvelCloud::DeleteCloudFile(QStringLiteral("x"), QStringLiteral("y")));
}

void TestCloudFtp::commandSmugglingRefused()
{
    const qint64 offset = logSize();
    QVERIFY(
        !TVorvelCloud::DeleteCloudFile(QStringLiteral("del"), QStringLiteral("x\r\nRMD cloudftp")));
    QVERIFY(!commandsSince(offset).contains(QStringLiteral("RMD cloudftp")));
    QVERIFY(QDir(folderOnServer(QString())).exists());
}

QTEST_MAIN(TestCloudFtp)
#include "tst_cloudftp.moc"
