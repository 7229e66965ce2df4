/*
 * Edits the name and the list of values of one exam property without writing to the property
 * itself. The caller hands over the existing properties and the one to edit, or null for a new
 * one, runs the dialog, and after acceptance reads the name and values back and stores them. What
 * was typed lives only in the two edits: OK first cleans them in place, then requires a name, at
 * least one value and a name that no other property has. Captions come from a setter registered
 * for this window, over English defaults.
 */
#include "ExamPropertyDialog.h"

#include "MessageTable.h"
#include "Prompts.h"
#include "TranslateWindow.h"
#include "TrimBlanks.h"
#include "widgets/FieldNavigation.h"

#include "ExamTree.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void setExamPropertyCaptions(ExamPropertyDialog& form)
{
    form.setWindowTitle(messageText(msg::ExamParameter));
    form.labelPropertyName->setText(messageText(msg::ParameterName));
    form.labelInfo->setText(messageText(msg::TranslateHint));
    // Writes a count of 0 whatever the edit holds. Translate the window before setExamProperty
    // fills it; the fill then puts the real count here through textChanged.
    form.labelNumberOfLines->setText(messageText(msg::NumberOfLines, {0}));
    form.buttonOk->setText(messageText(msg::Ok));
    form.buttonCancel->setText(messageText(msg::Cancel));
}

const CaptionSetterRegistration<ExamPropertyDialog>
    examPropertyCaptions(TranslatedWindow::ExamProperty, &setExamPropertyCaptions);

// The number of lines of a text as a list of lines counts them: a final
// line break starts no line of its own.
int lineCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    // "a\nb" has one break and an open last line, 1 + 1 = 2; "a\nb\n" has two breaks and gives 2 +
    // 0 = 2. Empty text would come out as 1, hence the test above.
    return int(text.count(QLatin1Char('\n'))) + (text.endsWith(QLatin1Char('\n')) ? 0 : 1);
}

} // namespace

ExamPropertyDialog::ExamPropertyDialog()
{
    setObjectName(QStringLiteral("examPropertyDialog"));
    setWindowTitle(QStringLiteral("Exam parameter"));
    buildComponents();
    connect(editValues, &QPlainTextEdit::textChanged, this, [this] { showLineCount(); });
    connect(buttonOk, &QPushButton::clicked, this, [this] { acceptIfValid(); });
    connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    new FieldNavigation({editPropertyName, editValues}, FieldNavigation::Arrows::Off, this);
}

void ExamPropertyDialog::buildComponents()
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    labelInfo = new QLabel(QStringLiteral("Enter the parameter values into the list below"));
    labelPropertyName = new QLabel(QStringLiteral("Parameter name"));
    editPropertyName = new QLineEdit;
    editPropertyName->setObjectName(QStringLiteral("editPropertyName"));
    labelPropertyName->setBuddy(editPropertyName);
    editValues = new QPlainTextEdit;
    editValues->setObjectName(QStringLiteral("editValues"));
    editValues->setMinimumSize(360, 240);
    labelNumberOfLines = new QLabel(QStringLiteral("Number of lines: 0"));
    buttonOk = new QPushButton(QStringLiteral("OK"));
    buttonCancel = new QPushButton(QStringLiteral("Cancel"));
    // Otherwise Enter in the name edit would press one of the buttons.
    for (QPushButton* button : {buttonOk, buttonCancel})
        button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(labelNumberOfLines);
    buttons->addStretch(1);
    buttons->addWidget(buttonOk);
    buttons->addWidget(buttonCancel);
    auto* form = new QVBoxLayout(this);
    form->setSizeConstraint(QLayout::SetFixedSize);
    form->addWidget(labelPropertyName);
    form->addWidget(editPropertyName);
    form->addWidget(labelInfo);
    form->addWidget(editValues);
    form->addLayout(buttons);
}

void ExamPropertyDialog::setExamProperty(const ExamProperty* property)
{
    m_property = property;
    editPropertyName->setText(property ? property->name : QString());
    editValues->setPlainText(property ? property->strings.join(QLatin1Char('\n')) : QString());
}

QString ExamPropertyDialog::propertyName() const
{
    return editPropertyName->text();
}

QStringList ExamPropertyDialog::values() const
{
    const QString text = editValues->toPlainText();
    // Splitting an empty text would give a list with one empty string, not an empty list.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QStringList ExamPropertyDialog::cleanLines(const QStringList& lines)
{
    QStringList kept;
    for (const QString& line : lines) {
        const QString value = trimBlanks(line);
        // The first spelling of a value wins and the order is kept: "Red", "", "red", "Blue"
        // become "Red", "Blue".
        if (!value.isEmpty() && !kept.contains(value, Qt::CaseInsensitive))
            kept << value;
    }
    return kept;
}

void ExamPropertyDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    editPropertyName->setFocus();
}

void ExamPropertyDialog::showLineCount()
{
    labelNumberOfLines->setText(
        messageText(msg::NumberOfLines, {lineCount(editValues->toPlainText())}));
}

bool ExamPropertyDialog::nameTakenByAnother(const QString& name) const
{
    if (!m_properties)
        return false;
    for (const auto& property : m_properties->values)
        if (property.get() != m_property && property->name == name)
            return true;
    return false;
}

void ExamPropertyDialog::acceptIfValid()
{
    // Cleaning comes before the checks, so they see the same text that the caller reads later, and
    // lines holding only blanks count as no value. The cleaned text stays in the edits when a
    // check fails.
    editValues->setPlainText(
        cleanLines(editValues->toPlainText().split(QLatin1Char('\n'))).join(QLatin1Char('\n')));
    editPropertyName->setText(trimBlanks(editPropertyName->text()));
    if (propertyName().isEmpty()) {
        editPropertyName->setFocus();
        return;
    }
    if (editValues->toPlainText().isEmpty()) {
        editValues->setFocus();
        return;
    }
    if (nameTakenByAnother(propertyName())) {
        prompts().showMessage(messageText(msg::ExamParameterExists));
        editPropertyName->setFocus();
        return;
    }
    accept();
}
