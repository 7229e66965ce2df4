/*
 * Checks the program's message table in its four languages: the texts themselves, their
 * placeholders, the filling in of arguments and the switching of language. Most tests take their
 * cases from a data function, and reach the table either with an explicit language or through the
 * current one set by setLanguageIndex. That current language is shared by the whole process, as
 * are the locale and the environment variable that some tests change, so these are put back before
 * other cases run. Wording rules are checked on lower-cased rows with regular expressions, apart
 * from the exact texts expected of single rows.
 */
#include "MessageTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <clocale>

namespace {

// Indexed by language number, so the order has to be that of the Language values: 0 English to 3
// Turkish. Loops up to MessageLanguageCount read it, so a further language needs an entry here
// too.
const char* const LanguageNames[] = {"English", "Azerbaijani", "Russian", "Turkish"};

// Placeholders and bare percent signs of a text, in order, found
// independently of the table's own checks.
QStringList percentSequence(const QString& text)
{
    // The placeholders stand before the bare percent sign because the first alternative that fits
    // wins. "%d of 3%" gives "%d" and "%", while an unsupported form such as "%x" gives just "%".
    static const QRegularExpression percent(QStringLiteral(R"(%(?:s|d|\.2f)|%)"));
    QStringList found;
    for (const auto& match : percent.globalMatch(text))
        found << match.captured();
    return found;
}

QList<FormatArg> toArgs(const QVariantList& values)
{
    QList<FormatArg> args;
    for (const QVariant& value : values) {
        // Int and LongLong share one branch, so whole numbers reach FormatArg as 64-bit values.
        // Types not listed fall through to text.
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            args << FormatArg(value.toLongLong());
            break;
        case QMetaType::Double:
            args << FormatArg(value.toDouble());
            break;
        default:
            args << FormatArg(value.toString());
        }
    }
    return args;
}

// A row in lower case by its language's rules ("İ" is "i" in Azerbaijani and
// Turkish, which a regular expression's case folding does not know).
QString lowerText(int row, int language)
{
    return languageLocale(static_cast<Language>(language))
        .toLower(messageText(row, static_cast<Language>(language)));
}

bool isUnusedRow(int row)
{
    // These rows have to be empty in the table, and the others must not be:
    // everyRowAgreesAcrossLanguages checks both directions. Giving one of them a text means taking
    // its number out of this list.
    static const QList<int> unused{17, 50, 62, 203, 218, 251, 269};
    return unused.contains(row);
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data runs first and fills a table,
// then the slot of the same name runs once for each row of it and reads the columns with QFETCH by
// name and type.
class TestMessageTable : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, also after a failed one, so
    // the next case starts in English.
    void cleanup() { setLanguageIndex(0); }

    void givenRows_data();
    void givenRows();
    void everyRowAgreesAcrossLanguages();
    void hostRowsNameTheWebService_data();
    void hostRowsNameTheWebService();
    void citedTexts_data();
    void citedTexts();
    void format_data();
    void format();
    void fixedPointIgnoresLocale();
    void languageIndex_data();
    void languageIndex();
    void qtTextsFollowTheLanguage_data();
    void qtTextsFollowTheLanguage();
    void keyTerms_data();
    void keyTerms();
    void retiredWords_data();
    void retiredWords();
    void capitalsFollowTheLanguage_data();
    void capitalsFollowTheLanguage();
};

