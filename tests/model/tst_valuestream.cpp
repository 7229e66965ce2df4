/*
 * Tests a writer and a reader of tagged binary values. The writer has to produce exact bytes,
 * including the shortest tag that holds a value, and the reader has to take them back and refuse
 * damaged or shortened input with a ReadError. The tables for integers and strings pair a value
 * with its bytes and run it both ways. Later tests feed bytes through a source that hands them out
 * in small pieces and take the writer's output through a sink, since both must give what a single
 * buffer gives, wherever the pieces end.
 */
#include "Errors.h"
#include "ValueStream.h"

#include <QtEndian>
#include <QtTest>
#include <cstring>
#include <functional>

// Expected bytes are written out by hand from the tag table, never produced
// by the writer under test.
namespace {

// fromHex() skips characters that aren't hex digits, so blanks may group the bytes in a literal. A
// mistyped letter is skipped as well and shifts all that follows.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The writer fills the buffer it is given, and without a sink the bytes are complete once the
// callback returns; no flush is needed here.
QByteArray written(const std::function<void(ValueWriter&)>& write)
{
    QByteArray bytes;
    ValueWriter writer(bytes);
    write(writer);
    return bytes;
}

using ReadAction = std::function<void(ValueReader&)>;

// Holds the names used in the "read" column of malformedInput_data(). The map is built on first
// use and kept. A name missing here would yield an empty function, whose call throws
// std::bad_function_call instead of the ReadError the test catches.
const QMap<QString, ReadAction>& readActions()
{
    static const QMap<QString, ReadAction> actions = {
        {"integer", [](ValueReader& r) { r.readInteger(); }},
        {"int64", [](ValueReader& r) { r.readInt64(); }},
        {"boolean", [](ValueReader& r) { r.readBoolean(); }},
        {"single", [](ValueReader& r) { r.readSingle(); }},
        {"double", [](ValueReader& r) { r.readDouble(); }},
        {"date", [](ValueReader& r) { r.readDate(); }},
        {"string", [](ValueReader& r) { r.readString(); }},
        {"char", [](ValueReader& r) { r.readChar(); }},
        {"listBegin", [](ValueReader& r) { r.readListBegin(); }},
        {"listEnd", [](ValueReader& r) { r.readListEnd(); }},
        {"endOfList", [](ValueReader& r) { r.endOfList(); }},
        {"count", [](ValueReader& r) { r.readCount(); }},
        {"guid", [](ValueReader& r) { r.readGuid(); }},
    };
    return actions;
}

// Hands out its bytes in pieces of at most a fixed size, the way an
// inflating file ends its chunks anywhere in a value.
class PieceSource final : public ByteSource
{
public:
    // The piece has to be positive: with 0 every read would return nothing while bytes are still
    // left.
    PieceSource(const QByteArray& bytes, qsizetype piece) : m_bytes(bytes), m_piece(piece) {}
    qsizetype read(char* destination, qsizetype size) override
    {
        // Bounded by the request, the piece and what is left: ten bytes in pieces of 7 come as 7,
        // 3 and then 0, and 0 is returned at the end however often it is asked.
        const qsizetype n = std::min({size, m_piece, m_bytes.size() - m_pos});
        std::memcpy(destination, m_bytes.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 maxRemaining() const override { return m_bytes.size() - m_pos; }

private:
    QByteArray m_bytes;
    qsizetype m_piece;
    qsizetype m_pos = 0;
};

QByteArray le32(quint32 value)
{
    // The length is passed explicitly since the bytes may contain zeros: 70000 is 0x11170 and
    // becomes 70 11 01 00.
    char b[4];
    qToLittleEndian(value, b);
    return QByteArray(b, 4);
}

} // namespace

class TestValueStream : public QObject
{
    Q_OBJECT
private slots:
    void integers_data();
    void integers();
    void strings_data();
    void strings();
    void otherValues();
    void numbersAcceptIntegerTags_data();
    void numbersAcceptIntegerTags();
    void singleByteStringsAreLatin1();
    void sharedTextsReadTheSame();
    void endOfListDoesNotConsume();
    void malformedInput_data();
    void malformedInput();
    void nestingIsBounded();
    void sourceReadsLikeBuffer_data();
    void sourceReadsLikeBuffer();
    void lengthLimitWhateverThePieces_data();
    void lengthLimitWhateverThePieces();
    void streamingWriterGivesTheSameBytes();
};

void TestValueStream::integers_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("wide"); // written as a 64-bit integer
    QTest::addColumn<QByteArray>("bytes");

