/*
 * Tests that compact answer lists decode from a zlib-packed JSON form and a zlib-packed binary
 * form, encode back, and reach the right questions of a project. Expected states are compared as
 * string lists: entries() flattens a decoded list, examinerAnswers() the questions of a project
 * after an install. The installing tests work on the small project from makeProject(), and two of
 * them run both through the container's own method and through one AnswerInstaller kept across
 * packages. Fixture files are found through the TESSARIN_SOURCE_DIR environment variable, so it
 * must point at the source root.
 */
#include "CompactAnswers.h"
#include "Errors.h"
#include "ExamTree.h"
#include "JsonWriter.h"
#include "Zlib.h"

#include <QtTest>
#include <optional>

// The packages in tests/fixtures/answers are written by
// tests/fixtures/make_answer_packages.py with zlib and json alone.

namespace {

// Marks the entry that carries the properties text instead of an answer. It ends in 00, so
// entries() prints it as "00=...", distinct from the questions.
const QUuid PropertiesGuid = QUuid::fromString(u"0f0e0d0c-0b0a-0908-0706-050403020100");
// The three question GUIDs differ only in their last digits, which is the part entries() prints:
// 01, 02 and 03.
const QUuid Q1 = QUuid::fromString(u"11111111-2222-3333-4444-555555555501");
const QUuid Q2 = QUuid::fromString(u"11111111-2222-3333-4444-555555555502");
const QUuid Q3 = QUuid::fromString(u"11111111-2222-3333-4444-555555555503");

QByteArray fixture(const QString& name)
{
    QFile file(qEnvironmentVariable("TESSARIN_SOURCE_DIR") +
               QStringLiteral("/tests/fixtures/answers/") + name);
    // Aborts the whole run. Returning empty bytes instead could pass for a malformed package in
    // the tests that expect an exception.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Two subjects: Q1 and Q2 with keys A and B, then Q3 with key C; ready.
std::unique_ptr<ExamProject> makeProject()
{
    auto project = std::make_unique<ExamProject>(true);
    auto* first = project->addNew<ExamContainer>();
    auto* second = project->addNew<ExamContainer>();
    // The order here decides both the key letters given out below and the order in which
    // examinerAnswers() reads the questions back.
    const QList<std::pair<ExamContainer*, QUuid>> layout{{first, Q1}, {first, Q2}, {second, Q3}};
    char key = 'A';
    for (const auto& [subject, guid] : layout) {
        auto* doc = subject->addNew<Question>(false);
        doc->setGuid(guid);
        doc->setQuestionType(QuestionType::Choice);
        doc->setAnswerType(AnswerType::Alphabet);
        // A key is the letter padded with four spaces to five characters, the same shape as the
        // answers in the fixtures ("A    ").
        doc->setAnswer(QString(QLatin1Char(key++)) + QStringLiteral("    "));
    }
    project->makeAnswerable();
    return project;
}

// Walks exactly two levels, subjects and then questions, as makeProject() builds them; a deeper
// tree would need a recursive walk.
QStringList examinerAnswers(const ExamContainer& project)
{
    QStringList out;
    for (const auto& subject : project.nodes)
        for (const auto& node : subject->asContainer()->nodes)
            out << node->asQuestion()->examinerAnswer();
    return out;
}

QStringList entries(const CompactAnswers& answers)
{
    QStringList out;
    // Q1 with answer "A    " becomes "01=A    ". Two GUIDs with the same last two digits look
    // alike here, so tests that care about the whole GUID compare it separately.
    for (const CompactAnswer& entry : answers.answers)
        out << entry.guid.toString(QUuid::WithoutBraces).right(2) + QLatin1Char('=') + entry.answer;
    return out;
}

enum class Form
{
    Json,
    Binary
};

// Exceptions from either reader pass straight through, which the malformed-package tests rely on.
void load(CompactAnswers& answers, Form form, const QByteArray& package)
{
    if (form == Form::Json)
        answers.decompressAndParseJson(package);
    else
        answers.loadFromStreamZip(package);
}

} // namespace

// The macro specialises a Qt template, so it has to stand outside any namespace and after Form is
// complete. It lets a Form be a column of a test table.
Q_DECLARE_METATYPE(Form)

class TestCompactAnswers : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs each private slot as a test, except that a slot ending in _data is called first
    // to fill the table for its partner. Rename the two together, or the test loses its rows.
    void readPackage_data();
    void readPackage();
    void malformedPackage_data();
    void malformedPackage();
    void failedPackageLeavesNextWhole_data();
    void failedPackageLeavesNextWhole();
    void installsFirstEntryAndBlanksMissing_data();
    void installsFirstEntryAndBlanksMissing();
    void participantsInTurn_data();
    void participantsInTurn();
    void packedAnswersInstallTheirTexts_data();
    void packedAnswersInstallTheirTexts();
    void binaryFormMatchesIndependentBytes();
    void roundTripFromProject();
    void jsonArray();
};

