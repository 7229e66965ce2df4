/*
 * Stacks equally sized text buttons in a column and forwards their clicks to actions. The buttons
 * are created without text; the card fills it in by position through SetCaptions, which can be
 * called again at any time.
 */
#include "StartCard.h"

#include "MessageTable.h"

#include <QAction>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int ButtonWidth = 420;
constexpr int ButtonHeight = 64;
constexpr int ButtonSpacing = 12;

} // namespace

TButtonGroupStart::TButtonGroupStart(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ButtonSpacing);
    for (auto& button : fButtons) {
        button = new QToolButton(this);
        button->setFixedSize(ButtonWidth, ButtonHeight);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        QFont font = button->font();
        font.setPointSizeF(font.pointSizeF() * 1.3);
        font.setBold(true);
        button->setFont(font);
        button->setStyleSheet(QStringLiteral("text-align: left;"));
        layout->addWidget(button);
    }
    adjustSize();
    // With zero margins the hint is 420 wide and 4 * 64 + 3 * 12 = 292 high. Fixing it keeps a
    // surrounding layout from stretching the group.
    setFixedSize(sizeHint());
}

void TButtonGroupStart::BindAction(int Index, QAction* Action)
{
    connect(fButtons[Index], &QToolButton::clicked, Action, &QAction::trigger);
}

TCardStart::TCardStart(QWidget* parent)
    : TModeCard(parent), ButtonGroupStart(new TButtonGroupStart(this))
{}

void TCardStart::SetCaptions()
{
    // Same order as TButton: the loop gives row i to button i, so both lists must change together.
    static constexpr std::array<int, TButtonGroupStart::ButtonCount> rows = {
        msg::StartNewExamProject, msg::StartOpenExamProject, msg::StartNewQuestionBase,
        msg::StartOpenQuestionBase};
    for (int i = 0; i < TButtonGroupStart::ButtonCount; ++i)
        ButtonGroupStart->Button(i)->setText(MessageText(rows[i]));
}
