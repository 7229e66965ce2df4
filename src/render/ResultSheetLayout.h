#pragma once

#include <QChar>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QString>
#include <array>

class QPaintDevice;
class TExamDocument;
class TExamTreeBase;

// A result sheet in two steps: what it shows (read from a scored project)
// and where everything stands (measured with the fonts of one kind of
// device). Painting, measuring and hit-testing all read the same layout.

// One "label : value" line of the heading or of a subject's block.
struct TResultLine
{
    QString Label;
    QString Value;
    bool operator==(const TResultLine&) const = default;
};

// A question column: its name, answer key, the examinee's answer and the
// result mark, top to bottom.
struct TResultColumnContent
{
    TExamDocument* Document = nullptr;
    std::array<QString, 4> Texts;
    QChar Result;
    bool operator==(const TResultColumnContent&) const = default;
};

constexpr int ResultHeaderLineCount = 11;
constexpr int ResultSubjectLineCount = 6;

struct TResultSubjectContent
{
    std::array<TResultLine, ResultSubjectLineCount> Lines;
    QList<TResultColumnContent> Columns;
    bool operator==(const TResultSubjectContent&) const = default;
};

// Everything a sheet shows, labels in ResultLanguageIndex.
struct TResultSheetContent
{
    std::array<TResultLine, ResultHeaderLineCount> Header;
    QList<TResultSubjectContent> Subjects;
    bool operator==(const TResultSheetContent&) const = default;

    static TResultSheetContent Read(const TExamTreeBase& Project);
};

// Widths of texts in one font on one kind of device, remembered: the same
// question names and answer letters come back on every sheet of a report.
class TTextMeasure
{
public:
    TTextMeasure(const QFont& font, const QPaintDevice* device);
    double Width(const QString& text);
    double Height() const { return fMetrics.height(); }
    double Ascent() const { return fMetrics.ascent(); }

private:
    QFontMetricsF fMetrics;
    QHash<QString, double> fWidths;
};

// The sheet's font in a size and weight.
QFont ResultFont(int pixelSize, bool bold);

// The geometry of the sheet in surface units. Vertical positions count from
// the sheet's first line (the caller places it), horizontal ones from the
// left margin; the wrap rule decides where a row of question columns ends.
struct TResultWrap
{
    double Left = 0;  // left edge of the sheet's rectangle
    double Width = 0; // width of the sheet's rectangle, in device units
    double ScaleX = 1;
    // Whether a column ending at columnRight (from the margin) needs a new row.
    bool Wraps(double columnRight) const;
    bool operator==(const TResultWrap&) const = default;
};

struct TResultSheetLayout
{
    static constexpr double Margin = 10;      // left margin and gaps around the colon
    static constexpr double LineGap = 10;     // below every line of text
    static constexpr double RuleAdvance = 34; // below a rule
    static constexpr double BoxSize = 36;     // a legend box and a column box are this tall
    static constexpr double RowHeight = 144;  // four boxes
    static constexpr double RowAdvance = 154; // a row and its gap
    static constexpr double ColumnFactor = 1.5;

    struct Line
    {
        double Top = 0;
        double LabelWidth = 0;
    };
    struct Column
    {
        qsizetype Index = 0; // into the subject's Columns
        double Left = 0;
        double Width = 0;
        std::array<double, 4> TextWidths{};
    };
    struct Row
    {
        double Top = 0;
        QList<Column> Columns;
    };
    struct Subject
    {
        std::array<Line, ResultSubjectLineCount> Lines;
        QList<Row> Rows;
        double RuleY = 0;
    };

    TResultSheetContent Content;
    TResultWrap Wrap;
    double LabelHeight = 0; // bold
    double ValueHeight = 0; // regular
    double LineHeight = 0;  // the larger one
    double LabelAscent = 0;
    double ValueAscent = 0;
    double LabelWidth = 0; // the widest heading label
    double ColonWidth = 0;
    std::array<Line, ResultHeaderLineCount> Header;
    double HeaderRuleY = 0;
    QList<Subject> Subjects;
    double Height = 0; // from the first line to below the last rule

    static TResultSheetLayout Build(TResultSheetContent content, const TResultWrap& wrap,
                                    TTextMeasure& regular, TTextMeasure& bold);
};
