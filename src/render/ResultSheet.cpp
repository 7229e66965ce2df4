#include "ResultSheet.h"

#include "Errors.h"
#include "ExamTree.h"
#include "FMXModeHandlers.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>

namespace {

using Layout = TResultSheetLayout;

constexpr double SheetTop = 40;   // the first line of a painted sheet, and of every new page
constexpr double MeasureTop = 10; // the first line when the sheet is measured
constexpr int FontSize = 24;
constexpr int HoveredFontSize = 28;
constexpr int PressedFontSize = 20;
constexpr int LegendPictureSize = 32;
constexpr int LegendCount = 4;

// The project that ClickedResultDocument belongs to.
const TExamTreeBase* clickedProject = nullptr;

void setClicked(TExamDocument* document, const TExamTreeBase* project)
{
    ClickedResultDocument = document;
    clickedProject = project;
}

QColor resultColour(QChar result)
{
    if (result == QLatin1Char('+'))
        return QColor::fromRgba(0xFF0000FF);
    if (result == QLatin1Char('-'))
        return QColor::fromRgba(0xFFFF0000);
    return QColor::fromRgba(claBlack);
}

// Fonts measure alike on devices of one type and resolution.
struct TDeviceKey
{
    int Type = 0;
    int DpiX = 0;
    int DpiY = 0;
    bool operator==(const TDeviceKey&) const = default;
};

TDeviceKey deviceKey(const QPaintDevice& device)
{
    return {device.devType(), device.logicalDpiX(), device.logicalDpiY()};
}

QRectF columnRect(const QPointF& origin, const Layout::Row& row, const Layout::Column& column)
{
    return {origin.x() + column.Left, origin.y() + row.Top, column.Width, Layout::RowHeight};
}

// Left <= X < Right and Top <= Y < Bottom.
bool containsPointer(const QRectF& rect, const QPointF& point)
{
    return rect.left() <= point.x() && point.x() < rect.right() && rect.top() <= point.y() &&
           point.y() < rect.bottom();
}

// Pens of one unit reach half a pixel past a rectangle's edges.
QRectF withFrame(const QRectF& rect)
{
    return rect.adjusted(-1, -1, 1, 1);
}

// Where the sheet continues. On a printer, a line or a row of columns that
// would come too close to the bottom of the page starts a new page, and the
// rest of the sheet moves up with it.
class TPageFlow
{
public:
    TPageFlow(QPainter& painter, bool printing, const QRectF& page, double scaleY)
        : fPages(printing ? dynamic_cast<QPagedPaintDevice*>(painter.device()) : nullptr),
          fPrinting(printing), fPageTop(page.top()), fPageBottom(page.bottom()), fScaleY(scaleY),
          fShift(page.top() + SheetTop)
    {}

    // A layout position on the current page.
    double At(double y) const { return y + fShift; }

    // A line keeps room below it for a row of columns.
    void BeforeLine(double y, double height)
    {
        if (fPrinting && fPageBottom < (At(y) + height + Layout::RowAdvance) * fScaleY)
            NewPage(y);
    }
    // Measured from where the row itself would stand.
    void BeforeRow(double top)
    {
        if (fPrinting && fPageBottom < (At(top) + Layout::RowHeight) * fScaleY)
            NewPage(top);
    }

private:
    void NewPage(double y)
    {
        fShift = fPageTop + SheetTop - y;
        if (fPages)
            fPages->newPage();
    }

    QPagedPaintDevice* fPages;
    bool fPrinting;
    double fPageTop;
    double fPageBottom;
    double fScaleY;
    double fShift;
};

// The font of a question column: the sheet's, or a larger or smaller one
// for the column under the pointer, which is measured when it is painted.
struct TColumnFont
{
    explicit TColumnFont(const Layout& layout)
        : Font(ResultFont(FontSize, false)), Height(layout.ValueHeight), Ascent(layout.ValueAscent)
    {}
    TColumnFont(int size, const QPaintDevice& device) : Font(ResultFont(size, false))
    {
        Metrics.emplace(Font, &device);
        Height = Metrics->height();
        Ascent = Metrics->ascent();
    }

