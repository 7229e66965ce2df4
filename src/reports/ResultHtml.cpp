/*
 * Turns one participation's result into a complete HTML page held in memory. buildResultHtml()
 * goes through the header and values from top to bottom, and the write functions append to one
 * PageLines, which holds the chosen language's column and the growing list of lines until joined()
 * makes the text. PageLines writes what it is given as it stands, so names and answers go through
 * htmlEscape() before they reach it. The style sheet is built once from a table of rules and
 * shared by later pages. Labels are looked up in Texts by enumerator, so the two must keep the
 * same order.
 */
#include "ResultHtml.h"

#include "MessageTable.h"
#include "ReportRows.h"

#include <QStringList>
#include <array>

namespace {

// The page's texts, one column per language.
enum class PageText
{
    // The value of each enumerator is its row in Texts, so a new text needs its enumerator and its
    // row at the same place. A row put elsewhere still compiles but shifts the labels between the
    // two places.
    LanguageCode,
    Title,
    GeneralInformation,
    Name,
    Organizer,
    Examiner,
    StartTime,
    EndTime,
    TotalSubjects,
    TotalQuestions,
    CorrectAnswers,
    IncorrectAnswers,
    NoAnswer,
    TotalScore,
    SubjectQuestions,
    SubjectCorrect,
    SubjectIncorrect,
    SubjectUnanswered,
    SubjectScore,
    HeadingQuestion,
    HeadingCorrectAnswer,
    HeadingExamineeAnswer,
    HeadingResult,
    SubjectWord,
    ReportGenerated,
    // Stays last: its value is the number of texts and sizes Texts. A row too many does not
    // compile, but a row too few leaves null pointers, which show as empty labels.
    Count
};

using PageTexts = std::array<std::array<const char*, 4>, int(PageText::Count)>;

// The columns are English, Azerbaijani, Russian and Turkish, the order of the language index. The
// first row is no label but the value of the page's lang attribute. These texts go into the page
// without escaping, so one with an ampersand or an angle bracket would have to be written as HTML
// here.
constexpr PageTexts Texts = {{
    {"en", "az", "ru", "tr"},
    {"Exam Results", "İmtahan Nəticələri", "Результаты экзамена", "Sınav Sonuçları"},
    {"General Information", "Ümumi Məlumat", "Общая информация", "Genel Bilgi"},
    {"Name:", "Ad:", "Название:", "Ad:"},
    {"Organizer:", "Təşkilatçı:", "Организатор:", "Organizatör:"},
    {"Examiner:", "İmtahan verən:", "Экзаменатор:", "Sınav görevlisi:"},
    {"Start Time:", "Başlama vaxtı:", "Время начала:", "Başlama zamanı:"},
    {"End Time:", "Bitmə vaxtı:", "Время окончания:", "Bitiş zamanı:"},
    {"Total Subjects:", "Ümumi fənlər:", "Всего предметов:", "Toplam dersler:"},
    {"Total Questions:", "Ümumi suallar:", "Всего вопросов:", "Toplam sorular:"},
    {"Correct Answers:", "Düzgün cavablar:", "Правильных ответов:", "Doğru cevaplar:"},
    {"Incorrect Answers:", "Səhv cavablar:", "Неправильных ответов:", "Yanlış cevaplar:"},
    {"No Answer:", "Cavabsız:", "Без ответа:", "Cevapsız:"},
    {"Total Score:", "Ümumi bal:", "Общий балл:", "Toplam puan:"},
    {"Questions:", "Suallar:", "Вопросов:", "Sorular:"},
    {"Correct:", "Düzgün:", "Правильно:", "Doğru:"},
    {"Incorrect:", "Səhv:", "Неправильно:", "Yanlış:"},
    {"Unanswered:", "Cavabsız:", "Без ответа:", "Cevapsız:"},
    {"Score:", "Bal:", "Балл:", "Puan:"},
    {"Question", "Sual", "Вопрос", "Soru"},
    {"Correct Answer", "Düzgün Cavab", "Правильный ответ", "Doğru Cevap"},
    {"Examinee Answer", "İmtahan alanın Cavabı", "Ответ экзаменуемого", "Sınavın Cevabı"},
    {"Result", "Nəticə", "Результат", "Sonuç"},
    {"Subject", "Fənn", "Предмет", "Ders"},
    {"Report generated:", "Hesabat yaradıldı:", "Отчет сгенерирован:", "Rapor oluşturuldu:"},
}};

constexpr int RussianColumn = 2;

// The style sheet's rules in order: a rule spread over lines (selector at 8
// blanks, declarations at 12) or on one line.
struct CssRule
{
    const char* selector;
    // The list refers to its braces' array and does not own it. The rules in cssText() are used
    // while that array lives; a copy of a CssRule kept longer would dangle.
    std::initializer_list<const char*> declarations;
    bool oneLine = false;
};

// Lays out the rules as text. The ".header h1" rule gives four lines: the selector with its
// opening brace, "color: #007bff;", "margin: 0;" and the closing brace.
QString cssText()
{
    // The order counts: of two rules equally specific, the later one wins. The total score's box
    // has both the info-item and the score-item class, and gets #e3f2fd as its background because
    // .score-item follows .info-item.
    const CssRule rules[] = {
        {"body",
         {"font-family: Arial, sans-serif", "margin: 0", "padding: 20px",
          "background-color: #f5f5f5", "color: #333"}},
        {".container",
         {"max-width: 1200px", "margin: 0 auto", "background-color: white", "padding: 30px",
          "border-radius: 8px", "box-shadow: 0 2px 10px rgba(0,0,0,0.1)"}},
        {".header",
         {"text-align: center", "margin-bottom: 30px", "border-bottom: 2px solid #007bff",
          "padding-bottom: 20px"}},
        {".header h1", {"color: #007bff", "margin: 0"}},
        {".general-info", {"margin-bottom: 30px"}},
        {".general-info h2",
         {"color: #333", "border-bottom: 1px solid #ddd", "padding-bottom: 10px"}},
        {".info-grid",
         {"display: grid", "grid-template-columns: repeat(auto-fit, minmax(300px, 1fr))",
          "gap: 15px"}},
        {".info-item",
         {"display: flex", "justify-content: space-between", "padding: 10px",
          "background-color: #f8f9fa", "border-radius: 4px"}},
        {".info-item label", {"font-weight: bold"}},
        {".score-item", {"background-color: #e3f2fd", "border: 1px solid #2196f3"}},
        {".subject",
         {"margin-bottom: 40px", "border: 1px solid #ddd", "border-radius: 8px", "padding: 20px"}},
        {".subject h3", {"color: #495057", "margin-top: 0"}},
        {".subject-stats",
         {"display: flex", "flex-wrap: wrap", "gap: 15px", "margin-bottom: 20px", "padding: 15px",
          "background-color: #f8f9fa", "border-radius: 4px"}},
        {".stat-item", {"display: flex", "align-items: center", "gap: 8px"}},
        {".stat-label", {"font-weight: bold"}},
        {".questions-table", {"overflow-x: auto"}},
        {"table", {"width: 100%", "border-collapse: collapse", "margin-top: 10px"}},
        {"th, td", {"padding: 12px", "text-align: left", "border-bottom: 1px solid #ddd"}},
        {"th", {"background-color: #007bff", "color: white", "font-weight: bold"}},
        {".correct", {"color: #28a745", "font-weight: bold"}, true},
        {".incorrect", {"color: #dc3545", "font-weight: bold"}, true},
        {".unanswered", {"color: #6c757d", "font-weight: bold"}, true},
        {".score", {"color: #007bff", "font-weight: bold", "font-size: 1.1em"}, true},
        {".correct-row", {"background-color: #d4edda"}, true},
        {".incorrect-row", {"background-color: #f8d7da"}, true},
        {".unanswered-row", {"background-color: #e2e3e5"}, true},
        {".result-cell", {"text-align: center"}},
        {".result-icon", {"font-size: 18px", "font-weight: bold"}},
        {".footer",
         {"margin-top: 40px", "text-align: center", "color: #6c757d", "border-top: 1px solid #ddd",
          "padding-top: 20px"}},
    };
    // A blank goes before each declaration and a semicolon after it, so the .correct rule becomes
    // ".correct { color: #28a745; font-weight: bold; }" after the indent.
    const auto oneLine = [](int indent, const CssRule& rule) {
        QString line =
            QString(indent, QLatin1Char(' ')) + QLatin1String(rule.selector) + QStringLiteral(" {");
        for (const char* declaration : rule.declarations)
            line += QLatin1Char(' ') + QString::fromUtf8(declaration) + QLatin1Char(';');
        return line + QStringLiteral(" }");
    };
    QStringList lines;
    for (const CssRule& rule : rules) {
        if (rule.oneLine) {
            lines << oneLine(8, rule);
            continue;
        }
        lines << QStringLiteral("        %1 {").arg(QLatin1String(rule.selector));
        for (const char* declaration : rule.declarations)
            lines << QStringLiteral("            %1;").arg(QString::fromUtf8(declaration));
        lines << QStringLiteral("        }");
    }
    // The print rules use the selectors of the body and .container rules above and are no more
    // specific, so they must come after them to replace the grey background and the shadow on
    // paper.
    lines << QStringLiteral("        @media print {")
          << oneLine(12, {"body", {"background-color: white"}, true})
          << oneLine(12, {".container", {"box-shadow: none"}, true}) << QStringLiteral("        }");
    return lines.join(QStringLiteral("\r\n"));
}

// The page's lines, each at its indent.
class PageLines
{
public:
    // An index outside 0 to 3 is replaced here, once, so text() can use m_column unchecked. The 4
    // is the number of columns in Texts and must grow with it.
    explicit PageLines(int languageIndex)
        : m_column(languageIndex >= 0 && languageIndex < 4 ? languageIndex : RussianColumn)
    {}

