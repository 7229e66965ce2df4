/*
 * Builds a fixed-size dialog with a number field and three character class boxes, whose choices
 * the caller reads through the getters after exec() returns. A caption setter registered for this
 * window fills in the translated texts and refits the width to the new title. The class flags
 * travel through the user settings, loaded in showEvent and stored in done, while the count starts
 * at 10 in a new dialog and is not stored.
 */
#include "TicketCountDialog.h"

#include "MessageTable.h"
#include "TranslateWindow.h"
#include "UserSettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Zero is kept out, so an accepted dialog asks for at least one ticket.
constexpr int MinimumCount = 1;
// The caption says 100, but the server takes up to 1000 at a time.
constexpr int MaximumCount = 1000;
constexpr int StartCount = 10;
// What a title bar takes besides its caption: the window's icon, its
// buttons and the frame.
constexpr int TitleBarExtras = 120;

void setTicketCountCaptions(TicketCountDialog& form)
{
    form.setWindowTitle(messageText(msg::NumberOfTickets));
    // Comes after the new title, because the width is worked out from windowTitle().
    form.fitTitle();
    form.labelEnterTicketCount->setText(messageText(msg::EnterTicketCount));
    form.buttonOk->setText(messageText(msg::Ok));
    form.buttonCancel->setText(messageText(msg::Cancel));
}

const CaptionSetterRegistration<TicketCountDialog>
    ticketCountCaptions(TranslatedWindow::TicketCount, &setTicketCountCaptions);

// The box shows the characters themselves, so its text needs no translation. It starts checked,
// which is the state that stands when showEvent finds no user settings.
QCheckBox* newClassBox(QWidget* parent, const char* objectName, const char* characters)
{
    auto* box = new QCheckBox(QString::fromLatin1(characters), parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setChecked(true);
    return box;
}

} // namespace

TicketCountDialog::TicketCountDialog()
{
    setObjectName(QStringLiteral("ticketCountDialog"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Number of tickets (maximum 100)"));
    labelEnterTicketCount =
        new QLabel(QStringLiteral("Enter the number of tickets to be generated"), this);
    editCount = new QSpinBox(this);
    editCount->setObjectName(QStringLiteral("editCount"));
    editCount->setRange(MinimumCount, MaximumCount);
    editCount->setValue(StartCount);
    editCount->setAlignment(Qt::AlignCenter);
    editCount->setButtonSymbols(QAbstractSpinBox::NoButtons);
    checkBoxDigit = newClassBox(this, "checkBoxDigit", "0123456789");
    checkBoxLower = newClassBox(this, "checkBoxLower", "abcdefghijklmnopqrstuvwxyz");
    checkBoxUpper = newClassBox(this, "checkBoxUpper", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    buttonOk = new QPushButton(this);
    buttonOk->setObjectName(QStringLiteral("buttonOk"));
    buttonOk->setDefault(true);
    buttonCancel = new QPushButton(this);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buttonOk);
    buttons->addWidget(buttonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labelEnterTicketCount);
    layout->addWidget(editCount);
    for (QCheckBox* box : {checkBoxDigit, checkBoxLower, checkBoxUpper})
        layout->addWidget(box);
    layout->addLayout(buttons);
    // Ties the window to the layout's size hint. fitTitle depends on this: raising the label's
    // minimum width is enough to widen the whole dialog.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(buttonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Needs the label, the layout and the title, so it comes last.
    fitTitle();
}

void TicketCountDialog::fitTitle()
{
    // The dialog is as wide as its content, which is narrower than its
    // caption: the title bar would cut the caption short. Title bars
    // commonly show their caption in bold.
    QFont titleFont = font();
    titleFont.setBold(true);
    const int title = QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + TitleBarExtras;
    const QMargins margins = layout()->contentsMargins();
    // The label plus the side margins has to fill the title's width. A caption of 200 pixels with
    // margins of 9 on both sides gives the label 200 + 120 - 18 = 302.
    labelEnterTicketCount->setMinimumWidth(title - margins.left() - margins.right());
}

int TicketCountDialog::count() const
{
    return editCount->value();
}

bool TicketCountDialog::containsDigit() const
{
    return checkBoxDigit->isChecked();
}

bool TicketCountDialog::containsUpper() const
{
    return checkBoxUpper->isChecked();
}

bool TicketCountDialog::containsLower() const
{
    return checkBoxLower->isChecked();
}

void TicketCountDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Without settings the boxes keep the state they have.
    if (!userSettings)
        return;
    checkBoxDigit->setChecked(userSettings->ticketsContainsDigit());
    checkBoxUpper->setChecked(userSettings->ticketsContainsUpper());
    checkBoxLower->setChecked(userSettings->ticketsContainsLower());
}

// QDialog's accept() and reject() both end here, so one override stores the flags for OK and
// Cancel alike.
void TicketCountDialog::done(int result)
{
    if (userSettings) {
        userSettings->setTicketsContainsDigit(containsDigit());
        userSettings->setTicketsContainsUpper(containsUpper());
        userSettings->setTicketsContainsLower(containsLower());
    }
    QDialog::done(result);
}