void TestMessageTable::givenRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("expected");

    const struct
    {
        int row;
        // One text per language, in the order of LanguageNames.
        const char* text[MessageLanguageCount];
    } given[] = {
        {0, {"Login", "Loqin", "Логин", "Kullanıcı"}},
        {16,
         {"Could not connect to network!", "Şəbəkəyə qoşulmaq mümkün olmadı!",
          "Не удалось подключиться к сети!", "Ağa bağlanılamadı!"}},
        {29, {"User: %s", "İstifadəçi: %s", "Пользователь: %s", "Kullanıcı: %s"}},
        {65,
         {"The project has changed! Save changes?",
          "Layihə dəyişdi! Dəyişiklikləri yadda saxlayaq?",
          "Проект изменился! Сохранить изменения?",
          "Proje değişti! Değişiklikleri kayd edelim mi?"}},
        {97, {"Page %d", "Səhifə %d", "Страница %d", "Sayfa %d"}},
        {102, {"Number of lines: %d", "Sətr sayı: %d", "Количество строк: %d", "Satır sayısı: %d"}},
        {252,
         {"A new version of the program is available! Want to update?",
          "Proqramın yeni versiyası mövcuddur! Yeniləmək istəyirsiniz?",
          "Доступна новая версия программы! Хотите обновить?",
          "Programın yeni bir sürümü mevcut! Güncellemek ister misiniz?"}},
    };
    for (const auto& row : given) {
        // Seven table rows in four languages make 28 data rows, each named after its number and
        // language, such as "29 Turkish".
        for (int language = 0; language < MessageLanguageCount; ++language) {
            QTest::addRow("%d %s", row.row, LanguageNames[language])
                << row.row << language << QString::fromUtf8(row.text[language]);
        }
    }
}

void TestMessageTable::givenRows()
{
    QFETCH(int, row);
    QFETCH(int, language);
    QFETCH(QString, expected);

    setLanguageIndex(language);
    // Without a language argument messageText uses the current one, so this covers the switch as
    // well as the text.
    QCOMPARE(messageText(row), expected);
}

void TestMessageTable::everyRowAgreesAcrossLanguages()
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n"));
    for (int row = 0; row < MessageRowCount; ++row) {
        const QString english = messageText(row, Language::English);
        // Compares two truth values, so it fails both for a listed row that has text and for an
        // unlisted one that is blank.
        QCOMPARE(english.isEmpty(), isUnusedRow(row));
        const QStringList placeholders = percentSequence(english);
        // The list is searched for a whole entry equal to "%", so "%s" or "%d" does not count.
        // Just the password complexity row may hold a bare percent sign.
        QCOMPARE(placeholders.contains(QStringLiteral("%")), row == msg::PasswordComplexityTooLow);
        for (int language = 1; language < MessageLanguageCount; ++language) {
            const QString text = messageText(row, static_cast<Language>(language));
            const QByteArray where =
                QByteArray::number(row) + ' ' + LanguageNames[language] + ": " + text.toUtf8();
            QVERIFY2(text.isEmpty() == english.isEmpty(), where);
            // Order matters as well as number, because arguments are filled in by position: a
            // translation that swapped "%s" and "%d" would receive them the wrong way round.
            QVERIFY2(percentSequence(text) == placeholders, where);
            QVERIFY2(text.count(lineBreak) == english.count(lineBreak), where);
            // Together with the line above it, this rules out a lone "\n": each one has to belong
            // to a "\r\n" pair.
            QVERIFY2(text.count(u'\n') == text.count(lineBreak), where);
        }
    }
}

void TestMessageTable::hostRowsNameTheWebService_data()
{
    QTest::addColumn<int>("row");
    for (int row = 258; row <= 276; ++row) {
        // Leaves rows 258 to 268, 270 to 272 and 276, which is 15 in all. Row 269 is one of the
        // blank rows and could not contain a host.
        if (row != 269 && (row <= 272 || row == 276))
            QTest::addRow("%d", row) << row;
    }
}

void TestMessageTable::hostRowsNameTheWebService()
{
    QFETCH(int, row);
    const QString host = QStringLiteral(TESSARIN_WEB_SERVICE_HOST);
    QVERIFY(!host.isEmpty());
    QVERIFY(QStringLiteral(TESSARIN_WEB_SERVICE_URL).contains(host));
    for (int language = 0; language < MessageLanguageCount; ++language)
        QVERIFY2(messageText(row, static_cast<Language>(language)).contains(host),
                 LanguageNames[language]);

    // Pointed elsewhere, the rows name the host really called.
    qputenv("TESSARIN_WEB_SERVICE_URL", "http://service.test.invalid:8080/base/");
    // The variable was set in the running process, so the host has to be worked out when the text
    // is asked for, not once at start. The port and path in the address play no part; the check is
    // for the host name alone.
    for (int language = 0; language < MessageLanguageCount; ++language) {
        const QString text = messageText(row, static_cast<Language>(language));
        QVERIFY2(text.contains(QLatin1String("service.test.invalid")), qPrintable(text));
        QVERIFY2(!text.contains(host), qPrintable(text));
    }
    // The next data row begins by expecting the built-in host, so the override must not outlast
    // this one.
    qunsetenv("TESSARIN_WEB_SERVICE_URL");
}

