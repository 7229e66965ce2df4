// The dialogs that create a question base and log in to one, and the
// machine text that lets a base remember its login on one computer: the
// rules of OK in order, the header of a created base read at its offsets,
// remembering per machine text, and machine texts from fixture folders.

#include "ExamTree.h"
#include "HardwareId.h"
#include "LocalTestSettings.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "QuestionBaseStore.h"
#include "TestFiles.h"
#include "TranslateWindow.h"
#include "UserSettings.h"
#include "questionbase/NewQuestionBaseDialog.h"
#include "questionbase/QuestionBaseLoginDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtEndian>
#include <QtTest>

namespace {

// Builds the 64 bytes a header text field is expected to hold: 32 UTF-16 code units, low byte
// first, padded with spaces. "pw" gives 70 00 77 00 and then thirty times 20 00. A text longer
// than 32 units would lose its end, because leftJustified() does not cut but the loop stops at 32.
QByteArray utf16Field(const QString& text)
{
    // May stay uninitialized because the loop writes two bytes for each of the 32 units, which
    // covers all 64.
    QByteArray bytes(64, Qt::Uninitialized);
    const QString padded = text.leftJustified(32);
    for (int i = 0; i < 32; ++i)
        qToLittleEndian<quint16>(padded.at(i).unicode(), bytes.data() + 2 * i);
    return bytes;
}

// Asks the dialog itself for its focus child rather than the application. That child is known even
// while the window is not the active one, so the result does not depend on the window system
// activating the dialog.
QString focusName(QDialog& form)
{
    QWidget* focus = form.focusWidget();
    return focus ? focus->objectName() : QString();
}

// Names the dialogs' edits as the tables below call them.
void nameWidgets(NewQuestionBaseDialog& form)
{
    // These names have to match the outcome column of newBaseChecks_data() letter for letter,
    // since focusName() returns them for the comparison.
    form.editBase->setObjectName("editBase");
    form.editPath->setObjectName("editPath");
    form.editUser->setObjectName("editUser");
    form.editPassword->setObjectName("editPassword");
    form.editAgain->setObjectName("editAgain");
    form.editClusterSize->setObjectName("editClusterSize");
    form.editStructureMaxSize->setObjectName("editStructureMaxSize");
}

// Creates the missing parent folders first, so callers can pass a path deep inside a fake root. A
// failed QVERIFY here marks the test as failed but returns from this helper alone; the calling
// test goes on.
void writeFixture(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    writeFile(path, bytes);
}

// One logical processor in the layout of /proc/cpuinfo, closed by the blank line that separates
// entries. The arg() calls fill the lowest marker left, so they run in the order processor, name,
// physical, which differs from the order of the parameters.
QByteArray cpuEntry(int processor, int physical, const char* name)
{
    return QStringLiteral("processor\t: %1\nvendor_id\t: GenuineTest\ncpu family\t: 6\n"
                          "model\t\t: 158\nmodel name\t: %2\nstepping\t: 10\n"
                          "physical id\t: %3\n\n")
        .arg(processor)
        .arg(QLatin1String(name))
        .arg(physical)
        .toUtf8();
}

} // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows for the slot it is
// named after. The tests share no state except m_local, which is rebuilt for each row.
class TestQuestionBaseDialogs : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newBaseChecks_data();
    void newBaseChecks();
    void selectPath();
    void createdBaseHeader();
    void login_data();
    void login();
    void rememberPerMachine();
    void machineText_data();
    void machineText();
    void cappedMachineText_data();
    void cappedMachineText();
    void wmiValueText_data();
    void wmiValueText();
    void captions();

private:
    // Held by pointer so that it can be destroyed and built anew between rows.
    std::unique_ptr<LocalTestSettings> m_local;
};

// Qt Test calls this before each test function and again before each data row, so files, settings
// and recorded prompts of one row do not reach the next.
void TestQuestionBaseDialogs::init()
{
    m_local = std::make_unique<LocalTestSettings>();
}

// Runs after a failed row too. Resetting here matters because make_unique in init() builds the new
// object before the assignment would drop the old one, and the two would overlap.
void TestQuestionBaseDialogs::cleanup()
{
    m_local.reset();
}

