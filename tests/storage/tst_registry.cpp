#include "FileSystem.h"
#include "TestFiles.h"
#include "UserSettings.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <functional>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each value of the registry as a variant, read and written by its name.
struct Property
{
    std::function<QVariant(const UserSettings&)> read;
    std::function<void(UserSettings&, const QVariant&)> write;
};

template <typename T>
Property
property(T (UserSettings::*getter)() const,
         void (UserSettings::*setter)(std::conditional_t<std::is_same_v<T, QString>, const T&, T>))
{
    return {[getter](const UserSettings& r) { return QVariant::fromValue((r.*getter)()); },
            [setter](UserSettings& r, const QVariant& v) { (r.*setter)(v.value<T>()); }};
}

const std::map<QString, Property>& properties()
{
    using R = UserSettings;
    static const std::map<QString, Property> table = {
        {"Login", property(&R::login, &R::setLogin)},
        {"RememberLogin", property(&R::rememberLogin, &R::setRememberLogin)},
        {"Password", property(&R::readHashPassword, &R::saveHashPassword)},
        {"LanguageIndex", property(&R::languageIndex, &R::setLanguageIndex)},
        {"InstallPath", property(&R::installPath, &R::setInstallPath)},
        {"CurrentBase", property(&R::currentBase, &R::setCurrentBase)},
        {"LastProjectPath", property(&R::lastProjectPath, &R::setLastProjectPath)},
        {"LastDataBasePath", property(&R::lastQuestionBasePath, &R::setLastQuestionBasePath)},
        {"LastOpenFilePath", property(&R::lastOpenFilePath, &R::setLastOpenFilePath)},
        {"LastOpenBannerPath", property(&R::lastOpenBannerPath, &R::setLastOpenBannerPath)},
        {"LastExportedTicketsPath",
         property(&R::lastExportedTicketsPath, &R::setLastExportedTicketsPath)},
        {"LastOpenFileItemPath", property(&R::lastOpenFileItemPath, &R::setLastOpenFileItemPath)},
        {"OptionsIndex", property(&R::optionsIndex, &R::setOptionsIndex)},
        {"ExportedResultImagesWidth",
         property(&R::exportedResultImagesWidth, &R::setExportedResultImagesWidth)},
        {"ExportedResultImagesQuality",
         property(&R::exportedResultImagesQuality, &R::setExportedResultImagesQuality)},
        {"TicketsContainsDigit", property(&R::ticketsContainsDigit, &R::setTicketsContainsDigit)},
        {"TicketsContainsUpper", property(&R::ticketsContainsUpper, &R::setTicketsContainsUpper)},
        {"TicketsContainsLower", property(&R::ticketsContainsLower, &R::setTicketsContainsLower)},
    };
    return table;
}

// Points the per-user configuration of this process at a folder.
void useConfigFolder(const QString& folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
}

// The store as another program sees it, apart from the class under test.
std::unique_ptr<QSettings> rawStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "Lindqvo",
                                       "Tessarin");
}

} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void readsStoredValues_data();
    void readsStoredValues();
    void valueOfAnotherTypeRaises();
    void writesUnderItsName_data();
    void writesUnderItsName();
    void listRewrite_data();
    void listRewrite();
    void listReaderTakesPresentValues_data();
    void listReaderTakesPresentValues();
    void ownerOnlyPermissions();
    void otherProcessSeesWrites();
    void iniFormMatchesQSettings_data();
    void iniFormMatchesQSettings();
    void otherEntriesSurviveAWrite();
    void staleLockGoesAtStart();
    void writeDoesNotWaitOnAStaleLock();
    void refusedWriteIsDropped();
    void refusedWriteLeavesTheFileWhole_data();
    void refusedWriteLeavesTheFileWhole();

private:
    std::unique_ptr<QTemporaryDir> m_config;
};

void TestRegistry::init()
{
    // Every test starts as a fresh user.
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    useConfigFolder(m_config->path());
}

