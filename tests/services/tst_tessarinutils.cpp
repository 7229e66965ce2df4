#include "CommaDecimalLocale.h"
#include "Errors.h"
#include "HttpClient.h"
#include "LocalStandIns.h"
#include "ShellLauncher.h"
#include "TessarinUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>
#include <cstdio>
#include <cstring>

namespace {

// Records shell requests in call order instead of starting programs, so a test can compare the
// lists afterwards.
class FakeLauncher : public ShellLauncher
{
public:
    // Target and parameters are joined with a bar, so one string comparison covers both. Empty
    // parameters leave a trailing bar.
    void open(const QString& target, const QString& params) override
    {
        opened << target + QLatin1Char('|') + params;
    }
    // Returns the preset answer, which lets a test see whether the caller passes the launcher's
    // result on.
    bool openWithChooser(const QString& fileName) override
    {
        chosen << fileName;
        return chooserAnswer;
    }
    QStringList opened;
    QStringList chosen;
    bool chooserAnswer = true;
};

// Points the site and service addresses at a stand-in for one test.
class EnvGuard
{
public:
    EnvGuard(const char* name, const QString& value) : m_name(name)
    {
        qputenv(name, value.toUtf8());
    }
    // Removes the variable; it doesn't put back a value that was set before the guard.
    ~EnvGuard() { qunsetenv(m_name); }

private:
    // Only the pointer is kept, so the name must live as long as the guard. String literals do.
    const char* m_name;
};

// QUuid turns text it can't parse into the null GUID without an error, so a typing mistake in a
// row would show up as a nil value.
QUuid guid(const char* text)
{
    return QUuid(QString::fromLatin1(text));
}

// The first argument that makes this program report the connection state
// and exit, for the run inside a network namespace.
constexpr const char* PrintInternetAccess = "--print-internet-access";

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot whose name ends in _data isn't a test itself: it fills the table for the slot of the same
// name, which then runs once per row. The column names there must match the QFETCH names and
// types. A failed check returns from the slot at once, so clean-up placed after it would be
// skipped.
class TestTessarinUtils : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this slot by its name, once, before the first test.
    void initTestCase();

    void isValidEmail_data();
    void isValidEmail();
    void strengthOfPassword_data();
    void strengthOfPassword();
    void guidTexts_data();
    void guidTexts();
    void secondsToTime_data();
    void secondsToTime();
    void secondsOutsideADayRaise_data();
    void secondsOutsideADayRaise();
    void timeToSecondsDropsMilliseconds();
    void formatFloatNumber_data();
    void formatFloatNumber();
    void formatsIgnoreTheProcessLocale();
    void dateTimeText_data();
    void dateTimeText();
    void ticketNumber_data();
    void ticketNumber();

    void memoryStreamLimit_data();
    void memoryStreamLimit();
    void memoryStreamOfMissingFileRaises();
    void zlibRoundTrip_data();
    void zlibRoundTrip();
    void zlibReadsAStreamMadeElsewhere();
    void notZlibRaises();

    void sendKeyWordToEmail_data();
    void sendKeyWordToEmail();
    void sendKeyWordEncodesValues();
    void executePhpAnswersAndRestoresCursor_data();
    void executePhpAnswersAndRestoresCursor();
    void serverDateTime();
    void serverDateTimeFallsBackToLocalTime();
    void clientAndServerTimes();
    void networkTime_data();
    void networkTime();
    void networkTimeWithoutServerRaises();
    void ownExternalIp_data();
    void ownExternalIp();
    void internetAccessWithOnlyLoopback();

    void shellGoesThroughTheLauncher();
    void noChooserWithoutADesktop();

    void alphaBlendedSelection();
    void paintCaptureSelection_data();
    void paintCaptureSelection();
    void copyScreenToClipboard();
    void desktopImageHasTheMonitorSize();
};

void TestTessarinUtils::initTestCase()
{
    // No desktop session: the launcher's chooser must find nothing to talk to.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tessarin-test-bus");
}

