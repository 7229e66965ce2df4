#pragma once

#include <QWidget>

// A row of five stars; a click on the n-th star sets the rating to n. The
// value runs from 0 (no star) to 5.
class RatingControl : public QWidget
{
    Q_OBJECT
public:
    static constexpr int StarCount = 5;

    explicit RatingControl(QWidget* parent = nullptr);

    int value() const { return m_value; }
    // Emits valueChanged when the value changes.
    void setValue(int value);

    QSize sizeHint() const override { return QSize(StarCount * StarSize, StarSize); }

signals:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    static constexpr int StarSize = 22;
    int m_value = 0;
};