void TestCompactAnswers::readPackage_data()
{
    // Column names and types must match the QFETCH and QTEST uses in the partner slot; a mismatch
    // shows up only at run time.
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");

    const QString properties = QStringLiteral("00=Ann|Lee");
    QTest::newRow("json") << Form::Json << "json_full.bin"
                          << QStringList{properties, "01=A    ", "02=B    ", "03=C    "};
    // The JSON form yields its properties entry even when there are no answers.
    QTest::newRow("json, empty answers")
        << Form::Json << "json_empty_answers.bin" << QStringList{properties};
    // Reading keeps both entries for Q1, in file order. Choosing between them is left to
    // installing, which takes the first.
    QTest::newRow("json, duplicate guid")
        << Form::Json << "json_duplicate_guid.bin"
        << QStringList{properties, "01=B    ", "01=A    ", "02=B    "};
    QTest::newRow("json, upper-case digits")
        << Form::Json << "json_upper_case_guid.bin" << QStringList{properties, "01=A    "};
    QTest::newRow("binary") << Form::Binary << "bin_participant_b.bin"
                            << QStringList{"00=Bob", "01=B    ", "02=B    "};
    QTest::newRow("binary, guid starting with a zero byte")
        << Form::Binary << "bin_zero_first_byte.bin"
        << QStringList{"00=Cy", "04=D    ", "02=B    "};
    // An empty binary list gives no entries at all, not even a properties entry, unlike the JSON
    // form.
    QTest::newRow("binary, empty list") << Form::Binary << "bin_empty.bin" << QStringList{};
}

void TestCompactAnswers::readPackage()
{
    QFETCH(Form, form);
    QFETCH(QString, file);

    CompactAnswers answers;
    // A load must replace the list, not add to it. If this entry survived, the row that expects an
    // empty list would fail as well.
    answers.answers.append({QUuid::createUuid(), QStringLiteral("left over")});
    load(answers, form, fixture(file));
    QTEST(entries(answers), "expected");
    // entries() shows only two digits, so the whole GUID is checked here. The emptiness test comes
    // first because first() must not be called on an empty list.
    if (!answers.answers.isEmpty() && form == Form::Json)
        QCOMPARE(answers.answers.first().guid, PropertiesGuid);
}

