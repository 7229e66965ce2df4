#include "TestFiles.h"
#include "UserSettings.h"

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
    void staleLockGoesAtStart();
    void refusedWriteIsReportedOnce();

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

// The other process of otherProcessSeesWrites:
//   --registry-helper <config folder> read | write <login>
static int registryHelper(const QStringList& arguments)
{
    useConfigFolder(arguments.at(2));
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

    UserSettings registry;
    QVERIFY(!QFile::exists(lock));
    for (const QString& name : alike)
        QVERIFY2(QFile::exists(name), qPrintable(name));
    QCOMPARE(registry.login(), QStringLiteral("organiser"));
}

// A write the disk refuses is reported once, naming the file and the
// reason. Once there is room again the next write succeeds, and the refused
// change is stored with it rather than lost.
void TestRegistry::refusedWriteIsReportedOnce()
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
    QCOMPARE(QString::fromUtf8(helper.readAllStandardOutput()), QStringLiteral("refused 2"));
    QCOMPARE(QDir(m_config->filePath("Lindqvo")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Tessarin.conf")});
}