// Most rows change one value of the accepted "defaults" row, so a refusal can be traced to that
// value. The pairs 255/256 and 1048576/1048577 fix the cluster bounds, 1023/1024 and
// 134217728/134217729 those of the journal.
void TestQuestionBaseDialogs::newBaseChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cluster");
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("again");
    // The focused edit afterwards, or "accepted".
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("message");

    const QString pw = QStringLiteral("secret");
    const QString accepted = QStringLiteral("accepted");
    // The password column is "secret" in each row, so a mismatch comes from the again argument. An
    // empty message means that no prompt may appear.
    const auto row = [&](const char* tag, const QString& name, const QString& cluster,
                         const QString& journal, const QString& user, const QString& again,
                         const QString& outcome, const QString& message = QString()) {
        QTest::newRow(tag) << name << cluster << journal << user << pw << again << outcome
                           << message;
    };
    row("defaults", "Bio", "4096", "4194304", "teacher", pw, accepted);
    row("blank name", "   ", "4096", "4194304", "teacher", pw, "editBase");
    row("cluster 255", "Bio", "255", "4194304", "teacher", pw, "editClusterSize");
    row("cluster 256", "Bio", "256", "4194304", "teacher", pw, accepted);
    // The digits alone would be within bounds, so here and in the next row it is the sign that
    // gets the text refused.
    row("cluster with a sign", "Bio", "-4096", "4194304", "teacher", pw, "editClusterSize");
    row("cluster with a plus", "Bio", "+4096", "4194304", "teacher", pw, "editClusterSize");
    row("cluster with letters", "Bio", "4k", "4194304", "teacher", pw, "editClusterSize");
    // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit value can hold.
    row("cluster past 32 bits", "Bio", "4294967296", "4194304", "teacher", pw, "editClusterSize");
    row("cluster 1 MiB", "Bio", "1048576", "4194304", "teacher", pw, accepted);
    row("cluster above 1 MiB", "Bio", "1048577", "4194304", "teacher", pw, "editClusterSize");
    row("journal 1023", "Bio", "4096", "1023", "teacher", pw, "editStructureMaxSize");
    row("journal 1024", "Bio", "4096", "1024", "teacher", pw, accepted);
    row("journal empty", "Bio", "4096", "", "teacher", pw, "editStructureMaxSize");
    row("journal 128 MiB", "Bio", "4096", "134217728", "teacher", pw, accepted);
    row("journal above 128 MiB", "Bio", "4096", "134217729", "teacher", pw, "editStructureMaxSize");
    // Both sizes are wrong here: 255 is below the bound and "x" is no number. Focus is expected on
    // the journal, which shows that both texts are parsed before either bound is tested.
    row("sizes checked before their bounds", "Bio", "255", "x", "teacher", pw,
        "editStructureMaxSize");
    row("empty user", "Bio", "4096", "4194304", "", pw, "editUser");
    // Unlike the base name, a user of one blank counts as filled in; only the empty text of the
    // row above is refused.
    row("blank user", "Bio", "4096", "4194304", " ", pw, accepted);
    // "secret" against "Secret": the repeat is compared with regard to case.
    row("repeat differs", "Bio", "4096", "4194304", "teacher", "Secret", "editAgain",
        messageText(msg::PasswordsDiffer));
    row("base exists", "Existing", "4096", "4194304", "teacher", pw, "editBase", "exists already");
    // For this name only the second copy of the base is on disk, which has to block creation just
    // as the base file does.
    row("twin exists", "Twin", "4096", "4194304", "teacher", pw, "editBase", "exists already");
}

