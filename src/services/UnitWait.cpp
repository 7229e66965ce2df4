/*
 * Shows how far a long transfer has come and lets the user stop it. Each progress step moves the
 * bar, lets waiting events run and returns whether to go on; a close click handled among those
 * events sets the abort flag the step then returns. CompactProgress must come before
 * WorkBeginEvent, which shows its remembered texts again with the range. The flag starts true,
 * startProgress clears it, and closing sets it again, after a normal end too.
 */
#include "UnitWait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

QPointer<TFormWait> FormWait;

namespace {
constexpr int ProcessEventsIntervalMs = 33; // about 30 times a second
constexpr int BarSteps = 10000;             // the bar's own range; our counts are 64-bit
} // namespace

// A ring of sectors whose bright sector turns while the window is active.
class TActivityIndicator : public QWidget
{
public:
    explicit TActivityIndicator(QWidget* parent = nullptr) : QWidget(parent)
    {
        setFixedSize(48, 48);
        fTimer.setInterval(80);
        connect(&fTimer, &QTimer::timeout, this, [this] {
            fStep = (fStep + 1) % Sectors;
            update();
        });
    }
    void Start() { fTimer.start(); }
    void Stop() { fTimer.stop(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        for (int i = 0; i < Sectors; ++i) {
            // Steps since sector i was the bright one. With fStep 2, sector 2 has age 0 and
            // opacity 255, while sector 11 has age (2 - 11 + 12) % 12 = 3 and opacity 195.
            const int age = (fStep - i + Sectors) % Sectors;
            painter.setPen(QPen(QColor(0, 0, 0, 255 - age * 20), 5, Qt::SolidLine, Qt::RoundCap));
            // Qt measures arcs in sixteenths of a degree, 5760 to the circle: a sector starts
            // every 480 and draws 280, which leaves the gaps.
            painter.drawArc(QRectF(-18, -18, 36, 36), i * 5760 / Sectors, 5760 / Sectors - 200);
        }
    }

private:
    static constexpr int Sectors = 12;
    QTimer fTimer;
    int fStep = 0;
};

TFormWait::TFormWait(QWidget* parent) : QDialog(parent)
{
    setModal(false);
    setFixedSize(784, 161);
    setFont(QFont(QStringLiteral("Segoe UI"), 9));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PanelInfo = new QLabel(this);
    PanelInfo->setFixedHeight(38);
    PanelInfo->setAlignment(Qt::AlignCenter);
    cxProgressBar = new QProgressBar(this);
    cxProgressBar->setTextVisible(false);
    cxProgressBar->setRange(0, BarSteps);
    cxProgressBar->setStyleSheet(
        QStringLiteral("QProgressBar { background: white; border: 1px solid black; }"
                       "QProgressBar::chunk { background: black; }"));
    layout->addWidget(PanelInfo);
    layout->addStretch();
    layout->addWidget(cxProgressBar);
    // Created without a parent; placed on the window only while active.
    ActivityIndicator = new TActivityIndicator();
    ActivityIndicator->hide();
}

TFormWait::~TFormWait()
{
    // Outside active progress the indicator has no parent, so Qt's deletion of child widgets would
    // not reach it.
    delete ActivityIndicator;
}

void TFormWait::SetAbort(bool value)
{
    fAbort = value;
    if (value) {
        ActivityIndicator->Stop();
        ActivityIndicator->hide();
        ActivityIndicator->setParent(nullptr);
        return;
    }
    show();
    // Changing the parent hides a widget, so the show() below is needed.
    ActivityIndicator->setParent(this);
    const int x = (width() - ActivityIndicator->width()) / 2;
    const int y =
        (height() + PanelInfo->height() - ActivityIndicator->height() - cxProgressBar->height()) /
        2;
    ActivityIndicator->move(x, y);
    ActivityIndicator->show();
    ActivityIndicator->Start();
}

QString TFormWait::Title() const
{
    return windowTitle();
}

void TFormWait::SetTitle(const QString& value)
{
    setWindowTitle(value);
}

QString TFormWait::Info() const
{
    return PanelInfo->text();
}

void TFormWait::SetInfo(const QString& value)
{
    PanelInfo->setText(value);
}

void TFormWait::SetCount(qint64 value)
{
    fMaximum = value;
    MovePosition(0);
}

bool TFormWait::IndicatorShown() const
{
    return ActivityIndicator->parentWidget() == this && ActivityIndicator->isVisible();
}

int TFormWait::BarValue() const
{
    return cxProgressBar->value();
}

void TFormWait::CompactProgress(const QString& _title, const QString& _info)
{
    fCompactTitle = _title;
    fCompactInfo = _info;
    SetTitle(_title);
    SetInfo(_info);
    startProgress();
}

void TFormWait::initProgress(const QString& _title, const QString& _info, qint64 _count)
{
    SetTitle(_title);
    SetInfo(_info);
    SetCount(_count);
}

void TFormWait::startProgress()
{
    show();
    SetAbort(false);
}

bool TFormWait::nextProgress(qint64 step)
{
    // A step that arrives with the bar already full is not a request to
    // stop: the data sent can be a little longer than the range, and the
    // transfer still has to wait for its reply. Only the user aborts.
    if (fPosition < fMaximum)
        MovePosition(fPosition + step);
    ProcessEventsThrottled();
    // Read after the events have run, so a close click handled just now already stops this step.
    return !fAbort;
}

// Here point is an absolute position, not an increment. Once the bar is full, further points are
// ignored until SetCount resets it.
bool TFormWait::nextProgressPoint(qint64 point)
{
    if (fPosition < fMaximum)
        MovePosition(point);
    ProcessEventsThrottled();
    return !fAbort;
}

void TFormWait::finishProgress()
{
    fAbort = true;
    close();
}

void TFormWait::WorkBeginEvent(TWorkMode, qint64 AWorkCountMax)
{
    initProgress(fCompactTitle, fCompactInfo, AWorkCountMax);
    startProgress();
}

void TFormWait::WorkEvent(TWorkMode, qint64 AWorkCount)
{
    if (!nextProgressPoint(AWorkCount))
        SetAbort(true);
}

void TFormWait::WorkEndEvent(TWorkMode)
{
    finishProgress();
}

void TFormWait::closeEvent(QCloseEvent* event)
{
    SetAbort(true);
    event->accept();
}

// QDialog's own reject would hide the window without a close event, leaving the abort flag clear
// and the transfer running.
void TFormWait::reject()
{
    // Escape closes the window like its close button.
    close();
}

void TFormWait::MovePosition(qint64 position)
{
    // A maximum of zero or less pins the position and the bar to 0. Otherwise the position is
    // scaled: 50 of 200 gives 0.25 and a bar value of 2500.
    fPosition = std::clamp<qint64>(position, 0, std::max<qint64>(fMaximum, 0));
    const double fraction = fMaximum > 0 ? double(fPosition) / double(fMaximum) : 0.0;
    cxProgressBar->setValue(int(fraction * BarSteps));
}

void TFormWait::ProcessEventsThrottled()
{
    if (fLastEvents.isValid() && fLastEvents.elapsed() < ProcessEventsIntervalMs)
        return;
    // Restarted before the events run, so a progress step made by one of their handlers within the
    // interval does not process events again.
    fLastEvents.restart();
    QApplication::processEvents();
}
