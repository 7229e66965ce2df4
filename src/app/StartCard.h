#pragma once

#include "ModeCard.h"

#include <array>

class QAction;
class QToolButton;

// The four large buttons of the start card, one above the other.
class TButtonGroupStart : public QWidget
{
    Q_OBJECT
public:
    enum TButton
    {
        NewProject,
        OpenProject,
        NewQuestionBase,
        OpenQuestionBase,
        ButtonCount
    };

    explicit TButtonGroupStart(QWidget* parent = nullptr);

    QToolButton* Button(int Index) const { return fButtons[Index]; }
    // Each button runs the action it is bound to.
    void BindAction(int Index, QAction* Action);

private:
    std::array<QToolButton*, ButtonCount> fButtons{};
};

// The card shown in start mode: nothing but the start buttons, which the main
// window keeps centred.
class TCardStart : public TModeCard
{
    Q_OBJECT
public:
    explicit TCardStart(QWidget* parent = nullptr);

    TButtonGroupStart* ButtonGroupStart;

    void SetCaptions() override;
};