    // The rows around a limit show where the next tag begins: 127 fits one signed byte after tag
    // 02, while 128 needs two after tag 03, lowest byte first.
    QTest::newRow("0") << qint64(0) << false << hex("0200");
    QTest::newRow("127") << qint64(127) << false << hex("027f");
    QTest::newRow("128") << qint64(128) << false << hex("038000");
    QTest::newRow("-128") << qint64(-128) << false << hex("0280");
    QTest::newRow("-129") << qint64(-129) << false << hex("037fff");
    QTest::newRow("32767") << qint64(32767) << false << hex("03ff7f");
    QTest::newRow("32768") << qint64(32768) << false << hex("0400800000");
    QTest::newRow("-32768") << qint64(-32768) << false << hex("030080");
    QTest::newRow("-32769") << qint64(-32769) << false << hex("04ff7fffff");
    QTest::newRow("int32 max") << qint64(2147483647) << false << hex("04ffffff7f");
    QTest::newRow("int32 min") << qint64(-2147483647 - 1) << false << hex("0400000080");
    // The 64-bit method also takes the shortest form: -5 is two bytes in all, and tag 0x13 appears
    // only from one past the 32-bit limits.
    QTest::newRow("64: small") << qint64(-5) << true << hex("02fb");
    QTest::newRow("64: int16") << qint64(1000) << true << hex("03e803");
    QTest::newRow("64: int32 max") << qint64(2147483647) << true << hex("04ffffff7f");
    QTest::newRow("64: int32 min") << qint64(-2147483647 - 1) << true << hex("0400000080");
    QTest::newRow("64: int32 max + 1") << qint64(2147483648) << true << hex("130000008000000000");
    QTest::newRow("64: int32 min - 1") << qint64(-2147483649) << true << hex("13ffffff7fffffffff");
    QTest::newRow("64: max") << std::numeric_limits<qint64>::max() << true
                             << hex("13ffffffffffffff7f");
    QTest::newRow("64: min") << std::numeric_limits<qint64>::min() << true
                             << hex("130000000000000080");
}

void TestValueStream::integers()
{
    QFETCH(qint64, value);
    QFETCH(bool, wide);
    QFETCH(QByteArray, bytes);

    const QByteArray out = written([&](ValueWriter& w) {
        if (wide)
            w.writeInt64(value);
        else
            w.writeInteger(qint32(value));
    });
    QCOMPARE(out.toHex(' '), bytes.toHex(' '));

    ValueReader reader(bytes);
    QCOMPARE(reader.readInt64(), value);
    QVERIFY(reader.atEnd());
    // readInteger() refuses the 64-bit tag, even for a small value, so those rows are left out;
    // malformedInput_data() holds that case.
    if (bytes.at(0) != 0x13) {
        ValueReader narrow(bytes);
        QCOMPARE(qint64(narrow.readInteger()), value);
    }
}

void TestValueStream::strings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("ascii") << QStringLiteral("abc") << hex("0603616263");
    // An empty text takes tag 0x12 with a count of 0, not the short form with a zero length byte.
    QTest::newRow("empty") << QString() << hex("1200000000");
    QTest::newRow("ascii 255") << QString(255, 'a') << hex("06ff") + QByteArray(255, 'a');
    QTest::newRow("ascii 256") << QString(256, 'a') << hex("0c00010000") + QByteArray(256, 'a');
    QTest::newRow("answer key") << QStringLiteral("AB  C") << hex("06054142202043");
    // Two UTF-8 bytes per letter is not shorter than UTF-16: tag 18.
    QTest::newRow("cyrillic") << QStringLiteral("Привет")
                              << hex("1206000000"
                                     "1f04400438043204350442 04");
    // The blank and the digit tip the balance to UTF-8.
    QTest::newRow("cyrillic 1") << QStringLiteral("Привет 1")
                                << hex("140e000000"
                                       "d09fd180d0b8d0b2d0b5d1822031");
    // Tag 0x14 counts bytes, here 5 for four characters, while tag 0x12 counts UTF-16 code units:
    // "Привет" has 6 there for twelve bytes.
    QTest::newRow("accented latin") << QStringLiteral("Café") << hex("1405000000436166c3a9");
    // Four UTF-8 bytes against two UTF-16 code units: tag 18.
    QTest::newRow("outside basic plane")
        << QString::fromUcs4(U"\U0001F600") << hex("12020000003dd800de");
    QTest::newRow("valid pair among ascii")
        << QStringLiteral("ab") + QString::fromUcs4(U"\U0001F600") << hex("14060000006162f09f9880");
    // A leading byte-order mark is text like any other.
    QTest::newRow("byte-order mark first")
        << QChar(0xfeff) + QStringLiteral("abc") << hex("1406000000efbbbf616263");
    // Not valid UTF-16, so without a UTF-8 form: the code units go as they
    // are, however short a UTF-8 form with a replacement would be.
    QTest::newRow("lone high surrogate")
        << QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b")
        << hex("1203000000610000d86200");
    QTest::newRow("lone low surrogate")
        << QChar(0xdc00) + QStringLiteral("xyz") << hex("120400000000dc780079007a00");
    QTest::newRow("pair in reverse order")
        << QString(QChar(0xde00)) + QChar(0xd83d) << hex("120200000000de3dd8");
    // 301 code units, 0x12d; the 300 plain letters would be half as long in a single-byte form,
    // but one unpaired surrogate decides for the entire text.
    QTest::newRow("high surrogate at the end of ascii")
        << QString(300, 'a') + QChar(0xd800)
        << hex("122d010000") + QByteArray::fromHex(QByteArray("6100").repeated(300) + "00d8");
}

