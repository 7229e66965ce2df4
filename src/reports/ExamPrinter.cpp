#include "ExamPrinter.h"

#include "DrawingSurface.h"
#include "Prompts.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>

namespace {

constexpr int PictureResolution = 300;

QRectF pageRect(const QPrinter& printer)
{
    return QRectF(0, 0, printer.width(), printer.height());
}

// The surface's sheet at the scale that makes it as wide as the page; the
// surface's draw scale is 1.0 again afterwards, also when painting fails.
QImage renderForPrinter(DrawingSurface& surface, QPrinter& printer)
{
    printer.setResolution(PictureResolution);
    const float scale =
        surface.width() > 0 ? float(printer.width()) / float(surface.width()) : 1.0f;
    struct ScaleReset
    {
        DrawingSurface& surface;
        ~ScaleReset()
        {
            surface.setDrawScaleCoefX(1.0f);
            surface.setDrawScaleCoefY(1.0f);
        }
    } reset{surface};
    surface.setDrawScaleCoefX(scale);
    surface.setDrawScaleCoefY(scale);
    QImage picture(int(std::nearbyint(surface.width() * scale)),
                   int(std::nearbyint(surface.height() * scale)), QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    picture.fill(Qt::white);
    QPainter painter(&picture);
    surface.paintResultOnTheCanvas(painter, QRectF(picture.rect()));
    return picture;
}

} // namespace

bool ExamPrinter::checkPrinter(const QPrinter& printer)
{
    // Without a print system Qt's printer writes PDF, but only to a file
    // chosen for it.
    if (printer.outputFileName().isEmpty() && QPrinterInfo::availablePrinters().isEmpty()) {
        prompts().showMessage(QStringLiteral("No printers are installed."));
        return false;
    }
    return true;
}

void ExamPrinter::printResult(DrawingSurface& surface, QPrinter& printer)
{
    if (checkPrinter(printer))
        surface.paintResultOnThePrinter(printer, pageRect(printer));
}

void ExamPrinter::print(DrawingSurface& surface, QPrinter& printer)
{
    if (!checkPrinter(printer))
        return;
    const QImage picture = renderForPrinter(surface, printer);
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    painter.drawImage(QRectF(0, 0, picture.width(), picture.height()), picture);
    painter.end();
}