void TestRegistry::readsStoredValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<QVariant>("expected");

    const QVariant none;
    const QVariant empty = QString();
    const std::pair<const char*, UserSettingName> strings[] = {
        {"Login", UserSettingNames::Login},
        {"Password", UserSettingNames::Password},
        {"InstallPath", UserSettingNames::InstallPath},
        {"CurrentBase", UserSettingNames::CurrentBase},
        {"LastProjectPath", UserSettingNames::LastProjectPath},
        {"LastDataBasePath", UserSettingNames::LastQuestionBasePath},
        {"LastOpenFilePath", UserSettingNames::LastOpenFilePath},
        {"LastOpenBannerPath", UserSettingNames::LastOpenBannerPath},
        {"LastExportedTicketsPath", UserSettingNames::LastExportedTicketsPath},
        {"LastOpenFileItemPath", UserSettingNames::LastOpenFileItemPath},
    };
    for (const auto& [name, value] : strings)
        QTest::addRow("fresh %s", name) << name << "" << none << empty;

    const auto row = [](const char* tag, const char* name, const char* key, const QVariant& stored,
                        const QVariant& expected) {
        QTest::newRow(tag) << name << key << stored << expected;
    };
    row("fresh RememberLogin", "RememberLogin", "", none, false);
    row("fresh LanguageIndex", "LanguageIndex", "", none, 0);
    row("fresh OptionsIndex", "OptionsIndex", "", none, 0);
    row("fresh width", "ExportedResultImagesWidth", "", none, 1024);
    row("fresh quality", "ExportedResultImagesQuality", "", none, 80);
    row("fresh digits", "TicketsContainsDigit", "", none, true);
    row("fresh upper", "TicketsContainsUpper", "", none, true);
    row("fresh lower", "TicketsContainsLower", "", none, true);

    row("stored login", "Login", "User/Login", "organiser", "organiser");
    row("stored path", "LastProjectPath", "Interface/LastProjectPath", "/home/ö/exams",
        "/home/ö/exams");
    row("width 0", "ExportedResultImagesWidth", "Interface/ExportedResultImagesWidth", 0, 1024);
    row("width 800", "ExportedResultImagesWidth", "Interface/ExportedResultImagesWidth", 800, 800);
    row("quality 0", "ExportedResultImagesQuality", "Interface/ExportedResultImagesQuality", 0, 80);
    row("quality 55", "ExportedResultImagesQuality", "Interface/ExportedResultImagesQuality", 55,
        55);
    row("language 3", "LanguageIndex", "Interface/LanguageIndex", 3, 3);
    row("language 4", "LanguageIndex", "Interface/LanguageIndex", 4, 0);
    row("language -1", "LanguageIndex", "Interface/LanguageIndex", -1, 0);
    row("language huge", "LanguageIndex", "Interface/LanguageIndex", 2000000000, 0);
    row("options 5", "OptionsIndex", "Interface/OptionsIndex", 5, 5);
    row("remember 0", "RememberLogin", "User/RememberLogin", 0, false);
    row("remember 1", "RememberLogin", "User/RememberLogin", 1, true);
    row("remember 7", "RememberLogin", "User/RememberLogin", 7, true);
    row("digits 0", "TicketsContainsDigit", "Interface/TicketsContainsDigit", 0, false);
    row("upper 0", "TicketsContainsUpper", "Interface/TicketsContainsUpper", 0, false);
    row("lower 0", "TicketsContainsLower", "Interface/TicketsContainsLower", 0, false);
}

void TestRegistry::readsStoredValues()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, expected);

    if (stored.isValid()) {
        rawStore()->setValue(key, stored);
    }
    UserSettings registry;
    const QVariant read = properties().at(name).read(registry);
    QCOMPARE(read.typeId(), expected.typeId());
    QCOMPARE(read, expected);
}

void TestRegistry::valueOfAnotherTypeRaises()
{
    rawStore()->setValue("Interface/LanguageIndex", "English");
    UserSettings registry;
    QVERIFY_THROWS_EXCEPTION(UserSettingsError, registry.languageIndex());
}