    QFont Font;
    std::optional<QFontMetricsF> Metrics;
    double Height;
    double Ascent;
};

// Four boxes, top to bottom: name, key, examinee answer, result mark, each
// text centred in the result's colour.
void paintColumn(TSurfaceCanvas& canvas, const QRectF& rect, const TResultColumnContent& content,
                 const std::array<double, 4>& widths, const TColumnFont& font)
{
    QPainter& painter = canvas.Painter();
    const QPen textPen(resultColour(content.Result));
    painter.setFont(font.Font);
    for (int j = 0; j < LegendCount; ++j) {
        const QRectF box(rect.left(), rect.top() + Layout::BoxSize * j, rect.width(),
                         Layout::BoxSize);
        const QString& text = content.Texts[j];
        const double width = font.Metrics ? font.Metrics->horizontalAdvance(text) : widths[j];
        painter.setPen(textPen);
        painter.drawText(QPointF(box.left() + (box.width() - width) / 2,
                                 box.top() + (box.height() - font.Height) / 2 + font.Ascent),
                         text);
        canvas.DrawRect(box, 1.0f);
    }
}

enum class TPaintKind
{
    Screen,     // interactive: hovered and pressed columns
    Picture,    // a canvas or a picture, not printing
    Printer,    // printing, state saved around the sheet
    PrinterAll, // printing into a job of the caller, state left as it is
};

using TLayoutPtr = std::shared_ptr<const TResultSheetLayout>;

// What result sheets keep between paints: recent layouts, text widths per
// kind of device, the picture buffer of exports and where the last screen
// paint put its sheet (for the hover and press areas).
class TResultSheets
{
public:
    TResultSheets()
    {
        AddProjectReleaseHandler([this](const TExamTreeBase& project) { Forget(project); });
    }

    TLayoutPtr LayoutFor(const TExamTreeBase& project, const QPaintDevice& device,
                         const QRectF& area, double scaleX);
    QImage& PictureBuffer(int width, int height);

    void RememberScreen(TLayoutPtr layout, const QPointF& origin)
    {
        fScreenLayout = std::move(layout);
        fScreenOrigin = origin;
    }
    bool ScreenKnown() const { return bool(fScreenLayout); }
    // The column under ResultPointer on screen, with its frame; empty when none.
    QRectF HotColumnArea() const;

private:
    struct TCacheEntry
    {
        const TExamTreeBase* Project = nullptr;
        TDeviceKey Device;
        TLayoutPtr Layout;
    };
    struct TFontMeasures
    {
        explicit TFontMeasures(const QPaintDevice& device)
            : Key(deviceKey(device)), Regular(ResultFont(FontSize, false), &device),
              Bold(ResultFont(FontSize, true), &device)
        {}
        TDeviceKey Key;
        TTextMeasure Regular;
        TTextMeasure Bold;
    };

    // The cache and the clicked question may point into a project only while
    // it holds its questions.
    void Forget(const TExamTreeBase& project)
    {
        if (clickedProject == &project)
            setClicked(nullptr, nullptr);
        std::erase_if(fCache, [&](const TCacheEntry& entry) { return entry.Project == &project; });
        fScreenLayout.reset();
    }

