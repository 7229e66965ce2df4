#pragma once

#include <QAbstractButton>
#include <QColor>

// An on/off switch that shows the caption of its current state beside the
// switch, like a check box whose text changes with its state. A click
// toggles it and emits clicked().
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    const QString& captionOn() const { return m_captionOn; }
    const QString& captionOff() const { return m_captionOff; }
    void setCaptions(const QString& off, const QString& on);
    // The caption of the current state.
    const QString& caption() const { return isChecked() ? m_captionOn : m_captionOff; }

    // The colour the switch's track is filled with.
    QColor color() const { return m_color; }
    void setColor(const QColor& value);
    // Colours the track by the state: white when on, the colour of an
    // active window border (as Windows draws it) when off.
    void showStateColor();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect trackRect() const;

    QString m_captionOn;
    QString m_captionOff;
    QColor m_color = Qt::white;
};
