#pragma once

#include "widgets/ToggleSwitch.h"

#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>

// Small builders shared by the cards of the designer and the question-base
// mode.
namespace EditorWidgets {

inline QWidget* newCard(QStackedWidget* panel, const QString& objectName)
{
    auto* card = new QWidget(panel);
    card->setObjectName(objectName);
    panel->addWidget(card);
    return card;
}

inline QPushButton* newButton(const QString& objectName)
{
    auto* button = new QPushButton;
    button->setObjectName(objectName);
    return button;
}

inline ToggleSwitch* newSwitch(const QString& objectName)
{
    auto* toggle = new ToggleSwitch;
    toggle->setObjectName(objectName);
    return toggle;
}

// Shows a value without it counting as a click.
inline void setSwitch(ToggleSwitch* toggle, bool on)
{
    const QSignalBlocker blocker(toggle);
    toggle->setChecked(on);
    toggle->showStateColor();
}

} // namespace EditorWidgets
