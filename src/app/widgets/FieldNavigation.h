#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QLineEdit;
class QWidget;

// Moves the focus through a dialog's fields from the keyboard. Enter in one
// of the fields goes to the next widget of the order (the last one is
// usually the OK button and gets no handling of its own); with arrows on,
// Down does the same and Up goes back to the previous field. The key press
// is swallowed, so that it neither beeps nor fires the default button.
class FieldNavigation : public QObject
{
public:
    enum class Arrows
    {
        Off,
        On
    };

    FieldNavigation(const QList<QWidget*>& order, Arrows arrows, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QWidget>> m_order;
    Arrows m_arrows;
};

// Shows the message, if any, and focuses a field that a dialog's check
// refused; always false, so that a check can end with it.
bool refuseField(QWidget* field, const QString& message = QString());

// Makes button an eye button for edit: the edit shows its characters only
// while the mouse button is held on button.
void makeEyeButton(QAbstractButton& button, QLineEdit& edit);
