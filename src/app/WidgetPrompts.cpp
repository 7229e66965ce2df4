/*
 * Puts the program's questions on the screen through Qt's ready-made modal boxes, each call
 * blocking until the user answers. The boxes belong to the window that is active at that moment,
 * so they stay above it and hold back its input. A refusal comes back as a plain value: an answer,
 * false or an empty string.
 */
#include "WidgetPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

QWidget* dialogOwner()
{
    // Null when no window of the program is active; the box then opens without a parent.
    return QApplication::activeWindow();
}

QString title()
{
    return QApplication::applicationDisplayName();
}

} // namespace

void TWidgetPrompts::ShowMessage(const QString& text)
{
    QMessageBox::information(dialogOwner(), title(), text, QMessageBox::Ok);
}

TPrompts::Answer TWidgetPrompts::Question(const QString& text, Buttons buttons)
{
    const bool withCancel = buttons == Buttons::YesNoCancel;
    QMessageBox::StandardButtons choice = QMessageBox::Yes | QMessageBox::No;
    if (withCancel)
        choice |= QMessageBox::Cancel;
    // The default button, which Enter presses, is the one that declines.
    switch (QMessageBox::question(dialogOwner(), title(), text, choice,
                                  withCancel ? QMessageBox::Cancel : QMessageBox::No)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        // Closing the box counts as its last button.
        return withCancel ? Answer::Cancel : Answer::No;
    }
}

bool TWidgetPrompts::InputQuery(const QString& caption, const QString& prompt, QString& value,
                                bool password)
{
    bool accepted = false;
    const QString text =
        QInputDialog::getText(dialogOwner(), caption, prompt,
                              password ? QLineEdit::Password : QLineEdit::Normal, value, &accepted);
    // value is both the text first shown and the result; after a cancel the caller's text stays
    // untouched.
    if (accepted)
        value = text;
    return accepted;
}

QString TWidgetPrompts::OpenFileName(const QString& caption, const QString& folder,
                                     const QString& filter)
{
    return QFileDialog::getOpenFileName(dialogOwner(), caption, folder, filter);
}

QString TWidgetPrompts::SaveFileName(const QString& caption, const QString& path,
                                     const QString& filter)
{
    // Qt itself asks before an existing file is taken, so the returned path may name one.
    return QFileDialog::getSaveFileName(dialogOwner(), caption, path, filter);
}

QString TWidgetPrompts::ExistingDirectory(const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(dialogOwner(), caption, folder);
}