// Message texts quoted elsewhere in the program's documentation, one
// "row<TAB>text" per line, "\r\n" written as an escape.
void TestMessageTable::citedTexts_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");

    // The source directory comes from the environment. If the variable is unset the path starts at
    // the root directory, and the check on open reports the name that was tried.
    QFile file(qEnvironmentVariable("TESSARIN_SOURCE_DIR") +
               QStringLiteral("/tests/services/data/cited_messages.txt"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    int lines = 0;
    while (!file.atEnd()) {
        // readLine keeps the line end and chopped(1) takes off one character, so each line, the
        // last included, must end in a single "\n".
        const QString line = QString::fromUtf8(file.readLine()).chopped(1);
        const qsizetype tab = line.indexOf(u'\t');
        // Greater than zero, not just found: a tab in first place would mean that the row number
        // is missing.
        QVERIFY2(tab > 0, qPrintable(line));
        const int row = line.left(tab).toInt();
        QString text = line.mid(tab + 1);
        // Turns the four typed characters of the escape into the two control characters that the
        // table holds.
        text.replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n"));
        QTest::addRow("%d", row) << row << text;
        ++lines;
    }
    // Guards against a cut or nearly empty file, which would otherwise pass with few texts
    // compared.
    QVERIFY(lines > 100);
}

void TestMessageTable::citedTexts()
{
    QFETCH(int, row);
    QFETCH(QString, expected);
    QCOMPARE(messageText(row, Language::English), expected);
}

void TestMessageTable::format_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("expected");

    const QString complexity = messageText(msg::PasswordComplexityTooLow, Language::English);
    QTest::newRow("percent sign without arguments")
        << complexity << QVariantList{}
        << QStringLiteral("Password complexity should not be less than 3%!");
    // The percent sign in "3%!" starts no placeholder, so the spare argument is dropped and the
    // text stays whole.
    QTest::newRow("percent sign takes no argument")
        << complexity << QVariantList{QStringLiteral("x")}
        << QStringLiteral("Password complexity should not be less than 3%!");
    // The first argument itself contains "%s". If the filled text were scanned again, that "%s"
    // would swallow the second argument, so the pattern has to be gone through once.
    QTest::newRow("arguments are not read again")
        << messageText(msg::ExamBeingUploaded, Language::English)
        << QVariantList{QStringLiteral("Exam %s 100%"), QStringLiteral("%d%.2f")}
        << QStringLiteral("Exam %s 100% { %d%.2f } exam is being uploaded");
    // The arguments fill the placeholders from left to right: 30 and 4 in the first line, then 30,
    // 4 and 120 in the sum.
    QTest::newRow("five numbers")
        << messageText(msg::ConfirmReportCharge, Language::English)
        << QVariantList{30, 4, 30, 4, 120}
        << QStringLiteral(
               "After the results are received, for 30 questions per each of 4 exams, "
               "\r\n30 x 4 = 120 units will be deducted from your balance! Shall we continue?");
    QTest::newRow("number then text")
        << QStringLiteral("%d: %s") << QVariantList{-404, QStringLiteral("Not Found")}
        << QStringLiteral("-404: Not Found");
    QTest::newRow("missing argument kept")
        << QStringLiteral("%s and %d") << QVariantList{QStringLiteral("a")}
        << QStringLiteral("a and %d");
    // Forms other than the three supported ones use up no argument, so "A" passes "%x", "%.3f" and
    // "%5d" and lands in "%s".
    QTest::newRow("other percent forms kept")
        << QStringLiteral("%x %.3f %5d %s %") << QVariantList{QStringLiteral("A")}
        << QStringLiteral("%x %.3f %5d A %");
    // The 7 is a whole number and still comes out as 7.00, so "%.2f" has to accept integer
    // arguments too.
    QTest::newRow("fixed point rounds to two places")
        << QStringLiteral("%.2f|%.2f|%.2f|%.2f") << QVariantList{2.0, 0.126, 7, -1.5}
        << QStringLiteral("2.00|0.13|7.00|-1.50");
    QTest::newRow("three blanks before a row")
        << QStringLiteral("   %s") << QVariantList{QStringLiteral("By numbers")}
        << QStringLiteral("   By numbers");
}

