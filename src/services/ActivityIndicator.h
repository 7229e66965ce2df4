#pragma once

#include <QTimer>
#include <QWidget>

// A ring of sectors whose bright sector turns while something runs. It is
// made without a parent and put on a window only while it turns, centred in
// the space between the window's top and bottom panels.
class ActivityIndicator : public QWidget
{
public:
    ActivityIndicator();

    void showOn(QWidget* window, int topPanelHeight, int bottomPanelHeight);
    void takeOff();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static constexpr int Sectors = 12;
    QTimer m_timer;
    int m_step = 0;
};