void TestRegistry::writesUnderItsName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("storedText");

    const auto row = [](const char* name, const char* key, const QVariant& value,
                        const QString& text) {
        QTest::addRow("%s = %s", name, qPrintable(text)) << name << key << value << text;
    };
    row("Login", "User/Login", "organiser", "organiser");
    row("RememberLogin", "User/RememberLogin", true, "1");
    row("RememberLogin", "User/RememberLogin", false, "0");
    row("Password", "User/Password", "opaque-remember-token", "opaque-remember-token");
    row("LanguageIndex", "Interface/LanguageIndex", 2, "2");
    row("InstallPath", "Update/InstallPath", "/opt/tessarin/", "/opt/tessarin/");
    row("CurrentBase", "Database/CurrentBase", "/data/база.tqqbf", "/data/база.tqqbf");
    row("LastProjectPath", "Interface/LastProjectPath", "/p", "/p");
    row("LastDataBasePath", "Interface/LastDataBasePath", "/d", "/d");
    row("LastOpenFilePath", "Interface/LastOpenFilePath", "/f", "/f");
    row("LastOpenBannerPath", "Interface/LastOpenBannerPath", "/b", "/b");
    row("LastExportedTicketsPath", "Interface/LastExportedTicketsPath", "/t", "/t");
    row("LastOpenFileItemPath", "Interface/LastOpenFileItemPath", "/i", "/i");
    row("OptionsIndex", "Interface/OptionsIndex", 3, "3");
    row("ExportedResultImagesWidth", "Interface/ExportedResultImagesWidth", 800, "800");
    row("ExportedResultImagesQuality", "Interface/ExportedResultImagesQuality", 95, "95");
    row("TicketsContainsDigit", "Interface/TicketsContainsDigit", false, "0");
    row("TicketsContainsUpper", "Interface/TicketsContainsUpper", false, "0");
    row("TicketsContainsLower", "Interface/TicketsContainsLower", true, "1");
}

void TestRegistry::writesUnderItsName()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, storedText);

    UserSettings registry;
    properties().at(name).write(registry, value);

    const auto raw = rawStore();
    QCOMPARE(raw->allKeys(), QStringList{key});
    QCOMPARE(raw->value(key).toString(), storedText);
    QCOMPARE(properties().at(name).read(registry), value);
}

void TestRegistry::listRewrite_data()
{
    QTest::addColumn<QString>("section");
    QTest::newRow("projects") << "ReopenListProjects";
    QTest::newRow("databases") << "ReopenListDatabases";
}

void TestRegistry::listRewrite()
{
    QFETCH(QString, section);
    const bool projects = section == QLatin1String("ReopenListProjects");
    UserSettings registry;
    const auto write = [&](const QStringList& list) {
        projects ? registry.setReopenListProjects(list) : registry.setReopenListQuestionBases(list);
    };
    const auto read = [&] {
        return projects ? registry.reopenListProjects() : registry.reopenListQuestionBases();
    };
    const auto storedKeys = [&] {
        const auto raw = rawStore();
        raw->beginGroup(section);
        QStringList keys = raw->childKeys();
        keys.sort();
        return keys;
    };

    const QStringList three = {"/a/one.tqproj", "/b/zwei, drei.tqproj", "/c/три.tqproj"};
    write(three);
    QCOMPARE(storedKeys(), (QStringList{"0", "1", "2", "Count"}));
    QCOMPARE(rawStore()->value(section + "/Count").toInt(), 3);
    QCOMPARE(read(), three);

    write({"/only.tqproj"});
    QCOMPARE(storedKeys(), (QStringList{"0", "Count"}));
    QCOMPARE(rawStore()->value(section + "/Count").toInt(), 1);
    QCOMPARE(read(), QStringList{"/only.tqproj"});

    write({});
    QVERIFY(!rawStore()->childGroups().contains(section));
    QVERIFY(read().isEmpty());
}

void TestRegistry::listReaderTakesPresentValues_data()
{
    constexpr int Unlimited = std::numeric_limits<int>::max();
    QTest::addColumn<QVariant>("count"); // invalid: no "Count"
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("atMost");

    QTest::newRow("count below the values")
        << QVariant(2) << QStringList{"0", "1", "2"} << QStringList{"v0", "v1"} << Unlimited;
    QTest::newRow("count above the values")
        << QVariant(5) << QStringList{"0", "1"} << QStringList{"v0", "v1"} << Unlimited;
    QTest::newRow("huge count") << QVariant(2147483647) << QStringList{"0"} << QStringList{"v0"}
                                << Unlimited;
    QTest::newRow("gap") << QVariant(3) << QStringList{"0", "2"} << QStringList{"v0", "v2"}
                         << Unlimited;
    QTest::newRow("index order") << QVariant(11) << QStringList{"10", "2", "1"}
                                 << QStringList{"v1", "v2", "v10"} << Unlimited;
    QTest::newRow("names that are not indexes")
        << QVariant(3) << QStringList{"01", "-1", "x", "1"} << QStringList{"v1"} << Unlimited;
    QTest::newRow("negative count")
        << QVariant(-3) << QStringList{"0"} << QStringList{} << Unlimited;
    QTest::newRow("no count") << QVariant() << QStringList{"0"} << QStringList{} << Unlimited;
    QTest::newRow("the first items up to a limit")
        << QVariant(11) << QStringList{"10", "2", "1", "0"} << QStringList{"v0", "v1"} << 2;
    QTest::newRow("a limit across a gap")
        << QVariant(5) << QStringList{"4", "0", "2"} << QStringList{"v0", "v2"} << 2;
    QTest::newRow("a limit above the items")
        << QVariant(3) << QStringList{"1", "0"} << QStringList{"v0", "v1"} << 10;
}

