#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QLineEdit;
class QWidget;

// Moves the focus through a dialog's fields from the keyboard. Enter in one
// of the fields goes to the next widget of the order (the last one is
// usually the OK button and gets no handling of its own); with arrows on,
// Down does the same and Up goes back to the previous field. The key press
// is swallowed, so that it neither beeps nor fires the default button.
class TFieldNavigation : public QObject
{
public:
    enum class TArrows
    {
        Off,
        On
    };

    TFieldNavigation(const QList<QWidget*>& Order, TArrows Arrows, QObject* Parent);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QList<QPointer<QWidget>> fOrder;
    TArrows fArrows;
};

// Makes Button an eye button for Edit: the edit shows its characters only
// while the mouse button is held on Button.
void MakeEyeButton(QAbstractButton& Button, QLineEdit& Edit);
