#pragma once

#include <QWidget>

// One card of the main window's card panel. The main window tells its cards
// what happens to the window; a card that has nothing to do leaves the
// handler empty.
class ModeCard : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Runs under the busy cursor before the card of a mode is shown; a
    // failure keeps the card from being shown.
    virtual void refresh() {}
    // Captions from the message table in the current language.
    virtual void setCaptions() {}
    // The window was resized while this card's drawing mode was on.
    virtual void windowResized() {}
    // Closing was asked for: before the question about the project (commit
    // a pending edit) and after it, whatever the answer.
    virtual void beforeCloseQuery() {}
    virtual void afterCloseQuery() {}
};
