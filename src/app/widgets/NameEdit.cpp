/*
 * A flag remembers an offered default name until the next focus or text change.
 */
#include "NameEdit.h"

#include "WidgetParts.h"

#include <QKeyEvent>

#include <utility>

NameEdit::NameEdit(QWidget* parent) : QLineEdit(parent)
{
    // Set the text before calling offerDefaultName(), or this clears the offer.
    connect(this, &QLineEdit::textChanged, this, [this] { m_defaultNameOffered = false; });
}

void NameEdit::offerDefaultName()
{
    m_defaultNameOffered = true;
}

void NameEdit::keyPressEvent(QKeyEvent* event)
{
    QLineEdit::keyPressEvent(event);
    // The base class leaves Enter ignored, which would pass it to the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        event->accept();
}

void NameEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (std::exchange(m_defaultNameOffered, false))
        selectAllOfFocusedEdit(*this);
}