    // Count is not a text: passing it would read past the last row.
    QString text(PageText which) const { return QString::fromUtf8(Texts[int(which)][m_column]); }
    void line(int indent, const QString& text)
    {
        m_lines << QString(indent, QLatin1Char(' ')) + text;
    }
    // Takes a block that has its own indents and line breaks, as the style sheet does; line()
    // would indent its first line only.
    void raw(const QString& text) { m_lines << text; }
    // An element with its text on one line.
    void element(int indent, const QString& start, const QString& tag, const QString& content)
    {
        // The start tag comes complete, with its attributes, while tag is the bare name for the
        // end tag; the two must match. The content must be HTML already, since nothing is escaped
        // here.
        line(indent, start + content + QStringLiteral("</") + tag + QLatin1Char('>'));
    }
    // The break stands between lines, so the last line has none after it.
    QString joined() const { return m_lines.join(QStringLiteral("\r\n")); }

private:
    int m_column;
    QStringList m_lines;
};

// A label of the page and its value's text and class (none when empty).
struct PageItem
{
    PageText label;
    // item() writes this as it stands, so a name has to be escaped when the item is made.
    QString value;
    const char* spanClass;
};

// The total score and the subjects' scores both go through here, so they show the same number of
// decimals.
QString fixed2(double value)
{
    return formatText(u"%.2f", {value});
}

// A label and its value: at indent the item's start tag, the two at
// indent + 4, then the end tag.
void item(PageLines& page, int indent, const QString& itemStart, const QString& labelElement,
          const QString& label, const QString& spanClass, const QString& value)
{
    // The end tag written last is a div's, so itemStart must open a div. labelElement needs a %1
    // where the label goes; the general information passes a label element and the subject totals
    // a span, which is all that differs between their items.
    page.line(indent, itemStart);
    page.line(indent + 4, labelElement.arg(label));
    page.element(indent + 4,
                 spanClass.isEmpty() ? QStringLiteral("<span>")
                                     : QStringLiteral("<span class=\"%1\">").arg(spanClass),
                 QStringLiteral("span"), value);
    page.line(indent, QStringLiteral("</div>"));
}

// The participation's name comes from values, while the people and times come from header. The
// counts are the totals over the whole result, not a subject's.
void writeGeneralInfo(PageLines& page, const ResultRecordHeader& header, const ResultValues& values)
{
    const ResultTally& total = values.total;
    const PageItem items[] = {
        {PageText::Name, htmlEscape(values.name), ""},
        {PageText::Organizer, htmlEscape(header.organizer), ""},
        {PageText::Examiner, htmlEscape(header.examiner), ""},
        {PageText::StartTime, header.startDateTime, ""},
        {PageText::EndTime, header.finishDateTime, ""},
        {PageText::TotalSubjects, QString::number(total.subjectCount), ""},
        {PageText::TotalQuestions, QString::number(total.questionCount), ""},
        {PageText::CorrectAnswers, QString::number(total.correctCount), "correct"},
        {PageText::IncorrectAnswers, QString::number(total.inCorrectCount), "incorrect"},
        {PageText::NoAnswer, QString::number(total.unansweredCount), "unanswered"},
        {PageText::TotalScore, fixed2(total.score), "score"},
    };
    page.line(8, QStringLiteral("<div class=\"general-info\">"));
    page.element(12, QStringLiteral("<h2>"), QStringLiteral("h2"),
                 page.text(PageText::GeneralInformation));
    page.line(12, QStringLiteral("<div class=\"info-grid\">"));
    for (const auto& entry : items) {
        // Compares addresses, which works because entry is a reference into items; with a copy it
        // would never be true. The highlighted box belongs to the last position, so an item added
        // after the total score would take it over.
        const bool last = &entry == &items[std::size(items) - 1];
        item(page, 16,
             last ? QStringLiteral("<div class=\"info-item score-item\">")
                  : QStringLiteral("<div class=\"info-item\">"),
             QStringLiteral("<label>%1</label>"), page.text(entry.label),
             QString::fromLatin1(entry.spanClass), entry.value);
    }
    page.line(12, QStringLiteral("</div>"));
    page.line(8, QStringLiteral("</div>"));
}

// Writes the heading row, then one row per question. Without questions it would leave a table with
// headings alone, so writeSubject() calls it only when there are some.
void writeQuestionsTable(PageLines& page, const ResultSubjectValues& subject)
{
    page.line(12, QStringLiteral("<div class=\"questions-table\">"));
    page.line(16, QStringLiteral("<table>"));
    page.line(20, QStringLiteral("<thead>"));
    page.line(24, QStringLiteral("<tr>"));
    page.element(28, QStringLiteral("<th>"), QStringLiteral("th"), QStringLiteral("№"));
    // These four follow the number column and must keep the order of the cells below: question,
    // correct answer, examinee's answer, result.
    for (PageText heading : {PageText::HeadingQuestion, PageText::HeadingCorrectAnswer,
                             PageText::HeadingExamineeAnswer, PageText::HeadingResult})
        page.element(28, QStringLiteral("<th>"), QStringLiteral("th"), page.text(heading));
    page.line(24, QStringLiteral("</tr>"));
    page.line(20, QStringLiteral("</thead>"));
    page.line(20, QStringLiteral("<tbody>"));
    // Local to the call, so the numbering starts again at 1 in each subject.
    int number = 0;
    for (const ResultQuestionValues& question : subject.questions) {
        page.line(24, QStringLiteral("<tr class=\"%1\">").arg(rowClassForResult(question.qResult)));
        // The braces are evaluated once per row, before the loop runs over them, so number goes up
        // by one per question and not per cell.
        for (const QString& cell :
             {QString::number(++number), htmlEscape(question.name),
              htmlEscape(question.compactTrueAnswer), htmlEscape(question.compactExaminerAnswer)})
            page.element(28, QStringLiteral("<td>"), QStringLiteral("td"), cell);
        page.line(28, QStringLiteral("<td class=\"result-cell\">"));
        // The icon is one of four fixed characters, none special in HTML, so it needs no escaping.
        // It is written apart from the other cells because it sits in a span of its own inside the
        // td.
        page.element(32, QStringLiteral("<span class=\"result-icon\">"), QStringLiteral("span"),
                     iconForResult(question.qResult));
        page.line(28, QStringLiteral("</td>"));
        page.line(24, QStringLiteral("</tr>"));
    }
    page.line(20, QStringLiteral("</tbody>"));
    page.line(16, QStringLiteral("</table>"));
    page.line(12, QStringLiteral("</div>"));
}

void writeSubject(PageLines& page, int number, const ResultSubjectValues& subject)
{
    const ResultTally& tally = subject.tally;
    page.line(8, QStringLiteral("<div class=\"subject\">"));
    // The name is put in last on purpose: each arg() replaces the lowest marker left in the text,
    // so a name containing "%2" put in earlier would be filled with the next value. Subject 2
    // named Algebra gives "Subject 2: Algebra" on the English page.
    page.element(12, QStringLiteral("<h3>"), QStringLiteral("h3"),
                 QStringLiteral("%1 %2: %3")
                     .arg(page.text(PageText::SubjectWord))
                     .arg(number)
                     .arg(htmlEscape(subject.name)));
    page.line(12, QStringLiteral("<div class=\"subject-stats\">"));
    // The class names on the counts and the score are those of the general information, so the
    // same style rules colour both places.
    const PageItem items[] = {
        {PageText::SubjectQuestions, QString::number(tally.questionCount), ""},
        {PageText::SubjectCorrect, QString::number(tally.correctCount), "correct"},
        {PageText::SubjectIncorrect, QString::number(tally.inCorrectCount), "incorrect"},
        {PageText::SubjectUnanswered, QString::number(tally.unansweredCount), "unanswered"},
        {PageText::SubjectScore, fixed2(tally.score), "score"},
    };
    for (const auto& entry : items)
        item(page, 16, QStringLiteral("<div class=\"stat-item\">"),
             QStringLiteral("<span class=\"stat-label\">%1</span>"), page.text(entry.label),
             QString::fromLatin1(entry.spanClass), entry.value);
    page.line(12, QStringLiteral("</div>"));
    // A subject without questions still gets its heading and totals, but no table.
    if (!subject.questions.isEmpty())
        writeQuestionsTable(page, subject);
    page.line(8, QStringLiteral("</div>"));
}

} // namespace