void TestValueStream::strings()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    const QByteArray out = written([&](ValueWriter& w) { w.writeString(text); });
    QCOMPARE(out.toHex(' '), bytes.toHex(' '));

    ValueReader reader(bytes);
    QCOMPARE(reader.readString(), text);
    QVERIFY(reader.atEnd());
}

void TestValueStream::otherValues()
{
    // Different digits in every place make a swapped byte visible: the first three groups are
    // written lowest byte first, the last two in reading order, and no tag goes before them.
    const QUuid guid(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
    const QByteArray bytes = hex("09"
                                 "08"
                                 "0f0000c03f"         // 1.5f
                                 "1500000000000000c0" // -2.0
                                 "110000000010f9e540" // 45000.5 as a date
                                 "060178"             // 'x'
                                 "01"
                                 "00"
                                 "3322110055447766 8899aabbccddeeff"); // Microsoft GUID layout
    const QByteArray out = written([&](ValueWriter& w) {
        w.writeBoolean(true);
        w.writeBoolean(false);
        w.writeSingle(1.5f);
        w.writeDouble(-2.0);
        w.writeDate(45000.5);
        w.writeChar(QLatin1Char('x'));
        w.writeListBegin();
        w.writeListEnd();
        w.writeGuid(guid);
    });
    QCOMPARE(out.toHex(' '), bytes.toHex(' '));

    // Booleans and list marks are a tag alone, and a character is a short text of length 1.
    // Nothing separates the values, so the reader has to call for the same kinds in the same
    // order.
    ValueReader reader(bytes);
    QCOMPARE(reader.readBoolean(), true);
    QCOMPARE(reader.readBoolean(), false);
    QCOMPARE(reader.readSingle(), 1.5f);
    QCOMPARE(reader.readDouble(), -2.0);
    QCOMPARE(reader.readDate(), 45000.5);
    QCOMPARE(reader.readChar(), QLatin1Char('x'));
    reader.readListBegin();
    reader.readListEnd();
    QCOMPARE(reader.readGuid(), guid);
    QVERIFY(reader.atEnd());
}

void TestValueStream::numbersAcceptIntegerTags_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("value");

    QTest::newRow("int8 sign-extended") << hex("02ff") << -1.0;
    QTest::newRow("int16 sign-extended") << hex("030080") << -32768.0;
    QTest::newRow("int32") << hex("0400000080") << -2147483648.0;
    QTest::newRow("int64") << hex("130000000001000000") << 4294967296.0;
}