// Fills in the dialog from the row, clicks OK once and checks one of two endings: accepted with
// the parsed values and no prompt, or still open with the focus in the edit at fault.
void TestQuestionBaseDialogs::newBaseChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, cluster);
    QFETCH(QString, journal);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, again);
    QFETCH(QString, outcome);
    QFETCH(QString, message);
    // Only the base file is written for "Existing" and only the copy for "Twin", so each half of
    // the existence check is tested by itself.
    writeFile(m_local->dir.filePath("Existing.tqqbf"), "old");
    writeFile(QuestionBaseStore::copyFileNameOf(m_local->dir.filePath("Twin.tqqbf")), "old");

    NewQuestionBaseDialog form;
    nameWidgets(form);
    // Needed for the refused rows: isVisible() below can tell an open dialog from a closed one
    // only if it was shown.
    form.show();
    form.editBase->setText(name);
    // The leading blanks and native separators must be gone from basePath(), which is compared
    // with a plain path below.
    form.editPath->setText(QStringLiteral("  ") + QDir::toNativeSeparators(m_local->dir.path()));
    form.editClusterSize->setText(cluster);
    form.editStructureMaxSize->setText(journal);
    form.editUser->setText(user);
    form.editPassword->setText(password);
    form.editAgain->setText(again);
    QTest::mouseClick(form.buttonOk, Qt::LeftButton);

    // The trimmed name is written back to the edit, also when OK is refused: "   " becomes an
    // empty text.
    QCOMPARE(form.editBase->text(), name.trimmed());
    if (outcome == QLatin1String("accepted")) {
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.clusterSizeValue, cluster.toUInt());
        QCOMPARE(form.structureMaxSize, journal.toUInt());
        // Holds without trimming because the names in the accepted rows have no blanks around
        // them.
        QCOMPARE(form.basePath(), QDir(m_local->dir.path()).filePath(name + ".tqqbf"));
        QVERIFY(m_local->prompts.messages.isEmpty());
        return;
    }
    // From here on the row expects a refusal, so the dialog must still be open.
    QVERIFY(form.isVisible());
    QCOMPARE(focusName(form), outcome);
    if (message.isEmpty())
        QVERIFY(m_local->prompts.messages.isEmpty());
    else
        QVERIFY2(m_local->prompts.messages.size() == 1 &&
                     m_local->prompts.messages[0].contains(message),
                 qPrintable(m_local->prompts.messages.join(u'|')));
}

void TestQuestionBaseDialogs::selectPath()
{
    // Starts from a folder other than the chosen one, so the check of the stored path below can
    // fail if the click stores nothing.
    m_local->settings.setLastQuestionBasePath(m_local->dir.path());
    const QString chosen = m_local->dir.filePath("bases");
    // One answer is queued for two clicks, which leaves the second click without a file name.
    m_local->prompts.fileNames << chosen;
    NewQuestionBaseDialog form;
    QTest::mouseClick(form.buttonSelectPath, Qt::LeftButton);
    QCOMPARE(form.editPath->text(), QDir::toNativeSeparators(chosen));
    // The edit shows native separators while the setting keeps the path as it was chosen.
    QCOMPARE(m_local->settings.lastQuestionBasePath(), chosen);
    // Cancelled: nothing changes.
    QTest::mouseClick(form.buttonSelectPath, Qt::LeftButton);
    QCOMPARE(form.editPath->text(), QDir::toNativeSeparators(chosen));
    QCOMPARE(m_local->settings.lastQuestionBasePath(), chosen);
}

// A created base read byte by byte: its header fields at their offsets and
// the root's record as the only cluster.
void TestQuestionBaseDialogs::createdBaseHeader()
{
    NewQuestionBaseDialog form;
    form.editBase->setText("Chemistry");
    form.editPath->setText(m_local->dir.path());
    // 512 and 2048 differ from each other and from the 4096 bytes ahead of them, so a swapped size
    // would show in the header checks.
    form.editClusterSize->setText("512");
    form.editStructureMaxSize->setText("2048");
    // The blanks must not reach the file: the header is expected to hold "teacher".
    form.editUser->setText(" teacher ");
    form.editPassword->setText("pw");
    form.editAgain->setText("pw");
    form.checkBoxRemember->setChecked(true);
    QTest::mouseClick(form.buttonOk, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // Resetting the returned pointer at once destroys the base object before its files are read
    // back.
    form.createBase(QStringLiteral("board&cpu")).reset();

    const QString path = m_local->dir.filePath("Chemistry.tqqbf");
    // The base and its copy must pass the same checks, so both are written in full on creation.
    for (const QString& file : {path, QuestionBaseStore::copyFileNameOf(path)}) {
        const QByteArray bytes = readFile(file);
        // 4096 + 2048 for the journal + 512 for one cluster makes 6656 bytes.
        QCOMPARE(bytes.size(), 4096 + 2048 + 512);
        QCOMPARE(bytes.at(0), '\0');
        // The fields follow each other without gaps: user 17 to 80, password 81 to 144, cluster
        // size 145 to 148, journal size 149 to 152, remember flag 153, machine text from 154.
        QCOMPARE(bytes.mid(17, 64), utf16Field("teacher"));
        QCOMPARE(bytes.mid(81, 64), utf16Field("pw"));
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 145), 512u);
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 149), 2048u);
        QCOMPARE(bytes.at(153), '\1');
        // The second byte, 9, equals the length of "board&cpu", which with the two leading bytes
        // makes 11. The literal is split because b is a hexadecimal digit and would otherwise be
        // taken into the \x09 escape.
        QCOMPARE(bytes.mid(154, 11), QByteArray("\x06\x09"
                                                "board&cpu"));
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4096), 1u);
    }
    // The store is opened with an empty login and with sizes other than those the base was created
    // with; loading must still yield the root's name and no children.
    QuestionBase base(
        path, std::make_unique<QuestionBaseStore>(path, QString(), QString(), 4096, 4194304));
    // Without this load, the check for empty nodes would say nothing about the file.
    base.structureLoadFromBaseRecursive(*base.baseFileSystem);
    QCOMPARE(base.name(), QStringLiteral("Chemistry"));
    QVERIFY(base.nodes.isEmpty());
}

