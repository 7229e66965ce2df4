/*
 * Builds the column of large start buttons and the card that holds it. The group creates the
 * buttons at a fixed size; bindAction() then ties a button to an action owned elsewhere, and
 * setCaptions() fills in the texts, so the buttons stay blank until it has run.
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

StartButtonGroup::StartButtonGroup(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ButtonSpacing);
    for (auto& button : m_buttons) {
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
    // Four buttons of 64 and three gaps of 12, without margins, make the group 420 by 292.
    setFixedSize(sizeHint());
}

void StartButtonGroup::bindAction(int index, QAction* action)
{
    connect(m_buttons[index], &QToolButton::clicked, action, &QAction::trigger);
}

StartCard::StartCard(QWidget* parent)
    : ModeCard(parent), buttonGroupStart(new StartButtonGroup(this))
{}

void StartCard::setCaptions()
{
    // The order must follow StartButtonGroup::Button, since a row is matched to its button by
    // index alone.
    static constexpr std::array<int, StartButtonGroup::ButtonCount> rows = {
        msg::StartNewExamProject, msg::StartOpenExamProject, msg::StartNewQuestionBase,
        msg::StartOpenQuestionBase};
    for (int i = 0; i < StartButtonGroup::ButtonCount; ++i)
        buttonGroupStart->button(i)->setText(messageText(rows[i]));
}