void TestRegistry::listReaderTakesPresentValues()
{
    QFETCH(QVariant, count);
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    QFETCH(int, atMost);
    {
        const auto raw = rawStore();
        raw->beginGroup("ReopenListDatabases");
        if (count.isValid())
            raw->setValue("Count", count);
        for (const QString& name : names)
            raw->setValue(name, "v" + name);
    }
    UserSettings registry;
    QCOMPARE(registry.reopenListQuestionBases(atMost), expected);
}

void TestRegistry::ownerOnlyPermissions()
{
    const QString folder = m_config->filePath("Lindqvo");
    const QString file = folder + "/Tessarin.conf";
    // A store left readable by an earlier version is tightened as well.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7755)));
    {
        QFile existing(file);
        QVERIFY(existing.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::setPermissions(file, QFile::Permissions(0x6644)));

    UserSettings registry;
    registry.setLogin("organiser");
    registry.saveHashPassword("token");
    registry.setReopenListProjects({"/x.tqproj"});

    const auto ownerOnly =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    QCOMPARE(QFileInfo(file).permissions(), ownerOnly);
    QCOMPARE(QFileInfo(folder).permissions(), ownerOnly | QFile::ExeOwner | QFile::ExeUser);

    // A fresh user's store is created that way.
    init();
    UserSettings fresh;
    fresh.setLogin("organiser");
    QCOMPARE(QFileInfo(m_config->filePath("Lindqvo/Tessarin.conf")).permissions(), ownerOnly);
    QCOMPARE(QFileInfo(m_config->filePath("Lindqvo")).permissions(),
             ownerOnly | QFile::ExeOwner | QFile::ExeUser);
}

void TestRegistry::otherProcessSeesWrites()
{
    UserSettings registry;
    registry.setLogin("written here");
    registry.setLanguageIndex(2);

    const auto runHelper = [&](const QStringList& arguments) {
        QProcess helper;
        helper.start(QCoreApplication::applicationFilePath(),
                     QStringList{"--registry-helper", m_config->path()} + arguments);
        const bool finished = helper.waitForFinished();
        return finished && helper.exitCode() == 0
                   ? QString::fromUtf8(helper.readAllStandardOutput())
                   : QStringLiteral("<helper failed>");
    };
    // The other process reads what this one wrote a moment ago ...
    QCOMPARE(runHelper({"read"}), QStringLiteral("written here 2"));
    // ... and this long-lived object reads what the other process wrote.
    QCOMPARE(runHelper({"write", "written there"}), QString());
    QCOMPARE(registry.login(), QStringLiteral("written there"));
    registry.setLanguageIndex(1);
    QCOMPARE(runHelper({"read"}), QStringLiteral("written there 1"));
}

// One change of each kind the settings make, by name.
static void runWriter(UserSettings& registry, const QString& writer)
{
    if (writer == QLatin1String("value"))
        registry.setLogin("changed");
    else if (writer == QLatin1String("list")) {
        QStringList projects;
        for (int i = 0; i < 120; ++i)
            projects.append(QStringLiteral("/home/organiser/new/exam-%1.tqproj").arg(i));
        registry.setReopenListProjects(projects);
    } else
        registry.deleteHashPassword();
}

// A settings write in a process of its own, started as the programs start
// (startRoutine 1) or with the system's default for a file grown past its
// limit; limit 0 leaves the file size unlimited. Prints the error raised.
static int attemptWrite(const QString& writer, rlim_t limit, bool startRoutine)
{
    if (startRoutine)
        FileSystem::ignoreFileSizeSignal();
    else
        std::signal(SIGXFSZ, SIG_DFL);
    UserSettings registry;
    if (limit > 0) {
        rlimit size = {};
        getrlimit(RLIMIT_FSIZE, &size);
        size.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &size);
    }
    try {
        runWriter(registry, writer);
    } catch (const UserSettingsError& error) {
        std::printf("%s", error.message().toUtf8().constData());
        return 0;
    }
    std::printf("no error");
    return 0;
}