// The rows are judged against the user "teacher" and the password "Secret" set in login(). Blanks
// and tabs around either text are ignored, while blanks inside and differences in case count.
void TestQuestionBaseDialogs::login_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("exact") << "teacher"
                           << "Secret" << true;
    QTest::newRow("surrounding blanks") << "  teacher\t"
                                        << " Secret  " << true;
    QTest::newRow("user in other case") << "Teacher"
                                        << "Secret" << false;
    QTest::newRow("password in other case") << "teacher"
                                            << "secret" << false;
    QTest::newRow("blank inside") << "tea cher"
                                  << "Secret" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
}

// Drives the dialog by keyboard alone, so it covers the handling of Enter as well as the
// comparison of the login.
void TestQuestionBaseDialogs::login()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QuestionBaseLoginDialog form;
    // Only this edit needs a name, since a refused login is expected to put the focus there.
    form.editPassword->setObjectName("editPassword");
    form.databaseUser = QStringLiteral("teacher");
    form.databasePassword = QStringLiteral("Secret");
    form.show();
    form.editUser->setText(user);
    form.editPassword->setText(password);
    // Enter in the user moves on; Enter in the password is OK.
    form.editUser->setFocus();
    QTest::keyClick(form.editUser, Qt::Key_Return);
    QCOMPARE(form.focusWidget(), form.editPassword);
    // Still open, so Enter in the user edit did not also trigger OK.
    QVERIFY(form.isVisible());
    QTest::keyClick(form.editPassword, Qt::Key_Return);
    if (accepted) {
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(m_local->prompts.messages.isEmpty());
        return;
    }
    QVERIFY(form.isVisible());
    // Comparing the whole list also fails the row if the message is shown twice.
    QCOMPARE(m_local->prompts.messages,
             QStringList{QStringLiteral("İstifadəçi adı və ya şifrə doğru deyil!")});
    QCOMPARE(focusName(form), QStringLiteral("editPassword"));
}

// A remembered login is filled in on the computer it was remembered on
// only; a changed choice, or one met on another computer, is stored with
// this computer's text.
void TestQuestionBaseDialogs::rememberPerMachine()
{
    // One store goes through all the steps while each step opens a new dialog, so what a dialog
    // shows can only come from the store and the machine text passed in. The order matters: each
    // block starts from the flag and text the previous one left behind.
    const QString path = m_local->dir.filePath("Remembered.tqqbf");
    QuestionBaseStore store(path, "teacher", "Secret", 4096, 4096);
    store.setRememberLogin(true);
    store.setMotherboardAndProcessor("here");
    {
        QuestionBaseLoginDialog form;
        form.showBase(path, store, "here");
        QCOMPARE(form.editBase->text(), QDir::toNativeSeparators(path));
        QCOMPARE(form.editClusterSize->text(), QStringLiteral("4096"));
        QCOMPARE(form.editStructureMaxSize->text(), QStringLiteral("4096"));
        QVERIFY(form.checkBoxRemember->isChecked());
        QCOMPARE(form.editUser->text(), QStringLiteral("teacher"));
        QCOMPARE(form.editPassword->text(), QStringLiteral("Secret"));
        // Same computer and unchanged choice: the flag stays set.
        form.storeRemember(store, "here");
        QVERIFY(store.rememberLogin());
    }
    {
        QuestionBaseLoginDialog form;
        form.showBase(path, store, "elsewhere");
        QVERIFY(!form.checkBoxRemember->isChecked());
        QVERIFY(form.editUser->text().isEmpty());
        QVERIFY(form.editPassword->text().isEmpty());
        // Left unchecked as shown: the base no longer remembers the login.
        form.storeRemember(store, "elsewhere");
        QVERIFY(!store.rememberLogin());
        // The machine text is replaced even though the flag is now off.
        QCOMPARE(store.motherboardAndProcessor(), QStringLiteral("elsewhere"));
        // Checked there: it moves to this computer.
        form.checkBoxRemember->setChecked(true);
        form.storeRemember(store, "elsewhere");
        QVERIFY(store.rememberLogin());
        QCOMPARE(store.motherboardAndProcessor(), QStringLiteral("elsewhere"));
    }
    {
        QuestionBaseLoginDialog form;
        form.showBase(path, store, "elsewhere");
        QVERIFY(form.checkBoxRemember->isChecked());
        // Unchecking on the computer that was remembered clears the flag, although the machine
        // text still matches.
        form.checkBoxRemember->setChecked(false);
        form.storeRemember(store, "elsewhere");
        QVERIFY(!store.rememberLogin());
    }
    // The store holds "elsewhere" and is asked for "elsewhere", so it is the cleared flag alone
    // that keeps the login from being filled in.
    QuestionBaseLoginDialog form;
    form.showBase(path, store, "elsewhere");
    QVERIFY(!form.checkBoxRemember->isChecked());
    QVERIFY(form.editUser->text().isEmpty());
}

