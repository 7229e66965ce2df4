/*
 * Builds the result sheet in two steps, text first and positions second, and draws nothing itself.
 * ResultSheetContent::read turns the project's tallies and questions into strings, and
 * ResultSheetLayout::build places them downward from y = 0, breaking rows of columns where
 * ResultWrap says the width is used up. Positions are relative to the sheet's origin, which the
 * painter adds. The layout keeps its content and wrap, so a later paint can compare them and reuse
 * it. A TextMeasure remembers widths between builds and therefore belongs to one font and device.
 */
#include "ResultSheetLayout.h"

#include "ExamTree.h"
#include "MessageTable.h"
#include "ResultTranslate.h"
#include "TessarinUtils.h"

#include <algorithm>

namespace {

QString fixed2(double value)
{
    return formatText(u"%.2f", {value});
}

} // namespace

ResultSheetContent ResultSheetContent::read(const ExamProject& project)
{
    // One call yields both the totals for the header and the tallies per subject.
    QList<ResultTally> subjectTallies;
    const ResultTally total = project.tally(&subjectTallies);
    const ResultHeader& heading = project.resultHeader;

    ResultSheetContent content;
    content.header = {{
        {resultLabel(rl::Exam), project.name()},
        {resultLabel(rl::Organizer), heading.organizer},
        {resultLabel(rl::NumberOfSubjects), QString::number(total.subjectCount)},
        {resultLabel(rl::NumberOfQuestions), QString::number(total.questionCount)},
        {resultLabel(rl::Examinee), heading.examiner},
        {resultLabel(rl::Start), dateTimeToStr(heading.startDateTime)},
        {resultLabel(rl::End), dateTimeToStr(heading.finishDateTime)},
        {resultLabel(rl::Correct), QString::number(total.correctCount)},
        {resultLabel(rl::Incorrect), QString::number(total.inCorrectCount)},
        {resultLabel(rl::Unanswered), QString::number(total.unansweredCount)},
        {resultLabel(rl::Score), fixed2(total.score)},
    }};

    // tally() lists one entry per child container, in the order of nodes.
    qsizetype index = 0;
    for (const auto& node : project.nodes) {
        const ExamContainer* subject = node->asContainer();
        // Such a node has no tally, so index must not advance here.
        if (!subject)
            continue;
        // The increment comes after the read: the first subject takes entry 0, and index is
        // already 1 when its label is formatted below.
        const ResultTally& tally = subjectTallies.at(index++);
        ResultSubjectContent block;
        block.lines = {{
            {formatText(u"%s %d", {resultLabel(rl::Subject), index}), subject->name()},
            {resultLabel(rl::NumberOfQuestions), QString::number(tally.questionCount)},
            {resultLabel(rl::Correct), QString::number(tally.correctCount)},
            {resultLabel(rl::Incorrect), QString::number(tally.inCorrectCount)},
            {resultLabel(rl::Unanswered), QString::number(tally.unansweredCount)},
            {resultLabel(rl::Score), fixed2(tally.score)},
        }};
        for (const auto& child : subject->nodes) {
            Question* question = child->asQuestion();
            if (!question)
                continue;
            const QChar result = question->qResult();
            // The text order is the painter's box order, top to bottom. The question pointer is
            // not owned and is valid only while the project holds its questions.
            block.columns.append({question,
                                  {question->name(), question->compactTrueAnswer(),
                                   question->compactExaminerAnswer(), QString(result)},
                                  result});
        }
        content.subjects.append(std::move(block));
    }
    return content;
}

// --- TextMeasure -------------------------------------------------------------

TextMeasure::TextMeasure(const QFont& font, const QPaintDevice* device) : m_metrics(font, device) {}