// The other process of several tests:
//   --registry-helper <config folder> read | write <login>
//                                   | attempt <writer> <size limit> <start routine>
static int registryHelper(const QStringList& arguments)
{
    useConfigFolder(arguments.at(2));
    if (arguments.at(3) == QLatin1String("attempt"))
        return attemptWrite(arguments.at(4), rlim_t(arguments.at(5).toULongLong()),
                            arguments.at(6) == QLatin1String("1"));
    UserSettings registry;
    if (arguments.at(3) == QLatin1String("write")) {
        registry.setLogin(arguments.at(4));
        return 0;
    }
    const QByteArray text =
        QStringLiteral("%1 %2").arg(registry.login()).arg(registry.languageIndex()).toUtf8();
    return fwrite(text.constData(), 1, size_t(text.size()), stdout) == size_t(text.size()) ? 0 : 1;
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() >= 4 && arguments.at(1) == QLatin1String("--registry-helper"))
        return registryHelper(arguments);
    TestRegistry test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registry.moc"

namespace {

// Settings of a user of long standing: a hundred recent projects between
// the interface values and the login, about 6,300 bytes, as QSettings
// writes them.
QByteArray longStandingSettings()
{
    QByteArray text = "[Interface]\nLanguageIndex=2\nLastProjectPath=/home/organiser/exams\n\n"
                      "[ReopenListProjects]\nCount=100\n";
    for (int i = 0; i < 100; ++i)
        text += QByteArray::number(i) + "=/home/organiser/exams/2024/session-" +
                QByteArray::number(i % 12) + "/exam-" + QByteArray::number(1000 + i) + ".tqproj\n";
    text += "\n[User]\nLogin=organiser\nPassword=" + QByteArray(64, 'f') + "\nRememberLogin=1\n";
    return text;
}

QString settingsFile(const QTemporaryDir& config)
{
    return config.filePath("Lindqvo/Tessarin.conf");
}

// The values as QSettings reads them from a file.
QVariantMap readByQSettings(const QString& file)
{
    QSettings store(file, QSettings::IniFormat);
    QVariantMap values;
    for (const QString& key : store.allKeys())
        values.insert(key, store.value(key));
    return values;
}

} // namespace

// Texts whose form in the file has to be escaped, quoted or encoded: what
// the class writes QSettings reads back, and the other way round.
void TestRegistry::iniFormMatchesQSettings_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "organiser";
    QTest::newRow("empty") << "";
    QTest::newRow("blanks around") << "  a b  ";
    QTest::newRow("tab at the end") << "a\t";
    QTest::newRow("comma") << "/b/zwei, drei.tqproj";
    QTest::newRow("semicolon and equals") << "a;b=c";
    QTest::newRow("quotes and backslashes") << "C:\\x \"y\" \\\\srv";
    QTest::newRow("line breaks") << "one\ntwo\r\nthree";
    QTest::newRow("NUL before a digit") << QString::fromUtf16(u"a\0"
                                                              u"1b");
    QTest::newRow("control before a hex digit") << QString::fromUtf16(u"\x01"
                                                                      u"fa");
    QTest::newRow("at sign") << "@home";
    QTest::newRow("two at signs") << "@@x";
    QTest::newRow("invalid form") << "@Invalid()";
    QTest::newRow("byte array form") << "@ByteArray(x)";
    QTest::newRow("non-ASCII") << "/data/база öß €";
    QTest::newRow("outside the BMP") << QString::fromUtf8("exam \xF0\x9F\x93\x9D");
    QTest::newRow("percent and brackets") << "%55 [User] %U0041";
}

void TestRegistry::iniFormMatchesQSettings()
{
    QFETCH(QString, text);
    UserSettings registry;
    registry.setLogin(text);
    registry.setCurrentBase("after");
    QCOMPARE(rawStore()->value("User/Login").toString(), text);

    init();
    rawStore()->setValue("User/Login", text);
    rawStore()->setValue("User/Login2", text + "x");
    QCOMPARE(UserSettings().login(), text);
}

