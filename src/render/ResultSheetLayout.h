#pragma once

#include <QChar>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QString>
#include <array>

class QPaintDevice;
class Question;
class ExamProject;

// A result sheet in two steps: what it shows (read from a scored project)
// and where everything stands (measured with the fonts of one kind of
// device). Painting, measuring and hit-testing all read the same layout.

// One "label : value" line of the heading or of a subject's block.
struct ResultLine
{
    QString label;
    QString value;
    bool operator==(const ResultLine&) const = default;
};

// A question column: its name, answer key, the examinee's answer and the
// result mark, top to bottom.
struct ResultColumnContent
{
    Question* document = nullptr;
    std::array<QString, 4> texts;
    QChar result;
    bool operator==(const ResultColumnContent&) const = default;
};

constexpr int ResultHeaderLineCount = 11;
constexpr int ResultSubjectLineCount = 6;

struct ResultSubjectContent
{
    std::array<ResultLine, ResultSubjectLineCount> lines;
    QList<ResultColumnContent> columns;
    bool operator==(const ResultSubjectContent&) const = default;
};

// Everything a sheet shows, labels in resultLanguageIndex.
struct ResultSheetContent
{
    std::array<ResultLine, ResultHeaderLineCount> header;
    QList<ResultSubjectContent> subjects;
    bool operator==(const ResultSheetContent&) const = default;

    static ResultSheetContent read(const ExamProject& project);
};

// Widths of texts in one font on one kind of device, remembered: the same
// question names and answer letters come back on every sheet of a report.
class TextMeasure
{
public:
    TextMeasure(const QFont& font, const QPaintDevice* device);
    double width(const QString& text);
    double height() const { return m_metrics.height(); }
    double ascent() const { return m_metrics.ascent(); }

private:
    QFontMetricsF m_metrics;
    QHash<QString, double> m_widths;
};

// The sheet's font in a size and weight.
QFont resultFont(int pixelSize, bool bold);

// The geometry of the sheet in surface units. Vertical positions count from
// the sheet's first line (the caller places it), horizontal ones from the
// left margin; the wrap rule decides where a row of question columns ends.
struct ResultWrap
{
    double left = 0;  // left edge of the sheet's rectangle
    double width = 0; // width of the sheet's rectangle, in device units
    double scaleX = 1;
    // Whether a column ending at columnRight (from the margin) needs a new row.
    bool wraps(double columnRight) const;
    bool operator==(const ResultWrap&) const = default;
};

struct ResultSheetLayout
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
        double top = 0;
        double labelWidth = 0;
    };
    struct Column
    {
        qsizetype index = 0; // into the subject's Columns
        double left = 0;
        double width = 0;
        std::array<double, 4> textWidths{};
    };
    struct Row
    {
        double top = 0;
        QList<Column> columns;
    };
    struct Subject
    {
        std::array<Line, ResultSubjectLineCount> lines;
        QList<Row> rows;
        double ruleY = 0;
    };

    ResultSheetContent content;
    ResultWrap wrap;
    double labelHeight = 0; // bold
    double valueHeight = 0; // regular
    double lineHeight = 0;  // the larger one
    double labelAscent = 0;
    double valueAscent = 0;
    double labelWidth = 0; // the widest heading label
    double colonWidth = 0;
    std::array<Line, ResultHeaderLineCount> header;
    double headerRuleY = 0;
    QList<Subject> subjects;
    double height = 0; // from the first line to below the last rule

    static ResultSheetLayout build(ResultSheetContent content, const ResultWrap& wrap,
                                   TextMeasure& regular, TextMeasure& bold);
};