void TestValueStream::numbersAcceptIntegerTags()
{
    QFETCH(QByteArray, bytes);
    QFETCH(double, value);

    ValueReader single(bytes);
    QCOMPARE(single.readSingle(), float(value));
    ValueReader dbl(bytes);
    QCOMPARE(dbl.readDouble(), value);
    ValueReader date(bytes);
    QCOMPARE(date.readDate(), value);
    QVERIFY(single.atEnd() && dbl.atEnd() && date.atEnd());
}

void TestValueStream::singleByteStringsAreLatin1()
{
    // Only the reader is tested with these: the writer puts "Café" under tag 0x14, yet a byte
    // above 7f in either single-byte form has to be read as the code point of the same number, e9
    // as é.
    const QByteArray bytes = hex("06034361e9"
                                 "0c01000000ff");
    ValueReader reader(bytes);
    QCOMPARE(reader.readString(), QStringLiteral("Caé"));
    QCOMPARE(reader.readString(), QStringLiteral("ÿ"));
}

// Reading through a table of shared texts gives exactly what a plain read
// gives, however the texts repeat, collide in the table or pass its limit.
void TestValueStream::sharedTextsReadTheSame()
{
    QList<QByteArray> texts{"A    ",
                            "",
                            "B    ",
                            "A    ",
                            "A   ",
                            "Caf\xe9",
                            "\xff",
                            QByteArray(SharedTexts::MaxSize, 'x'),
                            QByteArray(SharedTexts::MaxSize + 1, 'x'),
                            QByteArray(SharedTexts::MaxSize, 'x'),
                            "A    "};
    // Texts that differ in one byte only, at the start, middle or end: many
    // of them meet in one slot and must still be told apart.
    const QByteArray longest(SharedTexts::MaxSize, 'L');
    for (const QByteArray& base : {QByteArray("C    "), longest})
        for (qsizetype at : {qsizetype(0), base.size() / 2, base.size() - 1})
            for (int other = 0; other < 16; ++other)
                for (int byte = 0; byte < 256; ++byte) {
                    // With "C    " and at = 4, the tried byte lands in the last place and the
                    // letter wraps round to index 0. Two bases, three places, 16 letters and 256
                    // bytes give 24576 texts.
                    QByteArray text = base;
                    text[at] = char(byte);
                    text[(at + 1) % text.size()] = char('a' + other);
                    texts.append(text);
                }
    // Far more distinct texts than the table has slots, each twice.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 3000; ++i)
            texts.append(QByteArray::number(i * 7919));
    QByteArray bytes;
    for (const QByteArray& text : texts) {
        bytes += char(6); // short string: tag, length, bytes
        // One length byte, so the longest text here, MaxSize + 1, must not pass 255.
        bytes += char(text.size());
        bytes += text;
    }

    SharedTexts shared;
    // The table outlives the readers: the second pass meets the slots the first one filled, so
    // texts may come from entries made through another reader.
    for (int pass = 0; pass < 2; ++pass) {
        ValueReader plain(bytes);
        ValueReader sharing(bytes);
        for (const QByteArray& text : texts) {
            const QString expected = plain.readString();
            QCOMPARE(expected, QString::fromLatin1(text));
            const QString read = sharing.readString(shared);
            QCOMPARE(read, expected);
            // A null and an empty QString compare equal, so this difference needs a check of its
            // own.
            QCOMPARE(read.isNull(), expected.isNull());
        }
        QVERIFY(sharing.atEnd());
    }
    // Other string forms pass through the table untouched.
    const QByteArray wide = hex("1206000000"
                                "1f04400438043204350442 04");
    ValueReader reader(wide);
    QCOMPARE(reader.readString(shared), QStringLiteral("Привет"));
}