void TestCompactAnswers::malformedPackage_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("errorClass");
    QTest::addColumn<QString>("message");
    // Number of entries still in the list after the exception. It is compared for JSON rows only,
    // so the 0 in binary rows is a filler.
    QTest::addColumn<int>("entriesKept");

    QTest::newRow("not JSON") << Form::Json << "json_not_json.bin"
                              << "ConvertError"
                              << "Invalid JSON format" << 0;
    QTest::newRow("array, not object") << Form::Json << "json_array.bin"
                                       << "InvalidCastError"
                                       << "Invalid class typecast" << 0;
    QTest::newRow("number, not object") << Form::Json << "json_number.bin"
                                        << "InvalidCastError"
                                        << "Invalid class typecast" << 0;
    // Upper-case digits are accepted, but braces or missing dashes are not. The properties entry
    // has already been added by then, hence 1.
    QTest::newRow("braces in guid") << Form::Json << "json_braced_guid.bin"
                                    << "ConvertError"
                                    << "'{11111111-2222-3333-4444-555555555501}' is not a valid "
                                       "GUID value"
                                    << 1;
    QTest::newRow("guid without dashes") << Form::Json << "json_ungrouped_guid.bin"
                                         << "ConvertError"
                                         << "'11111111222233334444555555555501' is not a valid "
                                            "GUID value"
                                         << 1;
    // The properties are read before the answers are looked up, so their entry stays in the list.
    // Without properties, as in the next row, nothing is added.
    QTest::newRow("no answers") << Form::Json << "json_no_answers.bin"
                                << "JsonError"
                                << "Value 'answers' not found" << 1;
    QTest::newRow("no properties") << Form::Json << "json_no_properties.bin"
                                   << "JsonError"
                                   << "Value 'properties.guid' not found" << 0;
    // A failure does not roll back: whatever was added before it remains, two entries here.
    QTest::newRow("element without answer") << Form::Json << "json_element_without_answer.bin"
                                            << "JsonError"
                                            << "Value 'answer' not found" << 2;
    QTest::newRow("number as answer") << Form::Json << "json_number_answer.bin"
                                      << "InvalidCastError"
                                      << "Invalid class typecast" << 1;
    // An empty message means that only the class of the error is checked.
    QTest::newRow("json, truncated zlib") << Form::Json << "json_truncated.bin"
                                          << "ZlibError"
                                          << "" << 0;
    QTest::newRow("json, not zlib") << Form::Json << "not_zlib.bin"
                                    << "ZlibError"
                                    << "" << 0;
    QTest::newRow("json, inflates too far") << Form::Json << "oversized.bin"
                                            << "ZlibError"
                                            << "" << 0;
    QTest::newRow("binary, not zlib") << Form::Binary << "not_zlib.bin"
                                      << "ZlibError"
                                      << "" << 0;
    QTest::newRow("binary, inflates too far") << Form::Binary << "oversized.bin"
                                              << "ZlibError"
                                              << "" << 0;
    QTest::newRow("binary, wrong list marker") << Form::Binary << "bin_bad_marker.bin"
                                               << "ReadError"
                                               << "Invalid stream format" << 0;
    QTest::newRow("binary, wrong tag") << Form::Binary << "bin_wrong_tag.bin"
                                       << "ReadError"
                                       << "Invalid stream format" << 0;
    // This stream inflates without error and fails only while being read, so it raises ReadError
    // and not ZlibError.
    QTest::newRow("binary, truncated stream") << Form::Binary << "bin_truncated_value.bin"
                                              << "ReadError"
                                              << "Stream read error" << 0;
}

void TestCompactAnswers::malformedPackage()
{
    QFETCH(Form, form);
    QFETCH(QString, file);
    QFETCH(QString, errorClass);
    QFETCH(QString, message);
    QFETCH(int, entriesKept);

    CompactAnswers answers;
    try {
        load(answers, form, fixture(file));
        // QFAIL also ends the function, so an accepted package never reaches the count check
        // below.
        QFAIL("the package was accepted");
    } catch (const Exception& error) {
        // Maps the class name from the row to whether the caught error is of that class or one
        // derived from it. An unknown name looks up as false, so a misspelt row fails instead of
        // passing.
        const QHash<QString, bool> kinds{
            {"ConvertError", dynamic_cast<const ConvertError*>(&error) != nullptr},
            {"InvalidCastError", dynamic_cast<const InvalidCastError*>(&error) != nullptr},
            {"JsonError", dynamic_cast<const JsonError*>(&error) != nullptr},
            {"ZlibError", dynamic_cast<const ZlibError*>(&error) != nullptr},
            {"ReadError", dynamic_cast<const ReadError*>(&error) != nullptr},
        };
        QVERIFY2(kinds.value(errorClass), qPrintable(error.message()));
        if (!message.isEmpty())
            QCOMPARE(error.message(), message);
    }
    if (form == Form::Json)
        QCOMPARE(answers.answers.size(), entriesKept);
}

