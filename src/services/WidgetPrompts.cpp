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

void WidgetPrompts::showMessage(const QString& text, MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information:
        QMessageBox::information(dialogOwner(), title(), text, QMessageBox::Ok);
        break;
    case MessageKind::Warning:
        QMessageBox::warning(dialogOwner(), title(), text, QMessageBox::Ok);
        break;
    case MessageKind::Error:
        QMessageBox::critical(dialogOwner(), title(), text, QMessageBox::Ok);
        break;
    }
}

Prompts::Answer WidgetPrompts::question(const QString& text, Buttons buttons)
{
    const bool withCancel = buttons == Buttons::YesNoCancel;
    QMessageBox::StandardButtons choice = QMessageBox::Yes | QMessageBox::No;
    if (withCancel)
        choice |= QMessageBox::Cancel;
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

QString WidgetPrompts::saveFileNameWithSuffix(const QString& caption, const QString& folder,
                                              const QString& filter, const QString& suffix)
{
    QFileDialog dialog(dialogOwner(), caption, folder, filter);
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
