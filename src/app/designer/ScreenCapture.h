#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>

class QScreen;
class QToolButton;

// Takes a rectangle of one monitor as a picture. The monitor under the mouse
// is grabbed when the capture starts and shown frozen by a frameless window
// that covers it; the organiser drags a selection over it, and the release
// copies the selected part to the clipboard. Escape or the "x" button at the
// top cancels. Either way finished() follows; the owner reads selection()
// and frees the capture. A click without a drag selects nothing and copies
// nothing.
class ScreenCapture : public QWidget
{
    Q_OBJECT
public:
    using Grabber = std::function<QImage(QScreen* monitor)>;

    explicit ScreenCapture(Grabber grabber = {});

    void start();
    // Relative to the monitor's top-left corner; empty until a drag.
    const QRect& selection() const { return m_selection; }
    bool hasSelection() const { return m_selection.width() > 0 && m_selection.height() > 0; }

    QToolButton* buttonCancel = nullptr;

signals:
    void finished(ScreenCapture* capture);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finish(bool canceled);

    Grabber m_grab;
    QImage m_desktop;
    QRect m_monitorBounds;
    QPoint m_startPoint;
    QRect m_selection;
    bool m_cutting = false;
    bool m_done = false;
};