void TestValueStream::endOfListDoesNotConsume()
{
    const QByteArray bytes = hex("0100");
    ValueReader reader(bytes);
    QVERIFY(!reader.endOfList());
    reader.readListBegin();
    QVERIFY(reader.endOfList());
    // Only the list's opening byte is used up: endOfList() looks at the next tag, and
    // readListEnd() still has to consume it.
    QCOMPARE(reader.position(), 1);
    reader.readListEnd();
    QVERIFY(reader.atEnd());
}

void TestValueStream::malformedInput_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    const QString invalid = QString::fromLatin1(ValueStream::InvalidValueText);
    const QString pastEnd = QString::fromLatin1(ValueStream::ReadPastEndText);

    // The value 1 would fit; the tag alone decides, so a wrong kind is reported as invalid even
    // with all its bytes there.
    QTest::newRow("integer from int64 tag") << "integer" << hex("130100000000000000") << invalid;
    QTest::newRow("integer from float tag") << "integer" << hex("0f0000803f") << invalid;
    QTest::newRow("int64 from string tag") << "int64" << hex("060131") << invalid;
    QTest::newRow("boolean from integer") << "boolean" << hex("0201") << invalid;
    QTest::newRow("double from single tag") << "double" << hex("0f0000803f") << invalid;
    QTest::newRow("single from double tag") << "single" << hex("15000000000000f03f") << invalid;
    QTest::newRow("date from boolean") << "date" << hex("09") << invalid;
    QTest::newRow("string from integer") << "string" << hex("0241") << invalid;
    QTest::newRow("char from empty string") << "char" << hex("1200000000") << invalid;
    QTest::newRow("char from two characters") << "char" << hex("06026162") << invalid;
    QTest::newRow("list begin from end") << "listBegin" << hex("00") << invalid;
    QTest::newRow("list end from begin") << "listEnd" << hex("01") << invalid;
    QTest::newRow("negative count") << "count" << hex("02ff") << invalid;

    QTest::newRow("nothing at all") << "integer" << QByteArray() << pastEnd;
    QTest::newRow("end of list at end") << "endOfList" << QByteArray() << pastEnd;
    QTest::newRow("int16 cut") << "integer" << hex("0300") << pastEnd;
    QTest::newRow("int64 cut") << "int64" << hex("1300000000") << pastEnd;
    QTest::newRow("single cut") << "single" << hex("0f0000") << pastEnd;
    QTest::newRow("short string cut") << "string" << hex("060561") << pastEnd;
    // The length reads as unsigned, 4294967295: taken as signed it would be -1 and slip under a
    // check against the bytes left.
    QTest::newRow("long string beyond data") << "string" << hex("0cffffffff61") << pastEnd;
    QTest::newRow("utf-8 beyond data") << "string" << hex("14ffffff7f61") << pastEnd;
    // The count is in code units, so the bytes needed are 2 * 2147483647 = 4294967294, more than a
    // signed 32-bit number holds.
    QTest::newRow("utf-16 beyond data") << "string" << hex("12ffffff7f6100") << pastEnd;
    // Refused by the count itself, before an element is read, so a caller doesn't set aside room
    // for two thousand million items that two bytes can't hold.
    QTest::newRow("count beyond data") << "count" << hex("04ffffff7f0000") << pastEnd;
    QTest::newRow("guid cut") << "guid" << hex("00112233445566778899aabbccddee") << pastEnd;
}

void TestValueStream::malformedInput()
{
    QFETCH(QString, read);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    PieceSource source(bytes, 1);
    ValueReader fromBuffer(bytes);
    ValueReader fromSource(source);
    for (ValueReader* reader : {&fromBuffer, &fromSource}) {
        try {
            readActions().value(read)(*reader);
            QFAIL("no read error");
        } catch (const ReadError& error) {
            QCOMPARE(error.message(), message);
        }
    }
}

void TestValueStream::nestingIsBounded()
{
    const QByteArray none;
    ValueReader reader(none);
    // Held through pointers so that one level can be ended at will, and declared after the reader,
    // because leaving a level changes the reader and must happen before it is gone.
    std::vector<std::unique_ptr<ValueReader::NestingLevel>> levels;
    for (int i = 0; i < ValueReader::MaxNesting; ++i)
        levels.push_back(std::make_unique<ValueReader::NestingLevel>(reader));
    // The refused level mustn't stay counted: if it did, the pop below would bring the count back
    // only to the maximum and the next level would fail.
    QVERIFY_THROWS_EXCEPTION(ReadError, ValueReader::NestingLevel{reader});
    levels.pop_back();
    ValueReader::NestingLevel again(reader); // a level left is a level free
}