void TestTessarinUtils::isValidEmail_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");
    // Blank input counts as valid: empty text, and in the next row text made only of blanks and
    // control characters. A blank beside a real address is refused further down.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("blanks and controls") << " \t \r\n" << true;
    QTest::newRow("domain of 5") << "a@bb.cc" << true;
    // The domain "b.cc" has four characters and fails, while "bb.cc" with five passes.
    QTest::newRow("domain of 4") << "a@b.cc" << false;
    // The domain "bbb.c" has the five characters needed, so it is the single character after the
    // stop that makes it fail.
    QTest::newRow("stop too near the end") << "a@bbb.c" << false;
    QTest::newRow("no stop") << "a@bbbbb" << false;
    QTest::newRow("no at") << "abc.example.org" << false;
    QTest::newRow("empty local part") << "@bb.cc" << false;
    QTest::newRow("second at") << "a@b@c.de" << false;
    QTest::newRow("inner blank") << "a b@bb.cc" << false;
    QTest::newRow("leading blank") << " a@bb.cc" << false;
    QTest::newRow("trailing blank") << "a@bb.cc " << false;
    QTest::newRow("allowed signs") << "A-b.c_9@x-y.example.org" << true;
    QTest::newRow("plus") << "a+b@bb.cc" << false;
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("ä@bb.cc") << false;
}

void TestTessarinUtils::isValidEmail()
{
    QFETCH(QString, value);
    QFETCH(bool, valid);
    QCOMPARE(TessarinUtils::isValidEmail(value), valid);
}

void TestTessarinUtils::strengthOfPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("strength");
    QTest::newRow("empty") << "" << 0;
    // The strength is length times number of different characters times 100 / 1024, cut to a whole
    // number. Here 4 * 1 * 100 / 1024 = 0.39 gives 0; eight different characters give 6.25 and so
    // 6.
    QTest::newRow("four equal") << "aaaa" << 0;
    QTest::newRow("eight different") << "abcdefgh" << 6;
    QTest::newRow("case counts") << "aAaAaAaAaAaAaAaA" << 3; // 2 * 16 * 100 / 1024
    QTest::newRow("just above 2") << "abcde" << 2;           // 5 * 5 * 100 / 1024 = 2.44
    // 6 * 6 * 100 / 1024 = 3.52, which must give 3: the fraction is cut off, not rounded.
    QTest::newRow("six different") << "abcdef" << 3;
}

void TestTessarinUtils::strengthOfPassword()
{
    QFETCH(QString, password);
    QFETCH(int, strength);
    QCOMPARE(TessarinUtils::getStrenthOfPassword(password), strength);
}

void TestTessarinUtils::guidTexts_data()
{
    // The codes were computed with a separate script from the rule's words.
    QTest::addColumn<QUuid>("guid");
    QTest::addColumn<QString>("native");
    QTest::addColumn<QString>("code");
    // With the digits in rising order, a swapped byte in the first three groups would show at
    // once. The text keeps the order of the written GUID and drops braces and dashes.
    QTest::newRow("ordered bytes")
        << guid("{00112233-4455-6677-8899-AABBCCDDEEFF}") << "00112233445566778899AABBCCDDEEFF"
        << "90326066";
    QTest::newRow("nil") << QUuid() << "00000000000000000000000000000000"
                         << "00000000";
    QTest::newRow("all ones") << guid("{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}")
                              << "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
                              << "50505050";
    // The native text comes out in capitals whatever the case of the input.
    QTest::newRow("lower-case input")
        << guid("{6f9619ff-8b86-d011-b42d-00c04fc964ff}") << "6F9619FF8B86D011B42D00C04FC964FF"
        << "59366011";
}

void TestTessarinUtils::guidTexts()
{
    QFETCH(QUuid, guid);
    QFETCH(QString, native);
    QFETCH(QString, code);
    QCOMPARE(TessarinUtils::guidToNativeStr(guid), native);
    QCOMPARE(TessarinUtils::getKeyWordResFromGuid(guid), code);
}

void TestTessarinUtils::secondsToTime_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("clock");
    QTest::newRow("zero") << 0 << QTime(0, 0) << "00:00:00";
    // 3661 = 1 * 3600 + 1 * 60 + 1, so hours, minutes and seconds are each 1.
    QTest::newRow("mixed") << 3661 << QTime(1, 1, 1) << "01:01:01";
    QTest::newRow("last second of a day") << 86399 << QTime(23, 59, 59) << "23:59:59";
}

void TestTessarinUtils::secondsToTime()
{
    QFETCH(int, seconds);
    QFETCH(QTime, time);
    QFETCH(QString, clock);
    QCOMPARE(TessarinUtils::secondsToTime(seconds), time);
    // The way back must give the same number, so the rows hold only values inside one day.
    QCOMPARE(TessarinUtils::timeToSeconds(time), seconds);
    QCOMPARE(TessarinUtils::secondsToClock(seconds), clock);
}

