#pragma once

#include "Prompts.h"

// The prompts of the running program: message boxes, input boxes and file
// dialogs on the screen, titled with the program's name.
class WidgetPrompts : public Prompts
{
public:
    void showMessage(const QString& text, MessageKind kind = MessageKind::Information) override;
    Answer question(const QString& text, Buttons buttons) override;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value,
                    bool password) override;
    QString openFileName(const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& path,
                         const QString& filter) override;
    QString saveFileNameWithSuffix(const QString& caption, const QString& path,
                                   const QString& filter, const QString& suffix) override;
    QString existingDirectory(const QString& caption, const QString& folder) override;
};