void TestValueStream::sourceReadsLikeBuffer_data()
{
    QTest::addColumn<qsizetype>("piece");
    QTest::newRow("bytes one by one") << qsizetype(1);
    QTest::newRow("odd pieces") << qsizetype(7);
    QTest::newRow("large pieces") << qsizetype(100000);
    QTest::newRow("all at once") << std::numeric_limits<qsizetype>::max();
}

// Values that straddle the pieces, strings longer than the reader's window
// (whose characters the pieces cut) and a raw block that starts in the window
// and ends in the source.
void TestValueStream::sourceReadsLikeBuffer()
{
    QFETCH(qsizetype, piece);
    QByteArray block(100000, Qt::Uninitialized);
    // The pattern repeats only after 256 bytes, so a piece lost, doubled or out of place shows in
    // the comparison.
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char(i * 7);
    // Two, three and four UTF-8 bytes a character (the four-byte one a
    // surrogate pair in UTF-16), then damaged ones: a character cut short
    // inside the text and at its end, and a stray continuation byte.
    const QByteArray utf8 = "a" +
                            QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80").repeated(8000) +
                            "\xe2\x82z\xa9\xf0\x9f";
    // Each damaged byte gives one replacement character: two for e2 82, one for the stray a9 and
    // two for f0 9f at the end. The count has to be the same when a piece ends between them.
    const QString utf8Text = QStringLiteral("a") +
                             QString::fromUcs4(U"\u00e9\u20ac\U0001F600").repeated(8000) +
                             QStringLiteral("\ufffd\ufffdz\ufffd\ufffd\ufffd");
    const QString wideText = QStringLiteral("\u0416\u0436").repeated(20000);
    QByteArray wide;
    for (QChar c : wideText)
        wide.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    // The UTF-8 text is preceded by its byte count, 72007, the UTF-16 one by its code units, 40000
    // for 80000 bytes. The raw block has neither tag nor length, so the test must know its size to
    // read on.
    const QByteArray bytes = hex("02fb"
                                 "03e803"
                                 "130000008000000000"
                                 "09"
                                 "0f0000c03f"
                                 "1500000000000000c0"
                                 "0603616263"
                                 "120200000030043104"
                                 "1405000000436166c3a9"
                                 "0c") +
                             le32(70000) + QByteArray(70000, 'x') + hex("14") + le32(utf8.size()) +
                             utf8 + hex("12") + le32(wideText.size()) + wide + hex("0100") + block +
                             hex("33221100554477668899aabbccddeeff"
                                 "0603656e64");
    auto readAll = [&](ValueReader& r) {
        QVariantList values;
        // The reads depend on their order; since C++17 the operands of << are evaluated from left
        // to right, also for overloaded operators. Entries 10, 11 and 13 of the list are the ones
        // checked by value below.
        values << r.readInteger() << r.readInteger() << r.readInt64() << r.readBoolean()
               << r.readSingle() << r.readDouble() << r.readString() << r.readString()
               << r.readString() << r.readString().size() << r.readString() << r.readString();
        r.readListBegin();
        values << r.endOfList();
        r.readListEnd();
        values << r.readRaw(block.size()) << r.readGuid() << r.readString() << r.position()
               << r.atEnd();
        return values;
    };
    ValueReader fromBuffer(bytes);
    const QVariantList expected = readAll(fromBuffer);
    QCOMPARE(expected.value(10).toString(), utf8Text);
    QCOMPARE(expected.value(11).toString(), wideText);
    QCOMPARE(expected.value(13).toByteArray(), block);
    QCOMPARE(expected.last(), QVariant(true));
    PieceSource source(bytes, piece);
    ValueReader fromSource(source);
    QCOMPARE(readAll(fromSource), expected);

    // Each cut ends inside a value: 30 leaves only the tag of "abc", 120000 stops in the UTF-8
    // text, 250000 in the raw block, and the last two in the GUID and the closing text. A
    // shortened value must not be returned.
    for (qsizetype cut :
         {qsizetype(1), qsizetype(30), qsizetype(40000), qsizetype(70100), qsizetype(120000),
          qsizetype(180001), qsizetype(250000), bytes.size() - 10, bytes.size() - 1}) {
        const QByteArray part = bytes.left(cut);
        PieceSource cutSource(part, piece);
        ValueReader reader(cutSource);
        QVERIFY_THROWS_EXCEPTION(ReadError, readAll(reader));
    }
}

