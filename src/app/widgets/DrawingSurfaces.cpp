/*
 * Manages three shared surfaces through pointers that do not own them. Taking back and releasing
 * touch a surface only if it exists and lies inside the given widget; renewing replaces all three,
 * embedded or not.
 */
#include "DrawingSurfaces.h"

#include "DrawingSurface.h"

#include <QImage>
#include <QPointer>

namespace {

DrawingSurface* renewed(QPointer<DrawingSurface>& surface)
{
    auto* fresh = new DrawingSurface;
    // The settings must be read before the old surface is deleted; with no old surface the new one
    // keeps its defaults. It has no parent, so it must be embedded again.
    if (DrawingSurface* old = surface.data()) {
        fresh->setQuestionBaseMode(old->questionBaseMode());
        fresh->setOnCallBackAnswerEvent(old->onCallBackAnswerEvent());
        fresh->setOnCallBackKeyEvent(old->onCallBackKeyEvent());
        fresh->setOnCallBackImageMoveEvent(old->onCallBackImageMoveEvent());
        delete old;
    }
    surface = fresh;
    return fresh;
}

} // namespace

void takeBackDrawingSurfaces(QWidget& borrower)
{
    for (DrawingSurface* surface :
         {mainSurface.data(), headerSurface.data(), footerSurface.data()}) {
        if (surface && borrower.isAncestorOf(surface)) {
            surface->hide();
            surface->setParent(nullptr);
        }
    }
}

void releaseSurfacesIn(const QWidget& holder)
{
    for (DrawingSurface* surface :
         {mainSurface.data(), headerSurface.data(), footerSurface.data()}) {
        if (surface && holder.isAncestorOf(surface)) {
            surface->setPaintType(SurfacePaintType::None);
            surface->setPaintObject(PaintObject());
            surface->update();
        }
    }
}

void renewDrawingSurfaces()
{
    // No bitmap exists while the main surface is being replaced.
    copyBitmap.reset();
    moveBitmap.reset();
    renewed(mainSurface);
    copyBitmap = std::make_unique<QImage>();
    moveBitmap = std::make_unique<QImage>();
    renewed(headerSurface);
    renewed(footerSurface);
}