// The rows fail at different stages: while inflating, while parsing the JSON, and while reading
// the inflated stream.
void TestCompactAnswers::failedPackageLeavesNextWhole_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("file");

    QTest::newRow("json, truncated zlib") << Form::Json << "json_truncated.bin";
    QTest::newRow("json, not JSON") << Form::Json << "json_not_json.bin";
    QTest::newRow("binary, not zlib") << Form::Binary << "not_zlib.bin";
    QTest::newRow("binary, inflates too far") << Form::Binary << "oversized.bin";
    QTest::newRow("binary, truncated stream") << Form::Binary << "bin_truncated_value.bin";
}

// Packages are decoded one after another (a report reads thousands): one
// that fails must leave nothing behind that spoils the next.
void TestCompactAnswers::failedPackageLeavesNextWhole()
{
    QFETCH(Form, form);
    QFETCH(QString, file);

    const QByteArray bad = fixture(file);
    const QByteArray bob = fixture(QStringLiteral("bin_participant_b.bin"));
    const QByteArray json = fixture(QStringLiteral("json_full.bin"));
    const QStringList bobEntries{"00=Bob", "01=B    ", "02=B    "};
    const QStringList jsonEntries{"00=Ann|Lee", "01=A    ", "02=B    ", "03=C    "};
    // The second turn also puts the bad package after successful loads, not only before them.
    for (int turn = 0; turn < 2; ++turn) {
        CompactAnswers failed;
        // Each load gets a fresh object, so a wrong result afterwards would have to come from
        // state kept outside the list. Both forms are tried next, whichever one failed.
        QVERIFY_THROWS_EXCEPTION(Exception, load(failed, form, bad));
        CompactAnswers binary;
        binary.loadFromStreamZip(bob);
        QCOMPARE(entries(binary), bobEntries);
        CompactAnswers parsed;
        parsed.decompressAndParseJson(json);
        QCOMPARE(entries(parsed), jsonEntries);
    }
}

namespace {

// Installing through the container's method, or through one installer kept
// for package after package as a report does.
void install(ExamContainer& project, std::optional<AnswerInstaller>& installer,
             const CompactAnswers& answers)
{
    // An empty optional selects the container's method.
    if (installer)
        installer->install(answers);
    else
        project.installCompactAnswers(answers);
}

} // namespace

void TestCompactAnswers::installsFirstEntryAndBlanksMissing_data()
{
    QTest::addColumn<bool>("oneInstaller");
    // GUID given to the third question. With Q1 it follows the first question, showing B and then
    // A, and the second package's entry for Q3 finds no question to go to.
    QTest::addColumn<QUuid>("thirdGuid");
    QTest::addColumn<QStringList>("afterDuplicate");
    QTest::addColumn<QStringList>("afterMissing");

    for (bool oneInstaller : {false, true}) {
        const char* way = oneInstaller ? "one installer" : "container";
        // The first package holds 01=B, 01=A and 02=B: Q1 takes B, Q2 takes B, and Q3 has no entry
        // and is blank. The second has no entry for Q2, so the B left there by the first must be
        // cleared.
        QTest::addRow("%s", way) << oneInstaller << Q3 << QStringList{"B    ", "B    ", ""}
                                 << QStringList{"A    ", "", "C    "};
        // Damaged data can give two questions one GUID: both take its first entry.
        QTest::addRow("%s, two questions share a GUID", way)
            << oneInstaller << Q1 << QStringList{"B    ", "B    ", "B    "}
            << QStringList{"A    ", "", "A    "};
    }
}

