#pragma once

#include "widgets/ModeCard.h"

#include <array>

class QAction;
class QToolButton;

// The four large buttons of the start card, one above the other.
class StartButtonGroup : public QWidget
{
    Q_OBJECT
public:
    enum Button
    {
        NewProject,
        OpenProject,
        NewQuestionBase,
        OpenQuestionBase,
        ButtonCount
    };

    explicit StartButtonGroup(QWidget* parent = nullptr);

    QToolButton* button(int index) const { return m_buttons[index]; }
    // Each button runs the action it is bound to.
    void bindAction(int index, QAction* action);

private:
    std::array<QToolButton*, ButtonCount> m_buttons{};
};

// The card shown in start mode: nothing but the start buttons, which the main
// window keeps centred.
class StartCard : public ModeCard
{
    Q_OBJECT
public:
    explicit StartCard(QWidget* parent = nullptr);

    StartButtonGroup* buttonGroupStart;

    void setCaptions() override;
};
