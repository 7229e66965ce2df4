/*
 * Shows a grabbed still of one monitor and turns a mouse drag over it into a rectangle. start()
 * must run first, since painting and mouse handling rely on the bounds and image it sets. Press,
 * move and release then lead to finish(), as do Escape and the cancel button. finish() takes
 * effect once per object, so another capture needs a new one.
 */
#include "ScreenCapture.h"

#include "MessageTable.h"
#include "TessarinUtils.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

namespace {

constexpr int CancelSize = 24;

} // namespace

ScreenCapture::ScreenCapture(Grabber grabber) : m_grab(std::move(grabber))
{
    setObjectName(QStringLiteral("screenCapture"));
    if (!m_grab)
        m_grab = &TessarinUtils::getDesktopImageAtMonitor;
    // An almost transparent cover needs a compositor that many desktops
    // lack: the cover shows the monitor as it was grabbed instead.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setCursor(Qt::CrossCursor);
    buttonCancel = new QToolButton(this);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel->setText(QStringLiteral("x"));
    buttonCancel->setToolTip(messageText(msg::Cancel));
    buttonCancel->setCursor(Qt::ArrowCursor);
    buttonCancel->resize(CancelSize, CancelSize);
    connect(buttonCancel, &QToolButton::clicked, this, [this] { finish(true); });
}

void ScreenCapture::start()
{
    QScreen* monitor = QGuiApplication::screenAt(QCursor::pos());
    if (!monitor)
        monitor = QGuiApplication::primaryScreen();
    m_monitorBounds = monitor->geometry();
    // Grabbed before show(), so the cover itself is not in the picture.
    m_desktop = m_grab(monitor);
    m_cutting = false;
    m_selection = QRect();
    buttonCancel->move((m_monitorBounds.width() - CancelSize) / 2, 0);
    buttonCancel->show();
    setGeometry(m_monitorBounds);
    show();
    raise();
    activateWindow();
    setFocus();
}

void ScreenCapture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_desktop);
    // The utility paints in screen coordinates.
    painter.translate(-m_monitorBounds.topLeft());
    TessarinUtils::paintCaptureSelection(painter, true, m_cutting, m_desktop, m_selection,
                                         m_monitorBounds);
}

void ScreenCapture::mousePressEvent(QMouseEvent* event)
{
    buttonCancel->hide();
    m_cutting = true;
    m_startPoint = event->globalPosition().toPoint();
}

void ScreenCapture::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_cutting || !event->buttons().testFlag(Qt::LeftButton))
        return;
    // Global points become relative to the monitor. On a monitor at (1920, 0), a drag from (2100,
    // 300) to (2000, 200) gives (180, 300) and (80, 200), so the selection is 100 x 100 at (80,
    // 200), whichever way it was drawn.
    const QPoint from = m_startPoint - m_monitorBounds.topLeft();
    const QPoint to = event->globalPosition().toPoint() - m_monitorBounds.topLeft();
    const QPoint topLeft(qMin(from.x(), to.x()), qMin(from.y(), to.y()));
    const QPoint bottomRight(qMax(from.x(), to.x()), qMax(from.y(), to.y()));
    // Built from a size because a QRect made from two corners includes both, which would make an
    // unmoved drag 1 x 1 and hasSelection() true.
    m_selection =
        QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
    update();
}

void ScreenCapture::mouseReleaseEvent(QMouseEvent*)
{
    if (m_cutting)
        finish(false);
}

void ScreenCapture::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        finish(true);
    else
        QWidget::keyPressEvent(event);
}

void ScreenCapture::finish(bool canceled)
{
    if (m_done)
        return;
    m_done = true;
    m_cutting = false;
    if (canceled)
        m_selection = QRect();
    else if (hasSelection())
        TessarinUtils::copyScreenToClipboard(m_desktop, m_selection);
    // The image is dropped only after the copy has read it; m_selection stays for the receiver of
    // finished().
    m_desktop = QImage();
    hide();
    emit finished(this);
}