void TestMessageTable::format()
{
    QFETCH(QString, pattern);
    QFETCH(QVariantList, args);
    QFETCH(QString, expected);
    QCOMPARE(formatText(pattern, toArgs(args)), expected);
}

void TestMessageTable::fixedPointIgnoresLocale()
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* previousC = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the returned pointer
    // refers to.
    const std::string savedC = previousC ? previousC : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    // German rules would write the amount with a decimal comma. Both Qt's default locale and the C
    // library's are changed, since a formatter could depend on either.
    const QString text = messageText(msg::PaymentMinimum, {1234.5, QStringLiteral("AZN")});

    // Both locales are restored before the comparison, because a failing QCOMPARE returns from the
    // function at once and would leave German settings to the tests that follow.
    std::setlocale(LC_NUMERIC, savedC.c_str());
    QLocale::setDefault(previous);
    QCOMPARE(text, QStringLiteral("Payment (minimum: 1234.50 AZN)"));
}

void TestMessageTable::languageIndex_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("expected");
    QTest::newRow("English") << 0 << 0;
    QTest::newRow("Azerbaijani") << 1 << 1;
    QTest::newRow("Turkish") << 3 << 3;
    QTest::newRow("one past the last") << 4 << 0;
    QTest::newRow("negative") << -1 << 0;
    QTest::newRow("largest") << std::numeric_limits<int>::max() << 0;
    QTest::newRow("smallest") << std::numeric_limits<int>::min() << 0;
}

void TestMessageTable::languageIndex()
{
    QFETCH(int, requested);
    QFETCH(int, expected);
    // Starting from Russian shows that a bad index really falls back to English: had the call
    // merely been ignored, the index would still be 2 and not the expected 0.
    setLanguageIndex(2);
    setLanguageIndex(requested);
    // The leading colons pick the free function, which this class's slot of the same name would
    // otherwise hide.
    QCOMPARE(::languageIndex(), expected);
    QCOMPARE(messageText(msg::CouldNotConnect),
             messageText(msg::CouldNotConnect, static_cast<Language>(expected)));
}

void TestMessageTable::qtTextsFollowTheLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("yes");
    QTest::addColumn<QString>("cancel");

    const struct
    {
        const char* name;
        int language;
        const char* yes;
        const char* cancel;
    } rows[] = {
        {"English", 0, "&Yes", "Cancel"},
        // No Qt translation for Azerbaijani: Qt's English texts.
        {"Azerbaijani", 1, "&Yes", "Cancel"},
        {"Russian", 2, "&Да", "Отмена"},
        {"Turkish", 3, "&Evet", "İptal"},
        {"outside the table", 7, "&Yes", "Cancel"},
    };
    for (const auto& row : rows)
        QTest::newRow(row.name) << row.language << QString::fromUtf8(row.yes)
                                << QString::fromUtf8(row.cancel);
}

void TestMessageTable::qtTextsFollowTheLanguage()
{
    QFETCH(int, language);
    QFETCH(QString, yes);
    QFETCH(QString, cancel);
    // From another language, so that its texts have to give way.
    setLanguageIndex(language == 2 ? 3 : 2);
    setLanguageIndex(language);
    // QPlatformTheme is the context under which Qt looks up its standard button texts, so this
    // shows what message boxes will offer.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), yes);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
}

