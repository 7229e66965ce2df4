#pragma once

#include "widgets/RippleField.h"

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
// with the mouse. While the box is shown the water moves about 30 times a
// second (a smooth picture at little cost; the design stepped whenever the
// program was idle, which kept a processor core busy), and the caption tells
// how many steps it made in the last second. Nothing runs while it is hidden.
class AboutBox : public QDialog
{
public:
    // resourceName names the picture among the program's pictures;
    // captionRow is the message row of the caption, with a "%d" for the rate.
    AboutBox(const QString& resourceName, int captionRow, QWidget* parent = nullptr);
    ~AboutBox() override;

    static constexpr int PictureWidth = 616;
    static constexpr int PictureHeight = 338;
    static constexpr int StepIntervalMs = 33;

    QWidget* image; // shows the water and takes the mouse

    const RippleField& water() const { return *m_water; }
    // One step of the animation: the water moves, the picture is painted
    // and the rate is counted.
    void animationStep();
    // The caption for a rate, in the current language.
    QString captionFor(int framesPerSecond) const;
    // Whether the water is being moved (only while the box is shown).
    bool isAnimating() const { return m_idle.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<RippleField> m_water;
    int m_captionRow;
    // Steps the water while the box is shown.
    QTimer m_idle;
    QElapsedTimer m_clock;
    FrameCounter m_frames;
};
