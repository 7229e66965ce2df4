#include "ResultSheet.h"

#include "AtomicSaveFile.h"
#include "Errors.h"
#include "ExamTree.h"
#include "FileSystem.h"
#include "SurfaceModeHandlers.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>

namespace {

using Layout = ResultSheetLayout;

constexpr double SheetTop = 40;   // the first line of a painted sheet, and of every new page
constexpr double MeasureTop = 10; // the first line when the sheet is measured
constexpr int FontSize = 24;
constexpr int HoveredFontSize = 28;
constexpr int PressedFontSize = 20;
constexpr int LegendPictureSize = 32;
constexpr int LegendCount = 4;

// The project that clickedResultQuestion belongs to.
const ExamProject* clickedProject = nullptr;

void setClicked(Question* document, const ExamProject* project)
{
    clickedResultQuestion = document;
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
struct DeviceKey
{
    int type = 0;
    int dpiX = 0;
    int dpiY = 0;
    bool operator==(const DeviceKey&) const = default;
};

DeviceKey deviceKey(const QPaintDevice& device)
{
    return {device.devType(), device.logicalDpiX(), device.logicalDpiY()};
}

QRectF columnRect(const QPointF& origin, const Layout::Row& row, const Layout::Column& column)
{
    return {origin.x() + column.left, origin.y() + row.top, column.width, Layout::RowHeight};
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
class PageFlow
{
public:
    PageFlow(QPainter& painter, bool printing, const QRectF& page, double scaleY)
        : m_pages(printing ? dynamic_cast<QPagedPaintDevice*>(painter.device()) : nullptr),
          m_printing(printing), m_pageTop(page.top()), m_pageBottom(page.bottom()),
          m_scaleY(scaleY), m_shift(page.top() + SheetTop)
    {}

    // A layout position on the current page.
    double at(double y) const { return y + m_shift; }

    // A line keeps room below it for a row of columns.
    void beforeLine(double y, double height)
    {
        if (m_printing && m_pageBottom < (at(y) + height + Layout::RowAdvance) * m_scaleY)
            newPage(y);
    }
    // Measured from where the row itself would stand.
    void beforeRow(double top)
    {
        if (m_printing && m_pageBottom < (at(top) + Layout::RowHeight) * m_scaleY)
            newPage(top);
    }

private:
    void newPage(double y)
    {
        m_shift = m_pageTop + SheetTop - y;
        if (m_pages)
            m_pages->newPage();
    }

    QPagedPaintDevice* m_pages;
    bool m_printing;
    double m_pageTop;
    double m_pageBottom;
    double m_scaleY;
    double m_shift;
};

// The font of a question column: the sheet's, or a larger or smaller one
// for the column under the pointer, which is measured when it is painted.
struct ColumnFont
{
    explicit ColumnFont(const Layout& layout)
        : font(resultFont(FontSize, false)), height(layout.valueHeight), ascent(layout.valueAscent)
    {}
    ColumnFont(int size, const QPaintDevice& device) : font(resultFont(size, false))
    {
        metrics.emplace(font, &device);
        height = metrics->height();
        ascent = metrics->ascent();
    }

    QFont font;
    std::optional<QFontMetricsF> metrics;
    double height;
    double ascent;
};

// Four boxes, top to bottom: name, key, examinee answer, result mark, each
// text centred in the result's colour.
void paintColumn(SurfaceCanvas& canvas, const QRectF& rect, const ResultColumnContent& content,
                 const std::array<double, 4>& widths, const ColumnFont& font)
{
    QPainter& painter = canvas.painter();
    const QPen textPen(resultColour(content.result));
    painter.setFont(font.font);
    for (int j = 0; j < LegendCount; ++j) {
        const QRectF box(rect.left(), rect.top() + Layout::BoxSize * j, rect.width(),
                         Layout::BoxSize);
        const QString& text = content.texts[j];
        const double width = font.metrics ? font.metrics->horizontalAdvance(text) : widths[j];
        painter.setPen(textPen);
        painter.drawText(QPointF(box.left() + (box.width() - width) / 2,
                                 box.top() + (box.height() - font.height) / 2 + font.ascent),
                         text);
        canvas.drawRect(box, 1.0f);
    }
}

enum class PaintKind
{
    Screen,     // interactive: hovered and pressed columns
    Picture,    // a canvas or a picture, not printing
    Printer,    // printing, state saved around the sheet
    PrinterAll, // printing into a job of the caller, state left as it is
};

using LayoutPtr = std::shared_ptr<const ResultSheetLayout>;

// What result sheets keep between paints: recent layouts, text widths per
// kind of device, the picture buffer of exports and where the last screen
// paint put its sheet (for the hover and press areas).
class ResultSheets
{
public:
    ResultSheets()
    {
        addProjectReleaseHandler([this](const ExamProject& project) { forget(project); });
    }

    LayoutPtr layoutFor(const ExamProject& project, const QPaintDevice& device, const QRectF& area,
                        double scaleX);
    QImage& pictureBuffer(int width, int height);

    void rememberScreen(LayoutPtr layout, const QPointF& origin)
    {
        m_screenLayout = std::move(layout);
        m_screenOrigin = origin;
    }
    bool screenKnown() const { return bool(m_screenLayout); }
    // The column under resultPointer on screen, with its frame; empty when none.
    QRectF hotColumnArea() const;

private:
    struct CacheEntry
    {
        const ExamProject* project = nullptr;
        DeviceKey device;
        LayoutPtr layout;
    };
    struct FontMeasures
    {
        explicit FontMeasures(const QPaintDevice& device)
            : key(deviceKey(device)), regular(resultFont(FontSize, false), &device),
              bold(resultFont(FontSize, true), &device)
        {}
        DeviceKey key;
        TextMeasure regular;
        TextMeasure bold;
    };

    // The cache and the clicked question may point into a project only while
    // it holds its questions.
    void forget(const ExamProject& project)
    {
        if (clickedProject == &project)
            setClicked(nullptr, nullptr);
        std::erase_if(m_cache, [&](const CacheEntry& entry) { return entry.project == &project; });
        m_screenLayout.reset();
    }

    std::vector<CacheEntry> m_cache; // most recently used first
    std::vector<std::unique_ptr<FontMeasures>> m_measures;
    LayoutPtr m_screenLayout;
    QPointF m_screenOrigin;
    std::unique_ptr<uchar[]> m_pictureBytes;
    qsizetype m_pictureCapacity = 0;
    QImage m_picture;
};

ResultSheets& sheets()
{
    // Never destroyed: projects may still be freed while the program ends.
    static ResultSheets* const instance = new ResultSheets;
    return *instance;
}

LayoutPtr ResultSheets::layoutFor(const ExamProject& project, const QPaintDevice& device,
                                  const QRectF& area, double scaleX)
{
    const DeviceKey key = deviceKey(device);
    const ResultWrap wrap{area.left(), area.width(), scaleX};
    ResultSheetContent content = ResultSheetContent::read(project);

    const auto found = std::find_if(m_cache.begin(), m_cache.end(), [&](const CacheEntry& entry) {
        return entry.project == &project && entry.device == key && entry.layout->wrap == wrap &&
               entry.layout->content == content;
    });
    if (found != m_cache.end()) {
        std::rotate(m_cache.begin(), found, found + 1);
        return m_cache.front().layout;
    }

    auto measures = std::find_if(m_measures.begin(), m_measures.end(),
                                 [&](const auto& set) { return set->key == key; });
    if (measures == m_measures.end()) {
        m_measures.push_back(std::make_unique<FontMeasures>(device));
        measures = m_measures.end() - 1;
    }
    // A few entries: the screen, a picture and a printer take turns.
    constexpr size_t cacheSize = 4;
    if (m_cache.size() == cacheSize)
        m_cache.pop_back();
    m_cache.insert(m_cache.begin(),
                   {&project, key,
                    std::make_shared<const ResultSheetLayout>(ResultSheetLayout::build(
                        std::move(content), wrap, (*measures)->regular, (*measures)->bold))});
    return m_cache.front().layout;
}

QImage& ResultSheets::pictureBuffer(int width, int height)
{
    // One buffer serves every exported sheet of a report; it grows to the
    // largest picture and is painted over in place.
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    if (width <= 0 || height <= 0 || bytesPerLine > std::numeric_limits<int>::max() ||
        height > std::numeric_limits<qsizetype>::max() / bytesPerLine) {
        m_picture = QImage();
        return m_picture;
    }
    const qsizetype size = bytesPerLine * height;
    if (size > m_pictureCapacity) {
        m_picture = QImage();
        m_pictureBytes.reset(new (std::nothrow) uchar[size_t(size)]);
        m_pictureCapacity = m_pictureBytes ? size : 0;
        if (!m_pictureBytes)
            return m_picture;
    }
    m_picture = QImage(m_pictureBytes.get(), width, height, bytesPerLine, QImage::Format_RGB32);
    return m_picture;
}

QRectF ResultSheets::hotColumnArea() const
{
    if (!m_screenLayout)
        return {};
    for (const Layout::Subject& subject : m_screenLayout->subjects)
        for (const Layout::Row& row : subject.rows)
            for (const Layout::Column& column : row.columns) {
                const QRectF rect = columnRect(m_screenOrigin, row, column);
                if (containsPointer(rect, resultPointer))
                    return withFrame(rect);
            }
    return {};
}

void paintSheet(DrawingSurface& form, SurfaceCanvas& canvas, const ResultSheetLayout& l,
                PaintKind kind, const QRectF& area, const QRectF& updateArea)
{
    const bool printing = kind == PaintKind::Printer || kind == PaintKind::PrinterAll;
    const bool interactive = kind == PaintKind::Screen;
    QPainter& painter = canvas.painter();
    const QPaintDevice& device = *painter.device();
    const ExamProject* project = form.paintObject().as<ExamProject>();
    const double x0 = area.left() + Layout::Margin;
    const double ruleEnd = area.width() - x0;
    PageFlow flow(painter, printing, area, form.drawScaleCoefY());
    const auto visible = [&](const QRectF& part) {
        return updateArea.isEmpty() || updateArea.intersects(part);
    };
    // Lines and rules run across the sheet, labels reaching out to the left.
    const auto visibleBand = [&](double top, double height) {
        return updateArea.isEmpty() ||
               (top < updateArea.bottom() && updateArea.top() < top + height);
    };

    canvas.clear(claWhite);
    canvas.strokeColor = claBlack;
    const QFont regular = resultFont(FontSize, false);
    const QFont bold = resultFont(FontSize, true);
    const QPen black(QColor::fromRgba(claBlack));
    const ColumnFont normalFont(l);

    const auto paintLine = [&](const ResultLine& text, const Layout::Line& line) {
        flow.beforeLine(line.top, l.lineHeight);
        const double y = flow.at(line.top);
        if (!visibleBand(y, l.lineHeight))
            return;
        painter.setPen(black);
        painter.setFont(bold);
        // Labels stand right-aligned against the colon; a wider subject label
        // reaches out to the left.
        painter.drawText(QPointF(x0 + l.labelWidth - line.labelWidth, y + l.labelAscent),
                         text.label);
        painter.drawText(QPointF(x0 + l.labelWidth + Layout::Margin, y + l.labelAscent),
                         QStringLiteral(":"));
        painter.setFont(regular);
        painter.drawText(
            QPointF(x0 + l.labelWidth + l.colonWidth + 2 * Layout::Margin, y + l.valueAscent),
            text.value);
    };
    const auto paintRule = [&](double layoutY, float thickness) {
        const double y = flow.at(layoutY);
        if (!visibleBand(y - thickness, 2 * thickness))
            return;
        canvas.strokeThickness = thickness;
        canvas.drawLine(QPointF(x0, y), QPointF(ruleEnd, y), 1.0f);
    };

    for (int i = 0; i < ResultHeaderLineCount; ++i)
        paintLine(l.content.header[i], l.header[i]);
    paintRule(l.headerRuleY, 2.0f);

    for (qsizetype s = 0; s < l.subjects.size(); ++s) {
        const Layout::Subject& subject = l.subjects[s];
        const ResultSubjectContent& block = l.content.subjects[s];
        for (int i = 0; i < ResultSubjectLineCount; ++i)
            paintLine(block.lines[i], subject.lines[i]);

        for (const Layout::Row& row : subject.rows) {
            flow.beforeRow(row.top);
            const double top = flow.at(row.top);
            const QPointF rowOrigin(x0, top - row.top);
            canvas.strokeThickness = 1.0f;
            if (visible(withFrame({x0, top, Layout::BoxSize, Layout::RowHeight}))) {
                for (int j = 0; j < LegendCount; ++j) {
                    const double boxTop = top + Layout::BoxSize * j;
                    const QImage& picture = form.legendImage(j);
                    canvas.drawBitmap(
                        picture, QRectF(picture.rect()),
                        QRectF(x0 + 2, boxTop + 2, LegendPictureSize, LegendPictureSize), 1.0f,
                        false);
                    canvas.drawRect(QRectF(x0, boxTop, Layout::BoxSize, Layout::BoxSize), 1.0f);
                }
            }
            for (const Layout::Column& column : row.columns) {
                const ResultColumnContent& content = block.columns[column.index];
                const QRectF rect = columnRect(rowOrigin, row, column);
                std::optional<ColumnFont> raised;
                if (interactive && containsPointer(rect, resultPointer)) {
                    setClicked(content.document, project);
                    raised.emplace(resultPressPending ? PressedFontSize : HoveredFontSize, device);
                }
                if (visible(withFrame(rect)))
                    paintColumn(canvas, rect, content, column.textWidths,
                                raised ? *raised : normalFont);
            }
        }
        paintRule(subject.ruleY, 1.0f);
    }
}

// The one painter behind the screen, the canvas, the picture and the printer.
void paintResult(DrawingSurface& form, SurfaceCanvas& canvas, PaintKind kind, const QRectF& area,
                 const QRectF& updateArea = {})
{
    // The draw scale is 1.0 again after every sheet, also when painting fails.
    struct ScaleReset
    {
        DrawingSurface& form;
        ~ScaleReset()
        {
            form.setDrawScaleCoefX(1.0f);
            form.setDrawScaleCoefY(1.0f);
        }
    } scaleReset{form};

    QPainter& painter = canvas.painter();
    if ((kind == PaintKind::Printer || kind == PaintKind::PrinterAll) && painter.isActive()) {
        // The sheet keeps the surface's proportions across the page.
        const float scale = float(painter.device()->width()) / float(form.width());
        form.setDrawScaleCoefX(scale);
        form.setDrawScaleCoefY(scale);
    }
    const CanvasScene scene(canvas, kind != PaintKind::PrinterAll);
    if (!scene)
        return;
    const ExamProject* project = form.paintObject().as<ExamProject>();
    if (!project) {
        canvas.clear(claWhite);
        return;
    }
    form.applyDrawScale(canvas);
    LayoutPtr layout = sheets().layoutFor(*project, *painter.device(), area, form.drawScaleCoefX());
    paintSheet(form, canvas, *layout, kind, area, updateArea);
    if (kind == PaintKind::Screen)
        sheets().rememberScreen(std::move(layout),
                                {area.left() + Layout::Margin, area.top() + SheetTop});
}

// Only the column left and the column entered change; before the first
// screen paint nothing is known, and all of the surface is painted.
void repaintHotColumns(DrawingSurface& form, const QRectF& previousArea)
{
    if (!sheets().screenKnown()) {
        form.repaint();
        return;
    }
    const QRectF area = previousArea.united(sheets().hotColumnArea());
    if (!area.isEmpty())
        form.repaint(area.toAlignedRect());
}

class ResultMode : public SurfaceModeHandler
{
public:
    void paint(DrawingSurface& form, SurfaceCanvas& canvas, const QRectF& rect) const override
    {
        paintResult(form, canvas, PaintKind::Screen, rect, form.paintUpdateArea());
    }

    void mouseDown(DrawingSurface& form, float x, float y, ShiftState) const override
    {
        const QRectF previous = sheets().hotColumnArea();
        setClicked(nullptr, nullptr);
        resultPointer = QPointF(x, y);
        resultPressPending = true;
        // Painted now, so that the pressed question is known even when the
        // release comes before the next paint would.
        repaintHotColumns(form, previous);
    }

    void mouseMove(DrawingSurface& form, float x, float y, ShiftState) const override
    {
        const QRectF previous = sheets().hotColumnArea();
        resultPointer = QPointF(x, y);
        resultPressPending = false;
        repaintHotColumns(form, previous);
    }

    void mouseUp(DrawingSurface& form, float, float, ShiftState) const override
    {
        resultPressPending = false;
        repaintHotColumns(form, sheets().hotColumnArea());
        if (clickedResultQuestion && surfaceMainWindowCalls.showQuestion)
            surfaceMainWindowCalls.showQuestion(clickedResultQuestion);
    }
};

} // namespace

const SurfaceModeHandler& resultModeHandler()
{
    static const ResultMode handler;
    return handler;
}

// --- the surface's result methods ----------------------------------------------

void DrawingSurface::paintResultOnTheCanvas(QPainter& painter, const QRectF& rect)
{
    SurfaceCanvas canvas(painter);
    paintResult(*this, canvas, PaintKind::Picture, rect);
}

void DrawingSurface::paintResultOnThePrinter(QPagedPaintDevice& printer, const QRectF& rect)
{
    QPainter painter;
    painter.begin(&printer); // starts the print job
    {
        SurfaceCanvas canvas(painter);
        paintResult(*this, canvas, PaintKind::Printer, rect);
    }
    if (painter.isActive())
        painter.end(); // ends it
}

void DrawingSurface::paintResultOnThePrinterAll(QPainter& painter, const QRectF& rect)
{
    SurfaceCanvas canvas(painter);
    paintResult(*this, canvas, PaintKind::PrinterAll, rect);
}

float DrawingSurface::getResultHeight(const QPaintDevice& canvas, const QRectF& rect)
{
    const ExamProject* project = m_paintObject.as<ExamProject>();
    if (!project || canvas.width() <= 0 || canvas.height() <= 0)
        return 0;
    const LayoutPtr layout = sheets().layoutFor(*project, canvas, rect, m_drawScaleCoefX);
    const double scale = screenScale();
    return float((rect.top() + MeasureTop + layout->height) * scale * scale);
}

void DrawingSurface::exportResultImage(const QString& fileName, float imageWidth, bool isPng,
                                       int quality)
{
    // Measured with the fonts of a picture, as it is painted on one.
    static const QImage measuringPicture(1, 1, QImage::Format_RGB32);
    const int height =
        int(std::nearbyint(getResultHeight(measuringPicture, QRectF(0, 0, imageWidth, 0))));
    QImage& picture = sheets().pictureBuffer(int(std::nearbyint(imageWidth)), height);
    if (!picture.isNull()) {
        QPainter painter(&picture);
        SurfaceCanvas canvas(painter);
        paintResult(*this, canvas, PaintKind::Picture, QRectF(0, 0, imageWidth, height));
    }

    const QString path = fileName + (isPng ? QStringLiteral(".png") : QStringLiteral(".jpg"));
    const QString what = QStringLiteral("file \"%1\"").arg(QDir::toNativeSeparators(path));
    // Encoded in memory and written by us: the image plugins report a write
    // that failed (a full disk) only as "Unknown error", and our own write
    // keeps the system's reason.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, isPng ? "png" : "jpg");
    if (!isPng)
        writer.setQuality(quality);
    if (!writer.write(picture)) {
        if (!isPng)
            throw Exception(QStringLiteral("Error saving Bitmap to jpg"));
        throw FileError(QStringLiteral("Cannot write %1. %2").arg(what, writer.errorString()));
    }
    // The file appears whole or not at all, as a save replaces it.
    AtomicSaveFile file(path);
    file.open(what);
    FileSystem::writeAll(file.device(), encoded.constData(), encoded.size(), what);
    file.commit(what);
}
