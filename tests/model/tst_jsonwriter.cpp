/*
 * Compares the bytes that JsonWriter produces with expected text: numbers, string escapes,
 * separators between nested values and the indented layout. Calls are chained in document order,
 * and the writer itself places commas, quotes and line breaks from the nesting it has seen. Tests
 * read the result with text(), or in pieces with view() followed by clearText(), which empties the
 * text but not the nesting. Number and string cases come from tables, so a new case usually needs
 * just a row.
 */
#include "CommaDecimalLocale.h"
#include "JsonWriter.h"

#include <QtTest>
#include <limits>

class TestJsonWriter : public QObject
{
    Q_OBJECT
private slots:
    void floatText_data();
    void floatText();
    void floatTextIgnoresCommaLocale();
    void stringEscaping_data();
    void stringEscaping();
    void nestedDocumentKeepsKeyOrderAndSeparators();
    void laidOutDocument();
    void laidOutDeepLevels();
};

void TestJsonWriter::floatText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    // The .0 keeps a whole floating-point value apart from what integer() writes.
    QTest::newRow("whole number gets .0") << 1.0 << QByteArray("1.0");
    QTest::newRow("font size") << 24.0 << QByteArray("24.0");
    QTest::newRow("zero") << 0.0 << QByteArray("0.0");
    QTest::newRow("negative fraction") << -2.25 << QByteArray("-2.25");
    // 0.1f is about 0.10000000149011612 as a double; 15 significant digits of that are
    // 0.100000001490116.
    QTest::newRow("widened float") << double(0.1f) << QByteArray("0.100000001490116");
    QTest::newRow("rounded to 15 digits") << 2.0 / 3.0 << QByteArray("0.666666666666667");
    // 1e14 has 15 digits before the point and still fits the 15 significant digits; 1e15 in the
    // next row needs 16 and switches to an exponent, which takes no .0.
    QTest::newRow("largest plain") << 1e14 << QByteArray("100000000000000.0");
    QTest::newRow("exponent, no .0") << 1e15 << QByteArray("1e+15");
    // The exponent has at least two digits, so -7 is written as -07.
    QTest::newRow("small exponent") << 1.5e-7 << QByteArray("1.5e-07");
    // The smallest power of ten still written plainly; below it the exponent form takes over.
    QTest::newRow("small plain") << 0.0001 << QByteArray("0.0001");
    QTest::newRow("long integer part")
        << 123456789012345678.0 << QByteArray("1.23456789012346e+17");
    // JSON has no notation for NaN or infinity, so 0.0 is written to keep the document readable
    // for a parser.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << QByteArray("0.0");
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QByteArray("0.0");
    QTest::newRow("minus infinity")
        << -std::numeric_limits<double>::infinity() << QByteArray("0.0");
}

void TestJsonWriter::floatText()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    JsonWriter json;
    json.beginArray().number(value).endArray();
    QCOMPARE(json.text(), "[" + text + "]");
}

void TestJsonWriter::floatTextIgnoresCommaLocale()
{
    CommaDecimalLocale comma;
    // Where the locale is not in force, the comparison below would pass without proving anything,
    // so the test fails instead.
    QVERIFY2(comma.isActive(), "no comma-decimal C locale could be set up");
    JsonWriter json;
    // 0.5 and 2.5 would show a decimal comma, which in JSON would split one number into two array
    // elements. The long integer would show separators between groups of digits.
    json.beginArray().number(0.5).number(1.0e-7).number(double(2.5f)).integer(-1234567).endArray();
    QCOMPARE(json.text(), QByteArray("[0.5,1e-07,2.5,-1234567]"));
}

void TestJsonWriter::stringEscaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("plain") << QStringLiteral("abc") << QByteArray(R"("abc")");
    // A null QString gives an empty JSON string, not null.
    QTest::newRow("empty") << QString() << QByteArray(R"("")");
    QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << QByteArray(R"("a\"b\\c")");
    QTest::newRow("backslash before underscore")
        << QStringLiteral("very\\_easy") << QByteArray(R"("very\\_easy")");
    QTest::newRow("named controls")
        << QStringLiteral("\b\f\n\r\t") << QByteArray(R"("\b\f\n\r\t")");
    // The last character is U+0000: the length of the string decides where it ends, not the first
    // zero.
    QTest::newRow("other controls")
        << QString(QChar(1)) + QChar(0x1F) + QChar(0) << QByteArray(R"("\u0001\u001f\u0000")");
    // The writer made without arguments leaves the slash alone; U+007F is no control character
    // that JSON requires to be escaped.
    QTest::newRow("slash and delete kept")
        << QStringLiteral("a/b\x7f") << QByteArray("\"a/b\x7f\"");
    // Strings are scanned eight bytes at a time.
    QTest::newRow("escapes past the first words")
        << QStringLiteral("abcdefghij\"klmnopq\\rstuvw\x01xyz/")
        << QByteArray(R"("abcdefghij\"klmnopq\\rstuvw\u0001xyz/")");
    QTest::newRow("long text") << QString(300, QLatin1Char('a')) + QStringLiteral("\"\u00e9")
                               << "\"" + QByteArray(300, 'a') + "\\\"\xC3\xA9\"";
    // The last character takes two UTF-16 units but one sequence of four UTF-8 bytes; converting
    // each unit by itself would give invalid UTF-8.
    QTest::newRow("non-ASCII as UTF-8") << QString::fromUtf8("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80")
                                        << QByteArray("\"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\"");
    // ASCII is escaped as it is copied, the rest from the first other
    // character on as UTF-8.
    QTest::newRow("escapes after non-ASCII")
        << QStringLiteral("a\u00e9\"\n\x01/\u20ac\\")
        << QByteArray("\"a\xC3\xA9\\\"\\n\\u0001/\xE2\x82\xAC\\\\\"");
}

