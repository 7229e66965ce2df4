#include "ResultSheetLayout.h"

#include "ExamTree.h"
#include "MessageTable.h"
#include "ResultTranslate.h"
#include "UnitTessarinUtils.h"

#include <algorithm>

namespace {

QString fixed2(double value)
{
    return FormatText(u"%.2f", {value});
}

} // namespace

TResultSheetContent TResultSheetContent::Read(const TExamTreeBase& Project)
{
    QList<TResultTally> subjectTallies;
    const TResultTally total = Project.Tally(&subjectTallies);
    const TResultHeader& heading = Project.ResultHeader;

    TResultSheetContent content;
    content.Header = {{
        {ResultLabel(rl::Exam), Project.Name()},
        {ResultLabel(rl::Organizer), heading.Organizer},
        {ResultLabel(rl::NumberOfSubjects), QString::number(total.PredmetCount)},
        {ResultLabel(rl::NumberOfQuestions), QString::number(total.DocumentCount)},
        {ResultLabel(rl::Examinee), heading.Examiner},
        {ResultLabel(rl::Start), DateTimeToStr(heading.StartDateTime)},
        {ResultLabel(rl::End), DateTimeToStr(heading.FinishDateTime)},
        {ResultLabel(rl::Correct), QString::number(total.CorrectCount)},
        {ResultLabel(rl::Incorrect), QString::number(total.InCorrectCount)},
        {ResultLabel(rl::Unanswered), QString::number(total.UnansweredCount)},
        {ResultLabel(rl::Score), fixed2(total.Score)},
    }};

    // Tally lists one entry per child container, in the order of Nodes.
    qsizetype index = 0;
    for (const auto& node : Project.Nodes) {
        const TExamContainer* subject = node->AsContainer();
        if (!subject)
            continue;
        const TResultTally& tally = subjectTallies.at(index++);
        TResultSubjectContent block;
        block.Lines = {{
            {FormatText(u"%s %d", {ResultLabel(rl::Subject), index}), subject->Name()},
            {ResultLabel(rl::NumberOfQuestions), QString::number(tally.DocumentCount)},
            {ResultLabel(rl::Correct), QString::number(tally.CorrectCount)},
            {ResultLabel(rl::Incorrect), QString::number(tally.InCorrectCount)},
            {ResultLabel(rl::Unanswered), QString::number(tally.UnansweredCount)},
            {ResultLabel(rl::Score), fixed2(tally.Score)},
        }};
        for (const auto& child : subject->Nodes) {
            TExamDocument* question = child->AsDocument();
            if (!question)
                continue;
            const QChar result = question->QResult();
            block.Columns.append({question,
                                  {question->Name(), question->CompactTrueAnswer(),
                                   question->CompactExaminerAnswer(), QString(result)},
                                  result});
        }
        content.Subjects.append(std::move(block));
    }
    return content;
}

// --- TTextMeasure ------------------------------------------------------------

TTextMeasure::TTextMeasure(const QFont& font, const QPaintDevice* device) : fMetrics(font, device)
{}

double TTextMeasure::Width(const QString& text)
{
    // Names, answers and numbers repeat from sheet to sheet; examinee names
    // and dates do not, so the memory is bounded.
    constexpr qsizetype Limit = 8192;
    if (auto found = fWidths.constFind(text); found != fWidths.cend())
        return *found;
    if (fWidths.size() >= Limit)
        fWidths.clear();
    const double width = fMetrics.horizontalAdvance(text);
    fWidths.insert(text, width);
    return width;
}

QFont ResultFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    // Unhinted outlines measure alike on a screen, a picture and a printer,
    // so a sheet wraps the same wherever it is painted.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// --- TResultSheetLayout --------------------------------------------------------

bool TResultWrap::Wraps(double columnRight) const
{
    const double margin = TResultSheetLayout::Margin;
    return Width < (Left + margin + columnRight + margin) * ScaleX;
}

TResultSheetLayout TResultSheetLayout::Build(TResultSheetContent content, const TResultWrap& wrap,
                                             TTextMeasure& regular, TTextMeasure& bold)
{
    TResultSheetLayout layout;
    layout.Wrap = wrap;
    layout.LabelHeight = bold.Height();
    layout.ValueHeight = regular.Height();
    layout.LineHeight = std::max(layout.LabelHeight, layout.ValueHeight);
    layout.LabelAscent = bold.Ascent();
    layout.ValueAscent = regular.Ascent();
    for (const TResultLine& line : content.Header)
        layout.LabelWidth = std::max(layout.LabelWidth, bold.Width(line.Label));
    layout.ColonWidth = bold.Width(QStringLiteral(":"));

    double y = 0;
    auto placeLine = [&](const TResultLine& text, Line& line) {
        line = {y, bold.Width(text.Label)};
        y += layout.LineHeight + LineGap;
    };
    for (int i = 0; i < ResultHeaderLineCount; ++i)
        placeLine(content.Header[i], layout.Header[i]);
    layout.HeaderRuleY = y;
    y += RuleAdvance;

    for (const TResultSubjectContent& block : content.Subjects) {
        Subject subject;
        for (int i = 0; i < ResultSubjectLineCount; ++i)
            placeLine(block.Lines[i], subject.Lines[i]);
        // Every row starts with the legend column; a column that would end
        // too close to the right edge starts the next row, even when it is
        // too wide for any row.
        subject.Rows.append(Row{y, {}});
        double x = BoxSize;
        for (qsizetype i = 0; i < block.Columns.size(); ++i) {
            // Half again the widest of the four texts.
            std::array<double, 4> widths{};
            for (int j = 0; j < 4; ++j)
                widths[j] = regular.Width(block.Columns[i].Texts[j]);
            const double width = ColumnFactor * *std::max_element(widths.begin(), widths.end());
            if (wrap.Wraps(x + width)) {
                y += RowAdvance;
                subject.Rows.append(Row{y, {}});
                x = BoxSize;
            }
            subject.Rows.last().Columns.append({i, x, width, widths});
            x += width;
        }
        y += RowAdvance;
        subject.RuleY = y;
        y += RuleAdvance;
        layout.Subjects.append(std::move(subject));
    }
    layout.Height = y;
    layout.Content = std::move(content);
    return layout;
}
