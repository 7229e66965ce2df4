#pragma once

#include "RippleField.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <optional>

// Counts the frames shown and tells the rate once a second.
class FrameCounter
{
public:
    // Starts counting at nowMs.
    void restart(qint64 nowMs);
    // Counts one frame at nowMs; once a second has passed since the last
    // report, the number counted meanwhile instead, starting anew.
    std::optional<int> frame(qint64 nowMs);

private:
    static constexpr qint64 IntervalMs = 1000;
    qint64 m_lastUpdate = 0;
    int m_frames = 0;
};

// The about box: the program's picture under water that the user can stir
// with the mouse. The water moves whenever the program has nothing else to
// do while the box is shown, and the caption tells how many steps it made in
// the last second.
class AboutBox : public QDialog
{
public:
    // resourceName names the picture among the program's pictures;
    // captionRow is the message row of the caption, with a "%d" for the rate.
    AboutBox(const QString& resourceName, int captionRow, QWidget* parent = nullptr);
    ~AboutBox() override;

    static constexpr int PictureWidth = 616;
    static constexpr int PictureHeight = 338;

    QWidget* image; // shows the water and takes the mouse

    const RippleField& water() const { return *m_water; }
    // One step of the animation: the water moves, the picture is painted
    // and the rate is counted.
    void animationStep();
    // The caption for a rate, in the current language.
    QString captionFor(int framesPerSecond) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<RippleField> m_water;
    int m_captionRow;
    // Stands in for the idle time of the event loop: a timer of no interval
    // fires whenever no other event waits.
    QTimer m_idle;
    QElapsedTimer m_clock;
    FrameCounter m_frames;
};