// A write replaces one value and keeps every other one as QSettings reads
// it, whatever the file holds besides the program's own values.
void TestRegistry::otherEntriesSurviveAWrite()
{
    const QString file = settingsFile(*m_config);
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    writeFile(file, "; a comment\nloose=1\n[User]\nLogin=old\n[Other%20Part]\n"
                    "list = a , \"b, c\" ,d\nescaped%3Dkey=\"x;y\" ; trailing comment\n"
                    "sub\\key=nested\ncontinued=one\\\ntwo\nbytes=@ByteArray(abc)\n"
                    "none=@Invalid()\n[User]\nRememberLogin=1\n[general]\nlate=2\n");
    QVariantMap expected = readByQSettings(file);
    QCOMPARE(expected.value("Other Part/list"), QVariant(QStringList{"a", "b, c", "d"}));

    UserSettings registry;
    QCOMPARE(registry.login(), QStringLiteral("old"));
    QVERIFY(registry.rememberLogin());
    registry.setLogin("new");
    expected["User/Login"] = "new";
    QCOMPARE(readByQSettings(file), expected);
}

// A write of the settings killed part way leaves the lock file of QSettings;
// it goes when the settings are next opened, unless a live process holds it.
// Every other file beside the settings stays: the user's backups, and the
// temporary copies that QSettings makes on some file systems, which no name
// tells from the user's.
void TestRegistry::staleLockGoesAtStart()
{
    const QString file = m_config->filePath("Lindqvo/Tessarin.conf");
    {
        auto store = rawStore();
        store->setValue("User/Login", "organiser");
    }
    const QString lock = file + ".lock";
    const QStringList alike{file + ".bak", file + ".old.txt", file + ".backup", file + ".old001",
                            file + ".XyZabc"};
    // What a killed save of the settings leaves: the program's own name.
    const QString unfinished = m_config->filePath("Lindqvo/.Tessarin.conf.AbC123.tqsave");
    for (const QString& name : alike)
        QVERIFY(QFile::copy(file, name));

    // While a live process writes, its lock stays.
    {
        QLockFile live(lock);
        QVERIFY(live.tryLock(0));
        UserSettings whileWritten;
        QVERIFY(QFile::exists(lock));
    }

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        QLockFile held(lock);
        held.lock();
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(QFile::exists(lock));
    QVERIFY(QFile::copy(file, unfinished));

    UserSettings registry;
    QVERIFY(!QFile::exists(lock));
    QVERIFY(!QFile::exists(unfinished));
    for (const QString& name : alike)
        QVERIFY2(QFile::exists(name), qPrintable(name));
    QCOMPARE(registry.login(), QStringLiteral("organiser"));

    // A lock a kill left empty, just now: nothing tells whose it was, but no
    // process holds it.
    writeFile(lock, {});
    UserSettings afterEmptyLock;
    QVERIFY(!QFile::exists(lock));
}

// A write with a lock of QSettings beside the file, left by a kill a moment
// ago, does not wait for it to grow old.
void TestRegistry::writeDoesNotWaitOnAStaleLock()
{
    UserSettings registry;
    registry.setLogin("before");
    writeFile(settingsFile(*m_config) + ".lock", {});
    QElapsedTimer clock;
    clock.start();
    registry.setLogin("after");
    // A bound for a hang, far below the half minute a lock takes to be
    // deemed stale, far above any write.
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(registry.login(), QStringLiteral("after"));
}

