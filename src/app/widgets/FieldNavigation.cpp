/*
 * Handles keyboard focus and password display for dialogs. FieldNavigation filters the key presses
 * of its fields, turns the key into a step of 1 or -1 and applies it to the pressed field's index
 * in the order.
 */
#include "FieldNavigation.h"

#include "DialogImages.h"
#include "MessageTable.h"
#include "Prompts.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>

FieldNavigation::FieldNavigation(const QList<QWidget*>& order, Arrows arrows, QObject* parent)
    : QObject(parent), m_arrows(arrows)
{
    for (QWidget* widget : order)
        m_order << widget;
    // The last widget gets no filter, so it handles its own keys; an empty or single entry order
    // installs none.
    for (qsizetype i = 0; i + 1 < m_order.size(); ++i)
        m_order[i]->installEventFilter(this);
}

bool FieldNavigation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool arrows = m_arrows == Arrows::On;
    int step = 0;
    if (enter || (arrows && key == Qt::Key_Down))
        step = 1;
    else if (arrows && key == Qt::Key_Up)
        step = -1;
    else
        return false;
    const qsizetype index = m_order.indexOf(static_cast<QWidget*>(watched));
    const qsizetype target = index + step;
    // Up in the first field gives target -1, and a widget deleted meanwhile reads as null; the
    // focus then stays, but the key is still swallowed.
    if (index >= 0 && target >= 0 && target < m_order.size() && m_order[target])
        m_order[target]->setFocus(Qt::TabFocusReason);
    return true;
}

void makeEyeButton(QAbstractButton& button, QLineEdit& edit)
{
    button.setIcon(eyeIcon());
    button.setToolTip(messageText(msg::TipShowPassword));
    // Pressing the button must not take the focus from the edit.
    button.setFocusPolicy(Qt::NoFocus);
    QObject::connect(&button, &QAbstractButton::pressed, &edit,
                     [&edit] { edit.setEchoMode(QLineEdit::Normal); });
    QObject::connect(&button, &QAbstractButton::released, &edit,
                     [&edit] { edit.setEchoMode(QLineEdit::Password); });
}

bool refuseField(QWidget* field, const QString& message)
{
    if (!message.isEmpty())
        prompts().showMessage(message);
    field->setFocus();
    return false;
}