// The expected text is vendor, board name and board version without their line ends, then "&",
// then one part per processor. Values that are absent add nothing, not even a separator.
void TestQuestionBaseDialogs::machineText_data()
{
    QTest::addColumn<QByteArray>("vendor");
    QTest::addColumn<QByteArray>("board");
    QTest::addColumn<QByteArray>("cpuinfo");
    QTest::addColumn<QString>("expected");
    // Four logical processors on physical ids 0, 0, 1 and 1. The expected text has two processor
    // parts, so threads with the same physical id count once.
    const QByteArray twoSockets = cpuEntry(0, 0, "First CPU") + cpuEntry(1, 0, "First CPU") +
                                  cpuEntry(2, 1, "Second CPU") + cpuEntry(3, 1, "Second CPU");
    QTest::newRow("two processors, two threads each")
        << QByteArray("Maker Inc.\n") << QByteArray("B-1\n") << twoSockets
        << "Maker Inc.B-1v2&Family 6 Model 158 Stepping 10GenuineTestFirst CPU"
           "Family 6 Model 158 Stepping 10GenuineTestSecond CPU";
    // Without family, model and stepping the processor part shrinks to the vendor, "Other". The
    // key is followed by a blank here instead of a tab.
    QTest::newRow("no board name, no cpu name")
        << QByteArray("Maker Inc.\n") << QByteArray() << QByteArray("vendor_id : Other\n")
        << "Maker Inc.v2&Other";
    // Despite the tag, board_version is written for each row, which leaves "v2&".
    QTest::newRow("no files") << QByteArray() << QByteArray() << QByteArray() << "v2&";
}

void TestQuestionBaseDialogs::machineText()
{
    QFETCH(QByteArray, vendor);
    QFETCH(QByteArray, board);
    QFETCH(QByteArray, cpuinfo);
    QFETCH(QString, expected);
    // HardwareId gets this folder as its root, so the texts come from the fixtures and not from
    // the computer running the test.
    const QString root = m_local->dir.filePath("machine");
    const QString dmi = root + "/sys/class/dmi/id/";
    // An empty column leaves the file out altogether, which tests a missing file rather than an
    // empty one.
    if (!vendor.isEmpty())
        writeFixture(dmi + "board_vendor", vendor);
    if (!board.isEmpty())
        writeFixture(dmi + "board_name", board);
    writeFixture(dmi + "board_version", "v2\n");
    // Readable by root alone: never part of the text.
    writeFixture(dmi + "board_serial", "SERIAL-123\n");
    if (!cpuinfo.isEmpty())
        writeFixture(root + "/proc/cpuinfo", cpuinfo);
    QCOMPARE(HardwareId(root).machineText(), expected);
}

