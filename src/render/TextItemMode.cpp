#include "TextItemMode.h"

#include "SurfaceModeHandlers.h"

#include <QScopeGuard>

namespace {

// A single-line text larger than the area is drawn at the draw scale that
// makes it fit both ways, in a rectangle grown by the inverse scale.
void paintSingleText(DrawingSurface& form, SurfaceCanvas& canvas, const TextItem& item,
                     const QRectF& rect)
{
    const float tw = canvas.textWidth(item.text());
    const float th = canvas.textHeight(item.text());
    const float w = float(rect.width());
    const float h = float(rect.height());
    QRectF textRect = rect;
    const auto scaleReset = qScopeGuard([&form] {
        form.setDrawScaleCoefX(1.0f);
        form.setDrawScaleCoefY(1.0f);
    });
    // The smaller of w / tw and h / th, each ratio taken only where it
    // shrinks, so that no measure of 0 is divided by.
    float s = 1.0f;
    if (w < tw)
        s = w / tw;
    if (h < th)
        s = std::min(s, h / th);
    if (s < 1.0f) {
        form.setDrawScaleCoefX(s);
        form.setDrawScaleCoefY(s);
        form.applyDrawScale(canvas);
        textRect = QRectF(rect.topLeft(), QSizeF(w / s, h / s));
    }
    canvas.fillText(textRect, item.text(), item.wordWrap(), item.opacity(), item.horzAlign(),
                    item.vertAlign());
}

class TextItemMode : public SurfaceModeHandler
{
public:
    void paint(DrawingSurface& form, SurfaceCanvas& canvas, const QRectF& rect) const override
    {
        CanvasScene scene(canvas);
        if (!scene)
            return;
        form.applyDrawScale(canvas);
        canvas.clear(claWhite);
        const TextItem* item = form.paintObject().as<TextItem>();
        if (!item || item->itemType() != ItemType::Text)
            return;
        canvas.font = item->font();
        canvas.setMatrix(toTransform(item->matrix()));
        canvas.fillColor = item->fontColor();
        if (item->itemMode() == ItemMode::Complex) {
            const RectF& b = item->bounds();
            canvas.fillText(QRectF(QPointF(b.left, b.top), QPointF(b.right, b.bottom)),
                            item->text(), item->wordWrap(), item->opacity(), item->horzAlign(),
                            item->vertAlign());
            return;
        }
        // Nothing to shrink into: an empty text or a panel without area.
        if (item->text().isEmpty() || rect.width() <= 0 || rect.height() <= 0)
            return;
        paintSingleText(form, canvas, *item, rect);
    }
};

} // namespace

const SurfaceModeHandler& textItemModeHandler()
{
    static const TextItemMode handler;
    return handler;
}