void TestTessarinUtils::secondsOutsideADayRaise_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("clock");
    // 86400 is the first value a QTime can't hold, one past the 23:59:59 of the table above.
    QTest::newRow("a whole day") << 86400 << "24:00:00";
    // The clock text doesn't wrap at 24 hours, and the hours may grow past two digits: 360000 /
    // 3600 = 100.
    QTest::newRow("a hundred hours") << 360000 << "100:00:00";
    // The sign stays with the seconds: -1 has 0 whole hours and 0 whole minutes, and the rest of
    // -1 fills the two places.
    QTest::newRow("negative") << -1 << "00:00:-1";
}

void TestTessarinUtils::secondsOutsideADayRaise()
{
    QFETCH(int, seconds);
    QFETCH(QString, clock);
    // The two functions differ for the same input: the conversion to QTime raises, while the clock
    // text is still made.
    QVERIFY_THROWS_EXCEPTION(ConvertError, TessarinUtils::secondsToTime(seconds));
    QCOMPARE(TessarinUtils::secondsToClock(seconds), clock);
}

void TestTessarinUtils::timeToSecondsDropsMilliseconds()
{
    // 1 * 3600 + 30 = 3630. Rounding the 999 milliseconds would give 3631.
    QCOMPARE(TessarinUtils::timeToSeconds(QTime(1, 0, 30, 999)), 3630);
}

void TestTessarinUtils::formatFloatNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 3.0 << "3";
    // Removing trailing zeros must stop at the decimal point, or 10 would become 1.
    QTest::newRow("whole with zero") << 10.0 << "10";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("half") << 2.5 << "2.5";
    // A positive value below one loses its leading zero, but the negative one in the next row
    // keeps it.
    QTest::newRow("below one") << 0.25 << ".25";
    QTest::newRow("negative below one") << -0.5 << "-0.5";
    QTest::newRow("inner zero") << 100.5 << "100.5";
    // Fifteen significant digits are kept.
    QTest::newRow("third") << 1.0 / 3.0 << ".333333333333333";
    // 1e-5 is still written out in full; the next row, 1e-6, is already in exponent form.
    QTest::newRow("smallest fixed") << 1e-5 << ".00001";
    QTest::newRow("scientific") << 1e-6 << "1E-6";
    // Zeros are dropped from the digits before the E only; the 0 of the exponent must stay, or
    // E-10 would turn into E-1.
    QTest::newRow("exponent ending in zero") << 1.5e-10 << "1.5E-10";
    QTest::newRow("large whole") << 1e20 << "100000000000000000000";
    // The value needs sixteen digits. Rounded to fifteen it carries over into a whole number, and
    // no stop may be left at the end.
    QTest::newRow("large, rounds to whole") << 99999999999999.99 << "100000000000000";
    QTest::newRow("large fraction") << 123456789012.5 << "123456789012.5";
    // Sixteen digits stand before the point, one more than are kept, so the exponent form is used
    // and the last digit is rounded up from 56 to 6.
    QTest::newRow("too many digits") << 1234567890123456.5 << "1.23456789012346E15";
}

void TestTessarinUtils::formatFloatNumber()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(TessarinUtils::formatFloatNumber(value), text);
}

void TestTessarinUtils::formatsIgnoreTheProcessLocale()
{
    // The comma locale is in place before initFormatSettings runs, so the checks below show that
    // the program's own formats win over it.
    CommaDecimalLocale comma;
    TessarinUtils::initFormatSettings();
    QCOMPARE(TessarinUtils::formatFloatNumber(2.5), QStringLiteral("2.5"));
    // Neither a decimal comma nor a thousands separator may appear in what the default QLocale
    // writes.
    QCOMPARE(QLocale().toString(1234.5), QStringLiteral("1234.5"));
    const QDateTime moment(QDate(2024, 5, 6), QTime(7, 8, 9));
    QCOMPARE(dateTimeToStr(moment), QStringLiteral("2024-05-06 07:08:09"));
    QCOMPARE(strToDateTime(QStringLiteral("2024-05-06 07:08:09")), moment);
    // A day-first date is refused with an exception, not read by guesswork.
    QVERIFY_THROWS_EXCEPTION(ConvertError, strToDateTime(QStringLiteral("06.05.2024 07:08")));
}