void TestQuestionBaseDialogs::cappedMachineText_data()
{
    QTest::addColumn<QString>("vendor");
    QTest::newRow("long ASCII") << QString(5000, u'a');
    // This letter takes two bytes in UTF-8 but one UTF-16 unit, so a cap counted in bytes would
    // cut the text too early.
    QTest::newRow("long non-ASCII") << QString(5000, u'ə');
    // The cut would fall between the halves of a pair.
    QTest::newRow("surrogate pair at the cut")
        << QString(HardwareId::MaxMachineTextUnits - 1, u'a') + QString::fromUtf8("😀😀");
}

// A text of any length ends inside the header of the base that stores it.
void TestQuestionBaseDialogs::cappedMachineText()
{
    QFETCH(QString, vendor);
    const QString root = m_local->dir.filePath("machine");
    writeFixture(root + "/sys/class/dmi/id/board_vendor", vendor.toUtf8());
    const QString text = HardwareId(root).machineText();
    QVERIFY(text.size() <= HardwareId::MaxMachineTextUnits);
    // At most one unit may be given up, which is what dropping half a pair costs.
    QVERIFY(text.size() >= HardwareId::MaxMachineTextUnits - 1);
    QVERIFY(text.isValidUtf16());
    // The result must be a pure prefix of the vendor: nothing is replaced, and the "&" that would
    // follow is cut off too.
    QVERIFY(vendor.startsWith(text));
    QuestionBaseStore store(m_local->dir.filePath("Capped.tqqbf"), QString(), QString(), 4096,
                            4096);
    store.setMotherboardAndProcessor(text);
    QCOMPARE(store.motherboardAndProcessor(), text);
}

// Arrays are written in brackets with bars between the elements, and a null element leaves its
// place empty, as in "[a||7]". A byte becomes the character with that code, so 65 gives "A", while
// a type without a rule of its own gives an empty text.
void TestQuestionBaseDialogs::wmiValueText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("null") << QVariant() << "";
    QTest::newRow("string") << QVariant("To be filled by O.E.M.") << "To be filled by O.E.M.";
    QTest::newRow("string array") << QVariant(QVariantList{"a", "b", "c"}) << "[a|b|c]";
    QTest::newRow("empty array") << QVariant(QVariantList{}) << "[]";
    QTest::newRow("array with null") << QVariant(QVariantList{"a", QVariant(), 7}) << "[a||7]";
    // fromValue() keeps the type short in the variant; as an int the row would only repeat the
    // 32-bit case.
    QTest::newRow("16-bit") << QVariant::fromValue(short(-12)) << "-12";
    QTest::newRow("32-bit") << QVariant(2147483647) << "2147483647";
    QTest::newRow("double") << QVariant(2.5) << "2.5";
    QTest::newRow("true") << QVariant(true) << "True";
    QTest::newRow("false") << QVariant(false) << "False";
    QTest::newRow("byte") << QVariant::fromValue(uchar(65)) << "A";
    QTest::newRow("other type") << QVariant(QPoint(1, 2)) << "";
}

void TestQuestionBaseDialogs::wmiValueText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    // The leading :: is required. Inside the class the plain name finds this test slot, which
    // hides the function being tested.
    QCOMPARE(::wmiValueText(value), text);
}

void TestQuestionBaseDialogs::captions()
{
    // Set before the windows are translated and messageText() is called, so both sides of each
    // comparison are taken in the same language.
    setLanguageIndex(1);
    NewQuestionBaseDialog create;
    translateWindow(create);
    QCOMPARE(create.windowTitle(), messageText(msg::NewQuestionBaseWindow));
    QCOMPARE(create.labelCreateBase->text(), messageText(msg::CreateQuestionBaseTitle));
    QCOMPARE(create.labelStructureMaxSize->text(), messageText(msg::JournalSize));
    QCOMPARE(create.buttonOk->text(), messageText(msg::Create));
    QuestionBaseLoginDialog login;
    translateWindow(login);
    QCOMPARE(login.windowTitle(), messageText(msg::Login));
    QCOMPARE(login.labelOpenBase->text(), messageText(msg::OpenQuestionBaseTitle));
    QCOMPARE(login.buttonOk->text(), messageText(msg::Open));
    QCOMPARE(login.checkBoxRemember->text(), messageText(msg::Remember));
}

// Supplies main() with the application object that widgets need. The include after it brings in
// the moc output, which a Q_OBJECT class defined in a .cpp file requires.
QTEST_MAIN(TestQuestionBaseDialogs)
#include "tst_questionbasedialogs.moc"