void TestCompactAnswers::installsFirstEntryAndBlanksMissing()
{
    QFETCH(bool, oneInstaller);
    QFETCH(QUuid, thirdGuid);

    auto project = makeProject();
    // Set before the installer is made, so that both ways of installing start from the same
    // project.
    project->nodes[1]->asContainer()->nodes[0]->setGuid(thirdGuid);
    std::optional<AnswerInstaller> installer;
    if (oneInstaller)
        installer.emplace(*project);
    CompactAnswers answers;
    answers.decompressAndParseJson(fixture(QStringLiteral("json_duplicate_guid.bin")));
    install(*project, installer, answers);
    QTEST(examinerAnswers(*project), "afterDuplicate");

    answers.decompressAndParseJson(fixture(QStringLiteral("json_missing_question.bin")));
    install(*project, installer, answers);
    QTEST(examinerAnswers(*project), "afterMissing");
}

void TestCompactAnswers::participantsInTurn_data()
{
    QTest::addColumn<bool>("oneInstaller");
    QTest::newRow("container") << false;
    QTest::newRow("one installer") << true;
}

void TestCompactAnswers::participantsInTurn()
{
    QFETCH(bool, oneInstaller);
    auto project = makeProject();
    std::optional<AnswerInstaller> installer;
    if (oneInstaller)
        installer.emplace(*project);
    const QByteArray annPackage = fixture(QStringLiteral("bin_participant_a.bin"));
    const QByteArray bobPackage = fixture(QStringLiteral("bin_participant_b.bin"));

    // Ann answers everything right; Bob gets Q1 wrong, Q2 right, skips Q3.
    struct Expected
    {
        // One character per question in order: plus for right, minus for wrong, a space for
        // unanswered.
        QString results;
        int correct, incorrect, unanswered;
        double score;
    };
    const Expected ann{"+++", 3, 0, 0, 3.0};
    // Bob gives B and B against the keys A, B and C, so the string is "-+ " and the one right
    // answer scores 1.0.
    const Expected bob{"-+ ", 1, 1, 1, 1.0};
    // Bob after Ann shows that her C for Q3 is cleared; Ann after Bob shows that a cleared
    // question can be filled again.
    const QList<std::pair<QByteArray, Expected>> turns{
        {annPackage, ann}, {bobPackage, bob}, {annPackage, ann}, {bobPackage, bob}};
    for (const auto& [package, expected] : turns) {
        CompactAnswers answers;
        answers.loadFromStreamZip(package);
        install(*project, installer, answers);
        const ResultTally tally = project->tally();
        QCOMPARE(tally.qResultStr, expected.results);
        QCOMPARE(tally.correctCount, expected.correct);
        QCOMPARE(tally.inCorrectCount, expected.incorrect);
        QCOMPARE(tally.unansweredCount, expected.unanswered);
        QCOMPARE(tally.score, expected.score);
    }
}

void TestCompactAnswers::packedAnswersInstallTheirTexts_data()
{
    QTest::addColumn<QStringList>("texts"); // one per question, in order
    QTest::addColumn<QStringList>("installed");

    // The empty text in the middle must keep its place, or the third would land on the second
    // question. U+00FF is the last character of Latin-1.
    QTest::newRow("Latin-1 texts")
        << QStringList{"A    ", "", "\u00e9 \u00ff"} << QStringList{"A    ", "", "\u00e9 \u00ff"};
    // U+0416 lies beyond Latin-1, and U+1F600 takes two UTF-16 units.
    const QStringList wide{"A", "\u0416", "\U0001F600"};
    QTest::newRow("wider characters") << wide << wide;
    // Half of a surrogate pair has no valid UTF-8 encoding, so these survive only if the UTF-16
    // units are kept as they are.
    const QStringList lone{QString(QChar(0xD800)), "B", QString(QChar(0xDFFF))};
    QTest::newRow("lone surrogates") << lone << lone;
    // Lengths that take two and three bytes.
    const QStringList longTexts{QString(200, QLatin1Char('x')), QString(20000, QChar(0x416)),
                                QString(128, QLatin1Char('y'))};
    // 128 is the first length that needs more than seven bits, and 20000 is past 16383, the
    // largest that fits in fourteen.
    QTest::newRow("long texts") << longTexts << longTexts;
    // Questions beyond the last text are blanked, while unpacking still yields only the one text
    // that was packed.
    QTest::newRow("fewer texts than questions") << QStringList{"C"} << QStringList{"C", "", ""};
    QTest::newRow("none") << QStringList{} << QStringList{"", "", ""};
}