// One word per concept and language: every row that names the concept
// uses the glossary's term (case aside).
void TestMessageTable::keyTerms_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("term");

    const QList<int> tickets{115, 228, 229, 231, 232, 233, 234, 236, 239, 240, 241, 244, 245, 256};
    const QList<int> workNumbers{134, 137, 139, 242, 243};
    const QList<int> questionBases{35, 36, 37, 38, 46, 175, 176, 177, 185, 186, 187, 189, 206};
    const QList<int> activeExams{113, 114, 117, 118, 119, 164};
    const struct
    {
        const char* topic;
        const QList<int>& rows;
        // English has no entry, so the term for a language is at its number less one: Turkish, 3,
        // reads term[2]. The terms are lower-case regular expressions, often cut to a stem so that
        // endings may follow, as in "giriş kodu".
        const char* term[3];
    } topics[] = {
        {"ticket", tickets, {"giriş kod", "код\\w* доступа", "erişim kod"}},
        {"work number", workNumbers, {"iş nömrə", "код\\w* участника", "aday numara"}},
        {"question base", questionBases, {"sual baza", "баз\\w* вопросов", "soru banka"}},
        {"active exam", activeExams, {"aktiv", "активн|активир", "etkin"}},
    };
    for (const auto& topic : topics) {
        for (int language = 1; language < MessageLanguageCount; ++language)
            QTest::addRow("%s, %s", topic.topic, LanguageNames[language])
                << language << topic.rows << QString::fromUtf8(topic.term[language - 1]);
    }
}

void TestMessageTable::keyTerms()
{
    QFETCH(int, language);
    QFETCH(QList<int>, rows);
    QFETCH(QString, term);
    // Without this option \w matches ASCII letters only, and "код\w* доступа" would miss "кода
    // доступа".
    const QRegularExpression pattern(term, QRegularExpression::UseUnicodePropertiesOption);
    for (const int row : rows) {
        // The terms are in lower case, so the row is brought to lower case by its own language's
        // rules before matching.
        const QString text = lowerText(row, language);
        QVERIFY2(pattern.match(text).hasMatch(),
                 qPrintable(QStringLiteral("%1: %2").arg(row).arg(text)));
    }
}

// The words the glossary replaced mislead in an exam program and appear in
// no row: a ticket is not a card of exam questions or a travel ticket, a
// work number not a telephone or job number, and Turkish says "etkin".
void TestMessageTable::retiredWords_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("word");

    QTest::newRow("Azerbaijani bilet") << 1 << "bilet";
    // Words match anywhere in a text, so the stem "bilet" also catches longer forms such as
    // "biletler".
    QTest::newRow("Russian билет") << 2 << "билет";
    QTest::newRow("Russian рабочий номер") << 2 << "рабоч\\w* номер";
    QTest::newRow("Turkish bilet") << 3 << "bilet";
    QTest::newRow("Turkish iş numarası") << 3 << "iş numara";
    QTest::newRow("Turkish aktif") << 3 << "aktif";
}

void TestMessageTable::retiredWords()
{
    QFETCH(int, language);
    QFETCH(QString, word);
    const QRegularExpression pattern(word, QRegularExpression::UseUnicodePropertiesOption);
    for (int row = 0; row < MessageRowCount; ++row) {
        const QString text = lowerText(row, language);
        QVERIFY2(!pattern.match(text).hasMatch(),
                 qPrintable(QStringLiteral("%1: %2").arg(row).arg(text)));
    }
}

void TestMessageTable::capitalsFollowTheLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Here "i" becomes "İ" and "ı" becomes "I", whereas language-neutral rules would turn both
    // into a plain "I".
    QTest::newRow("Azerbaijani dotted i") << 1 << "imtahanı bitirib"
                                          << "İMTAHANI BİTİRİB";
    QTest::newRow("Turkish dotted and dotless i") << 3 << "sınavı bitirdi"
                                                  << "SINAVI BİTİRDİ";
    QTest::newRow("English") << 0 << "Has finished taking the exam"
                             << "HAS FINISHED TAKING THE EXAM";
    QTest::newRow("Russian") << 2 << "Экзамен завершён"
                             << "ЭКЗАМЕН ЗАВЕРШЁН";
}

void TestMessageTable::capitalsFollowTheLanguage()
{
    QFETCH(int, language);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // upperText takes no language argument, so the current one has to be set before the call.
    setLanguageIndex(language);
    QCOMPARE(upperText(text), expected);
    // The finished state as the participants grid shows it.
    QCOMPARE(upperText(messageText(msg::StateFinished)), expected);
}

// Runs with a QCoreApplication and no window system, which is enough for table lookups and
// translations.
QTEST_GUILESS_MAIN(TestMessageTable)
#include "tst_messagetable.moc"
