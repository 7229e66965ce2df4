/*
 * Runs the stock key handling first and accepts Enter afterwards, because QLineEdit leaves that
 * key ignored for the parent.
 */
#include "NameEdit.h"

#include <QKeyEvent>

void NameEdit::keyPressEvent(QKeyEvent* event)
{
    QLineEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        event->accept();
}