// A write the disk refuses is reported once, naming the file and the
// reason. Once there is room again the next write succeeds, and the refused
// change is not written with it: it might overwrite what another process
// stored meanwhile.
void TestRegistry::refusedWriteIsDropped()
{
    const QString file = m_config->filePath("Lindqvo/Tessarin.conf");
    UserSettings registry;
    registry.setLogin("stored");
    registry.setLanguageIndex(1);
    {
        // Smaller than the file: no new copy of it fits.
        const FileSizeLimit fullDisk(16);
        try {
            registry.setLogin("refused");
            QFAIL("the write did not fail");
        } catch (const UserSettingsError& error) {
            const QString message = error.message();
            QVERIFY2(message.startsWith(QLatin1String("Failed to set data for 'Login'. ")),
                     qPrintable(message));
            QVERIFY2(message.contains(QLatin1Char('"') + file + QLatin1Char('"')),
                     qPrintable(message));
            QVERIFY2(message.contains(QLatin1String("The disk is full (")), qPrintable(message));
        }
    }
    registry.setLanguageIndex(2);

    // What another process finds on the disk.
    QProcess helper;
    helper.start(QCoreApplication::applicationFilePath(),
                 {"--registry-helper", m_config->path(), "read"});
    QVERIFY(helper.waitForFinished());
    QCOMPARE(helper.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(helper.readAllStandardOutput()), QStringLiteral("stored 2"));
    QCOMPARE(QDir(m_config->filePath("Lindqvo")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Tessarin.conf")});
}

// A write that cannot be completed leaves the settings byte for byte as
// they were and says why, naming the file: on a full disk and past the
// file-size limit, for a value, a list and a removal, in a process started
// as the programs start and in one with the system's default for the
// file-size signal, which ends it: its unfinished save goes at the next
// start.
void TestRegistry::refusedWriteLeavesTheFileWhole_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("fullDisk"); // else the file-size limit
    QTest::addColumn<bool>("startRoutine");
    for (const auto& [writer, what] :
         {std::pair{"value", "Login"}, std::pair{"list", "ReopenListProjects"},
          std::pair{"remove", "Password"}}) {
        for (const bool fullDisk : {true, false}) {
            for (const bool startRoutine : {true, false})
                QTest::addRow("%s, %s, %s", writer, fullDisk ? "full disk" : "size limit",
                              startRoutine ? "as started" : "default signal")
                    << writer << what << fullDisk << startRoutine;
        }
    }
}

void TestRegistry::refusedWriteLeavesTheFileWhole()
{
    QFETCH(QString, writer);
    QFETCH(QString, what);
    QFETCH(bool, fullDisk);
    QFETCH(bool, startRoutine);

    const QByteArray before = longStandingSettings();
    const QString fixture = m_config->filePath("fixture.conf");
    writeFile(fixture, before);
    // The helper's settings folder: on a disk of its own for a full disk.
    const QString config = m_config->filePath("config");
    QVERIFY(QDir().mkpath(config + "/Lindqvo"));
    const QString file = config + "/Lindqvo/Tessarin.conf";
    QVERIFY(QFile::copy(fixture, file));
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));

    const QStringList helper{QCoreApplication::applicationFilePath(),
                             "--registry-helper",
                             config,
                             "attempt",
                             writer,
                             fullDisk ? "0" : "4096",
                             startRoutine ? "1" : "0"};
    // What the write left; copied out of a disk of its own before it goes.
    QString left = config + "/Lindqvo";
    QProcess child;
    if (fullDisk) {
        // A small disk with one page left: no new copy of the file fits.
        left = m_config->filePath("left");
        QVERIFY(QDir().mkpath(left));
        child.start("unshare", QStringList{"-rm", "sh", "-c",
                                           "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 77\n"
                                           "mkdir -m 700 \"$1/Lindqvo\" || exit 78\n"
                                           "cp -p \"$2\" \"$1/Lindqvo/Tessarin.conf\" || exit 78\n"
                                           "head -c 1048576 /dev/zero > \"$1/filler\" 2>/dev/null\n"
                                           "truncate -s -4096 \"$1/filler\" || exit 78\n"
                                           "disk=$1; left=$3; shift 3\n"
                                           "\"$@\"\n"
                                           "cp -a \"$disk/Lindqvo/.\" \"$left/\"\n",
                                           "sh", config, fixture, left} +
                                   helper);
    } else {
        child.start(helper.first(), helper.mid(1));
    }
    QVERIFY(child.waitForFinished(60000));
    if (fullDisk && child.exitCode() == 77)
        QSKIP("cannot mount a small disk here");
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    QCOMPARE(readFile(left + "/Tessarin.conf"), before);

    const bool killed = !fullDisk && !startRoutine;
    if (killed) {
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(output.isEmpty());
        // The unfinished save stays until the next start.
        QCOMPARE(QDir(left).entryList(QDir::Files | QDir::Hidden).size(), 2);
        useConfigFolder(config);
        UserSettings nextStart;
    } else {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(output.startsWith("Failed to set data for '" + what + "'. "), qPrintable(output));
        QVERIFY2(output.contains('"' + file + '"'), qPrintable(output));
        QVERIFY2(output.contains("The disk is full ("), qPrintable(output));
    }
    QCOMPARE(QDir(left).entryList(QDir::Files | QDir::Hidden), QStringList{"Tessarin.conf"});
}