void TestTessarinUtils::dateTimeText_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("text");

    const QTime noon(12, 0);
    QTest::newRow("ordinary") << QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))
                              << "2024-05-06 07:08:09";
    // The 999 milliseconds are dropped. Rounding them up would move the text into the year 2000.
    QTest::newRow("last moment of a year")
        << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)) << "1999-12-31 23:59:59";
    QTest::newRow("leap day, midnight")
        << QDateTime(QDate(2000, 2, 29), QTime(0, 0)) << "2000-02-29 00:00:00";
    // A UTC value is written with its own clock time, without conversion to local time.
    QTest::newRow("UTC") << QDateTime(QDate(2024, 1, 2), noon, Qt::UTC) << "2024-01-02 12:00:00";
    QTest::newRow("year 1") << QDateTime(QDate(1, 1, 1), noon) << "0001-01-01 12:00:00";
    QTest::newRow("year 9999") << QDateTime(QDate(9999, 12, 31), noon) << "9999-12-31 12:00:00";
    // Outside the years 1 to 9999 the expected text is taken from Qt's formatter, so these rows
    // demand agreement with Qt and not a fixed spelling.
    QTest::newRow("year 10000")
        << QDateTime(QDate(10000, 1, 1), noon)
        << QDateTime(QDate(10000, 1, 1), noon).toString("yyyy-MM-dd HH:mm:ss");
    QTest::newRow("before year 1")
        << QDateTime(QDate(-5, 3, 4), noon)
        << QDateTime(QDate(-5, 3, 4), noon).toString("yyyy-MM-dd HH:mm:ss");
    // An invalid date-time gives an empty text and doesn't raise.
    QTest::newRow("no date-time") << QDateTime() << QString();
}

// The program's form, however it is written out, reads as the general
// formatter would give it.
void TestTessarinUtils::dateTimeText()
{
    QFETCH(QDateTime, value);
    QFETCH(QString, text);

    QCOMPARE(dateTimeToStr(value), text);
    QCOMPARE(dateTimeToStr(value), value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void TestTessarinUtils::ticketNumber_data()
{
    // Check characters computed with a separate script from the rule's words.
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");
    QTest::newRow("mixed") << "Ab3xY9zo" << true;
    QTest::newRow("zeros") << "00000000" << true;
    QTest::newRow("highest values") << "zzzzzzzY" << true;
    // Differs from the first row in the last character only, so nothing but the check can refuse
    // it.
    QTest::newRow("wrong check") << "Ab3xY9zp" << false;
    QTest::newRow("seven characters") << "Ab3xY9z" << false;
    QTest::newRow("nine characters") << "Ab3xY9zoo" << false;
    QTest::newRow("outside the alphabet") << "Ab3x-9zo" << false;
}

void TestTessarinUtils::ticketNumber()
{
    QFETCH(QString, value);
    QFETCH(bool, valid);
    QCOMPARE(TessarinUtils::isValidTicketOrWorkNumber(value), valid);
}

void TestTessarinUtils::memoryStreamLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("safe");
    QTest::newRow("empty") << qint64(0) << true;
    // 134217728 = 128 * 1024 * 1024. The limit itself is still allowed, and one byte more is not.
    QTest::newRow("128 MiB") << qint64(134217728) << true;
    QTest::newRow("one byte more") << qint64(134217729) << false;
}

void TestTessarinUtils::memoryStreamLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, safe);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("media.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size)); // sparse: no 128 MiB written
    file.close();
    QCOMPARE(TessarinUtils::isSafeForMemoryStream(path), safe);
}

void TestTessarinUtils::memoryStreamOfMissingFileRaises()
{
    QTemporaryDir dir;
    // A missing file must raise; an answer of false would look the same as a file that is too
    // large.
    QVERIFY_THROWS_EXCEPTION(FileError, TessarinUtils::isSafeForMemoryStream(
                                            dir.filePath(QStringLiteral("missing.bin"))));
}

void TestTessarinUtils::zlibRoundTrip_data()
{
    QTest::addColumn<QByteArray>("data");
    // Empty data still packs into a complete zlib stream with its header, and that must unpack to
    // empty data again.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("question base blob");
    // The 17 extra bytes leave a last piece that doesn't fill the buffer, so both full and partial
    // passes are covered. The contents depend only on the index and are the same in every run.
    QByteArray large(3 * 1024 * 1024 + 17, Qt::Uninitialized); // past the 1 MiB buffer
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 2654435761u) >> 13);
    QTest::newRow("larger than the buffer") << large;
}

void TestTessarinUtils::zlibRoundTrip()
{
    QFETCH(QByteArray, data);
    const QByteArray packed = TessarinUtils::saveToStreamZip(data);
    QCOMPARE(packed.left(2), QByteArray::fromHex("7801")); // zlib header, fastest level
    QCOMPARE(TessarinUtils::loadFromStreamZip(packed), data);
}

