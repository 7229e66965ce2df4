/*
 * Steps the focus through a fixed widget list by means of an event filter, and separately wires a
 * button that reveals an edit's text while pressed.
 */
#include "FieldNavigation.h"

#include "DialogImages.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>

TFieldNavigation::TFieldNavigation(const QList<QWidget*>& Order, TArrows Arrows, QObject* Parent)
    : QObject(Parent), fArrows(Arrows)
{
    for (QWidget* widget : Order)
        fOrder << widget;
    // Stops one short of the end: with three widgets, 0 and 1 are filtered. Entries must not be
    // null here; the QPointers only cover widgets deleted later.
    for (qsizetype i = 0; i + 1 < fOrder.size(); ++i)
        fOrder[i]->installEventFilter(this);
}

bool TFieldNavigation::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(Event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool arrows = fArrows == TArrows::On;
    int step = 0;
    if (enter || (arrows && key == Qt::Key_Down))
        step = 1;
    else if (arrows && key == Qt::Key_Up)
        step = -1;
    else
        return false;
    // Up in the first field gives target -1: the focus stays, but the key is still swallowed.
    const qsizetype index = fOrder.indexOf(static_cast<QWidget*>(Watched));
    const qsizetype target = index + step;
    if (index >= 0 && target >= 0 && target < fOrder.size() && fOrder[target])
        fOrder[target]->setFocus(Qt::TabFocusReason);
    return true;
}

void MakeEyeButton(QAbstractButton& Button, QLineEdit& Edit)
{
    Button.setIcon(EyeIcon());
    // Otherwise a click would take the focus out of Edit.
    Button.setFocusPolicy(Qt::NoFocus);
    QObject::connect(&Button, &QAbstractButton::pressed, &Edit,
                     [&Edit] { Edit.setEchoMode(QLineEdit::Normal); });
    QObject::connect(&Button, &QAbstractButton::released, &Edit,
                     [&Edit] { Edit.setEchoMode(QLineEdit::Password); });
}