    std::vector<TCacheEntry> fCache; // most recently used first
    std::vector<std::unique_ptr<TFontMeasures>> fMeasures;
    TLayoutPtr fScreenLayout;
    QPointF fScreenOrigin;
    std::unique_ptr<uchar[]> fPictureBytes;
    qsizetype fPictureCapacity = 0;
    QImage fPicture;
};

TResultSheets& sheets()
{
    // Never destroyed: projects may still be freed while the program ends.
    static TResultSheets* const instance = new TResultSheets;
    return *instance;
}

TLayoutPtr TResultSheets::LayoutFor(const TExamTreeBase& project, const QPaintDevice& device,
                                    const QRectF& area, double scaleX)
{
    const TDeviceKey key = deviceKey(device);
    const TResultWrap wrap{area.left(), area.width(), scaleX};
    TResultSheetContent content = TResultSheetContent::Read(project);

    const auto found = std::find_if(fCache.begin(), fCache.end(), [&](const TCacheEntry& entry) {
        return entry.Project == &project && entry.Device == key && entry.Layout->Wrap == wrap &&
               entry.Layout->Content == content;
    });
    if (found != fCache.end()) {
        std::rotate(fCache.begin(), found, found + 1);
        return fCache.front().Layout;
    }

    auto measures = std::find_if(fMeasures.begin(), fMeasures.end(),
                                 [&](const auto& set) { return set->Key == key; });
    if (measures == fMeasures.end()) {
        fMeasures.push_back(std::make_unique<TFontMeasures>(device));
        measures = fMeasures.end() - 1;
    }
    // A few entries: the screen, a picture and a printer take turns.
    constexpr size_t CacheSize = 4;
    if (fCache.size() == CacheSize)
        fCache.pop_back();
    fCache.insert(fCache.begin(),
                  {&project, key,
                   std::make_shared<const TResultSheetLayout>(TResultSheetLayout::Build(
                       std::move(content), wrap, (*measures)->Regular, (*measures)->Bold))});
    return fCache.front().Layout;
}

QImage& TResultSheets::PictureBuffer(int width, int height)
{
    // One buffer serves every exported sheet of a report; it grows to the
    // largest picture and is painted over in place.
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    if (width <= 0 || height <= 0 || bytesPerLine > std::numeric_limits<int>::max() ||
        height > std::numeric_limits<qsizetype>::max() / bytesPerLine) {
        fPicture = QImage();
        return fPicture;
    }
    const qsizetype size = bytesPerLine * height;
    if (size > fPictureCapacity) {
        fPicture = QImage();
        fPictureBytes.reset(new (std::nothrow) uchar[size_t(size)]);
        fPictureCapacity = fPictureBytes ? size : 0;
        if (!fPictureBytes)
            return fPicture;
    }
    fPicture = QImage(fPictureBytes.get(), width, height, bytesPerLine, QImage::Format_RGB32);
    return fPicture;
}

QRectF TResultSheets::HotColumnArea() const
{
    if (!fScreenLayout)
        return {};
    for (const Layout::Subject& subject : fScreenLayout->Subjects)
        for (const Layout::Row& row : subject.Rows)
            for (const Layout::Column& column : row.Columns) {
                const QRectF rect = columnRect(fScreenOrigin, row, column);
                if (containsPointer(rect, ResultPointer))
                    return withFrame(rect);
            }
    return {};
}

void paintSheet(TFMXForm& form, TSurfaceCanvas& canvas, const TResultSheetLayout& L,
                TPaintKind kind, const QRectF& area, const QRectF& updateArea)
{
    const bool printing = kind == TPaintKind::Printer || kind == TPaintKind::PrinterAll;
    const bool interactive = kind == TPaintKind::Screen;
    QPainter& painter = canvas.Painter();
    const QPaintDevice& device = *painter.device();
    const TExamTreeBase* project = form.PaintObject().As<TExamTreeBase>();
    const double x0 = area.left() + Layout::Margin;
    const double ruleEnd = area.width() - x0;
    TPageFlow flow(painter, printing, area, form.DrawScaleCoefY());
    const auto visible = [&](const QRectF& part) {
        return updateArea.isEmpty() || updateArea.intersects(part);
    };
    // Lines and rules run across the sheet, labels reaching out to the left.
    const auto visibleBand = [&](double top, double height) {
        return updateArea.isEmpty() ||
               (top < updateArea.bottom() && updateArea.top() < top + height);
    };

    canvas.Clear(claWhite);
    canvas.StrokeColor = claBlack;
    const QFont regular = ResultFont(FontSize, false);
    const QFont bold = ResultFont(FontSize, true);
    const QPen black(QColor::fromRgba(claBlack));
    const TColumnFont normalFont(L);

    const auto paintLine = [&](const TResultLine& text, const Layout::Line& line) {
        flow.BeforeLine(line.Top, L.LineHeight);
        const double y = flow.At(line.Top);
        if (!visibleBand(y, L.LineHeight))
            return;
        painter.setPen(black);
        painter.setFont(bold);
        // Labels stand right-aligned against the colon; a wider subject label
        // reaches out to the left.
        painter.drawText(QPointF(x0 + L.LabelWidth - line.LabelWidth, y + L.LabelAscent),
                         text.Label);
        painter.drawText(QPointF(x0 + L.LabelWidth + Layout::Margin, y + L.LabelAscent),
                         QStringLiteral(":"));
        painter.setFont(regular);
        painter.drawText(
            QPointF(x0 + L.LabelWidth + L.ColonWidth + 2 * Layout::Margin, y + L.ValueAscent),
            text.Value);
    };
    const auto paintRule = [&](double layoutY, float thickness) {
        const double y = flow.At(layoutY);
        if (!visibleBand(y - thickness, 2 * thickness))
            return;
        canvas.StrokeThickness = thickness;
        canvas.DrawLine(QPointF(x0, y), QPointF(ruleEnd, y), 1.0f);
    };

    for (int i = 0; i < ResultHeaderLineCount; ++i)
        paintLine(L.Content.Header[i], L.Header[i]);
    paintRule(L.HeaderRuleY, 2.0f);

    for (qsizetype s = 0; s < L.Subjects.size(); ++s) {
        const Layout::Subject& subject = L.Subjects[s];
        const TResultSubjectContent& block = L.Content.Subjects[s];
        for (int i = 0; i < ResultSubjectLineCount; ++i)
            paintLine(block.Lines[i], subject.Lines[i]);

        for (const Layout::Row& row : subject.Rows) {
            flow.BeforeRow(row.Top);
            const double top = flow.At(row.Top);
            const QPointF rowOrigin(x0, top - row.Top);
            canvas.StrokeThickness = 1.0f;
            if (visible(withFrame({x0, top, Layout::BoxSize, Layout::RowHeight}))) {
                for (int j = 0; j < LegendCount; ++j) {
                    const double boxTop = top + Layout::BoxSize * j;
                    const QImage& picture = form.LegendImage(j);
                    canvas.DrawBitmap(
                        picture, QRectF(picture.rect()),
                        QRectF(x0 + 2, boxTop + 2, LegendPictureSize, LegendPictureSize), 1.0f,
                        false);
                    canvas.DrawRect(QRectF(x0, boxTop, Layout::BoxSize, Layout::BoxSize), 1.0f);
                }
            }
            for (const Layout::Column& column : row.Columns) {
                const TResultColumnContent& content = block.Columns[column.Index];
                const QRectF rect = columnRect(rowOrigin, row, column);
                std::optional<TColumnFont> raised;
                if (interactive && containsPointer(rect, ResultPointer)) {
                    setClicked(content.Document, project);
                    raised.emplace(ResultPressPending ? PressedFontSize : HoveredFontSize, device);
                }
                if (visible(withFrame(rect)))
                    paintColumn(canvas, rect, content, column.TextWidths,
                                raised ? *raised : normalFont);
            }
        }
        paintRule(subject.RuleY, 1.0f);
    }
}

// The one painter behind the screen, the canvas, the picture and the printer.
void paintResult(TFMXForm& form, TSurfaceCanvas& canvas, TPaintKind kind, const QRectF& area,
                 const QRectF& updateArea = {})
{
    // The draw scale is 1.0 again after every sheet, also when painting fails.
    struct TScaleReset
    {
        TFMXForm& Form;
        ~TScaleReset()
        {
            Form.SetDrawScaleCoefX(1.0f);
            Form.SetDrawScaleCoefY(1.0f);
        }
    } scaleReset{form};

    QPainter& painter = canvas.Painter();
    if ((kind == TPaintKind::Printer || kind == TPaintKind::PrinterAll) && painter.isActive()) {
        // The sheet keeps the surface's proportions across the page.
        const float scale = float(painter.device()->width()) / float(form.width());
        form.SetDrawScaleCoefX(scale);
        form.SetDrawScaleCoefY(scale);
    }
    const TCanvasScene scene(canvas, kind != TPaintKind::PrinterAll);
    if (!scene)
        return;
    const TExamTreeBase* project = form.PaintObject().As<TExamTreeBase>();
    if (!project) {
        canvas.Clear(claWhite);
        return;
    }
    form.ApplyDrawScale(canvas);
    TLayoutPtr layout =
        sheets().LayoutFor(*project, *painter.device(), area, form.DrawScaleCoefX());
    paintSheet(form, canvas, *layout, kind, area, updateArea);
    if (kind == TPaintKind::Screen)
        sheets().RememberScreen(std::move(layout),
                                {area.left() + Layout::Margin, area.top() + SheetTop});
}

// Only the column left and the column entered change; before the first
// screen paint nothing is known, and all of the surface is painted.
void repaintHotColumns(TFMXForm& form, const QRectF& previousArea)
{
    if (!sheets().ScreenKnown()) {
        form.repaint();
        return;
    }
    const QRectF area = previousArea.united(sheets().HotColumnArea());
    if (!area.isEmpty())
        form.repaint(area.toAlignedRect());
}

class TResultMode : public TFMXModeHandler
{
public:
    void Paint(TFMXForm& Form, TSurfaceCanvas& Canvas, const QRectF& ARect) const override
    {
        paintResult(Form, Canvas, TPaintKind::Screen, ARect, Form.PaintUpdateArea());
    }

