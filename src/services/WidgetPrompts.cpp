#include "WidgetPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

QWidget* dialogOwner()
{
    return QApplication::activeWindow();
}

QString title()
{
    return QApplication::applicationDisplayName();
}

} // namespace

// The texts of message boxes carry names from files, bases, projects, the
// server and examinees: shown as plain text, such a name cannot dress itself
// up as markup that hides or rewrites the program's own words.

void WidgetPrompts::showMessage(const QString& text, MessageKind kind)
{
    static constexpr QMessageBox::Icon icons[] = {QMessageBox::Information, QMessageBox::Warning,
                                                  QMessageBox::Critical};
    QMessageBox box(icons[int(kind)], title(), text, QMessageBox::Ok, dialogOwner());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

Prompts::Answer WidgetPrompts::question(const QString& text, Buttons buttons)
{
    const bool withCancel = buttons == Buttons::YesNoCancel;
    QMessageBox::StandardButtons choice = QMessageBox::Yes | QMessageBox::No;
    if (withCancel)
        choice |= QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, title(), text, choice, dialogOwner());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(withCancel ? QMessageBox::Cancel : QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        // Closing the box counts as its last button.
        return withCancel ? Answer::Cancel : Answer::No;
    }
}

bool WidgetPrompts::inputQuery(const QString& caption, const QString& prompt, QString& value,
                               bool password)
{
    bool accepted = false;
    const QString text =
        QInputDialog::getText(dialogOwner(), caption, prompt,
                              password ? QLineEdit::Password : QLineEdit::Normal, value, &accepted);
    if (accepted)
        value = text;
    return accepted;
}

QString WidgetPrompts::openFileName(const QString& caption, const QString& folder,
                                    const QString& filter)
{
    return QFileDialog::getOpenFileName(dialogOwner(), caption, folder, filter);
}

QString WidgetPrompts::saveFileName(const QString& caption, const QString& path,
                                    const QString& filter)
{
    return QFileDialog::getSaveFileName(dialogOwner(), caption, path, filter);
}

QString WidgetPrompts::saveFileNameWithSuffix(const QString& caption, const QString& path,
                                              const QString& filter, const QString& suffix)
{
    // A path that is no folder opens its folder with the file's name offered.
    QFileDialog dialog(dialogOwner(), caption, path, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString WidgetPrompts::existingDirectory(const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(dialogOwner(), caption, folder);
}