void TestTessarinUtils::zlibReadsAStreamMadeElsewhere()
{
    // Python's zlib.compress(b"Tessarin", 1).
    const QByteArray fixture = QByteArray::fromHex("78010b492d2e4e2ccacc03000e76034a");
    QCOMPARE(TessarinUtils::loadFromStreamZip(fixture), QByteArray("Tessarin"));
    // This compares the packed bytes themselves, so it depends on the compression level and on the
    // deflate implementation, not just on the data being readable.
    QCOMPARE(TessarinUtils::saveToStreamZip("Tessarin"), fixture);
}

void TestTessarinUtils::notZlibRaises()
{
    // A zlib header has 8 in the low half of its first byte. The letter P is 0x50, so this input
    // fails at the very start.
    QVERIFY_THROWS_EXCEPTION(ZlibError, TessarinUtils::loadFromStreamZip("PK\x03\x04 not zlib"));
    // A zlib stream ends with a four-byte checksum. Cutting three bytes leaves the compressed data
    // whole but the checksum incomplete, so the reader must notice that the stream never reached
    // its end.
    const QByteArray cut = TessarinUtils::saveToStreamZip(QByteArray(1000, 'x')).chopped(3);
    QVERIFY_THROWS_EXCEPTION(ZlibError, TessarinUtils::loadFromStreamZip(cut));
}

void TestTessarinUtils::sendKeyWordToEmail_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("sent");
    QTest::newRow("success text") << 200 << QByteArray("Email sent successfully") << true;
    // The reply must match exactly: a full stop, another case or a line end each turn success into
    // failure, as the reply isn't trimmed or folded.
    QTest::newRow("with a full stop") << 200 << QByteArray("Email sent successfully.") << false;
    QTest::newRow("other case") << 200 << QByteArray("email sent successfully") << false;
    QTest::newRow("with a line end") << 200 << QByteArray("Email sent successfully\n") << false;
    QTest::newRow("refusal") << 200 << QByteArray("Access denied") << false;
    QTest::newRow("forbidden") << 403 << QByteArray("Forbidden") << false;
    QTest::newRow("server error") << 500 << QByteArray("Internal Server Error") << false;
    // The right text isn't enough on its own; the status must be a success as well.
    QTest::newRow("error status, success text")
        << 500 << QByteArray("Email sent successfully") << false;
}

void TestTessarinUtils::sendKeyWordToEmail()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, sent);
    // One answer is enough, as the function makes a single request. The server must exist before
    // the guard asks for its address.
    LocalHttpStandIn script({{status, reply}});
    EnvGuard site("TESSARIN_SITE_URL", script.baseUrl());
    QCOMPARE(TessarinUtils::sendKeyWordToEmail(
                 QStringLiteral("a@bb.cc"), QStringLiteral("00112233445566778899AABBCCDDEEFF"), 1),
             sent);
}

void TestTessarinUtils::sendKeyWordEncodesValues()
{
    LocalHttpStandIn script({{200, "Email sent successfully"}});
    EnvGuard site("TESSARIN_SITE_URL", script.baseUrl());
    // The values hold the characters that have a meaning in a query. A bare & would split a value
    // into another item, and a bare %41 would come back as the letter A.
    EnvGuard key("TESSARIN_EMAIL_SCRIPT_KEY", QStringLiteral("k3y%2&x=1"));
    const QString email = QStringLiteral("a+b&c d@bb.cc");
    const QString keyword = QStringLiteral("k&w+1 %41");
    QVERIFY(TessarinUtils::sendKeyWordToEmail(email, keyword, 2));

    const QStringList targets = script.targets();
    QCOMPARE(targets.size(), 1);
    const QUrl target(QStringLiteral("http://127.0.0.1") + targets.first());
    QCOMPARE(target.path(), QStringLiteral("/tq_email_register.php"));
    const QUrlQuery query(target);
    const QStringList names = {QStringLiteral("key"), QStringLiteral("email"),
                               QStringLiteral("keyword"), QStringLiteral("lang")};
    // The names are compared as a list, so their order counts, and an extra item from a badly
    // encoded value fails here too.
    QStringList order;
    for (const auto& item : query.queryItems())
        order << item.first;
    QCOMPARE(order, names);
    QCOMPARE(query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded),
             QStringLiteral("k3y%2&x=1"));
    QCOMPARE(query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded), email);
    QCOMPARE(query.queryItemValue(QStringLiteral("keyword"), QUrl::FullyDecoded), keyword);
    // The language number 2 passed above travels as "L2".
    QCOMPARE(query.queryItemValue(QStringLiteral("lang")), QStringLiteral("L2"));
}