    void MouseDown(TFMXForm& Form, float X, float Y, TShiftState) const override
    {
        const QRectF previous = sheets().HotColumnArea();
        setClicked(nullptr, nullptr);
        ResultPointer = QPointF(X, Y);
        ResultPressPending = true;
        // Painted now, so that the pressed question is known even when the
        // release comes before the next paint would.
        repaintHotColumns(Form, previous);
    }

    void MouseMove(TFMXForm& Form, float X, float Y, TShiftState) const override
    {
        const QRectF previous = sheets().HotColumnArea();
        ResultPointer = QPointF(X, Y);
        ResultPressPending = false;
        repaintHotColumns(Form, previous);
    }

    void MouseUp(TFMXForm& Form, float, float, TShiftState) const override
    {
        ResultPressPending = false;
        repaintHotColumns(Form, sheets().HotColumnArea());
        if (ClickedResultDocument && FMXMainWindowCalls.ShowDocument)
            FMXMainWindowCalls.ShowDocument(ClickedResultDocument);
    }
};

} // namespace

const TFMXModeHandler& ResultModeHandler()
{
    static const TResultMode handler;
    return handler;
}

// --- the surface's result methods ----------------------------------------------

void TFMXForm::PaintResultOnTheCanvas(QPainter& Canvas, const QRectF& ARect)
{
    TSurfaceCanvas canvas(Canvas);
    paintResult(*this, canvas, TPaintKind::Picture, ARect);
}