double TextMeasure::width(const QString& text)
{
    // Names, answers and numbers repeat from sheet to sheet; examinee names
    // and dates do not, so the memory is bounded.
    constexpr qsizetype limit = 8192;
    if (auto found = m_widths.constFind(text); found != m_widths.cend())
        return *found;
    // Everything is dropped at once: with 8192 texts stored, the next new one empties the map and
    // becomes its only entry.
    if (m_widths.size() >= limit)
        m_widths.clear();
    const double width = m_metrics.horizontalAdvance(text);
    m_widths.insert(text, width);
    return width;
}

QFont resultFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    // Pixels rather than points, so the size does not depend on the device's resolution.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    // Unhinted outlines measure alike on a screen, a picture and a printer,
    // so a sheet wraps the same wherever it is painted.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// --- ResultSheetLayout ---------------------------------------------------------

bool ResultWrap::wraps(double columnRight) const
{
    const double margin = ResultSheetLayout::Margin;
    // columnRight counts from the left margin, and one more margin stays free on the right. With
    // left 0, width 800 and scale 2, columnRight plus both margins may reach 400; exactly 400
    // still fits.
    return width < (left + margin + columnRight + margin) * scaleX;
}

ResultSheetLayout ResultSheetLayout::build(ResultSheetContent content, const ResultWrap& wrap,
                                           TextMeasure& regular, TextMeasure& bold)
{
    ResultSheetLayout layout;
    layout.wrap = wrap;
    layout.labelHeight = bold.height();
    layout.valueHeight = regular.height();
    layout.lineHeight = std::max(layout.labelHeight, layout.valueHeight);
    layout.labelAscent = bold.ascent();
    layout.valueAscent = regular.ascent();
    // Only header labels decide where the colon stands. With labelWidth 100, a subject label 120
    // wide starts 20 left of the margin.
    for (const ResultLine& line : content.header)
        layout.labelWidth = std::max(layout.labelWidth, bold.width(line.label));
    layout.colonWidth = bold.width(QStringLiteral(":"));

    double y = 0;
    // Advances the shared y, so lines must be placed in the order they appear on the sheet.
    auto placeLine = [&](const ResultLine& text, Line& line) {
        line = {y, bold.width(text.label)};
        y += layout.lineHeight + LineGap;
    };
    for (int i = 0; i < ResultHeaderLineCount; ++i)
        placeLine(content.header[i], layout.header[i]);
    layout.headerRuleY = y;
    y += RuleAdvance;

    for (const ResultSubjectContent& block : content.subjects) {
        Subject subject;
        for (int i = 0; i < ResultSubjectLineCount; ++i)
            placeLine(block.lines[i], subject.lines[i]);
        // Every row starts with the legend column; a column that would end
        // too close to the right edge starts the next row, even when it is
        // too wide for any row.
        subject.rows.append(Row{y, {}});
        // The legend takes 0 to BoxSize in each row.
        double x = BoxSize;
        for (qsizetype i = 0; i < block.columns.size(); ++i) {
            // Half again the widest of the four texts.
            std::array<double, 4> widths{};
            for (int j = 0; j < 4; ++j)
                widths[j] = regular.width(block.columns[i].texts[j]);
            // Widths of 20, 60, 40 and 10 give a column of 90.
            const double width = ColumnFactor * *std::max_element(widths.begin(), widths.end());
            // Tested once per column: after a break it is placed without another test, so an
            // overwide column still gets a place.
            if (wrap.wraps(x + width)) {
                y += RowAdvance;
                subject.rows.append(Row{y, {}});
                x = BoxSize;
            }
            // The painter finds the texts through index i, which runs on across rows, and centres
            // them with the stored widths.
            subject.rows.last().columns.append({i, x, width, widths});
            x += width;
        }
        // Steps past the last row, which exists with its legend even when the subject has no
        // questions.
        y += RowAdvance;
        subject.ruleY = y;
        y += RuleAdvance;
        layout.subjects.append(std::move(subject));
    }
    layout.height = y;
    // Moved only now, because the loops above read from it; columns hold indexes, not references,
    // so the move leaves them valid.
    layout.content = std::move(content);
    return layout;
}