// Every answer comes back with its status; only a missing server raises.
// The cursor is the default one again either way.
void TestTessarinUtils::executePhpAnswersAndRestoresCursor_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("ok") << 200;
    QTest::newRow("not found") << 404;
    QTest::newRow("server error") << 500;
    // Status 0 isn't sent by a server; it selects the branch without one in the test below.
    QTest::newRow("no server") << 0;
}

void TestTessarinUtils::executePhpAnswersAndRestoresCursor()
{
    QFETCH(int, status);
    if (!status) {
        // The temporary server is destroyed at the end of this statement, so only its address is
        // left.
        const QString url = LocalHttpStandIn({}).baseUrl(); // nobody listens there any more
        QVERIFY_THROWS_EXCEPTION(HttpError, TessarinUtils::executePhp(url));
    } else {
        LocalHttpStandIn server(QList<LocalHttpStandIn::Answer>{{status, "body"}});
        const HttpResponse reply =
            TessarinUtils::executePhp(server.baseUrl() + QStringLiteral("script.php"));
        QCOMPARE(int(reply.status), status);
        QCOMPARE(reply.body, QByteArray("body"));
    }
    // Reached after a normal answer and after the exception alike. Qt returns null here only when
    // every override cursor has been taken off again.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestTessarinUtils::serverDateTime()
{
    LocalHttpStandIn script({{200, "2024-05-06 07:08:09"}});
    EnvGuard site("TESSARIN_SITE_URL", script.baseUrl());
    QCOMPARE(TessarinUtils::getServerDateTime(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    QCOMPARE(script.targets(), QStringList{QStringLiteral("/getServerTime.php")});
}

void TestTessarinUtils::serverDateTimeFallsBackToLocalTime()
{
    // The body is a readable date on purpose: only the status may cause the fallback, and using
    // the body would give a time in the past and fail the first check.
    LocalHttpStandIn script({{503, "2024-05-06 07:08:09"}});
    EnvGuard site("TESSARIN_SITE_URL", script.baseUrl());
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime answer = TessarinUtils::getServerDateTime();
    // The exact local time can't be known in advance, so it is enclosed between a reading before
    // the call and one after it.
    QVERIFY(answer >= before);
    QVERIFY(answer <= QDateTime::currentDateTime());
}

void TestTessarinUtils::clientAndServerTimes()
{
    // The server runs two hours ahead: both directions move by that offset.
    const QString serverText = dateTimeToStr(QDateTime::currentDateTime().addSecs(7200));
    // There is one answer for each of the two conversions below.
    LocalHttpStandIn script({{200, serverText.toLatin1()}, {200, serverText.toLatin1()}});
    EnvGuard site("TESSARIN_SITE_URL", script.baseUrl());
    const QDateTime client(QDate(2024, 1, 1), QTime(12, 0));
    const qint64 ahead = client.secsTo(TessarinUtils::clientTimeToServerTime(client));
    // The allowance of 2 seconds covers the milliseconds lost in the server's text and the time
    // that passes between making that text and using it.
    QVERIFY2(qAbs(ahead - 7200) <= 2, qPrintable(QString::number(ahead)));
    const qint64 behind = client.secsTo(TessarinUtils::serverTimeToClientTime(client));
    // The way back moves by -7200 seconds, so adding 7200 should leave about 0.
    QVERIFY2(qAbs(behind + 7200) <= 2, qPrintable(QString::number(behind)));
}

void TestTessarinUtils::networkTime_data()
{
    QTest::addColumn<quint32>("seconds");
    QTest::addColumn<quint32>("fraction");
    QTest::addColumn<QDateTime>("expected");
    // SNTP counts seconds from 1900, and 1970 lies 2208988800 seconds later: 3923968089 -
    // 2208988800 = 1714979289, which is the Unix time of the expected moment. The fraction counts
    // in units of 1 / 2^32 second, so 0x80000000 is half a second, or 500 ms.
    QTest::newRow("2024") << 3923968089u << 0x80000000u
                          << QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 500), Qt::UTC);
    // The 32-bit counter starts again at 0 in 2036, so a small value belongs to the next round:
    // 123010304 + 4294967296 - 2208988800 = 2208988800, the first second of 2040.
    QTest::newRow("after the 2036 wrap")
        << 123010304u << 0u << QDateTime(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC);
}

void TestTessarinUtils::networkTime()
{
    QFETCH(quint32, seconds);
    QFETCH(quint32, fraction);
    QFETCH(QDateTime, expected);
    LocalSntpStandIn server(seconds, fraction);
    EnvGuard host("TESSARIN_NTP_HOST", server.host());
    // Compared in UTC, so the result doesn't depend on the time zone of the machine.
    QCOMPARE(TessarinUtils::getNetworkTime().toUTC(), expected);
}

void TestTessarinUtils::networkTimeWithoutServerRaises()
{
    QString host;
    {
        LocalSntpStandIn gone(1, 0);
        host = gone.host();
    }
    EnvGuard ntp("TESSARIN_NTP_HOST", host);
    // Written out by hand because the message is checked too, not just the type of the exception.
    try {
        TessarinUtils::getNetworkTime();
        QFAIL("no exception");
    } catch (const Exception& e) {
        QCOMPARE(e.message(), QStringLiteral("Network time protocol error!"));
    }
}

void TestTessarinUtils::ownExternalIp_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("answer");
    QTest::newRow("address") << 200 << "203.0.113.7";
    // A failed request doesn't raise here but comes back as text holding the status. The server
    // sends the same address in both rows, so the status alone must decide.
    QTest::newRow("unavailable") << 503 << "Error: 503";
}