void TFMXForm::PaintResultOnThePrinter(QPagedPaintDevice& Printer, const QRectF& ARect)
{
    QPainter painter;
    painter.begin(&Printer); // starts the print job
    {
        TSurfaceCanvas canvas(painter);
        paintResult(*this, canvas, TPaintKind::Printer, ARect);
    }
    if (painter.isActive())
        painter.end(); // ends it
}

void TFMXForm::PaintResultOnThePrinterAll(QPainter& Canvas, const QRectF& ARect)
{
    TSurfaceCanvas canvas(Canvas);
    paintResult(*this, canvas, TPaintKind::PrinterAll, ARect);
}

float TFMXForm::GetResultHeight(const QPaintDevice& Canvas, const QRectF& ARect)
{
    const TExamTreeBase* project = fPaintObject.As<TExamTreeBase>();
    if (!project || Canvas.width() <= 0 || Canvas.height() <= 0)
        return 0;
    const TLayoutPtr layout = sheets().LayoutFor(*project, Canvas, ARect, fDrawScaleCoefX);
    const double scale = ScreenScale();
    return float((ARect.top() + MeasureTop + layout->Height) * scale * scale);
}

void TFMXForm::ExportResultImage(const QString& FileName, float ImageWidth, bool IsPNG, int Quality)
{
    // Measured with the fonts of a picture, as it is painted on one.
    static const QImage measuringPicture(1, 1, QImage::Format_RGB32);
    const int height =
        int(std::nearbyint(GetResultHeight(measuringPicture, QRectF(0, 0, ImageWidth, 0))));
    QImage& picture = sheets().PictureBuffer(int(std::nearbyint(ImageWidth)), height);
    if (!picture.isNull()) {
        QPainter painter(&picture);
        TSurfaceCanvas canvas(painter);
        paintResult(*this, canvas, TPaintKind::Picture, QRectF(0, 0, ImageWidth, height));
    }

    const QString path = FileName + (IsPNG ? QStringLiteral(".png") : QStringLiteral(".jpg"));
    QByteArray encoded;
    if (!IsPNG) {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        writer.setQuality(Quality);
        if (!writer.write(picture))
            throw Exception(QStringLiteral("Error saving Bitmap to jpg"));
    }
    // The file appears whole or not at all.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2")
                             .arg(QDir::toNativeSeparators(path), file.errorString()));
    bool written;
    QString error;
    if (IsPNG) {
        QImageWriter writer(&file, "png");
        written = writer.write(picture);
        error = writer.errorString();
    } else {
        written = file.write(encoded) == encoded.size();
        error = file.errorString();
    }
    if (written && !file.commit()) {
        written = false;
        error = file.errorString();
    }
    if (!written)
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2")
                             .arg(QDir::toNativeSeparators(path), error));
}