// What a report keeps of a participation installs as the texts it was made
// of, over whatever the questions held before.
void TestCompactAnswers::packedAnswersInstallTheirTexts()
{
    QFETCH(QStringList, texts);
    auto project = makeProject();
    AnswerInstaller installer(*project);
    // Ann's package fills all three questions first, so the rows that expect blanks prove that old
    // answers are overwritten.
    CompactAnswers ann;
    ann.loadFromStreamZip(fixture(QStringLiteral("bin_participant_a.bin")));
    installer.install(ann);

    // The pointers refer to the strings inside texts, which outlives them. The loop must take each
    // text by reference, since the address of a copy would dangle.
    std::vector<const QString*> pointers;
    for (const QString& text : texts)
        pointers.push_back(&text);
    const PackedAnswers packed(pointers);
    QStringList unpacked;
    packed.forEach([&](const QString& text) { unpacked << text; });
    // Checked before installing, so that a packing error is told apart from an installing one.
    QCOMPARE(unpacked, texts);
    installer.install(packed);
    QTEST(examinerAnswers(*project), "installed");
}

void TestCompactAnswers::binaryFormMatchesIndependentBytes()
{
    CompactAnswers answers;
    answers.answers = {{PropertiesGuid, QStringLiteral("Ann")},
                       {Q1, QStringLiteral("A    ")},
                       {Q2, QStringLiteral("B    ")},
                       {Q3, QStringLiteral("C    ")}};
    QByteArray written;
    answers.writeToStream(written);
    // writeToStream() gives uncompressed bytes, so the fixture is inflated first. Compressed bytes
    // could differ between zlib settings for the same content.
    QCOMPARE(written, Zlib::decompress(fixture(QStringLiteral("bin_participant_a.bin"))));

    QByteArray empty;
    // An empty list still writes two bytes, not an empty stream.
    CompactAnswers().writeToStream(empty);
    QCOMPARE(empty, QByteArray::fromHex("0100"));
}

void TestCompactAnswers::roundTripFromProject()
{
    auto project = makeProject();
    auto* subject = project->nodes[0]->asContainer();
    // Accented text (as a record can hold) travels as UTF-8 and comes back.
    subject->nodes[1]->asQuestion()->storeRawAnswers(QStringLiteral("Ä é"), {});

    CompactAnswers made;
    project->makeCompactAnswers(made);
    // No answers were installed, so Q1 and Q3 show the key letters. There is no properties entry
    // either. The extra parentheses keep the commas in the braces from splitting the macro's
    // arguments.
    QCOMPARE(entries(made), (QStringList{"01=A    ", "02=Ä é", "03=C    "}));

    CompactAnswers read;
    read.loadFromStreamZip(made.saveToStreamZip());
    QCOMPARE(entries(read), entries(made));
    // Compares all digits of the GUID, of which entries() shows two. Q3 is at index 2 because the
    // list starts directly with Q1.
    QCOMPARE(read.answers.at(2).guid, Q3);
}

void TestCompactAnswers::jsonArray()
{
    CompactAnswers answers;
    // The quotes must come out escaped, and the null string as "" rather than as a JSON null.
    answers.answers = {{Q1, QStringLiteral("A \"x\"")}, {Q2, QString()}};
    JsonWriter json;
    answers.toJsonArray(json);
    // GUIDs are written with braces here, a form that decompressAndParseJson() rejects, so this
    // array is not input for that reader.
    QCOMPARE(json.text(),
             QByteArray("[{\"guid\":\"{11111111-2222-3333-4444-555555555501}\",\"answer\":"
                        "\"A \\\"x\\\"\"},{\"guid\":\"{11111111-2222-3333-4444-555555555502}\","
                        "\"answer\":\"\"}]"));
}

// Runs the tests without creating an application object, so code that needs one, such as an event
// loop, cannot be tested here.
QTEST_APPLESS_MAIN(TestCompactAnswers)
#include "tst_compactanswers.moc"
