#include "AboutBox.h"

#include "MessageTable.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

// Shows the water's picture and stirs it: a press adds a ripple, and so does
// every move while a button is held.
class RippleView : public QWidget
{
public:
    explicit RippleView(RippleField& water) : m_water(water)
    {
        setFixedSize(water.width(), water.height());
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, m_water.display());
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressed = true;
        stir(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_pressed)
            stir(event);
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_pressed = false; }

private:
    void stir(QMouseEvent* event)
    {
        const QPoint at = event->position().toPoint();
        m_water.addRipple(at.x(), at.y());
    }

    RippleField& m_water;
    bool m_pressed = false;
};

namespace {

// The named picture stretched over the whole box; black where it cannot be read.
QImage preparedPicture(const QString& resourceName)
{
    const QImage picture(QStringLiteral(":/rcdata/") + resourceName);
    if (picture.isNull()) {
        QImage black(AboutBox::PictureWidth, AboutBox::PictureHeight, QImage::Format_RGB888);
        black.fill(Qt::black);
        return black;
    }
    return picture.scaled(AboutBox::PictureWidth, AboutBox::PictureHeight, Qt::IgnoreAspectRatio,
                          Qt::SmoothTransformation);
}

} // namespace

void FrameCounter::restart(qint64 nowMs)
{
    m_lastUpdate = nowMs;
    m_frames = 0;
}

std::optional<int> FrameCounter::frame(qint64 nowMs)
{
    if (nowMs - m_lastUpdate < IntervalMs) {
        ++m_frames;
        return std::nullopt;
    }
    const int counted = m_frames;
    restart(nowMs);
    return counted;
}

// The picture resources live in this library; a static library has to ask
// for them to be registered.
static QImage registeredPicture(const QString& resourceName)
{
    Q_INIT_RESOURCE(AboutBox);
    return preparedPicture(resourceName);
}

AboutBox::AboutBox(const QString& resourceName, int captionRow, QWidget* parent)
    : QDialog(parent), m_water(std::make_unique<RippleField>(registeredPicture(resourceName))),
      m_captionRow(captionRow)
{
    setWindowTitle(captionFor(0));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    image = new RippleView(*m_water);
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSizeConstraint(QLayout::SetFixedSize);
    form->addWidget(image);

    m_idle.setInterval(StepIntervalMs);
    connect(&m_idle, &QTimer::timeout, this, &AboutBox::animationStep);
    m_clock.start();
    m_frames.restart(m_clock.elapsed());
}

AboutBox::~AboutBox() = default;

void AboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_idle.start();
}

void AboutBox::hideEvent(QHideEvent* event)
{
    m_idle.stop();
    QDialog::hideEvent(event);
}

void AboutBox::animationStep()
{
    // Only the water that moves is painted; still water paints nothing.
    const QRect changed = m_water->step();
    if (!changed.isEmpty())
        image->update(changed);
    if (const std::optional<int> rate = m_frames.frame(m_clock.elapsed()))
        setWindowTitle(captionFor(*rate));
}

QString AboutBox::captionFor(int framesPerSecond) const
{
    return messageText(m_captionRow, {framesPerSecond});
}