void TestTessarinUtils::ownExternalIp()
{
    QFETCH(int, status);
    QFETCH(QString, answer);
    LocalHttpStandIn service({{status, "203.0.113.7"}});
    EnvGuard url("TESSARIN_EXTERNAL_IP_URL", service.baseUrl());
    QCOMPARE(TessarinUtils::getOwnExternalIp(), answer);
}

void TestTessarinUtils::internetAccessWithOnlyLoopback()
{
    const QString self = QCoreApplication::applicationFilePath();
    // A new network namespace starts with nothing but a loopback interface. The first try needs
    // the right to create one directly; the second adds -r, which maps the user to root in a new
    // user namespace and so can work for an ordinary user.
    for (const QStringList& unshare : {QStringList{QStringLiteral("-n")},
                                       QStringList{QStringLiteral("-r"), QStringLiteral("-n")}}) {
        QProcess child;
        child.start(QStringLiteral("unshare"),
                    unshare + QStringList{self, QString::fromLatin1(PrintInternetAccess)});
        // A missing tool, a timeout, a crash or a refusal all mean that no answer was obtained, so
        // the next way is tried. Only a clean exit counts as a result.
        if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit ||
            child.exitCode() != 0)
            continue;
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("false"));
        return;
    }
    QSKIP("this machine does not allow a network namespace");
}

void TestTessarinUtils::shellGoesThroughTheLauncher()
{
    FakeLauncher fake;
    setShellLauncher(&fake);
    TessarinUtils::shellOpen(QStringLiteral("https://www.tessarin.example/"), QString());
    // The fake answers true by default. Setting false shows that the result comes from the
    // launcher.
    fake.chooserAnswer = false;
    const bool chosen = TessarinUtils::openShellPicture(QStringLiteral("/tmp/a b.png"));
    // The fake lives on the stack, so the global pointer must be cleared before it goes. This
    // stands ahead of the comparisons because a failing one returns at once and would leave the
    // pointer dangling.
    setShellLauncher(nullptr);
    QCOMPARE(fake.opened, QStringList{QStringLiteral("https://www.tessarin.example/|")});
    QCOMPARE(fake.chosen, QStringList{QStringLiteral("/tmp/a b.png")});
    QVERIFY(!chosen);
}

void TestTessarinUtils::noChooserWithoutADesktop()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    // A real picture is saved first, so a missing file can't be the reason for the refusal.
    QVERIFY(QImage(4, 4, QImage::Format_ARGB32).save(path));
    QVERIFY(!TessarinUtils::openShellPicture(path));
}

void TestTessarinUtils::alphaBlendedSelection()
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TessarinUtils::drawRectangleWithAlphaBlend(painter, QRect(10, 10, 20, 20));
    }
    // Black at alpha 64 over white: 255 - 64 = 191 in each channel.
    const QColor inside = image.pixelColor(20, 20);
    // One step of rounding is allowed. Equal red and blue show that the tint is neutral.
    QVERIFY2(qAbs(inside.red() - 191) <= 1 && inside.red() == inside.blue(),
             qPrintable(inside.name()));
    QCOMPARE(image.pixelColor(10, 20), QColor(Qt::black)); // the 2-pixel outline
    QCOMPARE(image.pixelColor(5, 5), QColor(Qt::white));
}