void TestValueStream::lengthLimitWhateverThePieces_data()
{
    QTest::addColumn<qsizetype>("piece");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("refused");

    for (qsizetype piece : {1, 16, 1024, 65536}) {
        QTest::addRow("pieces of %d, over the limit", int(piece)) << piece << qint64(2100) << true;
        QTest::addRow("pieces of %d, at the limit", int(piece)) << piece << qint64(3105) << false;
    }
}

// 1,605 bytes whose values take 3,105: 75 raw bytes, then fifteen texts of
// 100 single-byte characters (each 102 bytes in the stream and 100 more as
// text). Whether the source hands them out in pieces or all at once, the
// limit holds by the end.
void TestValueStream::lengthLimitWhateverThePieces()
{
    QFETCH(qsizetype, piece);
    QFETCH(qint64, limit);
    QFETCH(bool, refused);

    const QByteArray text(100, 't');
    const QByteArray bytes = QByteArray(75, 'r') + (hex("0664") + text).repeated(15);
    QCOMPARE(bytes.size(), 1605);
    const QString limitText = QStringLiteral("over the limit");
    PieceSource source(bytes, piece);
    ValueReader reader(source);
    const auto readAll = [&] {
        // Set before the first read, so that the 75 raw bytes count too: 75 + 15 * 202 = 3105.
        // With 2100, ten texts reach 2095 and the eleventh, at 2297, passes the limit.
        reader.setLengthLimit(limit, limitText);
        reader.readRaw(75);
        for (int i = 0; i < 15; ++i)
            QCOMPARE(reader.readString(), QString::fromLatin1(text));
        reader.skipRest();
    };
    if (!refused) {
        readAll();
        return;
    }
    try {
        readAll();
        QFAIL("the values past the limit were accepted");
    } catch (const ReadError& error) {
        QCOMPARE(error.message(), limitText);
    }
}

void TestValueStream::streamingWriterGivesTheSameBytes()
{
    // Enough text to pass the flush size, raw blocks on both sides of the
    // direct size, and values after the last block.
    const QByteArray large(ValueWriter::DirectBlockSize, 'L');
    const QByteArray small(ValueWriter::DirectBlockSize - 1, 's');
    auto writeAll = [&](ValueWriter& w) {
        for (int i = 0; i < 20000; ++i)
            w.writeString(QStringLiteral("line %1 of some text").arg(i));
        w.writeRaw(large);
        // Leaves a few bytes waiting in the buffer, which have to go out ahead of the next direct
        // block or the order breaks.
        w.writeInteger(7);
        w.writeRaw(small);
        w.writeRaw(large);
        w.writeString(QStringLiteral("end"));
    };
    const QByteArray whole = written(writeAll);

    QByteArray streamed;
    QByteArray buffer;
    int pieces = 0;
    ValueWriter writer(buffer, [&](const char* data, qsizetype size) {
        streamed.append(data, size);
        ++pieces;
    });
    writeAll(writer);
    // The last text may still wait in the buffer; without the flush the streamed bytes would end
    // too early.
    writer.flush();
    // Shows that the output did go out in several pieces; a writer that held it all until the
    // flush would pass the comparison just as well.
    QVERIFY(pieces > 3);
    QVERIFY(buffer.isEmpty());
    QCOMPARE(streamed, whole);
}

// Unlike the scoring tests, this main() creates a QCoreApplication, without any need for a
// display.
QTEST_GUILESS_MAIN(TestValueStream)
#include "tst_valuestream.moc"
