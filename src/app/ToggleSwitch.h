#pragma once

#include <QAbstractButton>
#include <QColor>

// An on/off switch that shows the caption of its current state beside the
// switch, like a check box whose text changes with its state. A click
// toggles it and emits clicked().
class TToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TToggleSwitch(QWidget* parent = nullptr);

    const QString& CaptionOn() const { return fCaptionOn; }
    const QString& CaptionOff() const { return fCaptionOff; }
    void SetCaptions(const QString& off, const QString& on);
    // The caption of the current state.
    const QString& Caption() const { return isChecked() ? fCaptionOn : fCaptionOff; }

    // The colour the switch's track is filled with.
    QColor Color() const { return fColor; }
    void SetColor(const QColor& value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TrackRect() const;

    QString fCaptionOn;
    QString fCaptionOff;
    QColor fColor = Qt::white;
};