void TestTessarinUtils::paintCaptureSelection_data()
{
    QTest::addColumn<bool>("alphaBlend");
    QTest::addColumn<bool>("cutting");
    QTest::addColumn<QRect>("selection");
    QTest::addColumn<bool>("painted");
    // The only row in which all conditions hold; the others each break one of them.
    QTest::newRow("selecting") << true << true << QRect(5, 5, 10, 10) << true;
    QTest::newRow("not cutting") << true << false << QRect(5, 5, 10, 10) << false;
    QTest::newRow("not transparent") << false << true << QRect(5, 5, 10, 10) << false;
    QTest::newRow("no width") << true << true << QRect(5, 5, 0, 10) << false;
    QTest::newRow("no height") << true << true << QRect(5, 5, 10, 0) << false;
}

void TestTessarinUtils::paintCaptureSelection()
{
    QFETCH(bool, alphaBlend);
    QFETCH(bool, cutting);
    QFETCH(QRect, selection);
    QFETCH(bool, painted);
    QImage desktop(30, 30, QImage::Format_ARGB32);
    desktop.fill(Qt::white);
    QImage screen(60, 60, QImage::Format_ARGB32);
    screen.fill(Qt::red);
    {
        QPainter painter(&screen);
        // The last rectangle places the 30 by 30 desktop at (20, 10) on the larger screen image.
        // The selection counts from that corner, so (5, 5, 10, 10) covers x 25 to 34 and y 15 to
        // 24 on the screen.
        TessarinUtils::paintCaptureSelection(painter, alphaBlend, cutting, desktop, selection,
                                             QRect(20, 10, 30, 30));
    }
    QCOMPARE(screen.pixelColor(19, 9), QColor(Qt::red)); // outside the monitor
    // When a condition fails, not even the desktop image is drawn, so the red background must
    // still show inside the monitor.
    if (!painted) {
        QCOMPARE(screen.pixelColor(30, 20), QColor(Qt::red));
        return;
    }
    QCOMPARE(screen.pixelColor(20, 10), QColor(Qt::white)); // the monitor's corner
    // Both the white desktop and the red background have 255 in red, so a value below 200 can only
    // come from the dark tint. Black at alpha 64 over white gives about 191.
    QVERIFY(screen.pixelColor(30, 20).red() < 200);         // selection centre, darkened
    // This point is (25, 25) within the monitor, past the selection's last pixel at (14, 14).
    QCOMPARE(screen.pixelColor(45, 35), QColor(Qt::white)); // outside the selection
}

void TestTessarinUtils::copyScreenToClipboard()
{
    QImage desktop(20, 20, QImage::Format_RGB32);
    // Each pixel carries its own coordinates in its colour, so a copied pixel tells where it came
    // from. The highest value is 19 * 10 = 190, which fits into a channel.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            desktop.setPixel(x, y, qRgb(x * 10, y * 10, 0));
    TessarinUtils::copyScreenToClipboard(desktop, QRect(3, 4, 5, 6));
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), QSize(5, 6));
    // The first copied pixel is (3, 4) of the desktop. The last, at (4, 5) in the copy, is (7, 9)
    // there, which gives 70 and 90.
    QCOMPARE(copied.pixel(0, 0), qRgb(30, 40, 0));
    QCOMPARE(copied.pixel(4, 5), qRgb(70, 90, 0));
}

void TestTessarinUtils::desktopImageHasTheMonitorSize()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QCOMPARE(TessarinUtils::getDesktopImageAtMonitor(screen).size(), screen->geometry().size());
    QCOMPARE(TessarinUtils::getDesktopImage().size(), screen->geometry().size());
}

int main(int argc, char** argv)
{
    // Handled before Qt Test sees the arguments, as it would reject this one as unknown. A
    // QCoreApplication is enough, so the child needs no display.
    if (argc == 2 && std::strcmp(argv[1], PrintInternetAccess) == 0) {
        QCoreApplication app(argc, argv);
        // This word is the whole output. The parent trims the line end and compares the rest.
        std::puts(TessarinUtils::internetAccess() ? "true" : "false");
        return 0;
    }
    // The tests use the clipboard, cursor and screens, which need a GUI application object that
    // lives until qExec returns.
    QApplication app(argc, argv);
    TestTessarinUtils test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessarinutils.moc"