// Were the ampersand replaced later, those of the entities just put in would be escaped again and
// the reader would see the entity's text instead of the character. For the same reason a text must
// pass through here once, not twice. With both kinds of quotation mark replaced, the result also
// fits inside an attribute value.
QString htmlEscape(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return escaped;
}

// Tells apart the same three characters as iconForResult(): plus for correct, minus for incorrect,
// a blank for unanswered. A new result character needs a case in both, and a rule in cssText() to
// be coloured.
QString rowClassForResult(QChar result)
{
    switch (result.unicode()) {
    case u'+':
        return QStringLiteral("correct-row");
    case u'-':
        return QStringLiteral("incorrect-row");
    case u' ':
        return QStringLiteral("unanswered-row");
    // The style sheet has no rule for this class, so such a row keeps the table's plain
    // background.
    default:
        return QStringLiteral("unknown-row");
    }
}

// A check mark, a ballot cross and a long dash, so the result can be read without the row's
// colour, on a black and white print for instance. Any other character gives a question mark.
QString iconForResult(QChar result)
{
    switch (result.unicode()) {
    case u'+':
        return QStringLiteral("\u2713");
    case u'-':
        return QStringLiteral("\u2717");
    case u' ':
        return QStringLiteral("\u2014");
    default:
        return QStringLiteral("?");
    }
}