void TestJsonWriter::stringEscaping()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, json);
    JsonWriter fromUtf16;
    fromUtf16.string(text);
    QCOMPARE(fromUtf16.text(), json);
    // The same text goes in once more as UTF-8. Both overloads have to give identical bytes, so
    // one expected column serves for both.
    const QByteArray utf8 = text.toUtf8();
    JsonWriter fromUtf8;
    fromUtf8.string(QUtf8StringView(utf8));
    QCOMPARE(fromUtf8.text(), json);
}

void TestJsonWriter::nestedDocumentKeepsKeyOrderAndSeparators()
{
    // Keys stay in the order of the calls, zeta before alpha, and empty containers get no
    // separator. The Latin-1 byte E9 comes out as the UTF-8 pair C3 A9. The smallest qint64 is
    // included because its positive counterpart does not fit the type, so negating it before
    // printing would overflow.
    JsonWriter json;
    // clang-format off
    json.beginObject()
        .key("zeta").integer(1)
        .key("alpha").beginArray().endArray()
        .key("mid").beginObject().endObject()
        .key(QStringLiteral("list")).beginArray()
            .beginObject().key("a").null().endObject()
            .beginArray().boolean(true).boolean(false).endArray()
            .string(QLatin1String("x\xE9"))
        .endArray()
        .key("big").integer(std::numeric_limits<qint64>::min())
        .endObject();
    // clang-format on
    QCOMPARE(json.text(),
             QByteArray(R"({"zeta":1,"alpha":[],"mid":{},"list":[{"a":null},[true,false],)"
                        "\"x\xC3\xA9\"],\"big\":-9223372036854775808}"));
}

void TestJsonWriter::laidOutDocument()
{
    JsonWriter json(JsonWriter::Slash::Escaped, JsonWriter::Layout::Indented);
    // The text is handed on in pieces, as the result export writes its file.
    QByteArray pieces;
    // toByteArray() copies the bytes before clearText() drops them; a view kept beyond that call
    // could not be relied on.
    const auto handOn = [&] {
        pieces += json.view().toByteArray();
        json.clearText();
    };
    // clang-format off
    json.beginObject()
        .key("a").beginArray().endArray()
        .key("k").string(QStringLiteral("v:w"));
    // The cut falls between two members. The comma before "list" is due only with the next key, so
    // the writer must still know after clearing that a member came before.
    handOn();
    json.key("list").beginArray()
            .string(QStringLiteral("x\"[,{/ and on/"))
            .integer(1);
    // Here the cut is inside the array: the next piece has to start with a comma and keep the
    // indentation of four blanks.
    handOn();
    json    .string(QStringLiteral("a\\"))
            .beginObject().endObject()
            .beginObject().key("n").number(2).endObject()
        .endArray()
        .endObject();
    // clang-format on
    handOn();
    // An empty array or object still gets a line holding just the indentation of its next level.
    // Brackets and commas inside a string do not affect the layout, slashes appear as \/, and no
    // line break follows the last brace.
    QCOMPARE(pieces, QByteArray("{\r\n"
                                "  \"a\":[\r\n"
                                "    \r\n"
                                "  ],\r\n"
                                "  \"k\":\"v:w\",\r\n"
                                "  \"list\":[\r\n"
                                "    \"x\\\"[,{\\/ and on\\/\",\r\n"
                                "    1,\r\n"
                                "    \"a\\\\\",\r\n"
                                "    {\r\n"
                                "      \r\n"
                                "    },\r\n"
                                "    {\r\n"
                                "      \"n\":2.0\r\n"
                                "    }\r\n"
                                "  ]\r\n"
                                "}"));
}

void TestJsonWriter::laidOutDeepLevels()
{
    // Deeper than the blanks one append covers.
    constexpr int Levels = 70;
    JsonWriter json(JsonWriter::Slash::Plain, JsonWriter::Layout::Indented);
    for (int level = 0; level < Levels; ++level)
        json.beginArray();
    json.integer(7);
    for (int level = 0; level < Levels; ++level)
        json.endArray();
    // 70 opening brackets, the number and 70 closing brackets make 141 lines. Splitting at \n
    // leaves the \r at the end of each line but the last.
    const QList<QByteArray> lines = json.text().split('\n');
    QCOMPARE(lines.size(), 2 * Levels + 1);
    // The number stands at index 70, after all opening brackets, with two blanks for each of the
    // 70 levels.
    QCOMPARE(lines.at(Levels), QByteArray(2 * Levels, ' ') + "7\r");
    for (int level = 0; level < Levels; ++level) {
        QCOMPARE(lines.at(level), QByteArray(2 * level, ' ') + "[\r");
        // Closing lines mirror the opening ones: level 0 closes at index 140, level 69 at index
        // 71. Level 0 is the end of the document and so has no \r.
        QCOMPARE(lines.at(2 * Levels - level), QByteArray(2 * level, ' ') + (level ? "]\r" : "]"));
    }
}

QTEST_GUILESS_MAIN(TestJsonWriter)
#include "tst_jsonwriter.moc"