const QString& reportCss()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid and later pages skip the work. Initialisation of a local static is thread-safe.
    static const QString css = cssText();
    return css;
}

// The language changes the labels and the lang attribute; names and answers stay as they were
// entered. The time in the footer is the caller's, not read from the clock here.
QByteArray buildResultHtml(const ResultRecordHeader& header, const ResultValues& values,
                           int languageIndex, const QDateTime& generated)
{
    PageLines page(languageIndex);
    page.line(0, QStringLiteral("<!DOCTYPE html>"));
    page.line(0, QStringLiteral("<html lang=\"%1\">").arg(page.text(PageText::LanguageCode)));
    page.line(0, QStringLiteral("<head>"));
    page.line(4, QStringLiteral("<meta charset=\"UTF-8\">"));
    page.line(4, QStringLiteral(
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">"));
    page.element(4, QStringLiteral("<title>"), QStringLiteral("title"),
                 page.text(PageText::Title) + QStringLiteral(" - ") + htmlEscape(values.name));
    page.line(4, QStringLiteral("<style>"));
    // The whole sheet goes in as one entry of the list. It ends without a line break, and joined()
    // adds the one before the style end tag.
    page.raw(reportCss());
    page.line(4, QStringLiteral("</style>"));
    page.line(0, QStringLiteral("</head>"));
    page.line(0, QStringLiteral("<body>"));
    page.line(4, QStringLiteral("<div class=\"container\">"));
    page.line(8, QStringLiteral("<div class=\"header\">"));
    page.element(12, QStringLiteral("<h1>"), QStringLiteral("h1"), page.text(PageText::Title));
    page.line(8, QStringLiteral("</div>"));
    writeGeneralInfo(page, header, values);
    // Subjects are numbered from 1 in their stored order. With none, the footer follows the
    // general information directly.
    for (int s = 0; s < values.subjects.size(); ++s)
        writeSubject(page, s + 1, values.subjects[s]);
    page.line(8, QStringLiteral("<div class=\"footer\">"));
    page.element(12, QStringLiteral("<p>"), QStringLiteral("p"),
                 page.text(PageText::ReportGenerated) + QLatin1Char(' ') +
                     exportDateTimeText(generated));
    page.line(8, QStringLiteral("</div>"));
    page.line(4, QStringLiteral("</div>"));
    page.line(0, QStringLiteral("</body>"));
    page.line(0, QStringLiteral("</html>"));
    // The mark must be the very first bytes of the file, so it is put before the encoded text. It
    // agrees with the charset the head states.
    return QByteArrayLiteral("\xEF\xBB\xBF") + page.joined().toUtf8();
}
